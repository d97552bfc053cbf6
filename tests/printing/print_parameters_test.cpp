/*
 * Tests the printing-parameters logic for one user code. LEE_PARAMETROS builds the SELECT, and
 * canalesImpresion lists the output channels. PROCESAR turns a ParametrosForm into either
 * ParametrosGuardados, holding the UPDATE statement and the values to keep, or
 * ParametrosRechazados, naming the field that was refused.
 */
#include "printing/print_parameters.h"

#include <gtest/gtest.h>

using namespace zentavo;

namespace {

// Builds a form that is valid apart from the given saltos and port. efectivo is set, so
// ControlEfectivo comes out as 1.
ParametrosForm form(const QString& saltos, const QString& vigente = "LPT1:") {
    ParametrosForm f;
    f.saltos = saltos;
    f.efectivo = true;
    f.Text2 = "3";
    f.Text3 = "GRACIAS POR SU COMPRA";
    f.vigente = vigente;
    return f;
}

} // namespace

TEST(LEE_PARAMETROS, Statement) {
    EXPECT_EQ(LEE_PARAMETROS("00012301"),
              "SELECT  footer,puerto,controlefectivo,listaagotadas ,comentario,   dias_caducacion FROM "
              "usuarios_taquilla WHERE  CODIGO_USUARIO = '00012301'");
    EXPECT_EQ(canalesImpresion(), (QStringList{"LPT1:", "COM1:", "COM2:", "COM3:", "WINDOWS", "MONITOR"}));
}

TEST(PROCESAR, SavesTheStatementAndTheTerminalValues) {
    ParametrosForm f = form("4", "windows");
    f.XAGOTADAS = true;
    f.Text3 = "DON'T";
    f.vigente = "C:/O'NEIL.TXT";
    // Single quotes in the port and the comment are doubled inside the SQL, while the saved values
    // keep them single.
    const auto saved = std::get<ParametrosGuardados>(PROCESAR(f, "00012301"));
    EXPECT_EQ(saved.WSql, "UPDATE usuarios_taquilla SET  FOOTER = 4, PUERTO = 'C:/O''NEIL.TXT', comentario = "
                          "'DON''T', dias_caducacion = 3, ControlEfectivo = 1, listaagotadas = 1 where "
                          "CODIGO_USUARIO = '00012301'");
    EXPECT_EQ(saved.WFooter, 4);
    EXPECT_EQ(saved.WPuerto, "C:/O'NEIL.TXT");
    EXPECT_EQ(saved.WComentario, "DON'T");
    EXPECT_EQ(saved.WDiasCaducacion, 3);
    EXPECT_TRUE(saved.WControlEfectivo);
    EXPECT_TRUE(saved.WListaAgotadas);
    EXPECT_FALSE(saved.WModLot);
}

TEST(PROCESAR, FieldRules) {
    struct Case {
        QString saltos;
        QString Text2;
        QString vigente;
        QString refusedField; // empty: saved
        qint16 footer;
        qint16 dias;
        QString puerto;
    };
    // Saltos above 9 is capped (12 gives 9) and is trimmed first. WINDOWS in any case is stored as
    // WINDOW, while other ports are upper-cased. Text2 takes its leading number, so "7 dias" gives
    // 7 and "abc" gives 0. Refusals come from no number, trailing text, -40000 for saltos and
    // 99999 for Text2; both of those last values lie outside qint16's range.
    const std::vector<Case> cases = {
        {"12", "3", "COM2:", "", 9, 3, "COM2:"},
        {" 0 ", "3", "monitor", "", 0, 3, "MONITOR"},
        {"2,5", "3", "LPT1:", "", 2, 3, "LPT1:"}, // rounded to even, as the terminal keeps it
        {"5", "7 dias", "WINDOWS", "", 5, 7, "WINDOW"},
        {"5", "abc", "Windows", "", 5, 0, "WINDOW"}, // leading-number rule
        {"A", "3", "LPT1:", "saltos", 0, 0, ""},
        {"", "3", "LPT1:", "saltos", 0, 0, ""},
        {"5, PUERTO = 'X'", "3", "LPT1:", "saltos", 0, 0, ""},
        {"-40000", "3", "LPT1:", "saltos", 0, 0, ""},
        {"5", "99999", "LPT1:", "Text2", 0, 0, ""},
    };
    for (const Case& c : cases) {
        ParametrosForm f = form(c.saltos, c.vigente);
        f.Text2 = c.Text2;
        const auto result = PROCESAR(f, "00012301");
        if (!c.refusedField.isEmpty()) {
            const auto* refused = std::get_if<ParametrosRechazados>(&result);
            ASSERT_NE(refused, nullptr) << c.saltos.toStdString();
            EXPECT_EQ(refused->mensaje, "ERROR : INFORMACION ERRADA");
            EXPECT_EQ(refused->campo, c.refusedField);
            continue;
        }
        const auto* saved = std::get_if<ParametrosGuardados>(&result);
        ASSERT_NE(saved, nullptr) << c.saltos.toStdString();
        EXPECT_EQ(saved->WFooter, c.footer) << c.saltos.toStdString();
        EXPECT_EQ(saved->WDiasCaducacion, c.dias) << c.Text2.toStdString();
        EXPECT_EQ(saved->WPuerto, c.puerto) << c.vigente.toStdString();
        EXPECT_TRUE(saved->WSql.contains(QStringLiteral(" FOOTER = %1,").arg(c.footer)));
        EXPECT_TRUE(saved->WSql.contains(QStringLiteral(" dias_caducacion = %1,").arg(c.dias)));
    }
    // The saved result also carries saltos as text with the cap applied, so "12" comes back as
    // "9".
    EXPECT_EQ(std::get<ParametrosGuardados>(PROCESAR(form("12"), "00012301")).saltos, "9");
}
