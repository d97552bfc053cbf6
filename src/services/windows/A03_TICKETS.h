#pragma once
// A03_TICKETS: the tickets this cash desk sold on a day, the plays of the one picked, and the
// printed "Reporte de Tickets Emitidos".

#include "platform/printer.h"
#include "services/ticket_query.h"
#include "services/windows/service_window.h"

class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace zentavo {

class A03_TICKETS : public ServiceWindow {
    Q_OBJECT
public:
    explicit A03_TICKETS(Terminal& terminal, QWidget* parent = nullptr);

    void Form_Activate() override;

    QDateEdit* TEXT2;
    QTableWidget* GRID1;
    QLineEdit* Text1;
    QTableWidget* grid;
    QLineEdit* Text3;
    QLineEdit* Text4;
    QPushButton* IMPRIMIR;
    QPushButton* SALIR;

    void TEXT2_Change();
    void GRID1_DblClick();
    void IMPRIMIR_Click();

    // "Reporte de Tickets Emitidos" of the day listed, as the system printer gets it.
    std::vector<PrintedLine> printedReport() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LISTA_TICKETS();
    void MUESTRA_JUGADAS();
    void emptyPlays();
    // The lines of the day's printed report (the feed lines are the channel's).
    std::vector<query::ReportLine> reportLines() const;

    QString day_;
    qint32 selected_ = 0;
    query::Day listed_;
};

} // namespace zentavo
