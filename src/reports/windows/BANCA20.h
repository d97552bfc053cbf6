/*
 * Declares the monthly account statement window. Form_Activate puts today's year and month in the
 * boxes and runs ESTADO_CUENTA, which reads the previous balance and the month's figures into
 * GridDet.
 */
#pragma once
// The vendor's monthly account statement, day by day, with the running balance.

#include "reports/account_statement.h"

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace zentavo {
struct Terminal;
}

namespace zentavo::reports {

class ReportGrid;

class BANCA20 : public QWidget {
    Q_OBJECT
public:
    explicit BANCA20(Terminal& terminal, QWidget* parent = nullptr);

    QLineEdit* Text2; // year
    QLineEdit* Text3; // month
    QLineEdit* Text4;
    QLineEdit* Text6;
    QLineEdit* Text5; // previous balance
    QPushButton* restodo;
    QPushButton* RESUMIDO;
    QPushButton* Command1;
    ReportGrid* GridDet;

    void Form_Activate();
    void ESTADO_CUENTA();
    void restodo_Click();
    void RESUMIDO_Click();

    double previousBalance() const { return previousBalance_; }

private:
    void SALDO_ANTERIOR(const QString& agency, int year, int month);
    void ARMA_GRID_CUENTA(int year, int month);

    Terminal& terminal_;
    // Set by SALDO_ANTERIOR from the previous period's Monto_Saldo, or 0 when no row comes back.
    // CALCULA_SALDOS starts from it.
    double previousBalance_ = 0;
};

} // namespace zentavo::reports
