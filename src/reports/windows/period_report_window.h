#pragma once
// The frame the sales and results windows share: the period (two day boxes and the preset
// options), the product list, the desk filter, the print picture, the exit buttons and the
// grid. Each window adds its own options, its run button and its reports.

#include "reports/report_lines.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace zentavo {
struct Terminal;
struct CatalogSettings;
} // namespace zentavo

namespace zentavo::reports {

class ReportGrid;
struct ReportChannel;

class PeriodReportWindow : public QWidget {
    Q_OBJECT
public:
    // Controls, as on the form.
    QDateEdit* TEXT1;
    QDateEdit* TEXT2;
    std::map<int, QRadioButton*> Option1; // the period presets (see showPreset) and "Por Rango"
    QListWidget* List1;
    QCheckBox* Check1;
    std::map<int, QLineEdit*> Text6; // 0: desk typed, 1: its label box
    ReportGrid* grid;
    QToolButton* Picture1;
    QPushButton* sale;
    QPushButton* CancelButton;

    // Runs when the window is shown and whenever it becomes the active child again.
    virtual void Form_Activate() = 0;

protected:
    PeriodReportWindow(Terminal& terminal, const QString& check1Caption, QWidget* parent);

    // A box of radio options, each caption under its index; a click passes the index on.
    QGroupBox* optionBox(std::map<int, QRadioButton*>& options, const std::vector<std::pair<int, QString>>& captions,
                         const std::function<void(int)>& clicked);
    // The controls down the left, top to bottom: the day boxes, the option boxes, the product
    // list, Check1, the desk field, then the run button, the print picture and the exits; the
    // grid fills the right.
    void layOut(std::initializer_list<QGroupBox*> optionBoxes, QPushButton* run);

    // Both day boxes on the server's day (the terminal's own day when it is not known).
    void showServerDay();
    // The day boxes on a preset's range from the terminal's day. Presets: 50 "Hoy", 51 "Ayer",
    // 52 "Semana Actual", 53 "Semana Anterior", 54 "Mes Actual".
    void showPreset(int index);
    QString firstDay() const; // TEXT1, dd/mm/yyyy
    QString lastDay() const;  // TEXT2

    // Check1 cleared; the desk filter open only to a terminal that may see other desks.
    void resetDeskFilter();
    // The desk typed in Text6(0), 0 to 99; a warning and nothing otherwise.
    std::optional<int> typedDesk();

    // List1: the line for every product, then the catalog's products, their numbers kept.
    enum class ProductNames { AsInCatalog, Trimmed };
    void listProducts(const QString& everyProduct, ProductNames names);

    // The print facts of the period shown, for the terminal's desk.
    PeriodPrintFacts printFacts(const CatalogSettings& settings, const ReportChannel& channel) const;

    Terminal& terminal_;
    bool activated_ = false;
};

} // namespace zentavo::reports
