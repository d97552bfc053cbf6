#pragma once
// The main window: a maximised frame in which every other window of the terminal opens as a child.

#include <QMainWindow>

class QMdiArea;

namespace zentavo {

struct Terminal;

class MDIForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit MDIForm1(Terminal& terminal, QWidget* parent = nullptr);

    // The area that holds the child windows.
    QMdiArea* area() const { return area_; }

private:
    Terminal& terminal_;
    QMdiArea* area_;
};

} // namespace zentavo
