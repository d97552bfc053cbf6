/*
 * Shows one ticket chosen through terminal_.state.WDetalle. The selection (number, date, desk) is
 * set by the opening window, a typed number or a scanned code, and MUESTRA_TICKET sends it to the
 * detail procedure and spreads the formatted reply over the read-only fields, the stamp labels,
 * the grid and the column footers. clearWindow empties all of these except the ticket field and
 * rebuilds the grid with the captions as column heads. Only Text1[0] takes input; the other eight
 * fields and the labels are written only by MUESTRA_TICKET.
 */
#include "services/windows/A31_TICKET.h"

#include "catalog/catalog.h"
#include "connection/dates.h"
#include "connection/gateway.h"
#include "connection/terminal.h"
#include "services/service_common.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zentavo {

namespace {

// Six grid columns; captions align like their cells except the third, whose caption is centred
// while its cells are left-aligned.
const std::vector<int> kWidths = {2800, 600, 1800, 1500, 1500, 1};
const std::vector<Qt::Alignment> kAlignments = {Qt::AlignLeft,  Qt::AlignHCenter, Qt::AlignLeft,
                                                Qt::AlignRight, Qt::AlignRight,   Qt::AlignLeft};
const std::vector<Qt::Alignment> kCaptionAlignments = {Qt::AlignLeft,  Qt::AlignHCenter, Qt::AlignHCenter,
                                                       Qt::AlignRight, Qt::AlignRight,   Qt::AlignLeft};

} // namespace

A31_TICKET::A31_TICKET(Terminal& terminal, QWidget* parent)
    : ServiceWindow(terminal, QStringLiteral("A31                 DETALLE DEL TICKET"), parent),
      GRID(new QTableWidget(this)), Command1(new QPushButton(QStringLiteral("Salir"), this)) {
    // One caption per field of Text1, each on its own row of the layout; only field 0 is editable.
    const QStringList labels = {"Ticket:", "Fecha:", "Hora:", "Monto:", "Premio", "Status:", "", "Caja:", ""};
    auto* fields = new QGridLayout;
    for (int i = 0; i < 9; ++i) {
        Text1[static_cast<size_t>(i)] = new QLineEdit(this);
        Text1[static_cast<size_t>(i)]->setReadOnly(i != 0);
        fields->addWidget(new QLabel(labels[i], this), i, 0);
        fields->addWidget(Text1[static_cast<size_t>(i)], i, 1);
    }
    // Only Label2[8] to Label2[10] and footer[3], footer[4] are created; the other array entries
    // stay null.
    for (int i = 8; i <= 10; ++i)
        Label2[static_cast<size_t>(i)] = new QLabel(this);
    auto* stamp = new QHBoxLayout;
    stamp->addWidget(Label2[9]);
    stamp->addWidget(Label2[8]);
    auto* footers = new QHBoxLayout;
    for (int i = 3; i <= 4; ++i) {
        footer[static_cast<size_t>(i)] = new QLabel(this);
        footer[static_cast<size_t>(i)]->setAlignment(Qt::AlignRight);
        footers->addWidget(footer[static_cast<size_t>(i)]);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(stamp);
    layout->addWidget(Label2[10]);
    layout->addWidget(GRID);
    layout->addLayout(footers);
    layout->addWidget(Command1);

    Text1[0]->setReadOnly(false);
    onEnter(Text1[0], [this] { Text1_0_Enter(); });
    onTicketCode(Text1[0], [this](const TicketCode& code) { TicketCode_Enter(code); });
    digitsGoToTicketField(GRID);
    connect(Command1, &QPushButton::clicked, this, &A31_TICKET::closeWindow);
    placeLikeSaleScreen();
    for (int i = 1; i <= 8; ++i)
        Text1[static_cast<size_t>(i)]->clear();
    clearWindow();
}

void A31_TICKET::Form_Activate() {
    // Label2[10] is shown only to privileged users, and this is set on every activation, even with
    // no ticket selected.
    Label2[10]->setVisible(terminal_.state.WPrivilegiado);
    // A selection without a positive ticket number leaves the window as it was.
    if (terminal_.state.WDetalle.ticket <= 0) return;
    clearWindow();
    MUESTRA_TICKET();
    // The ticket field is written again after the lookup, so it shows the selected number even
    // when the lookup failed and cleared the rest.
    Text1[0]->setText(detail::ticketField(terminal_.state.WDetalle.ticket, terminal_.settings.regional));
    selectAll(Text1[0]);
}

void A31_TICKET::Text1_0_Enter() {
    // The text typed becomes the selection's ticket. A text that is no ticket number is a
    // ticket that does not exist: answered as such, without asking the server.
    const std::optional<qint32> ticket = typedInteger(Text1[0]->text());
    // Only the number changes; the previous selection's date and desk stay. A non-number stores 0,
    // the value Form_Activate treats as no selection.
    terminal_.state.WDetalle.ticket = ticket.value_or(0);
    if (ticket) {
        MUESTRA_TICKET();
    } else {
        clearWindow();
        showMessage(withIcon(detail::kNotFound, MessageIcon::Critical));
    }
    selectAll(Text1[0]);
}

void A31_TICKET::TicketCode_Enter(const TicketCode& code) {
    TicketDetailSelection& selection = terminal_.state.WDetalle;
    // Stored as yyyyMMdd, the string MUESTRA_TICKET later passes to FECHA_DMA for the date field.
    selection.fecha = code.date.toString(QStringLiteral("yyyyMMdd"));
    selection.caja = static_cast<qint16>(code.desk);
    Text1[0]->setText(QString::number(code.ticket));
    Text1_0_Enter();
}

void A31_TICKET::MUESTRA_TICKET() {
    TerminalState& state = terminal_.state;
    const Regional& regional = terminal_.settings.regional;
    Text1[0]->setText(detail::ticketField(state.WDetalle.ticket, regional));
    clearWindow();

    Gateway& gateway = *terminal_.gateway;
    const auto busy = gateway.operation();
    detail::TicketRead ticket;
    try {
        gateway.CIERRA_RS();
        // The detail call runs with no time limit.
        gateway.callProcedure(detail::kDetailProcedure, detail::detailParams(state.WDetalle, state.WUsuario),
                              timeouts::unlimited);
        ticket = detail::readTicket(gateway.rs());
    } catch (const std::exception& error) {
        gateway.CIERRA_RS();
        clearWindow();
        showMessage(callFailed(detail::kReadFailed, QString::fromStdString(error.what())));
        return;
    }
    gateway.CIERRA_RS();
    // No rows in the reply means the server has no such ticket for this selection.
    if (ticket.WRows == 0) {
        clearWindow();
        showMessage(withIcon(detail::kNotFound, MessageIcon::Critical));
        return;
    }

    const detail::Shown shown = detail::show(ticket, *terminal_.catalog, regional);
    // The date comes from the selection, and agency, desk and seller name from the logged-in
    // user's state, not from the reply.
    Text1[1]->setText(FECHA_DMA(state.WDetalle.fecha));
    Text1[2]->setText(shown.Text1_2);
    Text1[5]->setText(shown.Text1_5);
    Text1[8]->setText(detail::agencyField(state.WUsuario));
    Text1[7]->setText(detail::deskField(state.WUsuario));
    Text1[6]->setText(state.WNombreVendedor);
    Label2[10]->setText(shown.Label2_10);
    for (const QStringList& row : shown.grid)
        appendGridRow(GRID, row);
    Label2[8]->setText(shown.Label2_8);
    Label2[9]->setText(shown.Label2_9);
    // Amount and prize texts go both to the column footers and to fields 3 and 4.
    footer[3]->setText(shown.Text1_3);
    footer[4]->setText(shown.Text1_4);
    Text1[3]->setText(shown.Text1_3);
    Text1[4]->setText(shown.Text1_4);
    GRID->setFocus();
}

void A31_TICKET::clearWindow() {
    for (int i = 1; i <= 8; ++i)
        Text1[static_cast<size_t>(i)]->clear();
    Label2[8]->clear();
    Label2[9]->clear();
    footer[3]->clear();
    footer[4]->clear();
    layOutGrid(GRID, detail::kGridCaptions, kWidths, kAlignments, false);
    // The captions are the grid's column heads, not a row of the table.
    GRID->removeRow(0);
    GRID->setHorizontalHeaderLabels(detail::kGridCaptions);
    GRID->horizontalHeader()->show();
    // Loops over every grid column, so kCaptionAlignments and the captions must cover each of
    // them.
    for (int c = 0; c < GRID->columnCount(); ++c)
        GRID->horizontalHeaderItem(c)->setTextAlignment(kCaptionAlignments[static_cast<size_t>(c)]);
}

} // namespace zentavo
