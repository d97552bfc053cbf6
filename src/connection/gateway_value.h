#pragma once
// One field value of the shared recordset: NULL, an integer, a number, a text or a date-time,
// read with the conversions a window needs (rs.field("CAJA").toInt()).

#include <QDateTime>
#include <QString>

#include <variant>

namespace zentavo {

class DbValue {
public:
    using Data = std::variant<std::monostate, qint64, double, QString, QDateTime>;

    DbValue() = default;
    DbValue(qint64 v) : data_(v) {}
    DbValue(double v) : data_(v) {}
    DbValue(QString v) : data_(std::move(v)) {}
    DbValue(QDateTime v) : data_(std::move(v)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(data_); }
    const Data& data() const { return data_; }

    // NULL gives 0, "" or an invalid date-time. Numbers are rounded to the nearest whole
    // number; texts are read as numbers when they are one (blanks around allowed), else 0.
    qint64 toLongLong() const;
    int toInt() const { return static_cast<int>(toLongLong()); }
    double toDouble() const;
    // Whole numbers in decimal, other numbers in their shortest exact form with a ".",
    // date-times as "yyyy-MM-dd HH:mm:ss".
    QString toString() const;
    QDateTime toDateTime() const;

    friend bool operator==(const DbValue&, const DbValue&) = default;

private:
    Data data_;
};

} // namespace zentavo
