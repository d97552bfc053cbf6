#pragma once
// The desk's daily cash control: what it sold, who paid the prizes, and its cash balance.

#include "reports/cash_control.h"

#include <QWidget>

#include <map>

class QDateEdit;
class QLineEdit;
class QPushButton;

namespace zentavo {
struct Terminal;
}

namespace zentavo::reports {

class ReportGrid;

class A00_TAK_CUADRE : public QWidget {
    Q_OBJECT
public:
    explicit A00_TAK_CUADRE(Terminal& terminal, QWidget* parent = nullptr);

    QDateEdit* text3;
    QDateEdit* TEXT2;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* fiuera;
    ReportGrid* grid;
    std::map<int, QLineEdit*> Text1; // 0: the balance, 2: the balance line

    void Form_Activate();
    void CUADRE_CAJA();

private:
    void ARMA_GRID_CUADRE();

    Terminal& terminal_;
};

} // namespace zentavo::reports
