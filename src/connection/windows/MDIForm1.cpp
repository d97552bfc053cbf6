#include "connection/windows/MDIForm1.h"

#include "connection/terminal.h"

#include <QMdiArea>

namespace zentavo {

MDIForm1::MDIForm1(Terminal& terminal, QWidget* parent)
    : QMainWindow(parent), terminal_(terminal), area_(new QMdiArea(this)) {
    setCentralWidget(area_);
    setWindowState(Qt::WindowMaximized);
}

} // namespace zentavo
