/*
 * Maps Qt key codes of the sale screen to actions and to product codes for the product keys, and
 * holds the key help lines. saleAction and productKey are separate lookups: a key that saleAction
 * reports as ProductKey or RouletteKey still needs productKey for its code.
 */
#include "sale/sale_keys.h"

#include <QtCore/qnamespace.h>

#include <array>

namespace zentavo {

namespace {

struct ProductKeyRow {
    int qtKey;
    int productCode;
};

// Eleven keys: the ten ProductKey letters of saleAction plus R, so productKey also answers for the
// roulette key.
constexpr std::array<ProductKeyRow, 11> ProductKeys = {{
    {Qt::Key_L, 1},
    {Qt::Key_A, 2},
    {Qt::Key_Z, 3},
    {Qt::Key_R, 6},
    {Qt::Key_G, 9},
    {Qt::Key_Y, 11},
    {Qt::Key_V, 17},
    {Qt::Key_T, 20},
    {Qt::Key_E, 21},
    {Qt::Key_F, 22},
    {Qt::Key_C, 23},
}};

} // namespace

SaleAction saleAction(int qtKey) {
    switch (qtKey) {
    // Keys are plain Qt codes, so a letter maps the same with or without Shift.
    case Qt::Key_O:
        return SaleAction::ToggleHelp;
    case Qt::Key_N:
        return SaleAction::FocusNumber;
    case Qt::Key_M:
        return SaleAction::FocusAmount;
    case Qt::Key_Y:
    case Qt::Key_Z:
    case Qt::Key_L:
    case Qt::Key_A:
    case Qt::Key_G:
    case Qt::Key_V:
    case Qt::Key_T:
    case Qt::Key_E:
    case Qt::Key_F:
    case Qt::Key_C:
        return SaleAction::ProductKey;
    case Qt::Key_R:
        return SaleAction::RouletteKey;
    case Qt::Key_J:
        return SaleAction::SecondGroup;
    case Qt::Key_I:
        return SaleAction::ThirdGroup;
    case Qt::Key_B:
        return SaleAction::ClearSelection;
    case Qt::Key_K:
        return SaleAction::OpenTicketQuery;
    case Qt::Key_X:
        return SaleAction::ClearTicket;
    case Qt::Key_U:
        return SaleAction::RemoveLastEntry;
    case Qt::Key_D:
        return SaleAction::DuplicatePlays;
    case Qt::Key_F12:
    case Qt::Key_Plus:  // the keypad "+" and Shift with the "=" key
    case Qt::Key_Equal: // the "+" key, unshifted
        return SaleAction::PrintTicket;
    // Digits and other keys fall here; the number fields take digits through entryFieldAccepts.
    default:
        return SaleAction::None;
    }
}

std::optional<ProductKey> productKey(int qtKey) {
    // Linear search over eleven rows; a Qt letter key code is the uppercase character code, so the
    // letter is uppercase, e.g. Key_G gives "G" and 9.
    for (const ProductKeyRow& row : ProductKeys)
        if (row.qtKey == qtKey) return ProductKey{QString(QChar(row.qtKey)), row.productCode};
    return std::nullopt;
}

const QStringList& keyHelpLines() {
    // Built once on the first call; the returned reference stays valid for the program's lifetime.
    static const QStringList lines = {
        QStringLiteral("\"D\": Duplicar Jugadas "),
        QStringLiteral(" "),
        QStringLiteral("\"N\": Ir A Número    -   \"M\": Ir a Monto"),
        QStringLiteral(" "),
        QStringLiteral("\"R\": Selecciona Grupo Ruletas"),
        QStringLiteral("\"J\": Selecciona grupo Selva Jumanji"),
        QStringLiteral(" "),
        QStringLiteral("\"L\": Selecciona Lotto Activo"),
        QStringLiteral("\"A\": Selecciona Ruleta Activa"),
        QStringLiteral("\"R\": Selecciona Ruleta Animal "),
        QStringLiteral("\"G\": Selecciona La Granjita"),
        QStringLiteral("\"T\": Selecciona Triple Animal "),
        QStringLiteral("\"W\": Selecciona Lotto y Ruleta "),
        QStringLiteral(" "),
        QStringLiteral("\"B\": Borrar Selección"),
        QStringLiteral("\"X\": Elimina Todas las Jugadas"),
        QStringLiteral("\"U\": Elimina Ultima Jugada"),
        QStringLiteral(" "),
        QStringLiteral(" F12  y   \"+\" Imprimen "),
        QStringLiteral(" La impresora = Imprime "),
        QStringLiteral(" La Calculadora funciona. fijala donde quieras "),
        QStringLiteral(" La paleta de Colores = Cambia Color Jugadas"),
        QStringLiteral(" La pantallita =  Fija Posición de las pantallas"),
        QStringLiteral("                  La mueves y la fijas"),
        QStringLiteral(" La Ballena y el Delfín son decorativas"),
    };
    return lines;
}

} // namespace zentavo
