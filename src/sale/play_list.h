#pragma once
// The ticket under construction: one text row per play (one number or animal on one draw for
// one amount), with the entry counter, the total and the texts the sale screen shows for them.
// The grid of the sale screen shows rows() as they stand; nothing here knows about widgets.

#include "catalog/catalog.h"
#include "connection/formats.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace zentavo {

// Columns of a play row. Rows made by the duplication window use the same layout.
namespace PlayColumn {
constexpr int Group = 0;       // group code (also the animal set); "3" for triples
constexpr int Product = 1;     // product code of the draw, "00"
constexpr int Draw = 2;        // draw code, "00"
constexpr int Number = 3;      // animal index "00", or the triple number
constexpr int Requested = 4;   // amount requested, "#####0"
constexpr int Description = 5; // draw description without "de la "
constexpr int AnimalName = 6;  // empty for triples
constexpr int Shown = 7;       // amount requested as shown after validation
constexpr int Accepted = 8;    // amount accepted ("##0.00" after validation)
constexpr int Entry = 9;       // SecEntrada of the entry that made the row
constexpr int ServerCode = 10; // code sent to the server: animal code or the triple number
constexpr int MadeAt = 11;     // row index when the row was made, "000"
constexpr int Typed = 13;      // copy of column 3; for triples the typed number, "00"
constexpr int ServerCodeCopy = 14;
constexpr int Count = 15;
} // namespace PlayColumn

using PlayRow = std::array<QString, PlayColumn::Count>;

// The largest amount one play row can carry: the server record has five digits for it.
constexpr double MaxRowAmount = 99999;

// One checked draw an entry goes to, in the order of the draw grid.
struct EntryDraw {
    int drawCode = 0;
    int productCode = 0;
    QString description;
};

// What one confirmed entry brings to AGREGA_JUGADA.
struct EntryPlays {
    int group = 0;                 // GrupoActual
    std::vector<int> animals;      // animal indexes (animal groups)
    QStringList numbers;           // generated numbers (triples group)
    QString typedNumber;           // the number field as typed (triples, column 13)
    bool animalIdentified = false; // the animal name field is not empty (animal groups)
    double amount = 0;             // MontoJugada
};

struct AddResult {
    bool added = false;              // false when the entry brought nothing (no animal identified)
    std::optional<int> scrollTopRow; // scroll the grid so that this row is the top one
    QString statusLine;              // the summary line, or the refusal of a merge past MaxRowAmount
};

// What a removal asks of the screen.
enum class Removal {
    Nothing,     // no row changed
    Removed,     // rows went; the summary line and totals are to be shown again
    EmptyTicket, // the ticket is to be emptied (LIMPIA_TICKET)
};

class PlayList {
public:
    explicit PlayList(const Regional& regional = Regional::defaults());

    const std::vector<PlayRow>& rows() const { return rows_; }
    // Direct access for the submission, which writes validation results into the rows; call
    // SUMA_TOTAL after a change of amounts.
    PlayRow& row(int index) { return rows_.at(static_cast<size_t>(index)); }
    int WUltJugada() const { return static_cast<int>(rows_.size()) - 1; }
    int SecEntrada() const { return secEntrada_; }
    double WTotal() const { return total_; }
    const QString& TEXT3() const { return text3_; }
    const QString& Text9() const { return text9_; }
    QString summaryLine() const;

    // Adds the rows of one entry on the given draws (in grid order), merging an animal already
    // on the same draw, then totals and sorts.
    AddResult AGREGA_JUGADA(const EntryPlays& entry, const std::vector<EntryDraw>& draws,
                            const Catalog& catalog);

    void SUMA_TOTAL();

    // Rows made elsewhere (the duplication's), after the rows held and in their order, then
    // totals; neither sorted nor counted as an entry.
    void append(const std::vector<PlayRow>& rows);

    // Removes the rows of the last entry. EmptyTicket when the ticket holds a single entry;
    // Removed asks the screen to clear the animal selection too.
    Removal ELIMINA_ULTIMA();

    // Removes one row; EmptyTicket when it was the only row.
    Removal ELIMINA_FILA(int index);

    // The play-list part of LIMPIA_TICKET: no rows, no entries, totals reset.
    void clear();

private:
    // Sorts ascending on columns 0 to 5 together; numbers compared as numbers.
    void sortRows();
    double cellNumber(const QString& cell) const;
    int findAnimalRow(int drawCode, int animal) const;
    PlayRow newRow(const EntryPlays& entry, const EntryDraw& draw, const QString& number,
                   const Catalog& catalog) const;

    const Regional& regional_;
    std::vector<PlayRow> rows_;
    int secEntrada_ = 0;
    double total_ = 0;
    QString text3_ = QStringLiteral(" ");
    QString text9_ = QStringLiteral("0");
};

// The draw description as a play row shows it: trimmed, every "de la " removed.
QString playDescription(const QString& description);

} // namespace zentavo
