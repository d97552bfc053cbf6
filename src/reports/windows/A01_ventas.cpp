#include "reports/windows/A01_ventas.h"

#include "catalog/catalog.h"
#include "connection/dates.h"
#include "connection/formats.h"
#include "connection/gateway.h"
#include "connection/sql_text.h"
#include "connection/terminal.h"
#include "reports/lottery_results.h"
#include "reports/period_presets.h"
#include "reports/report_channel.h"
#include "reports/windows/ReportGrid.h"
#include "reports/windows/busy_cursor.h"
#include "reports/windows/report_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zentavo::reports {

namespace {

const QString DayFormat = QStringLiteral("dd/MM/yyyy");

QDate serverDay(const Terminal& terminal) {
    const QDate day = QDate::fromString(terminal.state.WFechaServ, DayFormat);
    return day.isValid() ? day : terminal.platform.clock.now().date();
}

QRadioButton* option(const QString& caption, QButtonGroup* group, QLayout* layout) {
    auto* button = new QRadioButton(caption);
    group->addButton(button);
    layout->addWidget(button);
    return button;
}

} // namespace

A01_ventas::A01_ventas(Terminal& terminal, QWidget* parent) : QWidget(parent), terminal_(terminal) {
    setWindowTitle(QStringLiteral("A01                            Ventas Detalladas y Resumidas"));
    setAttribute(Qt::WA_DeleteOnClose);

    TEXT1 = new QDateEdit;
    TEXT2 = new QDateEdit;
    for (QDateEdit* picker : {TEXT1, TEXT2}) {
        picker->setDisplayFormat(DayFormat);
        picker->setCalendarPopup(true);
    }

    auto* periods = new QGroupBox;
    auto* periodLayout = new QVBoxLayout(periods);
    auto* periodGroup = new QButtonGroup(this);
    const std::pair<int, const char*> periodCaptions[] = {
        {50, "Hoy"}, {51, "Ayer"}, {52, "Semana Actual"}, {53, "Semana Anterior"}, {54, "Por Rango"}};
    for (const auto& [index, caption] : periodCaptions) {
        Option1[index] = option(QString::fromUtf8(caption), periodGroup, periodLayout);
        connect(Option1[index], &QRadioButton::clicked, this, [this, i = index] { Option1_Click(i); });
    }

    auto* statuses = new QGroupBox;
    auto* statusLayout = new QVBoxLayout(statuses);
    auto* statusGroup = new QButtonGroup(this);
    for (int i = 0; i < static_cast<int>(statusFilters().size()); ++i) {
        Option10[i] = option(statusFilters()[static_cast<std::size_t>(i)].caption, statusGroup, statusLayout);
        connect(Option10[i], &QRadioButton::clicked, this, [this, i] { Option10_Click(i); });
    }

    auto* kinds = new QGroupBox;
    auto* kindLayout = new QVBoxLayout(kinds);
    auto* kindGroup = new QButtonGroup(this);
    const char* kindCaptions[] = {"Productos", "Detallada", "Resumida "};
    for (int i = 0; i < 3; ++i) {
        Option2[i] = option(QString::fromUtf8(kindCaptions[i]), kindGroup, kindLayout);
        connect(Option2[i], &QRadioButton::clicked, this, [this, i] { Option2_Click(i); });
    }

    List1 = new QListWidget;
    connect(List1, &QListWidget::itemClicked, this, &A01_ventas::List1_Click);

    Check1 = new QCheckBox(QStringLiteral("Ver todas las Taquillas"));
    const DeskField deskField = makeDeskField();
    Text6[1] = deskField.label;
    Text6[0] = deskField.desk;

    Command1 = new QPushButton(QStringLiteral("Run"));
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, &A01_ventas::Command1_Click);

    Picture1 = makePrintPicture(this);
    connect(Picture1, &QToolButton::clicked, this, &A01_ventas::Picture1_Click);

    std::tie(sale, CancelButton) = makeExitButtons(this);

    grid = new ReportGrid;
    connect(grid, &ReportGrid::rowActivated, this, &A01_ventas::grid_RowActivated);

    auto* left = new QVBoxLayout;
    left->addWidget(TEXT1);
    left->addWidget(TEXT2);
    left->addWidget(periods);
    left->addWidget(statuses);
    left->addWidget(kinds);
    left->addWidget(List1, 1);
    auto* deskRow = new QHBoxLayout;
    deskRow->addWidget(Text6[1]);
    deskRow->addWidget(Text6[0]);
    left->addWidget(Check1);
    left->addLayout(deskRow);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command1);
    buttons->addWidget(Picture1);
    buttons->addWidget(sale);
    buttons->addWidget(CancelButton);
    left->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(grid, 1);

    // Load.
    new ActivationHook(
        this, [this] { placeLikeSaleScreen(this, terminal_); }, [this] { Form_Activate(); });
}

void A01_ventas::Form_Activate() {
    Text6[0]->setText(QString::number(terminal_.state.WCaja));
    if (activated_) return;
    const bool verCaja = terminal_.catalog && terminal_.catalog->settings.WVerCaja;
    Check1->setChecked(false);
    Check1->setEnabled(verCaja);
    Text6[0]->setReadOnly(!verCaja);
    LISTA_PRODUCTOS();
    TEXT1->setDate(serverDay(terminal_));
    TEXT2->setDate(serverDay(terminal_));
    Option10[0]->setChecked(true);
    status_ = 0;
    List1->setCurrentRow(0);
    product_ = 0;
    Option1[50]->setChecked(true);
    Option2[2]->setChecked(true);
    detailed_ = false;
    VENTAS_TAQUILLA();
    activated_ = true;
}

void A01_ventas::Option1_Click(int index) {
    if (index == 54) {
        table_ = {};
        grid->setRows({});
        return;
    }
    if (!activated_) return;
    const Period period = index == 50   ? Period::Hoy
                          : index == 51 ? Period::Ayer
                          : index == 52 ? Period::SemanaActual
                                        : Period::SemanaAnterior;
    const DateRange range = RANGO_FECHAS(period, terminal_.platform.clock.now().date());
    TEXT1->setDate(range.first);
    TEXT2->setDate(range.last);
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
    detailed_ = index == 1;
    VENTAS_TAQUILLA();
}

void A01_ventas::List1_Click(QListWidgetItem* item) {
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
    if (!Option2[1]->isChecked() || row < 0 || row >= static_cast<int>(table_.rows.size())) return;
    const QStringList& cells = table_.rows[static_cast<std::size_t>(row)];
    lastDetail_ = {FECHA_AMD(cells[0]), static_cast<qint32>(cells[1].toInt()), static_cast<qint16>(cells[15].toInt())};
    // The detail window reads its selection from the terminal state.
    terminal_.state.WDetalle = lastDetail_;
    terminal_.openWindow(QStringLiteral("A31_TICKET"));
}

bool A01_ventas::readQuery(SalesQuery& q) {
    q.firstDay = FECHA_AMD(TEXT1->date().toString(DayFormat));
    q.lastDay = FECHA_AMD(TEXT2->date().toString(DayFormat));
    q.WUsuario = terminal_.state.WUsuario;
    q.allDesks = Check1->isChecked();
    q.status = status_;
    q.product = product_;
    q.detailed = detailed_;
    if (!q.allDesks) {
        const auto desk = WholeNumber(Text6[0]->text(), 0, 99);
        if (!desk) {
            showInvalidNumber(terminal_, QStringLiteral("El número de taquilla debe estar entre 0 y 99."));
            return false;
        }
        q.desk = static_cast<int>(*desk);
    }
    return true;
}

void A01_ventas::ARMA_GRID_VENTAS() {
    table_ = {};
    std::vector<GridColumn> columns(SalesColumns);
    for (GridColumn& c : columns) c = GridColumn{};
    for (int c : {0, 1, 2, 15}) columns[static_cast<std::size_t>(c)].alignment = Qt::AlignHCenter;
    columns[3].alignment = Qt::AlignLeft;
    columns[2].width = 900;
    columns[5].width = columns[7].width = 1800;
    columns[15].width = 1000;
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
    for (int c = 9; c <= 14; ++c) columns[static_cast<std::size_t>(c)].visible = false;
    for (int c = 1; c <= 3; ++c) columns[static_cast<std::size_t>(c)].visible = detailed_;
    grid->setColumns(std::move(columns));
    grid->setRows({});
}

void A01_ventas::ARMA_GRID_PRODUCTOS() {
    table_ = {};
    std::vector<GridColumn> columns(SalesColumns);
    for (int c = 0; c < SalesColumns; ++c) {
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
    grid->setCaption(statusFilters()[static_cast<std::size_t>(status_)].label + QStringLiteral("  del: ") +
                     TEXT1->date().toString(DayFormat) + QStringLiteral("  al. ") + TEXT2->date().toString(DayFormat));
    const BusyCursor busy;
    ARMA_GRID_VENTAS();
    try {
        if (!terminal_.gateway) throw std::runtime_error("Sin conexión con el servidor.");
        terminal_.gateway->callProcedure(QStringLiteral("RulTk02_Consultas"),
                                         {Param::smallInt(1), Param::text(salesByDeskStatement(q)),
                                          Param::text(terminal_.state.WAgencia)},
                                         timeouts::standard);
        table_ = readSalesByDesk(terminal_.gateway->rs(), detailed_);
        terminal_.gateway->CIERRA_RS();
    } catch (const std::exception& error) {
        if (terminal_.gateway) terminal_.gateway->CIERRA_RS();
        table_ = {};
        grid->setFooters(salesByDeskFooters(table_));
        showStatementFailure(terminal_, error);
        return;
    }
    grid->setFooters(salesByDeskFooters(table_));
    grid->setRows(table_.rows);
}

void A01_ventas::VENTAS_PRODUCTO() {
    SalesQuery q;
    q.firstDay = FECHA_AMD(TEXT1->date().toString(DayFormat));
    q.lastDay = FECHA_AMD(TEXT2->date().toString(DayFormat));
    q.WUsuario = terminal_.state.WUsuario;
    q.status = status_;
    const BusyCursor busy;
    ARMA_GRID_PRODUCTOS();
    try {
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

void A01_ventas::LISTA_PRODUCTOS() {
    List1->clear();
    auto* all = new QListWidgetItem(QStringLiteral("Toda la Jugada"), List1);
    all->setData(Qt::UserRole, 0);
    if (!terminal_.catalog) return;
    for (const ProductItem& p : productItems(*terminal_.catalog)) {
        auto* item = new QListWidgetItem(p.text, List1);
        item->setData(Qt::UserRole, p.number);
    }
}

void A01_ventas::Picture1_Click() {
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
    SalesPrintFacts facts;
    facts.label = statusFilters()[static_cast<std::size_t>(status_)].label;
    facts.firstDay = TEXT1->date().toString(DayFormat);
    facts.lastDay = TEXT2->date().toString(DayFormat);
    facts.today = Format(terminal_.platform.clock.now().date(), QStringLiteral("short date"));
    facts.WHoraServ = terminal_.state.WHoraServ;
    facts.WNombreVendedor = terminal_.state.WNombreVendedor;
    facts.WCaja = terminal_.state.WCaja;
    facts.WMargen = settings.WMargen;
    facts.WFooter = settings.WFooter;
    facts.feed = feedOf(channel);
    const QStringList lines = detailed ? IMPRIME_DETALLADA(facts, table_) : IMPRIME_RESUMIDA(facts, table_);
    if (!printReport(terminal_.platform, channel, lines, {8, true}).isEmpty()) showPrintFailure(terminal_);
}

} // namespace zentavo::reports
