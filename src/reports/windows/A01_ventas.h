#pragma once
// Sales by cash desk and day, by ticket and by product, over a period; prints the first two.

#include "connection/terminal_state.h"
#include "reports/sales_report.h"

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

class A01_ventas : public QWidget {
    Q_OBJECT
public:
    explicit A01_ventas(Terminal& terminal, QWidget* parent = nullptr);

    // Controls, as on the form.
    QDateEdit* TEXT1;
    QDateEdit* TEXT2;
    std::map<int, QRadioButton*> Option1; // 50 "Hoy" .. 54 "Por Rango"
    std::map<int, QRadioButton*> Option10; // 0 .. 5: status filter
    std::map<int, QRadioButton*> Option2;  // 0 "Productos", 1 "Detallada", 2 "Resumida "
    QListWidget* List1;
    QCheckBox* Check1;
    std::map<int, QLineEdit*> Text6; // 0: desk typed, 1: its label box
    QPushButton* Command1;
    ReportGrid* grid;
    QToolButton* Picture1;
    QPushButton* sale;
    QPushButton* CancelButton;

    // Events.
    void Form_Activate();
    void Option1_Click(int index);
    void Option10_Click(int index);
    void Option2_Click(int index);
    void List1_Click(QListWidgetItem* item);
    void Command1_Click();
    void grid_RowActivated(int row);
    void Picture1_Click();

    // The ticket detail selection written by the last row opened: date, ticket, desk.
    const TicketDetailSelection& lastDetail() const { return lastDetail_; }
    const SalesTable& table() const { return table_; }

private:
    void runSelectedReport();
    void VENTAS_TAQUILLA();
    void VENTAS_PRODUCTO();
    void ARMA_GRID_VENTAS();
    void ARMA_GRID_PRODUCTOS();
    void LISTA_PRODUCTOS();
    bool readQuery(SalesQuery& query);
    void print(bool detailed);

    Terminal& terminal_;
    int status_ = 0;
    int product_ = 0;
    bool detailed_ = false;
    bool activated_ = false;
    SalesTable table_;
    TicketDetailSelection lastDetail_;
};

} // namespace zentavo::reports
