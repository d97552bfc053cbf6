#include "app/window_list.h"

#include "connection/terminal.h"
#include "connection/windows/MDIForm1.h"
#include "services/windows/A03_TICKETS.h"
#include "services/windows/A04_PAGA.h"
#include "services/windows/A05_ANULA.h"
#include "services/windows/A31_TICKET.h"
#include "services/windows/A32_DUPLICA.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace zentavo {

namespace {

// The sale screen among the main window's children, when it offers the duplication.
duplication::DuplicationHost* findDuplicationHost(MDIForm1& frame) {
    for (QMdiSubWindow* sub : frame.area()->subWindowList())
        if (auto* host = dynamic_cast<duplication::DuplicationHost*>(sub->widget())) return host;
    return nullptr;
}

} // namespace

void registerWindows(MDIForm1& frame) {
    // Ticket services.
    frame.registerWindow(QStringLiteral("A04_PAGA"), [](Terminal& terminal, MDIForm1& f) {
        f.showChild(new A04_PAGA(terminal, statusLineOf(f)));
    });
    frame.registerWindow(QStringLiteral("A05_ANULA"), [](Terminal& terminal, MDIForm1& f) {
        f.showChild(new A05_ANULA(terminal, statusLineOf(f)));
    });
    frame.registerWindow(QStringLiteral("A31_TICKET"),
                         [](Terminal& terminal, MDIForm1& f) { f.showChild(new A31_TICKET(terminal)); });
    frame.registerWindow(QStringLiteral("A03_TICKETS"),
                         [](Terminal& terminal, MDIForm1& f) { f.showChild(new A03_TICKETS(terminal)); });
    frame.registerWindow(QStringLiteral("A32_DUPLICA"), [](Terminal& terminal, MDIForm1& f) {
        if (duplication::DuplicationHost* saleScreen = findDuplicationHost(f))
            DUPLICA_JUGADAS(terminal, *saleScreen, &f);
    });
}

} // namespace zentavo
