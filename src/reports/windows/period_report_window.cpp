/*
 * The frame shared by the period report windows. The constructor creates the shared controls, and
 * they are placed only when the subclass calls layOut with its own option boxes and run button. A
 * FormActivation object calls the subclass's Form_Activate on activation. The helpers put the day
 * boxes on the server day or a preset range and read them back as DayFormat strings. They also
 * manage the desk filter and the product list and collect the print facts.
 */
#include "reports/windows/period_report_window.h"

#include "catalog/catalog.h"
#include "connection/formats.h"
#include "connection/sql_text.h"
#include "connection/terminal.h"
#include "reports/lottery_results.h"
#include "reports/period_presets.h"
#include "reports/report_channel.h"
#include "reports/windows/ReportGrid.h"
#include "reports/windows/report_window.h"
#include "connection/windows/form_life_cycle.h"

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

// With WA_DeleteOnClose, closing destroys the window, so activated_ and the other state start
// fresh next time. Widgets created here without a parent are adopted by layOut's layouts.
PeriodReportWindow::PeriodReportWindow(Terminal& terminal, const QString& check1Caption, QWidget* parent)
    : QWidget(parent), terminal_(terminal) {
    setAttribute(Qt::WA_DeleteOnClose);
    TEXT1 = makeDayBox();
    TEXT2 = makeDayBox();
    List1 = new QListWidget;
    Check1 = new QCheckBox(check1Caption);
    const DeskField deskField = makeDeskField();
    Text6[1] = deskField.label;
    Text6[0] = deskField.desk;
    Picture1 = makePrintPicture(this);
    std::tie(sale, CancelButton) = makeExitButtons(this);
    grid = new ReportGrid;
    new FormActivation(this, [this] { Form_Activate(); });
}

// Each box gets its own QButtonGroup, owned by the window, so its options exclude one another.
// Each button is stored in options under its index, replacing any earlier entry. The lambda
// captures the index, so e.g. "Por Rango" passes 100.
QGroupBox* PeriodReportWindow::optionBox(std::map<int, QRadioButton*>& options,
                                         const std::vector<std::pair<int, QString>>& captions,
                                         const std::function<void(int)>& clicked) {
    auto* box = new QGroupBox;
    auto* layout = new QVBoxLayout(box);
    auto* group = new QButtonGroup(this);
    for (const auto& [index, caption] : captions) {
        auto* button = new QRadioButton(caption);
        group->addButton(button);
        layout->addWidget(button);
        options[index] = button;
        connect(button, &QRadioButton::clicked, this, [clicked, i = index] { clicked(i); });
    }
    return box;
}

// Must be called once, after the subclass has made its option boxes and run button. It sets this
// window's top layout.
void PeriodReportWindow::layOut(std::initializer_list<QGroupBox*> optionBoxes, QPushButton* run) {
    auto* left = new QVBoxLayout;
    left->addWidget(TEXT1);
    left->addWidget(TEXT2);
    for (QGroupBox* box : optionBoxes) left->addWidget(box);
    left->addWidget(List1, 1);
    left->addWidget(Check1);
    auto* deskRow = new QHBoxLayout;
    deskRow->addWidget(Text6[1]);
    deskRow->addWidget(Text6[0]);
    left->addLayout(deskRow);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(run);
    buttons->addWidget(Picture1);
    buttons->addWidget(sale);
    buttons->addWidget(CancelButton);
    left->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(grid, 1);
}

// WFechaServ is parsed with DayFormat; if it is empty or does not parse, the terminal clock's date
// is used.
void PeriodReportWindow::showServerDay() {
    QDate day = QDate::fromString(terminal_.state.WFechaServ, DayFormat);
    if (!day.isValid()) day = terminal_.platform.clock.now().date();
    TEXT1->setDate(day);
    TEXT2->setDate(day);
}

// Any index other than 50 to 53 falls through to Mes Actual, e.g. 54. The range is taken from the
// terminal's clock, not the server day.
void PeriodReportWindow::showPreset(int index) {
    const Period period = index == 50   ? Period::Hoy
                          : index == 51 ? Period::Ayer
                          : index == 52 ? Period::SemanaActual
                          : index == 53 ? Period::SemanaAnterior
                                        : Period::MesActual;
    const DateRange range = RANGO_FECHAS(period, terminal_.platform.clock.now().date());
    TEXT1->setDate(range.first);
    TEXT2->setDate(range.last);
}

QString PeriodReportWindow::firstDay() const {
    return TEXT1->date().toString(DayFormat);
}

QString PeriodReportWindow::lastDay() const {
    return TEXT2->date().toString(DayFormat);
}

// Without a catalog the filter stays closed: the box is disabled and the desk is read-only.
void PeriodReportWindow::resetDeskFilter() {
    const bool verCaja = terminal_.catalog && terminal_.catalog->settings.WVerCaja;
    Check1->setChecked(false);
    Check1->setEnabled(verCaja);
    Text6[0]->setReadOnly(!verCaja);
}

// WholeNumber bounds the typed text to 0 to 99; e.g. "7" gives 7, while "100" or an empty field
// gives a warning and nullopt.
std::optional<int> PeriodReportWindow::typedDesk() {
    const auto desk = WholeNumber(Text6[0]->text(), 0, 99);
    if (!desk) {
        showInvalidNumber(terminal_, QStringLiteral("El número de taquilla debe estar entre 0 y 99."));
        return std::nullopt;
    }
    return static_cast<int>(*desk);
}

// The first line carries 0 as its user data, which means every product. Without a catalog the list
// holds only that line.
void PeriodReportWindow::listProducts(const QString& everyProduct, ProductNames names) {
    List1->clear();
    auto* all = new QListWidgetItem(everyProduct, List1);
    all->setData(Qt::UserRole, 0);
    if (!terminal_.catalog) return;
    for (const ProductItem& p : productItems(*terminal_.catalog)) {
        auto* item = new QListWidgetItem(names == ProductNames::Trimmed ? Trim(p.text) : p.text, List1);
        item->setData(Qt::UserRole, p.number);
    }
}

// today comes from the terminal clock in short-date form. The desk is the terminal's WCaja, not
// the desk typed in Text6.
PeriodPrintFacts PeriodReportWindow::printFacts(const CatalogSettings& settings, const ReportChannel& channel) const {
    PeriodPrintFacts facts;
    facts.firstDay = firstDay();
    facts.lastDay = lastDay();
    facts.today = Format(terminal_.platform.clock.now().date(), QStringLiteral("short date"));
    facts.WHoraServ = terminal_.state.WHoraServ;
    facts.WNombreVendedor = terminal_.state.WNombreVendedor;
    facts.WCaja = terminal_.state.WCaja;
    facts.WMargen = settings.WMargen;
    facts.WFooter = settings.WFooter;
    facts.feed = feedOf(channel);
    return facts;
}

} // namespace zentavo::reports
