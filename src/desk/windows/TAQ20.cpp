/*
 * Builds a fixed-size window holding one calendar, preset to the terminal's server date. An event
 * filter on the window and on every child that exists at construction closes the window on Esc,
 * whichever child has the focus.
 */
#include "desk/windows/TAQ20.h"

#include "connection/terminal.h"

#include <QCalendarWidget>
#include <QDate>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace zentavo {

TAQ20::TAQ20(const Terminal& terminal, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(QStringLiteral("TAQ - 20"));
    calendario = new QCalendarWidget(this);
    calendario->setObjectName(QStringLiteral("calendario"));
    const QDate serverDate = QDate::fromString(terminal.state.WFechaServ, QStringLiteral("dd/MM/yyyy"));
    // An empty or malformed WFechaServ leaves the calendar on its default date.
    if (serverDate.isValid()) calendario->setSelectedDate(serverDate);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(calendario);
    setFixedSize(sizeHint());

    // The window sees every key first, whichever part of the calendar has the focus.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool TAQ20::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        close();
        // Returning true consumes Esc so no other widget receives it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zentavo
