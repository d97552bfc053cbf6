/*
 * A window for ticket sales over a period, shown by desk and day, by ticket, or by product, on top
 * of PeriodReportWindow's date boxes, desk box, product list and grid. Option groups choose the
 * period (keys 50 to 54), the status filter (its index in statusFilters) and the kind (0
 * Productos, 1 Detallada, 2 Resumida), and each choice reruns VENTAS_PRODUCTO or VENTAS_TAQUILLA
 * through runSelectedReport. Both rebuild the grid's columns, call RulTk02_Consultas with a
 * statement text and keep rows and totals in table_, which the ticket drill-down, the printed
 * reports and the export all read.
 */
#include "reports/windows/A01_ventas.h"

#include "catalog/catalog.h"
#include "connection/dates.h"
#include "connection/gateway.h"
#include "connection/terminal.h"
#include "reports/report_channel.h"
#include "reports/windows/ReportGrid.h"
#include "reports/windows/busy_cursor.h"
#include "reports/windows/report_export_menu.h"
#include "reports/windows/report_window.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace zentavo::reports {

A01_ventas::A01_ventas(Terminal& terminal, QWidget* parent)
    : PeriodReportWindow(terminal, QStringLiteral("Ver todas las Taquillas"), parent) {
    setWindowTitle(QStringLiteral("A01                            Ventas Detalladas y Resumidas"));

    // Keys 50 to 53 are presets passed to showPreset; 54 switches to a typed range.
    QGroupBox* periods =
        optionBox(Option1,
                  {{50, QStringLiteral("Hoy")},
                   {51, QStringLiteral("Ayer")},
                   {52, QStringLiteral("Semana Actual")},
                   {53, QStringLiteral("Semana Anterior")},
                   {54, QStringLiteral("Por Rango")}},
                  [this](int i) { Option1_Click(i); });
    std::vector<std::pair<int, QString>> statusCaptions;
    // Each status option's key is its position in statusFilters(), so the clicked key indexes that
    // list directly as status_.
    for (const StatusFilter& filter : statusFilters())
        statusCaptions.emplace_back(static_cast<int>(statusCaptions.size()), filter.caption);
    QGroupBox* statuses = optionBox(Option10, statusCaptions, [this](int i) { Option10_Click(i); });
    QGroupBox* kinds = optionBox(
        Option2, {{0, QStringLiteral("Productos")}, {1, QStringLiteral("Detallada")}, {2, QStringLiteral("Resumida ")}},
        [this](int i) { Option2_Click(i); });

    connect(List1, &QListWidget::itemClicked, this, &A01_ventas::List1_Click);
    Command1 = new QPushButton(QStringLiteral("Run"));
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, &A01_ventas::Command1_Click);
    connect(Picture1, &QToolButton::clicked, this, &A01_ventas::Picture1_Click);
    connect(grid, &ReportGrid::rowActivated, this, &A01_ventas::grid_RowActivated);
    layOut({periods, statuses, kinds}, Command1);
    auto* exporter = new ReportExport(this, terminal_,
                                      {QStringLiteral("ventas"), QStringLiteral("Ventas"),
                                       [this] { return std::pair{TEXT1->date(), TEXT2->date()}; },
                                       [this] { return printedReport(); }});
    exporter->addGrid(grid);
}

void A01_ventas::Form_Activate() {
    // The desk box is refreshed to the terminal's desk on every activation; the rest runs only the
    // first time.
    Text6[0]->setText(QString::number(terminal_.state.WCaja));
    if (activated_) return;
    resetDeskFilter();
    listProducts(QStringLiteral("Toda la Jugada"), ProductNames::AsInCatalog);
    showServerDay();
    Option10[0]->setChecked(true);
    status_ = 0;
    List1->setCurrentRow(0);
    product_ = 0;
    Option1[50]->setChecked(true);
    Option2[2]->setChecked(true);
    detailed_ = false;
    VENTAS_TAQUILLA();
    // activated_ is set only after this first run; until then Option1_Click ignores presets 50 to
    // 53.
    activated_ = true;
}

void A01_ventas::Option1_Click(int index) {
    // Choosing a typed range drops table_ and the grid's rows without querying; the report runs
    // again on Run or another choice.
    if (index == 54) {
        table_ = {};
        grid->setRows({});
        return;
    }
    if (!activated_) return;
    showPreset(index);
    runSelectedReport();
}

void A01_ventas::Option10_Click(int index) {
    status_ = index;
    runSelectedReport();
}

void A01_ventas::Option2_Click(int index) {
    if (index == 0) {
        VENTAS_PRODUCTO();
        return;
    }
    // Index 1 is Detallada and index 2 Resumida; both go through VENTAS_TAQUILLA, which hides the
    // ticket columns unless detailed_.
    detailed_ = index == 1;
    VENTAS_TAQUILLA();
}

void A01_ventas::List1_Click(QListWidgetItem* item) {
    // A click that leaves the item unselected changes nothing; the product number comes from the
    // item's user data.
    if (!item || !item->isSelected()) return;
    product_ = item->data(Qt::UserRole).toInt();
    runSelectedReport();
}

void A01_ventas::Command1_Click() {
    runSelectedReport();
}

void A01_ventas::runSelectedReport() {
    if (Option2[0]->isChecked())
        VENTAS_PRODUCTO();
    else
        VENTAS_TAQUILLA();
}

void A01_ventas::grid_RowActivated(int row) {
    // Drill-down works only in Detallada and on a row that exists in table_, so an out-of-range
    // row is ignored.
    if (!Option2[1]->isChecked() || row < 0 || row >= static_cast<int>(table_.rows.size())) return;
    const QStringList& cells = table_.rows[static_cast<std::size_t>(row)];
    // The selection is the row's day through FECHA_AMD, its ticket number from column 1 and its
    // desk from column 15; text that is not a number gives 0.
    lastDetail_ = {FECHA_AMD(cells[0]), static_cast<qint32>(cells[1].toInt()), static_cast<qint16>(cells[15].toInt())};
    // The detail window reads its selection from the terminal state.
    terminal_.state.WDetalle = lastDetail_;
    terminal_.openWindow(QStringLiteral("A31_TICKET"));
}

// Fails only when a single desk is wanted and typedDesk gives none; the caller then runs nothing
// and the grid keeps its contents.
bool A01_ventas::readQuery(SalesQuery& q) {
    q.firstDay = FECHA_AMD(firstDay());
    q.lastDay = FECHA_AMD(lastDay());
    q.WUsuario = terminal_.state.WUsuario;
    q.allDesks = Check1->isChecked();
    q.status = status_;
    q.product = product_;
    q.detailed = detailed_;
    if (!q.allDesks) {
        const std::optional<int> desk = typedDesk();
        if (!desk) return false;
        q.desk = *desk;
    }
    return true;
}

void A01_ventas::ARMA_GRID_VENTAS() {
    // Clearing table_ with the columns keeps drill-down and printing from reading rows of the
    // previous layout.
    table_ = {};
    std::vector<GridColumn> columns(SalesColumns);
    for (GridColumn& c : columns) c = GridColumn{};
    for (int c : {0, 1, 2, 15}) columns[static_cast<std::size_t>(c)].alignment = Qt::AlignHCenter;
    columns[3].alignment = Qt::AlignLeft;
    columns[2].width = 900;
    columns[5].width = columns[7].width = 1800;
    columns[15].width = 1000;
    // Columns 4, 6 and 8 are narrow, colored and without headings.
    for (int c : {4, 6, 8}) {
        columns[static_cast<std::size_t>(c)].width = 100;
        columns[static_cast<std::size_t>(c)].background = vbColor(0xFF0000);
    }
    const std::pair<int, std::pair<const char*, const char*>> headings[] = {
        {0, {"Fecha", "Jugada"}},  {1, {"Núm", "Ticket"}},  {2, {"Hora", "Jugada"}},   {3, {"Status", "Jugada"}},
        {5, {"Total", "Jugada"}}, {7, {"Total", "Premios"}}, {15, {"Num.", "Taquilla"}}};
    for (const auto& [c, text] : headings) {
        columns[static_cast<std::size_t>(c)].heading1 = QString::fromUtf8(text.first);
        columns[static_cast<std::size_t>(c)].heading2 = QString::fromUtf8(text.second);
    }
    // Columns 9 to 14 are always hidden; 1 to 3 (ticket number, time, status) show only in
    // Detallada.
    for (int c = 9; c <= 14; ++c) columns[static_cast<std::size_t>(c)].visible = false;
    for (int c = 1; c <= 3; ++c) columns[static_cast<std::size_t>(c)].visible = detailed_;
    grid->setColumns(std::move(columns));
    grid->setRows({});
}

void A01_ventas::ARMA_GRID_PRODUCTOS() {
    table_ = {};
    std::vector<GridColumn> columns(SalesColumns);
    for (int c = 0; c < SalesColumns; ++c) {
        // Only columns 12 to 15 (product, sold, prizes, desk) are visible.
        columns[static_cast<std::size_t>(c)].visible = c >= 12;
        columns[static_cast<std::size_t>(c)].width = 2000;
        columns[static_cast<std::size_t>(c)].alignment = Qt::AlignLeft;
    }
    columns[12] = {QStringLiteral("Producto"), QString(), 2500, Qt::AlignLeft, {}, true};
    columns[13] = {QStringLiteral("Total"), QStringLiteral("Jugada"), 1700, Qt::AlignRight, {}, true};
    columns[14] = {QStringLiteral("Total"), QStringLiteral("Premios"), 1700, Qt::AlignRight, {}, true};
    columns[15] = {QStringLiteral("Num."), QStringLiteral("Taquilla"), 1000, Qt::AlignHCenter, {}, true};
    grid->setColumns(std::move(columns));
    grid->setRows({});
}

void A01_ventas::VENTAS_TAQUILLA() {
    SalesQuery q;
    if (!readQuery(q)) return;
    // The caption is set before the query, so it shows the status label and period even if the
    // call fails.
    grid->setCaption(statusFilters()[static_cast<std::size_t>(status_)].label + QStringLiteral("  del: ") + firstDay() +
                     QStringLiteral("  al. ") + lastDay());
    const BusyCursor busy;
    ARMA_GRID_VENTAS();
    try {
        if (!terminal_.gateway) throw std::runtime_error("Sin conexión con el servidor.");
        terminal_.gateway->callProcedure(QStringLiteral("RulTk02_Consultas"),
                                         {Param::smallInt(1), Param::text(salesByDeskStatement(q)),
                                          Param::text(terminal_.state.WAgencia)},
                                         timeouts::standard);
        // The rows are read before the result set is closed.
        table_ = readSalesByDesk(terminal_.gateway->rs(), detailed_);
        terminal_.gateway->CIERRA_RS();
    } catch (const std::exception& error) {
        if (terminal_.gateway) terminal_.gateway->CIERRA_RS();
        table_ = {};
        // On failure the footers are rebuilt from the empty table, so no earlier totals remain.
        grid->setFooters(salesByDeskFooters(table_));
        showStatementFailure(terminal_, error);
        return;
    }
    grid->setFooters(salesByDeskFooters(table_));
    grid->setRows(table_.rows);
}

void A01_ventas::VENTAS_PRODUCTO() {
    // Built here without readQuery, so the desk box and product list do not affect it; only the
    // period, user and status are set.
    SalesQuery q;
    q.firstDay = FECHA_AMD(firstDay());
    q.lastDay = FECHA_AMD(lastDay());
    q.WUsuario = terminal_.state.WUsuario;
    q.status = status_;
    const BusyCursor busy;
    ARMA_GRID_PRODUCTOS();
    try {
        // A missing catalog counts as no connection, since the product rows are read against it.
        if (!terminal_.gateway || !terminal_.catalog) throw std::runtime_error("Sin conexión con el servidor.");
        terminal_.gateway->callProcedure(QStringLiteral("RulTk02_consultas"),
                                         {Param::smallInt(1), Param::text(salesByProductStatement(q)),
                                          Param::text(terminal_.state.WAgencia)},
                                         timeouts::standard);
        table_ = readSalesByProduct(terminal_.gateway->rs(), *terminal_.catalog);
        terminal_.gateway->CIERRA_RS();
    } catch (const std::exception& error) {
        if (terminal_.gateway) terminal_.gateway->CIERRA_RS();
        table_ = {};
        grid->setFooters(salesByProductFooters(table_));
        showStatementFailure(terminal_, error);
        return;
    }
    grid->setFooters(salesByProductFooters(table_));
    grid->setRows(table_.rows);
}

void A01_ventas::Picture1_Click() {
    // Only Resumida and Detallada print; Productos prints nothing, and the window closes in every
    // case.
    if (Option2[2]->isChecked())
        print(false);
    else if (Option2[1]->isChecked())
        print(true);
    close();
}

void A01_ventas::print(bool detailed) {
    if (!terminal_.catalog) return;
    CatalogSettings& settings = terminal_.catalog->settings;
    const ReportChannel channel = reportChannel(settings.WPuerto);
    const QStringList lines = reportLines(settings, channel, detailed);
    // A non-empty result from printReport is treated as a failure and reported.
    if (!printReport(terminal_.platform, channel, lines, {8, true}).isEmpty()) showPrintFailure(terminal_);
}

QStringList A01_ventas::reportLines(const CatalogSettings& settings, const ReportChannel& channel, bool detailed) const {
    // The printed header carries the label of the selected status filter.
    const SalesPrintFacts facts{printFacts(settings, channel), statusFilters()[static_cast<std::size_t>(status_)].label};
    return detailed ? IMPRIME_DETALLADA(facts, table_) : IMPRIME_RESUMIDA(facts, table_);
}

std::vector<PrintedLine> A01_ventas::printedReport() const {
    // Productos has no printed form, so its export has no printed text; the export builds its
    // lines for a default channel.
    if (!terminal_.catalog || Option2.at(0)->isChecked()) return {};
    return printedLines(reportLines(terminal_.catalog->settings, ReportChannel{}, Option2.at(1)->isChecked()), {8, true});
}

} // namespace zentavo::reports
