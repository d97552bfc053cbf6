#pragma once
// Copying the plays of an earlier ticket into the ticket being sold (window A32_DUPLICA), and the
// sale screen's side of the hand-over (DUPLICA_JUGADAS).
//
// The sale screen, on its key D or its button "Dup":
//   1. refreshes the open state of its draws and hands them over (DrawSelection::Carga_Vecsel);
//   2. shows A32_DUPLICA modally over a DuplicationExchange holding them;
//   3. when the exchange comes back accepted, appends duplicatedRows(exchange, catalog) to its
//      play list, in order, after the rows it holds, and totals (SUMA_TOTAL); it neither
//      sorts the rows nor counts a new entry.
// A lookup also sets the terminal's ticket number WTicket, which the cancellation proposes.

#include "catalog/catalog.h"
#include "connection/formats.h"
#include "connection/gateway_recordset.h"
#include "platform/message_boxes.h"
#include "sale/play_list.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace zentavo::duplication {

// What the sale screen and the duplication window pass to each other.
struct DuplicationExchange {
    // In: the open draws, as Carga_Vecsel gives them (columns 1 description, 2 draw code,
    // 3 product code, 4 shift, 5 animal set).
    std::vector<TextRow> WAnimalesSel;
    // Out: the new plays and whether "Procesar" handed them over.
    std::vector<PlayRow> WDupJugadas;
    bool WDupAceptada = false;
    int WDupCantidad() const { return static_cast<int>(WDupJugadas.size()); }
};

// The sale screen as the duplication needs it (DUPLICA_JUGADAS): implemented by the sale screen.
class DuplicationHost {
public:
    virtual ~DuplicationHost() = default;
    // The draws still open, after refreshing their state (VERIFICA_CIERRE, then Carga_Vecsel).
    virtual std::vector<TextRow> openDrawsForDuplication() = 0;
    // Appends the rows (duplicatedRows) after the rows of the ticket, then SUMA_TOTAL.
    virtual void appendDuplicatedPlays(const std::vector<PlayRow>& rows) = 0;
};

// The rows the sale screen appends: the plays handed over, a play of animal group 5 naming its
// number and its sign in column 6 ("name-name").
std::vector<PlayRow> duplicatedRows(const DuplicationExchange& exchange, const Catalog& catalog);

QString lotteriesStatement(const QString& deskUser, qint32 ticket);
QString playsStatement(const QString& deskUser, qint32 ticket);

struct LotteryRead {
    int lot = 0;
    int GA = 0;
};
std::vector<LotteryRead> readLotteries(Recordset& rs);

struct PlayRead {
    int lot = 0;
    int grupoanimal = 0;
    QString grupolot;
    int NUM1 = 0;
    double Monto = 0;
    QString num;
    int NUM2 = 0;
    QString signo;
};
std::vector<PlayRead> readPlays(Recordset& rs);

// A draw open for sale in one of the ticked shifts.
struct ActiveDraw {
    int product = 0;
    int lottery = 0;
    int group = 0;
    QString description;
    bool played = false; // the earlier ticket has a play on this lottery
};

// Texts of the window's messages.
inline const QString kNoTicket = QStringLiteral(" Indique Número del Ticket");
inline const QString kTicketMissing = QStringLiteral("Error : Tickets no existe");
inline const QString kNextRefused = QStringLiteral(" NO  APLICA PROXIMO SORTEO EN ESTA DUPLICACION");
inline const QString kLookupFailed = QStringLiteral("Error : No se pudo consultar el ticket");
inline const QString kAmountInvalid = QStringLiteral("MONTO NO ES VALIDO");

// The ticket number typed: empty when blank or beyond the 32-bit range.
std::optional<qint32> ticketNumber(const QString& text1);

class Duplication {
public:
    Duplication(const Catalog& catalog, std::vector<TextRow> openDraws, bool WDosDecimales,
                const Regional& regional = Regional::defaults());

    // LISTA_SORTEOS: the open draws of the ticked shifts (index 1 a.m., 2 afternoon, 3 night).
    void LISTA_SORTEOS(const std::array<bool, 4>& turnos);
    const std::vector<ActiveDraw>& activeDraws() const { return active_; }
    QStringList list3Items() const;

    // A lookup: everything of the previous one forgotten, then what the two statements read.
    void clearLookup();
    // False when the earlier ticket has no play (nothing is kept).
    bool setLookup(const std::vector<LotteryRead>& lotteries, const std::vector<PlayRead>& plays);
    const std::vector<LotteryRead>& playedLotteries() const { return played_; }
    QStringList list1Items() const;
    const std::vector<PlayRow>& earlierPlays() const { return earlier_; }
    bool equalBlocked() const { return equalBlocked_; }

    // List1 ticks: a second tick is refused (false); a tick or untick chooses the group.
    bool tickPlayed(int index, int tickedBefore);
    // list3 ticks: only draws of the chosen group.
    bool canTickActive(int index) const;

    // The commands.
    void COPIA_TODAS();
    // After COPIA_TODAS; false when no play could be moved (the window then closes).
    bool PROXIMO_SORTEO();
    void ADELANTE(const std::vector<int>& tickedPlayed, const std::vector<int>& tickedActive);
    void borra() { new_.clear(); }
    const std::vector<PlayRow>& newPlays() const { return new_; }

    // "Procesar": the new amount typed (if any) in every new play, then the hand-over. False when
    // the amount typed is not a number of 0 or more (nothing is handed over).
    bool PROCESA(const QString& Textm, DuplicationExchange& exchange);

private:
    PlayRow earlierRow(const PlayRead& play, int position) const;
    QString amountText(double amount) const;

    const Catalog& catalog_;
    std::vector<TextRow> openDraws_;
    bool WDosDecimales_;
    const Regional& regional_;

    std::vector<ActiveDraw> active_;
    int firstActive_ = 0;
    std::vector<LotteryRead> played_;
    std::vector<PlayRow> earlier_;
    std::vector<PlayRow> new_;
    bool equalBlocked_ = false;
    int chosenGroup_ = 0;
};

} // namespace zentavo::duplication
