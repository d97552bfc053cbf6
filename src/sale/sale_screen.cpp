/*
 * Builds the sale screen's texts that depend on the terminal state: the window caption, the
 * captions and target windows of its buttons by index, and a countdown that fires every 500 ticks.
 */
#include "sale/sale_screen.h"

#include "connection/formats.h"

#include <array>

namespace zentavo {

QString saleScreenCaption(const TerminalState& terminal) {
    return QStringLiteral("          Zentavo  Versión :") + terminal.WVersion +
           QStringLiteral("         Agencia : ") + Format(terminal.WUsuario, QStringLiteral("00-00-00-00")) +
           QStringLiteral("  ") + Trim(terminal.WNombreVendedor) + QStringLiteral("  CAJA : ") +
           QString::number(terminal.WCaja) +
           QStringLiteral("                   -OPCIONES LETRA \"O\" (ON-OFF)") +
           QStringLiteral("    -----> ") + QStringLiteral("VENTA EN BS DIGITAL") + QStringLiteral(" <-----");
}

namespace {

struct Button {
    const char16_t* caption;
    const char16_t* window;
};

// By index; buttons 8 and 10 do not exist, button 11 chooses its window by database.
constexpr std::array<Button, 12> Buttons = {{
    {u" Pagar  ", u"A04_PAGA"},
    {u" Anular", u"A05_ANULA"},
    {u"Ventas diarias", u"A01_ventas"},
    {u"Cuadre de Banca", u"a02_resultados"},
    {u"Sorteos", u"A06_GANADORES"},
    {u"Parámetros", u"A10_PARAM"},
    {u"  Msg    Banca ", u"TAQ23"},
    {u"  Enviar Msg ", u"TAQ25"},
    {u"", u""},
    {u"Tickets   \"K\" ", u"A03_TICKETS"},
    {u"", u""},
    {u"Estado de Cta Tramal+Ruletas", u""},
}};

constexpr int AccountStatementButton = 11;
constexpr int OneProductVendorGroup = 8;

} // namespace

QString buttonCaption(int index) {
    // Out-of-range indexes give an empty caption, as do the empty entries 8 and 10.
    if (index < 0 || index >= static_cast<int>(Buttons.size())) return {};
    return QString::fromUtf16(Buttons[static_cast<size_t>(index)].caption);
}

QString windowOfButton(int index, const QString& WBaseDatos, int WGrupoVendedor) {
    if (index == AccountStatementButton) {
        // Button 11 only opens a window for databases whose name starts with "RUL"; vendor group 8
        // gets a different one.
        if (!WBaseDatos.startsWith(QLatin1String("RUL"))) return {};
        return WGrupoVendedor == OneProductVendorGroup ? QStringLiteral("BANCA20")
                                                       : QStringLiteral("BANCA20_rul");
    }
    if (index < 0 || index >= static_cast<int>(Buttons.size())) return {};
    return QString::fromUtf16(Buttons[static_cast<size_t>(index)].window);
}

bool ClosingCountdown::tick() {
    ++ticks_;
    // The label shows tenths of the tick count, e.g. 237 ticks show "23".
    label_ = Format((ticks_ / 10) % 60, QStringLiteral("00"));
    // True only on the 500th tick after a reset, when the label reaches "50"; the label keeps
    // showing "50" until the next tick.
    if (label_ != QLatin1String("50")) return false;
    ticks_ = 0;
    return true;
}

} // namespace zentavo
