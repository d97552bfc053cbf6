#pragma once
// What the message windows share: where they stand, their grids, and how a failed database
// call is reported.

#include "messages/message_lists.h"

#include <QPoint>
#include <QSize>

#include <exception>
#include <vector>

class QTableWidget;
class QWidget;

namespace zentavo {
struct Terminal;
}

namespace zentavo::messages {

// Centred horizontally over its owner, one fifth of the free height from the top.
QPoint ownerPlacement(QSize owner, QSize window);
// Moves a dialog there over its parent window (over the screen without one).
void placeOnOwner(QWidget* dialog);

// The message grid of TAQ23 and TAQ24: the hidden number, "FECHA" and "TEXTO", left-aligned,
// texts shown as they are (never as markup).
QTableWidget* makeMessageGrid(QWidget* parent);
void fillMessageGrid(QTableWidget* grid, const std::vector<MessageRow>& rows);
// The message of the grid's current row; false on the header (no row chosen).
bool currentMessage(const QTableWidget* grid, MessageRow& out);

// A failed call in a window: a critical message box with what the server or the driver said.
void reportFailure(Terminal& terminal, const std::exception& failure);

} // namespace zentavo::messages
