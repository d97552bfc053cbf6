/*
 * Maps each window code to the way the main window opens it. MDI child forms are registered with
 * registerForm as a FormDeclaration: a create function, a placement and a frame. Windows that run
 * themselves are registered with registerWindow as an opener function; these are the login, the
 * modal dialogs and the duplication. The form<> and modal<> templates build the common cases.
 * Modal windows get as owner whichever modal window is active, or the main window when none is.
 */
#include "app/window_list.h"

#include "connection/terminal.h"
#include "connection/windows/A00_LOGIN.h"
#include "connection/windows/MDIForm1.h"
#include "connection/windows/form_life_cycle.h"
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


namespace zentavo {

namespace {

// Frames: the close box, minimise and maximise buttons and a border the operator can drag, as a
// window has them unless it says otherwise.
constexpr WindowFrame kUsualFrame{.controlBox = true, .minimizeButton = true, .maximizeButton = true,
                                  .fixedBorder = false};
// A fixed border with the close box only.
constexpr WindowFrame kFixedFrame{.controlBox = true, .minimizeButton = false, .maximizeButton = false,
                                  .fixedBorder = true};
// No control box: no close box, no minimise or maximise button.
constexpr WindowFrame kNoControlBox{.controlBox = false, .minimizeButton = false, .maximizeButton = false,
                                    .fixedBorder = false};
// A fixed border with no buttons at all. The sale screen and DB_08 use it.
constexpr WindowFrame kFixedNoControlBox{.controlBox = false, .minimizeButton = false, .maximizeButton = false,
                                         .fixedBorder = true};

// For these placements the kind alone sets the position, so the rectangle stays empty. Only
// OwnGeometry carries twips.
const WindowPlacement kLikeSaleScreen{.kind = Placement::LikeSaleScreen, .twips = {}};
const WindowPlacement kCentred{.kind = Placement::CentredOwnSize, .twips = {}};
const WindowPlacement kOwnSizeLikeOverview{.kind = Placement::OwnSizeLikeOverview, .twips = {}};
// The rectangle is in twips. For example, the sale screen's ownGeometry(500, 10, 19000, 9800)
// means left 500, top 10, width 19000 and height 9800.
WindowPlacement ownGeometry(int left, int top, int width, int height) {
    return {.kind = Placement::OwnGeometry, .twips = QRect(left, top, width, height)};
}

// The create lambda captures nothing and ignores the main window. It builds Window from the
// terminal and returns the new widget as a bare pointer.
template <typename Window> FormDeclaration form(WindowPlacement placement, WindowFrame frame) {
    return {.create = [](Terminal& terminal, MDIForm1&) -> QWidget* { return new Window(terminal); },
            .placement = placement,
            .frame = frame};
}

// The owner of a modal window: the window the operator is working in.
QWidget* modalOwner(MDIForm1& frame) {
    // If a modal window is already open, the new one is placed over it instead of over the main
    // window.
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return &frame;
}

// A modal window: framed as declared, over the window the operator works in.
template <class Dialog> WindowOpener modal(WindowFrame declared) {
    // The frame is captured by value. The dialog lives on the stack, exec blocks until it closes,
    // and the dialog is destroyed when the opener returns.
    return [declared](Terminal& terminal, MDIForm1& frame) {
        Dialog dialog(terminal, modalOwner(frame));
        decorateDialog(&dialog, declared);
        dialog.exec();
    };
}

// The sale screen among the main window's children, when it offers the duplication.
duplication::DuplicationHost* findDuplicationHost(MDIForm1& frame) {
    // Returns the first MDI child whose widget implements DuplicationHost, or null when none is
    // open.
    for (QMdiSubWindow* sub : frame.area()->subWindowList())
        if (auto* host = dynamic_cast<duplication::DuplicationHost*>(sub->widget())) return host;
    return nullptr;
}

} // namespace

void registerWindows(MDIForm1& frame) {
    // The login is opened through its own static open function, not as a declared form.
    frame.registerWindow(QStringLiteral("A00_LOGIN"), &A00_LOGIN::open);
    // The sale screen: 19000 x 9800 twips at top 10, left 500; no control box, fixed border.
    frame.registerForm(QStringLiteral("A00_NewTak"),
                       form<A00_NewTak>(ownGeometry(500, 10, 19000, 9800), kFixedNoControlBox));
    frame.registerForm(QStringLiteral("A10_PARAM"), form<A10_PARAM>(kLikeSaleScreen, kFixedFrame));
    frame.registerForm(QStringLiteral("TAQ20"), form<TAQ20>(kCentred, kFixedFrame));

    using namespace reports;
    frame.registerForm(QStringLiteral("A01_ventas"), form<A01_ventas>(kLikeSaleScreen, kUsualFrame));
    frame.registerForm(QStringLiteral("a02_resultados"), form<a02_resultados>(kLikeSaleScreen, kUsualFrame));
    frame.registerForm(QStringLiteral("A00_TAK_CUADRE"), form<A00_TAK_CUADRE>(kLikeSaleScreen, kUsualFrame));
    frame.registerForm(QStringLiteral("A06_GANADORES"), form<A06_GANADORES>(kLikeSaleScreen, kUsualFrame));
    frame.registerForm(QStringLiteral("BANCA20"), form<BANCA20>(ownGeometry(10, 10, 18250, 10350), kUsualFrame));
    frame.registerForm(QStringLiteral("BANCA20_rul"),
                       form<BANCA20_rul>(ownGeometry(200, 200, 20000, 9800), kUsualFrame));

    using namespace messages;
    // TAQ22 is shown through a function and not as a dialog class, but it uses the same owner rule
    // as the modal windows.
    frame.registerWindow(QStringLiteral("TAQ22"), [](Terminal& terminal, MDIForm1& f) {
        showTAQ22(terminal, modalOwner(f));
    });
    frame.registerForm(QStringLiteral("TAQ23"), form<TAQ23>(kOwnSizeLikeOverview, kNoControlBox));
    frame.registerWindow(QStringLiteral("TAQ24"), modal<TAQ24>(kFixedFrame));
    frame.registerWindow(QStringLiteral("TAQ25"), modal<TAQ25>(kNoControlBox));
    frame.registerWindow(QStringLiteral("DB_08"), modal<DB_08>(kFixedNoControlBox));

    // Ticket services: payment and cancellation write the sale screen's status line.
    frame.registerForm(QStringLiteral("A04_PAGA"),
                       {.create = [](Terminal& terminal, MDIForm1& f) -> QWidget* {
                            // These two cannot use form<>. They are built with the status line
                            // taken from the main window, in addition to the terminal.
                            return new A04_PAGA(terminal, statusLineOf(f));
                        },
                        .placement = kLikeSaleScreen,
                        .frame = kUsualFrame});
    frame.registerForm(QStringLiteral("A05_ANULA"),
                       {.create = [](Terminal& terminal, MDIForm1& f) -> QWidget* {
                            return new A05_ANULA(terminal, statusLineOf(f));
                        },
                        .placement = kLikeSaleScreen,
                        .frame = kUsualFrame});
    frame.registerForm(QStringLiteral("A31_TICKET"), form<A31_TICKET>(kLikeSaleScreen, kUsualFrame));
    frame.registerForm(QStringLiteral("A03_TICKETS"), form<A03_TICKETS>(kLikeSaleScreen, kUsualFrame));
    frame.registerWindow(QStringLiteral("A32_DUPLICA"), [](Terminal& terminal, MDIForm1& f) {
        // If no open window offers duplication, A32_DUPLICA does nothing.
        if (duplication::DuplicationHost* saleScreen = findDuplicationHost(f))
            DUPLICA_JUGADAS(terminal, *saleScreen, &f);
    });
}

} // namespace zentavo
