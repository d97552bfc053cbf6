/*
 * Turns the number typed for a triples entry into the list of numbers that entry plays, according
 * to the chosen option. numberOptions holds the fixed option table in NumberOptionIndex order, and
 * generateNumbers uses the same indices to choose how the trimmed text expands.
 */
#include "sale/number_options.h"

#include "connection/formats.h"

namespace zentavo {

namespace {

// Reads the joined text as a number and writes it with three digits, so "045" stays "045".
QString threeDigits(const QString& joined) {
    return Format(Val(joined), QStringLiteral("000"));
}

// Every ordered choice of three distinct positions, so n characters give n·(n-1)·(n-2) numbers:
// "123" gives six and five characters give 60. Positions, not digits, must differ, so "112"
// produces "112" twice.
QStringList permutations(const QString& t) {
    QStringList numbers;
    const qsizetype n = t.size();
    for (qsizetype j = 0; j < n; ++j)
        for (qsizetype k = 0; k < n; ++k)
            for (qsizetype l = 0; l < n; ++l)
                if (j != k && j != l && k != l) numbers << QString(t[j]) + t[k] + t[l];
    return numbers;
}

} // namespace

const std::array<NumberOption, 7>& numberOptions() {
    static const std::array<NumberOption, 7> options = {{
        {QStringLiteral("Triples"), QStringLiteral("Triple = "), 3},
        {QStringLiteral("Terminales"), QStringLiteral("Terminal = "), 2},
        {QStringLiteral("Series"), QStringLiteral("Serie = "), 2},
        {QStringLiteral("Permutas Detalladas"), QStringLiteral("Permuta = "), 5},
        {QStringLiteral("Corridas"), QStringLiteral("Corrida = "), 2},
        {QStringLiteral("Corridas Centrales"), QStringLiteral("Corrida C. = "), 2},
        {QStringLiteral("Permutas Resumidas"), QStringLiteral("Permuta = "), 5},
    }};
    return options;
}

GeneratedNumbers generateNumbers(int option, const QString& typed) {
    const QString t = Trim(typed);
    GeneratedNumbers result;
    switch (option) {
    case OptionTriples:
    case OptionTerminals:
        // Triples and terminals play the trimmed text itself, unexpanded.
        result.numbers << t;
        break;
    case OptionSeries:
        // Series put each digit 0 to 9 in front of the text: "45" gives 045, 145 up to 945.
        for (int d = 0; d <= 9; ++d)
            result.numbers << threeDigits(QString::number(d) + t);
        break;
    case OptionRuns:
        // Runs append each digit: "45" gives 450 up to 459.
        for (int d = 0; d <= 9; ++d)
            result.numbers << threeDigits(t + QString::number(d));
        break;
    case OptionCentralRuns:
        // Central runs place each digit between the first and second typed characters: "45" gives
        // 405, 415 up to 495.
        for (int d = 0; d <= 9; ++d)
            result.numbers << threeDigits(Mid(t, 1, 1) + QString::number(d) + Mid(t, 2, 1));
        break;
    case OptionDetailedPermutations:
        // Lengths outside 3 to 5 give only the message and no numbers.
        if (t.size() < 3 || t.size() > 5)
            result.messageBox = PermutationLengthMessage;
        else
            result.numbers = permutations(t);
        break;
    default:
        break; // the summarised permutations generate nothing yet
    }
    return result;
}

} // namespace zentavo
