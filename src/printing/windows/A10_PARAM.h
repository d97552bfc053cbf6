#pragma once
// A10_PARAM: the desk's print and control parameters (print channel, feed lines, ticket
// comment, days a ticket stays payable, cash control, sold-out plays). Read from the server
// when the window is first shown; "Actualizar" saves them and sets them in the running
// terminal at once; "Salir" leaves them as they were.

#include <QWidget>

#include <functional>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace zentavo {

struct Terminal;

class A10_PARAM : public QWidget {
    Q_OBJECT
public:
    explicit A10_PARAM(Terminal& terminal, QWidget* parent = nullptr);

    QLineEdit* saltos = nullptr;
    QCheckBox* XAGOTADAS = nullptr;
    QCheckBox* efectivo = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text3 = nullptr;
    QLineEdit* vigente = nullptr;
    QListWidget* List1 = nullptr;
    QPushButton* PROCESAR = nullptr;
    QPushButton* fuera = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LEE_PARAMETROS();
    void List1_Click(QListWidgetItem* item);
    void PROCESAR_Click();
    void fuera_Click();
    // A failed server call, told to the operator; false when there was one.
    bool run(const std::function<void()>& call);

    Terminal& terminal_;
};

} // namespace zentavo
