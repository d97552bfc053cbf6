/*
 * Asks the server for its time and, when that fails, reconnects until a ping succeeds or the
 * program stops. PING_TIEMPO serves the main window with a 60-second timeout and a reconnection
 * window, and gives up after six attempts. PING_TAQUILLA serves the sale screen with a 5-second
 * timeout and a status line, and retries without limit. Both hold the gateway's operation guard
 * for the whole exchange, reset WReconexiones at the start, and end the program when the server
 * answers SWEND = 1.
 */
#include "connection/ping.h"

#include "connection/server_clock.h"

#include <exception>
#include <optional>

namespace zentavo {

namespace {

constexpr std::chrono::seconds kPingTimeout{60};
constexpr std::chrono::seconds kSaleScreenPingTimeout{5};
constexpr int kMaxReconnections = 6;

enum class Answer { ClockSet, Stop };

// Writes only when a journal is attached; otherwise the event is dropped.
void journal(PingContext& ctx, const QString& event, std::initializer_list<JournalField> fields) {
    if (ctx.journal) ctx.journal->write(event, fields);
}

void journalLinkLost(PingContext& ctx, const char* check) {
    journal(ctx, QStringLiteral("link_lost"), {{QStringLiteral("check"), QString::fromLatin1(check)}});
}

void journalReconnection(PingContext& ctx, const char* outcome) {
    journal(ctx, QStringLiteral("reconnection"),
            {{QStringLiteral("attempt"), QString::number(ctx.state.WReconexiones)},
             {QStringLiteral("outcome"), QString::fromLatin1(outcome)}});
}

// RUL_PING_TIEMPO and the clock fields from its row. Throws on any failure.
Answer askServerTime(PingContext& ctx, std::chrono::seconds timeout) {
    // Any gateway failure propagates, and the callers treat it as a lost link.
    ctx.gateway.callProcedure(QStringLiteral("RUL_PING_TIEMPO"), {}, timeout);
    Recordset& rs = ctx.gateway.rs();
    // Checked before the date, so a stop needs no valid fecha.
    if (rs.field(QStringLiteral("SWEND")).toInt() == 1)
        return Answer::Stop;
    const QDateTime fecha = rs.field(QStringLiteral("fecha")).toDateTime();
    // Thrown like a link failure, so a bad date also leads to reconnecting.
    if (!fecha.isValid())
        throw std::runtime_error("the ping's \"fecha\" is not a date-time");
    setServerClock(ctx.state, fecha);
    return Answer::ClockSet;
}

// One connection attempt: Done when connected, ProgramEnded or SessionEnded when the server
// refused the desk's login (already handled), nothing when the link failed.
std::optional<PingResult> reconnect(PingContext& ctx, const std::function<void()>& beforeRefusal) {
    try {
        ctx.gateway.connect(odbcConnectionString(ctx.state, ctx.driver));
        journalReconnection(ctx, "connected");
        return PingResult::Done;
    } catch (const login::DeskLoginRefused& refused) {
        journalReconnection(ctx, "login_refused");
        // Clears the reconnection display before the refusal is handled; with no refusal handler
        // the program ends.
        beforeRefusal();
        if (!ctx.loginRefused) {
            ctx.endProgram();
            return PingResult::ProgramEnded;
        }
        return ctx.loginRefused(refused);
    } catch (const std::exception&) {
        // Any other failure means the caller tries again.
        return std::nullopt;
    }
}

// RECONECTAR: Done when connected again.
PingResult RECONECTAR(PingContext& ctx, ReconnectionWindow& taqPing) {
    for (;;) {
        // Counts before checking, so attempts 1 to 6 are made and the seventh increment ends the
        // program.
        ++ctx.state.WReconexiones;
        if (ctx.state.WReconexiones > kMaxReconnections) {
            journal(ctx, QStringLiteral("reconnection"),
                    {{QStringLiteral("attempts"), QString::number(kMaxReconnections)},
                     {QStringLiteral("outcome"), QStringLiteral("gave_up")}});
            ctx.endProgram();
            return PingResult::ProgramEnded;
        }
        // Shows the attempt number after the fixed text.
        taqPing.showAttempt(kReconnectionAttempt + QString::number(ctx.state.WReconexiones));
        if (const auto result = reconnect(ctx, [&taqPing] { taqPing.closeReconnecting(); })) return *result;
    }
}

// RECONECTAR_TAQUILLA: Done when connected again.
PingResult RECONECTAR_TAQUILLA(PingContext& ctx, SaleStatusLine& statusLine) {
    for (;;) {
        ++ctx.state.WReconexiones;
        // Blanks the line and pauses before each attempt; unlike RECONECTAR there is no upper
        // limit on attempts here.
        statusLine.showStatusLine(QString());
        ctx.pausa(1);
        statusLine.showStatusLine(kNoInternet + QString::number(ctx.state.WReconexiones));
        // Lets the status line repaint before the connect call blocks.
        ctx.processEvents();
        if (const auto result = reconnect(ctx, [&statusLine] { statusLine.showStatusLine(QString()); }))
            return *result;
    }
}

} // namespace

PingResult PING_TIEMPO(PingContext& ctx, ReconnectionWindow& taqPing) {
    // busy is held until return, so the gateway's operation guard covers the ping and any
    // reconnection.
    const auto busy = ctx.gateway.operation();
    // WErroresPing counts failures in this call: the reconnection window opens on the first and is
    // closed after a later success.
    ctx.state.WErroresPing = 0;
    ctx.state.WReconexiones = 0;
    for (;;) {
        try {
            if (askServerTime(ctx, kPingTimeout) == Answer::Stop) {
                ctx.endProgram();
                return PingResult::ProgramEnded;
            }
            // The recordset is closed only on success; after a failure the reconnection replaces
            // the link.
            ctx.gateway.CIERRA_RS();
            if (ctx.state.WErroresPing != 0)
                taqPing.closeReconnecting();
            return PingResult::Done;
        } catch (const std::exception&) {
            if (++ctx.state.WErroresPing == 1) {
                journalLinkLost(ctx, "ping");
                taqPing.showReconnecting();
            }
            // After a reconnection the loop pings again; any result but Done is returned as is.
            if (const PingResult result = RECONECTAR(ctx, taqPing); result != PingResult::Done) return result;
        }
    }
}

PingResult PING_TAQUILLA(PingContext& ctx, SaleStatusLine& statusLine) {
    const auto busy = ctx.gateway.operation();
    ctx.state.WReconexiones = 0;
    for (;;) {
        try {
            // Closes any recordset left open before asking; processEvents keeps the sale screen
            // responsive.
            ctx.gateway.CIERRA_RS();
            ctx.processEvents();
            if (askServerTime(ctx, kSaleScreenPingTimeout) == Answer::Stop) {
                ctx.endProgram();
                return PingResult::ProgramEnded;
            }
            ctx.gateway.CIERRA_RS();
            return PingResult::Done;
        } catch (const std::exception&) {
            // Journaled on every failure, unlike PING_TIEMPO, which journals only the first.
            journalLinkLost(ctx, "sale_screen");
            if (const PingResult result = RECONECTAR_TAQUILLA(ctx, statusLine); result != PingResult::Done)
                return result;
        }
    }
}

} // namespace zentavo
