#pragma once
// TAQ24: the agency's messages to the bank, listed again each time the window becomes active.
// "Incluir" writes a new one, "Modificar" (or a double click) replaces the chosen one, and
// "Eliminar" deletes it after the confirmation of DB_08.

#include <QDialog>

class QPushButton;
class QTableWidget;

namespace zentavo {
struct Terminal;
}

namespace zentavo::messages {

class TAQ24 : public QDialog {
    Q_OBJECT
public:
    explicit TAQ24(Terminal& terminal, QWidget* parent = nullptr);

    QTableWidget* GRID;
    QPushButton* NUEVO;
    QPushButton* Modificar;
    QPushButton* ELIMINAR;
    QPushButton* SALIR;

    void Form_Activate();
    void NUEVO_Click();
    void Modificar_Click();
    void ELIMINAR_Click();
    void SALIR_Click();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Opens a window modally over this one; this one is active again when it returns.
    void openModal(const QString& code);

    Terminal& terminal_;
};

} // namespace zentavo::messages
