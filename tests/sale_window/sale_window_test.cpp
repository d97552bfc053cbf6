// The sale screen's wiring: real key events and clicks reach the rules, the state shows on the
// widgets, timers run on the fake clock, buttons and tools reach the windows, processes,
// settings and seams they name. The rules themselves are tested in tests/sale.

#include "sale_window_fixture.h"

#include "connection/gateway.h"
#include "printing/ticket_code.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTableWidget>
#include <QToolButton>

#include <functional>

using namespace zentavo;
using namespace zentavo::saletest;
using namespace std::chrono_literals;

namespace {

// ---------------------------------------------------------------------------------------------
// Load and activation

TEST_F(SaleWindowTest, LoadSetsTheScreenUpAndPollsTheMessagesOfTheLogin) {
    // open() shows the screen with WEnLogin set, so the load polls the login's messages and the
    // activation's emptied ticket polls again.
    open();
    // The title takes WVersion, WUsuario split into pairs as 01-02-03-04, the vendor name and
    // WCaja.
    EXPECT_EQ(
        screen->windowTitle(),
        "          Zentavo  Versión :25.08.03         Agencia : 01-02-03-04  AGENCIA LA SUERTE  CAJA : 4"
        "                   -OPCIONES LETRA \"O\" (ON-OFF)    -----> VENTA EN BS DIGITAL <-----");
    EXPECT_EQ(screen->size(), QSize(1267, 653));
    EXPECT_EQ(screen->pos(), QPoint(33, 1));
    const TerminalState& state = terminal.state;
    EXPECT_EQ(state.WAnchoVentana, 19000);
    EXPECT_EQ(state.WAltoVentana, 9800);
    EXPECT_EQ(state.WArriba, 10);
    EXPECT_EQ(state.WIzquierda, 500);
    // Load clears WEnLogin and sets the two-decimal flag and the 60-second wait in the catalog's
    // settings.
    EXPECT_FALSE(state.WEnLogin);
    EXPECT_TRUE(terminal.catalog->settings.WDosDecimales);
    EXPECT_EQ(terminal.catalog->settings.WTiempoEspera, 60);
    EXPECT_EQ(polls, 2) << "once for the login, once after the ticket was emptied at activation";

    // These counts follow the small sale catalog: four rows in list2 with the first one current,
    // three products in List9, 38 animals in List7 and 25 options in the hidden list88.
    EXPECT_EQ(screen->list2->count(), 4);
    EXPECT_EQ(screen->list2->currentRow(), 0);
    EXPECT_EQ(screen->List9->count(), 3);
    EXPECT_EQ(screen->List7->count(), 38);
    EXPECT_EQ(screen->Label1[2]->text(), "Núm Animal = ");
    EXPECT_EQ(screen->list88->count(), 25);
    EXPECT_FALSE(screen->list88->isVisible());
    EXPECT_FALSE(screen->Frame11->isVisible());
    EXPECT_EQ(screen->Text9->text(), "0");

    // The play grid shows only its columns 2, 3, 5, 6, 7 and 8.
    std::vector<int> seen;
    // A column counts as shown when its width is above zero.
    for (int column = 0; column < screen->grid->columnCount(); ++column)
        if (screen->grid->columnWidth(column) > 0) seen.push_back(column);
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 5, 6, 7, 8}));
    EXPECT_EQ(screen->grid->columnWidth(5), 200);
}

TEST_F(SaleWindowTest, NoPollAtLoadOnceTheLoginIsOver) {
    terminal.state.WEnLogin = false;
    open();
    EXPECT_EQ(polls, 1) << "only the one after the emptied ticket";
}

// ---------------------------------------------------------------------------------------------
// Play list through the keyboard

TEST_F(SaleWindowTest, EntriesMergeTheSameAnimalOnOneDrawOnly) {
    open();
    press(Qt::Key_L);
    // L checks the next open draw of its product, 03 at 09:30, and moves the focus into the number
    // field.
    ASSERT_EQ(checkedDraws(), (std::vector<QString>{"03"}));
    EXPECT_EQ(focused(), screen->Text2);

    enterAnimal("05", "100");
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(screen->Text6->text(), " ");
    EXPECT_EQ(focused(), screen->Text2) << "ready for the next number";
    EXPECT_EQ(screen->Text4->text(), "100") << "the amount stays";

    // The same animal on the same draw adds 100 + 250 = 350 into the one row, in columns 4, 7 and
    // 8 alike.
    enterAnimal("05", "250");
    ASSERT_EQ(rows(), 1) << "same animal, same draw: one row";
    for (int column : {4, 7, 8})
        EXPECT_EQ(cellText(0, column), "350") << column;
    EXPECT_EQ(cellText(0, 6), "LEON");
    EXPECT_EQ(screen->TEXT3->text(), "350");
    EXPECT_EQ(screen->Text22->text(), "TOTAL JUGADAS = 1    Bs. 350");

    // A second L adds draw 07 to 03. The next entry adds 100 to the row of 03, making 450, and
    // opens a new row for 07.
    press(Qt::Key_L); // the next draw of the product
    ASSERT_EQ(checkedDraws(), (std::vector<QString>{"03", "07"}));
    enterAnimal("05", "100");
    ASSERT_EQ(rows(), 2) << "the second draw gets its own row, the first merges";
    EXPECT_EQ(cellText(0, 4), "450");
    EXPECT_EQ(cellText(1, 2), "07");
    EXPECT_EQ(cellText(1, 4), "100");
    EXPECT_EQ(screen->Text9->text(), "2");
}

TEST_F(SaleWindowTest, AMergePastFiveDigitsIsRefusedOnTheStatusLine) {
    open();
    press(Qt::Key_L);
    // Each amount fits on its own, but the merge 50000 + 50000 = 100000 has six digits. The second
    // entry is therefore refused and the row keeps 50000.
    enterAnimal("05", "50000");
    enterAnimal("05", "50000");
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cellText(0, 4), "50000") << "the row stays as it was";
    EXPECT_TRUE(screen->Text22->text().contains("99999")) << screen->Text22->text().toStdString();
}

TEST_F(SaleWindowTest, TriplesAreNeverMergedAndOptionsComeFromTheList) {
    open();
    // Clicking the third row of list2 switches to group 3, which shows Frame11 and relabels the
    // number field for triples.
    QTest::mouseClick(screen->list2->viewport(), Qt::LeftButton, {},
                      screen->list2->visualItemRect(screen->list2->item(2)).center());
    ASSERT_EQ(screen->session().GrupoActual, 3);
    EXPECT_TRUE(screen->Frame11->isVisible());
    EXPECT_EQ(screen->Label1[2]->text(), "  Triple = ");
    press(Qt::Key_I); // the third group, its first product, the next draw of product 18
    ASSERT_EQ(checkedDraws(), (std::vector<QString>{"25"}));

    // Two identical triples on the same draw stay two rows, unlike animals.
    for (int i = 0; i < 2; ++i) {
        press(Qt::Key_N);
        type("123"); // three digits move on to the amount
        ASSERT_EQ(focused(), screen->Text4);
        type("100");
        press(Qt::Key_Return);
    }
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cellText(0, 3), "123");
    EXPECT_EQ(cellText(1, 3), "123");

    // Permutations: a two-digit text is refused with a message box, four digits give 24.
    QListWidget* options = screen->List13;
    QTest::mouseClick(options->viewport(), Qt::LeftButton, {},
                      options->visualItemRect(options->item(3)).center());
    EXPECT_EQ(screen->Label1[2]->text(), "Permuta = ");
    EXPECT_EQ(options->item(3)->checkState(), Qt::Checked);
    EXPECT_EQ(options->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(focused(), screen->Text2);
    // In permutation mode, Enter after 12 does not move on to the amount. The later Enter on the
    // two-digit text brings the message box and adds no row.
    type("12");
    press(Qt::Key_Return); // not yet the amount: more digits may follow
    press(Qt::Key_M);
    press(Qt::Key_Return);
    EXPECT_EQ(messagesShown(), (std::vector<QString>{"La cadena debe tener entre 3 y 5 caracteres."}));
    EXPECT_EQ(rows(), 2);

    press(Qt::Key_N);
    screen->Text2->selectAll();
    type("1234");
    // 1234 has 4 × 3 × 2 × 1 = 24 orderings. Enter on the kept amount adds them after the two
    // triples, giving 2 + 24 = 26 rows.
    press(Qt::Key_Return);
    ASSERT_EQ(focused(), screen->Text4);
    press(Qt::Key_Return);
    EXPECT_EQ(rows(), 26);
}

TEST_F(SaleWindowTest, RemovingTheLastEntryWithU) {
    open();
    press(Qt::Key_L);
    enterAnimal("01", "100");
    enterAnimal("02", "100");
    enterAnimal("03", "100");
    ASSERT_EQ(rows(), 3);

    // U removes the rows of the last entry only.
    press(Qt::Key_U);
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cellText(1, 3), "02") << "exactly the third entry went";
    EXPECT_EQ(screen->Text22->text(), "TOTAL JUGADAS = 2    Bs. 200");

    // After a partial validation every row belongs to entry 1: with two entries counted, the
    // first press removes nothing and the second empties the ticket.
    enterAnimal("03", "100");
    // Rewriting every row's Entry column to 1 leaves the higher entry numbers without rows. As
    // traced here, two presses remove nothing and the third empties the ticket.
    for (int i = 0; i < 3; ++i)
        screen->session().plays().row(i)[PlayColumn::Entry] = "1";
    press(Qt::Key_U);
    press(Qt::Key_U);
    EXPECT_EQ(rows(), 3);
    press(Qt::Key_U);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(screen->Text9->text(), "0");
}

TEST_F(SaleWindowTest, DoubleClickOnTheOnlyRowEmptiesTheTicket) {
    open();
    press(Qt::Key_L);
    enterAnimal("05", "100");
    ASSERT_EQ(rows(), 1);
    const int pollsBefore = polls;
    const QPoint where = screen->grid->visualItemRect(screen->grid->item(0, 5)).center();
    // A click makes the row current first. The double click on the only row then empties the
    // ticket, clears the chosen draws and polls the messages.
    QTest::mouseClick(screen->grid->viewport(), Qt::LeftButton, {}, where);
    QTest::mouseDClick(screen->grid->viewport(), Qt::LeftButton, {}, where);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(screen->Text22->text(), "");
    EXPECT_EQ(screen->Text9->text(), "0");
    EXPECT_TRUE(checkedDraws().empty()) << "a new ticket starts with nothing chosen";
    EXPECT_EQ(polls, pollsBefore + 1) << "the messages are polled after the ticket is emptied";
}

TEST_F(SaleWindowTest, TheTwentyFifthRowIsScrolledToTheTop) {
    open();
    press(Qt::Key_L);
    for (int animal = 1; animal <= 24; ++animal) {
        enterAnimal(QStringLiteral("%1").arg(animal, 2, 10, QLatin1Char('0')), "100");
        // The top row is checked after each of the first 23 entries, while every row still fits.
        if (animal < 24) {
            EXPECT_EQ(screen->grid->topRow(), 0) << animal;
        }
    }
    ASSERT_EQ(rows(), 24);
    enterAnimal("25", "100");
    ASSERT_EQ(rows(), 25);
    // The 25th row, index 24, becomes the top row.
    EXPECT_EQ(screen->grid->topRow(), 24);
}

// ---------------------------------------------------------------------------------------------
// Commands from any control

TEST_F(SaleWindowTest, LetterCommandsActFromTheEntryFieldsWhichNeverGetThem) {
    open();
    press(Qt::Key_L);
    enterAnimal("05", "100");
    ASSERT_EQ(focused(), screen->Text2);

    // Letters act on the screen as commands and never land in the entry fields: W does nothing,
    // and X empties the ticket and clears the draws.
    type("W");
    EXPECT_EQ(screen->Text2->text(), " ") << "W is no command and no digit";
    EXPECT_EQ(rows(), 1);

    type("X");
    EXPECT_EQ(rows(), 0) << "X empties the ticket";
    EXPECT_FALSE(screen->Text2->text().contains('X'));
    EXPECT_TRUE(checkedDraws().empty());

    // U on an empty ticket: a notice for one second.
    const size_t pauses = fake.clock.pauses().size();
    // The notice is shown through a one-second pause of the fake clock and hidden again, with its
    // text left in Text99.
    type("U");
    ASSERT_EQ(fake.clock.pauses().size(), pauses + 1);
    EXPECT_EQ(fake.clock.pauses().back(), 1s);
    EXPECT_EQ(screen->Text99->text(), "NO HAY JUGADAS PARA ELIMINAR");
    EXPECT_FALSE(screen->Text99->isVisible());
}

// A hand-held scanner types a ticket code's digits and Enter faster than anyone types: the
// digits run into the number and amount fields, but its Enter records nothing and puts the
// fields back as they were.
TEST_F(SaleWindowTest, AScannedTicketCodeIsNeverAPlay) {
    open();
    press(Qt::Key_L);
    enterAnimal("05", "100");
    ASSERT_EQ(rows(), 1);
    ASSERT_EQ(focused(), screen->Text2);
    const QString before2 = screen->Text2->text(), before4 = screen->Text4->text();

    const std::optional<QString> code = encodeTicketCode(
        {.agency = "010203", .desk = 4, .date = QDate(2026, 12, 11), .ticket = 17, .serial = 4321});
    ASSERT_TRUE(code);
    // As on X11, a digit that repeats the one before it comes flagged as the keyboard's own
    // repeat: the scanner presses it again within 10 ms.
    for (qsizetype i = 0; i < code->size(); ++i) {
        // A digit equal to the one before it is sent with the auto-repeat flag set.
        const bool repeat = i > 0 && code->at(i) == code->at(i - 1);
        // The digit character maps to its key code, so '7' gives Qt::Key_0 + 7.
        const int key = Qt::Key_0 + (code->at(i).unicode() - '0');
        QTest::simulateEvent(focused(), true, key, Qt::NoModifier, code->mid(i, 1), repeat);
        QTest::simulateEvent(focused(), false, key, Qt::NoModifier, code->mid(i, 1), repeat);
    }
    // After the scan's Enter, the ticket, its total and both fields are as they were, and nothing
    // is submitted.
    press(Qt::Key_Return);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(screen->TEXT3->text(), "100");
    EXPECT_EQ(screen->Text2->text(), before2);
    EXPECT_EQ(screen->Text4->text(), before4);
    EXPECT_EQ(focused(), screen->Text2);
    EXPECT_EQ(screen->Text22->text(), sale_screen::ScanIgnored);
    EXPECT_EQ(submissions, 0);

    // Typing goes on as before.
    enterAnimal("03", "100");
    EXPECT_EQ(rows(), 2);
}

TEST_F(SaleWindowTest, ProductKeysDependOnTheGroup) {
    open();
    // R in group 1 is the key of product 6: its first open draw.
    press(Qt::Key_R);
    EXPECT_EQ(checkedDraws(), (std::vector<QString>{"04"}));

    // J: the second group, its first product, a draw of product 10.
    press(Qt::Key_J);
    EXPECT_EQ(screen->session().GrupoActual, 2);
    EXPECT_EQ(screen->list2->currentRow(), 1);
    ASSERT_EQ(checkedDraws(), (std::vector<QString>{"20"}));

    // L: no product with that key in group 2, nothing changes.
    press(Qt::Key_L);
    EXPECT_EQ(screen->session().GrupoActual, 2);
    EXPECT_EQ(checkedDraws(), (std::vector<QString>{"20"}));

    // R elsewhere: back to the first group, nothing chosen.
    press(Qt::Key_R);
    EXPECT_EQ(screen->session().GrupoActual, 1);
    EXPECT_EQ(screen->list2->currentRow(), 0);
    EXPECT_TRUE(checkedDraws().empty());

    // W: nothing at all, wherever the focus is.
    screen->List9->setFocus();
    // W does nothing and leaves the focus where it was.
    press(Qt::Key_W);
    EXPECT_TRUE(checkedDraws().empty());
    EXPECT_EQ(focused(), screen->List9);
}

TEST_F(SaleWindowTest, KeysThatOpenOrStartSomething) {
    open();
    press(Qt::Key_K);
    EXPECT_EQ(opened, QStringList{"A03_TICKETS"});

    // F12, the + key and Picture5 each call imprimeTicket once, which makes three submissions.
    press(Qt::Key_F12);
    type("+");
    QTest::mouseClick(screen->Picture5, Qt::LeftButton);
    EXPECT_EQ(submissions, 3);

    // D and Command5 each call duplicaJugadas once.
    press(Qt::Key_D);
    QTest::mouseClick(screen->Command5, Qt::LeftButton);
    EXPECT_EQ(duplications, 2);

    // O toggles the options list: the first press shows it and the second hides it.
    press(Qt::Key_O);
    EXPECT_TRUE(screen->list88->isVisible());
    EXPECT_EQ(screen->list88->item(0)->text(), "\"D\": Duplicar Jugadas ");
    EXPECT_EQ(focused(), screen->List9) << "the number field asks for a product first";
    EXPECT_EQ(screen->Text22->text(), "--------Seleccione  Loteria(s)......");
    press(Qt::Key_O);
    EXPECT_FALSE(screen->list88->isVisible());
}

TEST_F(SaleWindowTest, AmountRefusalsShowForTheirSeconds) {
    open();
    press(Qt::Key_L);
    press(Qt::Key_N);
    type("05");
    ASSERT_EQ(focused(), screen->Text4);
    screen->Text4->clear();
    // An empty amount is refused with a one-second pause. Too large an amount is refused with two
    // seconds, and the field is emptied with the focus kept on it.
    press(Qt::Key_Return);
    EXPECT_EQ(screen->Text22->text(), "Indique Monto de la Jugada");
    EXPECT_EQ(fake.clock.pauses().back(), 1s);

    type("99999999"); // at most 8 digits: becomes 9000000, over the maximum
    EXPECT_EQ(screen->Text4->text(), "99999999");
    press(Qt::Key_Return);
    EXPECT_EQ(screen->Text22->text(), " Jugada Maxima Digital = 50000");
    EXPECT_EQ(fake.clock.pauses().back(), 2s);
    EXPECT_EQ(screen->Text4->text(), "");
    EXPECT_EQ(focused(), screen->Text4);
    EXPECT_EQ(rows(), 0);
}

// ---------------------------------------------------------------------------------------------
// Timers

TEST_F(SaleWindowTest, TheClosingCheckRunsEveryFiftySecondsAndWithdrawsClosedPlays) {
    open();
    press(Qt::Key_L);
    enterAnimal("05", "100"); // draw 03 closes at 10:00
    ASSERT_EQ(rows(), 1);
    terminal.state.WHoraNum = 1000;

    // LabelTAQ counts the seconds since the last check. At 50 s the check sees the hour 1000,
    // which is past draw 03's closing, and withdraws the only play.
    fake.clock.advance(49s);
    EXPECT_EQ(screen->LabelTAQ->text(), "49");
    EXPECT_EQ(rows(), 1);
    fake.clock.advance(1s);
    EXPECT_EQ(rows(), 0) << "the only play's draw closed: the ticket is emptied";
    fake.clock.advance(100ms);
    // 100 ms after the check, the count starts again at 00.
    EXPECT_EQ(screen->LabelTAQ->text(), "00");
}

TEST_F(SaleWindowTest, TimersWaitWhileTheDatabaseIsBusy) {
    terminal.gateway = std::make_unique<Gateway>();
    open();
    press(Qt::Key_L);
    enterAnimal("05", "100");
    terminal.state.WHoraNum = 1000;
    {
        // The held operation keeps the gateway busy until the end of the block, so two minutes
        // pass with no check and no count shown. Once it is released, the next 50 seconds bring
        // the check.
        const auto busy = terminal.gateway->operation();
        fake.clock.advance(120s);
        EXPECT_EQ(rows(), 1) << "no closing check during another operation";
        EXPECT_EQ(screen->LabelTAQ->text(), "");
    }
    fake.clock.advance(50s);
    EXPECT_EQ(rows(), 0);
}

TEST_F(SaleWindowTest, Timer500ChecksTheClosingOnlyWhileNoEntryIsUnderWay) {
    // A refused amount restarts TimerTAQ's count without a check of its own, which keeps the
    // 50-second check away from Timer500's minute.
    open();
    press(Qt::Key_L);
    enterAnimal("05", "100"); // draw 03 closes at 10:00
    // The refusal at 45 s restarts TimerTAQ's count. At 61 s Timer500 has therefore reached its
    // minute while TimerTAQ is at 16 s, and with a row on the ticket Timer500 does not check.
    fake.clock.advance(45s);
    terminal.state.WHoraNum = 1000;
    refuseAmount();
    fake.clock.advance(16s); // Timer500 due at 60 s, with an entry made
    EXPECT_EQ(rows(), 1) << "no check while the ticket has entries";

    // X empties the ticket and restarts Timer500, and the refusal at 28 s restarts TimerTAQ again.
    // At 60 s TimerTAQ is only at 32 s, so the withdrawal of 07 under the hour 1400 comes from
    // Timer500.
    press(Qt::Key_X); // emptied (its own check ran) and Timer500 restarted
    press(Qt::Key_L);
    ASSERT_EQ(checkedDraws(), (std::vector<QString>{"07"}));
    terminal.state.WHoraNum = 1400;
    fake.clock.advance(28s);
    refuseAmount();
    fake.clock.advance(30s);
    EXPECT_EQ(checkedDraws(), (std::vector<QString>{"07"}));
    fake.clock.advance(2s);
    EXPECT_TRUE(checkedDraws().empty()) << "Timer500's check withdrew the draw that closed";
}

TEST_F(SaleWindowTest, Timer100BlinksThePromptUntilTheTicketIsEmptied) {
    open();
    screen->showStatusLine("*Hay jugadas agotadas/incompletas. Modifique, Imprima(F12) o Cancele(X)");
    // startBlinking alternates the status line between empty and full each second. Emptying the
    // ticket with X stops it and leaves the line empty.
    screen->startBlinking();
    fake.clock.advance(1s);
    EXPECT_EQ(screen->Text22->text(), "");
    fake.clock.advance(1s);
    EXPECT_EQ(screen->Text22->text(),
              "*Hay jugadas agotadas/incompletas. Modifique, Imprima(F12) o Cancele(X)");
    press(Qt::Key_X);
    fake.clock.advance(3s);
    EXPECT_EQ(screen->Text22->text(), "");
}

// ---------------------------------------------------------------------------------------------
// Buttons, tools and labels

TEST_F(SaleWindowTest, ButtonsOpenTheirWindowsByCode) {
    open();
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 11})
        QTest::mouseClick(screen->BOTON[static_cast<size_t>(i)], Qt::LeftButton);
    QTest::mouseClick(screen->cuadre, Qt::LeftButton);
    // Each click records its window code in click order, and the cuadre button adds A00_TAK_CUADRE
    // last.
    EXPECT_EQ(opened,
              (QStringList{"A04_PAGA", "A05_ANULA", "A01_ventas", "a02_resultados", "A06_GANADORES",
                           "A10_PARAM", "TAQ23", "TAQ25", "A03_TICKETS", "BANCA20_rul", "A00_TAK_CUADRE"}));
    EXPECT_TRUE(terminal.state.WMsgNuevo);
    EXPECT_EQ(screen->BOTON[8], nullptr);

    struct Case {
        QString database;
        int vendorGroup;
        QStringList opens;
    };
    // BOTON[11]'s window depends on the database and the vendor group. RULETAS with group 8 opens
    // BANCA20, RUL2 with group 3 opens BANCA20_rul, and TRIPLES with group 8 opens nothing.
    for (const Case& c :
         {Case{"RULETAS", 8, {"BANCA20"}}, Case{"RUL2", 3, {"BANCA20_rul"}}, Case{"TRIPLES", 8, {}}}) {
        opened.clear();
        terminal.state.WBaseDatos = c.database;
        terminal.catalog->WGrupoVendedor = static_cast<qint16>(c.vendorGroup);
        QTest::mouseClick(screen->BOTON[11], Qt::LeftButton);
        EXPECT_EQ(opened, c.opens) << c.database.toStdString();
    }
}

TEST_F(SaleWindowTest, ToolsStartProgramsAndKeepThePosition) {
    open();
    QTest::mouseClick(screen->Picture4, Qt::LeftButton);
    QTest::mouseClick(screen->Picture10, Qt::LeftButton);
    using Started = FakeProcesses::Started;
    // Picture4 is recorded as three calculator starts, one per Windows folder, all minimised with
    // focus. Picture10 opens notepad on C:\WTICKET.txt.
    EXPECT_EQ(fake.processes.started(),
              (std::vector<Started>{{"C:\\WINDOWS\\CALC.EXE", {}, WindowStyle::MinimizedFocus},
                                    {"C:\\WINDOWS\\SYSTEM\\CALC.EXE", {}, WindowStyle::MinimizedFocus},
                                    {"C:\\WINDOWS\\SYSTEM32\\CALC.EXE", {}, WindowStyle::MinimizedFocus},
                                    {"notepad.exe", {"C:\\WTICKET.txt"}, WindowStyle::NormalFocus}}));

    // Picture7 stores the position scaled by 15. y 20 gives 300 in Text0 and WArriba, and x 40
    // gives 600 in Text1 and WIzquierda.
    screen->move(40, 20);
    QTest::mouseClick(screen->Picture7, Qt::LeftButton);
    EXPECT_EQ(fake.userSettings.get("TxT_Form", "TextBox", "Text0", {}), "300");
    EXPECT_EQ(fake.userSettings.get("TxT_Form", "TextBox", "Text1", {}), "600");
    EXPECT_EQ(terminal.state.WArriba, 300);
    EXPECT_EQ(terminal.state.WIzquierda, 600);
    EXPECT_EQ(screen->Text99->text(), "Posición de Pantalla Actualizado");
    EXPECT_EQ(fake.clock.pauses().back(), 1s);
}

TEST_F(SaleWindowTest, TheColourChosenPaintsThePlayGrid) {
    open();
    std::optional<QColor> answer;
    // chooseColour returns no colour for a cancelled dialog, and the setting keeps its value.
    screen->chooseColour = [&](const QColor&) { return answer; };
    QTest::mouseClick(screen->Picture6, Qt::LeftButton);
    EXPECT_EQ(terminal.catalog->settings.WColor1, 0xC0FFFF) << "cancelled: nothing changes";

    answer = QColor(10, 20, 30);
    QTest::mouseClick(screen->Picture6, Qt::LeftButton);
    // Packed as red + green × 256 + blue × 65536, this is 10 + 5120 + 1966080 = 1971210, and the
    // grid's base colour follows it.
    EXPECT_EQ(terminal.catalog->settings.WColor1, 10 + 20 * 256 + 30 * 65536);
    EXPECT_EQ(screen->grid->palette().color(QPalette::Base), QColor(10, 20, 30));
}

TEST_F(SaleWindowTest, SelectionToolsClearWhatTheyName) {
    open();
    press(Qt::Key_L);
    press(Qt::Key_L);
    ASSERT_EQ(checkedDraws().size(), 2u);
    // Picture9[3] clears only the checked draws. Picture11 also unchecks the products, which
    // empties the draw grid.
    QTest::mouseClick(screen->Picture9[3], Qt::LeftButton);
    EXPECT_TRUE(checkedDraws().empty());
    EXPECT_EQ(screen->List9->item(0)->checkState(), Qt::Checked) << "the products stay";
    QTest::mouseClick(screen->Picture11, Qt::LeftButton);
    EXPECT_EQ(screen->List9->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(screen->GridLot->rowCount(), 0);

    QTest::mouseClick(screen->Picture2, Qt::LeftButton);
    // Without WPrivilegiado, Picture2 selects no animal.
    EXPECT_TRUE(screen->List7->selectedItems().isEmpty()) << "only for a privileged login";
}

// Where the style draws the check box of a list item or of a table cell.
QRect checkBoxOf(QAbstractItemView* view, const QRect& itemRect, const QString& text) {
    // Builds the style option the view paints the item with: a check indicator, plus a display
    // part when there is text. The style's indicator rectangle then matches where the box is
    // drawn.
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = itemRect;
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    if (!text.isEmpty()) option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = text;
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
}

// One click, on the box or on the text, is one check or uncheck, as the product's click is.
TEST_F(SaleWindowTest, AClickOnACheckBoxTogglesItOnce) {
    open();
    QListWidget* products = screen->List9;
    const auto box = [&](int row) {
        const QListWidgetItem* item = products->item(row);
        return checkBoxOf(products, products->visualItemRect(item), item->text()).center();
    };
    const auto text = [&](int row) {
        const QRect rect = products->visualItemRect(products->item(row));
        return QPoint(rect.right() - 20, rect.center().y());
    };
    struct Case {
        const char* where;
        std::function<QPoint(int)> point;
    };
    // Each case starts from L's state, with product 0 and draw 03 checked. The closing X leaves an
    // empty ticket with no product checked, ready for the next case.
    for (const Case& c : {Case{"box", box}, Case{"text", text}}) {
        SCOPED_TRACE(c.where);
        press(Qt::Key_L);
        ASSERT_EQ(products->item(0)->checkState(), Qt::Checked);
        ASSERT_EQ(checkedDraws(), (std::vector<QString>{"03"}));

        // Unchecking the only product clears the draw grid. Checking it again lists its four open
        // draws unchecked, and a second product brings the grid to five rows.
        QTest::mouseClick(products->viewport(), Qt::LeftButton, {}, c.point(0));
        EXPECT_EQ(products->item(0)->checkState(), Qt::Unchecked);
        EXPECT_FALSE(screen->session().selection().anyProductChecked());
        EXPECT_EQ(screen->GridLot->rowCount(), 0);

        QTest::mouseClick(products->viewport(), Qt::LeftButton, {}, c.point(0));
        EXPECT_EQ(products->item(0)->checkState(), Qt::Checked);
        EXPECT_EQ(screen->GridLot->rowCount(), 4) << "the product's open draws, none checked";
        EXPECT_TRUE(checkedDraws().empty());

        QTest::mouseClick(products->viewport(), Qt::LeftButton, {}, c.point(1));
        EXPECT_EQ(products->item(1)->checkState(), Qt::Checked) << "a second product";
        EXPECT_EQ(screen->GridLot->rowCount(), 5);
        QTest::keyClick(screen->Text2, Qt::Key_X); // an empty ticket, no product checked
    }

    // Space on the product list is a click too.
    products->setFocus();
    products->setCurrentRow(0);
    // Space on the current product acts as a click.
    QTest::keyClick(products, Qt::Key_Space);
    EXPECT_EQ(products->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(screen->GridLot->rowCount(), 4);

    // A draw's box checks it, and a second click leaves it checked (a click chooses the draw).
    QTableWidget* draws = screen->GridLot;
    const QPoint drawBox = checkBoxOf(draws, draws->visualItemRect(draws->item(0, 0)), QString()).center();
    // Clicking a draw's box twice leaves it checked both times.
    for (int click = 0; click < 2; ++click) {
        QTest::mouseClick(draws->viewport(), Qt::LeftButton, {}, drawBox);
        EXPECT_EQ(checkedDraws(), (std::vector<QString>{"03"})) << click;
    }

    // An animal is checked and unchecked by one click each.
    QListWidget* animals = screen->List7;
    const QPoint animal = animals->visualItemRect(animals->item(4)).center();
    // A click on an animal selects it and counts it in WNumSel, and a second click undoes both.
    QTest::mouseClick(animals->viewport(), Qt::LeftButton, {}, animal);
    EXPECT_EQ(screen->session().WNumSel(), 1);
    EXPECT_TRUE(animals->item(4)->isSelected());
    QTest::mouseClick(animals->viewport(), Qt::LeftButton, {}, animal);
    EXPECT_EQ(screen->session().WNumSel(), 0);
    EXPECT_FALSE(animals->item(4)->isSelected());

    // A shift box: one click unchecks it and the products, the next checks it again.
    QCheckBox* afternoon = screen->TURNO[2];
    QStyleOptionButton button;
    button.initFrom(afternoon);
    // The click lands on the check box's indicator, where the style places it.
    const QPoint shiftBox =
        afternoon->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &button, afternoon).center();
    // Unchecking the shift leaves no product checked, and checking it again sets the shift's own
    // flag.
    QTest::mouseClick(afternoon, Qt::LeftButton, {}, shiftBox);
    EXPECT_FALSE(afternoon->isChecked());
    EXPECT_FALSE(screen->session().selection().turno(2).checked);
    EXPECT_FALSE(screen->session().selection().anyProductChecked());
    QTest::mouseClick(afternoon, Qt::LeftButton, {}, shiftBox);
    EXPECT_TRUE(afternoon->isChecked());
    EXPECT_TRUE(screen->session().selection().turno(2).checked);
}

TEST_F(SaleWindowTest, LabelsAnswerOnlyAPrivilegedLogin) {
    open();
    // Without privilege, the label click shows a two-second notice and the draw table stays below
    // the window's bottom edge.
    QTest::mouseClick(screen->Label1[2], Qt::LeftButton);
    EXPECT_EQ(screen->Text99->text(), "..Que buscas por hay........no seas curioso...");
    EXPECT_EQ(fake.clock.pauses().back(), 2s);
    EXPECT_GT(screen->TDB->y(), screen->height());

    terminal.state.WPrivilegiado = true;
    QTest::mouseClick(screen->Label1[2], Qt::LeftButton);
    EXPECT_EQ(screen->TDB->y(), 13) << "the draw table comes into view";
    EXPECT_EQ(screen->TDB->rowCount(), 12);
    // A click on the first header section sorts the table by draw code as numbers, so 01 comes
    // first and 28 last.
    QTest::mouseClick(screen->TDB->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(screen->TDB->horizontalHeader()->sectionViewportPosition(0) + 5, 5));
    EXPECT_EQ(screen->TDB->item(0, 0)->text(), "01");
    EXPECT_EQ(screen->TDB->item(11, 0)->text(), "28") << "draw codes sorted as numbers";
    // Label2[1] moves the table back out of view, to y 747.
    QTest::mouseClick(screen->Label2[1], Qt::LeftButton);
    EXPECT_EQ(screen->TDB->y(), 747);
}

// ---------------------------------------------------------------------------------------------
// A picture of the screen with a few plays: ZENTAVO_SCREENSHOT names the file to write.

TEST_F(SaleWindowTest, Picture) {
    open();
    press(Qt::Key_L);
    press(Qt::Key_L);
    enterAnimal("05", "100");
    enterAnimal("36", "250");
    press(Qt::Key_A);
    enterAnimal("00", "500");
    press(Qt::Key_N);
    type("1");
    const QImage picture = screen->grab().toImage();
    // grab() returns a pixmap scaled by the device pixel ratio, so the image size is the widget
    // size times that ratio.
    ASSERT_EQ(picture.size(), screen->size() * picture.devicePixelRatio());
    // The picture is written only when ZENTAVO_SCREENSHOT is set and not empty.
    if (const QString path = qEnvironmentVariable("ZENTAVO_SCREENSHOT"); !path.isEmpty()) {
        EXPECT_TRUE(picture.save(path));
    }
}

} // namespace
