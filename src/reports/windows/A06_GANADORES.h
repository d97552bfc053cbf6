#pragma once
// The winning animals of every draw of one product on one day, stepped day by day.

#include "platform/printer.h"

#include <QWidget>

#include <map>

class QCalendarWidget;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;

namespace zentavo {
struct Terminal;
struct CatalogSettings;
}

namespace zentavo::reports {

class ReportGrid;
struct ReportChannel;

class A06_GANADORES : public QWidget {
    Q_OBJECT
public:
    explicit A06_GANADORES(Terminal& terminal, QWidget* parent = nullptr);

    QLineEdit* Text1; // the day shown, dd/mm/yyyy
    QPushButton* ATRAS;
    QPushButton* ADELANTE;
    QPushButton* BOTON1;
    QCalendarWidget* Calendar1;
    std::map<int, QRadioButton*> Option1; // 2 "Hoy", 1 "Ayer"
    QListWidget* List9;
    ReportGrid* Grid;
    QPushButton* IMPRIMIR;
    QPushButton* Command3;

    void Form_Activate();
    void List9_Click(QListWidgetItem* item);
    void ADELANTE_Click();
    void ATRAS_Click();
    void Option1_Click(int index);
    void BOTON1_Click();
    void Calendar1_Click(QDate day);
    void IMPRIMIR_Click();

    // The printed results of the day shown, on the system printer.
    std::vector<PrintedLine> printedReport() const;

    int product() const { return product_; }
    bool deactivated() const { return deactivated_; }

private:
    void CARGA_RESULTADOS();
    void MUESTRA_RESULTADOS();
    void moveDay(int days);
    void layOutGrid();
    QStringList reportLines(const CatalogSettings& settings, const ReportChannel& channel) const;

    Terminal& terminal_;
    int product_ = 0;
    bool deactivated_ = false; // FunDesactivar's flag, read by CARGA_RESULTADOS
};

} // namespace zentavo::reports
