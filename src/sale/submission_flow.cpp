/*
 * Sends the sale screen's play grid to the server as one ticket and prints it. IMPRIME_TICKET
 * holds the gateway busy while submit runs, then empties the ticket when the returned Ending asks
 * for it. submit calls PREPARA_ENVIO (ping, prepared rows, trace file), settles any ticket left in
 * doubt, draws a ticket number and a random serial into the terminal state, and journals that
 * ticket as pending; VALIDA_JUGADAS then sends it. The server's answer removes the pending entry
 * and leads to a refusal, a partial acceptance, or printing through EMITE_TICKET and RutTicket; if
 * printing fails, ANULA_TICKET cancels the ticket. WTotal_ carries the total from step to step,
 * and each stage replaces it with its own figure.
 */
#include "sale/submission_flow.h"

#include "connection/terminal_links.h"

#include "catalog/catalog.h"
#include "connection/dates.h"
#include "connection/gateway.h"
#include "connection/terminal.h"
#include "printing/print_channel.h"
#include "printing/ticket_code.h"
#include "printing/ticket_layout.h"
#include "sale/sale_journal.h"


#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace zentavo {

namespace avisos_impresion {
// Shown after a print failure when the ticket was cancelled on the server.
QString TicketAnulado(qint32 WTicket) {
    return QStringLiteral("ERROR DE IMPRESION..El ticket = %1 fue ANULADO.").arg(WTicket);
}
// Shown when the cancel failed too; EMITE_TICKET then puts the ticket back in the sale journal.
QString TicketNoAnulado(qint32 WTicket) {
    return QStringLiteral("ERROR DE IMPRESION..El ticket = %1 QUEDO GRABADO Y NO SE PUDO ANULAR. "
                          "Anulelo antes de seguir vendiendo.")
        .arg(WTicket);
}
QString ArchivoTrazaFallido() {
    return QStringLiteral("No se pudo escribir el archivo ") + TraceFileName +
           QStringLiteral("..NO SE ENVIA EL TICKET");
}
// Shown when the pending entry cannot be added to the journal; the ticket is then not sent.
QString ArchivoPendientesFallido() {
    return QStringLiteral("No se pudo escribir el archivo ") + SaleJournalFile +
           QStringLiteral("..NO SE ENVIA EL TICKET");
}
} // namespace avisos_impresion

namespace {

// How long the ticket number procedure may take.
constexpr std::chrono::seconds TicketNumberTimeout{30};
// Upper bound of the random serial, passed to random.between with 1 as the lower bound.
constexpr int SerialMax = 9999;

// Copies each row with its mark off, so the grid shows the prepared rows unmarked.
std::vector<MarkedRow> unmarked(const std::vector<PlayGridRow>& rows) {
    std::vector<MarkedRow> marked;
    marked.reserve(rows.size());
    for (const PlayGridRow& row : rows)
        marked.push_back({row, false});
    return marked;
}

// Rounds to cents with the current rounding mode. Example: 1234.567 becomes 123456.7, then 123457,
// then 1234.57.
double roundedToCents(double amount) {
    return std::nearbyint(amount * 100) / 100;
}

// The journal line of a submission: its ticket, serial and total, and how it ended.
void journalSubmission(Terminal& terminal, double total, const QString& outcome,
                       std::vector<JournalField> more = {}) {
    // Ticket and serial are read from the terminal state when the line is written; any extra
    // fields follow these four.
    std::vector<JournalField> fields{{QStringLiteral("ticket"), QString::number(terminal.state.WTicket)},
                                     {QStringLiteral("serial"), QString::number(terminal.state.WSerial)},
                                     {QStringLiteral("total"), journalAmount(total)},
                                     {QStringLiteral("outcome"), outcome}};
    fields.insert(fields.end(), more.begin(), more.end());
    terminal.journal.write(QStringLiteral("submission"), fields);
}

} // namespace

// changeWindow may be empty; EMITE_TICKET checks it before use.
SubmissionFlow::SubmissionFlow(Terminal& terminal, SaleScreen& screen, ChangeWindowOpener changeWindow)
    : terminal_(terminal), screen_(screen), changeWindow_(std::move(changeWindow)) {}

PingContext SubmissionFlow::pingContext() { return zentavo::pingContext(terminal_); }

void SubmissionFlow::IMPRIME_TICKET() {
    // An empty grid only gets a one-second notice, and the server is never contacted.
    if (screen_.playRows().empty()) {
        screen_.MUESTRA_AVISO(avisos_envio::TicketVacio, 1);
        return;
    }
    Ending ending = Ending::KeepTicket;
    {
        // Timer work waits while the submission runs, its message boxes and windows included;
        // the hand-back below polls the bank's messages, so it comes after.
        const auto busy = terminal_.gateway->operation();
        ending = submit();
    }
    // Only EmptyTicket clears the ticket; KeepTicket and ProgramEnded leave the grid as it is.
    if (ending == Ending::EmptyTicket) screen_.LIMPIA_TICKET();
}

SubmissionFlow::Ending SubmissionFlow::submit() {
    // A first total, rounded to whole units from the screen, feeds the preparation. Once the
    // ticket is numbered, it is replaced by the prepared total rounded to cents.
    WTotal_ = std::nearbyint(screen_.ticketTotal());
    PreparedSubmission prepared;
    if (const std::optional<Ending> stop = PREPARA_ENVIO(prepared)) return *stop;

    // A ticket left in doubt is cancelled before anything more is sold; while that cannot be
    // done (the link is still down) nothing is sent.
    bool numbered = settleSaleJournal(terminal_);
    // Any exception from numbering closes the recordset and counts as no number.
    if (numbered) {
        try {
            NUEVO_TICKET();
        } catch (const std::exception&) {
            terminal_.gateway->CIERRA_RS();
            numbered = false;
        }
    }
    if (!numbered) {
        // This line has no ticket or serial, because no number was obtained.
        terminal_.journal.write(QStringLiteral("submission"),
                                {{QStringLiteral("total"), journalAmount(WTotal_)},
                                 {QStringLiteral("outcome"), QStringLiteral("not_sent")},
                                 {QStringLiteral("reason"), QStringLiteral("no_ticket_number")}});
        // Nothing was recorded: the same report as a failed validation.
        screen_.showStatusLine(avisos_envio::ErrorValidando);
        screen_.MUESTRA_AVISO(avisos_envio::ErrorValidando, 1);
        return Ending::KeepTicket;
    }
    // The ticket is journaled as pending before validation is sent, so an unanswered send still
    // leaves it named in the journal. A failed write stops here, after the number has already been
    // drawn.
    if (!SaleJournal(terminal_.platform.files).add({terminal_.state.WUsuario, terminal_.state.WTicket})) {
        terminal_.platform.messageBoxes.show(
            {.text = avisos_impresion::ArchivoPendientesFallido(), .title = {}, .icon = MessageIcon::Critical});
        return Ending::KeepTicket;
    }
    WTotal_ = roundedToCents(prepared.WTotal);
    return VALIDA_JUGADAS(prepared);
}

// A ping that does not end Done returns ProgramEnded before anything is prepared.
std::optional<SubmissionFlow::Ending> SubmissionFlow::PREPARA_ENVIO(PreparedSubmission& prepared) {
    PingContext ping = pingContext();
    if (PING_TAQUILLA(ping, screen_) != PingResult::Done) return Ending::ProgramEnded;

    const Catalog& catalog = *terminal_.catalog;
    const Regional& regional = terminal_.settings.regional;
    prepared = zentavo::PREPARA_ENVIO(screen_.playRows(), WTotal_, catalog.WCierreLoteria,
                                      terminal_.state.WHoraNum, regional);
    // Whatever the outcome, the grid takes the prepared rows unmarked and each notice is shown for
    // a second.
    screen_.setPlayRows(unmarked(prepared.rows));
    for (const QString& aviso : prepared.avisos)
        screen_.MUESTRA_AVISO(aviso, 1);

    switch (prepared.outcome) {
    // When every draw is closed, the ticket is emptied.
    case PreparedSubmission::Outcome::AllClosed:
        return Ending::EmptyTicket;
    case PreparedSubmission::Outcome::RecordTooWide:
        terminal_.platform.messageBoxes.show(
            {.text = prepared.refusal, .title = {}, .icon = MessageIcon::Critical});
        return Ending::KeepTicket;
    case PreparedSubmission::Outcome::Send:
        break;
    }
    // The trace file is written as Latin-1 text; if the write fails, nothing is sent.
    if (!terminal_.platform.files.writeText(TraceFileName, QString::fromLatin1(prepared.traceFile))) {
        terminal_.platform.messageBoxes.show(
            {.text = avisos_impresion::ArchivoTrazaFallido(), .title = {}, .icon = MessageIcon::Critical});
        return Ending::KeepTicket;
    }
    // nullopt tells submit to go on and send.
    return std::nullopt;
}

void SubmissionFlow::NUEVO_TICKET() {
    Gateway& gateway = *terminal_.gateway;
    // The recordset is closed before and after the call, so no earlier result is read for
    // ULTIMO_TICKET and none is left open.
    gateway.CIERRA_RS();
    gateway.callProcedure(QStringLiteral("SP_TAQ01_TICKET_DIGITAL"), {Param::text(terminal_.state.WUsuario)},
                          TicketNumberTimeout);
    terminal_.state.WTicket = gateway.rs().field(QStringLiteral("ULTIMO_TICKET")).toInt();
    // A fresh serial is drawn for each ticket number.
    terminal_.state.WSerial = terminal_.platform.random.between(1, SerialMax);
    gateway.CIERRA_RS();
}

SubmissionFlow::Ending SubmissionFlow::VALIDA_JUGADAS(const PreparedSubmission& prepared) {
    Gateway& gateway = *terminal_.gateway;
    const TerminalState& state = terminal_.state;
    screen_.MUESTRA_AVISO(avisos_envio::Procesando, 0);

    double WTotVenta = 0;
    // These defaults are used only on the normal path; if the call throws, the catch returns
    // before reading them.
    ValidationOutcome outcome = ValidationOutcome::NothingAccepted;
    PartialAnswer partial;
    bool journalCleared = false;
    bool answered = false;
    try {
        gateway.CIERRA_RS();
        gateway.callProcedure(QStringLiteral("RULET_TAQ_VALIDA_JUGADAS_250801"),
                              {Param::text(state.WUsuario), Param::integer(state.WTicket),
                               Param::integer(state.WSerial), Param::smallInt(prepared.WNumJugadas),
                               Param::real(WTotal_), Param::text(prepared.CadenaJugadas)});
        // The server answered: the ticket is no longer in doubt, whatever the answer says.
        answered = true;
        // journalCleared records whether the pending entry was removed; EMITE_TICKET prints only
        // when it was.
        journalCleared = SaleJournal(terminal_.platform.files).remove({state.WUsuario, state.WTicket});
        screen_.hideNotice();
        Recordset& rs = gateway.rs();
        WTotVenta = rs.field(QStringLiteral("TOTVENTA")).toDouble();
        // classifyValidation compares the server's TOTVENTA with the total that was sent.
        outcome = classifyValidation(WTotVenta, WTotal_);
        if (outcome == ValidationOutcome::PartAccepted) {
            // A partial answer must carry a second recordset of accepted indexes and amounts.
            // Without it, the throw reaches the catch with answered true and is logged as
            // answer_unreadable.
            if (!rs.nextRecordset()) throw std::runtime_error("the answer has no accepted amounts");
            std::vector<AcceptedPlay> accepted;
            for (; !rs.eof(); rs.moveNext())
                accepted.push_back({rs.field(QStringLiteral("indice")).toInt(),
                                    rs.field(QStringLiteral("MONTO_VENTA")).toDouble()});
            partial = applyPartialAnswer(prepared.rows, WTotVenta, accepted, terminal_.settings.regional);
        }
        gateway.CIERRA_RS();
    } catch (const std::exception&) {
        gateway.CIERRA_RS();
        // Unless the server answered, the ticket stays in doubt and is cancelled before the next
        // sale (its "doubt_settled" line tells how that went).
        journalSubmission(terminal_, WTotal_,
                          answered ? QStringLiteral("answer_unreadable") : QStringLiteral("in_doubt"));
        screen_.showStatusLine(avisos_envio::ErrorValidando);
        screen_.MUESTRA_AVISO(avisos_envio::ErrorValidando, 1);
        return Ending::KeepTicket;
    }

    switch (outcome) {
    // Nothing was taken: the rows are marked, the status and message box are shown, and the ticket
    // is emptied.
    case ValidationOutcome::NothingAccepted:
        journalSubmission(terminal_, WTotal_, QStringLiteral("refused_no_room"));
        screen_.setPlayRows(markNothingAccepted(prepared.rows));
        screen_.showStatusLine(avisos_envio::SinCupoEstado);
        terminal_.platform.messageBoxes.show({.text = avisos_envio::SinCupoMensaje, .title = {}});
        return Ending::EmptyTicket;
    case ValidationOutcome::AllAccepted:
        screen_.MUESTRA_AVISO(avisos_envio::VentaCompletaAviso(state.WTicket), 0);
        screen_.showStatusLine(avisos_envio::VentaCompletaEstado(state.WTicket));
        // The server's sold total replaces WTotal_ before journaling and printing, so the ticket
        // and the change window use the recorded figure.
        WTotal_ = WTotVenta;
        journalSubmission(terminal_, WTotal_, QStringLiteral("recorded"));
        EMITE_TICKET(journalCleared);
        return Ending::EmptyTicket;
    case ValidationOutcome::PartAccepted:
        journalSubmission(terminal_, WTotal_, QStringLiteral("part_accepted"),
                          {{QStringLiteral("accepted"), journalAmount(WTotVenta)}});
        break;
    }
    // The grid keeps only the accepted rows with their new total, the screen blinks, and the
    // ticket stays.
    WTotal_ = partial.WTotal;
    screen_.setPlayRows(partial.rows);
    screen_.showTicketTotal(partial.TEXT3);
    screen_.showStatusLine(avisos_envio::Agotadas);
    screen_.MUESTRA_AVISO(avisos_envio::AgotadasAviso, 1);
    screen_.startBlinking();
    return Ending::KeepTicket;
}

void SubmissionFlow::EMITE_TICKET(bool journalCleared) {
    // The || short-circuits: when the journal was not cleared, RutTicket is never called and the
    // ticket goes straight to cancelling.
    const TerminalState& state = terminal_.state;
    // A ticket still journaled would be cancelled before the next sale: it is never printed.
    if (!journalCleared || !RutTicket()) {
        screen_.MUESTRA_AVISO(avisos_envio::ErrorImpresion(state.WTicket), 0);
        QString message = avisos_impresion::TicketAnulado(state.WTicket);
        try {
            // Any exception from ANULA_TICKET lands in the catch below.
            ANULA_TICKET();
            std::vector<JournalField> why;
            if (!journalCleared)
                why.push_back({QStringLiteral("reason"), QStringLiteral("pending_file_not_cleared")});
            journalSubmission(terminal_, WTotal_, QStringLiteral("cancelled_after_print_failure"), why);
        } catch (const std::exception&) {
            // The ticket stands on the server: never report it as cancelled. The journal cancels
            // it before the next sale.
            terminal_.gateway->CIERRA_RS();
            // The ticket is journaled again, so it is cancelled before the next sale.
            SaleJournal(terminal_.platform.files).add({state.WUsuario, state.WTicket});
            message = avisos_impresion::TicketNoAnulado(state.WTicket);
            journalSubmission(terminal_, WTotal_, QStringLiteral("in_doubt"),
                              {{QStringLiteral("reason"), QStringLiteral("print_failure_not_cancelled")}});
            screen_.MUESTRA_AVISO(message, 0);
        }
        // The critical message box shows in both cases, and no change window follows.
        terminal_.platform.messageBoxes.show({.text = message, .title = {}, .icon = MessageIcon::Critical});
        return;
    }
    journalSubmission(terminal_, WTotal_, QStringLiteral("printed"));
    // The change window opens only when cash control is on and an opener was given.
    if (terminal_.catalog->settings.WControlEfectivo && changeWindow_)
        changeWindow_({.total = WTotal_, .WTicket = state.WTicket, .WSerial = state.WSerial});
}

bool SubmissionFlow::RutTicket() {
    Gateway& gateway = *terminal_.gateway;
    Catalog& catalog = *terminal_.catalog;
    const TerminalState& state = terminal_.state;
    Platform& platform = terminal_.platform;
    try {
        // The chosen port is written back to the catalog settings.
        const PrintChannel channel = choosePrintChannel(catalog.settings.WPuerto);
        catalog.settings.WPuerto = channel.WPuerto;
        catalog.settings.WMargen = 1; // the report routines print from this margin afterwards

        gateway.CIERRA_RS();
        gateway.callProcedure(QStringLiteral("A00_tickets_250801"),
                              {Param::text(FECHA_AMD(state.WFechaServ)), Param::text(state.WUsuario),
                               Param::integer(state.WTicket)});
        std::vector<TicketListingRow> listing;
        // Reading stops at an unopened recordset as well as at its end; in both cases the listing
        // is left with what was read so far.
        for (Recordset& rs = gateway.rs(); rs.isOpen() && !rs.eof(); rs.moveNext())
            listing.push_back({rs.field(QStringLiteral("Loterias")).toString(),
                               rs.field(QStringLiteral("Numeros")).toString(),
                               rs.field(QStringLiteral("Monto")).toDouble(),
                               static_cast<qint16>(rs.field(QStringLiteral("tipo")).toInt())});
        gateway.CIERRA_RS();

        const TicketFacts facts{.WNombreVendedor = state.WNombreVendedor,
                                .WCaja = state.WCaja,
                                .WTicket = state.WTicket,
                                .WSerial = state.WSerial,
                                .WFechaServ = state.WFechaServ,
                                .WHoraServ = state.WHoraServ,
                                .WTotal = WTotal_,
                                .WVersion = state.WVersion,
                                .WDiasCaducacion = catalog.settings.WDiasCaducacion,
                                .WFooter = catalog.settings.WFooter};

        // The ticket code goes under the ticket, before the feed lines.
        const std::optional<TicketCode> code =
            ticketCodeOf(state.WUsuario, state.WFechaServ, state.WTicket, state.WSerial);
        // With no code, or one that fails to encode, codeDigits is empty and the ticket prints
        // without a code.
        const QString codeDigits = code ? encodeTicketCode(*code).value_or(QString()) : QString();
        // The footer count is clamped at zero; it is the number of feed lines at the end of the
        // built lines.
        const auto feedLines = static_cast<qsizetype>(std::max<qint16>(facts.WFooter, 0));

        if (channel.kind == PrintChannel::Kind::TextFile) {
            const QStringList lines = zentavo::RutTicket(facts, listing, catalog, FeedLines::Empty);
            const std::unique_ptr<TextOutput> out = platform.files.openForOutput(channel.target);
            if (!out) return false;
            // On the text channel, the ESC/POS code goes before the feed lines only when the
            // setting asks for it; otherwise the lines go out plain.
            const bool withCode =
                !codeDigits.isEmpty() && terminal_.settings.textTicketCode == TextTicketCode::EscPos;
            const QByteArray bytes =
                withCode ? textChannelBytes(lines, lines.size() - feedLines, escposTicketCode(codeDigits))
                         : textChannelBytes(lines);
            const bool written = out->write(QString::fromLatin1(bytes));
            // close() is evaluated first, so the output is closed even when the write failed;
            // success needs both to succeed.
            return out->close() && written;
        }
        const QStringList lines = zentavo::RutTicket(facts, listing, catalog, FeedLines::Blank);
        platform.printer.setFont(ticketPrinterFont());
        // Example: 20 lines with WFooter 3 print 17 ticket lines, then the code, then 3 feed
        // lines.
        const qsizetype ticketLines = lines.size() - feedLines;
        for (const QString& line : lines.first(ticketLines))
            platform.printer.printLine(line);
        if (!codeDigits.isEmpty()) platform.printer.printTicketCode(codeDigits);
        for (const QString& line : lines.sliced(ticketLines))
            platform.printer.printLine(line);
        // endDoc's result is the result of printing.
        return platform.printer.endDoc();
    } catch (const std::exception&) {
        // Any exception from the gateway, the channel or the printer closes the recordset and
        // returns false, which EMITE_TICKET treats as a print failure.
        gateway.CIERRA_RS();
        return false;
    }
}

// Cancels WTicket for WUsuario on the server; any exception passes to the caller.
void SubmissionFlow::ANULA_TICKET() {
    Gateway& gateway = *terminal_.gateway;
    gateway.CIERRA_RS();
    gateway.callProcedure(QStringLiteral("MA_TAQ_ANULAR_0904"),
                          {Param::text(terminal_.state.WUsuario), Param::integer(terminal_.state.WTicket)});
    gateway.CIERRA_RS();
}

} // namespace zentavo
