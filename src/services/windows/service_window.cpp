/*
 * Gives the ticket-service dialogs their shared keyboard handling and layout helpers. Keys reach
 * the window either directly through keyPressEvent or through eventFilter on the widgets
 * registered by onEnter, onTicketCode and digitsGoToTicketField. The filter first lets a digit
 * from a registered widget start the first ticket-code field, then on Enter tries a ticket code
 * before the plain Enter handler, and feeds each remaining key in a code field to the scan burst.
 * The registrations are kept in call order, so the first onTicketCode field is the one stray
 * digits go to. The grid helpers keep the column alignments as a widget property, so rows that
 * appendGridRow adds later match the header that layOutGrid laid out.
 */
#include "services/windows/service_window.h"

#include "connection/gateway.h"
#include "connection/terminal.h"
#include "connection/terminal_links.h"
#include "connection/windows/MDIForm1.h"
#include "connection/windows/TaqPing.h"
#include "connection/windows/form_life_cycle.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

namespace zentavo {

namespace {

// Fifteen twips to a pixel, so a 1500-twip column comes out 100 pixels wide.
constexpr double kTwipsPerPixel = 15;
const QColor kHeaderGrey(224, 224, 224);

// Both the main Return key and the keypad Enter count as Enter.
bool isEnter(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

// Truncates and never returns less than one pixel: 10 twips gives 0.66, which truncates to 0 and
// is then raised to 1.
int pixelsOfTwips(double twips) {
    return std::max(1, static_cast<int>(twips / kTwipsPerPixel));
}

// The child windows are searched on each call, so a sale screen opened or closed after the writer
// was made is still found or missed correctly; null when none is open.
SaleStatusLine* findSaleStatusLine(MDIForm1& frame) {
    for (QMdiSubWindow* sub : frame.area()->subWindowList())
        if (auto* line = dynamic_cast<SaleStatusLine*>(sub->widget())) return line;
    return nullptr;
}

// The frame is captured by reference and must outlive the writer; the writer does nothing when no
// sale screen is open at the moment it is called.
StatusLineWriter statusLineOf(MDIForm1& frame) {
    return [&frame](const QString& text) {
        if (SaleStatusLine* line = findSaleStatusLine(frame)) line->showStatusLine(text);
    };
}

PingResult pingServerTime(Terminal& terminal, QWidget* parent) {
    Platform& platform = terminal.platform;
    PingContext context = pingContext(terminal);
    // The ping window is given a callback that calls the platform's program end.
    TaqPing taqPing([&platform] { platform.programEnd.end(); }, parent);
    return PING_TIEMPO(context, taqPing);
}

ServiceWindow::ServiceWindow(Terminal& terminal, const QString& caption, QWidget* parent)
    : QDialog(parent), terminal_(terminal) {
    setWindowTitle(caption);
    // The activation helper is attached to this window and calls Form_Activate through the
    // virtual, so the subclass's version is the one that runs.
    new FormActivation(this, [this] { Form_Activate(); });
}

// The checks run in order. A digit in a registered digit source goes into the ticket field and is
// swallowed. Enter in a code field first completes a scan, then tries a ticket code. Enter in an
// Enter field presses the visible default button, or else runs its handler. Anything not swallowed
// is watched for scan digits and passed on.
bool ServiceWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        std::find(digitSources_.begin(), digitSources_.end(), watched) != digitSources_.end() &&
        startTicketField(static_cast<QKeyEvent*>(event)))
        return true;
    if (event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent*>(event))) {
        for (const auto& [field, handler] : codeHandlers_) {
            if (field != watched) continue;
            // When the burst says this Enter ends a scan, the field is overwritten with the
            // scanned digits, so text already in it cannot mix with the code.
            if (scanBurst_.enter(static_cast<QKeyEvent*>(event)->timestamp())) field->setText(scanBurst_.scanned());
            // A plain ticket number makes takeTicketCode return false and the loop goes on, so the
            // same field can still reach its onEnter handler below.
            if (takeTicketCode(field, handler)) return true;
        }
        for (const auto& [field, handler] : enterHandlers_) {
            if (field != watched) continue;
            if (defaultCommand_ && defaultCommand_->isVisible())
                defaultCommand_->click();
            else
                handler();
            return true;
        }
    }
    // Only keys not swallowed above get here, so the digits of a scan in progress are timed as
    // they arrive.
    if (event->type() == QEvent::KeyPress)
        for (const auto& code : codeHandlers_)
            if (code.first == watched) watchScan(static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

// A single digit from 0 to 9 is timed into the burst; any other key is reported as other.
void ServiceWindow::watchScan(const QKeyEvent* key) {
    const QString text = key->text();
    if (text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9'))
        scanBurst_.digit(key->timestamp(), text[0]);
    else
        scanBurst_.other();
}

// Keys that no child and no filter took: Esc closes the window and its frame, Enter presses only a
// visible default button and is otherwise dropped, and a stray digit starts the ticket field.
void ServiceWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        closeWindow();
        return;
    }
    if (isEnter(event)) {
        if (defaultCommand_ && defaultCommand_->isVisible()) defaultCommand_->click();
        return; // a dialog would press its own default button
    }
    if (startTicketField(event)) return;
    QDialog::keyPressEvent(event);
}

// Registering the same field twice adds a second entry; the first matching entry is the one that
// handles Enter.
void ServiceWindow::onEnter(QLineEdit* field, std::function<void()> handler) {
    field->installEventFilter(this);
    enterHandlers_.emplace_back(field, std::move(handler));
}

void ServiceWindow::onTicketCode(QLineEdit* field, std::function<void(const TicketCode&)> handler) {
    field->installEventFilter(this);
    codeHandlers_.emplace_back(field, std::move(handler));
}

void ServiceWindow::digitsGoToTicketField(QWidget* widget) {
    widget->installEventFilter(this);
    digitSources_.push_back(widget);
}

// Only a single digit is moved, and only into the first registered code field when that field can
// take text. The field is cleared first, so typing 5 over 1234 leaves just 5, and the digit also
// starts the scan timing.
bool ServiceWindow::startTicketField(const QKeyEvent* key) {
    const QString text = key->text();
    if (codeHandlers_.empty() || text.size() != 1 || text[0] < QLatin1Char('0') || text[0] > QLatin1Char('9'))
        return false;
    QLineEdit* field = codeHandlers_.front().first;
    if (!field->isVisible() || !field->isEnabled() || field->isReadOnly()) return false;
    field->setFocus();
    field->clear();
    field->insert(text);
    watchScan(key);
    return true;
}

bool ServiceWindow::takeTicketCode(QLineEdit* field, const std::function<void(const TicketCode&)>& handler) {
    // The entry is judged against the terminal's agency. A plain ticket number is left to the
    // other handlers (false). A refused entry shows its reason and reselects the field. A code is
    // handed to the handler.
    const TicketFieldEntry entry = recogniseTicketField(field->text(), terminal_.state.WAgencia);
    switch (entry.kind) {
    case TicketFieldEntry::Kind::TicketNumber:
        return false;
    case TicketFieldEntry::Kind::Refused:
        showMessage({.text = entry.refusal, .title = {}, .icon = MessageIcon::Critical});
        selectAll(field);
        return true;
    case TicketFieldEntry::Kind::Code:
        break;
    }
    handler(*entry.code);
    return true;
}

void ServiceWindow::placeLikeSaleScreen() {
    const TerminalState& s = terminal_.state;
    // A stored size of zero or less leaves the window at its own size.
    if (s.WAnchoVentana <= 0 || s.WAltoVentana <= 0) return;
    // For example, 9000 by 6000 twips gives 600 by 400 pixels, unless the layout's minimum hint is
    // larger.
    resize(QSize(pixelsOfTwips(s.WAnchoVentana), pixelsOfTwips(s.WAltoVentana)).expandedTo(minimumSizeHint()));
}

void ServiceWindow::closeWindow() {
    // Inside the main window the dialog sits in a QMdiSubWindow, which is closed instead so that
    // the frame goes too.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

void ServiceWindow::showMessage(const Message& message) {
    terminal_.platform.messageBoxes.show(message);
}

void ServiceWindow::selectAll(QLineEdit* field) {
    field->setFocus();
    field->selectAll();
}

// Resets the grid and lays out the header as row 0. Both twips and alignments need an entry for
// each column; a column of one twip or less is hidden.
void layOutGrid(QTableWidget* grid, const QStringList& header, const std::vector<int>& twips,
                const std::vector<Qt::Alignment>& alignments, bool greyHeader) {
    grid->clear();
    grid->setColumnCount(static_cast<int>(twips.size()));
    grid->setRowCount(0);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int c = 0; c < grid->columnCount(); ++c) {
        const int width = twips[static_cast<size_t>(c)];
        grid->setColumnWidth(c, pixelsOfTwips(width));
        grid->setColumnHidden(c, width <= 1);
    }
    // The alignments property still holds the previous layout, or nothing, at this point, so the
    // loop below sets the header's alignment explicitly.
    appendGridRow(grid, header);
    for (int c = 0; c < grid->columnCount(); ++c) {
        QTableWidgetItem* cell = grid->item(0, c);
        if (greyHeader) cell->setBackground(kHeaderGrey);
        cell->setTextAlignment(alignments[static_cast<size_t>(c)] | Qt::AlignVCenter);
    }
    // Kept as a property so that appendGridRow can align later rows without any other state on the
    // grid.
    grid->setProperty("alignments", QVariant::fromValue(QList<int>(alignments.begin(), alignments.end())));
}

void appendGridRow(QTableWidget* grid, const QStringList& cells) {
    const int row = grid->rowCount();
    grid->insertRow(row);
    // Empty when layOutGrid has not run yet; the cells then keep their default alignment.
    const QList<int> alignments = grid->property("alignments").value<QList<int>>();
    for (int c = 0; c < grid->columnCount(); ++c) {
        // A row with fewer cells than columns gets empty texts for the missing ones.
        auto* item = new QTableWidgetItem(cells.value(c));
        if (c < alignments.size()) item->setTextAlignment(Qt::Alignment(alignments[c]) | Qt::AlignVCenter);
        grid->setItem(row, c, item);
        // A column narrower than its text (other fonts than the widths were chosen for) is widened.
        if (!grid->isColumnHidden(c)) {
            // The text's width plus a 12-pixel margin; columns only ever grow here, and hidden
            // columns are never widened.
            const int needed = grid->fontMetrics().horizontalAdvance(cells.value(c)) + 12;
            if (needed > grid->columnWidth(c)) grid->setColumnWidth(c, needed);
        }
    }
}

// A missing item reads as an empty string, so the list has one entry per column.
QStringList gridRow(const QTableWidget* grid, int row) {
    QStringList cells;
    for (int c = 0; c < grid->columnCount(); ++c) {
        const QTableWidgetItem* item = grid->item(row, c);
        cells << (item ? item->text() : QString());
    }
    return cells;
}

} // namespace zentavo
