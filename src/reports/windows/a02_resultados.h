#pragma once
// The agency's result with the house over a period, by day and desk or by product, and the
// printed cash balance.

#include "platform/printer.h"
#include "reports/results_report.h"
#include "reports/windows/period_report_window.h"

class QListWidgetItem;

namespace zentavo::reports {

class a02_resultados : public PeriodReportWindow {
    Q_OBJECT
public:
    explicit a02_resultados(Terminal& terminal, QWidget* parent = nullptr);

    // Controls, as on the form, besides the frame's.
    std::map<int, QRadioButton*> Option2; // 0 "Por Fecha Global", 1 "Por Fecha y Caja", 2 "Por Productos"
    QPushButton* RUN;

    // Events. Option1: 50 .. 54 presets, 100 "Por Rango".
    void Form_Activate() override;
    void Option1_Click(int index);
    void Option2_Click(int index);
    void List1_Click(QListWidgetItem* item);
    void Check1_Click();
    void RUN_Click();
    void Picture1_Click();

    const ResultsTable& table() const { return table_; }
    // The printed cash balance of what the grid shows, on the system printer.
    std::vector<PrintedLine> printedReport() const;

private:
    void RESULTADOS();
    void ARMA_GRID_RESULTADOS();

    ResultsKind kind_ = ResultsKind::FechaCaja;
    int product_ = 0;
    ResultsTable table_;
};

} // namespace zentavo::reports
