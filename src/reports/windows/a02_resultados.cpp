/*
 * Shows the agency's results over a period, by day, by day and desk, or by product, on top of the
 * shared PeriodReportWindow frame. The constructor adds the period and kind option boxes, the RUN
 * button and an exporter. Every change of option, product or desk filter leads to RESULTADOS.
 * RESULTADOS builds a query, rebuilds the grid's columns, calls the server procedure, then fills
 * table_, the footers and the rows. table_ then feeds the printed cash balance, through
 * Picture1_Click for the configured channel and through printedReport for the exporter.
 */
#include "reports/windows/a02_resultados.h"

#include "catalog/catalog.h"
#include "connection/dates.h"
#include "connection/formats.h"
#include "connection/gateway.h"
#include "connection/terminal.h"
#include "reports/report_channel.h"
#include "reports/windows/ReportGrid.h"
#include "reports/windows/busy_cursor.h"
#include "reports/windows/report_export_menu.h"
#include "reports/windows/report_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace zentavo::reports {

// Option1 indices 50 to 54 are presets and 100 is "Por Rango"; Option2 indices match ResultsKind.
// The exporter's lambdas read the day boxes and build the printed report when an export happens,
// not now.
a02_resultados::a02_resultados(Terminal& terminal, QWidget* parent)
    : PeriodReportWindow(terminal, QStringLiteral("Resumen por Cajas"), parent) {
    setWindowTitle(QStringLiteral("a02"));
    QGroupBox* periods = optionBox(Option1,
                                   {{50, QStringLiteral("Hoy")},
                                    {51, QStringLiteral("Ayer")},
                                    {52, QStringLiteral("Semana Actual")},
                                    {53, QStringLiteral("Semana Anterior")},
                                    {54, QStringLiteral("Mes Actual")},
                                    {100, QStringLiteral("Por Rango")}},
                                   [this](int i) { Option1_Click(i); });
    QGroupBox* kinds = optionBox(Option2,
                                 {{0, QStringLiteral("Por Fecha Global")},
                                  {1, QStringLiteral("Por Fecha y Caja")},
                                  {2, QStringLiteral("Por Productos")}},
                                 [this](int i) { Option2_Click(i); });
    connect(List1, &QListWidget::itemClicked, this, &a02_resultados::List1_Click);
    connect(Check1, &QCheckBox::clicked, this, &a02_resultados::Check1_Click);
    RUN = new QPushButton(QStringLiteral("RUN"));
    RUN->setDefault(true);
    connect(RUN, &QPushButton::clicked, this, &a02_resultados::RUN_Click);
    connect(Picture1, &QToolButton::clicked, this, &a02_resultados::Picture1_Click);
    layOut({periods, kinds}, RUN);
    auto* exporter = new ReportExport(this, terminal_,
                                      {QStringLiteral("resultados"), QStringLiteral("Cuadre de Banca"),
                                       [this] { return std::pair{TEXT1->date(), TEXT2->date()}; },
                                       [this] { return printedReport(); }});
    exporter->addGrid(grid);
}

// Every activation resets the desk filter and shows the terminal's desk. Only the first one fills
// the product list, the days and the default options, then runs. setChecked does not emit clicked,
// so kind_ is set by hand to match Option2[1]. product_ 0 is the "TODA LA JUGADA" line.
void a02_resultados::Form_Activate() {
    resetDeskFilter();
    Text6[0]->setText(QString::number(terminal_.state.WCaja));
    if (activated_) return;
    listProducts(QStringLiteral("TODA LA JUGADA"), ProductNames::Trimmed);
    showServerDay();
    Option1[50]->setChecked(true);
    Option2[1]->setChecked(true);
    kind_ = ResultsKind::FechaCaja;
    activated_ = true;
    List1->setCurrentRow(0);
    product_ = 0;
    RESULTADOS();
}

// Ignored until the first activation. "Por Rango" clears the data but keeps the columns, so the
// user can type days and press RUN; a preset sets the days and runs at once.
void a02_resultados::Option1_Click(int index) {
    if (!activated_) return;
    if (index == 100) {
        table_ = {};
        grid->setRows({});
        return;
    }
    showPreset(index);
    RESULTADOS();
}

// The index is cast straight to ResultsKind: 0 is global by day, 1 is by day and desk, 2 is by
// product.
void a02_resultados::Option2_Click(int index) {
    kind_ = static_cast<ResultsKind>(index);
    RESULTADOS();
}

void a02_resultados::List1_Click(QListWidgetItem* item) {
    if (!item) return;
    product_ = item->data(Qt::UserRole).toInt();
    RESULTADOS();
}

// Only checking the box reruns the report; unchecking leaves the current rows until the next run.
void a02_resultados::Check1_Click() {
    if (Check1->isChecked()) RESULTADOS();
}

// A start day after the end day is refused with a message. After a run, "Por Rango" is unchecked.
// An exclusive group will not uncheck its checked button, so exclusivity is turned off around the
// call, which leaves no period option checked.
void a02_resultados::RUN_Click() {
    if (TEXT1->date() > TEXT2->date()) {
        terminal_.platform.messageBoxes.show({.text = QStringLiteral("ERROR : FECHA DESDE MAYOR QUE FECHA HASTA"),
                                              .title = {},
                                              .icon = MessageIcon::Critical});
        return;
    }
    RESULTADOS();
    if (Option1[100]->isChecked()) {
        Option1[100]->group()->setExclusive(false);
        Option1[100]->setChecked(false);
        Option1[100]->group()->setExclusive(true);
    }
}

// Twelve column slots are filled, 0 to 11, all 1900 twips by default. Column 0 is "Producto" with
// no second line for the product kind, and "Fecha"/"Jugada" otherwise. Even columns 2 to 10 are
// 100-twip spacers with no heading and a coloured background. Totals sit at 3, 5, 7 and 9, and
// column 11 is hidden. The style colours a negative Saldo (column 9); text that does not parse
// counts as 0, so it is not coloured. table_ and the rows are cleared, so a failed run leaves an
// empty grid.
void a02_resultados::ARMA_GRID_RESULTADOS() {
    std::vector<GridColumn> columns(ResultsColumns);
    for (GridColumn& c : columns) c.width = 1900;
    columns[0] = {kind_ == ResultsKind::Productos ? QStringLiteral("Producto") : QStringLiteral("Fecha"),
                  kind_ == ResultsKind::Productos ? QString() : QStringLiteral("Jugada"), 2000, Qt::AlignHCenter, {}, true};
    columns[1] = {QStringLiteral("Núm"), QStringLiteral("Caja"), 700, Qt::AlignHCenter, {}, true};
    for (int c : {2, 4, 6, 8, 10}) columns[static_cast<std::size_t>(c)] = {{}, {}, 100, Qt::AlignRight, vbColor(0xFF0000), true};
    columns[3] = {QStringLiteral("Total"), QStringLiteral("Jugada"), 1900, Qt::AlignRight, {}, true};
    columns[5] = {QStringLiteral("Total"), QStringLiteral("Comision"), 1900, Qt::AlignRight, {}, true};
    columns[7] = {QStringLiteral("Total"), QStringLiteral("Premios"), 1900, Qt::AlignRight, {}, true};
    columns[9] = {QStringLiteral("Total"), QStringLiteral("Saldo"), 1900, Qt::AlignRight, {}, true};
    columns[11].visible = false;
    table_ = {};
    grid->setColumns(std::move(columns));
    grid->setStyle([](int, int column, const QString& text) {
        CellStyle style;
        if (column == 9 && NumberFromText(text).value_or(0) < 0) style.foreground = vbColor(255);
        return style;
    });
    grid->setRows({});
}

// Days are sent in FECHA_AMD form. The desk is only read when not all desks are wanted. An invalid
// desk returns before the grid changes, and typedDesk has already warned. The busy cursor lasts to
// the end of the function.
void a02_resultados::RESULTADOS() {
    ResultsQuery q;
    q.firstDay = FECHA_AMD(firstDay());
    q.lastDay = FECHA_AMD(lastDay());
    q.WAgencia = terminal_.state.WAgencia;
    q.kind = kind_;
    q.allDesks = Check1->isChecked();
    q.product = product_;
    if (!q.allDesks) {
        const std::optional<int> desk = typedDesk();
        if (!desk) return;
        q.desk = *desk;
    }
    grid->setCaption(QStringLiteral("Cuadre de Banca del: ") + firstDay() + QStringLiteral("  al: ") + lastDay());
    ARMA_GRID_RESULTADOS();
    const BusyCursor busy;
    try {
        // A missing gateway or catalog is thrown so it takes the same failure path as a server
        // error.
        if (!terminal_.gateway || !terminal_.catalog) throw std::runtime_error("Sin conexión con el servidor.");
        terminal_.gateway->CIERRA_RS();
        terminal_.gateway->callProcedure(
            QStringLiteral("RulTk02_Consultas"),
            {Param::smallInt(2), Param::text(resultsStatement(q)), Param::text(terminal_.state.WAgencia)},
            timeouts::standard);
        table_ = readResults(terminal_.gateway->rs(), q, *terminal_.catalog);
        terminal_.gateway->CIERRA_RS();
    } catch (const std::exception& error) {
        // The record set is closed on failure too. table_ is cleared and the grid keeps the empty
        // layout from ARMA_GRID_RESULTADOS.
        if (terminal_.gateway) terminal_.gateway->CIERRA_RS();
        table_ = {};
        showStatementFailure(terminal_, error);
        return;
    }
    // Footers come before rows so both widen the columns. The Saldo footer takes its colour from
    // the sign of table_.balance.
    grid->setFooters(resultsFooters(table_));
    grid->setFooterColor(9, table_.balance < 0 ? vbColor(255) : QColor(Qt::black));
    grid->setRows(table_.rows);
}

// Prints to the channel named by settings.WPuerto; a non-empty return is treated as a failure and
// reported. The window closes in every case, even without a catalog.
void a02_resultados::Picture1_Click() {
    if (terminal_.catalog) {
        CatalogSettings& settings = terminal_.catalog->settings;
        const ReportChannel channel = reportChannel(settings.WPuerto);
        const CuadrePrintFacts facts = printFacts(settings, channel);
        if (!printReport(terminal_.platform, channel, IMPRIME_CUADRE(facts, table_), {8, true}).isEmpty())
            showPrintFailure(terminal_);
    }
    close();
}

// Uses a default ReportChannel with the same facts and table_, so it matches what Picture1 prints
// apart from the channel. Without a catalog it returns nothing.
std::vector<PrintedLine> a02_resultados::printedReport() const {
    if (!terminal_.catalog) return {};
    const ReportChannel printer;
    return printedLines(IMPRIME_CUADRE(printFacts(terminal_.catalog->settings, printer), table_), {8, true});
}

} // namespace zentavo::reports
