/*
 * Tests the rules that copy an earlier ticket's plays onto the draws still open for sale. A
 * Duplication is built from the catalog, the open-draw rows and a two-decimals flag. LISTA_SORTEOS
 * then picks the active draws from the shift ticks, and setLookup loads the earlier ticket's
 * lotteries and plays. COPIA_TODAS, PROXIMO_SORTEO and ADELANTE fill newPlays, and PROCESA hands
 * those rows over through a DuplicationExchange with an optional new amount. The fixture's
 * lotteries and plays vectors are plain members, so a test can change them and call looked() again
 * for a fresh Duplication.
 */
#include "services/play_duplication.h"
#include "services_fixture.h"

#include <gtest/gtest.h>

using namespace zentavo;
using namespace zentavo::duplication;

namespace {

// Four shift ticks, index 0 cleared and the rest set. ShiftsChooseTheActiveDraws shows that
// clearing index 1 as well drops the a.m. draw 3.
constexpr std::array<bool, 4> kAllShifts{false, true, true, true};

// Open draws as the sale screen hands them over: 3 (a.m.) and 7 (night) of product 1,
// 20 of product 10 (animal set 2), 28 of product 15 (set 5).
std::vector<TextRow> openDraws() {
    // Draw and product numbers arrive zero-padded here ("03", "1"). list3Items shows them as a
    // two-digit product and an unpadded draw, so this first row becomes "01 3 LOTTO 10AM".
    return {{"", "LOTTO 10AM", "03", "1", "1", "1"},
            {"", "LOTTO 7PM", "07", "1", "3", "1"},
            {"", "SELVA 4PM", "20", "10", "2", "2"},
            {"", "SIGNOS 3PM", "28", "15", "2", "5"}};
}

// Arguments follow the PlayRead field order: lottery, animal set, product, first number, amount,
// number text, then second number and sign. The last two default to 0 and empty for a one-animal
// play.
PlayRead play(int lot, int group, const QString& product, int num1, double monto, const QString& num,
              int num2 = 0, const QString& signo = {}) {
    return {lot, group, product, num1, monto, num, num2, signo};
}

// Each test gets its own catalog and its own copy of the earlier ticket, so edits to lotteries or
// plays never leak into another test.
struct DuplicationRules : ::testing::Test {
    Catalog catalog = servicestest::servicesCatalog();

    // The earlier ticket: lotteries 1 and 3 of product 1, and 28 of product 15 (a two-animal play).
    std::vector<LotteryRead> lotteries{{1, 1}, {3, 1}, {28, 5}};
    // The third play has a second number (37) and a sign ("0 "). duplicatedRows later names both
    // of its animals.
    std::vector<PlayRead> plays{play(1, 1, "1", 5, 100, "05"), play(3, 1, "1", 6, 200, "06"),
                                play(28, 5, "15", 3, 50, "3", 37, "0 ")};

    // Steps run in the order the class needs: construct, choose the active draws, then load the
    // ticket. A failed setLookup is reported but does not stop the test, and the Duplication is
    // still returned.
    Duplication looked(const std::array<bool, 4>& shifts = kAllShifts, bool twoDecimals = false) {
        Duplication d(catalog, openDraws(), twoDecimals);
        d.LISTA_SORTEOS(shifts);
        EXPECT_TRUE(d.setLookup(lotteries, plays));
        return d;
    }
};

TEST_F(DuplicationRules, StatementsAsTheServerReceivesThem) {
    // User code and ticket number are written straight into the statement text, and the exact
    // spacing is pinned.
    EXPECT_EQ(lotteriesStatement(QStringLiteral("00010102"), 9),
              QStringLiteral("SELECT distinct(DBO.FUNNUMLOT(CODIGO_LOTERIA)) LOT,grupoanimal ga , "
                             "  GRUPOLOT PROD  FROM JUGADAS  WHERE CODIGO_USUARIO  = '00010102'"
                             " AND   NUMERO_TICKET  = 9 ORDER  BY 1 "));
    EXPECT_EQ(playsStatement(QStringLiteral("00010102"), 9),
              QStringLiteral("SELECT DBO.FUNNUMLOT(CODIGO_LOTERIA) LOT,NUMero  num,MONTO_JUGADO monto"
                             "  ,GRUPOANIMAL,dbo.NewNumAnimal(GRUPOANIMAL, NUMERO)NUM1  ,GRUPOLOT "
                             "  ,signo,dbo.NewNumAnimal(GRUPOANIMAL, signo)NUM2  FROM JUGADAS "
                             " WHERE CODIGO_USUARIO  = '00010102' AND   NUMERO_TICKET  = 9"
                             " ORDER  BY SECUENCIA_JUGADA  "));
    // Blanks around the digits are ignored. 2147483647 is the largest int and is accepted;
    // 2147483648 overflows and gives nullopt, as does a blank field.
    EXPECT_EQ(ticketNumber(QStringLiteral(" 2147483647 ")), 2147483647);
    EXPECT_EQ(ticketNumber(QStringLiteral("2147483648")), std::nullopt);
    EXPECT_EQ(ticketNumber(QStringLiteral("  ")), std::nullopt);
}

TEST_F(DuplicationRules, EarlierPlaysInTheSaleScreensColumns) {
    const Duplication d = looked();
    // Lotteries are listed by their catalog description in ticket order. Lottery 1 shows as "LOTTO
    // 9AM" even though no open draw carries it.
    EXPECT_EQ(d.list1Items(), (QStringList{"LOTTO 9AM", "LOTTO 10AM", "SIGNOS 3PM"}));
    ASSERT_EQ(d.earlierPlays().size(), 3u);
    // A copy keeps the earlier ticket's draw ("1") and amount until a move or a new amount changes
    // them.
    EXPECT_EQ(d.earlierPlays()[0], (PlayRow{"1", "1", "1", "5", "100", "LOTTO 9AM", "ANIMAL 5", "100", "100",
                                            "01", "05", "0", "0", "0", ""}));
    // In this list the group-5 play has an empty animal name. duplicatedRows fills that name in
    // later.
    EXPECT_EQ(d.earlierPlays()[2], (PlayRow{"5", "15", "28", "3", "50", "SIGNOS 3PM", "", "50", "50", "03",
                                            "3", "0", "0", "37", "0 "}));
}

TEST_F(DuplicationRules, ShiftsChooseTheActiveDraws) {
    Duplication d(catalog, openDraws(), false);
    d.LISTA_SORTEOS(kAllShifts);
    // Every ticked draw is listed in open-draw order as two-digit product, unpadded draw number
    // and description.
    EXPECT_EQ(d.list3Items(),
              (QStringList{"01 3 LOTTO 10AM", "01 7 LOTTO 7PM", "10 20 SELVA 4PM", "15 28 SIGNOS 3PM"}));
    d.LISTA_SORTEOS({false, false, true, true});
    EXPECT_EQ(d.list3Items(), (QStringList{"01 7 LOTTO 7PM", "10 20 SELVA 4PM", "15 28 SIGNOS 3PM"}));
}

TEST_F(DuplicationRules, EqualCopyIsBlockedByALotteryBeforeTheFirstActiveOne) {
    EXPECT_TRUE(looked().equalBlocked()); // lottery 1 is before draw 3
    // Only the plays vector changes here; lotteries still lists lottery 1. So the block is decided
    // by the plays, not by the lottery list.
    plays.erase(plays.begin());
    EXPECT_FALSE(looked().equalBlocked());
}

TEST_F(DuplicationRules, NextDrawSkipsPlayedDrawsAndDropsWhatCannotMove) {
    Duplication d = looked();
    d.COPIA_TODAS();
    // COPIA_TODAS copies all three plays first. PROXIMO_SORTEO then moves the copies and returns
    // true because at least one of them moved.
    ASSERT_TRUE(d.PROXIMO_SORTEO());
    // Draw 3 was played by the ticket: both product-1 plays go to 7; product 15 has no free draw.
    ASSERT_EQ(d.newPlays().size(), 2u);
    for (const PlayRow& row : d.newPlays()) {
        EXPECT_EQ(row[PlayColumn::Draw], QStringLiteral("7"));
        EXPECT_EQ(row[PlayColumn::Description], QStringLiteral("LOTTO 7PM"));
        // MadeAt is "1" on each moved row.
        EXPECT_EQ(row[PlayColumn::MadeAt], QStringLiteral("1"));
    }

    // Only lottery 1 played: draw 3 is free, unless the morning is not ticked.
    lotteries = {{1, 1}};
    plays = {play(1, 1, "1", 5, 100, "05")};
    // Each pair holds a set of shift ticks and the draw the single play should move to under them.
    for (const auto& [shifts, draw] :
         {std::pair{kAllShifts, "3"}, std::pair{std::array<bool, 4>{false, false, true, true}, "7"}}) {
        Duplication one = looked(shifts);
        one.COPIA_TODAS();
        ASSERT_TRUE(one.PROXIMO_SORTEO());
        EXPECT_EQ(one.newPlays().at(0)[PlayColumn::Draw], QString::fromLatin1(draw));
    }

    // The only open draw of product 15 was played: nothing moves.
    lotteries = {{28, 5}};
    plays = {play(28, 5, "15", 3, 50, "3", 37, "0 ")};
    Duplication none = looked();
    none.COPIA_TODAS();
    // With no open draw left for its product, the one copy is dropped and PROXIMO_SORTEO reports
    // failure.
    EXPECT_FALSE(none.PROXIMO_SORTEO());
}

TEST_F(DuplicationRules, TicksAndCopyOntoTickedDraws) {
    Duplication d = looked();
    // Arguments are the row in the earlier-lotteries list and the animal set. Once one lottery is
    // ticked, a second tick is refused.
    EXPECT_TRUE(d.tickPlayed(0, 0));  // lottery 1, animal set 1
    EXPECT_FALSE(d.tickPlayed(1, 1)); // a second tick
    // An active draw can be ticked only if its animal set matches the ticked lottery: draw 7 is
    // set 1, draw 20 is set 2.
    EXPECT_TRUE(d.canTickActive(1));  // draw 7, set 1
    EXPECT_FALSE(d.canTickActive(2)); // draw 20, set 2
    // The ticked list-1 rows and list-3 rows are passed as indices. Only the play of lottery 1 is
    // copied, onto draw 7, with its amount and numbers unchanged.
    d.ADELANTE({0}, {1});
    ASSERT_EQ(d.newPlays().size(), 1u);
    EXPECT_EQ(d.newPlays()[0], (PlayRow{"1", "1", "7", "5", "100", "LOTTO 7PM", "ANIMAL 5", "100", "100",
                                        "01", "05", "0", "0", "0", ""}));
}

TEST_F(DuplicationRules, HandOver) {
    // An empty shift array means no draw is active; the true argument asks for two-decimal
    // amounts.
    Duplication d = looked({}, true);
    d.COPIA_TODAS();
    // The second COPIA_TODAS still leaves three rows, so copying all again does not stack copies.
    d.COPIA_TODAS();
    EXPECT_EQ(d.newPlays().size(), 3u);

    DuplicationExchange refused;
    // An amount that does not parse as a number is refused, and the exchange stays not accepted.
    EXPECT_FALSE(d.PROCESA(QStringLiteral("dos"), refused));
    EXPECT_FALSE(refused.WDupAceptada);

    DuplicationExchange exchange;
    // The dotted input "2.5" is kept as typed with a decimal comma ("2,5") and shown with two
    // decimals ("2,50") on every row.
    ASSERT_TRUE(d.PROCESA(QStringLiteral("2.5"), exchange));
    EXPECT_TRUE(exchange.WDupAceptada);
    ASSERT_EQ(exchange.WDupCantidad(), 3);
    for (const PlayRow& row : exchange.WDupJugadas) {
        EXPECT_EQ(row[PlayColumn::Requested], QStringLiteral("2,5"));
        EXPECT_EQ(row[PlayColumn::Shown], QStringLiteral("2,50"));
        EXPECT_EQ(row[PlayColumn::Accepted], QStringLiteral("2,50"));
    }

    // After borra clears the copies, an empty amount is still accepted and hands over zero plays.
    d.borra();
    DuplicationExchange nothing;
    ASSERT_TRUE(d.PROCESA(QString(), nothing));
    EXPECT_TRUE(nothing.WDupAceptada);
    EXPECT_EQ(nothing.WDupCantidad(), 0);
}

TEST_F(DuplicationRules, RowsForTheSaleScreenNameBothAnimalsOfGroupFive) {
    Duplication d = looked();
    d.COPIA_TODAS();
    DuplicationExchange exchange;
    ASSERT_TRUE(d.PROCESA(QString(), exchange));
    // The first row passes through unchanged. The group-5 row gets both animal names joined by a
    // dash.
    const std::vector<PlayRow> rows = duplicatedRows(exchange, catalog);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], exchange.WDupJugadas[0]);
    EXPECT_EQ(rows[2][PlayColumn::AnimalName], QStringLiteral("SIGNO 3-SIGNO CERO"));
}

} // namespace
