/*
 * Shows one product's results for one day and lets the user step the day, pick it on a calendar,
 * or jump to today or yesterday. CARGA_RESULTADOS checks whether the agency is deactivated and
 * fills the product list, keeping the first product's number in product_. MUESTRA_RESULTADOS then
 * calls the server procedure for the day in Text1 and product_ and fills the grid. Every day or
 * product change goes through it, and it does nothing while deactivated_ is set.
 */
#include "reports/windows/A06_GANADORES.h"

#include "catalog/catalog.h"
#include "connection/dates.h"
#include "connection/formats.h"
#include "connection/gateway.h"
#include "connection/terminal.h"
#include "reports/lottery_results.h"
#include "reports/period_presets.h"
#include "reports/report_channel.h"
#include "reports/windows/ReportGrid.h"
#include "reports/windows/busy_cursor.h"
#include "reports/windows/report_export_menu.h"
#include "reports/windows/report_window.h"
#include "connection/windows/form_life_cycle.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace zentavo::reports {

// Builds the form, wires each control to its handler and starts on today. The window deletes
// itself when closed, and Escape clicks Command3, so it closes the same way Salir does.
A06_GANADORES::A06_GANADORES(Terminal& terminal, QWidget* parent) : QWidget(parent), terminal_(terminal) {
    setWindowTitle(QStringLiteral("TAQ11 - RESULTADOS LOTERIAS"));
    setAttribute(Qt::WA_DeleteOnClose);
    Text1 = new QLineEdit;
    Text1->setReadOnly(true);
    Text1->setFixedWidth(110);
    ATRAS = new QPushButton(QStringLiteral("<"));
    ADELANTE = new QPushButton(QStringLiteral(">"));
    BOTON1 = new QPushButton(QStringLiteral("?"));
    for (QPushButton* b : {ATRAS, ADELANTE, BOTON1}) b->setFixedWidth(32);
    Calendar1 = new QCalendarWidget;
    Calendar1->setVisible(false);
    auto* group = new QButtonGroup(this);
    // The map keys follow the form's indices, 2 for today and 1 for yesterday. Option1_Click maps
    // any index other than 2 to yesterday.
    Option1[2] = new QRadioButton(QStringLiteral("Hoy"));
    Option1[1] = new QRadioButton(QStringLiteral("Ayer"));
    for (int i : {2, 1}) {
        group->addButton(Option1[i]);
        connect(Option1[i], &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
    }
    List9 = new QListWidget;
    Grid = new ReportGrid;
    IMPRIMIR = new QPushButton(QStringLiteral("Imprimir"));
    Command3 = new QPushButton(QStringLiteral("Salir"));
    connect(ATRAS, &QPushButton::clicked, this, &A06_GANADORES::ATRAS_Click);
    connect(ADELANTE, &QPushButton::clicked, this, &A06_GANADORES::ADELANTE_Click);
    connect(BOTON1, &QPushButton::clicked, this, &A06_GANADORES::BOTON1_Click);
    connect(Calendar1, &QCalendarWidget::clicked, this, &A06_GANADORES::Calendar1_Click);
    connect(List9, &QListWidget::itemClicked, this, &A06_GANADORES::List9_Click);
    connect(IMPRIMIR, &QPushButton::clicked, this, &A06_GANADORES::IMPRIMIR_Click);
    connect(Command3, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, Command3, &QPushButton::click);

    auto* dayRow = new QHBoxLayout;
    dayRow->addWidget(ATRAS);
    dayRow->addWidget(Text1);
    dayRow->addWidget(ADELANTE);
    dayRow->addWidget(BOTON1);
    dayRow->addWidget(Option1[2]);
    dayRow->addWidget(Option1[1]);
    dayRow->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addWidget(List9, 1);
    left->addWidget(IMPRIMIR);
    left->addWidget(Command3);
    auto* body = new QHBoxLayout;
    body->addLayout(left);
    auto* right = new QVBoxLayout;
    right->addWidget(Calendar1);
    right->addWidget(Grid, 1);
    body->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(dayRow);
    layout->addLayout(body, 1);

    auto* exporter = new ReportExport(this, terminal_,
                                      {QStringLiteral("resultados_loterias"), QStringLiteral("Resultados de Loterías"),
                                       [this] {
                                           // Export covers exactly the day shown: Text1 is parsed
                                           // back with DayFormat and used as both ends of the
                                           // period.
                                           const QDate day = QDate::fromString(Text1->text(), DayFormat);
                                           return std::pair{day, day};
                                       },
                                       [this] { return printedReport(); }});
    exporter->addGrid(Grid);

    // Load.
    Option1[2]->setChecked(true);
    // Text1 is read-only, so only code sets it. Queries, printing and export all take the day from
    // its text.
    Text1->setText(terminal_.platform.clock.now().date().toString(DayFormat));
    layOutGrid();
    // FormActivation runs Form_Activate, which resets the day to today and reloads the products
    // and the results.
    new FormActivation(this, [this] { Form_Activate(); });
}

void A06_GANADORES::layOutGrid() {
    std::vector<GridColumn> columns = {{QStringLiteral(" "), {}, 820, Qt::AlignLeft, {}, true},
                                       {QStringLiteral("Nombre Loteria"), {}, 3200, Qt::AlignLeft, {}, true},
                                       {QStringLiteral("Num"), {}, 800, Qt::AlignLeft, {}, true},
                                       {QStringLiteral(" Descripción"), {}, 2400, Qt::AlignLeft, {}, true}};
    Grid->setColumns(std::move(columns), 1, false);
}

void A06_GANADORES::Form_Activate() {
    // Clearing first means a failed load leaves an empty grid rather than the previous rows.
    Grid->setRows({});
    const QDate today = terminal_.platform.clock.now().date();
    Text1->setText(today.toString(DayFormat));
    Calendar1->setSelectedDate(today);
    // Order matters: CARGA_RESULTADOS sets deactivated_ and product_, and MUESTRA_RESULTADOS reads
    // both.
    CARGA_RESULTADOS();
    MUESTRA_RESULTADOS();
}

void A06_GANADORES::CARGA_RESULTADOS() {
    try {
        if (!terminal_.gateway) throw std::runtime_error("Sin conexión con el servidor.");
        // If this throws, deactivated_ keeps its earlier value and the product list is left
        // untouched.
        deactivated_ = agencyDeactivated(*terminal_.gateway, terminal_.state.WAgencia);
    } catch (const std::exception& error) {
        if (terminal_.gateway) terminal_.gateway->CIERRA_RS();
        showStatementFailure(terminal_, error);
        return;
    }
    // A deactivated agency keeps the old list and product_, and MUESTRA_RESULTADOS then returns at
    // once.
    if (deactivated_) return;
    List9->clear();
    if (!terminal_.catalog) return;
    for (const ProductItem& p : productItems(*terminal_.catalog)) {
        auto* item = new QListWidgetItem(p.text, List9);
        // Each item carries its product number in Qt::UserRole, and List9_Click reads it back from
        // there.
        item->setData(Qt::UserRole, p.number);
    }
    // With no products, product_ keeps its previous value, which is 0 on the first load.
    if (List9->count() > 0) {
        List9->setCurrentRow(0);
        product_ = List9->item(0)->data(Qt::UserRole).toInt();
    }
}

void A06_GANADORES::MUESTRA_RESULTADOS() {
    if (deactivated_) return;
    const BusyCursor busy;
    Grid->setRows({});
    try {
        if (!terminal_.gateway || !terminal_.catalog) throw std::runtime_error("Sin conexión con el servidor.");
        Gateway& gateway = *terminal_.gateway;
        gateway.callProcedure(QStringLiteral("RulTk02_Query_01"),
                              {Param::smallInt(1), Param::text(winnersStatement(FECHA_AMD(Text1->text()), product_))},
                              timeouts::standard);
        std::vector<QStringList> rows = readWinners(gateway.rs(), product_, *terminal_.catalog);
        // The recordset is closed before the grid is filled, and the catch closes it too when
        // anything throws.
        gateway.CIERRA_RS();
        Grid->setRows(std::move(rows));
    } catch (const std::exception& error) {
        if (terminal_.gateway) terminal_.gateway->CIERRA_RS();
        showStatementFailure(terminal_, error);
    }
}

void A06_GANADORES::List9_Click(QListWidgetItem* item) {
    if (!item) return;
    product_ = item->data(Qt::UserRole).toInt();
    MUESTRA_RESULTADOS();
}

void A06_GANADORES::moveDay(int days) {
    // Adding days to the parsed date lets Qt roll over months and years, so a step forward from
    // the last day of a month lands on the first of the next. If the text did not parse, the date
    // is invalid and Text1 becomes empty.
    const QDate day = QDate::fromString(Text1->text(), DayFormat);
    Text1->setText(day.addDays(days).toString(DayFormat));
    MUESTRA_RESULTADOS();
}

void A06_GANADORES::ADELANTE_Click() {
    moveDay(1);
}

void A06_GANADORES::ATRAS_Click() {
    moveDay(-1);
}

void A06_GANADORES::Option1_Click(int index) {
    // RANGO_FECHAS gives a range for the preset. Only its first day is used, since this window
    // shows one day.
    const DateRange range = RANGO_FECHAS(index == 2 ? Period::Hoy : Period::Ayer, terminal_.platform.clock.now().date());
    Text1->setText(range.first.toString(DayFormat));
    MUESTRA_RESULTADOS();
}

void A06_GANADORES::BOTON1_Click() {
    Calendar1->setVisible(Calendar1->isHidden());
}

// Picking a day hides the calendar again. The calendar's own selection is reset only by
// Form_Activate, not by the arrows.
void A06_GANADORES::Calendar1_Click(QDate day) {
    Text1->setText(day.toString(DayFormat));
    Calendar1->setVisible(false);
    MUESTRA_RESULTADOS();
}

void A06_GANADORES::IMPRIMIR_Click() {
    // Without a catalog nothing is printed, but the window still closes.
    if (terminal_.catalog) {
        const CatalogSettings& settings = terminal_.catalog->settings;
        QString WPuerto = settings.WPuerto;
        const ReportChannel channel = reportChannel(WPuerto);
        // A non-empty result from printReport is the only case that shows the print error. The
        // options {9, false} match those of printedReport.
        if (!printReport(terminal_.platform, channel, reportLines(settings, channel), {9, false}).isEmpty())
            showPrintFailure(terminal_);
    }
    close();
}

// Prints the rows already in the grid, so the printout shows the last loaded day and product
// without a new query.
QStringList A06_GANADORES::reportLines(const CatalogSettings& settings, const ReportChannel& channel) const {
    WinnersPrintFacts facts;
    facts.WNombreVendedor = terminal_.state.WNombreVendedor;
    facts.day = Text1->text();
    facts.WMargen = settings.WMargen;
    facts.WFooter = settings.WFooter;
    facts.feed = feedOf(channel);
    return IMPRIME_RESULTADOS(facts, Grid->rows());
}

std::vector<PrintedLine> A06_GANADORES::printedReport() const {
    if (!terminal_.catalog) return {};
    // Export passes a default ReportChannel rather than the catalog's port. With no catalog the
    // report is empty.
    return printedLines(reportLines(terminal_.catalog->settings, ReportChannel{}), {9, false});
}

} // namespace zentavo::reports
