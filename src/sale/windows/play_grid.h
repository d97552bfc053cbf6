#pragma once
// The play grid of the sale screen: a text grid whose rows can be scrolled up until any row,
// the last one included, is the top row, with blank space below it.

#include <QTableWidget>

namespace zentavo {

class PlayGrid : public QTableWidget {
    Q_OBJECT
public:
    using QTableWidget::QTableWidget;

    // Scrolls so that `row` is the top visible row.
    void setTopRow(int row);
    // The row shown at the top; -1 when the grid is empty.
    int topRow() const;

protected:
    void updateGeometries() override;
};

} // namespace zentavo
