/*
 * Window A03_TICKETS lists the tickets one cash desk sold on a picked day, shows the plays of one
 * ticket, and prints the day's report. Activating the window or changing the date runs
 * LISTA_TICKETS, which calls the listing procedure, fills GRID1 and keeps the Day in listed_. It
 * then selects the first ticket and runs MUESTRA_JUGADAS, which reads that ticket's plays with a
 * SQL statement into the lower grid and its totals. A double-click or Enter on a GRID1 row shows
 * the plays of another ticket. day_, selected_ and listed_ carry state between these steps, and
 * both the print button and the exporter build the report from listed_.
 */
#include "services/windows/A03_TICKETS.h"

#include "catalog/catalog.h"
#include "connection/dates.h"
#include "connection/gateway.h"
#include "connection/terminal.h"
#include "reports/windows/report_export_menu.h"
#include "services/service_common.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zentavo {

namespace {

// One format serves the picker's display, the parsing of WFechaServ, and the date text that
// becomes day_ and is printed in the report.
const QString kDateFormat = QStringLiteral("dd/MM/yyyy");

void layOutTickets(QTableWidget* grid) {
    // GRID1 widths are in twips; the sixth column, 1 twip wide, holds the plain amount that
    // listDay adds and keeps it out of sight.
    layOutGrid(
        grid, query::kTicketHeader, {800, 700, 1100, 1200, 1500, 1},
        {Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight, Qt::AlignLeft},
        false);
}

void layOutPlays(QTableWidget* grid) {
    layOutGrid(grid, query::kPlayHeader, {2800, 600, 2000, 1600, 1600},
               {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight}, false);
}

// The report's lines as the printer gets them, then one blank line per feed line.
std::vector<PrintedLine> printerLines(const std::vector<query::ReportLine>& report, int WFooter) {
    // Every line of the report, feed lines included, is printed with this same font.
    const PrinterFont font{QStringLiteral("courier NEW"), 8, true};
    std::vector<PrintedLine> lines;
    for (const query::ReportLine& line : report) lines.push_back({line.text, line.column, font});
    // Each feed line is a single blank at column 1, not an empty text.
    for (int i = 0; i < WFooter; ++i) lines.push_back({QStringLiteral(" "), 1, font});
    return lines;
}

} // namespace

A03_TICKETS::A03_TICKETS(Terminal& terminal, QWidget* parent)
    : ServiceWindow(terminal, QStringLiteral("A03                   : CONSULTA DE TICKETS"), parent),
      TEXT2(new QDateEdit(this)), GRID1(new QTableWidget(this)), Text1(new QLineEdit(this)),
      grid(new QTableWidget(this)), Text3(new QLineEdit(this)), Text4(new QLineEdit(this)),
      IMPRIMIR(new QPushButton(QStringLiteral("Imprimir"), this)),
      SALIR(new QPushButton(QStringLiteral("Salir"), this)) {
    // The ticket and total fields only show values; tickets are picked from GRID1.
    for (QLineEdit* field : {Text1, Text3, Text4})
        field->setReadOnly(true);
    TEXT2->setDisplayFormat(kDateFormat);
    TEXT2->setCalendarPopup(true);
    auto* totals = new QHBoxLayout;
    totals->addWidget(Text3);
    totals->addWidget(Text4);
    auto* fields = new QFormLayout;
    fields->addRow(QString(), TEXT2);
    fields->addRow(QStringLiteral("Ticket:"), Text1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(IMPRIMIR);
    buttons->addWidget(SALIR);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(GRID1);
    layout->addWidget(grid);
    auto* totalRow = new QFormLayout;
    totalRow->addRow(QStringLiteral("Totales......."), totals);
    layout->addLayout(totalRow);
    layout->addLayout(buttons);

    Text1->clear();
    // day_ and the picker are set before the dateChanged signal is connected, so building the
    // window does not run a listing; the first listing comes from Form_Activate.
    day_ = FECHA_AMD(terminal.state.WFechaServ);
    TEXT2->setDate(QDate::fromString(terminal.state.WFechaServ, kDateFormat));
    layOutTickets(GRID1);
    // The filter makes Enter on GRID1 act as a double click.
    GRID1->installEventFilter(this);
    connect(TEXT2, &QDateEdit::dateChanged, this, &A03_TICKETS::TEXT2_Change);
    connect(GRID1, &QTableWidget::cellDoubleClicked, this, &A03_TICKETS::GRID1_DblClick);
    connect(IMPRIMIR, &QPushButton::clicked, this, &A03_TICKETS::IMPRIMIR_Click);
    connect(SALIR, &QPushButton::clicked, this, &A03_TICKETS::closeWindow);
    placeLikeSaleScreen();
    // The exporter gets the picked day as both ends of its date range and the report lines as
    // printedReport builds them, and it exports both grids.
    auto* exporter = new reports::ReportExport(this, terminal_,
                                               {QStringLiteral("tickets"), QStringLiteral("Reporte de Tickets Emitidos"),
                                                [this] { return std::pair{TEXT2->date(), TEXT2->date()}; },
                                                [this] { return printedReport(); },
                                                terminal_.settings.regional});
    exporter->addGrid(GRID1);
    exporter->addGrid(grid);
}

bool A03_TICKETS::eventFilter(QObject* watched, QEvent* event) {
    // Return and Enter are consumed here, so the grid itself never receives them; all other events
    // go to the base filter.
    if (watched == GRID1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            GRID1_DblClick();
            return true;
        }
    }
    return ServiceWindow::eventFilter(watched, event);
}

void A03_TICKETS::Form_Activate() {
    // Each activation empties the plays shown for an earlier ticket and lists the picked day again
    // from the server.
    grid->clear();
    grid->setRowCount(0);
    grid->setColumnCount(0);
    Text1->clear();
    Text3->clear();
    LISTA_TICKETS();
}

void A03_TICKETS::TEXT2_Change() {
    // day_ follows the picker through the same text form FECHA_AMD gets at construction, and the
    // list is rebuilt for the new day.
    day_ = FECHA_AMD(TEXT2->date().toString(kDateFormat));
    LISTA_TICKETS();
}

void A03_TICKETS::GRID1_DblClick() {
    const int row = GRID1->currentRow();
    // Row 0 is the header, so a click on it, or having no current row (-1), does nothing.
    if (row < 1) return;
    selected_ = query::ticketOfRow(gridRow(GRID1, row));
    Text1->setText(query::ticketField(selected_, terminal_.settings.regional));
    MUESTRA_JUGADAS();
}

void A03_TICKETS::LISTA_TICKETS() {
    Gateway& gateway = *terminal_.gateway;
    const auto busy = gateway.operation();
    // Any recordset left open is closed before the call, and GRID1 is reset to its header, so an
    // error or an empty day leaves no old rows behind.
    gateway.CIERRA_RS();
    layOutTickets(GRID1);
    std::vector<query::TicketRead> rows;
    try {
        gateway.callProcedure(query::kTicketsProcedure, query::ticketsParams(day_, terminal_.state.WUsuario),
                              timeouts::unlimited);
        rows = query::readTickets(gateway.rs());
    } catch (const std::exception& error) {
        gateway.CIERRA_RS();
        listed_ = {};
        emptyPlays();
        showMessage(callFailed(query::kListFailed, QString::fromStdString(error.what())));
        return;
    }
    gateway.CIERRA_RS();
    listed_ = query::listDay(rows, terminal_.settings.regional);
    // A day with no tickets leaves GRID1 with only its header and empties the ticket field and the
    // plays.
    if (listed_.tickets.empty()) {
        emptyPlays();
        return;
    }
    for (const QStringList& ticket : listed_.tickets)
        appendGridRow(GRID1, ticket);
    // The ticket shown first is the first one in listing order, not the lowest number.
    selected_ = query::ticketOfRow(listed_.tickets.front());
    Text1->setText(query::ticketField(selected_, terminal_.settings.regional));
    MUESTRA_JUGADAS();
}

void A03_TICKETS::MUESTRA_JUGADAS() {
    Gateway& gateway = *terminal_.gateway;
    const auto busy = gateway.operation();
    setCursor(Qt::WaitCursor);
    layOutPlays(grid);
    std::vector<query::PlayRead> plays;
    try {
        gateway.CIERRA_RS();
        // The plays are read for day_, the session user and selected_; using the listing's day_
        // keeps the plays in step with GRID1.
        gateway.WSql = query::playsStatement(day_, terminal_.state.WUsuario, selected_);
        gateway.ABRE_SQL();
        plays = query::readPlays(gateway.rs());
    } catch (const std::exception& error) {
        gateway.CIERRA_RS();
        unsetCursor();
        showMessage(callFailed(query::kListFailed, QString::fromStdString(error.what())));
        return;
    }
    gateway.CIERRA_RS();
    // A ticket with no plays is reported as missing, and the plays grid keeps only its header.
    if (plays.empty()) {
        showMessage(withIcon(query::kTicketNotFound, MessageIcon::Critical));
        unsetCursor();
        return;
    }
    const query::Plays shown = query::showPlays(plays, *terminal_.catalog, terminal_.settings.regional);
    for (const QStringList& row : shown.grid)
        appendGridRow(grid, row);
    Text3->setText(shown.Text3);
    Text4->setText(shown.Text4);
    // The plays grid gets row 1 as its current row; GRID1 gets row 1 only when none of its data
    // rows is current; focus ends on GRID1, so Enter picks the next ticket.
    grid->setFocus();
    grid->setCurrentCell(1, 0);
    if (GRID1->currentRow() < 1) GRID1->setCurrentCell(1, 0);
    GRID1->setFocus();
    unsetCursor();
}

void A03_TICKETS::emptyPlays() {
    Text1->clear();
    Text3->clear();
    Text4->clear();
    grid->clear();
    grid->setRowCount(0);
    grid->setColumnCount(0);
}

std::vector<query::ReportLine> A03_TICKETS::reportLines() const {
    const CatalogSettings& settings = terminal_.catalog->settings;
    // The report covers listed_, the last listing, while its printed date comes from the picker;
    // TEXT2_Change relists on every date change, which keeps the two together.
    const query::ReportFacts facts{terminal_.platform.clock.now(), terminal_.state.WCaja,
                                   TEXT2->date().toString(kDateFormat), settings.WMargen};
    return query::ticketReport(listed_, facts, terminal_.settings.regional);
}

void A03_TICKETS::IMPRIMIR_Click() {
    const CatalogSettings& settings = terminal_.catalog->settings;
    const std::vector<query::ReportLine> report = reportLines();
    const query::ReportChannel channel = query::reportChannel(settings.WPuerto, report, settings.WFooter);
    bool printed = false;
    // On the system printer each line is sent with its font and column, and the result of endDoc
    // decides success; otherwise the target is opened by name, and a null output, a failed write
    // or a failed close each count as a failure.
    if (channel.printer) {
        Printer& printer = terminal_.platform.printer;
        for (const PrintedLine& line : printerLines(report, settings.WFooter)) {
            printer.setFont(line.font);
            printer.printLine(line.text, line.column);
        }
        printed = printer.endDoc();
        if (!printed) showMessage(callFailed(query::kPrintFailed, printer.error()));
    } else {
        std::unique_ptr<TextOutput> output = terminal_.platform.files.openForOutput(channel.target);
        printed = output && output->write(channel.content) && output->close();
        if (!printed) showMessage(callFailed(query::kPrintFailed, channel.target));
    }
    // The window closes whatever the outcome, after any failure message.
    closeWindow();
}

std::vector<PrintedLine> A03_TICKETS::printedReport() const {
    // Without a catalog there is no margin or feed-line count to use, so nothing is exported.
    if (!terminal_.catalog) return {};
    return printerLines(reportLines(), terminal_.catalog->settings.WFooter);
}

} // namespace zentavo
