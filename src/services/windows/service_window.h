#pragma once
// What the ticket-service windows have in common: the sale screen's size and placement, Esc to
// close, Enter in a field (or the default button while it shows), the Activate event, plain
// text grids with a header row, and the links to the rest of the terminal (the server clock
// ping, the sale screen's status line).

#include "connection/ping.h"
#include "platform/message_boxes.h"
#include "printing/ticket_code.h"
#include "sale/scan_burst.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QKeyEvent;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace zentavo {

struct Terminal;
class MDIForm1;

// Writes the sale screen's status line, when the sale screen is open.
using StatusLineWriter = std::function<void(const QString& text)>;

// The sale screen among the main window's children, as the status line it implements.
SaleStatusLine* findSaleStatusLine(MDIForm1& frame);
StatusLineWriter statusLineOf(MDIForm1& frame);

// PING_TIEMPO with the reconnection window; anything but Done when the program or the session is ending.
PingResult pingServerTime(Terminal& terminal, QWidget* parent);

class ServiceWindow : public QDialog {
    Q_OBJECT
public:
    ServiceWindow(Terminal& terminal, const QString& caption, QWidget* parent);

    // The window's Activate event: when it is first shown, and inside the main window each time
    // the operator comes back to it from another window (not from a message box).
    virtual void Form_Activate() = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // Enter in `field` runs `handler`, unless the default button is showing (it is then pressed).
    void onEnter(QLineEdit* field, std::function<void()> handler);
    // Enter in `field` holding a ticket code (a scanner types one, then Enter; see ticket_code.h)
    // runs `handler` with it, before anything else Enter does there: a scan is a new lookup,
    // never the default button. A mistyped code, or one of another agency, is refused with a
    // message and the field selected. Any other text goes on as typed. A scan (scan_burst.h)
    // is the code the scanner typed, not the field's text: the field is set to it first, so a
    // scan into a field that held text (the desk proposed, the last ticket) is still the code.
    void onTicketCode(QLineEdit* field, std::function<void(const TicketCode&)> handler);
    // A digit typed while `widget` (a grid that would search its rows) has the focus starts the
    // first ticket-code field afresh, as a digit typed on a button does: a scanner aimed at the
    // window while a button waits for Enter fills the ticket field instead of pressing it.
    void digitsGoToTicketField(QWidget* widget);
    void setDefaultCommand(QPushButton* button) { defaultCommand_ = button; }

    // The width and height of the sale screen (the main window places it inside its area).
    void placeLikeSaleScreen();

    // Unloads the window (with its frame inside the main window).
    void closeWindow();

    void showMessage(const Message& message);
    void selectAll(QLineEdit* field);

    Terminal& terminal_;

private:
    // True when Enter in `field` was a ticket code (given to `handler`, or refused).
    bool takeTicketCode(QLineEdit* field, const std::function<void(const TicketCode&)>& handler);
    // A digit key that reached the window outside the text fields: into the ticket field.
    bool startTicketField(const QKeyEvent* key);
    // A key typed into a ticket-code field, for the scanner's burst.
    void watchScan(const QKeyEvent* key);

    std::vector<std::pair<QLineEdit*, std::function<void()>>> enterHandlers_;
    std::vector<std::pair<QLineEdit*, std::function<void(const TicketCode&)>>> codeHandlers_;
    std::vector<QWidget*> digitSources_;
    ScanBurst scanBurst_;
    QPushButton* defaultCommand_ = nullptr;
};

// A text grid: a header row (row 0) with its texts, widths in twips (1 twip wide = hidden),
// alignments; rows appended under it.
void layOutGrid(QTableWidget* grid, const QStringList& header, const std::vector<int>& twips,
                const std::vector<Qt::Alignment>& alignments, bool greyHeader);
void appendGridRow(QTableWidget* grid, const QStringList& cells);
// The texts of a grid row (tests and the print read them).
QStringList gridRow(const QTableWidget* grid, int row);

int pixelsOfTwips(double twips);

} // namespace zentavo
