#include "app/window_list.h"

#include "connection/windows/A00_LOGIN.h"
#include "connection/windows/MDIForm1.h"

namespace zentavo {

void registerWindows(MDIForm1& frame) {
    frame.registerWindow(QStringLiteral("A00_LOGIN"), &A00_LOGIN::open);
}

} // namespace zentavo
