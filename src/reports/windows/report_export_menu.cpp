/*
 * Wires a report window's save actions to file export: each grid added gets its own CSV and PDF
 * context-menu actions, and one window-wide Ctrl+S action saves the current grid. Each grid is
 * held as a view plus two callbacks, one giving its ExportTable and one its caption, so ReportGrid
 * and plain QTableWidget grids take the same path. Every action ends in saveAs, which asks the
 * platform's file dialog for a path, settles the kind from the chosen extension, builds the bytes
 * in contentOf and writes them, reporting a failure in a message box. Grids are addressed by their
 * index in the order they were added.
 */
#include "reports/windows/report_export_menu.h"

#include "connection/terminal.h"
#include "platform/platform.h"
#include "platform/windows/line_pages.h"
#include "reports/windows/ReportGrid.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QTableView>
#include <QTableWidget>

namespace zentavo::reports {

namespace {

const FileKind CsvKind{QStringLiteral("Archivo CSV"), QStringLiteral("csv")};
const FileKind PdfKind{QStringLiteral("Documento PDF"), QStringLiteral("pdf")};

// Row 0 becomes the header and later rows the data, with hidden columns skipped in both; a missing
// item gives an empty cell. Alignments come from the grid's "alignments" property, indexed by the
// grid's own column number, so a visible column past the end of that list falls back to left
// alignment.
ExportTable tableOf(const QTableWidget* grid) {
    ExportTable table;
    const QList<int> alignments = grid->property("alignments").value<QList<int>>();
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->columnCount(); ++c) {
            if (grid->isColumnHidden(c)) continue;
            const QTableWidgetItem* item = grid->item(r, c);
            cells << (item ? item->text() : QString());
        }
        if (r == 0)
            table.header = cells;
        else
            table.rows.push_back(cells);
    }
    for (int c = 0; c < grid->columnCount(); ++c)
        if (!grid->isColumnHidden(c))
            table.alignment.push_back(c < alignments.size() ? Qt::Alignment(alignments.at(c)) : Qt::AlignLeft);
    return withoutEmptyColumns(table);
}

} // namespace

ReportExport::ReportExport(QWidget* window, Terminal& terminal, ExportSource source)
    : QObject(window), window_(window), terminal_(terminal), source_(std::move(source)),
      saveAction_(new QAction(QStringLiteral("Guardar..."), window)) {
    saveAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // WidgetWithChildrenShortcut makes Ctrl+S fire only while the focus is in this window or one
    // of its children.
    saveAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    window->addAction(saveAction_);
    connect(saveAction_, &QAction::triggered, this, [this] { save(); });
}

void ReportExport::addGrid(ReportGrid* grid) {
    addGrid(Grid{grid->view(), [grid] { return grid->exportTable(); }, [grid] { return grid->caption(); }});
}

void ReportExport::addGrid(QTableWidget* grid) {
    addGrid(Grid{grid, [grid] { return tableOf(grid); }, [] { return QString(); }});
}

void ReportExport::addGrid(Grid grid) {
    // The index is taken before the push, so it equals the new grid's position; the lambdas
    // capture it, and it stays valid because grids are only ever appended.
    const int index = static_cast<int>(grids_.size());
    QAbstractItemView* view = grid.view;
    grids_.push_back(std::move(grid));
    auto* csv = new QAction(QStringLiteral("Guardar como CSV..."), view);
    auto* pdf = new QAction(QStringLiteral("Guardar como PDF..."), view);
    connect(csv, &QAction::triggered, this, [this, index] { saveCsv(index); });
    connect(pdf, &QAction::triggered, this, [this, index] { savePdf(index); });
    view->addAction(csv);
    view->addAction(pdf);
    // ActionsContextMenu makes the right-click menu list the view's actions, here the two save
    // entries.
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
}

// Prefers the grid that has the focus or contains the focused widget, then the first grid visible
// within the window, and finally index 0; 0 is returned even with no grids, which is why save()
// checks for an empty list first.
int ReportExport::currentGrid() const {
    const QWidget* focus = QApplication::focusWidget();
    for (std::size_t i = 0; i < grids_.size(); ++i)
        if (focus && (focus == grids_[i].view || grids_[i].view->isAncestorOf(focus))) return static_cast<int>(i);
    for (std::size_t i = 0; i < grids_.size(); ++i)
        if (grids_[i].view->isVisibleTo(window_)) return static_cast<int>(i);
    return 0;
}

bool ReportExport::save() {
    if (grids_.empty()) return false;
    return saveAs(currentGrid(), {Kind::Csv, Kind::Pdf});
}

bool ReportExport::saveCsv(int grid) {
    return saveAs(grid, {Kind::Csv});
}

bool ReportExport::savePdf(int grid) {
    return saveAs(grid, {Kind::Pdf});
}

bool ReportExport::saveAs(int grid, const std::vector<Kind>& offered) {
    // An out-of-range index or an empty offer writes nothing and shows no dialog.
    if (grid < 0 || grid >= static_cast<int>(grids_.size()) || offered.empty()) return false;
    const auto kindOf = [](Kind kind) { return kind == Kind::Csv ? CsvKind : PdfKind; };
    // Without a period callback both dates are default-constructed QDates, passed to
    // exportFileName as they are.
    const auto [first, last] = source_.period ? source_.period() : std::pair<QDate, QDate>{};
    SaveFileRequest request;
    request.title = QStringLiteral("Guardar el reporte");
    // The proposed name carries the first offered kind's extension, so Ctrl+S proposes a .csv
    // name.
    request.proposedName = exportFileName(source_.report, first, last, kindOf(offered.front()).extension);
    for (const Kind kind : offered) request.kinds.push_back(kindOf(kind));
    const std::optional<QString> chosen = terminal_.platform.fileDialogs.askSaveFile(request);
    if (!chosen || chosen->isEmpty()) return false;

    // The kind follows the extension chosen among those offered; a name with another one is
    // saved as the first kind offered, under its extension.
    QString path = *chosen;
    Kind kind = offered.front();
    bool named = false;
    for (const Kind k : offered)
        if (QFileInfo(path).suffix().compare(kindOf(k).extension, Qt::CaseInsensitive) == 0) {
            kind = k;
            named = true;
        }
    // For example, with both kinds offered, "ventas.PDF" matches case-insensitively and is saved
    // as PDF under that name, while "ventas.txt" is saved as CSV under "ventas.txt.csv".
    if (!named) path += QLatin1Char('.') + kindOf(kind).extension;

    // An empty result from contentOf counts as a failure to build the document, so nothing is
    // written; otherwise the error text returned by saveChosenFile, empty on success, decides the
    // result.
    const QByteArray content = contentOf(grid, kind);
    QString error = content.isEmpty() ? QStringLiteral("no se pudo crear el documento")
                                      : terminal_.platform.files.saveChosenFile(path, content);
    if (error.isEmpty()) return true;
    terminal_.platform.messageBoxes.show({.text = QStringLiteral("No se pudo guardar el archivo %1\n%2").arg(path, error),
                                 .title = {},
                                 .icon = MessageIcon::Critical});
    return false;
}

QByteArray ReportExport::contentOf(int grid, Kind kind) const {
    const Grid& g = grids_[static_cast<std::size_t>(grid)];
    // CSV always comes from the grid's table, its number separators converted from source_.shown
    // to the terminal's regional settings.
    if (kind == Kind::Csv) return csvBytes(withSeparators(g.table(), source_.shown, terminal_.settings.regional));
    std::vector<PrintedLine> printed = source_.printed ? source_.printed() : std::vector<PrintedLine>{};
    // The window's printed lines win whenever they are set and non-empty; only otherwise is the
    // grid turned into a listing.
    if (!printed.empty()) return pdfOfLines(printed, source_.title);
    const QString caption = g.caption().trimmed();
    // The listing is headed by the grid's trimmed caption, or by the report title when the caption
    // is blank, and each line is set in Courier size 9 and fitted to the page width.
    const QStringList listing = listingLines(g.table(), caption.isEmpty() ? source_.title : caption);
    const PrinterFont font{QStringLiteral("courier NEW"), 9, false};
    for (const QString& line : listing) printed.push_back({line, 1, font});
    return pdfOfLines(printed, source_.title, PdfFit::PageWidth);
}

} // namespace zentavo::reports
