/*
 * Serves report rows and columns to Qt views and shows them as a caption, a scrolling table and a
 * one-row footer strip. ReportTableModel keeps the columns, the rows of text and an optional style
 * callback. ReportGrid gives the main view and the footer view one such model each. The footer
 * model copies the main columns and takes its colours from footerColors_ and footerBackground_
 * through its own style callback. Main-view scrolling and column resizes are copied to the footer
 * so the two line up. setColumns must come before setRows, setFooters and setFooterColor, because
 * it sizes footerColors_ and resets the footer to one empty row.
 */
#include "reports/windows/ReportGrid.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace zentavo::reports {

// A full reset, so the views drop their old section counts. The rows stay as they are; a row with
// fewer cells than columns shows empty text (see data).
void ReportTableModel::setColumns(std::vector<GridColumn> columns) {
    beginResetModel();
    columns_ = std::move(columns);
    endResetModel();
}

// Only the header text depends on the line count, so only a header signal is sent. std::max keeps
// the last section at 0 when there are no columns.
void ReportTableModel::setHeadingLines(int lines) {
    headingLines_ = lines;
    emit headerDataChanged(Qt::Horizontal, 0, std::max(columnCount() - 1, 0));
}

// A full reset, since the row count may change in any direction.
void ReportTableModel::setRows(std::vector<QStringList> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// Refreshes at once so cells already shown are repainted with the new callback.
void ReportTableModel::setStyle(Style style) {
    style_ = std::move(style);
    refresh();
}

void ReportTableModel::refresh() {
    // The guard matters: with no rows or no columns, index(-1, ...) would be an invalid end index,
    // so only the header signal is sent.
    if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    emit headerDataChanged(Qt::Horizontal, 0, std::max(columnCount() - 1, 0));
}

// A flat table: a valid parent has no children.
int ReportTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ReportTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// The row comes from rows_ and is checked with at(); a column past the row's own length shows an
// empty string. Alignment is the column's horizontal alignment plus vertical centring. Colours ask
// the style callback with the cell text. The callback's background wins over the column
// background. An invalid colour yields an empty QVariant, so the view falls back to its palette.
// For example, a callback that sets only the foreground leaves the background to
// column.background.
QVariant ReportTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const QStringList& row = rows_.at(static_cast<std::size_t>(index.row()));
    const QString text = index.column() < row.size() ? row.at(index.column()) : QString();
    const GridColumn& column = columns_.at(static_cast<std::size_t>(index.column()));
    switch (role) {
    case Qt::DisplayRole: return text;
    case Qt::TextAlignmentRole: return QVariant::fromValue(column.alignment | Qt::AlignVCenter);
    case Qt::ForegroundRole:
    case Qt::BackgroundRole: {
        // The callback runs once per colour role, so twice per cell repaint.
        const CellStyle style = style_ ? style_(index.row(), index.column(), text) : CellStyle{};
        if (role == Qt::ForegroundRole) return style.foreground.isValid() ? QVariant(style.foreground) : QVariant();
        if (style.background.isValid()) return style.background;
        return column.background.isValid() ? QVariant(column.background) : QVariant();
    }
    default: return {};
    }
}

// Only horizontal sections have headers. With two lines the headings are joined by a newline, e.g.
// "Total" and "Jugada" become "Total\nJugada"; with one line, heading2 is ignored.
QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    const GridColumn& column = columns_.at(static_cast<std::size_t>(section));
    if (role == Qt::DisplayRole)
        return headingLines_ > 1 ? column.heading1 + QLatin1Char('\n') + column.heading2 : column.heading1;
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignCenter);
    return {};
}

ReportGrid::ReportGrid(QWidget* parent)
    : QWidget(parent), caption_(new QLabel(this)), view_(new QTableView(this)), footerView_(new QTableView(this)) {
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setAutoFillBackground(true);
    // Stays hidden until setCaption receives non-empty text.
    caption_->setVisible(false);

    view_->setModel(&model_);
    view_->verticalHeader()->setVisible(false);
    // Row height is the font height plus 4 px; setGridFont recomputes it the same way for a new
    // font.
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 4);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->horizontalHeader()->setHighlightSections(false);
    view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    footerView_->setModel(&footerModel_);
    footerView_->horizontalHeader()->setVisible(false);
    footerView_->verticalHeader()->setVisible(false);
    // The footer has no scroll bars of its own. Its horizontal position is driven by the main
    // view's scroll bar (see the connection below).
    footerView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    footerView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    footerView_->setSelectionMode(QAbstractItemView::NoSelection);
    footerView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    footerView_->setFocusPolicy(Qt::NoFocus);
    footerView_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    footerModel_.setHeadingLines(1);
    // The lambda reads footerColors_ and footerBackground_ at paint time, so the setters only need
    // a refresh. Columns past footerColors_ keep the view's foreground, and the row argument is
    // ignored because the footer has a single row.
    footerModel_.setStyle([this](int, int column, const QString&) {
        CellStyle style;
        if (column < static_cast<int>(footerColors_.size())) style.foreground = footerColors_[static_cast<std::size_t>(column)];
        style.background = footerBackground_;
        return style;
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(caption_);
    // Only the table stretches; the footer's height is fixed by syncFooterColumns.
    layout->addWidget(view_, 1);
    layout->addWidget(footerView_);

    // One-way pixel sync from main to footer. It lines up only because both views scroll per pixel
    // and share column widths.
    connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, footerView_->horizontalScrollBar(),
            &QScrollBar::setValue);
    // A user resizing a main column gets the same width in the footer.
    connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) { footerView_->setColumnWidth(section, size); });
    // A double click and an activation both report only the row number.
    connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { emit rowActivated(index.row()); });
    connect(view_, &QTableView::activated, this, [this](const QModelIndex& index) { emit rowActivated(index.row()); });
}

void ReportGrid::setCaption(const QString& caption) {
    caption_->setText(caption);
    caption_->setVisible(!caption.isEmpty());
}

QString ReportGrid::caption() const {
    return caption_->text();
}

// The count is taken before the vector is moved away. Heading lines are set first so the reset
// shows the right header text. The footer gets the columns with their backgrounds cleared, so its
// background comes only from footerBackground_. Its row goes back to one empty row, and
// footerColors_ is refilled with count invalid colours, so earlier footers and colours are
// dropped.
void ReportGrid::setColumns(std::vector<GridColumn> columns, int headingLines, bool footer) {
    const auto count = columns.size();
    model_.setHeadingLines(headingLines);
    model_.setColumns(std::move(columns));
    std::vector<GridColumn> footerColumns = model_.columns();
    for (GridColumn& c : footerColumns) c.background = QColor();
    footerModel_.setColumns(std::move(footerColumns));
    footerModel_.setRows({QStringList()});
    footerColors_.assign(count, QColor());
    footerView_->setVisible(footer);
    applyColumns();
}

// Visibility is stored in the model column as well, so a later applyColumns keeps it. Widening
// happens only on show, because widenToContents skips hidden columns. c goes through at() in the
// model.
void ReportGrid::setColumnVisible(int c, bool visible) {
    model_.column(c).visible = visible;
    view_->setColumnHidden(c, !visible);
    footerView_->setColumnHidden(c, !visible);
    if (visible) widenToContents();
}

// Copies alignment and width to the footer columns. Twips become pixels, e.g. 1900 twips → 1900/15
// + 0.5 = 127.2 → 127 px. Both models are refreshed because their columns were changed in place
// without signals.
void ReportGrid::applyColumns() {
    const auto& columns = model_.columns();
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        const GridColumn& column = columns[static_cast<std::size_t>(c)];
        footerModel_.column(c).alignment = column.alignment;
        footerModel_.column(c).width = column.width;
        view_->setColumnHidden(c, !column.visible);
        footerView_->setColumnHidden(c, !column.visible);
        view_->setColumnWidth(c, pixels(column.width));
    }
    widenToContents();
    syncFooterColumns();
    model_.refresh();
    footerModel_.refresh();
    view_->horizontalHeader()->resizeSections(QHeaderView::Fixed);
    // Header height follows the line count of section 0. Two lines give font height × 2 + 8; with
    // no columns the text is empty, which counts as one line.
    const int lines = view_->model()->headerData(0, Qt::Horizontal).toString().count(QLatin1Char('\n')) + 1;
    view_->horizontalHeader()->setFixedHeight(view_->fontMetrics().height() * lines + 8);
}

// Footer widths copy the main view. The strip's fixed height is one row plus the frame at top and
// bottom.
void ReportGrid::syncFooterColumns() {
    for (int c = 0; c < model_.columnCount(); ++c) footerView_->setColumnWidth(c, view_->columnWidth(c));
    footerView_->verticalHeader()->setDefaultSectionSize(footerView_->fontMetrics().height() + 4);
    footerView_->setFixedHeight(footerView_->verticalHeader()->defaultSectionSize() + 2 * footerView_->frameWidth());
}

void ReportGrid::setRows(std::vector<QStringList> rows) {
    model_.setRows(std::move(rows));
    widenToContents();
}

// Widths only grow. Hidden columns and those of 15 twips or less are skipped. Example: a 127 px
// column whose widest cell is 140 px needs 156 px and is widened; a widest cell of 90 px needs 106
// px and leaves the column at 127. The header's own size hint counts too, and footer text counts
// only while the footer is shown.
void ReportGrid::widenToContents() {
    const auto& columns = model_.columns();
    QHeaderView* header = view_->horizontalHeader();
    // Every row counts, also those out of sight (a view measures only the rows it shows).
    const QFontMetrics cells(view_->font());
    const QFontMetrics footers(footerView_->font());
    const auto widest = [](const QFontMetrics& metrics, const std::vector<QStringList>& rows, int c) {
        int width = 0;
        for (const QStringList& row : rows)
            if (c < row.size()) width = std::max(width, metrics.horizontalAdvance(row.at(c)));
        return width;
    };
    constexpr int padding = 16; // the cell's margins and grid line, with room to spare
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        const GridColumn& column = columns[static_cast<std::size_t>(c)];
        if (view_->isColumnHidden(c) || column.width <= 15) continue;
        int needed = std::max(widest(cells, model_.rows(), c) + padding, header->sectionSizeHint(c));
        if (!footerView_->isHidden()) needed = std::max(needed, widest(footers, footerModel_.rows(), c) + padding);
        if (needed > view_->columnWidth(c)) view_->setColumnWidth(c, needed);
    }
    syncFooterColumns();
}

// A row out of range, or a column past that row's cells, gives an empty string.
QString ReportGrid::cell(int row, int column) const {
    const auto& rows = model_.rows();
    if (row < 0 || row >= static_cast<int>(rows.size())) return {};
    const QStringList& r = rows[static_cast<std::size_t>(row)];
    return column < r.size() ? r.at(column) : QString();
}

// Only columns not hidden in the view are exported. Headings are trimmed and joined with a space,
// e.g. "Total" and "Jugada" → "Total Jugada"; with one heading line it is just "Total". pick pads
// short rows with empty cells. The footer is kept only while it shows and has at least one
// non-blank cell. The result then goes through withoutEmptyColumns.
ExportTable ReportGrid::exportTable() const {
    ExportTable table;
    std::vector<int> shown;
    const auto& columns = model_.columns();
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        if (view_->isColumnHidden(c)) continue;
        shown.push_back(c);
        const GridColumn& column = columns[static_cast<std::size_t>(c)];
        const QString second = model_.headingLines() > 1 ? column.heading2.trimmed() : QString();
        table.header << (column.heading1.trimmed() + QLatin1Char(' ') + second).trimmed();
        table.alignment.push_back(column.alignment);
    }
    const auto pick = [&shown](const QStringList& row) {
        QStringList cells;
        for (const int c : shown) cells << (c < row.size() ? row.at(c) : QString());
        return cells;
    };
    for (const QStringList& row : model_.rows()) table.rows.push_back(pick(row));
    if (!footerView_->isHidden() && !footerModel_.rows().empty()) {
        table.footer = pick(footerModel_.rows().front());
        bool any = false;
        for (const QString& cell : table.footer) any = any || !cell.trimmed().isEmpty();
        if (!any) table.footer.clear();
    }
    return withoutEmptyColumns(table);
}

// Replaces the footer's single row and widens for its text; a short list leaves the trailing
// footer cells empty.
void ReportGrid::setFooters(const QStringList& footers) {
    footerModel_.setRows({footers});
    widenToContents();
}

QString ReportGrid::footer(int column) const {
    const auto& rows = footerModel_.rows();
    return rows.empty() || column >= rows[0].size() ? QString() : rows[0].at(column);
}

// Out-of-range columns are ignored, so colours only take effect after setColumns has sized
// footerColors_.
void ReportGrid::setFooterColor(int column, const QColor& color) {
    if (column < 0 || column >= static_cast<int>(footerColors_.size())) return;
    footerColors_[static_cast<std::size_t>(column)] = color;
    footerModel_.refresh();
}

QColor ReportGrid::footerColor(int column) const {
    return column >= 0 && column < static_cast<int>(footerColors_.size()) ? footerColors_[static_cast<std::size_t>(column)]
                                                                         : QColor();
}

void ReportGrid::setFooterBackground(const QColor& color) {
    footerBackground_ = color;
    footerModel_.refresh();
}

// A new footer font can make footer text wider, so the widths are checked again.
void ReportGrid::setFooterFont(const QFont& font) {
    footerView_->setFont(font);
    widenToContents();
}

// Row height is recomputed from the new font before widening, the same way the constructor sets
// it.
void ReportGrid::setGridFont(const QFont& font) {
    view_->setFont(font);
    view_->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 4);
    widenToContents();
}

} // namespace zentavo::reports
