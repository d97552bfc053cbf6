/*
 * Shared helpers for the message windows: placement over the owner, the three-column message grid
 * and its filling, reading the current row back, the common layout and the failure box.
 * listMessages ties them together: it empties the grid, calls the reader the window passes, fills
 * the grid and copies the first row into the terminal state as the chosen message. Column 0 holds
 * the message number and is hidden, and currentMessage reads rows back by column, so filling and
 * reading must keep the same column order.
 */
#include "messages/windows/message_window.h"

#include "connection/terminal.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zentavo::messages {

namespace {

// The grid's widths are given in twips, 15 to a pixel.
constexpr int kFechaWidth = 2500 / 15;
// 5500 / 15 gives 366 pixels for the text, and 2500 / 15 gives 166 for the date.
constexpr int kTextoWidth = 5500 / 15;

QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Selectable but not editable, so the grid only shows the server's text.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

QPoint ownerPlacement(QSize owner, QSize window) {
    // For an owner of 800 x 600 and a window of 400 x 200 the offset is (200, 80): centred across,
    // and a fifth of the 400 free pixels down. A window larger than its owner gets a negative
    // offset.
    return {(owner.width() - window.width()) / 2, (owner.height() - window.height()) / 5};
}

void placeOnOwner(QWidget* dialog) {
    // The size is settled first, so the frame size used below is the final one.
    dialog->adjustSize();
    // The area is the parent's top-level window, not the parent widget itself.
    const QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    const QRect area =
        owner ? owner->geometry()
              : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                  : QRect());
    // frameGeometry includes the title bar, so the whole window is placed, not only its contents.
    dialog->move(area.topLeft() + ownerPlacement(area.size(), dialog->frameGeometry().size()));
}

QTableWidget* makeMessageGrid(QWidget* parent) {
    auto* grid = new QTableWidget(0, 3, parent);
    grid->setObjectName(QStringLiteral("GRID"));
    grid->setHorizontalHeaderLabels({QString(), QStringLiteral("FECHA"), QStringLiteral("TEXTO")});
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->verticalHeader()->hide();
    // Column 0 carries the number for currentMessage and is never shown.
    grid->setColumnHidden(0, true);
    grid->setColumnWidth(1, kFechaWidth);
    grid->setColumnWidth(2, kTextoWidth);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A text longer than its column is shown whole on more lines of its row.
    grid->setWordWrap(true);
    // With eliding off, a long text is never cut short with an ellipsis.
    grid->setTextElideMode(Qt::ElideNone);
    grid->horizontalHeader()->setStretchLastSection(true);
    QObject::connect(grid->horizontalHeader(), &QHeaderView::sectionResized, grid,
                     [grid] { grid->resizeRowsToContents(); });
    return grid;
}

void fillMessageGrid(QTableWidget* grid, const std::vector<MessageRow>& rows) {
    grid->clearContents();
    // Setting the count to 0 first drops every old row before the new count is set.
    grid->setRowCount(0);
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const MessageRow& row = rows[std::size_t(r)];
        grid->setItem(r, 0, cell(QString::number(row.numero)));
        grid->setItem(r, 1, cell(row.fecha));
        grid->setItem(r, 2, cell(row.texto));
    }
    // The date column widens to fit its longest date but never narrows below its starting width.
    const int dateWidth = static_cast<const QAbstractItemView*>(grid)->sizeHintForColumn(1);
    if (dateWidth > grid->columnWidth(1)) grid->setColumnWidth(1, dateWidth);
    grid->resizeRowsToContents();
    // No row is current after a fill, so a button pressed before a click chooses nothing.
    grid->setCurrentCell(-1, -1);
}

bool currentMessage(const QTableWidget* grid, MessageRow& out) {
    const int r = grid->currentRow();
    if (r < 0 || r >= grid->rowCount()) return false;
    // The number is parsed from the hidden column; text that is not a number gives 0 from
    // QString::toLongLong.
    out = {grid->item(r, 0)->text().toLongLong(), grid->item(r, 1)->text(), grid->item(r, 2)->text()};
    return true;
}

void layOutMessageWindow(QWidget* window, QTableWidget* grid, std::initializer_list<QPushButton*> buttons) {
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    for (QPushButton* button : buttons) buttonRow->addWidget(button);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(grid);
    layout->addLayout(buttonRow);
    window->resize(600, 360);
}

void chooseMessage(TerminalState& state, const MessageRow& row) {
    state.WMsgNumero = double(row.numero);
    state.WMsgFecha = row.fecha;
    state.WMsgTexto = row.texto;
}

void listMessages(Terminal& terminal, QTableWidget* grid, std::vector<MessageRow> (*read)(Terminal&)) {
    // Emptied first, so a failed or empty read leaves no stale rows.
    fillMessageGrid(grid, {});
    try {
        const std::vector<MessageRow> rows = read(terminal);
        if (rows.empty()) return;
        fillMessageGrid(grid, rows);
        // The first row becomes the chosen message, though the grid shows no row as current.
        chooseMessage(terminal.state, rows.front());
    } catch (const std::exception& failure) {
        reportFailure(terminal, failure);
    }
}

void reportFailure(Terminal& terminal, const std::exception& failure) {
    // QString::fromStdString reads the exception text as UTF-8.
    terminal.platform.messageBoxes.show(
        {.text = QString::fromStdString(failure.what()), .title = {}, .icon = MessageIcon::Critical});
}

} // namespace zentavo::messages
