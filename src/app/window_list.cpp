#include "app/window_list.h"

#include "connection/terminal.h"
#include "connection/windows/MDIForm1.h"
#include "desk/windows/TAQ20.h"
#include "printing/windows/A10_PARAM.h"
#include "reports/windows/A00_TAK_CUADRE.h"
#include "reports/windows/A01_ventas.h"
#include "reports/windows/A06_GANADORES.h"
#include "reports/windows/BANCA20.h"
#include "reports/windows/BANCA20_rul.h"
#include "reports/windows/a02_resultados.h"
#include "services/windows/A03_TICKETS.h"
#include "services/windows/A04_PAGA.h"
#include "services/windows/A05_ANULA.h"
#include "services/windows/A31_TICKET.h"
#include "services/windows/A32_DUPLICA.h"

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

// The sale screen among the main window's children, when it offers the duplication.
duplication::DuplicationHost* findDuplicationHost(MDIForm1& frame) {
    for (QMdiSubWindow* sub : frame.area()->subWindowList())
        if (auto* host = dynamic_cast<duplication::DuplicationHost*>(sub->widget())) return host;
    return nullptr;
}

} // namespace

void registerWindows(MDIForm1& frame) {
    frame.registerWindow(QStringLiteral("A10_PARAM"), placed<A10_PARAM>());
    frame.registerWindow(QStringLiteral("TAQ20"), placed<TAQ20>());
    frame.registerWindow(QStringLiteral("A01_ventas"), child<reports::A01_ventas>());
    frame.registerWindow(QStringLiteral("a02_resultados"), child<reports::a02_resultados>());
    frame.registerWindow(QStringLiteral("A00_TAK_CUADRE"), child<reports::A00_TAK_CUADRE>());
    frame.registerWindow(QStringLiteral("BANCA20"), child<reports::BANCA20>());
    frame.registerWindow(QStringLiteral("A06_GANADORES"), child<reports::A06_GANADORES>());
    frame.registerWindow(QStringLiteral("BANCA20_rul"), child<reports::BANCA20_rul>());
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
