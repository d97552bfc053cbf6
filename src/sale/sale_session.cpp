/*
 * Keeps the sale screen's state and applies its rules one event at a time. Each public operation
 * changes the play list, the draw selection or the entry fields, and returns a ScreenUpdate;
 * nested calls fold their updates together with merge. Selection calls clear the entry fields that
 * no longer fit the new choice, and field calls check the text and move focus. confirmAmount
 * builds the entry, hands it to the play list and then reruns the closing check. VERIFICA_CIERRE,
 * DEPURA_CERRADOS, ELIMINA_FILA and LIMPIA_TICKET call one another in a ring, so emptying the
 * ticket also refreshes which draws are open at the terminal's hour.
 */
#include "sale/sale_session.h"

#include "sale/number_options.h"
#include "sale/sale_keys.h"

#include <algorithm>

namespace zentavo {

namespace {

// After a play is added or the ticket is cleared, the entry fields are reset to this single blank
// rather than to empty text.
const QString OneBlank = QStringLiteral(" ");
// Shown for two seconds when a login without privilege reaches DayClosing.
const QString AllClosed =
    QStringLiteral("...........TODOS LOS SORTEOS ESTAN CERRADOS.....Buenas Noches......");
const QString ChooseProducts = QStringLiteral("--------Seleccione  Loteria(s)......");
const QString ChooseDraws = QStringLiteral("--------Seleccione  Sorteo(s)......");
const QString NothingToRemove = QStringLiteral("NO HAY JUGADAS PARA ELIMINAR");

// From this time on only a privileged login may keep selling.
constexpr int DayClosing = 1956;

} // namespace

// Folds a later step's update into this one. Notices are appended in order, the two flags are
// ORed, and each set or non-default part of later replaces this one's. handled keeps this update's
// value. Example: a later status line that is set but empty still replaces an earlier text,
// because only an unset statusLine is skipped.
void ScreenUpdate::merge(const ScreenUpdate& later) {
    notices.insert(notices.end(), later.notices.begin(), later.notices.end());
    if (later.statusLine) statusLine = later.statusLine;
    if (later.focus != Focus::Stay) focus = later.focus;
    if (!later.messageBox.isEmpty()) messageBox = later.messageBox;
    if (later.scrollTopRow) scrollTopRow = later.scrollTopRow;
    ticketEmptied = ticketEmptied || later.ticketEmptied;
    restartClosingCount = restartClosingCount || later.restartClosingCount;
    if (later.window != WindowAction::None) window = later.window;
}

// The catalog and terminal are held by reference, so both must outlive the session; the play list
// takes the regional settings.
SaleSession::SaleSession(const Catalog& catalog, const TerminalState& terminal, const Regional& regional)
    : catalog_(catalog), terminal_(terminal), plays_(regional), selection_(catalog) {}

// Counts the checked animals of the current group; the checks are reset whenever the group
// changes.
int SaleSession::WNumSel() const {
    return static_cast<int>(std::count(animalChecked_.begin(), animalChecked_.end(), true));
}

// Runs once: a later call returns an empty update. Activada is set only at the end, so during this
// first selectGroup CARGA_PRODUCTOS sees it false, and clickProduct ignores clicks.
ScreenUpdate SaleSession::activate() {
    ScreenUpdate update;
    if (Activada) return update;
    GrupoActual = 1;
    selection_.CARGA_SORTEOS();
    helpShown = false;
    // All three shifts start checked before the groups are loaded for the terminal's hour.
    for (int shift = 1; shift <= 3; ++shift)
        selection_.setTurno(shift, true);
    selection_.CARGA_GRUPOS(terminal_.WHoraNum);
    // With no groups, no group is selected and no draws are built, but the empty ticket and the
    // closing check still run.
    if (!selection_.groups().empty()) {
        update.merge(selectGroup(0));
        selection_.ARMA_SORTEOS();
    }
    update.merge(LIMPIA_TICKET());
    Activada = true;
    return update;
}

// ---------------------------------------------------------------------------------------------
// Selection

ScreenUpdate SaleSession::selectGroup(int position) {
    ScreenUpdate update;
    // Switching group empties the number, amount and name, withdraws the offered draws, and
    // reloads the products and animals with every animal unchecked.
    fields.Text2.clear();
    fields.Text4.clear();
    fields.Text6.clear();
    selection_.emptyOffered();
    // .at throws std::out_of_range for a position outside the loaded groups.
    GrupoActual = selection_.groups().at(static_cast<size_t>(position)).code;
    selection_.CARGA_PRODUCTOS(GrupoActual, Activada);
    animals_ = CARGA_ANIMALES(catalog_, GrupoActual);
    animalChecked_.assign(animals_.size(), false);
    // Group 3 always switches to triples; other groups keep the OpcionNumero they had.
    if (GrupoActual == 3) OpcionNumero = OptionTriples;
    numberLabel = GrupoActual == 3 ? QStringLiteral("  Triple = ") : QStringLiteral("Núm Animal = ");
    return update;
}

// Sets the status line to an empty text, which clears it; an unset statusLine would leave the
// current line showing.
void SaleSession::clearAfterProductClick(ScreenUpdate& update) {
    LIMPIA_ANIMALES();
    fields.Text2.clear();
    fields.Text4.clear();
    fields.Text6.clear();
    fields.Text7.clear();
    update.statusLine = QString();
}

void SaleSession::uncheckProducts(ScreenUpdate& update) {
    // With no product checked nothing is cleared, so the fields keep their text.
    if (!selection_.anyProductChecked()) return;
    clearAfterProductClick(update);
    selection_.DESMARCA_PRODUCTOS();
}

ScreenUpdate SaleSession::clickProduct(int position, bool checked) {
    ScreenUpdate update;
    // Clicks before activation, and clicks that leave the product as it was, change nothing; the
    // second case stops a repeated check from wiping the fields.
    if (!Activada) return update;
    if (selection_.products().at(static_cast<size_t>(position)).checked == checked) return update;
    clearAfterProductClick(update);
    selection_.setProductChecked(position, checked);
    return update;
}

ScreenUpdate SaleSession::clickTurno(int shift, bool checked) {
    ScreenUpdate update;
    if (selection_.turno(shift).checked == checked) return update;
    // Changing a shift first unchecks every product and clears the fields.
    uncheckProducts(update);
    selection_.setTurno(shift, checked);
    return update;
}

ScreenUpdate SaleSession::chooseDraw(int row) {
    ScreenUpdate update;
    LIMPIA_ANIMALES();
    fields.Text2.clear();
    fields.Text4.clear();
    fields.Text6.clear();
    fields.Text7.clear();
    selection_.chooseDraw(row);
    update.focus = Focus::Number;
    return update;
}

ScreenUpdate SaleSession::clickAnimal(int position, bool checked) {
    ScreenUpdate update;
    update.statusLine = QString();
    // The position is passed so that, when no product is checked, the click itself is undone too.
    if (auto missing = VERIFICA_SELECCION(position)) {
        update.merge(*missing);
        return update;
    }
    animalChecked_.at(static_cast<size_t>(position)) = checked;
    // Unchecking clears the number, name and index but keeps the amount for the next play.
    if (!checked) {
        fields.Text2.clear();
        fields.Text6.clear();
        fields.Text7.clear();
        return update;
    }
    // The name and index come from the catalog entry that matches the clicked item's text.
    const ListedAnimal animal =
        animalOfItem(catalog_, GrupoActual, animals_[static_cast<size_t>(position)].text);
    fields.Text6 = animal.name;
    fields.Text7 = animal.index;
    update.focus = Focus::Amount;
    return update;
}

ScreenUpdate SaleSession::chooseOption(int index) {
    ScreenUpdate update;
    OpcionNumero = index;
    // .at throws for an index outside numberOptions(). The summary-of-permutations option is still
    // selected; it only adds the message box.
    numberLabel = numberOptions().at(static_cast<size_t>(index)).caption;
    update.focus = Focus::Number;
    if (index == OptionSummaryPermutations) update.messageBox = NextVersionMessage;
    return update;
}

std::optional<ScreenUpdate> SaleSession::VERIFICA_SELECCION(std::optional<int> clickedAnimal) {
    ScreenUpdate update;
    // Products are checked before draws, so a screen missing both prompts for products. Only the
    // product prompt undoes a clicked animal.
    if (!selection_.anyProductChecked()) {
        if (clickedAnimal) animalChecked_.at(static_cast<size_t>(*clickedAnimal)) = false;
        LIMPIA_ANIMALES();
        update.statusLine = ChooseProducts;
        update.focus = Focus::Products;
        return update;
    }
    if (!selection_.anyDrawChecked()) {
        LIMPIA_ANIMALES();
        update.statusLine = ChooseDraws;
        update.focus = Focus::Draws;
        return update;
    }
    return std::nullopt;
}

void SaleSession::LIMPIA_ANIMALES() {
    std::fill(animalChecked_.begin(), animalChecked_.end(), false);
}

// ---------------------------------------------------------------------------------------------
// Entry fields

ScreenUpdate SaleSession::numberFocused() {
    // Returns an empty update when both a product and a draw are chosen.
    return VERIFICA_SELECCION().value_or(ScreenUpdate{});
}

ScreenUpdate SaleSession::numberChanged() {
    ScreenUpdate update;
    // Focus moves to the amount only when numberFieldAdvances finds the number complete for the
    // group and option.
    if (numberFieldAdvances(fields.Text2, GrupoActual, OpcionNumero)) update.focus = Focus::Amount;
    return update;
}

ScreenUpdate SaleSession::numberEnter() {
    ScreenUpdate update;
    const NumberEnter enter = numberFieldEnter(fields.Text2, GrupoActual, OpcionNumero);
    // An empty status text from the entry check leaves the current line alone.
    if (!enter.statusLine.isEmpty()) update.statusLine = enter.statusLine;
    update.focus = enter.focus;
    return update;
}

ScreenUpdate SaleSession::numberLostFocus() {
    ScreenUpdate update;
    const AnimalCheck check = checkTypedAnimal(catalog_, GrupoActual, fields.Text2);
    // A rejected number clears the number and index and keeps the cursor there. An accepted one
    // fills the name and index, except in group 3, where the number is a triple and not an animal.
    if (!check.accepted) {
        fields.Text2.clear();
        fields.Text7.clear();
        update.focus = Focus::Number;
    } else if (GrupoActual != 3) {
        fields.Text7 = check.index;
        fields.Text6 = check.name;
    }
    return update;
}

ScreenUpdate SaleSession::amountFocused() {
    ScreenUpdate update;
    update.statusLine = QString();
    // A group that needs a sign sends the cursor to the sign before the selection is checked.
    if (needsSign(GrupoActual, fields.Text27)) {
        update.focus = Focus::Sign;
        return update;
    }
    if (auto missing = VERIFICA_SELECCION()) update.merge(*missing);
    return update;
}

ScreenUpdate SaleSession::signLostFocus() {
    ScreenUpdate update;
    const SignCheck check = checkSign(catalog_, fields.Text27, fields.Text2);
    // An accepted sign fills its index and name. A refused one clears the sign and its name, and
    // focus stays on the sign.
    if (check.accepted) {
        fields.Text29 = check.index;
        fields.Text28 = check.name;
    } else {
        fields.Text27.clear();
        fields.Text28.clear();
        update.focus = Focus::Sign;
    }
    return update;
}

ScreenUpdate SaleSession::confirmAmount() {
    ScreenUpdate update;
    // Every confirmation, accepted or not, restarts the count of the periodic closing check.
    update.restartClosingCount = true;
    const CatalogSettings& limits = catalog_.settings;
    const AmountCheck amount = VALIDA_MONTO(fields.Text4, limits.WJugadaMinima, limits.WJugadaMaxima);
    // The field shows VALIDA_MONTO's text in both cases; a refused amount is also shown as a
    // notice for the seconds it gives.
    fields.Text4 = amount.fieldText;
    if (!amount.accepted) {
        update.notices.push_back({amount.message, amount.seconds});
        update.statusLine = amount.message;
        update.focus = Focus::Amount;
        return update;
    }
    MontoJugada = amount.amount;

    EntryPlays entry;
    entry.group = GrupoActual;
    entry.amount = MontoJugada;
    entry.typedNumber = fields.Text2;
    entry.animalIdentified = !fields.Text6.isEmpty();
    // Group 3 plays the numbers the chosen option generates from the typed number. If none are
    // generated, the option's message box is shown and nothing is added.
    if (GrupoActual == 3) {
        const GeneratedNumbers generated = generateNumbers(OpcionNumero, fields.Text2);
        if (generated.numbers.isEmpty()) {
            update.messageBox = generated.messageBox;
            update.focus = Focus::Number;
            return update;
        }
        entry.numbers = generated.numbers;
    } else if (WNumSel() > 0) {
        for (size_t i = 0; i < animals_.size(); ++i)
            if (animalChecked_[i])
                entry.animals.push_back(cellInt(animalOfItem(catalog_, GrupoActual, animals_[i].text).index));
    } else {
        entry.animals.push_back(cellInt(fields.Text7));
    }

    // The entry is added for the checked draws; the status line and scroll change only when it was
    // added.
    const AddResult added = plays_.AGREGA_JUGADA(entry, selection_.checkedDraws(), catalog_);
    if (added.added) {
        update.statusLine = added.statusLine;
        update.scrollTopRow = added.scrollTopRow;
    }

    // Number, name and sign go back to a blank. The amount and the index stay, so the next play
    // reuses the amount.
    fields.Text2 = OneBlank;
    fields.Text6 = OneBlank;
    fields.Text27 = OneBlank;
    fields.Text28 = OneBlank;
    update.focus = Focus::Number;
    LIMPIA_ANIMALES();
    // Runs the closing check after every confirmation, so plays for draws that have closed
    // meanwhile are removed.
    update.merge(VERIFICA_CIERRE());
    return update;
}

// ---------------------------------------------------------------------------------------------
// Ticket

ScreenUpdate SaleSession::VERIFICA_CIERRE() {
    ScreenUpdate update;
    const int horaNum = terminal_.WHoraNum;
    // Draws are reopened here and closed again below for the current hour. productsChecked is read
    // before AJUSTA_TURNOS, and the fields are cleared only when the shifts changed and a product
    // was checked.
    selection_.reopenAll();
    const bool productsChecked = selection_.anyProductChecked();
    if (selection_.AJUSTA_TURNOS(horaNum) && productsChecked) clearAfterProductClick(update);

    // From DayClosing on, a login without WPrivilegiado loses every product and the third shift.
    // The early return skips closing draws and purging plays.
    if (horaNum >= DayClosing && !terminal_.WPrivilegiado) {
        selection_.removeProducts();
        selection_.setTurno(3, false);
        update.notices.push_back({AllClosed, 2});
        return update;
    }
    // Otherwise the draws past their closing time are marked and their plays removed.
    selection_.closeReached(horaNum);
    update.merge(DEPURA_CERRADOS());
    return update;
}

// Works on a copy of the offered draws: the plays of the closed ones are removed (the last one
// removed empties the ticket, unchecking the products and withdrawing every draw), then the
// offered draws are rebuilt from the copy's open rows, so the open draws stay offered.
ScreenUpdate SaleSession::DEPURA_CERRADOS() {
    ScreenUpdate update;
    // With nothing offered there is nothing to purge, and keepOpen is not called.
    if (selection_.SorteosSel().empty()) return update;
    // Works on a copy, because removing the last play runs LIMPIA_TICKET, which empties the
    // offered draws being walked.
    const std::vector<TextRow> copy = selection_.SorteosSel();
    for (const TextRow& draw : copy) {
        // A zero in the Open column marks a closed draw.
        if (cellInt(draw[OfferedColumn::Open]) != 0) continue;
        const int code = cellInt(draw[OfferedColumn::Code]);
        // Walks from the last row down, so removing a row never shifts a row still to be checked.
        for (int row = plays_.WUltJugada(); row >= 0; --row) {
            // When a removal empties the ticket, the play list is cleared and WUltJugada falls
            // below row, so the remaining indexes are skipped.
            if (row > plays_.WUltJugada()) continue;
            if (cellInt(plays_.rows()[static_cast<size_t>(row)][PlayColumn::Draw]) == code)
                update.merge(ELIMINA_FILA(row));
        }
    }
    selection_.keepOpen(copy);
    return update;
}

ScreenUpdate SaleSession::LIMPIA_TICKET() {
    ScreenUpdate update;
    // ticketEmptied tells the window to run its own reset steps.
    update.ticketEmptied = true;
    update.statusLine = QString();
    fields.Text2 = OneBlank;
    fields.Text6 = OneBlank;
    fields.Text4 = OneBlank;
    // The plays are cleared before the products are unchecked and the offered draws emptied; the
    // closing check then rebuilds what the hour allows.
    plays_.clear();
    LIMPIA_ANIMALES();
    uncheckProducts(update);
    selection_.emptyOffered();
    update.merge(VERIFICA_CIERRE());
    return update;
}

ScreenUpdate SaleSession::ELIMINA_FILA(int row) {
    ScreenUpdate update;
    // Removed shows the new summary, EmptyTicket resets the whole ticket, and Nothing changes
    // nothing.
    switch (plays_.ELIMINA_FILA(row)) {
    case Removal::Nothing:
        break;
    case Removal::Removed:
        update.statusLine = plays_.summaryLine();
        break;
    case Removal::EmptyTicket:
        update.merge(LIMPIA_TICKET());
        break;
    }
    return update;
}

// ---------------------------------------------------------------------------------------------
// Keys

ScreenUpdate SaleSession::productKeyPressed(const QString& letter, int productCode) {
    ScreenUpdate update;
    // A letter that no product has does nothing, and focus does not move.
    const std::optional<int> position = selection_.BUSCA_TECLA(letter);
    if (!position) return update;
    // The product is checked (a no-op when already checked) before the draw of productCode is
    // marked.
    update.merge(clickProduct(*position, true));
    selection_.MARCA_SORTEO(productCode);
    update.focus = Focus::Number;
    return update;
}

ScreenUpdate SaleSession::groupKey(int position, int productCode) {
    ScreenUpdate update;
    // A position past the loaded groups is ignored.
    if (static_cast<size_t>(position) >= selection_.groups().size()) return update;
    update.merge(selectGroup(position));
    // The group's first product is checked when the group has any.
    if (!selection_.products().empty()) update.merge(clickProduct(0, true));
    selection_.MARCA_SORTEO(productCode);
    update.focus = Focus::Number;
    return update;
}

ScreenUpdate SaleSession::pressKey(int qtKey) {
    ScreenUpdate update;
    switch (saleAction(qtKey)) {
    case SaleAction::None:
        // handled set to false lets the window pass the key on.
        update.handled = false;
        break;
    case SaleAction::ToggleHelp:
        helpShown = !helpShown;
        update.focus = Focus::Number;
        break;
    case SaleAction::FocusNumber:
        update.focus = Focus::Number;
        break;
    case SaleAction::FocusAmount:
        update.focus = Focus::Amount;
        break;
    case SaleAction::ProductKey: {
        // Dereferences productKey's result, so every key that saleAction maps to ProductKey or
        // RouletteKey must have a product key.
        const ProductKey key = *productKey(qtKey);
        update.merge(productKeyPressed(key.letter, key.productCode));
        break;
    }
    case SaleAction::RouletteKey:
        // In group 1 this key acts as a product key; in any other group it only returns to the
        // first group.
        if (GrupoActual == 1) {
            const ProductKey key = *productKey(qtKey);
            update.merge(productKeyPressed(key.letter, key.productCode));
        } else if (!selection_.groups().empty()) {
            update.merge(selectGroup(0));
        }
        break;
    case SaleAction::SecondGroup:
        update.merge(groupKey(1, SecondGroupProduct));
        break;
    case SaleAction::ThirdGroup:
        update.merge(groupKey(2, ThirdGroupProduct));
        break;
    case SaleAction::ClearSelection:
        uncheckProducts(update);
        fields.Text4 = OneBlank;
        fields.Text2 = OneBlank;
        fields.Text6.clear();
        break;
    case SaleAction::OpenTicketQuery:
        update.window = WindowAction::OpenTicketQuery;
        break;
    case SaleAction::ClearTicket:
        update.merge(LIMPIA_TICKET());
        break;
    case SaleAction::RemoveLastEntry:
        // -1 means the ticket has no plays: the key only shows a one-second notice.
        if (plays_.WUltJugada() == -1) {
            update.notices.push_back({NothingToRemove, 1});
            break;
        }
        switch (plays_.ELIMINA_ULTIMA()) {
        case Removal::Nothing:
            break;
        case Removal::Removed:
            LIMPIA_ANIMALES();
            break;
        case Removal::EmptyTicket:
            update.merge(LIMPIA_TICKET());
            break;
        }
        // The summary is shown in every case, even after LIMPIA_TICKET has cleared the line for an
        // emptied ticket.
        update.statusLine = plays_.summaryLine();
        break;
    case SaleAction::DuplicatePlays:
        update.window = WindowAction::DuplicatePlays;
        break;
    case SaleAction::PrintTicket:
        update.window = WindowAction::PrintTicket;
        break;
    }
    return update;
}

} // namespace zentavo
