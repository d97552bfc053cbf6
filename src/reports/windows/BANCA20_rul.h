#pragma once
// The two-product account statement: the accounting database's day-by-day statement, and the
// roulette sales of the terminal's own database.

#include <QWidget>

class QLineEdit;
class QLabel;
class QPushButton;

namespace zentavo {
struct Terminal;
}

namespace zentavo::reports {

class ReportGrid;
struct AmountGrid;

class BANCA20_rul : public QWidget {
    Q_OBJECT
public:
    explicit BANCA20_rul(Terminal& terminal, QWidget* parent = nullptr);

    QLineEdit* Text2; // year
    QLineEdit* Text3; // month
    QPushButton* CONSULTAR;
    QPushButton* procesar;
    QPushButton* SALIR;
    QPushButton* Command1; // "Ver Ruletas"
    QPushButton* Command2; // "Ver Tramal"
    QLineEdit* Text1;      // previous balance
    QLabel* Text4;         // "--PROCESANDO INFORMACION--"
    ReportGrid* grid;
    ReportGrid* GRID2;

    void Form_Activate();
    void CUENTA_DOS_PRODUCTOS();
    void procesar_Click();

private:
    void CARGA_DOS_PRODUCTOS(int year, int month);
    void readAccounting(const QString& period, AmountGrid& main);
    void readRoulette(const QString& period, AmountGrid& roulette);

    Terminal& terminal_;
    double previousBalance_ = 0;
    bool activated_ = false;
};

} // namespace zentavo::reports
