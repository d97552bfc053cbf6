#pragma once
// A00_NewTak: the sale screen, the operator's working screen for the whole run. It chooses the
// groups, products and draws, takes numbers, animals and amounts into the play list, and opens
// the other windows from its buttons and keys.
//
// The rules live in SaleSession; every handler here copies the field texts into the session,
// calls one operation, shows the state again and applies the ScreenUpdate it returned. The
// screen sees every key first: an application-wide event filter takes the keys aimed at the
// screen or its children, acts on the commands and drops what the entry fields must not get.

#include "sale/sale_screen.h"
#include "sale/sale_session.h"
#include "sale/scan_burst.h"
#include "sale/submission_flow.h"
#include "services/play_duplication.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QToolButton;

namespace zentavo {

struct Terminal;
class Timer;
class PlayGrid;

// The screen is the submission's SaleScreen (and so the status line, SaleStatusLine, that the
// payment and the cancellation find among the main window's children) and the duplication's host.
class A00_NewTak : public QWidget, public SaleScreen, public duplication::DuplicationHost {
    Q_OBJECT
public:
    // Runs the load: waiting time, two decimals, the message poll of the login, caption, size.
    explicit A00_NewTak(Terminal& terminal, QWidget* parent = nullptr);
    ~A00_NewTak() override;

    // The parts of the screen other parts of the terminal fill in; tests replace them.
    // IMPRIME_TICKET: F12, "+" and Picture5 start the ticket submission.
    std::function<void()> imprimeTicket;
    // DUPLICA_JUGADAS: key D and Command5 open the play duplication (window A32_DUPLICA).
    std::function<void()> duplicaJugadas;
    // CONSULTA_MENSAJES: the bank's messages, polled at load during the login and after every
    // LIMPIA_TICKET.
    std::function<void()> consultaMensajes;
    // The colour dialog of CAMBIA_COLOR; nothing when the operator cancels.
    std::function<std::optional<QColor>(const QColor& current)> chooseColour;

    SaleSession& session() { return session_; }

    // Copies the entry fields into the session, runs one operation of the rules, shows the new
    // state and applies the update. Handlers and the submission work through it.
    void run(const std::function<ScreenUpdate()>& operation);
    // Shows the session's state: lists, draws, plays, totals, fields.
    void showState();
    // Status line, message box, notices, scrolling, the emptied ticket's follow-ups, focus and
    // the window asked for, in this order.
    void apply(const ScreenUpdate& update);

    // SaleScreen, for the submission.
    std::vector<PlayGridRow> playRows() const override;
    double ticketTotal() const override;
    void setPlayRows(const std::vector<MarkedRow>& rows) override;
    void showTicketTotal(const QString& text) override;
    // MUESTRA_AVISO: the text in Text99; with seconds > 0 the screen stands still that long and
    // hides it again, with 0 it stays until hideNotice() or the next notice.
    void MUESTRA_AVISO(const QString& text, int seconds) override;
    void hideNotice() override;
    // Text22, written and repainted at once (also the reconnection's attempts, the payment and
    // the cancellation).
    void showStatusLine(const QString& text) override;
    // Timer100: the status line blinks until the ticket is emptied (after a partial answer).
    void startBlinking() override;
    void LIMPIA_TICKET() override;

    // DuplicationHost: the open draws (after the closing check) and the rows brought back.
    std::vector<TextRow> openDrawsForDuplication() override;
    void appendDuplicatedPlays(const std::vector<PlayRow>& rows) override;

    // The open draws handed to the play duplication, every one of them.
    std::vector<TextRow> Carga_Vecsel() const { return session_.selection().Carga_Vecsel(); }

    // Controls, named as on the form.
    QWidget* Picture12;
    std::array<QPushButton*, 12> BOTON{}; // no buttons 8 and 10
    QPushButton* cuadre;
    QListWidget* list2;
    QListWidget* List9;
    QTableWidget* GridLot;
    std::array<QCheckBox*, 4> TURNO{}; // 1..3
    std::array<QLabel*, 3> Label1{};
    std::array<QLabel*, 4> Label2{};
    QGroupBox* Frame4;
    QLineEdit* Text2;
    QLineEdit* Text6;
    QLineEdit* Text7;
    QLineEdit* Text27;
    QLineEdit* Text28;
    QLineEdit* Text29;
    QGroupBox* Frame9;
    QLineEdit* Text4;
    QLineEdit* TEXT3;
    QLineEdit* Text9;
    PlayGrid* grid;
    QListWidget* List7;
    QGroupBox* Frame11;
    QListWidget* List13;
    QLineEdit* Text22;
    QLineEdit* Text99;
    QListWidget* list88;
    QCheckBox* Check2;
    QLabel* LabelTAQ;
    QGroupBox* Frame1;
    QToolButton* Picture7;
    QToolButton* Picture6;
    QToolButton* Picture5;
    QToolButton* Picture4;
    QPushButton* Command5;
    QToolButton* Picture10;
    QToolButton* Picture11;
    QToolButton* Picture111;
    std::array<QToolButton*, 4> Picture9{}; // 2 and 3
    QToolButton* Picture2;
    QTableWidget* TDB;
    std::array<QRadioButton*, 4> Option1{};
    QPushButton* Command4;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void Form_Load();
    void widenDrawColumns();
    void Form_Activate();

    // Handlers.
    bool Form_KeyDown(QWidget* target, int key, const QString& text);
    // Watches every key for a scanner's burst (scan_burst.h); true when the key is the Enter that
    // ends one: the fields are then back as before the burst and the key goes no further.
    bool takeScan(const QKeyEvent* key);
    void list2_Click(int row);
    void List9_Click(int row, bool checked);
    // A click on a product or Space on it: its box toggled once, which runs List9_Click.
    void List9_Toggle(QListWidgetItem* item);
    void GridLot_Click(int row);
    void TURNO_Click(int shift, bool checked);
    void List7_Click(int row, bool checked);
    void List13_Click(int row);
    void Text2_GotFocus();
    void Text2_Change();
    void Text2_LostFocus();
    void Text4_GotFocus();
    void Text27_LostFocus();
    void grid_DblClick(int row);
    void BOTON_Click(int index);
    void cuadre_Click();
    void Picture6_Click(); // CAMBIA_COLOR
    void Picture4_Click(); // the calculator
    void Picture7_Click(); // FIJA_POSICION
    void Picture10_Click();
    void uncheckEveryProduct();
    void Picture111_Click();
    void Picture9_3_Click();
    void Picture2_Click();
    void Label_Click(QLabel* label);
    void Option1_Click(int index);
    void TDB_HeadClick(int column);
    void TimerTAQ_Timer();
    void Timer500_Timer();
    void Timer100_Timer();

    void readFields();
    void showTable(QTableWidget* table, const std::vector<TextRow>& rows);
    void showDrawTable();
    void showPlays();
    void focusOn(Focus focus);
    void setField(QLineEdit* field, const QString& text);
    void openWindow(const QString& code);
    bool databaseBusy() const;
    bool isOnScreen(const QObject* object) const;

    Terminal& terminal_;
    SaleSession session_;
    SubmissionFlow flow_;
    ClosingCountdown closingCount_;
    std::unique_ptr<Timer> TimerTAQ;
    std::unique_ptr<Timer> Timer500;
    std::unique_ptr<Timer> Timer100;
    bool showing_ = false; // the widgets are being filled from the state: no change events
    ScanBurst scanBurst_;
    // The entry fields and the focus when the running burst of digits started.
    EntryFields beforeBurst_;
    QPointer<QWidget> focusBeforeBurst_;
    int tdbSortColumn_ = -1;
};

} // namespace zentavo
