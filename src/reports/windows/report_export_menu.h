#pragma once
// Saving what a report window shows: "Guardar como CSV..." and "Guardar como PDF..." on the
// context menu of each of its grids, and Ctrl+S in the window (the file's kind then follows the
// name chosen). A file dialog proposes the report's name and period; the CSV holds the grid
// (the one under the menu, or for Ctrl+S the one with the focus, else the one in sight), the
// PDF the window's printed report, or a listing of the grid where the window prints none.

#include "platform/printer.h"
#include "reports/report_export.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QAbstractItemView;
class QAction;
class QTableWidget;
class QWidget;

namespace zentavo {
struct Terminal;
}

namespace zentavo::reports {

class ReportGrid;

struct ExportSource {
    QString report; // the file name's stem: "ventas"
    QString title;  // the PDF's title, and the heading of a grid's listing without a caption
    std::function<std::pair<QDate, QDate>()> period;
    // The printed report as the system printer would get it; empty when what the window shows
    // has no printed form. May be left unset.
    std::function<std::vector<PrintedLine>()> printed;
    // The separators of the numbers in the grids; the CSV writes the installation's.
    Regional shown = Regional::defaults();
};

class ReportExport : public QObject {
    Q_OBJECT
public:
    ReportExport(QWidget* window, Terminal& terminal, ExportSource source);

    void addGrid(ReportGrid* grid);
    // A text grid whose row 0 is its header (hidden columns left out).
    void addGrid(QTableWidget* grid);

    // Each returns true when a file was written; a cancelled dialog writes nothing and a failed
    // write says why in a message box.
    bool save(); // Ctrl+S
    bool saveCsv(int grid);
    bool savePdf(int grid);

    QAction* saveAction() const { return saveAction_; }

private:
    struct Grid {
        QAbstractItemView* view;
        std::function<ExportTable()> table;
        std::function<QString()> caption;
    };
    enum class Kind { Csv, Pdf };

    void addGrid(Grid grid);
    int currentGrid() const;
    bool saveAs(int grid, const std::vector<Kind>& offered);
    QByteArray contentOf(int grid, Kind kind) const;

    QWidget* window_;
    Terminal& terminal_;
    ExportSource source_;
    std::vector<Grid> grids_;
    QAction* saveAction_;
};

} // namespace zentavo::reports
