#pragma once
// The submission of the ticket under construction, from the print key to the printed ticket:
// IMPRIME_TICKET runs PREPARA_ENVIO (clock refresh, closed draws, trace file), NUEVO_TICKET
// (ticket number and serial), VALIDA_JUGADAS (the server checks the room and records the
// ticket) and EMITE_TICKET (listing, print channel, cancellation of a ticket that could not be
// printed, change window). The ticket number is journaled (sale_journal.h) around the
// validation call, and tickets left in doubt are settled before a new number is taken. The rules are in submission_records.h, ticket_layout.h and
// print_channel.h; this class makes the calls, shows the messages and hands the ticket back.
//
// The flow needs no window: the sale screen implements SaleScreen and owns one flow.
//
//   class A00_NewTak : public QWidget, public SaleScreen { ... SubmissionFlow flow_; };
//   flow_(terminal, *this, D11::opener(this))        // in the constructor
//   flow_.IMPRIME_TICKET();                            // F12, "+" and the print picture

#include "sale/submission_records.h"

#include "connection/ping.h"

#include <functional>
#include <optional>
#include <vector>

namespace zentavo {

struct Terminal;

// What the submission asks of the sale screen A00_NewTak. Every call shows its effect at once
// (the window repaints before it returns).
class SaleScreen : public SaleStatusLine {
public:
    // showStatusLine (from SaleStatusLine) writes Text22.

    // The rows of the ticket under construction, in grid order, and its total WTotal.
    virtual std::vector<PlayGridRow> playRows() const = 0;
    virtual double ticketTotal() const = 0;
    // The ticket's rows become these (as many as playRows() gave), in this order; columns 7
    // and 8 of a row are red when marked, black otherwise. The total becomes the sum of
    // column 8 (SUMA_TOTAL).
    virtual void setPlayRows(const std::vector<MarkedRow>& rows) = 0;
    // TEXT3, the ticket total as shown, after a partial answer.
    virtual void showTicketTotal(const QString& TEXT3) = 0;

    // MUESTRA_AVISO: Text99 shows `text`; with seconds > 0 the screen waits that long (PAUSA)
    // and hides it again; with 0 it stays until hideNotice() or the next notice.
    virtual void MUESTRA_AVISO(const QString& text, int seconds) = 0;
    virtual void hideNotice() = 0;

    // Timer100 starts (1000 ms): each tick writes blinkPrompt(Text22) to Text22, until the
    // ticket is emptied.
    virtual void startBlinking() = 0;

    // LIMPIA_TICKET of the sale screen, with everything it brings (the blinking stops, the
    // clock refresh restarts, the bank's messages are polled).
    virtual void LIMPIA_TICKET() = 0;
};

// What the change window D11 shows.
struct ChangeWindowFacts {
    double total = 0;
    qint32 WTicket = 0;
    qint32 WSerial = 0;
};

// Shows the change window modally and returns when it closes.
using ChangeWindowOpener = std::function<void(const ChangeWindowFacts&)>;

// Texts of the print-failure path.
namespace avisos_impresion {
// The message box after a ticket that could not be printed was cancelled.
QString TicketAnulado(qint32 WTicket);
// Text99 and the message box when that cancellation failed as well: the ticket stands.
QString TicketNoAnulado(qint32 WTicket);
// The message box when the trace file cannot be written: nothing was sent.
QString ArchivoTrazaFallido();
// The message box when the journal of tickets in doubt cannot be written: nothing was sent.
QString ArchivoPendientesFallido();
} // namespace avisos_impresion

class SubmissionFlow {
public:
    SubmissionFlow(Terminal& terminal, SaleScreen& screen, ChangeWindowOpener changeWindow);

    // The print keys: the whole submission of the ticket on screen. The terminal must be
    // logged in (gateway and catalog present).
    void IMPRIME_TICKET();

private:
    enum class Ending {
        KeepTicket,   // the rows stay on screen (partial answer, failure of the validation)
        EmptyTicket,  // LIMPIA_TICKET
        ProgramEnded, // the server's stop flag or a refused desk login: touch nothing more
    };

    // These run while the gateway's operation is held and say how the submission ends.
    Ending submit();
    // Nothing when the submission goes on with the prepared records.
    std::optional<Ending> PREPARA_ENVIO(PreparedSubmission& prepared);
    void NUEVO_TICKET();
    Ending VALIDA_JUGADAS(const PreparedSubmission& prepared);
    // `journalCleared` false: the ticket's journal entry could not be cleared, so it is not
    // printed and is cancelled like a ticket that could not be printed.
    void EMITE_TICKET(bool journalCleared);
    // Lists the recorded ticket back and prints it; false when anything of it failed.
    bool RutTicket();
    void ANULA_TICKET();

    PingContext pingContext();

    Terminal& terminal_;
    SaleScreen& screen_;
    ChangeWindowOpener changeWindow_;
    double WTotal_ = 0;
};

} // namespace zentavo
