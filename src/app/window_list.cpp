#include "app/window_list.h"

#include "connection/terminal.h"
#include "connection/windows/A00_LOGIN.h"
#include "connection/windows/MDIForm1.h"
#include "desk/windows/TAQ20.h"
#include "messages/windows/DB_08.h"
#include "messages/windows/TAQ22.h"
#include "messages/windows/TAQ23.h"
#include "messages/windows/TAQ24.h"
#include "messages/windows/TAQ25.h"
#include "messages/windows/message_window.h"
#include "printing/windows/A10_PARAM.h"
#include "reports/windows/A00_TAK_CUADRE.h"
#include "reports/windows/A01_ventas.h"
#include "reports/windows/A06_GANADORES.h"
#include "reports/windows/BANCA20.h"
#include "reports/windows/BANCA20_rul.h"
#include "reports/windows/a02_resultados.h"
#include "sale/windows/A00_NewTak.h"
#include "services/windows/A03_TICKETS.h"
#include "services/windows/A04_PAGA.h"
#include "services/windows/A05_ANULA.h"
#include "services/windows/A31_TICKET.h"
#include "services/windows/A32_DUPLICA.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>

namespace zentavo {

namespace {

// A child window that places itself.
template <typename Window> WindowOpener child() {
    return [](Terminal& terminal, MDIForm1& frame) { frame.showChild(new Window(terminal)); };
}

// A child window centred horizontally in the frame, one fifth of the free height from the top.
template <typename Window> WindowOpener placed() {
    return [](Terminal& terminal, MDIForm1& frame) {
        auto* window = new Window(terminal);
        frame.showChild(window);
        QWidget* sub = window->parentWidget();
        const QSize area = frame.area()->viewport()->size();
        sub->adjustSize();
        sub->move(std::max((area.width() - sub->width()) / 2, 0), std::max((area.height() - sub->height()) / 5, 0));
    };
}

// The owner of a modal window: the window the operator is working in.
QWidget* modalOwner(MDIForm1& frame) {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return &frame;
}

template <class Dialog> void showModal(Terminal& terminal, MDIForm1& frame) {
    Dialog dialog(terminal, modalOwner(frame));
    dialog.exec();
}

// The sale screen among the main window's children, when it offers the duplication.
duplication::DuplicationHost* findDuplicationHost(MDIForm1& frame) {
    for (QMdiSubWindow* sub : frame.area()->subWindowList())
        if (auto* host = dynamic_cast<duplication::DuplicationHost*>(sub->widget())) return host;
    return nullptr;
}

} // namespace

void registerWindows(MDIForm1& frame) {
    frame.registerWindow(QStringLiteral("A00_LOGIN"), &A00_LOGIN::open);
    // The sale screen stays open for the whole run: opening it again brings it forward.
    frame.registerWindow(QStringLiteral("A00_NewTak"), [](Terminal& terminal, MDIForm1& mainWindow) {
        for (QMdiSubWindow* open : mainWindow.area()->subWindowList()) {
            if (qobject_cast<A00_NewTak*>(open->widget())) {
                mainWindow.area()->setActiveSubWindow(open);
                return;
            }
        }
        auto* screen = new A00_NewTak(terminal);
        mainWindow.showChild(screen);
        screen->placeInMainWindow();
    });
    frame.registerWindow(QStringLiteral("A10_PARAM"), placed<A10_PARAM>());
    frame.registerWindow(QStringLiteral("TAQ20"), placed<TAQ20>());
    frame.registerWindow(QStringLiteral("A01_ventas"), child<reports::A01_ventas>());
    frame.registerWindow(QStringLiteral("a02_resultados"), child<reports::a02_resultados>());
    frame.registerWindow(QStringLiteral("A00_TAK_CUADRE"), child<reports::A00_TAK_CUADRE>());
    frame.registerWindow(QStringLiteral("BANCA20"), child<reports::BANCA20>());
    frame.registerWindow(QStringLiteral("A06_GANADORES"), child<reports::A06_GANADORES>());
    frame.registerWindow(QStringLiteral("BANCA20_rul"), child<reports::BANCA20_rul>());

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

    // Ticket services: payment and cancellation write the sale screen's status line.
    frame.registerWindow(QStringLiteral("A04_PAGA"), [](Terminal& terminal, MDIForm1& f) {
        f.showChild(new A04_PAGA(terminal, statusLineOf(f)));
    });
    frame.registerWindow(QStringLiteral("A05_ANULA"), [](Terminal& terminal, MDIForm1& f) {
        f.showChild(new A05_ANULA(terminal, statusLineOf(f)));
    });
    frame.registerWindow(QStringLiteral("A31_TICKET"), child<A31_TICKET>());
    frame.registerWindow(QStringLiteral("A03_TICKETS"), child<A03_TICKETS>());
    frame.registerWindow(QStringLiteral("A32_DUPLICA"), [](Terminal& terminal, MDIForm1& f) {
        if (duplication::DuplicationHost* saleScreen = findDuplicationHost(f))
            DUPLICA_JUGADAS(terminal, *saleScreen, &f);
    });
}

} // namespace zentavo
