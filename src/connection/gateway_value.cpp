#include "connection/gateway_value.h"

#include <cmath>

namespace zentavo {

namespace {
// Merges the lambdas' call operators into one visitor, so std::visit picks the lambda matching the
// held alternative.
template <class... F> struct Overload : F... {
    using F::operator()...;
};
template <class... F> Overload(F...) -> Overload<F...>;
} // namespace

double DbValue::toDouble() const {
    return std::visit(Overload{[](std::monostate) { return 0.0; },
                               [](qint64 v) { return static_cast<double>(v); },
                               [](double v) { return v; },
                               [](const QString& v) {
                                   bool ok = false;
                                   // Trimming lets " 12.5 " read as 12.5; a text such as "abc"
                                   // fails to parse and gives 0.0.
                                   const double d = v.trimmed().toDouble(&ok);
                                   return ok ? d : 0.0;
                               },
                               [](const QDateTime&) { return 0.0; }},
                      data_);
}

qint64 DbValue::toLongLong() const {
    if (const auto* v = std::get_if<qint64>(&data_))
        return *v;
    // std::llround rounds halves away from zero: 2.5 gives 3, -2.5 gives -3, the text "7.6" gives
    // 8.
    return std::llround(toDouble());
}

QString DbValue::toString() const {
    return std::visit(Overload{[](std::monostate) { return QString(); },
                               [](qint64 v) { return QString::number(v); },
                               [](double v) { return QString::number(v, 'g', 15); },
                               [](const QString& v) { return v; },
                               [](const QDateTime& v) { return v.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }},
                      data_);
}

QDateTime DbValue::toDateTime() const {
    if (const auto* v = std::get_if<QDateTime>(&data_))
        return *v;
    // A default-constructed QDateTime is invalid, which is what every non-date alternative yields.
    return {};
}

} // namespace zentavo
