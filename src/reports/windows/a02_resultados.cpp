#include "reports/windows/a02_resultados.h"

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

} // namespace

a02_resultados::a02_resultados(Terminal& terminal, QWidget* parent) : QWidget(parent), terminal_(terminal) {
    setWindowTitle(QStringLiteral("a02"));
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
    const std::pair<int, const char*> periodCaptions[] = {{50, "Hoy"},          {51, "Ayer"},
                                                          {52, "Semana Actual"}, {53, "Semana Anterior"},
                                                          {54, "Mes Actual"},    {100, "Por Rango"}};
    for (const auto& [index, caption] : periodCaptions) {
        auto* button = new QRadioButton(QString::fromUtf8(caption));
        periodGroup->addButton(button);
        periodLayout->addWidget(button);
        Option1[index] = button;
        connect(button, &QRadioButton::clicked, this, [this, i = index] { Option1_Click(i); });
    }
    auto* kinds = new QGroupBox;
    auto* kindLayout = new QVBoxLayout(kinds);
    auto* kindGroup = new QButtonGroup(this);
    const char* kindCaptions[] = {"Por Fecha Global", "Por Fecha y Caja", "Por Productos"};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QRadioButton(QString::fromUtf8(kindCaptions[i]));
        kindGroup->addButton(button);
        kindLayout->addWidget(button);
        Option2[i] = button;
        connect(button, &QRadioButton::clicked, this, [this, i] { Option2_Click(i); });
    }
    List1 = new QListWidget;
    connect(List1, &QListWidget::itemClicked, this, &a02_resultados::List1_Click);
    Check1 = new QCheckBox(QStringLiteral("Resumen por Cajas"));
    connect(Check1, &QCheckBox::clicked, this, &a02_resultados::Check1_Click);
    const DeskField deskField = makeDeskField();
    Text6[1] = deskField.label;
    Text6[0] = deskField.desk;
    RUN = new QPushButton(QStringLiteral("RUN"));
    RUN->setDefault(true);
    connect(RUN, &QPushButton::clicked, this, &a02_resultados::RUN_Click);
    Picture1 = makePrintPicture(this);
    connect(Picture1, &QToolButton::clicked, this, &a02_resultados::Picture1_Click);
    std::tie(sale, CancelButton) = makeExitButtons(this);
    grid = new ReportGrid;

    auto* left = new QVBoxLayout;
    left->addWidget(TEXT1);
    left->addWidget(TEXT2);
    left->addWidget(periods);
    left->addWidget(kinds);
    left->addWidget(List1, 1);
    left->addWidget(Check1);
    auto* deskRow = new QHBoxLayout;
    deskRow->addWidget(Text6[1]);
    deskRow->addWidget(Text6[0]);
    left->addLayout(deskRow);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(RUN);
    buttons->addWidget(Picture1);
    buttons->addWidget(sale);
    buttons->addWidget(CancelButton);
    left->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(grid, 1);

    new ActivationHook(
        this, [this] { placeLikeSaleScreen(this, terminal_); }, [this] { Form_Activate(); });
}

void a02_resultados::Form_Activate() {
    const bool verCaja = terminal_.catalog && terminal_.catalog->settings.WVerCaja;
    Check1->setChecked(false);
    Check1->setEnabled(verCaja);
    Text6[0]->setReadOnly(!verCaja);
    Text6[0]->setText(QString::number(terminal_.state.WCaja));
    if (activated_) return;
    List1->clear();
    auto* all = new QListWidgetItem(QStringLiteral("TODA LA JUGADA"), List1);
    all->setData(Qt::UserRole, 0);
    if (terminal_.catalog)
        for (const ProductItem& p : productItems(*terminal_.catalog)) {
            auto* item = new QListWidgetItem(Trim(p.text), List1);
            item->setData(Qt::UserRole, p.number);
        }
    TEXT1->setDate(serverDay(terminal_));
    TEXT2->setDate(serverDay(terminal_));
    Option1[50]->setChecked(true);
    Option2[1]->setChecked(true);
    kind_ = ResultsKind::FechaCaja;
    activated_ = true;
    List1->setCurrentRow(0);
    product_ = 0;
    RESULTADOS();
}

void a02_resultados::Option1_Click(int index) {
    if (!activated_) return;
    if (index == 100) {
        table_ = {};
        grid->setRows({});
        return;
    }
    const Period period = index == 50   ? Period::Hoy
                          : index == 51 ? Period::Ayer
                          : index == 52 ? Period::SemanaActual
                          : index == 53 ? Period::SemanaAnterior
                                        : Period::MesActual;
    const DateRange range = RANGO_FECHAS(period, terminal_.platform.clock.now().date());
    TEXT1->setDate(range.first);
    TEXT2->setDate(range.last);
    RESULTADOS();
}

void a02_resultados::Option2_Click(int index) {
    kind_ = static_cast<ResultsKind>(index);
    RESULTADOS();
}

void a02_resultados::List1_Click(QListWidgetItem* item) {
    if (!item) return;
    product_ = item->data(Qt::UserRole).toInt();
    RESULTADOS();
}

void a02_resultados::Check1_Click() {
    if (Check1->isChecked()) RESULTADOS();
}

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

void a02_resultados::RESULTADOS() {
    ResultsQuery q;
    q.firstDay = FECHA_AMD(TEXT1->date().toString(DayFormat));
    q.lastDay = FECHA_AMD(TEXT2->date().toString(DayFormat));
    q.WAgencia = terminal_.state.WAgencia;
    q.kind = kind_;
    q.allDesks = Check1->isChecked();
    q.product = product_;
    if (!q.allDesks) {
        const auto desk = WholeNumber(Text6[0]->text(), 0, 99);
        if (!desk) {
            showInvalidNumber(terminal_, QStringLiteral("El número de taquilla debe estar entre 0 y 99."));
            return;
        }
        q.desk = static_cast<int>(*desk);
    }
    grid->setCaption(QStringLiteral("Cuadre de Banca del: ") + TEXT1->date().toString(DayFormat) +
                     QStringLiteral("  al: ") + TEXT2->date().toString(DayFormat));
    ARMA_GRID_RESULTADOS();
    const BusyCursor busy;
    try {
        if (!terminal_.gateway || !terminal_.catalog) throw std::runtime_error("Sin conexión con el servidor.");
        terminal_.gateway->CIERRA_RS();
        terminal_.gateway->callProcedure(
            QStringLiteral("RulTk02_Consultas"),
            {Param::smallInt(2), Param::text(resultsStatement(q)), Param::text(terminal_.state.WAgencia)},
            timeouts::standard);
        table_ = readResults(terminal_.gateway->rs(), q, *terminal_.catalog);
        terminal_.gateway->CIERRA_RS();
    } catch (const std::exception& error) {
        if (terminal_.gateway) terminal_.gateway->CIERRA_RS();
        table_ = {};
        showStatementFailure(terminal_, error);
        return;
    }
    grid->setFooters(resultsFooters(table_));
    grid->setFooterColor(9, table_.balance < 0 ? vbColor(255) : QColor(Qt::black));
    grid->setRows(table_.rows);
}

void a02_resultados::Picture1_Click() {
    if (terminal_.catalog) {
        CatalogSettings& settings = terminal_.catalog->settings;
        const ReportChannel channel = reportChannel(settings.WPuerto);
        CuadrePrintFacts facts;
        facts.firstDay = TEXT1->date().toString(DayFormat);
        facts.lastDay = TEXT2->date().toString(DayFormat);
        facts.today = Format(terminal_.platform.clock.now().date(), QStringLiteral("short date"));
        facts.WHoraServ = terminal_.state.WHoraServ;
        facts.WNombreVendedor = terminal_.state.WNombreVendedor;
        facts.WCaja = terminal_.state.WCaja;
        facts.WMargen = settings.WMargen;
        facts.WFooter = settings.WFooter;
        facts.feed = feedOf(channel);
        if (!printReport(terminal_.platform, channel, IMPRIME_CUADRE(facts, table_), {8, true}).isEmpty())
            showPrintFailure(terminal_);
    }
    close();
}

} // namespace zentavo::reports
