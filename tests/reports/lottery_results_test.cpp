/*
 * Checks the winners report: the SQL text winnersStatement builds for a day and product, how
 * readWinners turns result rows into display rows named from the catalog, the product list offered
 * for choosing, and the fixed-width printout from IMPRIME_RESULTADOS.
 */
#include "reports/lottery_results.h"

#include "report_rows.h"

#include <gtest/gtest.h>

using namespace zentavo;
using namespace zentavo::reports;
using namespace zentavo::reports::testing;

namespace {

const QStringList columns = {"fecha", "LOTERIA", "ANIMAL", "NOMANIMAL", "ANIMALB", "NOMANIMALB", "ANIMALC", "NOMANIMALC"};

} // namespace

TEST(Winners, StatementRowsAndLotteryNames) {
    EXPECT_EQ(winnersStatement("20260310", 16),
              "SELECT  fecha, LOTERIA, ANIMAL,NOMANIMAL,ANIMALB,NOMANIMALB,ANIMALC,NOMANIMALC "
              "  from ANIMALESGANADORES   where  fecha = '20260310'  AND producto = '16'  order by loteria");
    const Catalog catalog = sampleCatalog();
    Recordset one = recordset({table(columns, {{text("20260310"), text("LA10 "), text("12"), text("BALLENA"),
                                                text(""), text(""), text(""), text("")},
                                               {text("20260310"), text("XX99"), text("0"), text("DELFIN"), text(""),
                                                text(""), text(""), text("")}})});
    // Product 1 gives one animal per row: the number is right-aligned to three places, the lottery
    // name comes from the catalog, and the code is kept with its trailing blank.
    const auto rows = readWinners(one, 1, catalog);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], QStringList({"LA10 ", "LOTTO 10AM", " 12", "BALLENA"}));
    // A code the catalog lacks gets a row of asterisks in place of its name.
    EXPECT_EQ(rows[1][1], "**************");

    Recordset two = recordset({table(columns, {{text("20260310"), text("GR11"), text("05"), text("LEON  "), text("31"),
                                                text("LAPA"), text("99"), text("X")}})});
    // The two-animal product joins the first two numbers and the first two trimmed names with '-',
    // and leaves the third pair out.
    EXPECT_EQ(readWinners(two, TwoAnimalProduct, catalog)[0],
              QStringList({"GR11", "GRANJITA DE LAS ONCE DE LA MANANA", "05-31", "LEON-LAPA"}));
}

TEST(Winners, ProductItemsInCatalogOrder) {
    const auto items = productItems(sampleCatalog());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, "LOTTO ACTIVO ");
    EXPECT_EQ(items[0].number, 1);
    EXPECT_EQ(items[1].number, 16);
}

TEST(Winners, PrintoutCutsNamesAndDescriptions) {
    WinnersPrintFacts f;
    f.WNombreVendedor = QStringLiteral("  AGENCIA CENTRO ");
    f.day = QStringLiteral("10/03/2026");
    f.WMargen = 2;
    f.WFooter = 2;
    f.feed = ReportFeed::Blank;
    const std::vector<QStringList> rows = {{"GR11", "GRANJITA DE LAS ONCE DE LA MANANA", "05-31", "LEON-LAPA"},
                                           {"LA10", "LOTTO 10AM", " 12", "BALLENA"}};
    const QString rule(32, QLatin1Char('-'));
    // Lines are centred on 32 from margin 2, so the 14-character vendor name starts at column 2 +
    // (32 - 14) / 2 = 11, after ten blanks. In rows the lottery name is cut to 22 characters and
    // the animal to 5. Footer 2 with the Blank feed ends on two single-blank lines.
    EXPECT_EQ(IMPRIME_RESULTADOS(f, rows),
              QStringList({"        CENTRO DE APUESTAS", "          AGENCIA CENTRO", "    Resultados del: 10/03/2026",
                           rule, "LOTERIA                NUM SIGNO  ", rule, "GRANJITA DE LAS ONCE D 05-31 LEON-",
                           "LOTTO 10AM  12 BALLE", rule, " ", " "}));
}
