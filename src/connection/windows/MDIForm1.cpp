#include "connection/windows/MDIForm1.h"

#include "connection/terminal.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace zentavo {

MDIForm1::MDIForm1(Terminal& terminal, QWidget* parent)
    : QMainWindow(parent), terminal_(terminal), area_(new QMdiArea(this)) {
    setCentralWidget(area_);
    setWindowState(Qt::WindowMaximized);
    terminal_.openWindow = [this](const QString& code) { return openWindow(code); };
}

MDIForm1::~MDIForm1() {
    terminal_.openWindow = [](const QString&) { return false; };
}

void MDIForm1::registerWindow(const QString& code, WindowOpener opener) {
    windows_.insert(code.toUpper(), std::move(opener));
}

bool MDIForm1::openWindow(const QString& code) {
    const auto it = windows_.constFind(code.toUpper());
    if (it == windows_.constEnd()) return false;
    it.value()(terminal_, *this);
    return true;
}

void MDIForm1::showChild(QWidget* window) {
    window->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow* sub = area_->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
}

} // namespace zentavo
