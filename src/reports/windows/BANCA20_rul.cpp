/*
 * Builds the two-grid account statement for a year and month. grid holds the day-by-day figures
 * returned by the accounting database's procedure, and GRID2 holds the roulette sales read after
 * switching back to the terminal's own database. A stacked layout shows one grid at a time.
 * CUENTA_DOS_PRODUCTOS checks the typed month, rebuilds both grids' columns, styles and empty day
 * rows, and resets the balance. CARGA_DOS_PRODUCTOS then fills each grid through a copy of its
 * rows. Read failures inside the loaders are swallowed, so a failing step leaves its cells empty.
 */
#include "reports/windows/BANCA20_rul.h"

#include "catalog/catalog.h"
#include "connection/formats.h"
#include "connection/gateway.h"
#include "connection/terminal.h"
#include "reports/account_statement.h"
#include "reports/two_product_statement.h"
#include "reports/windows/ReportGrid.h"
#include "reports/windows/busy_cursor.h"
#include "reports/windows/report_export_menu.h"
#include "reports/windows/report_window.h"
#include "connection/windows/form_life_cycle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zentavo::reports {

namespace {

// widths is indexed by heading position, so it needs an entry for every heading. Column 0 is
// centred and the rest are right-aligned.
std::vector<GridColumn> gridColumns(const QStringList& headings, const std::vector<int>& widths) {
    std::vector<GridColumn> columns;
    for (int c = 0; c < headings.size(); ++c)
        columns.push_back({headings[c], {}, widths[static_cast<std::size_t>(c)],
                           c == 0 ? Qt::AlignHCenter : Qt::AlignRight, {}, true});
    return columns;
}

// Sunday rows and the totals row tinted, amounts below 0 red.
ReportTableModel::Style dayStyle(std::vector<int> weekdays, int lastAmountColumn) {
    // weekdays has one entry per day row, so the row just after them is the totals row. Rows past
    // that get no background.
    return [weekdays = std::move(weekdays), lastAmountColumn](int row, int column, const QString& text) {
        CellStyle style;
        if (row < static_cast<int>(weekdays.size()) && weekdays[static_cast<std::size_t>(row)] == 1)
            style.background = vbColor(12632319);
        if (row == static_cast<int>(weekdays.size())) style.background = vbColor(14737632);
        if (column >= 1 && column <= lastAmountColumn && NumberFromText(text).value_or(0) < 0)
            style.foreground = vbColor(255);
        return style;
    };
}

} // namespace

BANCA20_rul::BANCA20_rul(Terminal& terminal, QWidget* parent) : QWidget(parent), terminal_(terminal) {
    setAttribute(Qt::WA_DeleteOnClose);
    std::tie(Text2, Text3) = makeYearMonthBoxes();
    CONSULTAR = new QPushButton(QStringLiteral("CONSULTAR"));
    procesar = new QPushButton(QStringLiteral("procesar"));
    procesar->setDefault(true);
    SALIR = new QPushButton(QStringLiteral("SALIR"));
    Command1 = new QPushButton(QStringLiteral("Ver Ruletas"));
    Command2 = new QPushButton(QStringLiteral("Ver Tramal"));
    Text1 = new QLineEdit;
    Text1->setReadOnly(true);
    Text1->setAlignment(Qt::AlignRight);
    Text4 = new QLabel(QStringLiteral("--PROCESANDO INFORMACION--"));
    Text4->setVisible(false);
    grid = new ReportGrid;
    GRID2 = new ReportGrid;
    connect(CONSULTAR, &QPushButton::clicked, this, &BANCA20_rul::CUENTA_DOS_PRODUCTOS);
    connect(procesar, &QPushButton::clicked, this, &BANCA20_rul::procesar_Click);
    // Enter in either the month or the year box also runs procesar_Click.
    connect(Text3, &QLineEdit::returnPressed, this, &BANCA20_rul::procesar_Click);
    connect(Text2, &QLineEdit::returnPressed, this, &BANCA20_rul::procesar_Click);
    connect(SALIR, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, SALIR, &QPushButton::click);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Estado de Cuenta Vendedor")));
    top->addWidget(Text2);
    top->addWidget(Text3);
    top->addWidget(CONSULTAR);
    top->addWidget(procesar);
    top->addWidget(Command1);
    top->addWidget(Command2);
    top->addWidget(Text4);
    top->addStretch(1);
    top->addWidget(new QLabel(QStringLiteral("Saldo Anterior")));
    top->addWidget(Text1);
    top->addWidget(SALIR);
    auto* grids = new QStackedLayout;
    grids->addWidget(grid);
    grids->addWidget(GRID2);
    // The stack starts on grid, the first widget added. Command1 switches to GRID2 and Command2
    // switches back.
    connect(Command1, &QPushButton::clicked, this, [grids, this] { grids->setCurrentWidget(GRID2); });
    connect(Command2, &QPushButton::clicked, this, [grids, this] { grids->setCurrentWidget(grid); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grids, 1);

    auto* exporter = new ReportExport(this, terminal_,
                                      {QStringLiteral("estado_cuenta_productos"), QStringLiteral("Estado de Cuenta"),
                                       [this] { return monthPeriod(Text2->text(), Text3->text()); }, {}});
    exporter->addGrid(grid);
    exporter->addGrid(GRID2);

    // Load.
    setWindowTitle(QStringLiteral("                      Estado de Cuenta   ") +
                   Format(terminal_.state.WUsuario.left(6), QStringLiteral("00-00-00")) + QStringLiteral("  ") +
                   Trim(terminal_.state.WNombreVendedor));
    new FormActivation(this, [this] { Form_Activate(); });
}

void BANCA20_rul::Form_Activate() {
    // Only the first activation loads, so later activations keep whatever month the user queried.
    if (activated_) return;
    activated_ = true;
    const QDate today = terminal_.platform.clock.now().date();
    Text2->setText(QString::number(today.year()));
    Text3->setText(Format(today.month(), QStringLiteral("00")));
    Text3->setFocus();
    CUENTA_DOS_PRODUCTOS();
    Text3->selectAll();
}

void BANCA20_rul::procesar_Click() {
    CUENTA_DOS_PRODUCTOS();
    Text3->setFocus();
    Text3->selectAll();
}

void BANCA20_rul::CUENTA_DOS_PRODUCTOS() {
    const std::optional<YearMonth> typed = typedYearMonth(terminal_, Text2, Text3);
    if (!typed) return;
    const int y = typed->year;
    const int m = typed->month;
    const bool dosDecimales = terminal_.catalog && terminal_.catalog->settings.WDosDecimales;
    const BusyCursor busy;
    // With two decimals, both grids switch to a 7.5 point font, and nothing in this window sets it
    // back.
    if (dosDecimales) {
        QFont small = font();
        small.setPointSizeF(7.5);
        grid->setGridFont(small);
        GRID2->setGridFont(small);
    }
    Text3->setText(Format(m, QStringLiteral("00")));
    // Columns are rebuilt on every query. grid takes 17 widths, and its last column, 16, is 8000
    // wide and left-aligned.
    grid->setColumns(gridColumns(mainGridHeadings(), {900, 1100, 1100, 1100, 1100, 1100, 1100, 1100, 1100, 1100, 1100,
                                                      1100, 1100, 1100, 1100, 1100, 8000}),
                     1, false);
    grid->column(16).alignment = Qt::AlignLeft;
    grid->applyColumns();
    GRID2->setColumns(gridColumns(rouletteGridHeadings(), {900, 1300, 1300, 1300, 1300}), 1, false);
    // Negative colouring covers columns 1 to 15 on grid and 1 to 4 on GRID2.
    grid->setStyle(dayStyle(dayWeekdays(y, m), 15));
    GRID2->setStyle(dayStyle(dayWeekdays(y, m), 4));
    // Both grids start with empty day rows, and these remain if loading fails.
    grid->setRows(twoProductDayRows(y, m, MainGridColumns));
    GRID2->setRows(twoProductDayRows(y, m, RouletteGridColumns));
    // The balance and its colour are reset so that a failed read shows 0 in the default colour.
    previousBalance_ = 0;
    Text1->setText(QStringLiteral("0"));
    Text1->setStyleSheet(QString());
    CARGA_DOS_PRODUCTOS(y, m);
}

void BANCA20_rul::CARGA_DOS_PRODUCTOS(int year, int month) {
    if (!terminal_.gateway) {
        showStatementFailure(terminal_, std::runtime_error("Sin conexión con el servidor."));
        return;
    }
    Gateway& gateway = *terminal_.gateway;
    try {
        // A deactivated agency returns here, leaving the empty day rows and the 0 balance.
        if (agencyDeactivated(gateway, terminal_.state.WAgencia)) return;
    } catch (const std::exception& error) {
        gateway.CIERRA_RS();
        showStatementFailure(terminal_, error);
        return;
    }

    const QString period = periodKey(year, month);
    const int days = monthLength(year, month);
    const bool dosDecimales = terminal_.catalog && terminal_.catalog->settings.WDosDecimales;
    AmountGrid main(days, MainGridColumns);
    readAccounting(period, main);
    // Totals cover columns 1 to 14 of the main grid, and columns 1 to 4 of the roulette grid
    // below.
    totalColumns(main, 1, 14);
    std::vector<QStringList> rows = grid->rows();
    // Figures go into a copy of the grid's rows, which is then set back, so the style sees the
    // filled rows.
    writeMainFigures(main, dosDecimales, rows);
    grid->setRows(std::move(rows));

    AmountGrid roulette(days, RouletteGridColumns);
    readRoulette(period, roulette);
    totalColumns(roulette, 1, 4);
    std::vector<QStringList> rouletteRows = GRID2->rows();
    writeRouletteFigures(roulette, dosDecimales, rouletteRows);
    GRID2->setRows(std::move(rouletteRows));
}

// The accounting database's statement. The connection goes to that database and always comes
// back; a failing step is passed over and leaves its cells empty.
void BANCA20_rul::readAccounting(const QString& period, AmountGrid& main) {
    Gateway& gateway = *terminal_.gateway;
    Text4->setVisible(true);
    // Processing events without user input lets the label paint, while clicks and keys wait until
    // the query ends.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    try {
        gateway.CIERRA_RS();
        gateway.WSql = useAccountingStatement();
        gateway.execute();
        // The procedure takes the trimmed period, the agency and 1. It answers with the previous
        // balance first and the day figures in the next result set.
        gateway.callProcedure(QString::fromLatin1(AccountingProcedure),
                              {Param::text(Trim(period)), Param::text(terminal_.state.WAgencia), Param::smallInt(1)},
                              timeouts::standard);
        Text4->setVisible(false);
        Recordset& rs = gateway.rs();
        try {
            // A balance that fails to read leaves the 0 set by CUENTA_DOS_PRODUCTOS, and the day
            // rows are still read.
            previousBalance_ = readPreviousBalance(rs);
            Text1->setText(Format(previousBalance_, QStringLiteral("###,##0.00")));
            Text1->setStyleSheet(previousBalance_ < 0 ? QStringLiteral("color: rgb(255, 0, 0);") : QString());
        } catch (const std::exception&) {
        }
        if (rs.nextRecordset()) {
            try {
                readAccountingDays(rs, main);
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }
    // Hidden here as well for the path where the call itself threw before the first hide.
    Text4->setVisible(false);
    try {
        gateway.CIERRA_RS();
        // Switches back to WBaseDatos, so readRoulette queries the terminal's own database.
        gateway.WSql = useOwnDatabaseStatement(terminal_.state.WBaseDatos);
        gateway.execute();
    } catch (const std::exception&) {
    }
}

void BANCA20_rul::readRoulette(const QString& period, AmountGrid& roulette) {
    Gateway& gateway = *terminal_.gateway;
    try {
        gateway.CIERRA_RS();
        gateway.WSql = rouletteSalesStatement(period, terminal_.state.WAgencia);
        gateway.ABRE_SQL();
        readRouletteDays(gateway.rs(), roulette);
    } catch (const std::exception&) {
    }
    // Closed outside the try so that it also runs after a failed read.
    gateway.CIERRA_RS();
}

} // namespace zentavo::reports
