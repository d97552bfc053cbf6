#pragma once
// The agency's result with the house over a period, by day and desk or by product, and the
// printed cash balance.

#include "reports/results_report.h"

#include <QWidget>

#include <map>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace zentavo {
struct Terminal;
}

namespace zentavo::reports {

class ReportGrid;

class a02_resultados : public QWidget {
    Q_OBJECT
public:
    explicit a02_resultados(Terminal& terminal, QWidget* parent = nullptr);

    QDateEdit* TEXT1;
    QDateEdit* TEXT2;
    std::map<int, QRadioButton*> Option1; // 50 .. 54 presets, 100 "Por Rango"
    std::map<int, QRadioButton*> Option2; // 0 "Por Fecha Global", 1 "Por Fecha y Caja", 2 "Por Productos"
    QListWidget* List1;
    QCheckBox* Check1;
    std::map<int, QLineEdit*> Text6;
    QPushButton* RUN;
    ReportGrid* grid;
    QToolButton* Picture1;
    QPushButton* sale;
    QPushButton* CancelButton;

    void Form_Activate();
    void Option1_Click(int index);
    void Option2_Click(int index);
    void List1_Click(QListWidgetItem* item);
    void Check1_Click();
    void RUN_Click();
    void Picture1_Click();

    const ResultsTable& table() const { return table_; }

private:
    void RESULTADOS();
    void ARMA_GRID_RESULTADOS();

    Terminal& terminal_;
    ResultsKind kind_ = ResultsKind::FechaCaja;
    int product_ = 0;
    bool activated_ = false;
    ResultsTable table_;
};

} // namespace zentavo::reports
