#pragma once
// The pings: RUL_PING_TIEMPO brings the server's clock to the terminal and proves the link;
// when it fails the terminal reconnects and tries again.
//
//   PING_TIEMPO   (login, cancellation, duplication): timeout 60 s; on failure shows TaqPing
//                 and runs RECONECTAR, which ends the program on its seventh attempt.
//   PING_TAQUILLA (the sale screen's timer and submission): timeout 5 s; on failure runs
//                 RECONECTAR_TAQUILLA, which writes its attempt on the sale screen's status
//                 line and never gives up (one attempt about every 1 + 5 seconds).
// Any failure of the call or of reading its answer counts as a lost link. A server answering
// "SWEND" = 1 ends the program without a word.
//
// A reconnection logs the desk in again (Gateway::setSessionLogin). When the server answers
// that login with a refusal (the vendor suspended, the password changed, the user locked out,
// the machine binding reset or given to another user) the link is fine and trying again cannot
// help: the ping stops reconnecting, closes TaqPing or clears the status line, and hands the
// refusal to loginRefused, which tells the operator as the login window would and ends the
// program or the session.
//
// Both hold an operation of the gateway while they run: they let window events run in the
// middle (PING_TAQUILLA, RECONECTAR_TAQUILLA), and timer work must not start then.

#include "connection/connection_strings.h"
#include "connection/desk_journal.h"
#include "connection/gateway.h"
#include "connection/login.h"
#include "connection/terminal_state.h"

#include <QString>

#include <functional>

namespace zentavo {

// Window TaqPing as PING_TIEMPO drives it.
class ReconnectionWindow {
public:
    virtual ~ReconnectionWindow() = default;
    virtual void showReconnecting() = 0;            // shown (not modal) and repainted
    virtual void showAttempt(const QString& text) = 0; // its upper line, repainted
    virtual void closeReconnecting() = 0;           // closed by the ping: the program goes on
};

// The sale screen's status line (Text22 of A00_NewTak), written and repainted at once.
class SaleStatusLine {
public:
    virtual ~SaleStatusLine() = default;
    virtual void showStatusLine(const QString& text) = 0;
};

enum class PingResult {
    Done,
    ProgramEnded, // the program is ending: touch nothing more
    SessionEnded, // the desk's login was refused and its session is ending: touch nothing more
};

// What the pings need from the rest of the terminal.
struct PingContext {
    Gateway& gateway;
    TerminalState& state;
    DriverSettings driver;
    std::function<void()> endProgram;         // tests record it and the ping returns
    std::function<void(int seconds)> pausa;   // PAUSA: a blocking wait
    std::function<void()> processEvents;      // lets pending window events run
    // A reconnection's desk login refused: tells the operator and ends the program or the
    // session (ProgramEnded or SessionEnded). Without it the program ends.
    std::function<PingResult(const login::DeskLoginRefused&)> loginRefused = {};
    // Where a lost link and how its reconnection ended are written; none: nowhere.
    DeskJournal* journal = nullptr;
};

inline const QString kReconnectionAttempt = QStringLiteral("Reconeccion Num =");
inline const QString kNoInternet = QStringLiteral("NO HAY INTERNET.........INTENTO DE CONECCION NUM = ");

PingResult PING_TIEMPO(PingContext& ctx, ReconnectionWindow& taqPing);
PingResult PING_TAQUILLA(PingContext& ctx, SaleStatusLine& statusLine);

} // namespace zentavo
