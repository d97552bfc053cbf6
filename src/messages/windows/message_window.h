#pragma once
// What the message windows share: where they stand, their grids, and how a failed database
// call is reported.

#include "messages/message_lists.h"

#include <QPoint>
#include <QSize>

#include <exception>
#include <initializer_list>
#include <vector>

class QPushButton;
class QTableWidget;
class QWidget;

namespace zentavo {
struct Terminal;
struct TerminalState;
} // namespace zentavo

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
// The message grid over a row of buttons on the right, in a window of 600 x 360.
void layOutMessageWindow(QWidget* window, QTableWidget* grid, std::initializer_list<QPushButton*> buttons);

// The message the other message windows read: its number, date and text.
void chooseMessage(TerminalState& state, const MessageRow& row);
// The grid emptied, then filled with the messages `read` returns, the first one chosen; a
// failed read is reported and leaves the grid empty.
void listMessages(Terminal& terminal, QTableWidget* grid, std::vector<MessageRow> (*read)(Terminal&));

// A failed call in a window: a critical message box with what the server or the driver said.
void reportFailure(Terminal& terminal, const std::exception& failure);

} // namespace zentavo::messages
