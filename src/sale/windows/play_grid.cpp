#include "sale/windows/play_grid.h"

#include <QScrollBar>

namespace zentavo {

void PlayGrid::setTopRow(int row) {
    updateGeometries();
    verticalScrollBar()->setValue(row);
}

int PlayGrid::topRow() const {
    return rowCount() == 0 ? -1 : rowAt(0);
}

void PlayGrid::updateGeometries() {
    const int top = verticalScrollBar()->value();
    QTableWidget::updateGeometries();
    // One step beyond the last row: the header aligns the last row to the bottom only at the
    // very end of the range.
    verticalScrollBar()->setRange(0, rowCount());
    verticalScrollBar()->setValue(top);
}

} // namespace zentavo
