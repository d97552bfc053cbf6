/*
 * Tests the catalog module in four parts. It reads settings from three column maps whose names
 * match without regard to case. It builds product, draw, animal and group tables from rows whose
 * fields are separated by double semicolons. It exercises lookups on the built catalog and the
 * refusal of values the tables cannot hold. limits() and sampleRows() give a small fixed
 * configuration that each Catalog test builds from.
 */
#include "catalog/catalog.h"

#include <gtest/gtest.h>

using zentavo::Catalog;
using zentavo::CatalogOutOfRange;
using zentavo::CatalogRows;
using zentavo::CatalogSettings;

namespace {

CatalogSettings limits() {
    CatalogSettings s;
    // The refusal cases below go just past these limits: draw code 21, animal set 6, animal number
    // 81, and 11 animal rows.
    s.WMaxLot = 20;
    s.WTAni = 10;
    s.WTMaxAni = 80;
    s.WTGrupAni = 5;
    return s;
}

CatalogRows sampleRows() {
    CatalogRows r;
    // The blanks around the second row are trimmed before splitting, so its last field is "L".
    r.productos = {"7;;TRIPLES;;1;;1900;;T", " 1;;LOTTO ACTIVO;;1;;1855;;L "};
    r.loterias = {"3;;2;;19:00;;7;;TRI7;;TRIPLE DE LA TARDE;;0;;L-V;;TRIPLE 7PM",
                  "5;;1;;10:00;;1;;LA10;;LOTTO 10AM;;1;;L-D;;LOTTO DIEZ"};
    // For this row, animalCell reports the code as "0" and NOMBRE_ANIMAL reports it as "0 ".
    r.animales = {"1;;12;;BALLENA;;12", "1;;37;;DELFIN;;0 ", "2;;74;;CERO CERO;;00"};
    r.grupos = {"1;;1;;x;;ANIMALITOS;;2000;;A", "3;;0;;x;;TRIPLES;;1930;;J"};
    r.grupo = 8;
    // These are read back at indexes 1 to 8.
    r.otros = {"o1", "o2", "o3", "o4", "o5", "o6", "o7", "o8"};
    return r;
}

} // namespace

TEST(CatalogSettings, ReadsColumnsWithoutRegardToCase) {
    const QVariantMap first{{"caja", 3},      {"FOOTER", 4},        {"margen", 2}, {"Puerto", "Windows"},
                            {"controlefectivo", 1}, {"modlot", 1}, {"VERCAJA", 0}};
    const QVariantMap second{{"Minutos_Anulacion", 10}, {"Jugada_Minima", 5.5}, {"Minima_bingo", 2},
                             {"DOS_DECIMALES", 1}, {"JugadaMaxima", 900000}};
    const QVariantMap third{{"TAni", 200}, {"TMaxANI", 100}, {"maxlot", 60}, {"TGrupani", 5}};
    const CatalogSettings s = zentavo::settingsFromRows(first, second, third);
    EXPECT_EQ(s.WCaja, 3);
    EXPECT_EQ(s.WFooter, 4);
    // Only "Windows" is shortened; the cases at 793 show other values are just upper-cased.
    EXPECT_EQ(s.WPuerto, "WINDOW");
    EXPECT_TRUE(s.WControlEfectivo);
    EXPECT_TRUE(s.WModLot);
    // A modlot of 1 sets both the flag and its number.
    EXPECT_EQ(s.WModLotNum, 1);
    EXPECT_FALSE(s.WVerCaja);
    EXPECT_EQ(s.WMinutosAnulacion, 10);
    EXPECT_DOUBLE_EQ(s.WJugadaMinima, 5.5);
    // WMinimos is indexed from 1, and Jugada_Minima fills slot 1.
    EXPECT_FLOAT_EQ(s.WMinimos[1], 5.5f);
    EXPECT_FLOAT_EQ(s.WMinimos[3], 2.0f); // the same column fills slots 3 and 6
    EXPECT_FLOAT_EQ(s.WMinimos[6], 2.0f);
    EXPECT_TRUE(s.WDosDecimales);
    // maxlot comes from the third map: 60, not the 20 used by limits().
    EXPECT_EQ(s.WMaxLot, 60);
    EXPECT_EQ(s.WTGrupAni, 5);
}

TEST(CatalogSettings, PrintChannelAndGroupingValues) {
    struct Case {
        QVariant puerto;
        QString expected;
    } cases[] = {{"Windows", "WINDOW"}, {"lpt1:", "LPT1:"}, {"c:/wwtk.txt", "C:/WWTK.TXT"}, {"MONITOR", "MONITOR"}};
    for (const Case& c : cases) {
        // The second and third maps are empty, so only the first map sets anything.
        const CatalogSettings s = zentavo::settingsFromRows({{"PUERTO", c.puerto}, {"modlot", 0}}, {}, {});
        EXPECT_EQ(s.WPuerto, c.expected) << c.puerto.toString().toStdString();
        EXPECT_FALSE(s.WModLot);
        EXPECT_EQ(s.WModLotNum, 0);
    }
}

TEST(Catalog, BuildsEveryList) {
    const Catalog c = Catalog::build(limits(), sampleRows());

    ASSERT_EQ(c.WNumProductos, 2);
    // WProductos is indexed by row order from 1, not by product code. The time and the 1 swap
    // places, and numeric fields get a leading blank.
    const auto& triples = c.WProductos[1];
    EXPECT_EQ(triples[0], " 7");
    EXPECT_EQ(triples[1], "TRIPLES");
    EXPECT_EQ(triples[2], " 1900");
    EXPECT_EQ(triples[3], " 1");
    EXPECT_EQ(triples[4], "T");
    // WNombreProducto is indexed by product code.
    EXPECT_EQ(c.WNombreProducto[7], "TRIPLES");
    EXPECT_EQ(c.WProductos[2][4], "L"); // the row is trimmed before it is split

    ASSERT_EQ(c.WNumLoterias, 2);
    // Grid rows follow input order from 0, and "19:00" loses its colon.
    EXPECT_EQ(c.WGridLoterias[0][0], "3");
    EXPECT_EQ(c.WGridLoterias[0][2], "1900");
    EXPECT_EQ(c.WGridLoterias[0][4], "TRI7");
    EXPECT_EQ(c.WGridLoterias[0][8], "TRIPLE 7PM");
    // WLoterias is indexed by draw code.
    EXPECT_EQ(c.WLoterias[3][0], "1900");
    EXPECT_EQ(c.WLoterias[3][1], " 2");
    EXPECT_EQ(c.WLoterias[3][3], "TRIPLE DE LA TARDE");
    EXPECT_EQ(c.WLoterias[3][5], "TRIPLE 7PM");
    EXPECT_EQ(c.WLoterias[3][6], "7");
    EXPECT_EQ(c.WCierreLoteria[3], 1900);
    // Draw 5 closes at "10:00", which is stored as 1000.
    EXPECT_EQ(c.WCierreLoteria[5], 1000);

    ASSERT_EQ(c.WNumAnimales, 3);
    EXPECT_EQ(c.WListaAnimales[1][3], "1");
    EXPECT_EQ(c.animalCell(1, 12, 1), "BALLENA");
    // Column 4 gives the name cut to 5 characters.
    EXPECT_EQ(c.animalCell(1, 12, 4), "BALLE");
    EXPECT_EQ(c.animalCell(1, 37, 2), "0"); // the row is trimmed: the code loses its blank

    ASSERT_EQ(c.WNumGrupos, 2);
    // Groups are indexed from 1 in input order.
    EXPECT_EQ(c.WGrupos[2][0], " 3");
    EXPECT_EQ(c.WGrupos[2][2], "TRIPLES");
    EXPECT_EQ(c.WGrupos[2][3], "1930");
    EXPECT_EQ(c.WGrupos[2][4], "J");
    EXPECT_EQ(c.WGrupoVendedor, 8);
    EXPECT_EQ(c.WOtros[1], "o1");
    EXPECT_EQ(c.WOtros[8], "o8");
}

TEST(Catalog, SplitsRowsOnDoubleSemicolons) {
    const struct {
        const char* row;
        QStringList pieces;
    } cases[] = {
        {" 1;;LOTTO;;19:00 ", {"1", "LOTTO", "19:00"}}, // the row is trimmed, not its pieces' blanks
        {"a;;;b", {"a", ";b"}},                         // a third semicolon belongs to the next piece
        {"a;;;;b", {"a", "", "b"}},
        {"a;;", {"a", ""}},
        {";;a", {"", "a"}},
        {"a;b", {"a;b"}},
        {"", {""}},
    };
    for (const auto& c : cases) {
        QStringList got;
        // Every case yields at least one piece, and an empty row gives a single empty piece.
        for (QStringView piece : zentavo::splitCatalogRow(QString::fromUtf8(c.row))) got.append(piece.toString());
        EXPECT_EQ(got, c.pieces) << c.row;
    }
}

TEST(Catalog, Lookups) {
    const Catalog c = Catalog::build(limits(), sampleRows());
    // The key is trimmed before matching.
    EXPECT_EQ(c.NOMBRE_LOTERIA(" LA10 ").name, "LOTTO 10AM");
    EXPECT_EQ(c.NOMBRE_LOTERIA("LA10").drawCode, "5");
    // An unknown code gives a name of asterisks.
    EXPECT_EQ(c.NOMBRE_LOTERIA("NOPE").name, "**************");

    struct Case {
        int set;
        const char* number;
        int index;
    } cases[] = {{1, "0", 37}, {1, "00", 38}, {2, "0", 73}, {2, "00", 74}, {4, "0", 51},
                 {4, "00", 52}, {5, "00", 38}, {3, "00", 0}, {2, "07", 7}, {1, "36", 36}};
    // "0" and "00" map to set-specific slots after the regular numbers, for example set 2 gives 73
    // and 74. "00" in set 3 gives 0, and other numbers map to themselves, so "07" gives 7.
    for (const Case& k : cases)
        EXPECT_EQ(Catalog::NUMERO_ANIMAL(k.set, k.number), k.index) << k.set << " " << k.number;

    const auto found = c.BUSCA_ANIMAL(1, " 12 ");
    EXPECT_EQ(found.index, 12);
    EXPECT_EQ(found.name, "BALLENA");
    const auto named = c.NOMBRE_ANIMAL(1, 37);
    EXPECT_EQ(named.name, "DELFIN");
    EXPECT_EQ(named.code, "0 ");
    // A set or number outside the table gives an empty name.
    EXPECT_EQ(c.NOMBRE_ANIMAL(9, 500).name, ""); // outside the table: nothing, no crash
}

TEST(Catalog, RefusesWhatTheTablesCannotHold) {
    struct Case {
        const char* what;
        void (*spoil)(CatalogRows&);
    } cases[] = {
        {"101 products", [](CatalogRows& r) { r.productos = QStringList(101, "1;;X;;1;;1000;;X"); }},
        {"product code 101", [](CatalogRows& r) { r.productos = {"101;;X;;1;;1000;;X"}; }},
        {"draw code above maxlot", [](CatalogRows& r) { r.loterias = {"21;;1;;10:00;;1;;A;;B;;1;;x;;y"}; }},
        {"animal set above its limit", [](CatalogRows& r) { r.animales = {"6;;1;;X;;01"}; }},
        {"animal number above its limit", [](CatalogRows& r) { r.animales = {"1;;81;;X;;01"}; }},
        {"more animals than rows", [](CatalogRows& r) { r.animales = QStringList(11, "1;;1;;X;;01"); }},
        {"14 groups", [](CatalogRows& r) { r.grupos = QStringList(14, "1;;1;;x;;G;;2000;;A"); }},
    };
    for (const Case& k : cases) {
        // Each case spoils one list of a fresh copy, so the throw comes from that list alone.
        CatalogRows rows = sampleRows();
        k.spoil(rows);
        EXPECT_THROW(Catalog::build(limits(), rows), CatalogOutOfRange) << k.what;
    }
}
