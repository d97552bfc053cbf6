#pragma once
// The state of the sale screen and the rules that tie the play list, the draw selection and
// the entry fields together. The window copies its field texts into `fields`, calls one
// operation per event, then shows the state (lists, grid rows, totals, fields) and applies the
// returned ScreenUpdate (notices, status line, focus, message box, window actions).

#include "catalog/catalog.h"
#include "connection/formats.h"
#include "connection/terminal_state.h"
#include "sale/draw_selection.h"
#include "sale/play_entry.h"
#include "sale/play_list.h"

#include <QString>

#include <optional>
#include <vector>

namespace zentavo {

// A transient message in the notice field for some seconds (MUESTRA_AVISO).
struct Notice {
    QString text;
    int seconds = 0;
};

// Windows and routines a command asks for; they live outside the sale rules.
enum class WindowAction { None, OpenTicketQuery, DuplicatePlays, PrintTicket };

struct ScreenUpdate {
    bool handled = true;               // false: the key is not a command
    std::vector<Notice> notices;       // shown one after the other
    std::optional<QString> statusLine; // the status line afterwards
    Focus focus = Focus::Stay;
    QString messageBox;               // a message box with OK only, when not empty
    std::optional<int> scrollTopRow;  // scroll the play grid so this row is on top
    bool ticketEmptied = false;       // LIMPIA_TICKET ran: hide the notice, stop the blinking,
                                      // restart the clock refresh, poll the bank's messages
    bool restartClosingCount = false; // the periodic closing check counts from 0 again
    WindowAction window = WindowAction::None;

    void merge(const ScreenUpdate& later);
};

// The entry fields of the screen.
struct EntryFields {
    QString Text2;  // number
    QString Text4;  // amount
    QString Text6;  // animal name
    QString Text7;  // animal index
    QString Text27; // sign of a group-5 play
    QString Text28; // sign's name
    QString Text29; // sign's index
};

class SaleSession {
public:
    SaleSession(const Catalog& catalog, const TerminalState& terminal,
                const Regional& regional = Regional::defaults());

    // State.
    int GrupoActual = 1;
    int OpcionNumero = 0;
    double MontoJugada = 0;
    bool Activada = false;
    bool helpShown = false; // the key help is on screen
    QString numberLabel;    // caption of the number field
    EntryFields fields;

    PlayList& plays() { return plays_; }
    const PlayList& plays() const { return plays_; }
    DrawSelection& selection() { return selection_; }
    const DrawSelection& selection() const { return selection_; }
    const std::vector<AnimalItem>& animals() const { return animals_; }
    bool animalChecked(int position) const { return animalChecked_.at(static_cast<size_t>(position)); }
    int WNumSel() const;

    // First activation: draws, groups, the first group selected, an empty ticket.
    ScreenUpdate activate();

    // Selection.
    ScreenUpdate selectGroup(int position);
    ScreenUpdate clickProduct(int position, bool checked);
    ScreenUpdate clickTurno(int shift, bool checked);
    ScreenUpdate chooseDraw(int row);
    ScreenUpdate clickAnimal(int position, bool checked);
    ScreenUpdate chooseOption(int index);
    // The prompt when no product or no draw is chosen; nothing when the choice is complete.
    std::optional<ScreenUpdate> VERIFICA_SELECCION(std::optional<int> clickedAnimal = std::nullopt);

    // Entry fields.
    ScreenUpdate numberFocused();
    ScreenUpdate numberChanged();
    ScreenUpdate numberEnter();
    ScreenUpdate numberLostFocus();
    ScreenUpdate amountFocused();
    ScreenUpdate signLostFocus();
    ScreenUpdate confirmAmount();

    // Ticket.
    ScreenUpdate VERIFICA_CIERRE();
    ScreenUpdate LIMPIA_TICKET();
    ScreenUpdate ELIMINA_FILA(int row);
    void LIMPIA_ANIMALES();

    // A key pressed anywhere on the screen (Qt key code).
    ScreenUpdate pressKey(int qtKey);

private:
    void clearAfterProductClick(ScreenUpdate& update);
    void uncheckProducts(ScreenUpdate& update);
    ScreenUpdate productKeyPressed(const QString& letter, int productCode);
    ScreenUpdate groupKey(int position, int productCode);
    ScreenUpdate DEPURA_CERRADOS();

    const Catalog& catalog_;
    const TerminalState& terminal_;
    PlayList plays_;
    DrawSelection selection_;
    std::vector<AnimalItem> animals_;
    std::vector<bool> animalChecked_;
};

} // namespace zentavo
