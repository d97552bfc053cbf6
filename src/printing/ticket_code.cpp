/*
 * Packs a ticket's agency, desk, sale date, ticket number and serial into fixed-width digits that
 * end in a Damm check digit, and reads such digits back. ticketCodeOf takes the fields from a user
 * code and a dd/MM/yyyy date, and keeps them only if encodeTicketCode can write them.
 * recogniseTicketField sorts a field's text into a plain number, a code of this agency, or a
 * refusal.
 */
#include "printing/ticket_code.h"

#include <array>
#include <limits>

namespace zentavo {

namespace {

constexpr int AgencyLength = 6;
constexpr int MaxTicketNumberDigits = 10;
constexpr int FirstYear = 2000;
constexpr int LastYear = 2099;
// Text agencies store each character as its code minus LowestCharacter, so blank to tilde fits in
// two digits (00 to 94).
constexpr char16_t LowestCharacter = u' ';
constexpr char16_t HighestCharacter = u'~';

// The Damm quasigroup of order 10 (totally anti-symmetric, zero diagonal).
constexpr std::array<std::array<int, 10>, 10> DammTable = {{
    {0, 3, 1, 7, 5, 9, 8, 6, 4, 2},
    {7, 0, 9, 2, 1, 5, 4, 8, 6, 3},
    {4, 2, 0, 6, 8, 7, 1, 3, 5, 9},
    {1, 7, 5, 0, 9, 8, 3, 4, 2, 6},
    {6, 1, 2, 3, 0, 4, 5, 9, 7, 8},
    {3, 6, 7, 4, 2, 0, 9, 5, 8, 1},
    {5, 8, 6, 9, 7, 2, 0, 1, 3, 4},
    {8, 9, 4, 5, 3, 6, 2, 0, 1, 7},
    {9, 4, 3, 8, 6, 1, 7, 2, 0, 5},
    {2, 5, 8, 1, 4, 3, 6, 7, 9, 0},
}};

bool isDigits(QStringView text) {
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

QString zeroPadded(qint64 value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Reads `width` digits at `position` (which moves past them).
qint64 take(QStringView digits, qsizetype& position, int width) {
    const qint64 value = digits.mid(position, width).toLongLong();
    position += width;
    return value;
}

} // namespace

QString TicketCode::deskUser() const {
    return agency + zeroPadded(desk, 2);
}

// Each digit moves the interim value through the table; because the diagonal is zero, appending
// the result brings the interim back to 0, and decoding checks a whole code this way.
int dammCheckDigit(QStringView digits) {
    int interim = 0;
    for (const QChar c : digits)
        interim = DammTable[static_cast<size_t>(interim)][static_cast<size_t>(c.unicode() - u'0')];
    return interim;
}

std::optional<TicketCode> ticketCodeOf(const QString& WUsuario, const QString& WFechaServ, qint32 WTicket,
                                       qint32 WSerial) {
    // "00010103" gives agency "000101" and desk 3; the length test also guards the desk part,
    // since an empty rest would pass isDigits.
    const QString deskDigits = WUsuario.mid(AgencyLength);
    if (WUsuario.size() != AgencyLength + 2 || !isDigits(deskDigits)) return std::nullopt;
    TicketCode code{.agency = WUsuario.left(AgencyLength),
                    .desk = deskDigits.toInt(),
                    .date = QDate::fromString(WFechaServ, QStringLiteral("dd/MM/yyyy")),
                    .ticket = WTicket,
                    .serial = WSerial};
    // Encoding runs only to test that every field can be written; its digits are thrown away.
    if (!encodeTicketCode(code)) return std::nullopt;
    return code;
}

std::optional<QString> encodeTicketCode(const TicketCode& code) {
    if (code.agency.size() != AgencyLength || code.desk < 0 || code.desk > 99 || !code.date.isValid() ||
        code.date.year() < FirstYear || code.date.year() > LastYear || code.ticket < 1 || code.serial < 1 ||
        code.serial > 9999)
        return std::nullopt;

    QString digits;
    // An all-digit agency is copied as form 0; any other agency goes to form 1 at two digits a
    // character, so "A" is written as 33.
    if (isDigits(code.agency)) {
        digits = QStringLiteral("0") + code.agency;
    } else {
        digits = QStringLiteral("1");
        for (const QChar c : code.agency) {
            if (c.unicode() < LowestCharacter || c.unicode() > HighestCharacter) return std::nullopt;
            digits += zeroPadded(c.unicode() - LowestCharacter, 2);
        }
    }
    // The widths are fixed (2, 6, 10, 4), so with the form and agency the text reaches 29 or 35
    // digits before the check digit.
    digits += zeroPadded(code.desk, 2) + code.date.toString(QStringLiteral("yyMMdd")) +
              zeroPadded(code.ticket, MaxTicketNumberDigits) + zeroPadded(code.serial, 4);
    digits += QChar(u'0' + dammCheckDigit(digits));
    return digits;
}

std::optional<TicketCode> decodeTicketCode(const QString& digits) {
    if (digits.isEmpty() || !isDigits(digits) || dammCheckDigit(digits) != 0) return std::nullopt;
    const QChar form = digits.front();
    if (!(form == QLatin1Char('0') && digits.size() == TicketCodeDigits) &&
        !(form == QLatin1Char('1') && digits.size() == TicketCodeDigitsTextAgency))
        return std::nullopt;

    TicketCode code;
    qsizetype at = 1;
    if (form == QLatin1Char('0')) {
        code.agency = digits.mid(at, AgencyLength);
        at += AgencyLength;
    } else {
        for (int i = 0; i < AgencyLength; ++i) {
            // Each pair plus 32 gives a character; the pairs 95 to 99 would fall beyond tilde and
            // are refused.
            const qint64 c = take(digits, at, 2) + LowestCharacter;
            if (c > HighestCharacter) return std::nullopt;
            code.agency += QChar(static_cast<char16_t>(c));
        }
    }
    code.desk = static_cast<int>(take(digits, at, 2));
    // The two-digit year is read as 20yy, which keeps decoded dates in 2000 to 2099; an impossible
    // month or day gives an invalid date, which is refused below.
    code.date = QDate::fromString(QStringLiteral("20") + digits.mid(at, 6), QStringLiteral("yyyyMMdd"));
    at += 6;
    const qint64 ticket = take(digits, at, MaxTicketNumberDigits);
    code.serial = static_cast<qint32>(take(digits, at, 4));
    // Ten digits can exceed qint32, so the ticket is checked as a 64-bit value before it is
    // narrowed; a zero serial is refused, and the field width already caps it at 9999.
    if (!code.date.isValid() || ticket < 1 || ticket > std::numeric_limits<qint32>::max() || code.serial < 1)
        return std::nullopt;
    code.ticket = static_cast<qint32>(ticket);
    return code;
}

TicketFieldEntry recogniseTicketField(const QString& text, const QString& WAgencia) {
    const QString trimmed = text.trimmed();
    // Fewer than CodeShapedDigits digits, or any other character, leaves the text as a ticket
    // number, the default entry.
    if (trimmed.size() < CodeShapedDigits || !isDigits(trimmed)) return {};
    std::optional<TicketCode> code = decodeTicketCode(trimmed);
    // A scan into a field that already held digits (a proposed desk or ticket number) leaves them
    // in front of the code when its keys came too slowly to be told from typing: the code is then
    // the field's last 30 or 36 digits, and only a valid one is taken.
    for (const int length : {TicketCodeDigits, TicketCodeDigitsTextAgency}) {
        // Once a tail decodes, later lengths are skipped; a text is cut only when it is longer
        // than the length being tried.
        if (code || trimmed.size() <= length) continue;
        code = decodeTicketCode(trimmed.right(length));
    }
    if (!code) return {.kind = TicketFieldEntry::Kind::Refused, .code = {}, .refusal = TicketCodeInvalid};
    if (code->agency != WAgencia)
        return {.kind = TicketFieldEntry::Kind::Refused, .code = {}, .refusal = TicketCodeOtherAgency};
    return {.kind = TicketFieldEntry::Kind::Code, .code = code, .refusal = {}};
}

} // namespace zentavo
