#pragma once
// The reports' data grid: a caption, a table of text cells with one or two heading lines and
// a frozen footer strip under it. Columns have a width in twips, an alignment, an optional
// background and can be hidden; a style callback colours single cells (negative amounts red,
// Sunday rows). The table is replaced whole (the windows rebuild it at every run).

#include "reports/report_export.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QTableView;

namespace zentavo::reports {

// A colour written as the form designer writes it: &HBBGGRR.
inline QColor vbColor(unsigned bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF));
}

struct GridColumn {
    QString heading1;
    QString heading2;
    int width = 1300; // twips
    Qt::Alignment alignment = Qt::AlignRight;
    QColor background; // invalid: the grid's own
    bool visible = true;
};

struct CellStyle {
    QColor foreground; // invalid: the grid's own
    QColor background;
};

class ReportTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using Style = std::function<CellStyle(int row, int column, const QString& text)>;

    void setColumns(std::vector<GridColumn> columns);
    const std::vector<GridColumn>& columns() const { return columns_; }
    GridColumn& column(int c) { return columns_.at(static_cast<std::size_t>(c)); }
    void setHeadingLines(int lines);
    int headingLines() const { return headingLines_; }
    void setRows(std::vector<QStringList> rows);
    const std::vector<QStringList>& rows() const { return rows_; }
    void setStyle(Style style);
    // Repaints every cell (after the columns were changed in place).
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<GridColumn> columns_;
    std::vector<QStringList> rows_;
    Style style_;
    int headingLines_ = 2;
};

class ReportGrid : public QWidget {
    Q_OBJECT
public:
    explicit ReportGrid(QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    QString caption() const;
    // The layout: columns, heading lines (1 or 2) and whether the footer strip shows.
    void setColumns(std::vector<GridColumn> columns, int headingLines = 2, bool footer = true);
    GridColumn& column(int c) { return model_.column(c); }
    void setColumnVisible(int c, bool visible);
    // Applies changes made through column().
    void applyColumns();

    void setRows(std::vector<QStringList> rows);
    const std::vector<QStringList>& rows() const { return model_.rows(); }
    QString cell(int row, int column) const;
    void setStyle(ReportTableModel::Style style) { model_.setStyle(std::move(style)); }

    void setFooters(const QStringList& footers);
    QString footer(int column) const;
    void setFooterColor(int column, const QColor& color);
    QColor footerColor(int column) const;
    void setFooterBackground(const QColor& color);
    void setFooterFont(const QFont& font);
    void setGridFont(const QFont& font);

    QTableView* view() const { return view_; }
    const ReportTableModel& model() const { return model_; }

    // What the grid shows, to be saved: the columns in sight (their heading lines joined by a
    // blank), every row, and the footer strip when it shows; empty spacer columns left out.
    ExportTable exportTable() const;

signals:
    // A row was double-clicked or chosen with Enter.
    void rowActivated(int row);

private:
    void syncFooterColumns();
    // Columns narrower than their headings, cells or footers are widened to them (fonts differ
    // from the ones the widths were chosen for); none is made narrower than its width.
    void widenToContents();

    QLabel* caption_;
    QTableView* view_;
    QTableView* footerView_;
    ReportTableModel model_;
    ReportTableModel footerModel_;
    std::vector<QColor> footerColors_;
    QColor footerBackground_;
};

// Twips to pixels on a 96-dpi screen.
inline int pixels(double twips) {
    return static_cast<int>(twips / 15.0 + 0.5);
}

} // namespace zentavo::reports
