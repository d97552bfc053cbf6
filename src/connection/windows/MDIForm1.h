#pragma once
// The main window: a maximised frame in which every other window of the terminal opens as a
// child. Its menu bar reaches the sale screen, the ticket services, the reports, the messages
// and the desk tools; its caption is the terminal's status line, rewritten every second by
// Timer1 once the login is over. Closing it ends the program.

#include "connection/window_layout.h"

#include <QHash>
#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QMdiArea;
class QMenu;
class QMdiSubWindow;

namespace zentavo {

struct Terminal;
class MDIForm1;
class Timer;

// How a window of the terminal is opened: builds it and shows it (as a child of the frame's
// area, or modal), given the Terminal context and the frame.
using WindowOpener = std::function<void(Terminal&, MDIForm1&)>;

// A child window as it declares itself: how it is built (null: it refused to load), where it
// stands and what frame it gets. The main window carries out its life cycle: one copy at a time
// (opening a loaded window brings it forward and runs its activation again), placed and framed
// as declared, its frame closed with it.
struct FormDeclaration {
    std::function<QWidget*(Terminal&, MDIForm1&)> create;
    WindowPlacement placement;
    WindowFrame frame;
};

class MDIForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit MDIForm1(Terminal& terminal, QWidget* parent = nullptr);
    ~MDIForm1() override;

    // The area that holds the child windows.
    QMdiArea* area() const { return area_; }

    // The windows the terminal can open by code; Terminal::openWindow goes through here.
    void registerWindow(const QString& code, WindowOpener opener);
    void registerForm(const QString& code, FormDeclaration form);
    bool openWindow(const QString& code);

    // The loaded child window of that code, or null.
    QMdiSubWindow* loadedForm(const QString& code) const;

    // Shows a window as a child of the area, deleted when it closes; its frame closes with it.
    QMdiSubWindow* showChild(QWidget* window);

    // The main window on the whole screen and in front, with or without a window manager.
    void showOnWholeScreen();

    // The four top menus (all but "Salir"): disabled while the login window is open.
    void setMenusEnabled(bool enabled);
    // A top menu ("PRO", "REPORTES1", "OTRAS1", "OTYROS", "Salida") or an item ("TAQUILLA",
    // "CALCULADORA", ...) by its name; null for an unknown name.
    QMenu* menu(const QString& name) const;
    QAction* item(const QString& name) const;

    // Timer1: the running clock and the caption (1 s). Timer2: the bank's message poll (10 s),
    // switched off by the login.
    std::unique_ptr<Timer> Timer1;
    std::unique_ptr<Timer> Timer2;

    void Timer1_Timer();
    void Timer2_Timer();
    void CALCULADORA_Click();
    void CANALIZAR_Click();
    void Salir_Click();

    // Ends the desk's session (Terminal::endSession): once control is back in the event loop,
    // every child window closes (a modal window first), the connection is dropped, the menus are
    // disabled and the login window opens again, as at start-up. Asking again before then does
    // nothing more.
    void endSession();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void openForm(const QString& code, const FormDeclaration& form);
    void bringForward(QMdiSubWindow* loaded);
    QMenu* addMenu(const QString& name, const QString& caption);
    // An item after a separator; a hidden item gets none.
    QAction* addItem(QMenu* menu, const QString& name, const QString& caption, int key,
                     std::function<void()> action, bool visible = true);

    Terminal& terminal_;
    QMdiArea* area_;
    QHash<QString, WindowOpener> windows_;
    QHash<QString, FormDeclaration> forms_;
    QHash<QString, QMenu*> menus_;
    QHash<QString, QAction*> items_;
    bool leaving_ = false;
    bool polling_ = false;
    bool endingSession_ = false;

    void closeSession();
};

} // namespace zentavo
