#pragma once
// The ticket code: the digits printed under a ticket as a barcode, which a hand-held scanner
// types back (its digits, then Enter) into the ticket field of the payment, cancellation,
// detail and duplication windows.
//
// Digits only, fixed fields, so that it decodes without separators and never holds a letter
// or "+" (the sale screen's commands):
//
//   form     1 digit    0: the agency is 6 digits; 1: the agency is any other 6 characters
//   agency   6 digits   (form 0) the agency as it is: "000101"
//           12 digits   (form 1) each character as two digits, its code minus 32 (blank 00,
//                       "0" 16, "A" 33, "~" 94); only blank to "~" can be written
//   desk     2 digits   characters 7-8 of the user code the ticket was sold under
//   date     6 digits   the sale date, yymmdd, years 2000 to 2099
//   ticket  10 digits   the ticket number, 1 to 2147483647
//   serial   4 digits   the serial, 1 to 9999
//   check    1 digit    Damm check digit of every digit before it
//
// 30 digits for an agency of digits, 36 otherwise. The Damm check digit catches every single
// wrong digit and every swap of two neighbouring digits, the usual mistakes of a code typed
// by hand.

#include <QDate>
#include <QString>

#include <optional>

namespace zentavo {

struct TicketCode {
    QString agency; // 6 characters: characters 1-6 of the user code
    int desk = 0;   // 0 to 99: characters 7-8 of the user code
    QDate date;     // the sale date
    qint32 ticket = 0;
    qint32 serial = 0;
    bool operator==(const TicketCode&) const = default;

    // The user code of the desk that sold the ticket (agency and desk "00").
    QString deskUser() const;
};

inline constexpr int TicketCodeDigits = 30;           // an agency of 6 digits
inline constexpr int TicketCodeDigitsTextAgency = 36; // any other agency

// The code of a ticket sold under WUsuario on WFechaServ (dd/mm/yyyy); nothing when a part
// cannot be written (a user code that is not 6 characters and a 2-digit desk, a character
// beyond blank to "~", a date outside 2000-2099, a ticket or serial out of range): the ticket
// then prints without a code.
std::optional<TicketCode> ticketCodeOf(const QString& WUsuario, const QString& WFechaServ, qint32 WTicket,
                                       qint32 WSerial);

// The digits of a code; nothing when it cannot be written (see ticketCodeOf).
std::optional<QString> encodeTicketCode(const TicketCode& code);

// The code the digits hold; nothing when they are not a code: another length, a non-digit, an
// unknown form, a field out of range, or a wrong check digit.
std::optional<TicketCode> decodeTicketCode(const QString& digits);

// The Damm check digit of a text of digits (0-9 only).
int dammCheckDigit(QStringView digits);

// What a text typed (or scanned) into a ticket field is.
struct TicketFieldEntry {
    enum class Kind {
        TicketNumber, // not code-shaped: the window's own checks of a typed number follow
        Code,         // a valid code of this agency: `code` is filled
        Refused,      // code-shaped but refused: `refusal` says why
    };
    Kind kind = Kind::TicketNumber;
    std::optional<TicketCode> code;
    QString refusal;
};

// Refusals of a scanned or typed code.
inline const QString TicketCodeInvalid = QStringLiteral("CODIGO DE TICKET NO ES VALIDO");
inline const QString TicketCodeOtherAgency = QStringLiteral("EL TICKET ES DE OTRA AGENCIA");

// A text is code-shaped when, blanks around it aside, it is only digits and at least
// CodeShapedDigits of them: twice what a ticket number can have (10), two thirds of the
// shortest code. Such a text is a code or a mistyped one, never a number; shorter texts are left
// to the window's own checks of a typed number, as before codes existed. A code of another
// agency than WAgencia is refused too: its ticket number would name another ticket here.
inline constexpr int CodeShapedDigits = 20;
TicketFieldEntry recogniseTicketField(const QString& text, const QString& WAgencia);

} // namespace zentavo
