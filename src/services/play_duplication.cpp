/*
 * Duplicates the plays of an earlier ticket onto the draws still open. The two statements and the
 * readers fetch the ticket's lotteries and plays; Duplication keeps the open draws filtered by
 * shift (active_), the ticket's lotteries (played_) and its plays as grid rows (earlier_), and
 * builds the rows to copy (new_) either by moving all of them to the next draw of the same product
 * or by pairing ticked lotteries with ticked draws. PROCESA then applies one amount and hands new_
 * over through the exchange, and duplicatedRows adds the names of animal pairs to what comes back.
 */
#include "services/play_duplication.h"

#include "connection/sql_text.h"
#include "services/service_common.h"

#include <limits>

namespace zentavo::duplication {

namespace {

// Plays of this group hold two animals; duplicatedRows shows them as "name-name", taken from the
// Number and Typed cells.
constexpr int kAnimalPairGroup = 5;
constexpr int kNamedGroups = 3; // animal groups 0 to 2 show the animal's name
constexpr int kLotteryName = 5; // WLoterias column of the name shown here

// Val's result is truncated toward zero by the cast.
int cellInt(const QString& cell) {
    return static_cast<int>(Val(cell));
}

QString number(int value) {
    return QString::number(value);
}

} // namespace

// Only group 5 rows are changed; the first name is trimmed and the second is joined as it comes.
std::vector<PlayRow> duplicatedRows(const DuplicationExchange& exchange, const Catalog& catalog) {
    std::vector<PlayRow> rows = exchange.WDupJugadas;
    for (PlayRow& row : rows) {
        if (cellInt(row[PlayColumn::Group]) != kAnimalPairGroup) continue;
        row[PlayColumn::AnimalName] =
            Trim(catalog.NOMBRE_ANIMAL(kAnimalPairGroup, cellInt(row[PlayColumn::Number])).name) +
            QLatin1Char('-') + catalog.NOMBRE_ANIMAL(kAnimalPairGroup, cellInt(row[PlayColumn::Typed])).name;
    }
    return rows;
}

// One row per distinct lottery, animal group and product on the given desk user's ticket, ordered
// by lottery number; the user passes through SqlText before it is quoted.
QString lotteriesStatement(const QString& deskUser, qint32 ticket) {
    return QStringLiteral("SELECT distinct(DBO.FUNNUMLOT(CODIGO_LOTERIA)) LOT,grupoanimal ga , ") +
           QStringLiteral("  GRUPOLOT PROD  FROM JUGADAS ") + QStringLiteral(" WHERE CODIGO_USUARIO  = '") +
           SqlText(deskUser) + QStringLiteral("'") + QStringLiteral(" AND   NUMERO_TICKET  = ") +
           QString::number(ticket) + QStringLiteral(" ORDER  BY 1 ");
}

// The plays come back in the order they were entered, so the positions earlierRow gives them
// follow the ticket.
QString playsStatement(const QString& deskUser, qint32 ticket) {
    return QStringLiteral("SELECT DBO.FUNNUMLOT(CODIGO_LOTERIA) LOT,NUMero  num,MONTO_JUGADO monto") +
           QStringLiteral("  ,GRUPOANIMAL,dbo.NewNumAnimal(GRUPOANIMAL, NUMERO)NUM1  ,GRUPOLOT ") +
           QStringLiteral("  ,signo,dbo.NewNumAnimal(GRUPOANIMAL, signo)NUM2  FROM JUGADAS ") +
           QStringLiteral(" WHERE CODIGO_USUARIO  = '") + SqlText(deskUser) + QStringLiteral("'") +
           QStringLiteral(" AND   NUMERO_TICKET  = ") + QString::number(ticket) +
           QStringLiteral(" ORDER  BY SECUENCIA_JUGADA  ");
}

// A closed recordset gives an empty list; otherwise the cursor is read from where it stands to the
// end, so the recordset is used up.
std::vector<LotteryRead> readLotteries(Recordset& rs) {
    std::vector<LotteryRead> rows;
    if (!rs.isOpen()) return rows;
    for (; !rs.eof(); rs.moveNext())
        rows.push_back(
            {.lot = rs.field(QStringLiteral("lot")).toInt(), .GA = rs.field(QStringLiteral("GA")).toInt()});
    return rows;
}

std::vector<PlayRead> readPlays(Recordset& rs) {
    std::vector<PlayRead> plays;
    if (!rs.isOpen()) return plays;
    for (; !rs.eof(); rs.moveNext())
        plays.push_back({.lot = rs.field(QStringLiteral("lot")).toInt(),
                         .grupoanimal = rs.field(QStringLiteral("grupoanimal")).toInt(),
                         .grupolot = rs.field(QStringLiteral("grupolot")).toString(),
                         .NUM1 = rs.field(QStringLiteral("NUM1")).toInt(),
                         .Monto = rs.field(QStringLiteral("Monto")).toDouble(),
                         .num = rs.field(QStringLiteral("num")).toString(),
                         .NUM2 = rs.field(QStringLiteral("NUM2")).toInt(),
                         .signo = rs.field(QStringLiteral("signo")).toString()});
    return plays;
}

// Anything WholeNumber rejects or puts outside 0 to the qint32 maximum gives nullopt, so the
// narrowing cast never loses digits.
std::optional<qint32> ticketNumber(const QString& text1) {
    const std::optional<qint64> ticket = WholeNumber(Trim(text1), 0, std::numeric_limits<qint32>::max());
    if (!ticket) return std::nullopt;
    return static_cast<qint32>(*ticket);
}

Duplication::Duplication(const Catalog& catalog, std::vector<TextRow> openDraws, bool WDosDecimales,
                         const Regional& regional)
    : catalog_(catalog), openDraws_(std::move(openDraws)), WDosDecimales_(WDosDecimales),
      regional_(regional) {}

// Turnos index 0 is never read: a draw counts only when its shift (column 4) is 1 to 3 and that
// shift is ticked. A row too short for columns 4 or 5 reads them as empty text. When nothing is
// active, firstActive_ keeps its earlier value.
void Duplication::LISTA_SORTEOS(const std::array<bool, 4>& turnos) {
    active_.clear();
    for (const TextRow& row : openDraws_) {
        const int shift = cellInt(row.size() > 4 ? row[4] : QString());
        if (shift < 1 || shift > 3 || !turnos[static_cast<size_t>(shift)]) continue;
        active_.push_back({.product = cellInt(row[3]),
                           .lottery = cellInt(row[2]),
                           .group = cellInt(row.size() > 5 ? row[5] : QString()),
                           .description = row[1],
                           .played = false});
    }
    if (!active_.empty()) firstActive_ = active_.front().lottery;
}

// One line per active draw, e.g. product 7, lottery 12 gives "07 12 " and the lottery's name.
QStringList Duplication::list3Items() const {
    QStringList items;
    for (const ActiveDraw& draw : active_)
        items << Format(static_cast<double>(draw.product), QStringLiteral("00"), regional_) +
                     QLatin1Char(' ') + number(draw.lottery) + QLatin1Char(' ') +
                     lotteryCell(catalog_, draw.lottery, kLotteryName);
    return items;
}

void Duplication::clearLookup() {
    earlier_.clear();
    new_.clear();
    played_.clear();
}

// Returns false, with all lookups emptied, when the ticket has no lotteries. Active draws already
// on the ticket are marked played so that PROXIMO_SORTEO skips them, and equalBlocked_ is set when
// any earlier play is on a lottery below the first active draw.
bool Duplication::setLookup(const std::vector<LotteryRead>& lotteries, const std::vector<PlayRead>& plays) {
    clearLookup();
    if (lotteries.empty()) return false;
    played_ = lotteries;
    for (ActiveDraw& draw : active_)
        for (const LotteryRead& lottery : played_)
            if (lottery.lot == draw.lottery) draw.played = true;
    equalBlocked_ = false;
    for (size_t i = 0; i < plays.size(); ++i) {
        // Positions count from 1 in the order readPlays returned them.
        earlier_.push_back(earlierRow(plays[i], static_cast<int>(i) + 1));
        if (plays[i].lot < firstActive_) equalBlocked_ = true;
    }
    return true;
}

QStringList Duplication::list1Items() const {
    QStringList items;
    for (const LotteryRead& lottery : played_)
        items << lotteryCell(catalog_, lottery.lot, kLotteryName);
    return items;
}

// Only one played lottery may be ticked: with one already ticked the tick is refused, otherwise
// its animal group becomes the group active draws must match.
bool Duplication::tickPlayed(int index, int tickedBefore) {
    if (tickedBefore >= 1) return false;
    chosenGroup_ = played_.at(static_cast<size_t>(index)).GA;
    return true;
}

bool Duplication::canTickActive(int index) const {
    return active_.at(static_cast<size_t>(index)).group == chosenGroup_;
}

void Duplication::COPIA_TODAS() {
    new_ = earlier_;
}

// Each new play moves to the first unplayed active draw with its product and is marked with MadeAt
// "1". If none moved, new_ stays as it was and false is returned; otherwise plays that found no
// draw, still "0", are dropped.
bool Duplication::PROXIMO_SORTEO() {
    int moved = 0;
    for (PlayRow& play : new_) {
        for (const ActiveDraw& draw : active_) {
            if (draw.played || draw.product != cellInt(play[PlayColumn::Product])) continue;
            play[PlayColumn::Draw] = number(draw.lottery);
            play[PlayColumn::Description] = lotteryCell(catalog_, draw.lottery, kLotteryName);
            play[PlayColumn::MadeAt] = QStringLiteral("1");
            ++moved;
            break;
        }
    }
    if (moved == 0) return false;
    std::erase_if(new_, [](const PlayRow& play) { return play[PlayColumn::MadeAt] == QLatin1String("0"); });
    return true;
}

// Appends to new_ without clearing it: every earlier play of each ticked lottery is copied onto
// each ticked draw, so 2 lotteries of 4 plays each and 3 draws add 24 rows.
void Duplication::ADELANTE(const std::vector<int>& tickedPlayed, const std::vector<int>& tickedActive) {
    for (int p : tickedPlayed) {
        const int lottery = played_.at(static_cast<size_t>(p)).lot;
        for (int a : tickedActive) {
            const ActiveDraw& draw = active_.at(static_cast<size_t>(a));
            for (const PlayRow& earlier : earlier_) {
                if (cellInt(earlier[PlayColumn::Draw]) != lottery) continue;
                PlayRow play = earlier;
                play[PlayColumn::Product] = number(draw.product);
                play[PlayColumn::Draw] = number(draw.lottery);
                play[PlayColumn::Description] = lotteryCell(catalog_, draw.lottery, kLotteryName);
                new_.push_back(play);
            }
        }
    }
}

// Dots are read as decimal commas, so "2.5" becomes "2,5" and parses as 2.5. Blank text keeps each
// row's own amount; a negative or unreadable amount returns false and leaves the exchange
// untouched.
bool Duplication::PROCESA(const QString& Textm, DuplicationExchange& exchange) {
    QString typed = Textm;
    typed.replace(QLatin1Char('.'), QLatin1Char(','));
    if (!Trim(typed).isEmpty()) {
        Regional commaDecimal = regional_;
        commaDecimal.decimalSeparator = QStringLiteral(",");
        commaDecimal.thousandsSeparator = QStringLiteral(".");
        const std::optional<double> amount = NumberFromText(typed, commaDecimal);
        if (!amount || *amount < 0) return false;
        for (PlayRow& play : new_) {
            play[PlayColumn::Requested] = Format(*amount, QString(), regional_);
            play[PlayColumn::Shown] = play[PlayColumn::Accepted] = amountText(*amount);
        }
    }
    exchange.WDupJugadas = new_;
    exchange.WDupAceptada = true;
    return true;
}

// MadeAt "0" marks a row not yet moved to a new draw; only groups 0 to 2 get an animal name here.
PlayRow Duplication::earlierRow(const PlayRead& play, int position) const {
    PlayRow row;
    row[PlayColumn::Group] = number(play.grupoanimal);
    row[PlayColumn::Product] = play.grupolot;
    row[PlayColumn::Draw] = number(play.lot);
    row[PlayColumn::Number] = number(play.NUM1);
    row[PlayColumn::Requested] = Format(play.Monto, QString(), regional_);
    row[PlayColumn::Description] = lotteryCell(catalog_, play.lot, kLotteryName);
    if (play.grupoanimal < kNamedGroups)
        row[PlayColumn::AnimalName] = catalog_.animalCell(play.grupoanimal, play.NUM1, 1);
    row[PlayColumn::Shown] = row[PlayColumn::Accepted] = amountText(play.Monto);
    row[PlayColumn::Entry] = Format(static_cast<double>(position), QStringLiteral("00"), regional_);
    row[PlayColumn::ServerCode] = play.num;
    row[PlayColumn::MadeAt] = QStringLiteral("0");
    row[12] = QStringLiteral("0");
    row[PlayColumn::Typed] = number(play.NUM2);
    row[PlayColumn::ServerCodeCopy] = play.signo;
    return row;
}

// With two decimals 5 shows as "5.00", without as "5".
QString Duplication::amountText(double amount) const {
    return Format(amount, WDosDecimales_ ? QStringLiteral("#####0.00") : QStringLiteral("#####0"), regional_);
}

} // namespace zentavo::duplication
