#pragma once
// The main window: a maximised frame in which every other window of the terminal opens as a child.

#include <QHash>
#include <QMainWindow>

#include <functional>

class QMdiArea;

namespace zentavo {

struct Terminal;
class MDIForm1;

// How a window of the terminal is opened: builds it and shows it (as a child of the frame's
// area, or modal), given the Terminal context and the frame.
using WindowOpener = std::function<void(Terminal&, MDIForm1&)>;

class MDIForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit MDIForm1(Terminal& terminal, QWidget* parent = nullptr);
    ~MDIForm1() override;

    // The area that holds the child windows.
    QMdiArea* area() const { return area_; }

    // The windows the terminal can open by code; Terminal::openWindow goes through here.
    void registerWindow(const QString& code, WindowOpener opener);
    bool openWindow(const QString& code);

    // Shows a window as a child of the area, deleted when it closes.
    void showChild(QWidget* window);

private:
    Terminal& terminal_;
    QMdiArea* area_;
    QHash<QString, WindowOpener> windows_;
};

} // namespace zentavo
