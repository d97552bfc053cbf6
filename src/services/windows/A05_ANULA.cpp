/*
 * Cancels a ticket sold at this desk in three steps. Enter in the ticket field checks the text and
 * runs a lookup query, whose rows cancellation::evaluate turns into a verdict. Only a List verdict
 * goes on to query the ticket's plays and fill the date, time, grid and amount fields. The ANULAR
 * TICKET button then calls the cancel procedure for the listed ticket. listed_ ties the listing to
 * the button: it is set only after a successful listing and reset by every clear or edit, so a
 * click cancels only the ticket whose plays are on screen.
 */
#include "services/windows/A05_ANULA.h"

#include "catalog/catalog.h"
#include "connection/dates.h"
#include "connection/gateway.h"
#include "connection/terminal.h"
#include "services/service_common.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zentavo {

namespace {

// Builds a display-only field owned by the window, so Qt deletes it with the window.
QLineEdit* readOnly(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setReadOnly(true);
    return field;
}

} // namespace

// today_ is fixed from the server date when the window is built; Form_Activate refreshes the
// minute but never this date.
A05_ANULA::A05_ANULA(Terminal& terminal, StatusLineWriter statusLine, QWidget* parent)
    : ServiceWindow(terminal, QStringLiteral("A05               : Anulación de Ticket"), parent),
      Text5(readOnly(this)), Text1(new QLineEdit(this)), Text2(readOnly(this)), Text3(readOnly(this)),
      Text4(readOnly(this)), grid(new QTableWidget(this)),
      ACTUALIZAR(new QPushButton(QStringLiteral("ANULAR TICKET"), this)),
      salir(new QPushButton(QStringLiteral("Salir"), this)), statusLine_(std::move(statusLine)),
      today_(FECHA_AMD(terminal.state.WFechaServ)) {
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("ULTIMO  TICKET"), Text5);
    fields->addRow(QStringLiteral("TICKET :"), Text1);
    fields->addRow(QStringLiteral("FECHA:"), Text2);
    fields->addRow(QStringLiteral("HORA:"), Text3);
    fields->addRow(QStringLiteral("MONTO JUGADO"), Text4);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ACTUALIZAR);
    buttons->addWidget(salir);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(new QLabel(QStringLiteral("INFORMACION DEL TICKET"), this));
    layout->addWidget(grid);
    layout->addLayout(buttons);

    setDefaultCommand(ACTUALIZAR);
    onEnter(Text1, [this] { Text1_Enter(); });
    onTicketCode(Text1, [this](const TicketCode& code) { TicketCode_Enter(code); });
    // Any edit of the number, including the setText calls made by this class, discards the
    // listing, hides the button and resets listed_.
    connect(Text1, &QLineEdit::textChanged, this, &A05_ANULA::Text1_Change);
    connect(ACTUALIZAR, &QPushButton::clicked, this, &A05_ANULA::ACTUALIZAR_Click);
    connect(salir, &QPushButton::clicked, this, &A05_ANULA::closeWindow);
    // Starts in the same empty state Text1_Change leaves: header-only grid, hidden button, no
    // listed ticket.
    LIMPIA_ANULACION();
    placeLikeSaleScreen();
}

void A05_ANULA::Form_Activate() {
    // If the server time cannot be refreshed, nothing else is reset and the previous activation
    // minute stays.
    if (pingServerTime(terminal_, this) != PingResult::Done) return;
    // The allowed cancellation minutes are counted from this minute, taken from the freshly pinged
    // server time, not from when Enter is pressed.
    activationMinute_ = cancellation::minuteOfDay(terminal_.state.WHora, terminal_.state.WMinuto);
    LIMPIA_ANULACION();
    const QString last = Format(static_cast<double>(terminal_.state.WTicket), QStringLiteral("#######"));
    Text5->setText(last);
    Text1->setText(last);
    ACTUALIZAR->setVisible(false);
    // The proposed number is ready for Enter (or to be typed over); the last ticket is only shown.
    Text1->setFocus();
    Text1->selectAll();
}

void A05_ANULA::Text1_Enter() {
    const QString trimmed = Trim(Text1->text());
    // The text is rewritten only when trimming changed it; the rewrite fires Text1_Change, which
    // clears any listing.
    if (trimmed != Text1->text()) Text1->setText(trimmed);
    // checkTicketField returns a refusal text for an unusable entry; once it passes, ticketNumber
    // is taken as present.
    if (const auto refusal = cancellation::checkTicketField(trimmed)) {
        showMessage(withIcon(*refusal, MessageIcon::None));
        selectAll(Text1);
        return;
    }
    BUSCA_ANULACION(*cancellation::ticketNumber(trimmed));
    // The verdicts in BUSCA_ANULACION may close the window or end the program, so the field is
    // selected only when neither happened.
    if (isVisible() && !terminal_.platform.programEnd.ended()) Text1->selectAll();
}

void A05_ANULA::TicketCode_Enter(const TicketCode& code) {
    Text1->setText(QString::number(code.ticket));
    Text1_Enter();
}

void A05_ANULA::Text1_Change() {
    ACTUALIZAR->setVisible(false);
    LIMPIA_ANULACION();
}

void A05_ANULA::BUSCA_ANULACION(qint32 ticket) {
    Gateway& gateway = *terminal_.gateway;
    // The value from gateway.operation() lives until this method returns, which covers the
    // LISTA_ANULACION call at its end.
    const auto busy = gateway.operation();
    std::vector<cancellation::LotteryRead> rows;
    setCursor(Qt::WaitCursor);
    try {
        // Any earlier result set is closed before the call, and every exit path below closes it
        // again.
        gateway.CIERRA_RS();
        gateway.callProcedure(kQueryProcedure, queryParams(cancellation::lookupStatement(
                                                   today_, terminal_.state.WUsuario, ticket)));
        rows = cancellation::readLookup(gateway.rs());
    } catch (const std::exception& error) {
        unsetCursor();
        gateway.CIERRA_RS();
        showMessage(callFailed(cancellation::kLookupFailed, QString::fromStdString(error.what())));
        return;
    }
    unsetCursor();
    // evaluate weighs the rows against today's date, the activation minute and the catalog's
    // allowed minutes; its message, when present, is shown before any verdict is acted on.
    const cancellation::Check check = cancellation::evaluate(rows, today_, activationMinute_,
                                                             terminal_.catalog->settings.WMinutosAnulacion);
    if (check.message) showMessage(*check.message);
    switch (check.verdict) {
    // NotFound keeps the window open for another number; the refusals close the window; a closed
    // lottery ends the whole program through programEnd.
    case cancellation::Verdict::NotFound:
        gateway.CIERRA_RS();
        return;
    case cancellation::Verdict::NotToday:
    case cancellation::Verdict::AlreadyCancelled:
    case cancellation::Verdict::TimeOver:
        gateway.CIERRA_RS();
        closeWindow();
        return;
    case cancellation::Verdict::LotteryClosed:
        gateway.CIERRA_RS();
        terminal_.platform.programEnd.end();
        return;
    case cancellation::Verdict::List:
        break;
    }
    LISTA_ANULACION(ticket);
}

void A05_ANULA::LISTA_ANULACION(qint32 ticket) {
    Gateway& gateway = *terminal_.gateway;
    setCursor(Qt::WaitCursor);
    // Clearing first resets the grid to its header and empties listed_, so a failed listing leaves
    // the button hidden and nothing to cancel.
    LIMPIA_ANULACION();
    std::vector<cancellation::PlayRead> plays;
    try {
        gateway.CIERRA_RS();
        gateway.callProcedure(kQueryProcedure,
                              queryParams(cancellation::listingStatement(terminal_.state.WUsuario, ticket)));
        plays = cancellation::readListing(gateway.rs());
    } catch (const std::exception& error) {
        unsetCursor();
        gateway.CIERRA_RS();
        showMessage(callFailed(cancellation::kLookupFailed, QString::fromStdString(error.what())));
        return;
    }
    // The texts for the fields and grid rows are built from the plays with the catalog and the
    // regional settings.
    const cancellation::Listing listing =
        cancellation::list(plays, *terminal_.catalog, terminal_.settings.regional);
    Text2->setText(listing.Text2);
    Text3->setText(listing.Text3);
    for (const QStringList& row : listing.grid)
        appendGridRow(grid, row);
    Text4->setText(listing.Text4);
    gateway.CIERRA_RS();
    // listed_ and listedTotal_ are set only here, after every field is filled; this is what
    // enables the cancel button.
    listed_ = ticket;
    listedTotal_ = listing.staked;
    ACTUALIZAR->setVisible(true);
    ACTUALIZAR->setFocus();
    unsetCursor();
}

void A05_ANULA::ACTUALIZAR_Click() {
    // With no listed ticket, after any edit, clear or failed listing, the click does nothing.
    if (!listed_) return;
    const qint32 ticket = *listed_;
    Gateway& gateway = *terminal_.gateway;
    setCursor(Qt::WaitCursor);
    try {
        gateway.CIERRA_RS();
        gateway.callProcedure(cancellation::kCancelProcedure,
                              cancellation::cancelParams(terminal_.state.WUsuario, ticket));
        gateway.CIERRA_RS();
    } catch (const std::exception& error) {
        // On failure the attempt is journalled with the error, and listed_ is reset, so the ticket
        // must be looked up again before another try.
        unsetCursor();
        gateway.CIERRA_RS();
        terminal_.journal.write(QStringLiteral("cancellation"),
                                {{QStringLiteral("ticket"), QString::number(ticket)},
                                 {QStringLiteral("total"), journalAmount(listedTotal_)},
                                 {QStringLiteral("outcome"), QStringLiteral("failed")},
                                 {QStringLiteral("reason"), QString::fromStdString(error.what())}});
        ACTUALIZAR->setVisible(false);
        listed_.reset();
        showMessage(callFailed(cancellation::kCancelFailed, QString::fromStdString(error.what())));
        return;
    }
    // The cancellation is journalled only after the procedure returned without throwing; the
    // window then clears, reports the ticket on the status line and closes.
    terminal_.journal.write(QStringLiteral("cancellation"),
                            {{QStringLiteral("ticket"), QString::number(ticket)},
                             {QStringLiteral("total"), journalAmount(listedTotal_)},
                             {QStringLiteral("outcome"), QStringLiteral("cancelled")}});
    ACTUALIZAR->setVisible(false);
    Text1->clear();
    LIMPIA_ANULACION();
    unsetCursor();
    statusLine_(cancellation::cancelledStatusLine(ticket));
    closeWindow();
}

void A05_ANULA::LIMPIA_ANULACION() {
    // Resets the grid to its header and empties date, time and amount; hiding the button and
    // resetting listed_ together keep the two consistent.
    layOutGrid(grid, cancellation::kGridHeader, {3500, 2000, 1, 1600},
               {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight}, true);
    for (QLineEdit* field : {Text2, Text3, Text4})
        field->clear();
    ACTUALIZAR->setVisible(false);
    listed_.reset();
}

} // namespace zentavo
