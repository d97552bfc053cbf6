/*
 * Holds the ticket's plays as rows of text cells and parses amounts, draws and entry numbers back
 * from those cells through the regional settings whenever they are needed. AGREGA_JUGADA builds
 * rows with newRow or merges into a row already holding the same animal on the same draw, then
 * calls SUMA_TOTAL and sortRows. secEntrada_ numbers entries so ELIMINA_ULTIMA can drop the latest
 * one's rows; append and clear change rows without making an entry.
 */
#include "sale/play_list.h"

#include <algorithm>
#include <numeric>

namespace zentavo {

namespace {

QString amountText(double amount) {
    return Format(amount, QStringLiteral("#####0"));
}

// A cell's sort key: its number when it holds one, otherwise its text.
struct SortKey {
    std::optional<double> number;
    QString text;
};

int compareKeys(const SortKey& a, const SortKey& b) {
    // Two numeric cells compare as numbers, so "2" sorts before "10"; if either is not a number
    // both compare as case-sensitive text.
    if (a.number && b.number) return *a.number < *b.number ? -1 : (*a.number > *b.number ? 1 : 0);
    return a.text.compare(b.text);
}

} // namespace

QString playDescription(const QString& description) {
    // Example: "  Lotto de la tarde " becomes "Lotto tarde".
    return Trim(description).remove(QStringLiteral("de la "));
}

PlayList::PlayList(const Regional& regional) : regional_(regional) {}

QString PlayList::summaryLine() const {
    return QStringLiteral("TOTAL JUGADAS = ") + QString::number(WUltJugada() + 1) +
           QStringLiteral("    Bs. ") + text3_;
}

double PlayList::cellNumber(const QString& cell) const {
    return NumberFromText(cell, regional_).value_or(0);
}

int PlayList::findAnimalRow(int drawCode, int animal) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
        const PlayRow& r = rows_[i];
        // First row whose draw and number cells parse to the given codes; -1 when none.
        if (cellNumber(r[PlayColumn::Draw]) == drawCode && cellNumber(r[PlayColumn::Number]) == animal)
            return static_cast<int>(i);
    }
    return -1;
}

PlayRow PlayList::newRow(const EntryPlays& entry, const EntryDraw& draw, const QString& number,
                         const Catalog& catalog) const {
    const bool triples = entry.group == 3;
    const QString amount = amountText(entry.amount);
    PlayRow r;
    r[PlayColumn::Group] = triples ? QStringLiteral("3") : QString::number(entry.group);
    r[PlayColumn::Product] = Format(draw.productCode, QStringLiteral("00"));
    r[PlayColumn::Draw] = Format(draw.drawCode, QStringLiteral("00"));
    r[PlayColumn::Requested] = amount;
    r[PlayColumn::Description] = playDescription(draw.description);
    r[PlayColumn::Shown] = amount;
    r[PlayColumn::Accepted] = amount;
    // secEntrada_ is already incremented by AGREGA_JUGADA, so each row of one entry carries that
    // entry's number.
    r[PlayColumn::Entry] = QString::number(secEntrada_);
    // The row's position before it is pushed: the fourth row gets "003".
    r[PlayColumn::MadeAt] = Format(static_cast<double>(rows_.size()), QStringLiteral("000"));
    if (triples) {
        r[PlayColumn::Number] = number;
        r[PlayColumn::ServerCode] = number;
        r[PlayColumn::Typed] = Format(std::trunc(Val(entry.typedNumber)), QStringLiteral("00"));
    } else {
        const int index = static_cast<int>(Val(number));
        r[PlayColumn::Number] = Format(index, QStringLiteral("00"));
        // Catalog column 1 gives the name and column 2 the code sent to the server.
        r[PlayColumn::AnimalName] = catalog.animalCell(entry.group, index, 1);
        r[PlayColumn::ServerCode] = catalog.animalCell(entry.group, index, 2);
        r[PlayColumn::Typed] = r[PlayColumn::Number];
        r[PlayColumn::ServerCodeCopy] = r[PlayColumn::ServerCode];
    }
    return r;
}

AddResult PlayList::AGREGA_JUGADA(const EntryPlays& entry, const std::vector<EntryDraw>& draws,
                                  const Catalog& catalog) {
    AddResult result;
    const bool triples = entry.group == 3;
    // Returns with added false and leaves the entry counter untouched.
    if (!triples && !entry.animalIdentified) return result;

    // Counted before any row is made, even if every merge is later refused.
    ++secEntrada_;
    QString refusal;
    for (const EntryDraw& draw : draws) {
        if (triples) {
            for (const QString& number : entry.numbers)
                rows_.push_back(newRow(entry, draw, number, catalog));
            // Triple numbers are never merged; each draw gets a new row per number.
            continue;
        }
        for (int animal : entry.animals) {
            const int existing = findAnimalRow(draw.drawCode, animal);
            if (existing < 0) {
                rows_.push_back(newRow(entry, draw, QString::number(animal), catalog));
                continue;
            }
            PlayRow& r = rows_[static_cast<size_t>(existing)];
            const double sum = cellNumber(r[PlayColumn::Requested]) + entry.amount;
            // Example: 90000 already requested plus 20000 would be 110000, above 99999, so the row
            // keeps 90000.
            if (sum > MaxRowAmount) {
                // The server record carries five digits for the amount: keep the row as it was.
                if (refusal.isEmpty())
                    refusal = QStringLiteral("NO SE SUMA ") + Trim(r[PlayColumn::AnimalName]) +
                              QStringLiteral(" EN ") + r[PlayColumn::Description] +
                              QStringLiteral(": LA JUGADA PASARIA DE 99999");
                // Only the first refused merge of the entry reaches the status line; later ones
                // are dropped.
                continue;
            }
            r[PlayColumn::Requested] = r[PlayColumn::Shown] = r[PlayColumn::Accepted] = amountText(sum);
        }
    }

    SUMA_TOTAL();
    // With more than 24 rows the grid scrolls so the last row is on top.
    if (WUltJugada() > 23) result.scrollTopRow = WUltJugada();
    result.statusLine = refusal.isEmpty() ? summaryLine() : refusal;
    // Sorting after the scroll row is set means scrollTopRow is the last index, not a particular
    // play.
    sortRows();
    result.added = true;
    return result;
}

void PlayList::SUMA_TOTAL() {
    total_ = std::accumulate(rows_.begin(), rows_.end(), 0.0, [this](double sum, const PlayRow& r) {
        return sum + cellNumber(r[PlayColumn::Accepted]);
    });
    text3_ = Format(total_, QStringLiteral("###,##0"), regional_);
    text9_ = QString::number(rows_.size());
}

void PlayList::append(const std::vector<PlayRow>& rows) {
    rows_.insert(rows_.end(), rows.begin(), rows.end());
    SUMA_TOTAL();
}

Removal PlayList::ELIMINA_ULTIMA() {
    if (secEntrada_ == 0) return Removal::Nothing;
    // A single entry leaves the rows untouched: the screen empties the whole ticket instead.
    if (secEntrada_ == 1) return Removal::EmptyTicket;
    std::erase_if(rows_,
                  [this](const PlayRow& r) { return cellNumber(r[PlayColumn::Entry]) == secEntrada_; });
    --secEntrada_;
    SUMA_TOTAL();
    return Removal::Removed;
}

Removal PlayList::ELIMINA_FILA(int index) {
    if (rows_.empty() || index < 0 || index > WUltJugada()) return Removal::Nothing;
    // The last row is not erased here; the screen empties the ticket.
    if (rows_.size() == 1) return Removal::EmptyTicket;
    rows_.erase(rows_.begin() + index);
    SUMA_TOTAL();
    return Removal::Removed;
}

void PlayList::clear() {
    rows_.clear();
    secEntrada_ = 0;
    total_ = 0;
    text3_ = QStringLiteral(" ");
    text9_ = QStringLiteral("0");
}

void PlayList::sortRows() {
    constexpr int SortedColumns = PlayColumn::Description + 1;
    // Keys are parsed once per cell up front rather than on every comparison.
    std::vector<std::array<SortKey, SortedColumns>> keys(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i)
        for (int c = 0; c < SortedColumns; ++c)
            keys[i][static_cast<size_t>(c)] = {NumberFromText(rows_[i][static_cast<size_t>(c)], regional_),
                                               rows_[i][static_cast<size_t>(c)]};

    std::vector<size_t> order(rows_.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Sorting indexes with stable_sort keeps rows that tie on columns 0 to 5 in their previous
    // order.
    std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) {
        for (size_t c = 0; c < SortedColumns; ++c) {
            const int cmp = compareKeys(keys[a][c], keys[b][c]);
            if (cmp != 0) return cmp < 0;
        }
        return false;
    });

    std::vector<PlayRow> sorted;
    sorted.reserve(rows_.size());
    for (size_t i : order)
        sorted.push_back(std::move(rows_[i]));
    rows_ = std::move(sorted);
}

} // namespace zentavo
