/*
 * Replaces a top-level window's _MOTIF_WM_HINTS property on an X server, so the window manager
 * draws a title and border and allows moving and resizing; close and the window menu are added
 * only when controlBox is set.
 */
#include "platform/windows/window_decorations.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef ZENTAVO_HAVE_XCB
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#endif

namespace zentavo {

void askForTitleOnly([[maybe_unused]] QWidget* window, [[maybe_unused]] bool controlBox) {
#ifdef ZENTAVO_HAVE_XCB
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Without an X11 connection, or for a child widget, the call does nothing.
    if (!x11 || !x11->connection() || !window->isWindow()) return;
    xcb_connection_t* connection = x11->connection();
    static const char name[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (!atom) return;
    // flags: functions and decorations given; functions: resize, move (and close);
    // decorations: border, title (and the window menu).
    constexpr std::uint32_t functionsAndDecorations = 1u | 2u;
    const std::uint32_t functions = 2u | 4u | (controlBox ? 32u : 0u);
    const std::uint32_t decorations = 2u | 8u | (controlBox ? 16u : 0u);
    const std::array<std::uint32_t, 5> hints = {functionsAndDecorations, functions, decorations, 0, 0};
    // winId() creates the native window if there is none yet, so the property has a window to go
    // on.
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom->atom, atom->atom, 32,
                        static_cast<std::uint32_t>(hints.size()), hints.data());
    xcb_flush(connection);
    // xcb allocates the atom reply and the caller frees it; it is not needed once the property
    // change is queued and flushed.
    std::free(atom);
#endif
}

} // namespace zentavo
