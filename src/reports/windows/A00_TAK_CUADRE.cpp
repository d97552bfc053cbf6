/*
 * A window for a desk's cash control over a date range: the tickets sold, who paid their prizes,
 * and the desk's cash balance. The constructor lays out the grid columns, the export menu and the
 * activation hook; Form_Activate sets both dates to today and runs CUADRE_CAJA, which both Run
 * buttons also call. CUADRE_CAJA clears the grid, calls RULETAS_lista_cuadre for the user and
 * range, hands the result set to readCashControl and shows its rows, footers and balance.
 */
#include "reports/windows/A00_TAK_CUADRE.h"

#include "connection/dates.h"
#include "connection/formats.h"
#include "connection/gateway.h"
#include "connection/terminal.h"
#include "reports/windows/ReportGrid.h"
#include "reports/windows/busy_cursor.h"
#include "reports/windows/report_export_menu.h"
#include "reports/windows/report_window.h"
#include "connection/windows/form_life_cycle.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace zentavo::reports {

A00_TAK_CUADRE::A00_TAK_CUADRE(Terminal& terminal, QWidget* parent) : QWidget(parent), terminal_(terminal) {
    setWindowTitle(QStringLiteral("A00_CUADRE"));
    // Qt deletes the window once it closes, so nothing may keep its widget pointers afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    text3 = makeDayBox();
    TEXT2 = makeDayBox();
    Command1 = new QPushButton(QStringLiteral("Run"));
    Command2 = new QPushButton(QStringLiteral("Run"));
    Command2->setDefault(true);
    fiuera = new QPushButton(QStringLiteral("x"));
    connect(Command1, &QPushButton::clicked, this, &A00_TAK_CUADRE::CUADRE_CAJA);
    connect(Command2, &QPushButton::clicked, this, &A00_TAK_CUADRE::CUADRE_CAJA);
    connect(fiuera, &QPushButton::clicked, this, &QWidget::close);
    // Escape clicks the close button, so both paths close the same way.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, fiuera, &QPushButton::click);
    grid = new ReportGrid;
    Text1[2] = new QLineEdit(QStringLiteral("Contról de Caja Diario ="));
    Text1[0] = new QLineEdit;
    for (QLineEdit* box : {Text1[0], Text1[2]}) box->setReadOnly(true);
    Text1[0]->setAlignment(Qt::AlignRight);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Desde:")));
    top->addWidget(text3);
    top->addWidget(new QLabel(QStringLiteral("Hasta:")));
    top->addWidget(TEXT2);
    top->addWidget(Command2);
    top->addWidget(Command1);
    top->addStretch(1);
    top->addWidget(fiuera);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Text1[2], 1);
    bottom->addWidget(Text1[0]);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grid, 1);
    layout->addLayout(bottom);

    // The export names its file and title, takes its period from the two date boxes, and has no
    // printed report.
    auto* exporter = new ReportExport(this, terminal_,
                                      {QStringLiteral("cuadre_caja"), QStringLiteral("Control de Caja"),
                                       [this] { return std::pair{text3->date(), TEXT2->date()}; }, {}});
    exporter->addGrid(grid);

    // Load.
    ARMA_GRID_CUADRE();
    // Each time FormActivation calls back, Form_Activate resets both dates to today, replacing a
    // range chosen earlier.
    new FormActivation(this, [this] { Form_Activate(); });
}

void A00_TAK_CUADRE::Form_Activate() {
    // The day comes from the platform clock; the same day in both boxes makes a one-day range.
    const QDate today = terminal_.platform.clock.now().date();
    text3->setDate(today);
    TEXT2->setDate(today);
    CUADRE_CAJA();
}

void A00_TAK_CUADRE::ARMA_GRID_CUADRE() {
    std::vector<GridColumn> columns(CashControlColumns);
    // A background of 0 keeps the column's default, since only a nonzero value is converted with
    // vbColor.
    const auto set = [&columns](int c, const char* h1, const char* h2, int width, Qt::Alignment alignment,
                                unsigned background = 0) {
        GridColumn& column = columns[static_cast<std::size_t>(c)];
        column = {QString::fromUtf8(h1), QString::fromUtf8(h2), width, alignment, {}, true};
        if (background) column.background = vbColor(background);
    };
    set(0, "Fecha", "Ticket", 1100, Qt::AlignHCenter);
    set(1, "Núm", "Ticket", 800, Qt::AlignHCenter);
    set(2, "", "", 700, Qt::AlignRight);
    columns[2].visible = false;
    set(3, "Status", "Ticket", 1100, Qt::AlignLeft);
    set(4, "Total", "Ventas", 1150, Qt::AlignRight, 0xFFFFE8);
    set(5, "Total", "Premios", 1150, Qt::AlignRight);
    set(6, "Pagos de", "la Caja", 1200, Qt::AlignRight, 0xFFFFE3);
    set(7, "Lo Pago", "Otra Caja", 1100, Qt::AlignRight);
    set(8, "Caja q", "Pagó", 1000, Qt::AlignHCenter);
    set(9, "Pagos de", "Otra Caja", 1200, Qt::AlignRight, 0xFFFFE3);
    set(10, "Caja q", "Vendió", 900, Qt::AlignHCenter);
    set(11, "Fecha de Pago", "", 1800, Qt::AlignLeft);
    grid->setColumns(std::move(columns));
}

void A00_TAK_CUADRE::CUADRE_CAJA() {
    // The busy cursor lasts until the method returns, on every path.
    const BusyCursor busy;
    // The grid, its footers and the balance line are cleared first, so a failed call leaves them
    // empty rather than showing an earlier range.
    grid->setRows({});
    grid->setFooters({});
    Text1[2]->clear();
    CashControl control;
    try {
        if (!terminal_.gateway) throw std::runtime_error("Sin conexión con el servidor.");
        // Closes any result set still open from an earlier call before the procedure runs.
        terminal_.gateway->CIERRA_RS();
        terminal_.gateway->callProcedure(QStringLiteral("RULETAS_lista_cuadre"),
                                         {Param::text(terminal_.state.WUsuario),
                                          Param::text(FECHA_AMD(text3->date().toString(DayFormat))),
                                          Param::text(FECHA_AMD(TEXT2->date().toString(DayFormat)))},
                                         timeouts::standard);
        // The rows are read with this terminal's desk WCaja, before the result set is closed.
        control = readCashControl(terminal_.gateway->rs(), terminal_.state.WCaja);
        terminal_.gateway->CIERRA_RS();
    } catch (const std::exception& error) {
        // The result set is closed on failure too, and the grid is left empty.
        if (terminal_.gateway) terminal_.gateway->CIERRA_RS();
        showStatementFailure(terminal_, error);
        return;
    }
    grid->setFooters(cashControlFooters(control));
    Text1[2]->setText(cashBalanceLine(control));
    // With no rows the balance box stays empty instead of showing a zero balance.
    Text1[0]->setText(control.rows.empty() ? QString() : Format(control.balance(), QStringLiteral("###,##0.00")));
    grid->setRows(control.rows);
}

} // namespace zentavo::reports
