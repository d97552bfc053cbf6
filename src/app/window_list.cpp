#include "app/window_list.h"

#include "connection/windows/MDIForm1.h"
#include "messages/windows/DB_08.h"
#include "messages/windows/TAQ22.h"
#include "messages/windows/TAQ23.h"
#include "messages/windows/TAQ24.h"
#include "messages/windows/TAQ25.h"
#include "messages/windows/message_window.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace zentavo {

namespace {

// The owner of a modal window: the window the operator is working in.
QWidget* modalOwner(MDIForm1& frame) {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return &frame;
}

template <class Dialog> void showModal(Terminal& terminal, MDIForm1& frame) {
    Dialog dialog(terminal, modalOwner(frame));
    dialog.exec();
}

} // namespace

void registerWindows(MDIForm1& frame) {
    using namespace messages;
    frame.registerWindow(QStringLiteral("TAQ22"),
                         [](Terminal& terminal, MDIForm1& f) { showTAQ22(terminal, modalOwner(f)); });
    frame.registerWindow(QStringLiteral("TAQ23"), [](Terminal& terminal, MDIForm1& f) {
        auto* window = new TAQ23(terminal);
        f.showChild(window);
        auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget());
        // No control box: "Salir" or Esc close it.
        sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        sub->show();
        sub->move(ownerPlacement(f.area()->viewport()->size(), sub->size()));
        // The list is read again each time the window becomes active.
        QObject::connect(f.area(), &QMdiArea::subWindowActivated, window,
                         [window, sub](QMdiSubWindow* active) {
                             if (active == sub) window->Form_Activate();
                         });
        if (f.area()->activeSubWindow() == sub) window->Form_Activate();
    });
    frame.registerWindow(QStringLiteral("TAQ24"), showModal<TAQ24>);
    frame.registerWindow(QStringLiteral("TAQ25"), showModal<TAQ25>);
    frame.registerWindow(QStringLiteral("DB_08"), showModal<DB_08>);
}

} // namespace zentavo
