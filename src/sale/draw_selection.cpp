/*
 * Keeps the sale screen's selection state as text rows: a draw table copied from the catalog, the
 * groups and products listed from it, three shift boxes, and the offered draws shown in the draw
 * grid. Draws are offered only through AGREGA_SORTEOS, which admits open draws of a product whose
 * shift box is checked, skips codes already offered and keeps the list sorted by draw code, so
 * CARGA_SORTEOS must fill the draw table first. Checking a product adds its draws while unchecking
 * one rebuilds the list from the products still checked; changing a shift unchecks every product
 * and empties the list.
 */
#include "sale/draw_selection.h"

#include "connection/formats.h"

#include <algorithm>
#include <cmath>

namespace zentavo {

namespace {

// Check cells hold "-1" when chosen and "0" otherwise; isChecked treats any nonzero number as
// chosen, while checkedDraws requires exactly -1.
const QString Unchecked = QStringLiteral("0");
const QString Checked = QStringLiteral("-1");

bool isChecked(const TextRow& offered) {
    return cellInt(offered[OfferedColumn::Check]) != 0;
}

} // namespace

// The value Val reads is truncated toward zero, for example 2.9 becomes 2.
int cellInt(const QString& cell) {
    return static_cast<int>(std::trunc(Val(cell)));
}

DrawSelection::DrawSelection(const Catalog& catalog) : catalog_(catalog) {}

// Copies each catalog row's first eight columns (code through days), reformats the code to two
// digits, for example 7 becomes "07", and starts every draw open. Rows are read from index 0,
// while groups and products are read from index 1.
void DrawSelection::CARGA_SORTEOS() {
    tablaSorteos_.clear();
    for (int i = 0; i < catalog_.WNumLoterias; ++i) {
        const TextRow& draw = catalog_.WGridLoterias[static_cast<size_t>(i)];
        TextRow row(DrawTableColumn::Count);
        std::copy_n(draw.begin(), DrawTableColumn::Days + 1, row.begin());
        row[DrawTableColumn::Code] = Format(Val(draw[0]), QStringLiteral("00"));
        row[DrawTableColumn::Open] = QStringLiteral("1");
        row[DrawTableColumn::One] = QStringLiteral("1");
        tablaSorteos_.push_back(std::move(row));
    }
}

// Groups are read from index 1 to WNumGrupos inclusive and kept when their closing time in column
// 3, compared as a number, is at least horaNum: a group closing at 1330 stays listed at 1300 but
// not at 1400.
void DrawSelection::CARGA_GRUPOS(int horaNum) {
    groups_.clear();
    for (int i = 1; i <= catalog_.WNumGrupos; ++i) {
        const TextRow& g = catalog_.WGrupos[static_cast<size_t>(i)];
        if (Val(g[3]) >= horaNum)
            groups_.push_back(
                {Trim(g[2]) + QStringLiteral(" -") + g[4] + QStringLiteral("-"), cellInt(g[0])});
    }
}

// Only products whose column 3 equals the group are listed, in catalog order and unchecked; the
// name is padded or cut to exactly 15 characters so the keys line up in the list.
void DrawSelection::CARGA_PRODUCTOS(int group, bool refreshDraws) {
    products_.clear();
    for (int i = 1; i <= catalog_.WNumProductos; ++i) {
        const TextRow& p = catalog_.WProductos[static_cast<size_t>(i)];
        if (cellInt(p[3]) != group) continue;
        products_.push_back({QStringLiteral(" ") + p[1].leftJustified(15, QLatin1Char(' '), true) +
                                 QStringLiteral(" -") + p[4] + QStringLiteral("-"),
                             cellInt(p[0]), p[4], false});
    }
    // Group 2 starts with its first product checked; with refreshDraws false that product's draws
    // are not added here.
    if (group == 2 && !products_.empty()) {
        products_.front().checked = true;
        if (refreshDraws) AGREGA_SORTEOS(products_.front().code);
    }
}

// at() throws for an out-of-range position. Unchecking rebuilds from scratch because
// AGREGA_SORTEOS only adds rows, so that product's draws could not otherwise be removed; the
// rebuild drops every check mark.
bool DrawSelection::setProductChecked(int position, bool checked) {
    ProductItem& item = products_.at(static_cast<size_t>(position));
    if (item.checked == checked) return false;
    item.checked = checked;
    if (checked)
        AGREGA_SORTEOS(item.code);
    else
        ARMA_SORTEOS();
    return true;
}

void DrawSelection::AGREGA_SORTEOS(int productCode) {
    for (const TextRow& draw : tablaSorteos_) {
        if (cellInt(draw[DrawTableColumn::Open]) != 1 ||
            cellInt(draw[DrawTableColumn::Product]) != productCode)
            continue;
        const int shift = cellInt(draw[DrawTableColumn::Shift]);
        // The shift must be 1 to 3 before it indexes turnos_, so a draw with any other shift is
        // never offered.
        if (shift < 1 || shift > 3 || !turnos_[static_cast<size_t>(shift)].checked) continue;
        const int code = cellInt(draw[DrawTableColumn::Code]);
        // Duplicates are matched by draw code, so a row already offered keeps its check mark and
        // open flag.
        if (std::any_of(sorteosSel_.begin(), sorteosSel_.end(), [code](const TextRow& offered) {
                return cellInt(offered[OfferedColumn::Code]) == code;
            }))
            continue;
        TextRow offered(OfferedColumn::Count);
        offered[OfferedColumn::Check] = Unchecked;
        // Draw columns 0 to 5 land in offered columns 1 to 6, so both layouts share the order
        // code, shift, closing, product, short code, description.
        std::copy_n(draw.begin(), DrawTableColumn::Description + 1, offered.begin() + OfferedColumn::Code);
        offered[OfferedColumn::Open] = QStringLiteral("1");
        sorteosSel_.push_back(std::move(offered));
    }
    sortOffered();
}

void DrawSelection::ARMA_SORTEOS() {
    sorteosSel_.clear();
    for (const ProductItem& item : products_)
        if (item.checked) AGREGA_SORTEOS(item.code);
    sortOffered();
}

void DrawSelection::sortOffered() {
    // stable_sort keeps draws with equal codes in the order they were added, and codes compare as
    // numbers, not text.
    std::stable_sort(sorteosSel_.begin(), sorteosSel_.end(), [](const TextRow& a, const TextRow& b) {
        return Val(a[OfferedColumn::Code]) < Val(b[OfferedColumn::Code]);
    });
}

void DrawSelection::DESMARCA_PRODUCTOS() {
    // With no product checked this returns early and the offered draws are left as they are.
    if (!anyProductChecked()) return;
    for (ProductItem& item : products_)
        item.checked = false;
    sorteosSel_.clear();
}

void DrawSelection::DESMARCA_SORTEOS() {
    for (TextRow& offered : sorteosSel_)
        offered[OfferedColumn::Check] = Unchecked;
}

void DrawSelection::setTurno(int shift, bool checked) {
    ShiftBox& box = turnos_.at(static_cast<size_t>(shift));
    if (box.checked == checked) return;
    box.checked = checked;
    DESMARCA_PRODUCTOS();
}

// The limits are 1330, 1801 and 2001 for shifts 1 to 3 (index 0 unused); a shift is withdrawn once
// horaNum exceeds its limit, so at 1400 shift 1 is unchecked and disabled while shifts 2 and 3
// stay enabled.
bool DrawSelection::AJUSTA_TURNOS(int horaNum) {
    for (int shift = 1; shift <= 3; ++shift)
        turnos_[static_cast<size_t>(shift)].enabled = true;
    bool productsUnchecked = false;
    const std::array<int, 4> lastTime = {0, 1330, 1801, 2001};
    for (int shift = 1; shift <= 3; ++shift) {
        if (horaNum <= lastTime[static_cast<size_t>(shift)]) continue;
        ShiftBox& box = turnos_[static_cast<size_t>(shift)];
        if (box.checked) {
            // Going through setTurno may uncheck every product and empty the offered draws, which
            // the true result reports.
            setTurno(shift, false);
            productsUnchecked = true;
        }
        box.enabled = false;
    }
    return productsUnchecked;
}

std::optional<int> DrawSelection::BUSCA_TECLA(const QString& letter) const {
    for (size_t i = 0; i < products_.size(); ++i)
        if (products_[i].key == letter) return static_cast<int>(i);
    return std::nullopt;
}

// Takes the first unchecked row in grid order, so repeated calls check the product's draws one at
// a time.
bool DrawSelection::MARCA_SORTEO(int productCode) {
    for (TextRow& offered : sorteosSel_) {
        if (cellInt(offered[OfferedColumn::Product]) == productCode && !isChecked(offered)) {
            offered[OfferedColumn::Check] = Checked;
            return true;
        }
    }
    return false;
}

void DrawSelection::chooseDraw(int row) {
    sorteosSel_.at(static_cast<size_t>(row))[OfferedColumn::Check] = Checked;
}

void DrawSelection::reopenAll() {
    for (TextRow& draw : tablaSorteos_)
        draw[DrawTableColumn::Open] = QStringLiteral("1");
}

// Closing times compare as numbers and a draw closes at its closing time itself: at horaNum 1330 a
// draw closing at "1330" is closed. Nothing reopens here, so reopenAll must run first for the draw
// table to reflect the current time.
void DrawSelection::closeReached(int horaNum) {
    for (TextRow& draw : tablaSorteos_)
        if (horaNum >= Val(draw[DrawTableColumn::Closing])) draw[DrawTableColumn::Open] = QStringLiteral("0");
    for (TextRow& offered : sorteosSel_)
        if (horaNum >= Val(offered[OfferedColumn::Closing]))
            offered[OfferedColumn::Open] = QStringLiteral("0");
}

void DrawSelection::keepOpen(std::vector<TextRow> copy) {
    // Rows whose open cell is anything but 1 are dropped; the rest replace the offered draws
    // unsorted and with their check marks.
    std::erase_if(copy, [](const TextRow& offered) { return cellInt(offered[OfferedColumn::Open]) != 1; });
    sorteosSel_ = std::move(copy);
}

std::vector<EntryDraw> DrawSelection::checkedDraws() const {
    std::vector<EntryDraw> draws;
    for (const TextRow& offered : sorteosSel_)
        if (cellInt(offered[OfferedColumn::Check]) == -1)
            draws.push_back({cellInt(offered[OfferedColumn::Code]), cellInt(offered[OfferedColumn::Product]),
                             offered[OfferedColumn::Description]});
    return draws;
}

bool DrawSelection::anyProductChecked() const {
    return std::any_of(products_.begin(), products_.end(), [](const ProductItem& p) { return p.checked; });
}

bool DrawSelection::anyDrawChecked() const {
    return std::any_of(sorteosSel_.begin(), sorteosSel_.end(), isChecked);
}

// Closed draws are skipped and column 0 is left empty; rows keep the draw table's order.
std::vector<TextRow> DrawSelection::Carga_Vecsel() const {
    std::vector<TextRow> open;
    for (const TextRow& draw : tablaSorteos_) {
        if (cellInt(draw[DrawTableColumn::Open]) != 1) continue;
        open.push_back({QString(), draw[DrawTableColumn::Description], draw[DrawTableColumn::Code],
                        draw[DrawTableColumn::Product], draw[DrawTableColumn::Shift],
                        draw[DrawTableColumn::AnimalSet]});
    }
    return open;
}

} // namespace zentavo
