#pragma once
// The keyboard commands of the sale screen: which action a key stands for, the product keys
// with the product whose next draw they check, and the key help lines.

#include <QString>
#include <QStringList>

#include <optional>

namespace zentavo {

enum class SaleAction {
    None,
    ToggleHelp,      // O
    FocusNumber,     // N
    FocusAmount,     // M
    ProductKey,      // Y Z L A G V T E F C
    RouletteKey,     // R: product key in group 1, otherwise the first group
    SecondGroup,     // J
    ThirdGroup,      // I
    ClearSelection,  // B
    OpenTicketQuery, // K
    ClearTicket,     // X
    RemoveLastEntry, // U
    DuplicatePlays,  // D
    PrintTicket,     // F12, "+"
};

// The action of a key (Qt key code, letters with or without Shift).
SaleAction saleAction(int qtKey);

// A product key: the letter searched among the listed products and the product code whose
// next draw gets checked.
struct ProductKey {
    QString letter;
    int productCode = 0;
};
std::optional<ProductKey> productKey(int qtKey);

// The draws checked by the group keys J and I.
constexpr int SecondGroupProduct = 10;
constexpr int ThirdGroupProduct = 18;

// The key help, one item per line.
const QStringList& keyHelpLines();

} // namespace zentavo
