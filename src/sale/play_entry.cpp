/*
 * Pure entry rules of the sale screen: each function takes field text with the current group and
 * option and returns where the focus goes, which animal the text names, or how an amount fares
 * against the limits. CARGA_ANIMALES builds list items that animalOfItem reads back by character
 * position, so the two layouts must change together.
 */
#include "sale/play_entry.h"

#include "connection/formats.h"
#include "sale/number_options.h"

#include <algorithm>
#include <cmath>

namespace zentavo {

namespace {

// The highest animal number a group accepts in the number field, compared as text.
QString highestTyped(int group) {
    if (group == 1) return QStringLiteral("36");
    if (group == 2) return QStringLiteral("72");
    return {};
}

// The number field length that moves the triples group on to the amount, per option.
int advanceLength(int option) {
    switch (option) {
    case OptionTriples:
        return 3;
    case OptionDetailedPermutations:
        return 5;
    case OptionTerminals:
    case OptionSeries:
    case OptionRuns:
    case OptionCentralRuns:
        return 2;
    default:
        // No trimmed text is -1 characters long, so other options never move on by length alone.
        return -1;
    }
}

} // namespace

bool entryFieldAccepts(int qtKey) {
    return (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || qtKey == Qt::Key_Backspace ||
           qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter;
}

NumberEnter numberFieldEnter(const QString& text, int group, int option) {
    const QString t = Trim(text);
    if (t.isEmpty()) return {Focus::Stay, QStringLiteral("..Indique Número del Animalito")};
    // A lone "0" in groups 1 and 2 goes straight to the amount; in group 3 and up it falls
    // through.
    if (t == QLatin1String("0") && group < 3) return {Focus::Amount, {}};
    if (t.size() > 1 && (option == OptionTriples || option == OptionDetailedPermutations))
        return {Focus::Amount, {}};
    return {};
}

bool numberFieldAdvances(const QString& text, int group, int option) {
    const qsizetype length = Trim(text).size();
    // Groups 1 and 2 move on at exactly two characters, e.g. "07"; groups above 3 never move on by
    // typing.
    if (group < 3) return length == 2;
    if (group == 3) return length == advanceLength(option);
    return false;
}

AnimalCheck checkTypedAnimal(const Catalog& catalog, int group, const QString& text) {
    const QString highest = highestTyped(group);
    // Only groups 1 and 2 have a ceiling; in group 1, "40" > "36" refuses the text.
    if (!highest.isEmpty() && text > highest) return {false, {}, {}};
    if (group == 3) return {};
    const Catalog::AnimalFound found = catalog.BUSCA_ANIMAL(group, text);
    return {true, QString::number(found.index), found.name};
}

std::vector<AnimalItem> CARGA_ANIMALES(const Catalog& catalog, int group) {
    std::vector<AnimalItem> items;
    // Catalog rows run from 1 to WNumAnimales; row 0 is not read. Column 3 holds the group.
    for (int i = 1; i <= catalog.WNumAnimales; ++i) {
        const TextRow& a = catalog.WListaAnimales[static_cast<size_t>(i)];
        if (static_cast<int>(Val(a[3])) != group) continue;
        // Example: code "5" and name "Elefante" give " 5 -Elefante"; the code is padded or cut to
        // two characters.
        items.push_back({QStringLiteral(" ") + a[2].leftJustified(2, QLatin1Char(' '), true) +
                             QStringLiteral("-") + a[1].left(13),
                         static_cast<int>(Val(a[0]))});
    }
    std::stable_sort(items.begin(), items.end(), [](const AnimalItem& x, const AnimalItem& y) {
        return x.text.compare(y.text, Qt::CaseInsensitive) < 0;
    });
    return items;
}

int animalListColumns(int group) {
    if (group == 1 || group == 4) return 2;
    if (group == 3) return 4;
    return 3;
}

ListedAnimal animalOfItem(const Catalog& catalog, int group, const QString& itemText) {
    const Catalog::AnimalFound found = catalog.BUSCA_ANIMAL(group, Trim(Mid(itemText, 2, 2)));
    return {Format(found.index, QStringLiteral("00")), Mid(itemText, 5, 10)};
}

AmountCheck VALIDA_MONTO(const QString& text, double jugadaMinima, double jugadaMaxima) {
    AmountCheck check;
    check.fieldText = Trim(text);
    if (check.fieldText.isEmpty()) {
        // An empty field keeps its text as it was, untrimmed, and the notice lasts one second.
        check.fieldText = text;
        check.message = QStringLiteral("Indique Monto de la Jugada");
        check.seconds = 1;
        return check;
    }
    // An integer part above 9999999 is replaced by 9000000 before the limits are checked.
    if (std::trunc(Val(check.fieldText)) > 9999999) check.fieldText = QStringLiteral("9000000");
    const double amount = Val(check.fieldText);
    if (amount > jugadaMaxima) {
        check.message = QStringLiteral(" Jugada Maxima Digital = ") + Format(jugadaMaxima, QString());
    } else if (amount < jugadaMinima) {
        check.message = QStringLiteral(" JUGADA MINIMA  = ") + Format(jugadaMinima, QString());
    } else {
        check.accepted = true;
        check.amount = amount;
        return check;
    }
    // Refused amounts empty the field and show the notice for two seconds; e.g. with a maximum of
    // 5000, "7000" gets the maximum message.
    check.fieldText.clear();
    check.seconds = 2;
    return check;
}

bool needsSign(int group, const QString& signText) {
    return group == 5 && signText.isEmpty();
}

SignCheck checkSign(const Catalog& catalog, const QString& signText, const QString& numberText) {
    // Refused above "36" (compared as text) or when the sign repeats the number field; the default
    // SignCheck is the refusal.
    if (signText > QLatin1String("36") || signText == numberText) return {};
    const Catalog::AnimalFound found = catalog.BUSCA_ANIMAL(5, signText);
    return {true, QString::number(found.index), found.name};
}

} // namespace zentavo
