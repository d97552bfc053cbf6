#pragma once
// What a window manager draws around a top-level window. Qt asks for "no buttons" in a way
// some window managers read only as "not closable", drawing the minimise and maximise buttons
// anyway; here the title-bar decorations are asked for plainly.

class QWidget;

namespace zentavo {

// A title and a border, without minimise and maximise buttons (and without the window menu
// when there is no control box). Nothing happens where the display is not an X server.
void askForTitleOnly(QWidget* window, bool controlBox);

} // namespace zentavo
