/*
 * Converts between yyyymmdd and dd/mm/yyyy date texts by 1-based Mid positions, and right-aligns a
 * text in an 11-character field.
 */
#include "connection/dates.h"

#include "connection/formats.h"

namespace zentavo {

QString FECHA_AMD(const QString& ddmmyyyy) {
    return Mid(ddmmyyyy, 7, 4) + Mid(ddmmyyyy, 4, 2) + Mid(ddmmyyyy, 1, 2);
}

QString FECHA_DMA(const QString& yyyymmdd) {
    return Mid(yyyymmdd, 7, 2) + QLatin1Char('/') + Mid(yyyymmdd, 5, 2) + QLatin1Char('/') +
           Mid(yyyymmdd, 1, 4);
}

QString ALINEA_11(const QString& text) {
    constexpr int width = 11;
    const QString field = Trim(text).leftJustified(width, QLatin1Char(' '), true);
    QString out(width, QLatin1Char(' '));
    int write = width - 1;
    // Reading right to left, only non-blank characters are written and write moves only for them,
    // so inner blanks close up and the unused left positions stay blank.
    for (int read = width - 1; read >= 0; --read) {
        if (field.at(read) != QLatin1Char(' ')) out[write--] = field.at(read);
    }
    return out;
}

} // namespace zentavo
