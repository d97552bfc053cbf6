/*
 * Window A04_PAGA pays a winning ticket in steps driven by Enter and by scanned ticket codes. The
 * desk field (Text11) and the ticket field (Text5) are checked on Enter. Enter in the serial field
 * runs CONSULTA_PAGO, which reads the plays, lets payment::evaluate decide, shows the ticket, and
 * for a ticket that passes asks MA_CHEQUEA_LOTERIAS_SIN_PREMIAR. Only when that check agrees is
 * the ticket kept in payable_ and the pay button shown; ACTUALIZAR_Click then pays exactly what
 * payable_ holds. hidePayment drops payable_ when the serial or desk text changes, when the window
 * is cleared, or when a payment fails, so each payment needs a lookup made after the last such
 * change.
 */
#include "services/windows/A04_PAGA.h"

#include "catalog/catalog.h"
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

const QString kDeskInvalid = QStringLiteral("NUMERO DE CAJA NO ES VALIDO");

// Fields that only show the ticket that was looked up.
QLineEdit* readOnly(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setReadOnly(true);
    return field;
}

} // namespace

A04_PAGA::A04_PAGA(Terminal& terminal, StatusLineWriter statusLine, QWidget* parent)
    : ServiceWindow(terminal, QStringLiteral("A04                  - PAGO DE TICKET"), parent),
      Text11(new QLineEdit(this)), otra(new QPushButton(QStringLiteral("Pago de otra Taquilla"), this)),
      Text5(new QLineEdit(this)), Text1(new QLineEdit(this)), Text2(readOnly(this)), Text3(readOnly(this)),
      Text10(readOnly(this)), Text4(readOnly(this)),
      Label4(new QLabel(QStringLiteral("   Monto       Premio:"), this)), Text9(readOnly(this)),
      Label9(new QLabel(QStringLiteral("   Monto Impuesto:"), this)), grid(new QTableWidget(this)),
      ACTUALIZAR(new QPushButton(QStringLiteral("Actualizar Pago"), this)),
      SALIR(new QPushButton(QStringLiteral("Salir"), this)), statusLine_(std::move(statusLine)) {
    Text11->setStyleSheet(QStringLiteral("background: orange"));
    auto* fields = new QFormLayout;
    auto* desk = new QHBoxLayout;
    desk->addWidget(Text11);
    desk->addWidget(otra);
    fields->addRow(QStringLiteral("Caja Núm"), desk);
    fields->addRow(QStringLiteral("  Ticket:"), Text5);
    fields->addRow(QStringLiteral("  Serial:"), Text1);
    fields->addRow(QStringLiteral("  Fecha:"), Text2);
    fields->addRow(QStringLiteral("   Hora:"), Text3);
    fields->addRow(QStringLiteral(" Monto a       Pagar:"), Text10);
    fields->addRow(Label4, Text4);
    fields->addRow(Label9, Text9);
    // The prize-amount and tax rows stay hidden, although showLookup still fills Text4 and Text9.
    Text4->hide();
    Label4->hide();
    Text9->hide();
    Label9->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ACTUALIZAR);
    buttons->addWidget(SALIR);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(new QLabel(QStringLiteral("JUGADAS PREMIADAS DEL TICKET"), this));
    layout->addWidget(grid);
    layout->addLayout(buttons);

    setDefaultCommand(ACTUALIZAR);
    onEnter(Text11, [this] { Text11_Enter(); });
    onEnter(Text5, [this] { Text5_Enter(); });
    onEnter(Text1, [this] { Text1_Enter(); });
    // A ticket code read in any of the three fields fills all of them and runs the lookup.
    for (QLineEdit* field : {Text5, Text1, Text11})
        onTicketCode(field, [this](const TicketCode& code) { TicketCode_Enter(code); });
    connect(otra, &QPushButton::clicked, this, &A04_PAGA::otra_Click);
    connect(ACTUALIZAR, &QPushButton::clicked, this, &A04_PAGA::ACTUALIZAR_Click);
    connect(SALIR, &QPushButton::clicked, this, &A04_PAGA::closeWindow);
    // A serial or desk edited after a lookup must be looked up again.
    connect(Text1, &QLineEdit::textChanged, this, &A04_PAGA::hidePayment);
    connect(Text11, &QLineEdit::textChanged, this, &A04_PAGA::hidePayment);
    // The window starts cleared, with the pay button hidden.
    LIMPIA_PAGO();
    placeLikeSaleScreen();
}

void A04_PAGA::Form_Activate() {
    LIMPIA_PAGO();
    // The desk field starts at this desk as two digits; ownDesk_ keeps it as the paying desk for
    // RULETAS_PAGAR_TICKET, even when the ticket was sold at another desk.
    Text11->setText(Format(static_cast<double>(terminal_.state.WCaja), QStringLiteral("00")));
    ownDesk_ = terminal_.state.WCaja;
    hidePayment();
}

void A04_PAGA::otra_Click() {
    // Clearing the desk field lets another desk's number be typed, and the change also hides any
    // pending payment.
    Text11->setFocus();
    Text11->clear();
}

void A04_PAGA::Text11_Enter() {
    // A new desk invalidates the ticket and serial typed for the old one.
    Text5->clear();
    Text1->clear();
    Text5->setFocus();
}

void A04_PAGA::Text5_Enter() {
    // A refused ticket keeps focus, with its text selected for retyping.
    if (const auto refusal = payment::checkTicketField(Text5->text())) {
        showMessage(withIcon(*refusal, MessageIcon::None));
        selectAll(Text5);
        return;
    }
    Text1->setFocus();
}

void A04_PAGA::Text1_Enter() {
    if (const auto refusal = payment::checkSerialField(Text1->text())) {
        showMessage(withIcon(*refusal, MessageIcon::None));
        selectAll(Text1);
        return;
    }
    // A blank ticket field is written as 0 before parsing, matching ticketNumber's reading of a
    // blank field as ticket 0.
    if (Trim(Text5->text()).isEmpty()) Text5->setText(QStringLiteral("0"));
    const std::optional<qint32> ticket = payment::ticketNumber(Text5->text());
    if (!ticket) {
        // The refusal is dereferenced here, so checkTicketField must refuse every text that
        // ticketNumber rejects.
        showMessage(withIcon(*payment::checkTicketField(Text5->text()), MessageIcon::None));
        selectAll(Text5);
        return;
    }
    // The desk user code comes from the session user and the typed desk; its characters at
    // zero-based positions 6 and 7 are the selling desk passed to the lookup.
    const std::optional<QString> deskUser = deskUserCode(terminal_.state.WUsuario, Text11->text());
    if (!deskUser) {
        showMessage(withIcon(kDeskInvalid, MessageIcon::None));
        selectAll(Text11);
        return;
    }
    CONSULTA_PAGO(*ticket, *deskUser, deskUser->mid(6, 2));
    // CONSULTA_PAGO may close the window, so the ticket text is selected only while the window is
    // still shown.
    if (isVisible()) Text5->selectAll();
}

void A04_PAGA::TicketCode_Enter(const TicketCode& code) {
    // Any change to Text11 or Text1 fires hidePayment, so a payable left by an earlier ticket is
    // dropped before the new lookup.
    Text11->setText(Format(static_cast<double>(code.desk), QStringLiteral("00")));
    Text5->setText(QString::number(code.ticket));
    Text1->setText(QString::number(code.serial));
    Text1->setFocus();
    // Runs the same checks as pressing Enter in the serial field.
    Text1_Enter();
}

void A04_PAGA::CONSULTA_PAGO(qint32 ticket, const QString& deskUser, const QString& sellingDesk) {
    Gateway& gateway = *terminal_.gateway;
    const auto busy = gateway.operation();
    std::vector<payment::PlayRead> plays;
    setCursor(Qt::WaitCursor);
    try {
        gateway.CIERRA_RS();
        // The lookup statement runs through the generic query procedure; a thrown error closes the
        // recordset and ends the lookup with nothing changed on screen.
        gateway.callProcedure(kQueryProcedure, queryParams(payment::lookupStatement(deskUser, ticket)));
        plays = payment::readPlays(gateway.rs());
    } catch (const std::exception& error) {
        unsetCursor();
        gateway.CIERRA_RS();
        showMessage(callFailed(payment::kLookupFailed, QString::fromStdString(error.what())));
        return;
    }
    unsetCursor();

    // evaluate gets the typed serial, the server date and the expiry days together with the
    // catalog; the plays are the only data it takes from the server.
    const payment::Lookup lookup = payment::evaluate(
        plays, {Text1->text(), terminal_.state.WFechaServ, terminal_.catalog->settings.WDiasCaducacion,
                *terminal_.catalog, terminal_.settings.regional});
    // From the third check on the ticket is on screen (date, time, amounts, prized plays) before
    // any refusal is shown, so the operator reads the refusal with the ticket behind it.
    const bool ticketRead =
        lookup.verdict != payment::Verdict::NotFound && lookup.verdict != payment::Verdict::SerialMismatch;
    if (ticketRead) showLookup(lookup);
    if (lookup.message) showMessage(*lookup.message);
    // Every verdict except CheckUnprized closes the recordset and returns here, after its message
    // has been shown.
    switch (lookup.verdict) {
    case payment::Verdict::NotFound:
        selectAll(Text5);
        gateway.CIERRA_RS();
        return;
    case payment::Verdict::SerialMismatch:
        selectAll(Text1);
        gateway.CIERRA_RS();
        return;
    case payment::Verdict::Cancelled:
    case payment::Verdict::NoPrizes:
    case payment::Verdict::Expired:
        gateway.CIERRA_RS();
        LIMPIA_PAGO();
        closeWindow();
        return;
    case payment::Verdict::AlreadyPaid:
        gateway.CIERRA_RS();
        closeWindow();
        return;
    case payment::Verdict::CheckUnprized:
        break;
    }

    // The lookup's recordset is closed before the second call; this check is asked with the
    // session user, not the desk user code that the lookup and the payment use.
    gateway.CIERRA_RS();
    int sw = 0;
    try {
        gateway.callProcedure(payment::kUnprizedProcedure,
                              payment::unprizedParams(terminal_.state.WUsuario, ticket, lookup.ticketDate));
        // SW is read from the recordset's current row right after the call.
        sw = gateway.rs().field(QStringLiteral("SW")).toInt();
    } catch (const std::exception& error) {
        gateway.CIERRA_RS();
        showMessage(callFailed(payment::kLookupFailed, QString::fromStdString(error.what())));
        return;
    }
    gateway.CIERRA_RS();
    // A refusal leaves the ticket on screen, with the pay button hidden and payable_ empty.
    if (const auto refusal = payment::unprizedRefusal(sw)) {
        showMessage(*refusal);
        return;
    }
    // payable_ fixes the desk user, selling desk, ticket, date and net prize of this lookup; the
    // payment uses these values, not the fields, and any later change to the serial or desk clears
    // them.
    payable_ = Payable{deskUser, sellingDesk, ticket, lookup.ticketDate, lookup.netPrize};
    ACTUALIZAR->setVisible(true);
}

void A04_PAGA::showLookup(const payment::Lookup& lookup) {
    Text2->setText(lookup.Text2);
    Text3->setText(lookup.Text3);
    Text4->setText(lookup.Text4);
    Text9->setText(lookup.Text9);
    Text10->setText(lookup.Text10);
    // Only this lookup's prized plays: a window left open by an earlier lookup (payable, or
    // refused for lotteries without results) still shows that ticket's rows under the header.
    grid->setRowCount(1);
    for (const QStringList& row : lookup.grid)
        appendGridRow(grid, row);
}

void A04_PAGA::ACTUALIZAR_Click() {
    // Nothing is paid unless the last lookup passed every check and nothing has reset payable_
    // since then.
    if (!payable_) return;
    // A copy is taken because hidePayment resets payable_ on the failure path while paid is still
    // journaled.
    const Payable paid = *payable_;
    Gateway& gateway = *terminal_.gateway;
    setCursor(Qt::WaitCursor);
    try {
        gateway.CIERRA_RS();
        gateway.callProcedure(
            payment::kPayProcedure,
            payment::payParams(paid.deskUser, paid.ticket, paid.ticketDate, ownDesk_, paid.sellingDesk));
        gateway.CIERRA_RS();
    } catch (const std::exception& error) {
        unsetCursor();
        gateway.CIERRA_RS();
        // A failed call is journaled with its error, and the payment is hidden, so a retry needs a
        // new lookup.
        journalPayment(paid, QStringLiteral("failed"), QString::fromStdString(error.what()));
        hidePayment();
        showMessage(callFailed(payment::kPaymentFailed, QString::fromStdString(error.what())));
        return;
    }
    unsetCursor();
    journalPayment(paid, QStringLiteral("paid"));
    // A success is journaled and reported on the sale screen's status line through the callback,
    // and then the window closes.
    statusLine_(payment::paidStatusLine(paid.ticket));
    closeWindow();
}

void A04_PAGA::journalPayment(const Payable& paid, const QString& outcome, const QString& reason) {
    std::vector<JournalField> fields{
        {QStringLiteral("ticket"), QString::number(paid.ticket)}, {QStringLiteral("user"), paid.deskUser},
        {QStringLiteral("selling_desk"), paid.sellingDesk},       {QStringLiteral("date"), paid.ticketDate},
        {QStringLiteral("prize"), journalAmount(paid.prize)},     {QStringLiteral("outcome"), outcome}};
    // The reason field is added only when a reason is given, as on failure.
    if (!reason.isEmpty()) fields.push_back({QStringLiteral("reason"), reason});
    terminal_.journal.write(QStringLiteral("payment"), fields);
}

void A04_PAGA::LIMPIA_PAGO() {
    layOutGrid(
        grid, payment::kGridHeader, {2200, 900, 1500, 1200, 1200, 1},
        {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignRight, Qt::AlignLeft},
        true);
    // Text11 is not cleared, so the desk typed stays for the next ticket.
    for (QLineEdit* field : {Text1, Text2, Text3, Text4, Text5, Text9, Text10})
        field->clear();
    hidePayment();
}

void A04_PAGA::hidePayment() {
    ACTUALIZAR->setVisible(false);
    // Resetting payable_ is what stops ACTUALIZAR_Click from paying; hiding the button alone would
    // not do it.
    payable_.reset();
}

} // namespace zentavo
