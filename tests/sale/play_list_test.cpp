/*
 * Checks PlayList, the rows of a ticket, by adding animal and triple entries through AGREGA_JUGADA
 * against the sale catalog and reading the rows back as text columns. The tests cover the fifteen
 * columns, merging of equal animal plays up to five digits, the sort order, totals and the summary
 * line, the scroll hint, and removal of the last entry or of one row. Some tests write into rows
 * directly, as validation would, and then call SUMA_TOTAL or a removal method that reads those
 * columns.
 */
#include "sale/play_list.h"
#include "sale_fixture.h"

#include <gtest/gtest.h>

using namespace zentavo;

namespace {

class PlayListTest : public ::testing::Test {
protected:
    Catalog catalog = saletest::saleCatalog();
    PlayList plays;
    const EntryDraw lotto9{1, 1, QStringLiteral("LOTTO ACTIVO 9AM")};
    const EntryDraw lotto10{3, 1, QStringLiteral("LOTTO ACTIVO 10AM")};
    const EntryDraw ruleta{2, 2, QStringLiteral(" Ruleta de la Suerte 1PM ")};
    const EntryDraw triple{25, 18, QStringLiteral("TRIPLE ZULIA 7PM")};

    // Adds one group 1 entry of the given animal indexes at one amount on each draw;
    // animalIdentified is set because without it AGREGA_JUGADA adds nothing, as
    // NoAnimalIdentifiedAddsNothing shows.
    AddResult animals(std::vector<int> indexes, double amount, std::vector<EntryDraw> draws) {
        EntryPlays e;
        e.group = 1;
        e.animals = std::move(indexes);
        e.animalIdentified = true;
        e.amount = amount;
        return plays.AGREGA_JUGADA(e, draws, catalog);
    }
    // Adds one group 3 entry; typed is the text as entered, kept apart from the numbers list, and
    // defaults to "123".
    AddResult triples(QStringList numbers, double amount, std::vector<EntryDraw> draws,
                      QString typed = "123") {
        EntryPlays e;
        e.group = 3;
        e.numbers = std::move(numbers);
        e.typedNumber = std::move(typed);
        e.amount = amount;
        return plays.AGREGA_JUGADA(e, draws, catalog);
    }
    std::vector<QString> column(int c) const {
        std::vector<QString> values;
        for (const PlayRow& r : plays.rows())
            values.push_back(r[static_cast<size_t>(c)]);
        return values;
    }
};

// Animal 37 is DELFIN, code "0", in the fixture; its row holds the description trimmed and
// shortened, the animal name and entry "1", while the triple, added second, has entry "2" and no
// name.
TEST_F(PlayListTest, RowsCarryTheFifteenColumns) {
    animals({37}, 250, {ruleta});
    triples({"007"}, 100, {triple}, "7");
    ASSERT_EQ(plays.rows().size(), 2u);
    const PlayRow expectedAnimal = {"1",      "02",  "02",  "37", "250", "Ruleta Suerte 1PM",
                                    "DELFIN", "250", "250", "1",  "0",   "000",
                                    "",       "37",  "0"};
    const PlayRow expectedTriple = {
        "3", "18", "25", "007", "100", "TRIPLE ZULIA 7PM", "", "100", "100", "2", "007", "001", "", "07", ""};
    EXPECT_EQ(plays.rows()[0], expectedAnimal);
    EXPECT_EQ(plays.rows()[1], expectedTriple);
}

// The 200 and 300 plays of animal 5 on draw 1 fold into one 500 row, but the same animal on draw 3
// and two equal triples stay apart, so the total is 500 + 100 + 100 + 100 = 800 and five calls
// leave the entry counter at 5.
TEST_F(PlayListTest, SameAnimalOnSameDrawMergesButTriplesNever) {
    animals({5}, 200, {lotto9});
    animals({5}, 300, {lotto9});
    ASSERT_EQ(plays.rows().size(), 1u);
    EXPECT_EQ(plays.rows()[0][PlayColumn::Requested], "500");
    EXPECT_EQ(plays.rows()[0][PlayColumn::Shown], "500");
    EXPECT_EQ(plays.rows()[0][PlayColumn::Accepted], "500");
    EXPECT_EQ(plays.rows()[0][PlayColumn::Entry], "1") << "a merged row keeps the entry that made it";

    animals({5}, 100, {lotto10});
    EXPECT_EQ(plays.rows().size(), 2u) << "another draw gets its own row";

    triples({"123"}, 100, {triple});
    triples({"123"}, 100, {triple});
    EXPECT_EQ(plays.rows().size(), 4u);
    EXPECT_EQ(plays.WTotal(), 800);
    EXPECT_EQ(plays.SecEntrada(), 5);
}

// 60000 + 40000 = 100000 is past 99999, so the merge is refused with a status line while animal 6
// of the same entry still gets its row; 39999 reaches exactly 99999 and is taken, giving 99999 +
// 40000 = 139999, shown as 139.999.
TEST_F(PlayListTest, MergePastFiveDigitsIsRefusedAndTheRowKept) {
    animals({5}, 60000, {lotto9});
    const AddResult r = animals({5, 6}, 40000, {lotto9});
    ASSERT_EQ(plays.rows().size(), 2u) << "the other animal of the entry still goes on";
    EXPECT_EQ(plays.rows()[0][PlayColumn::Requested], "60000");
    EXPECT_EQ(plays.rows()[0][PlayColumn::Accepted], "60000");
    EXPECT_EQ(r.statusLine, "NO SE SUMA LEON EN LOTTO ACTIVO 9AM: LA JUGADA PASARIA DE 99999");

    const AddResult exact = animals({5}, 39999, {lotto9});
    EXPECT_EQ(plays.rows()[0][PlayColumn::Requested], "99999");
    EXPECT_EQ(exact.statusLine, "TOTAL JUGADAS = 2    Bs. 139.999");
}

// Rows sort by group, draw, number and amount, with numbers compared by value: "12" < "112" <
// "123" and 500 < 1000, where text order would put "1000" first.
TEST_F(PlayListTest, RowsSortOnTheFirstSixColumnsWithNumbersAsNumbers) {
    triples({"123"}, 1000, {triple});
    triples({"123"}, 500, {triple});
    triples({"12", "112"}, 100, {triple});
    animals({5}, 100, {lotto10, lotto9});
    EXPECT_EQ(column(PlayColumn::Group), (std::vector<QString>{"1", "1", "3", "3", "3", "3"}));
    EXPECT_EQ(column(PlayColumn::Draw), (std::vector<QString>{"01", "03", "25", "25", "25", "25"}));
    EXPECT_EQ(column(PlayColumn::Number), (std::vector<QString>{"05", "05", "12", "112", "123", "123"}));
    EXPECT_EQ(column(PlayColumn::Requested),
              (std::vector<QString>{"100", "100", "100", "100", "500", "1000"}));
}

TEST_F(PlayListTest, TotalsAndSummaryLine) {
    EXPECT_EQ(plays.summaryLine(), "TOTAL JUGADAS = 0    Bs.  ");
    const AddResult r = animals({5, 36}, 750, {lotto9});
    EXPECT_EQ(plays.WTotal(), 1500);
    EXPECT_EQ(plays.TEXT3(), "1.500");
    EXPECT_EQ(plays.Text9(), "2");
    EXPECT_EQ(r.statusLine, "TOTAL JUGADAS = 2    Bs. 1.500");

    // A decimal comma is read as one, so SUMA_TOTAL turns "12,50" into 12.5 and the total into
    // 12.5 + 750 = 762.5.
    plays.row(0)[PlayColumn::Accepted] = "12,50"; // as the validation writes accepted amounts
    plays.SUMA_TOTAL();
    EXPECT_DOUBLE_EQ(plays.WTotal(), 762.5);
}

TEST_F(PlayListTest, NoAnimalIdentifiedAddsNothing) {
    EntryPlays e;
    e.group = 1;
    e.animals = {5};
    e.amount = 100;
    EXPECT_FALSE(plays.AGREGA_JUGADA(e, {lotto9}, catalog).added);
    EXPECT_EQ(plays.SecEntrada(), 0);
    EXPECT_TRUE(plays.rows().empty());
}

// Twenty-four animals fill rows 0 to 23; only the row at index 24 brings a scroll target, and that
// target is its own index.
TEST_F(PlayListTest, TheTwentyFifthRowScrollsToTheTop) {
    std::vector<int> first(24);
    for (int i = 0; i < 24; ++i)
        first[static_cast<size_t>(i)] = i + 1;
    EXPECT_FALSE(animals(first, 100, {lotto9}).scrollTopRow) << "WUltJugada 23 fits";
    const AddResult r = animals({25}, 100, {lotto9});
    ASSERT_TRUE(r.scrollTopRow);
    EXPECT_EQ(*r.scrollTopRow, 24);
}

// The third entry's two rows go together, leaving 200 and counter 2; removing the single entry
// left is reported as EmptyTicket, not Removed.
TEST_F(PlayListTest, RemovingTheLastEntry) {
    animals({1}, 100, {lotto9});
    animals({2}, 100, {lotto9});
    animals({3, 4}, 100, {lotto9});
    EXPECT_EQ(plays.ELIMINA_ULTIMA(), Removal::Removed);
    EXPECT_EQ(column(PlayColumn::Number), (std::vector<QString>{"01", "02"}));
    EXPECT_EQ(plays.WTotal(), 200);
    EXPECT_EQ(plays.SecEntrada(), 2);
    EXPECT_EQ(plays.ELIMINA_ULTIMA(), Removal::Removed);
    EXPECT_EQ(plays.ELIMINA_ULTIMA(), Removal::EmptyTicket) << "the single entry left empties the ticket";

    plays.clear();
    EXPECT_EQ(plays.ELIMINA_ULTIMA(), Removal::Nothing);
    EXPECT_EQ(plays.WUltJugada(), -1);
    EXPECT_EQ(plays.Text9(), "0");
    EXPECT_EQ(plays.TEXT3(), " ");
}

// Every row is relabeled entry 1; the first two removals still report Removed yet leave all three
// rows, and only the third empties the ticket.
TEST_F(PlayListTest, AfterAPartialValidationOnlyTheThirdRemovalEmpties) {
    animals({1}, 100, {lotto9});
    animals({2}, 100, {lotto9});
    animals({3}, 100, {lotto9});
    for (int i = 0; i <= plays.WUltJugada(); ++i)
        plays.row(i)[PlayColumn::Entry] = "1";
    EXPECT_EQ(plays.ELIMINA_ULTIMA(), Removal::Removed);
    EXPECT_EQ(plays.ELIMINA_ULTIMA(), Removal::Removed);
    EXPECT_EQ(plays.rows().size(), 3u);
    EXPECT_EQ(plays.ELIMINA_ULTIMA(), Removal::EmptyTicket);
}

TEST_F(PlayListTest, RemovingOneRow) {
    EXPECT_EQ(plays.ELIMINA_FILA(0), Removal::Nothing);
    animals({1, 2}, 100, {lotto9});
    EXPECT_EQ(plays.ELIMINA_FILA(0), Removal::Removed);
    EXPECT_EQ(column(PlayColumn::Number), (std::vector<QString>{"02"}));
    EXPECT_EQ(plays.Text9(), "1");
    EXPECT_EQ(plays.ELIMINA_FILA(0), Removal::EmptyTicket);
}

} // namespace
