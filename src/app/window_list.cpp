#include "app/window_list.h"

#include "connection/windows/A00_LOGIN.h"
#include "connection/windows/MDIForm1.h"
#include "reports/windows/A00_TAK_CUADRE.h"
#include "reports/windows/A01_ventas.h"
#include "reports/windows/A06_GANADORES.h"
#include "reports/windows/BANCA20.h"
#include "reports/windows/BANCA20_rul.h"
#include "reports/windows/a02_resultados.h"

namespace zentavo {

namespace {

template <typename Window>
WindowOpener child() {
    return [](Terminal& terminal, MDIForm1& frame) { frame.showChild(new Window(terminal)); };
}

} // namespace

void registerWindows(MDIForm1& frame) {
    frame.registerWindow(QStringLiteral("A00_LOGIN"), &A00_LOGIN::open);
    frame.registerWindow(QStringLiteral("A01_ventas"), child<reports::A01_ventas>());
    frame.registerWindow(QStringLiteral("a02_resultados"), child<reports::a02_resultados>());
    frame.registerWindow(QStringLiteral("A00_TAK_CUADRE"), child<reports::A00_TAK_CUADRE>());
    frame.registerWindow(QStringLiteral("BANCA20"), child<reports::BANCA20>());
    frame.registerWindow(QStringLiteral("A06_GANADORES"), child<reports::A06_GANADORES>());
    frame.registerWindow(QStringLiteral("BANCA20_rul"), child<reports::BANCA20_rul>());
}

} // namespace zentavo
