#pragma once
// TAQ23: every message the agency received from the bank, listed again each time the window
// becomes active; "Ver Mensaje" (or a double click) opens the chosen one in TAQ22.

#include <QWidget>

class QPushButton;
class QTableWidget;

namespace zentavo {
struct Terminal;
}

namespace zentavo::messages {

class TAQ23 : public QWidget {
    Q_OBJECT
public:
    explicit TAQ23(Terminal& terminal, QWidget* parent = nullptr);

    QTableWidget* GRID;
    QPushButton* VER_MENSAJE;
    QPushButton* SALIR;

    void Form_Activate();
    void VER_MENSAJE_Click();
    void SALIR_Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Terminal& terminal_;
};

} // namespace zentavo::messages
