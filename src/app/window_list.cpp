#include "app/window_list.h"

#include "connection/windows/MDIForm1.h"
#include "sale/windows/A00_NewTak.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace zentavo {

void registerWindows(MDIForm1& mainWindow) {
    // The sale screen stays open for the whole run: opening it again brings it forward.
    mainWindow.registerWindow(QStringLiteral("A00_NewTak"), [](Terminal& terminal, MDIForm1& frame) {
        for (QMdiSubWindow* open : frame.area()->subWindowList()) {
            if (qobject_cast<A00_NewTak*>(open->widget())) {
                frame.area()->setActiveSubWindow(open);
                return;
            }
        }
        auto* screen = new A00_NewTak(terminal);
        frame.showChild(screen);
        screen->placeInMainWindow();
    });
}

} // namespace zentavo
