/*
 * Exercises DrawSelection on the fixed sale catalog. The fixture loads the draw table with
 * CARGA_SORTEOS. Tests then load groups or a group's products, pick a shift with setTurno, and
 * check products to fill the offered draws (SorteosSel). The numeric clock, as horaNum values such
 * as 1400, is moved through closeReached, AJUSTA_TURNOS or CARGA_GRUPOS. Offered rows are TextRows
 * read through OfferedColumn indices, with '-1' in the check column for checked and '0' for
 * unchecked.
 */
#include "sale/draw_selection.h"
#include "sale_fixture.h"

#include <gtest/gtest.h>

using namespace zentavo;

namespace {

// catalog is declared before selection, so it is built before selection is constructed from it.
class DrawSelectionTest : public ::testing::Test {
protected:
    Catalog catalog = saletest::saleCatalog();
    DrawSelection selection{catalog};

    void SetUp() override { selection.CARGA_SORTEOS(); }

    // One column of every offered row, in offer order.
    std::vector<QString> offered(int column) const {
        std::vector<QString> values;
        for (const TextRow& r : selection.SorteosSel())
            values.push_back(r[static_cast<size_t>(column)]);
        return values;
    }
    // Codes of the offered rows whose check column holds '-1'.
    std::vector<QString> checkedCodes() const {
        std::vector<QString> codes;
        for (const TextRow& r : selection.SorteosSel())
            if (r[OfferedColumn::Check] == "-1") codes.push_back(r[OfferedColumn::Code]);
        return codes;
    }
};

// A group stays listed through its closing minute and is gone the minute after: the fourth group
// shows at 1800 but not at 1801, the second and third stay until 1900, and after that only the
// first remains. Each CARGA_GRUPOS call replaces the list.
TEST_F(DrawSelectionTest, GroupsStayListedUntilTheirClosingTime) {
    struct Case {
        int horaNum;
        std::vector<QString> listed;
    };
    const Case cases[] = {
        {1800, {"RULETAS -R-", "SELVA -J-", "TRIPLES -T-", "SIGNOS -S-"}},
        {1801, {"RULETAS -R-", "SELVA -J-", "TRIPLES -T-"}},
        {1900, {"RULETAS -R-", "SELVA -J-", "TRIPLES -T-"}},
        {1901, {"RULETAS -R-"}},
    };
    for (const Case& c : cases) {
        selection.CARGA_GRUPOS(c.horaNum);
        std::vector<QString> texts;
        for (const GroupItem& g : selection.groups())
            texts.push_back(g.text);
        EXPECT_EQ(texts, c.listed) << "at " << c.horaNum;
    }
    EXPECT_EQ(selection.groups().front().code, 1);
}

// Group 1 has three products. Checking the first under shift 2 offers its four draws of that
// shift, sorted by code and unchecked. After closeReached(1000), reopenAll followed by
// ARMA_SORTEOS rebuilds the offer with all four.
TEST_F(DrawSelectionTest, ProductsOfAGroupAndTheirOpenDrawsByShiftInCodeOrder) {
    selection.CARGA_PRODUCTOS(1, true);
    ASSERT_EQ(selection.products().size(), 3u);
    EXPECT_EQ(selection.products()[0].text, " LOTTO ACTIVO    -L-");
    EXPECT_EQ(selection.products()[2].code, 6);

    selection.setTurno(2, false);
    selection.setProductChecked(0, true);
    EXPECT_EQ(offered(OfferedColumn::Code), (std::vector<QString>{"01", "03", "09", "12"}));
    EXPECT_EQ(offered(OfferedColumn::Check), (std::vector<QString>{"0", "0", "0", "0"}));
    EXPECT_EQ(selection.SorteosSel()[0][OfferedColumn::Open], "1");

    selection.closeReached(1000);
    selection.reopenAll();
    selection.ARMA_SORTEOS();
    EXPECT_EQ(offered(OfferedColumn::Code).size(), 4u) << "draws reopened by the closing check come back";
}

// chooseDraw(1) marks the offered row at position 1, code '03'. Checking a second product merges
// its draws in code order and keeps the mark. DESMARCA_SORTEOS clears the marks but keeps the
// offer. Unchecking that product brings the offer from 7 draws down to 5 and leaves no mark.
TEST_F(DrawSelectionTest, ASecondProductKeepsCheckMarksAndUncheckingClearsThem) {
    selection.CARGA_PRODUCTOS(1, true);
    selection.setProductChecked(0, true);
    selection.chooseDraw(1);
    selection.setProductChecked(2, true);
    EXPECT_EQ(offered(OfferedColumn::Code), (std::vector<QString>{"01", "03", "04", "05", "07", "09", "12"}));
    EXPECT_EQ(checkedCodes(), (std::vector<QString>{"03"}));
    selection.DESMARCA_SORTEOS();
    EXPECT_TRUE(checkedCodes().empty());
    EXPECT_EQ(offered(OfferedColumn::Code).size(), 7u) << "the draws stay offered";
    selection.chooseDraw(1);
    selection.setProductChecked(2, false);
    EXPECT_TRUE(checkedCodes().empty());
    EXPECT_EQ(offered(OfferedColumn::Code).size(), 5u);
}

// BUSCA_TECLA gives the position of the product bound to a key letter, or nothing when no product
// of the group has it. After closing at 930, three presses of MARCA_SORTEO(1) mark the next open
// draws in order: '03', '07', '09'.
TEST_F(DrawSelectionTest, AProductKeyPressedThreeTimesChecksTheFirstThreeOpenDraws) {
    selection.CARGA_PRODUCTOS(1, true);
    selection.closeReached(930);
    const std::optional<int> position = selection.BUSCA_TECLA("L");
    ASSERT_TRUE(position);
    selection.setProductChecked(*position, true);
    for (int press = 0; press < 3; ++press)
        EXPECT_TRUE(selection.MARCA_SORTEO(1));
    EXPECT_EQ(checkedCodes(), (std::vector<QString>{"03", "07", "09"}));
    EXPECT_FALSE(selection.BUSCA_TECLA("J"));
}

// A draw's open flag in TablaSorteos changes from '1' to '0' when the clock reaches its closing
// minute: draw 07 is open at 1359 and closed at 1400. keepOpen then narrows the offered rows to
// the draws still open.
TEST_F(DrawSelectionTest, ADrawClosesWhenTheClockReachesItsClosingTime) {
    selection.CARGA_PRODUCTOS(1, true);
    selection.setProductChecked(0, true);
    // Looks up a draw's open flag by code in the full table; an empty string means the code is not
    // there.
    const auto openFlag = [this](const QString& code) {
        for (const TextRow& r : selection.TablaSorteos())
            if (r[DrawTableColumn::Code] == code) return r[DrawTableColumn::Open];
        return QString();
    };
    selection.closeReached(1359);
    EXPECT_EQ(openFlag("07"), "1");
    selection.keepOpen(selection.SorteosSel());
    EXPECT_EQ(offered(OfferedColumn::Code), (std::vector<QString>{"07", "12"}));
    selection.closeReached(1400);
    EXPECT_EQ(openFlag("07"), "0");
    selection.keepOpen(selection.SorteosSel());
    EXPECT_EQ(offered(OfferedColumn::Code), (std::vector<QString>{"12"}));
}

// AJUSTA_TURNOS returns true on the call that closes a shift holding checked products. At 1331
// shift 1 becomes unchecked and disabled, every product is unchecked and the offer is emptied, and
// a repeat at the same minute returns false. Shift 2 closes after 1801 and shift 3 after 2001.
TEST_F(DrawSelectionTest, ShiftsCloseAfterTheirLastMinute) {
    selection.CARGA_PRODUCTOS(1, true);
    selection.setProductChecked(0, true);
    EXPECT_FALSE(selection.AJUSTA_TURNOS(1330));
    EXPECT_TRUE(selection.turno(1).checked && selection.turno(1).enabled);
    EXPECT_TRUE(selection.anyProductChecked());

    EXPECT_TRUE(selection.AJUSTA_TURNOS(1331));
    EXPECT_FALSE(selection.turno(1).checked || selection.turno(1).enabled);
    EXPECT_FALSE(selection.anyProductChecked());
    EXPECT_TRUE(selection.SorteosSel().empty());
    EXPECT_FALSE(selection.AJUSTA_TURNOS(1331)) << "products are unchecked once";

    struct Case {
        int horaNum;
        bool shift2, shift3;
    };
    for (const Case c : {Case{1801, true, true}, Case{1802, false, true}, Case{2001, false, true},
                         Case{2002, false, false}}) {
        selection.AJUSTA_TURNOS(c.horaNum);
        EXPECT_EQ(selection.turno(2).enabled, c.shift2) << c.horaNum;
        EXPECT_EQ(selection.turno(3).enabled, c.shift3) << c.horaNum;
    }
}

// Carga_Vecsel returns the 10 open draws whether or not the animal table has rows, so WTMaxAni
// does not cap its size. Each row holds six text fields, with the draw name second and its code
// third.
TEST(CargaVecsel, HandsOverEveryOpenDrawWhateverTheAnimalTableSize) {
    CatalogSettings settings = saletest::saleSettings();
    settings.WTMaxAni = 2; // the animal-selection table of old held WTMaxAni + 2 rows
    CatalogRows rows = saletest::saleRows();
    rows.animales.clear();
    const Catalog catalog = Catalog::build(settings, rows);
    DrawSelection selection(catalog);
    selection.CARGA_SORTEOS();
    selection.closeReached(1000);

    const std::vector<TextRow> open = selection.Carga_Vecsel();
    ASSERT_EQ(open.size(), 10u);
    EXPECT_EQ(open[0], (TextRow{"", "LOTTO ACTIVO 7PM", "12", "1", "3", "1"}));
}

} // namespace
