/*
 * Builds the SQL that reads and updates a desk's row of usuarios_taquilla, and turns the parameter
 * window's fields into either the values to save or a refusal that names the bad field. PROCESAR
 * checks saltos before Text2, so a form wrong in both is refused on saltos, and the UPDATE is
 * built only after both checks pass.
 */
#include "printing/print_parameters.h"

#include "connection/sql_text.h"

#include <cmath>
#include <limits>
#include <optional>

namespace zentavo {

namespace {

constexpr double MaxFeedLines = 9;

// A number kept in a 16-bit field, rounded to even as Visual Basic assigns it; empty when it
// does not fit.
std::optional<qint16> wholeNumber(double value) {
    // nearbyint rounds in the current rounding mode, by default to nearest with ties to even: 2.5
    // gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(value);
    // The range test is negated so that NaN, which fails every comparison, is refused too; 40000
    // is refused because it overflows qint16.
    if (!(rounded >= std::numeric_limits<qint16>::min() && rounded <= std::numeric_limits<qint16>::max()))
        return std::nullopt;
    return static_cast<qint16>(rounded);
}

} // namespace

QString LEE_PARAMETROS(const QString& WUsuario) {
    return QStringLiteral("SELECT  footer,puerto,controlefectivo,listaagotadas ,comentario,") +
           QStringLiteral("   dias_caducacion FROM usuarios_taquilla WHERE ") +
           QStringLiteral(" CODIGO_USUARIO = '") + SqlText(WUsuario) + QStringLiteral("'");
}

QStringList canalesImpresion() {
    return {QStringLiteral("LPT1:"), QStringLiteral("COM1:"),   QStringLiteral("COM2:"),
            QStringLiteral("COM3:"), QStringLiteral("WINDOWS"), QStringLiteral("MONITOR")};
}

QString canalVigente(const QString& text) {
    const QString upper = text.toUpper();
    // Any text containing WIN counts, so "windows" becomes WINDOW, while "lpt1:" becomes LPT1:.
    return upper.contains(QLatin1String("WIN")) ? QStringLiteral("WINDOW") : upper;
}

std::variant<ParametrosGuardados, ParametrosRechazados>
PROCESAR(const ParametrosForm& form, const QString& WUsuario, const Regional& regional) {
    const std::optional<double> typed = NumberFromText(form.saltos, regional);
    // The cap applies before rounding, so 12 becomes 9 and 8.5 rounds to 8; a negative number is
    // neither capped nor refused here.
    const std::optional<qint16> footer =
        typed ? wholeNumber(std::min(*typed, MaxFeedLines)) : std::optional<qint16>();
    if (!footer) return ParametrosRechazados{InformacionErrada, QStringLiteral("saltos")};
    const std::optional<qint16> dias = wholeNumber(Val(form.Text2));
    if (!dias) return ParametrosRechazados{InformacionErrada, QStringLiteral("Text2")};

    ParametrosGuardados saved;
    // The shown text keeps what was typed unless it was capped, so "8.5" stays "8.5" while 8 is
    // saved.
    saved.saltos = *typed > MaxFeedLines ? QStringLiteral("9") : form.saltos;
    saved.WFooter = *footer;
    saved.WPuerto = canalVigente(form.vigente);
    saved.WControlEfectivo = form.efectivo;
    saved.WListaAgotadas = form.XAGOTADAS;
    saved.WDiasCaducacion = *dias;
    saved.WComentario = form.Text3;
    // PUERTO stores vigente as typed rather than the canalVigente form kept in WPuerto; the two
    // flags are written as 1 or 0.
    saved.WSql = QStringLiteral("UPDATE usuarios_taquilla SET ") + QStringLiteral(" FOOTER = ") +
                 QString::number(saved.WFooter) + QStringLiteral(",") + QStringLiteral(" PUERTO = '") +
                 SqlText(form.vigente) + QStringLiteral("',") + QStringLiteral(" comentario = '") +
                 SqlText(form.Text3) + QStringLiteral("',") + QStringLiteral(" dias_caducacion = ") +
                 QString::number(saved.WDiasCaducacion) + QStringLiteral(",") +
                 QStringLiteral(" ControlEfectivo = ") + QString::number(form.efectivo ? 1 : 0) +
                 QStringLiteral(",") + QStringLiteral(" listaagotadas = ") +
                 QString::number(form.XAGOTADAS ? 1 : 0) + QStringLiteral(" where CODIGO_USUARIO = '") +
                 SqlText(WUsuario) + QStringLiteral("'");
    return saved;
}

} // namespace zentavo
