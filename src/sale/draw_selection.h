#pragma once
// The choice of product group, products and draws on the sale screen: the groups still open,
// the products of the selected group, and the open draws of the checked products filtered by
// shift. The lists hold what the group list, the product check list and the draw grid show.

#include "catalog/catalog.h"
#include "sale/play_list.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace zentavo {

// Columns of the draw table (every draw of the catalog).
namespace DrawTableColumn {
constexpr int Code = 0;    // "00"
constexpr int Shift = 1;   // 1, 2 or 3
constexpr int Closing = 2; // HHMM text
constexpr int Product = 3;
constexpr int ShortCode = 4;
constexpr int Description = 5;
constexpr int AnimalSet = 6;
constexpr int Days = 7;
constexpr int Open = 8; // "1" open, "0" closed
constexpr int One = 9;  // always "1"
constexpr int Count = 13;
} // namespace DrawTableColumn

// Columns of the offered draws (the draw grid).
namespace OfferedColumn {
constexpr int Check = 0; // "0" not chosen, "-1" chosen
constexpr int Code = 1;
constexpr int Shift = 2;
constexpr int Closing = 3;
constexpr int Product = 4;
constexpr int ShortCode = 5;
constexpr int Description = 6;
constexpr int Open = 7; // "1" while open, "0" once closed
constexpr int Count = 11;
} // namespace OfferedColumn

struct GroupItem {
    QString text; // Trim(name) & " -" & key & "-"
    int code = 0;
};

struct ProductItem {
    QString text; // " " & name in 15 characters & " -" & key & "-"
    int code = 0;
    QString key;
    bool checked = false;
};

// One shift check box (index 1 "a.m.", 2 "t.m.", 3 "p.m.").
struct ShiftBox {
    bool checked = true;
    bool enabled = true;
};

class DrawSelection {
public:
    explicit DrawSelection(const Catalog& catalog);

    const std::vector<GroupItem>& groups() const { return groups_; }
    const std::vector<ProductItem>& products() const { return products_; }
    const std::vector<TextRow>& TablaSorteos() const { return tablaSorteos_; }
    const std::vector<TextRow>& SorteosSel() const { return sorteosSel_; }
    const ShiftBox& turno(int shift) const { return turnos_.at(static_cast<size_t>(shift)); }

    // Builds the draw table from the catalog, every draw open.
    void CARGA_SORTEOS();

    // Lists the groups whose closing time is not earlier than the time given.
    void CARGA_GRUPOS(int horaNum);

    // Lists the products of a group and empties the offered draws. With group 2 the first
    // product is checked; its draws are offered only when refreshDraws is true.
    void CARGA_PRODUCTOS(int group, bool refreshDraws);

    // A product checked or unchecked by the operator: checking adds its draws keeping the
    // check marks, unchecking rebuilds the draws of the checked products (marks lost).
    // False when the product already was in that state.
    bool setProductChecked(int position, bool checked);

    // Adds the product's open draws of the checked shifts; a draw already offered stays as it
    // is (the draws kept after the closing check emptied the ticket are not offered twice).
    void AGREGA_SORTEOS(int productCode);
    void ARMA_SORTEOS();
    void DESMARCA_PRODUCTOS();
    void DESMARCA_SORTEOS();
    void emptyOffered() { sorteosSel_.clear(); }

    // The operator checks or unchecks a shift box. Unchecking products follows (DESMARCA_PRODUCTOS).
    void setTurno(int shift, bool checked);

    // Enables the shift boxes and withdraws those whose time is over. True when a checked
    // box was unchecked (its products were then unchecked).
    bool AJUSTA_TURNOS(int horaNum);

    // The position in the product list of the first product with the key, if any.
    std::optional<int> BUSCA_TECLA(const QString& letter) const;

    // Checks the first unchecked offered draw of the product; false when none is left.
    bool MARCA_SORTEO(int productCode);

    // Checks the offered draw in row `row` of the draw grid.
    void chooseDraw(int row);

    // The closing check on the tables: every draw open again, then closed when horaNum has
    // reached its closing time, in the draw table and among the offered draws.
    void reopenAll();
    void closeReached(int horaNum);

    // The product list emptied (the day is over for this terminal).
    void removeProducts() { products_.clear(); }

    // The checked draws, in grid order, as the play list takes them.
    std::vector<EntryDraw> checkedDraws() const;
    bool anyProductChecked() const;
    bool anyDrawChecked() const;

    // The offered draws rebuilt from a copy taken earlier: its rows still open ("1" in the open
    // column), every column kept, check marks included.
    void keepOpen(std::vector<TextRow> copy);

    // The open draws handed to the duplication window, in draw-table order: columns
    // 1 description, 2 draw code, 3 product code, 4 shift, 5 animal set (column 0 empty).
    std::vector<TextRow> Carga_Vecsel() const;

private:
    void sortOffered();

    const Catalog& catalog_;
    std::vector<GroupItem> groups_;
    std::vector<ProductItem> products_;
    std::vector<TextRow> tablaSorteos_;
    std::vector<TextRow> sorteosSel_;
    std::array<ShiftBox, 4> turnos_; // 1..3
};

// The number a cell holds, 0 when none (Val).
int cellInt(const QString& cell);

} // namespace zentavo
