#pragma once
// The life cycle every window of the terminal shares, carried out here and nowhere else:
//   - its activation routine runs when it is first shown and again each time it becomes the
//     active child of the main window (a message box or a dialog of its own does not count);
//   - closing it by any of its ways closes the frame around it inside the main window too;
//   - its frame (close box, minimise and maximise buttons, border) and its place are the ones
//     it declares (see connection/window_layout.h);
//   - a notice line shows its whole text, in a smaller font or on more lines when it is long.

#include "connection/window_layout.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QLabel;
class QLineEdit;
class QMdiSubWindow;
class QWidget;

namespace zentavo {

// A window's Activate event. Created by the window (it lives as the window's child), it runs
// `load` then `activate` at the first show, and `activate` whenever the window becomes the
// active child of the main window again after another one was.
class FormActivation : public QObject {
    Q_OBJECT
public:
    FormActivation(QWidget* window, std::function<void()> load, std::function<void()> activate);
    FormActivation(QWidget* window, std::function<void()> activate) : FormActivation(window, {}, std::move(activate)) {}

    // The activation of a window, or null when it has none.
    static FormActivation* of(const QWidget* window);
    // Runs the activation routine now (a loaded window opened again while it is in front).
    void activateAgain();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();
    QWidget* window_;
    std::function<void()> load_;
    std::function<void()> activate_;
    bool shown_ = false;
    bool attached_ = false;
    const QMdiSubWindow* lastActive_ = nullptr;
};

// The frame of a window inside the main window's area.
void decorateSubWindow(QMdiSubWindow* frame, const WindowFrame& declared);
// A top-level window (a dialog): its border and buttons as declared.
void decorateDialog(QWidget* dialog, const WindowFrame& declared);
// Puts the frame where the declaration says, in its area; `saleScreen` is WAnchoVentana x
// WAltoVentana in twips (0 before the sale screen has loaded).
void placeSubWindow(QMdiSubWindow* frame, const WindowPlacement& placement, double saleWidthTwips,
                    double saleHeightTwips);
// When the window inside `frame` closes (its exit button, Esc, "Salir", a close() of its own),
// the frame closes too, so nothing is left on the screen.
void closeFrameWithWindow(QMdiSubWindow* frame);

// Notice lines: the whole text shown; the font is made smaller (never under `minimumPoints`)
// when the text is longer than the line; a label wraps when even that is not enough. The
// first call remembers the line's own font size as the largest.
void showNotice(QLineEdit* line, const QString& text, double minimumPoints = 7);
void showNotice(QLabel* line, const QString& text, double minimumPoints = 7);

// Buttons, check boxes, labels and frame titles of a window whose text is wider than the place
// the window gives them (its fonts are not the ones its sizes were chosen for) are written in a
// smaller font, so that no text is cut.
void fitTexts(QWidget* window, double minimumPoints = 6);

} // namespace zentavo

namespace zentavo {

// Keeps the keyboard on the terminal's windows where no window manager does it: a dialog or
// message box that shows is made the active window, and when it goes the main window is made
// active again, its last focused control getting the keyboard back. Lives as long as `mainWindow`.
void keepKeyboardFocus(QWidget* mainWindow);

} // namespace zentavo
