/*
 * Reproduces the Visual Basic runtime's text conversions of numbers and dates, using a Regional
 * set of separators, markers and names. Numbers go through Decimal, a 15-significant-digit value
 * taken from to_chars, which roundTo rounds and digitAt, integerDigits and plainDigits read back.
 * formatNumber lays those digits on a pattern of '0' and '#' placeholders. Dates travel as a
 * serial count of days from serialBase, and formatDate renders named or lettered patterns. The
 * Format overloads choose the date or number path from the pattern, while NumberFromText, Val and
 * Str read and write plain numbers.
 */
#include "connection/formats.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace zentavo {

const Regional& Regional::defaults() {
    // One shared instance, built from Regional's member defaults on first use.
    static const Regional venezuela;
    return venezuela;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Decimal digits of a double, as the Visual Basic runtime sees it: 15 significant digits.
// value = 0.d1d2d3... x 10^exponent; digits has no trailing zeros and is empty for zero.

struct Decimal {
    QString digits;
    int exponent = 0;
    bool negative = false;
};

Decimal toDecimal(double value) {
    Decimal d;
    // Negative zero counts as non-negative, so it never prints a sign.
    d.negative = std::signbit(value) && value != 0;
    if (value == 0 || !std::isfinite(value)) return d;
    char buffer[40];
    // Precision 14 in scientific form gives one digit before the point and 14 after: 15
    // significant digits, rounded by to_chars.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14);
    const QString text = QString::fromLatin1(buffer, result.ptr - buffer); // d.dddddddddddddde±x
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    // For 123.45 the text is 1.23450000000000e+02, so digits becomes 123450000000000 and exponent
    // 3. Trimming zeros leaves 12345, read as 0.12345 times 10^3.
    d.digits = text.left(1) + text.mid(2, e - 2);
    d.exponent = text.mid(e + 1).toInt() + 1;
    while (d.digits.endsWith(QLatin1Char('0')))
        d.digits.chop(1);
    return d;
}

// Rounds half away from zero to `fraction` digits after the point.
void roundTo(Decimal& d, int fraction) {
    // keep counts the digits that stay. For 2.675 at two places, digits is 2675, exponent 1 and
    // keep 3; the dropped digit is 5, so 267 rounds up to 268, giving 2.68.
    const int keep = d.exponent + fraction;
    if (keep >= d.digits.size()) return;
    // A keep below zero means the value is under a tenth of one unit of the last kept place, so it
    // rounds to zero (empty digits). A keep of exactly zero can still round up: 0.6 at zero places
    // gives 1.
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits.at(keep) >= QLatin1Char('5');
    d.digits.truncate(keep);
    if (up) {
        int i = keep - 1;
        // Trailing nines are dropped while the carry passes them. If every digit was a nine, the
        // result is a single 1 one place higher: 9.995 at two places becomes 10.
        while (i >= 0 && d.digits.at(i) == QLatin1Char('9')) {
            d.digits.chop(1);
            --i;
        }
        if (i < 0) {
            d.digits = QStringLiteral("1");
            d.exponent += 1;
        } else {
            d.digits[i] = QChar(d.digits.at(i).unicode() + 1);
        }
    }
    while (d.digits.endsWith(QLatin1Char('0')))
        d.digits.chop(1);
}

// The digit at power-of-ten position `power` (0 = units, -1 = tenths, ...).
QChar digitAt(const Decimal& d, int power) {
    // With digits 12345 and exponent 3, power 0 maps to index 2, the units digit 3; positions
    // outside the stored digits read as '0'.
    const int index = d.exponent - 1 - power;
    return index >= 0 && index < d.digits.size() ? d.digits.at(index) : QLatin1Char('0');
}

// Integer digits without leading zeros ("" for a zero integer part).
QString integerDigits(const Decimal& d) {
    QString out;
    for (int power = d.exponent - 1; power >= 0; --power)
        out += digitAt(d, power);
    return out;
}

// Plain digits of a decimal, "." as point, no leading zero before the point.
QString plainDigits(const Decimal& d) {
    if (d.digits.isEmpty()) return QStringLiteral("0");
    // Exponents outside -3 to 15 switch to E notation with at least two exponent digits: 1e16
    // gives 1E+16 and 0.00001 gives 1E-05, while 0.0001 stays .0001 with no leading zero.
    if (d.exponent > 15 || d.exponent < -3) {
        QString mantissa = d.digits.left(1);
        if (d.digits.size() > 1) mantissa += QLatin1Char('.') + d.digits.mid(1);
        const int power = d.exponent - 1;
        return mantissa + (power < 0 ? QStringLiteral("E-") : QStringLiteral("E+")) +
               QStringLiteral("%1").arg(std::abs(power), 2, 10, QLatin1Char('0'));
    }
    QString out = integerDigits(d);
    // The fraction digits are the stored digits past the exponent; a count of 0 or less means a
    // whole number and no point.
    const int fraction = int(d.digits.size()) - d.exponent;
    if (fraction > 0) {
        out += QLatin1Char('.');
        for (int power = -1; power >= -fraction; --power)
            out += digitAt(d, power);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Numeric patterns.

bool isPlaceholder(QChar c) {
    return c == QLatin1Char('0') || c == QLatin1Char('#');
}

QString formatNumber(double value, const QString& pattern, const Regional& regional) {
    // A whole number on a pattern of zeros only (the fields of a play record): its digits,
    // padded with zeros to the pattern's width.
    if (!pattern.isEmpty() && value == std::trunc(value) && std::fabs(value) < 1e15 &&
        std::all_of(pattern.begin(), pattern.end(), [](QChar c) { return c == QLatin1Char('0'); })) {
        // Whole values below 1e15 on an all-zero pattern skip the Decimal path: 42 on "0000" gives
        // 0042 and -5 on "000" gives -005, and more digits than zeros are all kept.
        const auto whole = static_cast<qint64>(value);
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, whole < 0 ? -whole : whole).ptr;
        const qsizetype count = end - digits;
        QString text;
        text.reserve(std::max(count, pattern.size()) + 1);
        if (whole < 0) text += QLatin1Char('-');
        if (count < pattern.size()) text += QString(pattern.size() - count, QLatin1Char('0'));
        text += QLatin1String(digits, count);
        return text;
    }
    Decimal d = toDecimal(value);
    if (pattern.isEmpty()) {
        QString general = plainDigits(d);
        // An empty pattern gives the general form, with a 0 added before a bare point, so 0.5
        // becomes 0 and 5 around the regional decimal separator.
        if (general.startsWith(QLatin1Char('.'))) general.prepend(QLatin1Char('0'));
        general.replace(QLatin1Char('.'), regional.decimalSeparator);
        return d.negative ? QLatin1Char('-') + general : general;
    }

    const qsizetype point = pattern.indexOf(QLatin1Char('.'));
    const QString integerPart = point < 0 ? pattern : pattern.left(point);
    const QString fractionPart = point < 0 ? QString() : pattern.mid(point + 1);

    int fractionPlaces = 0;
    for (QChar c : fractionPart)
        fractionPlaces += isPlaceholder(c) ? 1 : 0;
    // Rounding comes first so that a carry can reach the integer digits: 9.995 on "0.00" yields
    // integer part 10.
    roundTo(d, fractionPlaces);

    // Integer part: digits right-aligned on the placeholders, built right to left.
    int placeholders = 0, forced = 0;
    for (QChar c : integerPart) {
        if (isPlaceholder(c)) ++placeholders;
        // forced records the placeholder position of the first '0', and every placeholder from
        // there rightward must show a digit. "#,##0" gives minimumDigits 1, so 0.5 prints a 0
        // before the point.
        if (c == QLatin1Char('0') && forced == 0)
            forced = placeholders; // placeholders up to and including the first "0"
    }
    const bool grouping = integerPart.contains(QLatin1Char(','));
    const int minimumDigits = forced == 0 ? 0 : placeholders - forced + 1;

    QString digits = integerDigits(d);
    if (digits.size() < minimumDigits)
        digits = QString(minimumDigits - digits.size(), QLatin1Char('0')) + digits;

    QString integerText;
    int next = 0; // next digit to place, counted from the units
    auto placeDigit = [&]() {
        // A thousands separator goes in before every third digit counted from the units, wherever
        // the commas stand in the pattern.
        if (grouping && next > 0 && next % 3 == 0) integerText.prepend(regional.thousandsSeparator);
        integerText.prepend(digits.at(digits.size() - 1 - next));
        ++next;
    };
    int seen = 0;
    // Trace for 1234.5 on "#,##0.00": the last three placeholders take 4, 3 and 2, and the comma
    // is skipped. The leftmost placeholder then takes 1 with a separator before it, giving 1,
    // separator, 234.
    for (qsizetype i = integerPart.size() - 1; i >= 0; --i) {
        const QChar c = integerPart.at(i);
        if (isPlaceholder(c)) {
            ++seen;
            // Each placeholder takes one digit from the right, and the leftmost one also takes
            // every digit left over, so 12345 on "#" prints all five.
            const bool leftmost = seen == placeholders;
            if (next < digits.size()) placeDigit();
            while (leftmost && next < digits.size())
                placeDigit();
        } else if (c != QLatin1Char(',')) {
            // Other characters are copied in their places, counted from the right; commas in the
            // pattern only switch grouping on.
            integerText.prepend(c);
        }
    }
    while (next < digits.size()) // no placeholder at all: the digits go in front
        placeDigit();

    // Fraction part: digits left to right; "#" positions drop trailing zeros.
    QString fractionText;
    if (point >= 0) {
        fractionText = regional.decimalSeparator;
        int lastShown = 0, place = 0;
        for (QChar c : fractionPart) {
            if (!isPlaceholder(c)) continue;
            ++place;
            // lastShown is the last fraction place that must print: every '0' place, and each '#'
            // place whose digit is not zero. On "0.##", 2.5 shows 5, while 2 shows no fraction
            // digit yet keeps the separator.
            if (c == QLatin1Char('0') || digitAt(d, -place) != QLatin1Char('0')) lastShown = place;
        }
        place = 0;
        for (QChar c : fractionPart) {
            if (!isPlaceholder(c)) {
                fractionText += c;
                continue;
            }
            ++place;
            if (place <= lastShown) fractionText += digitAt(d, -place);
        }
    }

    // The minus appears only if digits survived rounding, so -0.004 on "0.00" prints zeros without
    // a sign.
    const bool showsNonZero = !d.digits.isEmpty();
    return (d.negative && showsNonZero ? QStringLiteral("-") : QString()) + integerText + fractionText;
}

// ---------------------------------------------------------------------------------------------
// Dates and times.

// Day 0 of the Visual Basic date serial; also the date of a bare time.
QDate serialBase() {
    return QDate(1899, 12, 30);
}

double serialFrom(const QDate& date, const QTime& time) {
    // Counts the days since serialBase and adds the time as a fraction of a day: noon two days
    // after it is 2.5.
    return double(serialBase().daysTo(date)) + time.msecsSinceStartOfDay() / 86400000.0;
}

QDateTime dateFromSerial(double serial) {
    const double days = std::trunc(serial);
    // The time comes from the absolute fractional part, so a negative serial such as -1.5 gives
    // the day before serialBase at 12:00, not a time counted backwards.
    const int msecs = int(std::lround(std::fabs(serial - days) * 86400000.0));
    return QDateTime(serialBase().addDays(qint64(days)), QTime(0, 0).addMSecs(msecs), Qt::UTC);
}

bool isNamed(const QString& pattern, const char* name) {
    return pattern.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

bool isDatePattern(const QString& pattern) {
    if (isNamed(pattern, "short time") || isNamed(pattern, "long time") || isNamed(pattern, "short date") ||
        isNamed(pattern, "long date"))
        return true;
    bool letters = false;
    for (QChar c : pattern) {
        // A '0' or '#' anywhere marks a number pattern, even with date letters present; otherwise
        // any of d, m, y, h, n or s in either case makes it a date pattern.
        if (isPlaceholder(c)) return false;
        letters = letters || QStringLiteral("dmyhns").contains(c.toLower());
    }
    return letters;
}

QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString longTime(const QTime& t, const Regional& regional) {
    // Hours 0 and 12 both show as 12, and 13:05:09 gives 01:05:09 with the regional pm marker.
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return twoDigits(hour12) + QLatin1Char(':') + twoDigits(t.minute()) + QLatin1Char(':') +
           twoDigits(t.second()) + QLatin1Char(' ') + (t.hour() < 12 ? regional.amMarker : regional.pmMarker);
}

QString shortDate(const QDate& d) {
    return twoDigits(d.day()) + QLatin1Char('/') + twoDigits(d.month()) + QLatin1Char('/') +
           QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
}

QString formatDate(const QDateTime& value, const QString& pattern, const Regional& regional) {
    // A null date or time stands for the serial's zero, as an unset Visual Basic date does.
    const QDate date = value.date().isValid() ? value.date() : serialBase();
    const QTime time = value.time().isValid() ? value.time() : QTime(0, 0);
    // An empty pattern shows the date alone at midnight, and the date with the long time
    // otherwise.
    if (pattern.isEmpty())
        return time == QTime(0, 0) ? shortDate(date)
                                   : shortDate(date) + QLatin1Char(' ') + longTime(time, regional);
    if (isNamed(pattern, "short time"))
        return twoDigits(time.hour()) + QLatin1Char(':') + twoDigits(time.minute());
    if (isNamed(pattern, "long time")) return longTime(time, regional);
    if (isNamed(pattern, "short date")) return shortDate(date);
    if (isNamed(pattern, "long date"))
        return regional.dayNames.at(date.dayOfWeek() - 1) + QStringLiteral(", ") + twoDigits(date.day()) +
               QStringLiteral(" de ") + regional.monthNames.at(date.month() - 1) + QStringLiteral(" de ") +
               QString::number(date.year());

    QString out;
    bool afterHour = false;
    // The pattern is read in runs of one letter, case ignored; a run that is not a token, like yyy
    // or ddddd, is copied as it stands.
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar letter = pattern.at(i).toLower();
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run).toLower() == letter)
            ++run;
        // Runs of two or more are zero-padded to two digits, and a single letter prints the bare
        // number.
        const auto number = [&](int n) { return run >= 2 ? twoDigits(n) : QString::number(n); };
        QString piece;
        bool token = true;
        if (letter == QLatin1Char('d') && run <= 4) {
            const QString weekday = regional.dayNames.at(date.dayOfWeek() - 1);
            piece = run == 4 ? weekday : run == 3 ? weekday.left(3) : number(date.day());
        } else if (letter == QLatin1Char('m') && run <= 2 && afterHour) {
            piece = number(time.minute());
        } else if (letter == QLatin1Char('m') && run <= 4) {
            const QString month = regional.monthNames.at(date.month() - 1);
            piece = run == 4 ? month : run == 3 ? month.left(3) : number(date.month());
        } else if (letter == QLatin1Char('y') && (run == 2 || run == 4)) {
            // Only yy and yyyy are tokens; yy gives the last two digits of the year.
            piece = run == 4 ? QString::number(date.year()) : twoDigits(date.year() % 100);
        } else if (letter == QLatin1Char('h') && run <= 2) {
            piece = number(time.hour());
        } else if (letter == QLatin1Char('n') && run <= 2) {
            piece = number(time.minute());
        } else if (letter == QLatin1Char('s') && run <= 2) {
            piece = number(time.second());
        } else {
            token = false;
            piece = pattern.mid(i, run);
        }
        if (token) afterHour = letter == QLatin1Char('h');
        out += piece;
        i += run;
    }
    return out;
}

// A date and/or time as text: "dd/mm/yyyy", "h:mm", "h:mm:ss", each time optionally followed
// by a marker (the regional ones or AM/PM), or a date followed by a time.
std::optional<QDateTime> dateTimeFromText(const QString& text, const Regional& regional) {
    QString rest = Trim(text);
    QDate date = serialBase();
    QTime time(0, 0);
    bool found = false;

    // takeNumber consumes up to maxDigits leading digits and returns how many it took. For
    // "123/04/2026", the day reads 12 and the expected '/' then meets 3, so the text is refused.
    const auto takeNumber = [&rest](int maxDigits, int& n) {
        int count = 0;
        n = 0;
        while (count < rest.size() && count < maxDigits && rest.at(count).isDigit())
            n = n * 10 + rest.at(count++).digitValue();
        rest = rest.mid(count);
        return count;
    };
    const auto takeChar = [&rest](QChar c) {
        if (!rest.startsWith(c)) return false;
        rest = rest.mid(1);
        return true;
    };

    // Any '/' in the text makes it start with a date, which must be day/month/year.
    if (rest.contains(QLatin1Char('/'))) {
        int day = 0, month = 0, year = 0;
        if (takeNumber(2, day) == 0 || !takeChar(QLatin1Char('/')) || takeNumber(2, month) == 0 ||
            !takeChar(QLatin1Char('/')))
            return std::nullopt;
        const int yearDigits = takeNumber(4, year);
        // A two-digit year below 30 lands in the 2000s and any other in the 1900s, so 26 gives
        // 2026 and 95 gives 1995; three digits are refused.
        if (yearDigits == 2)
            year += year < 30 ? 2000 : 1900;
        else if (yearDigits != 4)
            return std::nullopt;
        date = QDate(year, month, day);
        if (!date.isValid()) return std::nullopt;
        rest = Trim(rest);
        found = true;
    }
    if (!rest.isEmpty()) {
        int hour = 0, minute = 0, second = 0;
        // A time needs hours and minutes. Seconds are optional, but a second ':' must be followed
        // by digits.
        if (takeNumber(2, hour) == 0 || !takeChar(QLatin1Char(':')) || takeNumber(2, minute) == 0)
            return std::nullopt;
        if (takeChar(QLatin1Char(':')) && takeNumber(2, second) == 0) return std::nullopt;
        rest = Trim(rest);
        if (!rest.isEmpty()) {
            const bool am = rest.compare(regional.amMarker, Qt::CaseInsensitive) == 0 ||
                            rest.compare(QLatin1String("AM"), Qt::CaseInsensitive) == 0;
            const bool pm = rest.compare(regional.pmMarker, Qt::CaseInsensitive) == 0 ||
                            rest.compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0;
            // With a marker, an hour above 12 is refused; 12 AM becomes 0, 12 PM stays 12, and 3
            // PM becomes 15.
            if ((!am && !pm) || hour > 12) return std::nullopt;
            hour = hour % 12 + (pm ? 12 : 0);
        }
        time = QTime(hour, minute, second);
        if (!time.isValid()) return std::nullopt;
        found = true;
    }
    // A text with neither part, such as an empty one, is not a date.
    if (!found) return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

// Date serials run from 1 January 100 to 31 December 9999; other numbers are not dates.
bool isDateSerial(double value) {
    return std::isfinite(value) && value >= -657434.0 && value < 2958466.0;
}

} // namespace

// ---------------------------------------------------------------------------------------------

QString Format(double value, const QString& pattern, const Regional& regional) {
    // With a date pattern the number is taken as a serial: 2.5 on "hh:mm" gives 12:00. Numbers
    // outside the serial range fall back to the general number form.
    if (isDatePattern(pattern))
        return isDateSerial(value) ? formatDate(dateFromSerial(value), pattern, regional)
                                   : formatNumber(value, QString(), regional);
    return formatNumber(value, pattern, regional);
}

QString Format(const QString& text, const QString& pattern, const Regional& regional) {
    // An empty pattern returns the text unchanged. A date pattern tries the text as a date first,
    // then as a number read as a serial. Text that is neither is returned as it came.
    if (pattern.isEmpty()) return text;
    if (isDatePattern(pattern)) {
        if (const auto when = dateTimeFromText(text, regional)) return formatDate(*when, pattern, regional);
    }
    if (const auto number = NumberFromText(text, regional)) return Format(*number, pattern, regional);
    return text;
}

QString Format(const QDateTime& value, const QString& pattern, const Regional& regional) {
    if (isDatePattern(pattern) || pattern.isEmpty()) return formatDate(value, pattern, regional);
    // A number pattern formats the serial: noon two days after serialBase on "0.00" gives 2 and 50
    // around the decimal separator.
    return formatNumber(serialFrom(value.date(), value.time()), pattern, regional);
}

QString Format(QDate value, const QString& pattern, const Regional& regional) {
    return Format(QDateTime(value, QTime(0, 0), Qt::UTC), pattern, regional);
}

QString Format(QTime value, const QString& pattern, const Regional& regional) {
    // A bare time sits on serialBase, so its serial is just the fraction of the day.
    return Format(QDateTime(serialBase(), value, Qt::UTC), pattern, regional);
}

std::optional<double> NumberFromText(const QString& text, const Regional& regional) {
    const QStringView t = QStringView(text).trimmed();
    std::string plain; // the number in C notation, for from_chars
    qsizetype i = 0;
    // Only a leading '-' is kept, since from_chars takes no '+'.
    if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+'))) {
        if (t.at(i) == QLatin1Char('-')) plain += '-';
        ++i;
    }
    bool digits = false, point = false;
    while (i < t.size()) {
        const QChar c = t.at(i);
        if (c.isDigit() && c.unicode() < 128) {
            plain += char(c.unicode());
            digits = true;
            ++i;
        } else if (!point && !regional.decimalSeparator.isEmpty() &&
                   t.mid(i).startsWith(regional.decimalSeparator)) {
            // The regional decimal separator is taken once and written as '.'; it is checked
            // before the thousands separator.
            plain += '.';
            point = true;
            i += regional.decimalSeparator.size();
        } else if (digits && !point && !regional.thousandsSeparator.isEmpty() &&
                   t.mid(i).startsWith(regional.thousandsSeparator)) {
            // Thousands separators are dropped wherever they fall after the first digit and before
            // the point; group sizes are not checked.
            i += regional.thousandsSeparator.size();
        } else {
            break;
        }
    }
    if (!digits) return std::nullopt;
    // An exponent may be written with e or d in either case, and it needs at least one digit.
    if (i < t.size() && QStringLiteral("eEdD").contains(t.at(i))) {
        plain += 'e';
        ++i;
        if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+')))
            plain += char(t.at(i++).unicode());
        bool exponentDigits = false;
        while (i < t.size() && t.at(i).isDigit() && t.at(i).unicode() < 128) {
            plain += char(t.at(i++).unicode());
            exponentDigits = true;
        }
        if (!exponentDigits) return std::nullopt;
    }
    // Anything left unread, such as trailing letters, refuses the whole text, and so does a value
    // that from_chars reports out of range.
    if (i != t.size()) return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (result.ec != std::errc()) return std::nullopt;
    return value;
}

double Val(const QString& text) { return Val(QStringView(text)); }

double Val(QStringView text) {
    // A plain whole number (digits, blanks, a leading sign: most of what is read) is summed
    // directly; anything else takes the general reading below.
    {
        qint64 whole = 0;
        int digitCount = 0;
        bool negative = false, signed_ = false, plain = true;
        for (QChar c : text) {
            const char16_t u = c.unicode();
            // Blanks are skipped even between digits, so "1 2 3" gives 123.
            if (u == u' ' || u == u'\t' || u == u'\n') continue;
            // A sixteenth digit, or any other character, leaves this fast path, and the general
            // reading below handles the text.
            if (u >= u'0' && u <= u'9' && digitCount < 15) {
                whole = whole * 10 + (u - u'0');
                ++digitCount;
            } else if ((u == u'-' || u == u'+') && digitCount == 0 && !signed_) {
                signed_ = true;
                negative = u == u'-';
            } else {
                plain = false;
                break;
            }
        }
        // No digits at all, as in a blank text, gives 0.
        if (plain) return digitCount == 0 ? 0 : negative ? -static_cast<double>(whole) : static_cast<double>(whole);
    }
    std::string plain;
    bool digits = false, point = false, exponent = false, exponentSign = false;
    std::size_t exponentAt = 0;
    for (QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) continue;
        const char a = c.unicode() < 128 ? char(c.unicode()) : '\0';
        // The general reading stops at the first character it cannot use and keeps what came
        // before: "12abc" gives 12 and "abc" gives 0. The point here is always '.', whatever the
        // regional setting.
        if (plain.empty() && (a == '-' || a == '+')) {
            plain += a;
        } else if (a >= '0' && a <= '9') {
            plain += a;
            digits = true;
        } else if (a == '.' && !point && !exponent) {
            plain += a;
            point = true;
        } else if ((a == 'e' || a == 'E' || a == 'd' || a == 'D') && digits && !exponent) {
            exponentAt = plain.size();
            plain += 'e';
            exponent = true;
        } else if ((a == '-' || a == '+') && exponent && !exponentSign && plain.size() == exponentAt + 1) {
            // An exponent sign counts only directly after the e.
            plain += a;
            exponentSign = true;
        } else {
            break;
        }
    }
    if (!digits) return 0;
    if (exponent && !std::isdigit(static_cast<unsigned char>(plain.back())))
        plain.resize(exponentAt); // "1E" or "1E-": the exponent is not part of the number
    // from_chars takes no leading '+', so it is removed.
    if (plain.front() == '+') plain.erase(0, 1);
    double value = 0;
    // The result code is not checked, so a text that from_chars rejects as out of range leaves
    // value at 0.
    std::from_chars(plain.data(), plain.data() + plain.size(), value);
    return value;
}

QString Str(double value) {
    // Whole numbers, most of what is shown, need no decimal expansion.
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        const auto whole = static_cast<qint64>(value);
        char text[24];
        // A non-negative number gets a leading blank where the sign would go: 5 gives " 5" and -5
        // gives "-5".
        text[0] = whole < 0 ? '-' : ' ';
        const auto end = std::to_chars(text + 1, text + sizeof text, whole < 0 ? -whole : whole).ptr;
        return QString::fromLatin1(text, end - text);
    }
    const Decimal d = toDecimal(value);
    // Fractions keep no leading zero and large values switch to E notation: 0.5 gives " .5" and
    // 1e15 gives " 1E+15".
    return (d.negative ? QStringLiteral("-") : QStringLiteral(" ")) + plainDigits(d);
}

// Only spaces are removed; tabs and other blanks stay.
QString Trim(const QString& text) {
    qsizetype first = 0, last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

QString Mid(const QString& text, int start, int length) {
    // start is 1-based: Mid("abcdef", 2, 3) gives bcd.
    return text.mid(start - 1, length);
}

} // namespace zentavo
