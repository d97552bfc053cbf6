#include "app/window_list.h"

#include "connection/terminal.h"
#include "connection/windows/MDIForm1.h"
#include "desk/windows/TAQ20.h"
#include "printing/windows/A10_PARAM.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace zentavo {

namespace {

// A child window centred horizontally in the frame, one fifth of the free height from the top.
void showPlaced(MDIForm1& frame, QWidget* window) {
    frame.showChild(window);
    QWidget* sub = window->parentWidget();
    const QSize area = frame.area()->viewport()->size();
    sub->adjustSize();
    sub->move(std::max((area.width() - sub->width()) / 2, 0),
              std::max((area.height() - sub->height()) / 5, 0));
}

} // namespace

void registerWindows(MDIForm1& frame) {
    frame.registerWindow(QStringLiteral("A10_PARAM"),
                         [](Terminal& terminal, MDIForm1& f) { showPlaced(f, new A10_PARAM(terminal)); });
    frame.registerWindow(QStringLiteral("TAQ20"),
                         [](Terminal& terminal, MDIForm1& f) { showPlaced(f, new TAQ20(terminal)); });
}

} // namespace zentavo
