#pragma once
// TAQ22: one bank message (WMsgNumero, WMsgFecha, WMsgTexto), shown modally. Closing it marks
// the message read; "Responder" marks it read and opens TAQ25 for a new message. A message
// carrying the stop mark is marked read and ends the program as it loads.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace zentavo {
struct Terminal;
}

namespace zentavo::messages {

class TAQ22 : public QDialog {
    Q_OBJECT
public:
    explicit TAQ22(Terminal& terminal, QWidget* parent = nullptr);
    ~TAQ22() override;

    QPlainTextEdit* RTB1;
    QPushButton* RESPONDER;
    QPushButton* SALIR;

    void RESPONDER_Click();
    void SALIR_Click();

    // Esc: SALIR is the cancel button.
    void reject() override;

private:
    void Form_Load();
    void Form_Terminate();
    // MARCA_LEIDO, a failure reported.
    void marcaLeido();

    Terminal& terminal_;
};

// Shows TAQ22 modally over parent, unless its load ended the program.
void showTAQ22(Terminal& terminal, QWidget* parent);

} // namespace zentavo::messages
