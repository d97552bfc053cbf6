#pragma once
// The number options of the triples group: how one typed text becomes the list of three-digit
// numbers of an entry (series, runs, central runs, permutations).

#include <QString>
#include <QStringList>

#include <array>

namespace zentavo {

struct NumberOption {
    QString item;    // text of the option list
    QString caption; // caption of the number label while the option is checked
    int maxLength;   // longest number typed
};

enum NumberOptionIndex {
    OptionTriples = 0,
    OptionTerminals = 1,
    OptionSeries = 2,
    OptionDetailedPermutations = 3,
    OptionRuns = 4,
    OptionCentralRuns = 5,
    OptionSummaryPermutations = 6,
};

const std::array<NumberOption, 7>& numberOptions();

// Message box shown when the summarised permutations are chosen.
inline const QString NextVersionMessage = QStringLiteral("---Para la Pr+oxim Versión---");
// Message box shown when the permutations get a text of the wrong length.
inline const QString PermutationLengthMessage =
    QStringLiteral("La cadena debe tener entre 3 y 5 caracteres.");

struct GeneratedNumbers {
    QStringList numbers; // WNumeros; empty when the entry adds no plays
    QString messageBox;  // shown (OK button) when not empty
};

// The numbers of the option from the typed text.
GeneratedNumbers generateNumbers(int option, const QString& typed);

} // namespace zentavo
