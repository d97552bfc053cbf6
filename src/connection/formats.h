#pragma once
// Visual-Basic-style text formatting shared by every window and rule: Format with the numeric,
// date and time patterns the terminal uses, Val, Str and the small text helpers.
//
// Regional settings (separators, a.m./p.m. markers, day and month names) come from the
// installation settings; Regional::defaults() is Venezuelan Spanish.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <array>
#include <optional>

namespace zentavo {

struct Regional {
    QString thousandsSeparator = QStringLiteral(".");
    QString decimalSeparator = QStringLiteral(",");
    QString amMarker = QStringLiteral("a.m.");
    QString pmMarker = QStringLiteral("p.m.");
    // Monday first, as QDate::dayOfWeek() counts (1 = Monday).
    std::array<QString, 7> dayNames = {QStringLiteral("lunes"),     QStringLiteral("martes"),
                                       QStringLiteral("miércoles"), QStringLiteral("jueves"),
                                       QStringLiteral("viernes"),   QStringLiteral("sábado"),
                                       QStringLiteral("domingo")};
    std::array<QString, 12> monthNames = {
        QStringLiteral("enero"),   QStringLiteral("febrero"),   QStringLiteral("marzo"),
        QStringLiteral("abril"),   QStringLiteral("mayo"),      QStringLiteral("junio"),
        QStringLiteral("julio"),   QStringLiteral("agosto"),    QStringLiteral("septiembre"),
        QStringLiteral("octubre"), QStringLiteral("noviembre"), QStringLiteral("diciembre")};

    // Venezuelan Spanish: "." thousands, "," decimals, "a.m."/"p.m.", Spanish names.
    static const Regional& defaults();
};

// Format(value, pattern) as Visual Basic does it.
//
// Numeric patterns: "0" prints a digit or 0, "#" a digit or nothing; "." marks the decimal
// point (printed as the regional decimal separator); a "," in the integer part groups the
// whole integer part by thousands with the regional separator; every other character is
// printed where it stands. Digits are placed right to left, so Format(930, "00:00") is
// "09:30" and Format(1330, "##:##") is "13:30"; literal characters print even with no digit
// beside them (Format(5, "##:##") is ":5"); digits that do not fit print in full at the
// leftmost placeholder; "0" forces digits from the leftmost "0" rightwards. The value is
// rounded half away from zero to the fraction placeholders, after being taken to 15
// significant digits as the Visual Basic runtime does, so 1.005 rounds to 1.01. An all-"#"
// integer part prints nothing for a zero integer part (Format(0, "###,###") is ""). A
// negative value gets a leading "-", unless what is printed rounds to zero.
// "#" in the fraction drops trailing zeros at its positions.
//
// Named patterns (any letter case): "short time" (HH:MM, 24-hour), "long time"
// (hh:mm:ss and the regional marker, 12-hour: 13:05:09 is "01:05:09 p.m.", 00:30 is
// "12:30:00 a.m."), "short date" (dd/mm/yyyy) and "long date" (the regional day and month
// names in the Spanish layout "sábado, 12 de diciembre de 2026", the day always two digits).
// Date patterns: d dd ddd dddd (day, weekday), m mm mmm mmmm (month; minutes right after an
// h token), yy yyyy, h hh (24-hour), n nn (minutes), s ss; letter case ignored
// ("DD/MM/YYYY"); other characters print as they stand.
// An empty pattern prints a number in full with the regional decimal separator, a date as
// short date followed by long time when it has a time, and a text unchanged.
//
// A text is formatted as the number or the date it holds, read with the regional settings
// (NumberFromText; dates as dd/mm/yyyy and/or h:mm[:ss] with an optional marker).
// A text that holds neither is returned unchanged, as Visual Basic does.
// Numbers meet date patterns, and dates numeric patterns, through the Visual Basic date
// serial (days since 30/12/1899, the time as the fraction).
QString Format(double value, const QString& pattern, const Regional& regional = Regional::defaults());
QString Format(const QString& text, const QString& pattern, const Regional& regional = Regional::defaults());
QString Format(const QDateTime& value, const QString& pattern,
               const Regional& regional = Regional::defaults());
QString Format(QDate value, const QString& pattern, const Regional& regional = Regional::defaults());
QString Format(QTime value, const QString& pattern, const Regional& regional = Regional::defaults());

// The number a text holds as the regional settings write it ("1.234,50" by default): blanks
// around it, an optional leading sign, digits with thousands separators anywhere in the integer
// part, one decimal separator, an optional exponent. Empty when the text is not a number.
std::optional<double> NumberFromText(const QString& text, const Regional& regional = Regional::defaults());

// Val: the longest numeric prefix of the text, 0 when there is none. Blanks, tabs and line
// feeds are ignored wherever they stand ("1 234" is 1234); an optional sign, digits, one "."
// (always ".", whatever the region) and an exponent ("E" or "D"). Val("12abc") is 12.
double Val(QStringView text);
double Val(const QString& text);

// Str: a leading blank for a non-negative number, "-" for a negative one; "." as decimal
// point, up to 15 significant digits, no trailing zeros and no zero before the point
// (Str(0.5) is " .5"); exponent form below 0.0001 and from 1E+15 on (" 1E+15").
QString Str(double value);

// Trim: drops the blanks (spaces only) at both ends.
QString Trim(const QString& text);

// Mid: up to `length` characters from the 1-based position `start`; "" past the end.
QString Mid(const QString& text, int start, int length);

} // namespace zentavo
