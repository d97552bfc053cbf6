/*
 * Table-driven checks of the free functions used while entering a play: amount validation, the
 * number field's advance and Enter behaviour, key filtering, animal and sign lookups, generated
 * number lists and the sale key table. Each case streams its input as a label, so a failing row
 * can be identified. No window or server is involved; the catalog comes from
 * saletest::saleCatalog().
 */
#include "sale/number_options.h"
#include "sale/play_entry.h"
#include "sale/sale_keys.h"
#include "sale_fixture.h"

#include <gtest/gtest.h>

using namespace zentavo;

namespace {

// VALIDA_MONTO takes the typed text, the minimum (100 here) and the maximum. Blank input asks for
// an amount for 1 second and keeps the field text as typed. An amount below the minimum or above
// the maximum shows the limit for 2 seconds and empties the field.
TEST(ValidaMonto, MessagesLimitsAndTheSevenDigitCap) {
    struct Case {
        QString typed;
        double maximum;
        bool accepted;
        QString field, message;
        int seconds;
    };
    const Case cases[] = {
        {"", 50000, false, "", "Indique Monto de la Jugada", 1},
        {"  ", 50000, false, "  ", "Indique Monto de la Jugada", 1},
        {"0", 50000, false, "", " JUGADA MINIMA  = 100", 2},
        {"99", 50000, false, "", " JUGADA MINIMA  = 100", 2},
        {"100", 50000, true, "100", "", 0},
        {"50000", 50000, true, "50000", "", 0},
        {"50001", 50000, false, "", " Jugada Maxima Digital = 50000", 2},
        {"99999999", 50000, false, "", " Jugada Maxima Digital = 50000", 2},
        {"99999999", 10000000, true, "9000000", "", 0},
        {"9999999", 10000000, true, "9999999", "", 0},
    };
    for (const Case& c : cases) {
        const AmountCheck check = VALIDA_MONTO(c.typed, 100, c.maximum);
        EXPECT_EQ(check.accepted, c.accepted) << c.typed.toStdString();
        EXPECT_EQ(check.fieldText, c.field) << c.typed.toStdString();
        EXPECT_EQ(check.message, c.message) << c.typed.toStdString();
        EXPECT_EQ(check.seconds, c.seconds) << c.typed.toStdString();
        // amount is only checked for accepted cases, where it must equal the field text read as a
        // number.
        if (c.accepted) {
            EXPECT_EQ(check.amount, c.field.toDouble());
        }
    }
}

// numberFieldAdvances says whether the text is complete enough to move on by itself, and
// numberFieldEnter where Enter sends focus; both depend on group and option. In group 1 '0' does
// not advance but '00' does. In group 3, option 0 advances at three digits and option 3 at five.
TEST(NumberField, AdvanceAndEnterByGroupAndOption) {
    struct Case {
        QString text;
        int group, option;
        bool advances;
        Focus onEnter;
    };
    const Case cases[] = {
        {"0", 1, 0, false, Focus::Amount},    {"00", 1, 0, true, Focus::Amount},
        {"5", 1, 0, false, Focus::Stay},      {"05", 2, 2, true, Focus::Stay},
        {"12", 4, 0, false, Focus::Amount},   {"0", 4, 0, false, Focus::Stay},
        {"12", 3, 0, false, Focus::Amount},   {"123", 3, 0, true, Focus::Amount},
        {"7", 3, 2, false, Focus::Stay},      {"12", 3, 2, true, Focus::Stay},
        {"12", 3, 1, true, Focus::Stay},      {"12", 3, 4, true, Focus::Stay},
        {"12", 3, 5, true, Focus::Stay},      {"1234", 3, 3, false, Focus::Amount},
        {"12345", 3, 3, true, Focus::Amount}, {"12", 3, 6, false, Focus::Stay},
    };
    for (const Case& c : cases) {
        const QString label = QStringLiteral("%1 group %2 option %3").arg(c.text).arg(c.group).arg(c.option);
        EXPECT_EQ(numberFieldAdvances(c.text, c.group, c.option), c.advances) << label.toStdString();
        EXPECT_EQ(numberFieldEnter(c.text, c.group, c.option).focus, c.onEnter) << label.toStdString();
    }
    // Enter on an empty field leaves a status line asking for the animal number.
    EXPECT_EQ(numberFieldEnter("", 1, 0).statusLine, "..Indique Número del Animalito");
}

// Only digits, Backspace and both Enter keys pass. Letters, minus, period and space are refused.
TEST(NumberField, TakesDigitsBackspaceAndEnterOnly) {
    for (int key :
         {int(Qt::Key_0), int(Qt::Key_9), int(Qt::Key_Backspace), int(Qt::Key_Return), int(Qt::Key_Enter)})
        EXPECT_TRUE(entryFieldAccepts(key)) << key;
    for (int key : {int(Qt::Key_X), int(Qt::Key_Minus), int(Qt::Key_Period), int(Qt::Key_Space)})
        EXPECT_FALSE(entryFieldAccepts(key)) << key;
}

// In group 1 a two-digit '05' is accepted but '5' is not, and '0' and '00' map to indexes 37 and
// 38. Group 5 returns an index without a name, and group 3 accepts '999' with neither.
TEST(AnimalCheck, TypedNumbersAreComparedAsTextWithTheLastAnimal) {
    const Catalog catalog = saletest::saleCatalog();
    struct Case {
        int group;
        QString typed;
        bool accepted;
        QString index, name;
    };
    const Case cases[] = {
        {1, "05", true, "5", "LEON"},      {1, "36", true, "36", "CULEBRA"}, {1, "37", false, "", ""},
        {1, "5", false, "", ""},           {1, "0", true, "37", "DELFIN"},   {1, "00", true, "38", "BALLENA"},
        {2, "72", true, "72", "SELVA 72"}, {2, "73", false, "", ""},         {2, "8", false, "", ""},
        {5, "40", true, "40", ""},         {3, "999", true, "", ""},
    };
    for (const Case& c : cases) {
        const AnimalCheck check = checkTypedAnimal(catalog, c.group, c.typed);
        const std::string label = QStringLiteral("group %1 %2").arg(c.group).arg(c.typed).toStdString();
        EXPECT_EQ(check.accepted, c.accepted) << label;
        EXPECT_EQ(check.index, c.index) << label;
        EXPECT_EQ(check.name, c.name) << label;
    }
}

// CARGA_ANIMALES orders items by display text, so ' 0 -DELFIN' and ' 00-BALLENA' come before '
// 01'. animalOfItem reads the name and index back from an item's text. The list uses 2 columns for
// group 1, 3 for group 2 and 4 for group 3.
TEST(AnimalList, ItemsSortedByTextAndReadBack) {
    const Catalog catalog = saletest::saleCatalog();
    const std::vector<AnimalItem> items = CARGA_ANIMALES(catalog, 1);
    ASSERT_EQ(items.size(), 38u);
    EXPECT_EQ(items[0].text, " 0 -DELFIN");
    EXPECT_EQ(items[1].text, " 00-BALLENA");
    EXPECT_EQ(items[2].text, " 01-ANIMAL 1");
    EXPECT_EQ(items[2].number, 1);
    EXPECT_EQ(items[6].text, " 05-LEON");

    const ListedAnimal delfin = animalOfItem(catalog, 1, items[0].text);
    EXPECT_EQ(delfin.index, "37");
    EXPECT_EQ(delfin.name, "DELFIN");
    EXPECT_EQ(animalOfItem(catalog, 1, items[2].text).name, "ANIMAL 1") << "characters 5 to 14";
    EXPECT_EQ(animalListColumns(1), 2);
    EXPECT_EQ(animalListColumns(3), 4);
    EXPECT_EQ(animalListColumns(2), 3);
}

// Series: '7' gives 007 to 097 and '12' gives 012 to 912. Runs append 0 to 9, and central runs put
// 0 to 9 between the two digits. Detailed permutations list every ordered pick of three
// characters: 4×3×2 = 24 for four and 5×4×3 = 60 for five. Repeated digits give duplicates,
// lengths outside 3 to 5 are refused with a message box, and summary permutations produce no list.
TEST(NumberOptions, GeneratedLists) {
    const auto numbers = [](int option, const QString& typed) {
        return generateNumbers(option, typed).numbers;
    };
    EXPECT_EQ(numbers(OptionTriples, "123"), QStringList{"123"});
    EXPECT_EQ(numbers(OptionTerminals, "12"), QStringList{"12"});
    EXPECT_EQ(numbers(OptionSeries, "7"),
              (QStringList{"007", "017", "027", "037", "047", "057", "067", "077", "087", "097"}));
    EXPECT_EQ(numbers(OptionSeries, "12"),
              (QStringList{"012", "112", "212", "312", "412", "512", "612", "712", "812", "912"}));
    EXPECT_EQ(numbers(OptionRuns, "12"),
              (QStringList{"120", "121", "122", "123", "124", "125", "126", "127", "128", "129"}));
    EXPECT_EQ(numbers(OptionCentralRuns, "12"),
              (QStringList{"102", "112", "122", "132", "142", "152", "162", "172", "182", "192"}));

    const QStringList four = numbers(OptionDetailedPermutations, "1234");
    ASSERT_EQ(four.size(), 24);
    EXPECT_EQ(four.mid(0, 7), (QStringList{"123", "124", "132", "134", "142", "143", "213"}));
    EXPECT_EQ(four.last(), "432");
    EXPECT_EQ(numbers(OptionDetailedPermutations, "112"),
              (QStringList{"112", "121", "112", "121", "211", "211"}));
    EXPECT_EQ(numbers(OptionDetailedPermutations, "12345").size(), 60);

    for (const QString& wrong : {QStringLiteral("12"), QStringLiteral("123456")}) {
        const GeneratedNumbers refused = generateNumbers(OptionDetailedPermutations, wrong);
        EXPECT_TRUE(refused.numbers.isEmpty());
        EXPECT_EQ(refused.messageBox, "La cadena debe tener entre 3 y 5 caracteres.");
    }
    EXPECT_TRUE(generateNumbers(OptionSummaryPermutations, "123").numbers.isEmpty());
    EXPECT_EQ(numberOptions()[OptionCentralRuns].caption, "Corrida C. = ");
}

// Group 5 asks for a sign only while the field is truly empty, so the single blank left behind
// counts as filled. checkSign returns the index and name of an accepted sign; '05' and '4' are
// refused for number '05'.
TEST(SignOfGroupFive, AskedBeforeTheAmountAndCheckedAgainstTheNumber) {
    const Catalog catalog = saletest::saleCatalog();
    EXPECT_TRUE(needsSign(5, ""));
    EXPECT_FALSE(needsSign(5, "12"));
    EXPECT_FALSE(needsSign(5, " ")) << "the blank an entry leaves";
    EXPECT_FALSE(needsSign(1, ""));
    const SignCheck ok = checkSign(catalog, "12", "05");
    EXPECT_TRUE(ok.accepted);
    EXPECT_EQ(ok.index, "12");
    EXPECT_EQ(ok.name, "SIGNO 12");
    EXPECT_FALSE(checkSign(catalog, "05", "05").accepted);
    EXPECT_FALSE(checkSign(catalog, "4", "05").accepted) << "\"4\" is greater than \"36\" as text";
}

// F12 and '+' both print, and unlisted keys give None. productKey maps letter keys to product
// codes and returns nothing otherwise, so C and R are both sale actions and product keys. The help
// text has 25 lines.
TEST(SaleKeys, EveryKeyOfTheTable) {
    struct Case {
        int key;
        SaleAction action;
    };
    const Case cases[] = {
        {Qt::Key_O, SaleAction::ToggleHelp},
        {Qt::Key_N, SaleAction::FocusNumber},
        {Qt::Key_M, SaleAction::FocusAmount},
        {Qt::Key_C, SaleAction::ProductKey},
        {Qt::Key_R, SaleAction::RouletteKey},
        {Qt::Key_J, SaleAction::SecondGroup},
        {Qt::Key_I, SaleAction::ThirdGroup},
        {Qt::Key_B, SaleAction::ClearSelection},
        {Qt::Key_K, SaleAction::OpenTicketQuery},
        {Qt::Key_X, SaleAction::ClearTicket},
        {Qt::Key_U, SaleAction::RemoveLastEntry},
        {Qt::Key_D, SaleAction::DuplicatePlays},
        {Qt::Key_F12, SaleAction::PrintTicket},
        {Qt::Key_Plus, SaleAction::PrintTicket},
        {Qt::Key_W, SaleAction::None},
        {Qt::Key_5, SaleAction::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(saleAction(c.key), c.action) << c.key;

    const std::pair<int, int> products[] = {
        {Qt::Key_L, 1},  {Qt::Key_A, 2},  {Qt::Key_Z, 3},  {Qt::Key_R, 6},  {Qt::Key_G, 9}, {Qt::Key_Y, 11},
        {Qt::Key_V, 17}, {Qt::Key_T, 20}, {Qt::Key_E, 21}, {Qt::Key_F, 22}, {Qt::Key_C, 23}};
    for (const auto& [key, code] : products) {
        // The expected letter is the key's own character, since Qt letter key codes equal their
        // uppercase character codes.
        const std::optional<ProductKey> p = productKey(key);
        ASSERT_TRUE(p) << key;
        EXPECT_EQ(p->letter, QString(QChar(key)));
        EXPECT_EQ(p->productCode, code);
    }
    EXPECT_FALSE(productKey(Qt::Key_W));

    const QStringList& help = keyHelpLines();
    ASSERT_EQ(help.size(), 25);
    EXPECT_EQ(help[2], "\"N\": Ir A Número    -   \"M\": Ir a Monto");
    EXPECT_EQ(help[18], " F12  y   \"+\" Imprimen ");
    EXPECT_EQ(help[23], "                  La mueves y la fijas");
}

} // namespace
