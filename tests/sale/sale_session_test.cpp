/*
 * Drives SaleSession the way a seller would: keys, clicks and edits to fields, followed by the
 * focus and confirm calls that act on them, each returning a ScreenUpdate with status line,
 * notices, focus and ticket flags. The fixture sets the terminal clock before activate, and tests
 * move terminal.WHoraNum between VERIFICA_CIERRE calls to close draws, the morning shift or the
 * whole day. Results are read back from the session's selection, its animal list and its plays,
 * the same PlayList tested on its own.
 */
#include "sale/number_options.h"
#include "sale/sale_session.h"
#include "sale_fixture.h"

#include <gtest/gtest.h>

using namespace zentavo;

namespace {

class SaleSessionTest : public ::testing::Test {
protected:
    Catalog catalog = saletest::saleCatalog();
    TerminalState terminal;
    // Declared after catalog and terminal, so both members are built before the session is
    // constructed from them; clock changes made to terminal are seen by later session calls.
    SaleSession session{catalog, terminal};

    void SetUp() override {
        // WHoraNum holds hours and minutes run together, so 930 is 09:30 and draw 01, closing at
        // 09:00, is already left out when activate builds the offer.
        terminal.WHoraNum = 930;
        session.activate();
    }

    // Codes of the offered draws whose Check column holds "-1", the mark of a checked draw.
    std::vector<QString> checkedDraws() const {
        std::vector<QString> codes;
        for (const TextRow& r : session.selection().SorteosSel())
            if (r[OfferedColumn::Check] == "-1") codes.push_back(r[OfferedColumn::Code]);
        return codes;
    }
    // Position of the first animal whose list text starts with prefix, or -1 when none does.
    int positionOfAnimal(const QString& prefix) const {
        for (size_t i = 0; i < session.animals().size(); ++i)
            if (session.animals()[i].text.startsWith(prefix)) return static_cast<int>(i);
        return -1;
    }
    // numberLostFocus must run before the amount is confirmed, since it resolves the typed number,
    // filling the name fields as GroupOneAdvancesAfterZeroAndDoubleZero shows.
    ScreenUpdate typeAnimal(const QString& number, const QString& amount) {
        session.fields.Text2 = number;
        session.numberLostFocus();
        session.fields.Text4 = amount;
        return session.confirmAmount();
    }
};

TEST_F(SaleSessionTest, ActivationSelectsTheFirstGroupWithAnEmptyTicket) {
    EXPECT_EQ(session.GrupoActual, 1);
    EXPECT_EQ(session.numberLabel, "Núm Animal = ");
    EXPECT_EQ(session.selection().products().size(), 3u);
    EXPECT_EQ(session.animals().size(), 38u);
    EXPECT_EQ(session.plays().WUltJugada(), -1);
    EXPECT_EQ(session.fields.Text4, " ");
}

TEST_F(SaleSessionTest, ProductKeysCheckTheNextOpenDrawOfTheirProduct) {
    // At 09:30 the three L presses check the next open LOTTO ACTIVO draws by closing time: 03 at
    // 10:00, 09 at 11:00 and 07 at 14:00.
    for (int press = 0; press < 3; ++press)
        EXPECT_EQ(session.pressKey(Qt::Key_L).focus, Focus::Number);
    EXPECT_EQ(checkedDraws(), (std::vector<QString>{"03", "07", "09"}));

    session.pressKey(Qt::Key_R);
    // R in group 1 is RULETA ANIMAL, whose next open draw is 04 at 12:00; J switches to group 2
    // and checks draw 20, and L there changes nothing.
    EXPECT_EQ(checkedDraws(), (std::vector<QString>{"03", "04", "07", "09"})) << "R in group 1 is product 6";

    session.pressKey(Qt::Key_J);
    EXPECT_EQ(session.GrupoActual, 2);
    EXPECT_EQ(checkedDraws(), (std::vector<QString>{"20"}));
    const auto before = session.selection().SorteosSel();
    EXPECT_EQ(session.pressKey(Qt::Key_L).focus, Focus::Stay) << "no product with the key L in group 2";
    EXPECT_EQ(session.selection().SorteosSel(), before);

    session.pressKey(Qt::Key_R);
    // Leaving group 2 for group 1 starts its selection afresh, with no draw checked.
    EXPECT_EQ(session.GrupoActual, 1) << "R elsewhere selects the first group";
    EXPECT_TRUE(session.selection().SorteosSel().empty());

    const ScreenUpdate w = session.pressKey(Qt::Key_W);
    EXPECT_FALSE(w.handled);
    EXPECT_TRUE(w.notices.empty());
}

// Two L presses check draws 03 and 09; animal 05 at 100 gives two rows, then three clicked animals
// at 200 on both draws give 3 × 2 = 6 rows of entry 2, so 8 rows and 2 × 100 + 6 × 200 = 1400.
TEST_F(SaleSessionTest, ThreeAnimalsOnTwoDrawsMakeSixRowsOfOneEntry) {
    session.pressKey(Qt::Key_L);
    session.pressKey(Qt::Key_L);
    typeAnimal("05", "100");
    for (const QString& animal : {QStringLiteral(" 01"), QStringLiteral(" 0 "), QStringLiteral(" 36")})
        session.clickAnimal(positionOfAnimal(animal), true);
    EXPECT_EQ(session.WNumSel(), 3);
    session.fields.Text4 = "200";
    const ScreenUpdate update = session.confirmAmount();
    const auto& rows = session.plays().rows();
    ASSERT_EQ(rows.size(), 8u);
    int secondEntry = 0;
    for (const PlayRow& r : rows)
        secondEntry += r[PlayColumn::Entry] == "2";
    EXPECT_EQ(secondEntry, 6);
    EXPECT_EQ(update.statusLine, "TOTAL JUGADAS = 8    Bs. 1.400");
    EXPECT_EQ(session.WNumSel(), 0) << "the animal selection is cleared after the entry";
    EXPECT_EQ(session.fields.Text2, " ");
    EXPECT_EQ(session.fields.Text4, "200") << "the amount stays for the next entry";
}

TEST_F(SaleSessionTest, AnimalClickWithoutDrawsPrompts) {
    const ScreenUpdate noProduct = session.clickAnimal(0, true);
    EXPECT_EQ(noProduct.statusLine, "--------Seleccione  Loteria(s)......");
    EXPECT_EQ(noProduct.focus, Focus::Products);
    EXPECT_EQ(session.WNumSel(), 0);

    session.clickProduct(0, true);
    const ScreenUpdate noDraw = session.clickAnimal(0, true);
    EXPECT_EQ(noDraw.statusLine, "--------Seleccione  Sorteo(s)......");
    EXPECT_EQ(noDraw.focus, Focus::Draws);
    EXPECT_EQ(session.WNumSel(), 0);
}

// 50 is below the fixture's minimum play of 100, so the amount field is emptied, the number kept
// and no row added.
TEST_F(SaleSessionTest, RefusedAmountOrPermutationAddsNothing) {
    session.pressKey(Qt::Key_L);
    const ScreenUpdate low = typeAnimal("05", "50");
    ASSERT_EQ(low.notices.size(), 1u);
    EXPECT_EQ(low.notices[0].text, " JUGADA MINIMA  = 100");
    EXPECT_EQ(low.statusLine, " JUGADA MINIMA  = 100");
    EXPECT_EQ(session.fields.Text4, "");
    EXPECT_EQ(session.fields.Text2, "05") << "the number stays";
    EXPECT_EQ(session.plays().WUltJugada(), -1);

    // selectGroup takes a position in the group list 1, 2, 3, 5, so position 2 is group 3.
    session.selectGroup(2);
    ASSERT_EQ(session.GrupoActual, 3);
    session.clickProduct(0, true);
    session.chooseDraw(0);
    session.chooseOption(OptionDetailedPermutations);
    EXPECT_EQ(session.numberLabel, "Permuta = ");
    session.fields.Text2 = "12";
    session.fields.Text4 = "100";
    EXPECT_EQ(session.confirmAmount().messageBox, "La cadena debe tener entre 3 y 5 caracteres.");
    EXPECT_EQ(session.plays().SecEntrada(), 0);
    session.fields.Text2 = "1234";
    session.confirmAmount();
    // Four distinct digits give 4! = 24 orders, one row each, and every row keeps the text as
    // typed.
    ASSERT_EQ(session.plays().rows().size(), 24u);
    EXPECT_EQ(session.plays().rows()[0][PlayColumn::Typed], "1234");
}

TEST_F(SaleSessionTest, RemovalKeys) {
    // U on an empty ticket shows a one-second notice; after three entries U removes the last,
    // "03", leaving 200, and X empties the ticket and unchecks every product.
    const ScreenUpdate empty = session.pressKey(Qt::Key_U);
    ASSERT_EQ(empty.notices.size(), 1u);
    EXPECT_EQ(empty.notices[0].text, "NO HAY JUGADAS PARA ELIMINAR");
    EXPECT_EQ(empty.notices[0].seconds, 1);

    session.pressKey(Qt::Key_L);
    typeAnimal("01", "100");
    typeAnimal("02", "100");
    typeAnimal("03", "100");
    EXPECT_EQ(session.pressKey(Qt::Key_U).statusLine, "TOTAL JUGADAS = 2    Bs. 200");
    EXPECT_EQ(session.plays().rows().back()[PlayColumn::Number], "02");

    const ScreenUpdate cleared = session.pressKey(Qt::Key_X);
    EXPECT_TRUE(cleared.handled);
    EXPECT_TRUE(cleared.ticketEmptied);
    EXPECT_EQ(session.plays().WUltJugada(), -1);
    EXPECT_FALSE(session.selection().anyProductChecked());
}

// With every row relabeled entry 1, the first two U presses keep the ticket, and only the third
// empties it and resets the status line.
TEST_F(SaleSessionTest, PartialValidationThenThreeRemovals) {
    session.pressKey(Qt::Key_L);
    typeAnimal("01", "100");
    typeAnimal("02", "100");
    typeAnimal("03", "100");
    for (int i = 0; i <= session.plays().WUltJugada(); ++i)
        session.plays().row(i)[PlayColumn::Entry] = "1";
    EXPECT_FALSE(session.pressKey(Qt::Key_U).ticketEmptied);
    EXPECT_FALSE(session.pressKey(Qt::Key_U).ticketEmptied);
    EXPECT_EQ(session.plays().rows().size(), 3u);
    const ScreenUpdate third = session.pressKey(Qt::Key_U);
    EXPECT_TRUE(third.ticketEmptied);
    EXPECT_EQ(session.plays().WUltJugada(), -1);
    EXPECT_EQ(third.statusLine, "TOTAL JUGADAS = 0    Bs.  ");
}

TEST_F(SaleSessionTest, RemovingTheOnlyRowEmptiesTheTicket) {
    session.pressKey(Qt::Key_L);
    typeAnimal("01", "100");
    // Removing the only row empties the ticket, and the status line is left blank.
    const ScreenUpdate update = session.ELIMINA_FILA(0);
    EXPECT_TRUE(update.ticketEmptied);
    EXPECT_EQ(update.statusLine, "");
    EXPECT_EQ(session.plays().Text9(), "0");
}

TEST_F(SaleSessionTest, TheDayClosesAt1956UnlessPrivileged) {
    struct Case {
        int horaNum;
        bool privileged;
        bool closed;
    };
    // Group 1 carries 1956 in the fixture: at 1955 the day is open, at 1956 a plain terminal loses
    // every product with a two-second notice, and a privileged one stays open.
    for (const Case c : {Case{1955, false, false}, Case{1956, false, true}, Case{1956, true, false}}) {
        terminal.WHoraNum = static_cast<qint16>(c.horaNum);
        terminal.WPrivilegiado = c.privileged;
        session.selectGroup(0);
        const ScreenUpdate update = session.VERIFICA_CIERRE();
        EXPECT_EQ(session.selection().products().empty(), c.closed) << c.horaNum << " " << c.privileged;
        if (c.closed) {
            ASSERT_EQ(update.notices.size(), 1u);
            EXPECT_EQ(update.notices[0].text,
                      "...........TODOS LOS SORTEOS ESTAN CERRADOS.....Buenas Noches......");
            EXPECT_EQ(update.notices[0].seconds, 2);
            EXPECT_FALSE(session.selection().turno(3).checked);
        } else {
            EXPECT_TRUE(update.notices.empty());
        }
    }
}

TEST_F(SaleSessionTest, PlaysOfADrawThatClosesAreWithdrawn) {
    // At 13:59 draw 07 is still open; at 14:00 it closes and its row is withdrawn, leaving only
    // draw 12, a total of 100 and 12 as the only checked draw.
    terminal.WHoraNum = 1332; // past the morning shift, so no shift box goes off below
    session.VERIFICA_CIERRE();
    session.pressKey(Qt::Key_L); // 07 at 14:00
    session.pressKey(Qt::Key_L); // 12 at 19:00
    typeAnimal("01", "100");
    ASSERT_EQ(session.plays().rows().size(), 2u);

    terminal.WHoraNum = 1359;
    session.VERIFICA_CIERRE();
    EXPECT_EQ(session.plays().rows().size(), 2u);

    terminal.WHoraNum = 1400;
    const ScreenUpdate update = session.VERIFICA_CIERRE();
    ASSERT_EQ(session.plays().rows().size(), 1u);
    EXPECT_EQ(session.plays().rows()[0][PlayColumn::Draw], "12");
    EXPECT_EQ(update.statusLine, "TOTAL JUGADAS = 1    Bs. 100");
    EXPECT_EQ(checkedDraws(), (std::vector<QString>{"12"}));
}

// The ticket is emptied (its products unchecked), then the offered draws are rebuilt from the
// copy taken before the removal: the draws still open stay offered as they were, the closed one
// never comes back, and checking the product again does not offer its draws twice.
TEST_F(SaleSessionTest, TheLastPlaysOfAClosedDrawEmptyTheTicketAndTheOpenDrawsStayOffered) {
    struct Case {
        const char* name;
        bool choose12; // 12 checked after the play on 07, with no play of its own
        QString mark12;
    };
    // LIMPIA_TICKET resets the ticket between cases; mark12 is the Check value expected on draw
    // 12, "-1" when it was chosen and "0" when not.
    for (const Case& c : {Case{"12 not chosen", false, "0"}, Case{"12 chosen", true, "-1"}}) {
        SCOPED_TRACE(c.name);
        terminal.WHoraNum = 1332; // past the morning shift: 07 at 14:00 and 12 at 19:00 are offered
        session.LIMPIA_TICKET();
        session.pressKey(Qt::Key_L); // 07
        typeAnimal("01", "100");
        if (c.choose12) session.pressKey(Qt::Key_L);
        ASSERT_EQ(session.plays().rows().size(), 1u);

        terminal.WHoraNum = 1400;
        EXPECT_TRUE(session.VERIFICA_CIERRE().ticketEmptied);
        EXPECT_EQ(session.plays().WUltJugada(), -1);
        EXPECT_FALSE(session.selection().anyProductChecked());
        const std::vector<TextRow>& offered = session.selection().SorteosSel();
        ASSERT_EQ(offered.size(), 1u) << "12 stays offered, 07 is gone";
        EXPECT_EQ(offered[0][OfferedColumn::Code], "12");
        EXPECT_EQ(offered[0][OfferedColumn::Check], c.mark12);
        EXPECT_EQ(offered[0][OfferedColumn::Open], "1");

        session.VERIFICA_CIERRE();
        EXPECT_EQ(session.selection().SorteosSel().size(), 1u) << "the closed draw never comes back";
        session.pressKey(Qt::Key_L);
        ASSERT_EQ(session.selection().SorteosSel().size(), 1u) << "12 is not offered twice";
        EXPECT_EQ(checkedDraws(), (std::vector<QString>{"12"}));
        typeAnimal("01", "100");
        ASSERT_EQ(session.plays().rows().size(), 1u);
        EXPECT_EQ(session.plays().rows()[0][PlayColumn::Draw], "12");
        EXPECT_EQ(session.plays().rows()[0][PlayColumn::Accepted], "100");
    }
}

TEST_F(SaleSessionTest, TheGroupFiveSignIsAskedOnlyWhileItsFieldIsEmpty) {
    // Position 3 is group 5; while the sign field Text27 is empty, focusing the amount sends focus
    // to the sign first.
    session.selectGroup(3);
    ASSERT_EQ(session.GrupoActual, 5);
    session.clickProduct(0, true);
    session.chooseDraw(0);
    session.fields.Text2 = "05";
    session.numberLostFocus();
    ASSERT_EQ(session.amountFocused().focus, Focus::Sign);
    session.fields.Text27 = "07";
    session.signLostFocus();
    EXPECT_NE(session.amountFocused().focus, Focus::Sign);
    session.fields.Text4 = "100";
    session.confirmAmount();
    ASSERT_EQ(session.plays().rows().size(), 1u);
    // The field is left holding one blank, so it no longer counts as empty and the sign is not
    // asked for again.
    EXPECT_EQ(session.fields.Text27, " ") << "one blank after the entry";

    session.fields.Text2 = "09";
    session.numberLostFocus();
    EXPECT_NE(session.amountFocused().focus, Focus::Sign) << "asked once, not before every entry";

    // A sign equal to the number, "09", is refused: the field is emptied and the amount sends
    // focus back to the sign.
    session.fields.Text27 = "09"; // the number itself: refused, the field emptied, asked again
    EXPECT_EQ(session.signLostFocus().focus, Focus::Sign);
    EXPECT_EQ(session.amountFocused().focus, Focus::Sign);
}

TEST_F(SaleSessionTest, TheMorningShiftEndsAfter1330) {
    // The morning shift still holds at 1330; at 1331 it is disabled and unchecked, and the product
    // checked with it is unchecked too.
    terminal.WHoraNum = 1330;
    session.pressKey(Qt::Key_L);
    session.VERIFICA_CIERRE();
    EXPECT_TRUE(session.selection().turno(1).enabled);
    EXPECT_TRUE(session.selection().anyProductChecked());

    terminal.WHoraNum = 1331;
    session.VERIFICA_CIERRE();
    EXPECT_FALSE(session.selection().turno(1).enabled);
    EXPECT_FALSE(session.selection().turno(1).checked);
    EXPECT_FALSE(session.selection().anyProductChecked());
}

TEST_F(SaleSessionTest, GroupOneAdvancesAfterZeroAndDoubleZero) {
    // "0" may still become "00", so focus stays until Enter; "00" advances at once, and losing
    // focus fills in animal 38, BALLENA, whose code is "00".
    session.fields.Text2 = "0";
    EXPECT_EQ(session.numberChanged().focus, Focus::Stay);
    EXPECT_EQ(session.numberEnter().focus, Focus::Amount);
    session.fields.Text2 = "00";
    EXPECT_EQ(session.numberChanged().focus, Focus::Amount);
    session.numberLostFocus();
    EXPECT_EQ(session.fields.Text6, "BALLENA");
    EXPECT_EQ(session.fields.Text7, "38");
}

TEST_F(SaleSessionTest, GroupFiveAsksForTheSign) {
    session.selectGroup(3);
    ASSERT_EQ(session.GrupoActual, 5);
    // A sign equal to the number, "05", is refused and cleared; sign 07 fills Text28 with the name
    // of animal 7 in set 5, "SIGNO 7".
    session.fields.Text27.clear();
    EXPECT_EQ(session.amountFocused().focus, Focus::Sign);
    session.fields.Text2 = "05";
    session.fields.Text27 = "05";
    EXPECT_EQ(session.signLostFocus().focus, Focus::Sign);
    EXPECT_EQ(session.fields.Text27, "");
    session.fields.Text27 = "07";
    session.signLostFocus();
    EXPECT_EQ(session.fields.Text28, "SIGNO 7");
}

} // namespace
