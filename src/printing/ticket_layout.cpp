/*
 * Lays out a sale ticket as lines of text: a header, then for each run of listing rows that share
 * a kind and a draw list, a separator and the draw names, then each row's numbers and amount, and
 * last a footer with the total, the version, the expiry and the feed lines. Every line except the
 * feed lines goes through lis, which centres it on WAnchoTicket columns. A draw or number that is
 * not in the catalog throws TicketLayoutError.
 */
#include "printing/ticket_layout.h"

#include "connection/formats.h"

#include <algorithm>

namespace zentavo {

namespace {

constexpr int NumbersPerLine = 5;
constexpr int HeaderNameLength = 24;
constexpr qint16 TriplesKind = 3;

// The parts of a listing text before its last separator: "5*7*" gives 5 and 7; the text
// after the final separator is never printed.
QStringList partsBeforeLast(const QString& text, QChar separator) {
    // The trailing piece is dropped even when it is not empty: "5*7" gives only 5, and a text with
    // no separator gives nothing.
    QStringList parts = text.split(separator);
    parts.removeLast();
    return parts;
}

} // namespace

int centredColumn(int length) {
    // Columns count from 1; (width - length) / 2 blanks, rounded down, go before the text, and a
    // text wider than the ticket starts at column 1.
    return std::max((WAnchoTicket - length) / 2 + 1, 1);
}

TicketLayout::TicketLayout(const Catalog& catalog, FeedLines feed) : catalog_(catalog), feed_(feed) {}

void TicketLayout::lis(const QString& text) {
    const QString trimmed = Trim(text);
    lines_ << QString(centredColumn(static_cast<int>(trimmed.size())) - 1, QLatin1Char(' ')) + trimmed;
}

void TicketLayout::lis1(const QString& text) {
    // Removes the comma left before a closing bracket, as in "(a,)" when the last number names
    // nothing.
    lis(Trim(text).replace(QStringLiteral(",)"), QStringLiteral(")")));
}

void TicketLayout::Rut_Enca(const TicketFacts& facts) {
    lis1(Trim(facts.WNombreVendedor.left(HeaderNameLength)) + QStringLiteral(" CAJA:") +
         QString::number(facts.WCaja));
    lis1(QStringLiteral("TICKET:") + QString::number(facts.WTicket) + QStringLiteral("  SERIAL:") +
         QString::number(facts.WSerial));
    lis1(facts.WFechaServ + QStringLiteral("  ") + facts.WHoraServ);
}

QString TicketLayout::drawName(const QString& code) const {
    const auto index = static_cast<qsizetype>(Val(code));
    if (index < 0 || index >= static_cast<qsizetype>(catalog_.WLoterias.size()))
        throw TicketLayoutError("El sorteo " + code.toStdString() + " no esta en el catalogo");
    const TextRow& draw = catalog_.WLoterias[static_cast<size_t>(index)];
    // A catalog row with three cells or fewer prints an empty name for the draw.
    return draw.size() > 3 ? draw[3] : QString();
}

void TicketLayout::IMPRIME_LOTERIAS(const TicketListingRow& row) {
    lis1(TicketSeparator);
    for (const QString& code : partsBeforeLast(row.Loterias, QLatin1Char('*')))
        lis1(drawName(code));
}

// Triples print the number itself; every animal set prints the animal's short name (sets
// beyond 0 to 2 included, so a ticket never prints without its plays); a negative kind
// names nothing.
QString TicketLayout::numberName(qint16 tipo, const QString& number) const {
    if (tipo == TriplesKind) return Trim(number);
    if (tipo < 0) return {};
    const auto index = static_cast<qsizetype>(Val(number));
    const auto set = static_cast<size_t>(tipo);
    if (set >= catalog_.WAnimales.size() || index < 0 ||
        index >= static_cast<qsizetype>(catalog_.WAnimales[set].size()))
        throw TicketLayoutError("El animal " + number.toStdString() + " del grupo " + std::to_string(tipo) +
                                " no esta en el catalogo");
    return catalog_.animalCell(tipo, static_cast<int>(index), 4);
}

void TicketLayout::IMPRIME_NUMEROS(const TicketListingRow& row) {
    const QStringList numbers = partsBeforeLast(row.Numeros, QLatin1Char(','));
    if (numbers.isEmpty()) return;
    const QString amount = Format(row.Monto, QStringLiteral("##0"));

    QString line = QStringLiteral("(");
    // Every number but the last gets a comma; after each fifth number the line is printed and the
    // next line starts without a bracket, so 7 numbers give "(a,b,c,d,e," and then "f,g)".
    for (qsizetype i = 0; i + 1 < numbers.size(); ++i) {
        line += numberName(row.tipo, numbers[i]) + QLatin1Char(',');
        if ((i + 1) % NumbersPerLine == 0) {
            lis1(line);
            line.clear();
        }
    }
    // The last number is added outside the loop, so it never ends a printed line early, and the
    // closing bracket always follows it.
    line += numberName(row.tipo, numbers.last()) + QLatin1Char(')');

    // The amount stays on the last line when it fits there with its " X "; otherwise it goes on a
    // line of its own.
    if (line.size() + amount.size() + 3 <= WAnchoTicket) {
        lis1(line + QStringLiteral(" X ") + amount);
    } else {
        lis1(line);
        lis1(QStringLiteral(" X ") + amount);
    }
}

void TicketLayout::Rut_Fotter(const TicketFacts& facts) {
    lis1(QStringLiteral("Total Digital = ") + Format(facts.WTotal, QStringLiteral("##,##0")));
    lis1(facts.WVersion + QStringLiteral("  VENCE:") + QString::number(facts.WDiasCaducacion) +
         QStringLiteral(" DIAS"));
    lis(TicketSeparator);
    // Any FeedLines value other than Empty gives feed lines that hold one blank; a WFooter of zero
    // or less adds no feed lines.
    const QString feedLine = feed_ == FeedLines::Empty ? QString() : QStringLiteral(" ");
    for (int i = 0; i < facts.WFooter; ++i)
        lines_ << feedLine;
}

QStringList RutTicket(const TicketFacts& facts, const std::vector<TicketListingRow>& listing,
                      const Catalog& catalog, FeedLines feed) {
    TicketLayout ticket(catalog, feed);
    ticket.Rut_Enca(facts);
    const TicketListingRow* lastGroup = nullptr;
    for (const TicketListingRow& row : listing) {
        // A new group starts only when the kind or draw list differs from the previous group's, so
        // a later row that repeats an earlier group prints its draws again.
        if (!lastGroup || row.tipo != lastGroup->tipo || row.Loterias != lastGroup->Loterias) {
            ticket.IMPRIME_LOTERIAS(row);
            lastGroup = &row;
        }
        ticket.IMPRIME_NUMEROS(row);
    }
    ticket.Rut_Fotter(facts);
    return ticket.lines();
}

} // namespace zentavo
