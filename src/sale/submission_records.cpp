/*
 * Turns the ticket's play rows into what is sent for validation, and turns the validation answer
 * back into rows for the grid. PREPARA_ENVIO zeroes the plays on closed draws, copies column 3
 * into column 13, joins one 11-character record per row into CadenaJugadas, builds the trace file
 * and totals column 8. classifyValidation, markNothingAccepted and applyPartialAnswer then read
 * the server's total and the accepted plays. Every function takes its rows by value and returns a
 * new result; no state is kept between calls.
 */
#include "sale/submission_records.h"

#include <algorithm>
#include <cmath>

namespace zentavo {

namespace avisos_envio {
QString VentaCompletaAviso(qint32 WTicket) {
    return QStringLiteral("Venta completa..Se grabo la Jugada..Se imprime el ticket=") +
           QString::number(WTicket);
}
QString VentaCompletaEstado(qint32 WTicket) {
    return QStringLiteral("Venta completa..Se imprime el ticket=") + QString::number(WTicket);
}
QString ErrorImpresion(qint32 WTicket) {
    return QStringLiteral(".ERROR DE IMPRESION.--SE ANULA EL TICKET =  ") + QString::number(WTicket);
}
} // namespace avisos_envio

namespace {

// Three digits of draw code, three characters of number code and five digits of amount. The code
// part is always cut or padded to 3, so only the two formatted numbers can change the length.
constexpr int RecordLength = 11;

int drawCode(const PlayGridRow& row) {
    return static_cast<int>(Val(row[2]));
}

// Amounts compared as money: to the cent.
qint64 cents(double amount) {
    // Rounds to whole cents, so amounts within half a cent of each other match: 149.996 and
    // 150.004 both give 15000.
    return std::llround(amount * 100);
}

} // namespace

double cellAmount(const QString& cell, const Regional& regional) {
    // A cell with no number counts as 0 in every total and comparison.
    return NumberFromText(cell, regional).value_or(0);
}

// Example: draw "7", code "AB" and amount "250" give "007" + "AB " + "00250", which is 11
// characters.
QString playRecord(const PlayGridRow& row, const Regional& regional) {
    return Format(row[2], QStringLiteral("000"), regional) +
           row[10].leftJustified(3, QLatin1Char(' '), true) +
           Format(row[4], QStringLiteral("00000"), regional);
}

QString printNumber(double value, const Regional& regional) {
    // Example with a comma separator: 1.5 becomes " 1,5 " and 12 becomes " 12 ".
    QString text = Str(value);
    text.replace(QLatin1Char('.'), regional.decimalSeparator);
    return text + QLatin1Char(' ');
}

QByteArray traceFileBytes(qint16 WNumJugadas, double WTotal, const QString& CadenaJugadas,
                          const Regional& regional) {
    const QStringList lines = {printNumber(WNumJugadas, regional), printNumber(WTotal, regional),
                               CadenaJugadas, printNumber(CadenaJugadas.size(), regional)};
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toLatin1() + "\r\n";
    return bytes;
}

PreparedSubmission PREPARA_ENVIO(std::vector<PlayGridRow> rows, double WTotal,
                                 const std::vector<qint16>& WCierreLoteria, qint16 WHoraNum,
                                 const Regional& regional) {
    PreparedSubmission out;
    for (size_t i = 0; i < rows.size(); ++i) {
        PlayGridRow& row = rows[i];
        // A draw counts as closed from its closing time on: with a closing of 1300, a time of 1300
        // already zeroes the play. A draw code past the table's end, or a negative one, makes at()
        // throw std::out_of_range, which ends the whole preparation.
        if (WHoraNum >= WCierreLoteria.at(static_cast<size_t>(drawCode(row)))) {
            // The row stays in the ticket with its amounts at "0", so it is still sent in
            // CadenaJugadas, with an amount of 00000.
            row[4] = row[7] = row[8] = QStringLiteral("0");
            out.zeroedRows.push_back(static_cast<int>(i));
        }
    }
    if (!out.zeroedRows.empty()) out.avisos << avisos_envio::AlgunasCerradas;
    // A ticket with no rows zeroes nothing, so it goes on as Send with zero plays and an empty
    // record string.
    if (!out.zeroedRows.empty() && out.zeroedRows.size() == rows.size()) {
        out.avisos << avisos_envio::TodasCerradas;
        // Returns before column 13 or the records are touched, so CadenaJugadas, the trace file
        // and the total stay empty. The messages then hold AlgunasCerradas followed by
        // TodasCerradas.
        out.outcome = PreparedSubmission::Outcome::AllClosed;
        out.rows = std::move(rows);
        return out;
    }

    for (PlayGridRow& row : rows) {
        // Rows whose column 0 reads 5 keep their own column 13.
        if (Val(row[0]) != 5) row[13] = row[3];
    }

    QString cadena;
    for (size_t i = 0; i < rows.size(); ++i) {
        const QString record = playRecord(rows[i], regional);
        // The first row whose record is not 11 characters long stops the preparation, and the
        // records built before it are dropped.
        if (record.size() != RecordLength) {
            out.outcome = PreparedSubmission::Outcome::RecordTooWide;
            out.refusal = QStringLiteral("La jugada %1 (sorteo %2, monto %3) no cabe en el envio."
                                         "..NO SE ENVIA EL TICKET")
                              .arg(i + 1)
                              .arg(Trim(rows[i][2]), Trim(rows[i][4]));
            out.rows = std::move(rows);
            return out;
        }
        cadena += record;
    }
    out.CadenaJugadas = cadena;
    out.WNumJugadas = static_cast<qint16>(rows.size());
    // The trace keeps the caller's total from before zeroing, while out.WTotal below is summed
    // after it. Plays of 100 and 50, with the second one closed, give 150 in the trace and 100 in
    // out.WTotal.
    out.traceFile = traceFileBytes(out.WNumJugadas, WTotal, out.CadenaJugadas, regional);
    for (const PlayGridRow& row : rows)
        out.WTotal += cellAmount(row[8], regional);
    out.rows = std::move(rows);
    return out;
}

ValidationOutcome classifyValidation(double WTotVenta, double WTotal) {
    // This check comes first, so a total sent of 0 with 0 accepted is NothingAccepted, not
    // AllAccepted.
    if (cents(WTotVenta) == 0) return ValidationOutcome::NothingAccepted;
    if (cents(WTotVenta) == cents(WTotal)) return ValidationOutcome::AllAccepted;
    // Covers any other nonzero total, whether above or below the one sent.
    return ValidationOutcome::PartAccepted;
}

std::vector<MarkedRow> markNothingAccepted(std::vector<PlayGridRow> rows) {
    std::vector<MarkedRow> marked;
    marked.reserve(rows.size());
    for (PlayGridRow& row : rows) {
        // Column 7 keeps the requested amount, so each red row shows what was asked next to 0.
        row[8] = QStringLiteral("0");
        marked.push_back({std::move(row), true});
    }
    return marked;
}

PartialAnswer applyPartialAnswer(std::vector<PlayGridRow> rows, double WTotVenta,
                                 const std::vector<AcceptedPlay>& accepted, const Regional& regional) {
    PartialAnswer out;
    // The accepted total is the server's figure as given, not a sum of the rows below.
    out.WTotal = WTotVenta;
    out.TEXT3 = Format(WTotVenta, QStringLiteral("###,##00"), regional);

    for (const AcceptedPlay& play : accepted) {
        // An answer naming play 0, or any play past the sent count, throws. Because rows is a
        // copy, the amounts already written for earlier entries are lost along with it. A play
        // named twice keeps its last amount, and unnamed plays keep their own column 8.
        if (play.indice < 1 || play.indice > static_cast<int>(rows.size()))
            throw AnswerMismatch(QStringLiteral("La respuesta nombra la jugada %1 de %2 enviadas")
                                     .arg(play.indice)
                                     .arg(rows.size())
                                     .toStdString());
        rows[static_cast<size_t>(play.indice - 1)][8] =
            Format(play.MONTO_VENTA, QStringLiteral("##0.00"), regional);
    }

    // Rows are marked before sorting, so each red flag moves with its row.
    for (PlayGridRow& row : rows) {
        row[9] = QStringLiteral("1");
        // Compared as numbers, so "150,00" and "150" match and stay black.
        const bool shortRow = cellAmount(row[8], regional) != cellAmount(row[7], regional);
        out.rows.push_back({std::move(row), shortRow});
    }
    // Draw codes 3, 1, 3 come out as 1, 3, 3, with the two draw-3 rows kept in their sent order.
    std::stable_sort(out.rows.begin(), out.rows.end(), [](const MarkedRow& a, const MarkedRow& b) {
        return Val(a.columns[2]) < Val(b.columns[2]);
    });
    return out;
}

QString blinkPrompt(const QString& Text22) {
    // Alternates on each tick: an empty or plain line gives the prompt, which starts with '*', and
    // the prompt gives an empty line.
    return Text22.startsWith(QLatin1Char('*')) ? QString() : avisos_envio::Agotadas;
}

} // namespace zentavo
