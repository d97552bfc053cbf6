/*
 * Shows the vendor's account statement day by day for the typed year and month. ESTADO_CUENTA
 * first reads the balance of the period before. It then rebuilds the grid with empty day rows and,
 * unless the agency is deactivated, reads the month's batch into a DayMatrix. From there it runs
 * the balances on from the previous balance and writes the figures and footers into the grid. The
 * cell style reads the grid when painting, so it follows whatever rows are set later.
 */
#include "reports/windows/BANCA20.h"

#include "catalog/catalog.h"
#include "connection/formats.h"
#include "connection/gateway.h"
#include "connection/terminal.h"
#include "reports/windows/ReportGrid.h"
#include "reports/windows/busy_cursor.h"
#include "reports/windows/report_export_menu.h"
#include "reports/windows/report_window.h"
#include "connection/windows/form_life_cycle.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zentavo::reports {

namespace {

// Text that does not parse counts as 0, so blank cells are never treated as negative.
bool negative(const QString& text) {
    return NumberFromText(text).value_or(0) < 0;
}

} // namespace

BANCA20::BANCA20(Terminal& terminal, QWidget* parent) : QWidget(parent), terminal_(terminal) {
    setAttribute(Qt::WA_DeleteOnClose);
    std::tie(Text2, Text3) = makeYearMonthBoxes();
    Text4 = new QLineEdit;
    Text4->setReadOnly(true);
    // A fixed caption, kept out of focus so that Tab skips it.
    Text6 = new QLineEdit(QStringLiteral("Saldo Anterior ="));
    Text6->setReadOnly(true);
    Text6->setFocusPolicy(Qt::NoFocus);
    Text5 = new QLineEdit;
    Text5->setReadOnly(true);
    Text5->setAlignment(Qt::AlignRight);
    restodo = new QPushButton(QStringLiteral("Ver Todo"));
    RESUMIDO = new QPushButton(QStringLiteral("Ver Comentarios"));
    Command1 = new QPushButton(QStringLiteral("X"));
    GridDet = new ReportGrid;
    // Enter in the month box reruns the statement; the year box has no such hook.
    connect(Text3, &QLineEdit::returnPressed, this, &BANCA20::ESTADO_CUENTA);
    connect(restodo, &QPushButton::clicked, this, &BANCA20::restodo_Click);
    connect(RESUMIDO, &QPushButton::clicked, this, &BANCA20::RESUMIDO_Click);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Año:")));
    top->addWidget(Text2);
    top->addWidget(new QLabel(QStringLiteral("Mes:")));
    top->addWidget(Text3);
    top->addWidget(Text4, 1);
    top->addWidget(Text6);
    top->addWidget(Text5);
    top->addWidget(restodo);
    top->addWidget(RESUMIDO);
    top->addWidget(Command1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(GridDet, 1);

    auto* exporter = new ReportExport(this, terminal_,
                                      {QStringLiteral("estado_cuenta"), QStringLiteral("Estado de Cuenta"),
                                       [this] { return monthPeriod(Text2->text(), Text3->text()); }, {}});
    exporter->addGrid(GridDet);

    // Load.
    const QString agency = terminal_.state.WAgencia;
    const QString name = Trim(terminal_.state.WNombreVendedor);
    setWindowTitle(QStringLiteral(" ..........Estado de Cuenta .. = ") + agency + QStringLiteral(" : ") + name);
    Text4->setText(Trim(agency) + QStringLiteral(" : ") + name);
    // Draws the current month with empty day rows before the first activation fills it.
    ARMA_GRID_CUENTA(terminal_.platform.clock.now().date().year(), terminal_.platform.clock.now().date().month());
    new FormActivation(this, [this] { Form_Activate(); });
}

void BANCA20::Form_Activate() {
    const QDate today = terminal_.platform.clock.now().date();
    Text2->setText(QString::number(today.year()));
    // The month goes in unpadded, and ARMA_GRID_CUENTA rewrites it as two digits, so 3 becomes 03.
    Text3->setText(QString::number(today.month()));
    Text3->setFocus();
    ESTADO_CUENTA();
    // Runs after ESTADO_CUENTA so that columns 1 to 3, which are built hidden, show on opening.
    restodo_Click();
}

void BANCA20::restodo_Click() {
    // Only columns 1 to 3 are shown; columns 4 and 5, hidden by ARMA_GRID_CUENTA, stay as they
    // are.
    for (int c = 1; c <= 3; ++c) GridDet->setColumnVisible(c, true);
}

void BANCA20::RESUMIDO_Click() {
    // Hides columns 1 to 5, leaving column 0 and the columns from 6 on.
    for (int c = 1; c <= 5; ++c) GridDet->setColumnVisible(c, false);
}

void BANCA20::ESTADO_CUENTA() {
    const std::optional<YearMonth> typed = typedYearMonth(terminal_, Text2, Text3);
    // An unusable year or month stops here, leaving the grid and the balance as they were.
    if (!typed) return;
    const BusyCursor busy;
    // Trims the agency in the shared terminal state itself, so every later query sees the trimmed
    // code.
    terminal_.state.WAgencia = Trim(terminal_.state.WAgencia);
    const QString agency = terminal_.state.WAgencia;
    const int y = typed->year;
    const int m = typed->month;
    try {
        if (!terminal_.gateway) throw std::runtime_error("Sin conexión con el servidor.");
        // SALDO_ANTERIOR has no try of its own, so its failures land in the catch below. It must
        // run before CALCULA_SALDOS, which uses previousBalance_.
        SALDO_ANTERIOR(agency, y, m);
        // The grid is reset to empty day rows before the deactivation check, so a deactivated
        // agency shows an empty month.
        ARMA_GRID_CUENTA(y, m);
        if (agencyDeactivated(*terminal_.gateway, agency)) {
            // The field shows 0 here while previousBalance_ keeps the value read, and this return
            // skips reselecting the month box.
            Text5->setText(QStringLiteral("0"));
            return;
        }
        // One row per day of the typed month, sized by monthLength.
        DayMatrix matrix(monthLength(y, m));
        Gateway& gateway = *terminal_.gateway;
        gateway.CIERRA_RS();
        gateway.WSql = accountBatchStatement(periodKey(y, m), agency);
        gateway.ABRE_SQL();
        readAccountBatch(gateway.rs(), matrix);
        gateway.CIERRA_RS();
        CALCULA_SALDOS(matrix, previousBalance_);
        const bool dosDecimales = terminal_.catalog && terminal_.catalog->settings.WDosDecimales;
        // Figures are written into a copy of the empty day rows. The copy is set back in one go
        // once the columns are adjusted.
        std::vector<QStringList> rows = GridDet->rows();
        const QStringList footers = writeAccountFigures(matrix, dosDecimales, rows);
        GridDet->setFooters(footers);
        // Each footer up to SaldoColumn takes the cell style's negative colour when the matrix
        // value at row index matrix.days is below 0, and black otherwise.
        for (int c = 1; c <= SaldoColumn; ++c)
            GridDet->setFooterColor(c, matrix.values[static_cast<std::size_t>(matrix.days)][static_cast<std::size_t>(c)] < 0
                                           ? vbColor(0x0000FF)
                                           : QColor(Qt::black));
        GridDet->column(16).alignment = Qt::AlignRight;
        GridDet->applyColumns();
        GridDet->setRows(std::move(rows));
    } catch (const std::exception& error) {
        if (terminal_.gateway) terminal_.gateway->CIERRA_RS();
        showStatementFailure(terminal_, error);
    }
    // Runs after success and after a caught failure, leaving the month ready for the next entry.
    Text3->selectAll();
    Text3->setFocus();
}

void BANCA20::SALDO_ANTERIOR(const QString& agency, int year, int month) {
    // Reset first so that a period with no row leaves 0 in both the field and the box.
    previousBalance_ = 0;
    Text5->setText(QStringLiteral("0"));
    Gateway& gateway = *terminal_.gateway;
    gateway.CIERRA_RS();
    // Queries the key of the period before the typed one.
    gateway.WSql = previousBalanceStatement(previousPeriodKey(year, month), agency);
    gateway.ABRE_SQL();
    Recordset& rs = gateway.rs();
    // Only the first row's Monto_Saldo is read.
    if (rs.isOpen() && !rs.eof()) {
        previousBalance_ = rs.field(QStringLiteral("Monto_Saldo")).toDouble();
        Text5->setText(previousBalanceText(previousBalance_, terminal_.catalog && terminal_.catalog->settings.WDosDecimales));
    }
    gateway.CIERRA_RS();
}

void BANCA20::ARMA_GRID_CUENTA(int year, int month) {
    // Without a catalog, the extra headings are nine empty strings.
    const std::array<QString, 9> otros = terminal_.catalog ? terminal_.catalog->WOtros : std::array<QString, 9>{};
    const QStringList headings = accountHeadings(otros);
    std::vector<GridColumn> columns(AccountGridColumns);
    for (int c = 0; c < AccountGridColumns; ++c) {
        GridColumn& column = columns[static_cast<std::size_t>(c)];
        column.width = 1100;
        column.alignment = Qt::AlignRight;
        if (c < headings.size()) column.heading1 = headings[c];
        // Columns 1 to 5, and those from 20 on, start hidden; restodo_Click later shows 1 to 3.
        column.visible = !(c >= 1 && c <= 5) && c < 20;
    }
    // Sets a column's width and, unless background is 0, its background. A 0 keeps the default
    // background.
    const auto tint = [&columns](int c, int width, unsigned background) {
        columns[static_cast<std::size_t>(c)].width = width;
        if (background) columns[static_cast<std::size_t>(c)].background = vbColor(background);
    };
    tint(0, 800, 0xC0E0FF);
    columns[0].alignment = Qt::AlignHCenter;
    tint(5, 1000, 0);
    tint(6, 1100, 0xFFFFC0);
    tint(7, 1150, 0xC0E0FF);
    tint(8, 1150, 0xC0E0FF);
    tint(SaldoColumn, 1200, 0xFFFFC0);
    tint(CommentColumn, 6000, 0xC0E0FF);
    columns[CommentColumn].alignment = Qt::AlignLeft;
    tint(WeekdayColumn, 300, 0);
    GridDet->setColumns(std::move(columns), 1, true);
    QFont footerFont = font();
    footerFont.setPointSize(10);
    footerFont.setBold(false);
    GridDet->setFooterFont(footerFont);
    GridDet->setFooterBackground(vbColor(0xC0FFC0));
    // Writes the month back padded to two digits, so 3 becomes 03.
    Text3->setText(Format(month, QStringLiteral("00")));
    std::vector<QStringList> rows = accountDayRows(year, month);
    // The lambda reads GridDet when painting, so it applies to rows set after this call, such as
    // ESTADO_CUENTA's filled rows.
    GridDet->setStyle([this](int row, int column, const QString& text) {
        CellStyle style;
        // A row whose weekday cell reads 01 is highlighted across all its columns.
        if (GridDet->cell(row, WeekdayColumn) == QLatin1String("01")) style.background = vbColor(0xF0C90B);
        // Negative amounts are coloured only in column 4 and in columns 6 to SaldoColumn.
        if ((column == 4 || (column >= 6 && column <= SaldoColumn)) && negative(text)) style.foreground = vbColor(0x0000FF);
        return style;
    });
    GridDet->setRows(std::move(rows));
}

} // namespace zentavo::reports
