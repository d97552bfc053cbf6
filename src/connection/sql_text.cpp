/*
 * Doubles single quotes inside operator text, and accepts as a number only a plain string of
 * digits that falls within given bounds.
 */
#include "connection/sql_text.h"

namespace zentavo {

QString SqlText(const QString& value) {
    QString quoted = value;
    return quoted.replace(QLatin1Char('\''), QLatin1String("''"));
}

std::optional<qint64> WholeNumber(const QString& text, qint64 min, qint64 max) {
    const QString t = text.trimmed();
    // The 18-character limit keeps toLongLong inside qint64. For example "  007 " gives 7, while
    // "-5" and "1,000" give empty.
    if (t.isEmpty() || t.size() > 18) return std::nullopt;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    const qint64 n = t.toLongLong();
    if (n < min || n > max) return std::nullopt;
    return n;
}

} // namespace zentavo
