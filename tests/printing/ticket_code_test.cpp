// The ticket code: its digits, the round trip, the refusal of mistyped codes, what a ticket
// field makes of a text, and the code as ESC/POS commands on a text channel.

#include "printing/print_channel.h"
#include "printing/ticket_code.h"

#include <gtest/gtest.h>

using namespace zentavo;

namespace {

// The digits of a code, field by field.
QString fields(const QStringList& parts) {
    return parts.join(QString());
}

const TicketCode Ticket17{
    .agency = "000101", .desk = 1, .date = QDate(2026, 12, 11), .ticket = 17, .serial = 4321};
// form 0, agency, desk, date, ticket, serial, check digit
const QString Ticket17Digits = fields({"0", "000101", "01", "261211", "0000000017", "4321", "7"});

TEST(TicketCode, DigitsOfEachField) {
    EXPECT_EQ(encodeTicketCode(Ticket17), Ticket17Digits);
    EXPECT_EQ(Ticket17Digits.size(), TicketCodeDigits);
    // An agency that is not all digits: each character as its code minus 32; the largest values.
    const TicketCode text{
        .agency = "AG-01 ", .desk = 7, .date = QDate(2099, 12, 31), .ticket = 2147483647, .serial = 9999};
    EXPECT_EQ(encodeTicketCode(text),
              fields({"1", "333913161700", "07", "991231", "2147483647", "9999", "8"}));
    EXPECT_EQ(dammCheckDigit(u"572"), 4); // the published example of the scheme
}

TEST(TicketCode, RoundTrips) {
    const TicketCode cases[] = {
        Ticket17,
        {.agency = "999999", .desk = 99, .date = QDate(2000, 1, 1), .ticket = 1, .serial = 1},
        {.agency = "AG-01 ", .desk = 0, .date = QDate(2026, 2, 28), .ticket = 2147483647, .serial = 9999},
        {.agency = " ~!0Zz", .desk = 42, .date = QDate(2028, 2, 29), .ticket = 123456, .serial = 10},
    };
    for (const TicketCode& code : cases) {
        SCOPED_TRACE(code.agency.toStdString());
        const std::optional<QString> digits = encodeTicketCode(code);
        ASSERT_TRUE(digits);
        EXPECT_EQ(decodeTicketCode(*digits), code);
    }
    EXPECT_EQ(Ticket17.deskUser(), "00010101");
}

TEST(TicketCode, WhatCannotBeWrittenGivesNoCode) {
    struct Case {
        const char* why;
        TicketCode code;
    };
    TicketCode base = Ticket17;
    const auto with = [&base](auto change) {
        TicketCode code = base;
        change(code);
        return code;
    };
    const Case cases[] = {
        {"agency of 5", with([](TicketCode& c) { c.agency = "00010"; })},
        {"agency beyond ~", with([](TicketCode& c) { c.agency = QString::fromUtf8("00Ñ101"); })},
        {"desk 100", with([](TicketCode& c) { c.desk = 100; })},
        {"no date", with([](TicketCode& c) { c.date = QDate(); })},
        {"1999", with([](TicketCode& c) { c.date = QDate(1999, 12, 31); })},
        {"2100", with([](TicketCode& c) { c.date = QDate(2100, 1, 1); })},
        {"ticket 0", with([](TicketCode& c) { c.ticket = 0; })},
        {"serial 0", with([](TicketCode& c) { c.serial = 0; })},
        {"serial 10000", with([](TicketCode& c) { c.serial = 10000; })},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(encodeTicketCode(c.code)) << c.why;

    // From the terminal state: the user code is the agency and a desk of two digits.
    EXPECT_EQ(ticketCodeOf("00010101", "11/12/2026", 17, 4321), Ticket17);
    EXPECT_FALSE(ticketCodeOf("0001010", "11/12/2026", 17, 4321));
    EXPECT_FALSE(ticketCodeOf("000101A1", "11/12/2026", 17, 4321));
    EXPECT_FALSE(ticketCodeOf("00010101", "", 17, 4321));
}

// Every single wrong digit and every swap of two different neighbouring digits is refused.
TEST(TicketCode, MistypedCodesAreRefused) {
    for (const QString& valid :
         {Ticket17Digits,
          *encodeTicketCode(
              {.agency = "AG-01 ", .desk = 7, .date = QDate(2031, 5, 9), .ticket = 90817, .serial = 5005})}) {
        for (qsizetype i = 0; i < valid.size(); ++i) {
            for (char16_t d = u'0'; d <= u'9'; ++d) {
                if (valid[i] == QChar(d)) continue;
                QString typed = valid;
                typed[i] = QChar(d);
                EXPECT_FALSE(decodeTicketCode(typed)) << typed.toStdString();
            }
            if (i + 1 < valid.size() && valid[i] != valid[i + 1]) {
                QString swapped = valid;
                std::swap(swapped[i], swapped[i + 1]);
                EXPECT_FALSE(decodeTicketCode(swapped)) << swapped.toStdString();
            }
        }
    }
    // With a right check digit, a field out of range is still no code.
    const auto checked = [](const QString& body) { return body + QChar(u'0' + dammCheckDigit(body)); };
    const QString notCodes[] = {
        "",
        Ticket17Digits.left(29),
        Ticket17Digits + "0",
        checked(fields({"0000101", "01", "261311", "0000000017", "4321"})),       // month 13
        checked(fields({"0000101", "01", "261211", "0000000000", "4321"})),       // ticket 0
        checked(fields({"0000101", "01", "261211", "2147483648", "4321"})),       // beyond a 32-bit ticket
        checked(fields({"0000101", "01", "261211", "0000000017", "0000"})),       // serial 0
        checked(fields({"2000101", "01", "261211", "0000000017", "4321"})),       // unknown form
        checked(fields({"1959999999999", "01", "261211", "0000000017", "4321"})), // character code 95 + 32
        "00001010126121100000000174321A",
    };
    for (const QString& text : notCodes)
        EXPECT_FALSE(decodeTicketCode(text)) << text.toStdString();
}

TEST(TicketCode, WhatATicketFieldHolds) {
    using Kind = TicketFieldEntry::Kind;
    struct Case {
        QString text;
        Kind kind;
        QString refusal;
    };
    const QString otherAgency = *encodeTicketCode(
        {.agency = "000202", .desk = 1, .date = QDate(2026, 12, 11), .ticket = 5, .serial = 9});
    const Case cases[] = {
        {"17", Kind::TicketNumber, {}},
        {" 2147483647 ", Kind::TicketNumber, {}}, // ten digits: a number, the window's checks decide
        {"1.234", Kind::TicketNumber, {}},
        {"17A", Kind::TicketNumber, {}},
        {Ticket17Digits, Kind::Code, {}},
        {"  " + Ticket17Digits + " ", Kind::Code, {}},
        {"99999999999", Kind::TicketNumber, {}}, // too long for a number: the window says so
        {"12345678901234567890", Kind::Refused, TicketCodeInvalid},
        {Ticket17Digits.left(29), Kind::Refused, TicketCodeInvalid},          // a digit left out
        {"000010101261211000000001743271", Kind::Refused, TicketCodeInvalid}, // two digits swapped
        {otherAgency, Kind::Refused, TicketCodeOtherAgency},
        {"01" + Ticket17Digits, Kind::Code, {}},   // scanned after the desk the field proposed
        {"17" + otherAgency, Kind::Refused, TicketCodeOtherAgency},
        {"01" + Ticket17Digits.left(29) + "9", Kind::Refused, TicketCodeInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const TicketFieldEntry entry = recogniseTicketField(c.text, "000101");
        EXPECT_EQ(entry.kind, c.kind);
        EXPECT_EQ(entry.refusal, c.refusal);
        EXPECT_EQ(entry.code.has_value(), c.kind == Kind::Code);
    }
    EXPECT_EQ(recogniseTicketField(Ticket17Digits, "000101").code, Ticket17);
    EXPECT_EQ(recogniseTicketField("0" + Ticket17Digits, "000101").code, Ticket17);
}

TEST(TicketCode, EscPosCommandsOnATextChannel) {
    // Centred, 80 dots high, 2 dots a module, digits under the bars, CODE128 with its byte
    // count, the digit-pair set "{C" and one byte a pair; then back to the left.
    const QByteArray pairs("\x00\x00\x0a\x0a\x0c\x3d\x15\x0a\x00\x00\x00\x01\x4a\x20\x11", 15);
    // ESC a 1, GS h 80, GS w 2, GS H 2, GS k 73 ... ESC a 0
    const QByteArray commands("\x1b\x61\x01\x1d\x68\x50\x1d\x77\x02\x1d\x48\x02\x1d\x6b\x49", 15);
    const QByteArray expected = commands + char(17) + "{C" + pairs + QByteArray("\x1b\x61\x00", 3);
    EXPECT_EQ(escposTicketCode(Ticket17Digits), expected);
    EXPECT_TRUE(escposTicketCode("123").isEmpty());
    EXPECT_TRUE(escposTicketCode("12a4").isEmpty());

    // The commands go between the lines, after the condensed-print line.
    EXPECT_EQ(textChannelBytes({"A", "B"}, 1, "<code>"), QByteArray("\x0f\r\nA\r\n<code>B\r\n"));
    EXPECT_EQ(textChannelBytes({"A", "B"}, 2, "<code>"), QByteArray("\x0f\r\nA\r\nB\r\n<code>"));
    EXPECT_EQ(textChannelBytes({"A", "B"}), QByteArray("\x0f\r\nA\r\nB\r\n"));
}

} // namespace
