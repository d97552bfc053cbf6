#pragma once
// Sales by cash desk and day, by ticket and by product, over a period; prints the first two.

#include "connection/terminal_state.h"
#include "platform/printer.h"
#include "reports/sales_report.h"
#include "reports/windows/period_report_window.h"

class QListWidgetItem;

namespace zentavo::reports {

class A01_ventas : public PeriodReportWindow {
    Q_OBJECT
public:
    explicit A01_ventas(Terminal& terminal, QWidget* parent = nullptr);

    // Controls, as on the form, besides the frame's.
    std::map<int, QRadioButton*> Option10; // 0 .. 5: status filter
    std::map<int, QRadioButton*> Option2;  // 0 "Productos", 1 "Detallada", 2 "Resumida "
    QPushButton* Command1;

    // Events. Option1: 50 .. 53 presets, 54 "Por Rango".
    void Form_Activate() override;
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
    // The printed report of what the grid shows, on the system printer; empty for the products.
    std::vector<PrintedLine> printedReport() const;

private:
    void runSelectedReport();
    void VENTAS_TAQUILLA();
    void VENTAS_PRODUCTO();
    void ARMA_GRID_VENTAS();
    void ARMA_GRID_PRODUCTOS();
    bool readQuery(SalesQuery& query);
    void print(bool detailed);
    QStringList reportLines(const CatalogSettings& settings, const ReportChannel& channel, bool detailed) const;

    int status_ = 0;
    int product_ = 0;
    bool detailed_ = false;
    SalesTable table_;
    TicketDetailSelection lastDetail_;
};

} // namespace zentavo::reports
