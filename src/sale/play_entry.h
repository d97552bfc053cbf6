#pragma once
// Rules of the entry fields of the sale screen: which keys the number and amount fields take,
// when the number field moves on to the amount, which animal a typed number names, the amount
// limits, the animal list items and the sign of a group-5 play.

#include "catalog/catalog.h"

#include <QString>

#include <vector>

namespace zentavo {

// Where the focus goes after an entry rule.
enum class Focus { Stay, Number, Amount, Sign, Products, Draws };

// Digits, Backspace and Enter reach the number and amount fields; other keys are dropped.
bool entryFieldAccepts(int qtKey);

// Enter in the number field.
struct NumberEnter {
    Focus focus = Focus::Stay;
    QString statusLine; // set when the field is empty
};
NumberEnter numberFieldEnter(const QString& text, int group, int option);

// The number field changed: true when the focus moves on to the amount field.
bool numberFieldAdvances(const QString& text, int group, int option);

// The number field lost the focus: the animal the typed text names.
struct AnimalCheck {
    bool accepted = true; // false: the field and the index are emptied, the focus returns
    QString index;        // Text7
    QString name;         // Text6
};
AnimalCheck checkTypedAnimal(const Catalog& catalog, int group, const QString& text);

// One item of the animal list.
struct AnimalItem {
    QString text; // " " & second code (2 characters) & "-" & the first 13 characters of the name
    int number = 0;
};

// The animals of a group, sorted by item text as the list shows them.
std::vector<AnimalItem> CARGA_ANIMALES(const Catalog& catalog, int group);
// Columns the animal list uses for a group.
int animalListColumns(int group);

// The animal index (formatted "00") and name an item of the animal list stands for.
struct ListedAnimal {
    QString index;
    QString name;
};
ListedAnimal animalOfItem(const Catalog& catalog, int group, const QString& itemText);

// VALIDA_MONTO on the amount field.
struct AmountCheck {
    bool accepted = false;
    double amount = 0; // MontoJugada when accepted
    QString fieldText; // the amount field afterwards
    QString message;   // shown in the status line and for `seconds` as a notice when refused
    int seconds = 0;
};
AmountCheck VALIDA_MONTO(const QString& text, double jugadaMinima, double jugadaMaxima);

// Group 5 asks for the sign before the amount while the sign field is empty. An entry leaves
// one blank in it, so the sign is asked for once, not before every entry.
bool needsSign(int group, const QString& signText);

// The sign field lost the focus.
struct SignCheck {
    bool accepted = false; // false: the sign fields are emptied, the focus returns to the sign
    QString index;         // Text29
    QString name;          // Text28
};
SignCheck checkSign(const Catalog& catalog, const QString& signText, const QString& numberText);

} // namespace zentavo
