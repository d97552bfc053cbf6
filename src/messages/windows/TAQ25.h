#pragma once
// TAQ25: writes one message to the bank. With WMsgNuevo it starts empty and sends a new
// message; without, it opens on message WMsgNumero (WMsgTexto) and sends the text in its place.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace zentavo {
struct Terminal;
}

namespace zentavo::messages {

class TAQ25 : public QDialog {
    Q_OBJECT
public:
    explicit TAQ25(Terminal& terminal, QWidget* parent = nullptr);

    QPlainTextEdit* RTB1;
    QPushButton* ENVIAR;
    QPushButton* SALIR;

    void ENVIAR_Click();
    void SALIR_Click();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();
    void Form_Activate();

    Terminal& terminal_;
};

} // namespace zentavo::messages
