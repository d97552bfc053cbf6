#include "reports/windows/report_window.h"

#include "connection/gateway.h"
#include "connection/sql_text.h"
#include "connection/terminal.h"
#include "messages/message_statements.h"
#include "reports/windows/ReportGrid.h"

#include <QDateEdit>
#include <QEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QWidget>

namespace zentavo::reports {

namespace {

QMdiSubWindow* subWindowOf(const QWidget* window) {
    return qobject_cast<QMdiSubWindow*>(window->parentWidget());
}

} // namespace

void placeLikeSaleScreen(QWidget* window, const Terminal& terminal) {
    const int width = terminal.state.WAnchoVentana > 0 ? pixels(terminal.state.WAnchoVentana) : 1000;
    const int height = terminal.state.WAltoVentana > 0 ? pixels(terminal.state.WAltoVentana) : 640;
    window->resize(width, height);
    if (QMdiSubWindow* sub = subWindowOf(window)) {
        sub->resize(sub->sizeHint().expandedTo(QSize(width, height)));
        if (QWidget* area = sub->mdiArea()) {
            const QSize free = area->size() - sub->size();
            sub->move(std::max(free.width() / 2, 0), std::max(free.height() / 5, 0));
        }
    }
}

void placeAt(QWidget* window, double left, double top, double width, double height) {
    window->resize(pixels(width), pixels(height));
    if (QMdiSubWindow* sub = subWindowOf(window)) {
        sub->resize(sub->sizeHint().expandedTo(window->size()));
        sub->move(pixels(left), pixels(top));
    } else {
        window->move(pixels(left), pixels(top));
    }
}

ActivationHook::ActivationHook(QWidget* window, std::function<void()> place, std::function<void()> activate)
    : QObject(window), window_(window), place_(std::move(place)), activate_(std::move(activate)) {
    window->installEventFilter(this);
}

bool ActivationHook::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Show && !shown_) {
        shown_ = true;
        attach();
        place_();
        lastActive_ = subWindowOf(window_);
        activate_();
    }
    return QObject::eventFilter(watched, event);
}

void ActivationHook::attach() {
    QMdiSubWindow* sub = subWindowOf(window_);
    if (attached_ || !sub || !sub->mdiArea()) return;
    attached_ = true;
    connect(sub->mdiArea(), &QMdiArea::subWindowActivated, this, [this, sub](QMdiSubWindow* active) {
        if (!active) return; // the whole main window lost the focus (a message box, another program)
        if (active == sub && lastActive_ != sub) {
            lastActive_ = active;
            activate_();
        }
        lastActive_ = active;
    });
}

void showStatementFailure(Terminal& terminal, const std::exception& error) {
    terminal.platform.messageBoxes.show(
        {.text = QStringLiteral("No se pudo leer el reporte del servidor.\n") + QString::fromUtf8(error.what()),
         .title = {},
         .icon = MessageIcon::Critical});
}

void showPrintFailure(Terminal& terminal) {
    terminal.platform.messageBoxes.show({.text = PrintFailureText, .title = {}, .icon = MessageIcon::Critical});
}

void showInvalidNumber(Terminal& terminal, const QString& what) {
    terminal.platform.messageBoxes.show({.text = what, .title = {}, .icon = MessageIcon::Warning});
}

QDateEdit* makeDayBox() {
    auto* box = new QDateEdit;
    box->setDisplayFormat(DayFormat);
    box->setCalendarPopup(true);
    return box;
}

std::pair<QLineEdit*, QLineEdit*> makeYearMonthBoxes() {
    auto* year = new QLineEdit;
    year->setMaxLength(4);
    year->setFixedWidth(60);
    auto* month = new QLineEdit;
    month->setMaxLength(2);
    month->setFixedWidth(40);
    return {year, month};
}

std::optional<YearMonth> typedYearMonth(Terminal& terminal, const QLineEdit* year, const QLineEdit* month) {
    const auto y = WholeNumber(year->text(), 1900, 9999);
    const auto m = WholeNumber(month->text(), 1, 12);
    if (!y || !m) {
        showInvalidNumber(terminal, QStringLiteral("Escriba el año (cuatro cifras) y el mes (1 a 12)."));
        return std::nullopt;
    }
    return YearMonth{static_cast<int>(*y), static_cast<int>(*m)};
}

bool agencyDeactivated(Gateway& gateway, const QString& agency) {
    gateway.CIERRA_RS();
    gateway.WSql = messages::desactivarStatement(agency);
    gateway.ABRE_SQL();
    Recordset& rs = gateway.rs();
    const bool off = rs.isOpen() && !rs.eof() && rs.field(QStringLiteral("SwCona")).toInt() == 1;
    gateway.CIERRA_RS();
    return off;
}

DeskField makeDeskField() {
    DeskField field{new QLineEdit(QStringLiteral(" Ver una Taquilla=")), new QLineEdit};
    field.label->setReadOnly(true);
    field.label->setFocusPolicy(Qt::NoFocus);
    field.desk->setMaxLength(2);
    field.desk->setFixedWidth(40);
    return field;
}

QToolButton* makePrintPicture(QWidget* window) {
    auto* picture = new QToolButton;
    picture->setIcon(window->style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    picture->setToolTip(QStringLiteral("Imprimir"));
    return picture;
}

std::pair<QPushButton*, QPushButton*> makeExitButtons(QWidget* window) {
    auto* sale = new QPushButton(QStringLiteral("Salir"));
    auto* cancel = new QPushButton(QStringLiteral("Salir"));
    QObject::connect(sale, &QPushButton::clicked, window, &QWidget::close);
    QObject::connect(cancel, &QPushButton::clicked, window, &QWidget::close);
    QObject::connect(new QShortcut(QKeySequence(Qt::Key_Escape), window), &QShortcut::activated, sale,
                     &QPushButton::click);
    return {sale, cancel};
}

} // namespace zentavo::reports
