#include "connection/ping.h"

#include "connection/server_clock.h"

#include <exception>

namespace zentavo {

namespace {

constexpr std::chrono::seconds kPingTimeout{60};
constexpr std::chrono::seconds kSaleScreenPingTimeout{5};
constexpr int kMaxReconnections = 6;

enum class Answer { ClockSet, Stop };

// RUL_PING_TIEMPO and the clock fields from its row. Throws on any failure.
Answer askServerTime(PingContext& ctx, std::chrono::seconds timeout) {
    ctx.gateway.callProcedure(QStringLiteral("RUL_PING_TIEMPO"), {}, timeout);
    Recordset& rs = ctx.gateway.rs();
    if (rs.field(QStringLiteral("SWEND")).toInt() == 1)
        return Answer::Stop;
    const QDateTime fecha = rs.field(QStringLiteral("fecha")).toDateTime();
    if (!fecha.isValid())
        throw std::runtime_error("the ping's \"fecha\" is not a date-time");
    setServerClock(ctx.state, fecha);
    return Answer::ClockSet;
}

bool reconnect(PingContext& ctx) {
    try {
        ctx.gateway.connect(odbcConnectionString(ctx.state, ctx.driver));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// RECONECTAR: false when the program has ended.
bool RECONECTAR(PingContext& ctx, ReconnectionWindow& taqPing) {
    for (;;) {
        ++ctx.state.WReconexiones;
        if (ctx.state.WReconexiones > kMaxReconnections) {
            ctx.endProgram();
            return false;
        }
        taqPing.showAttempt(kReconnectionAttempt + QString::number(ctx.state.WReconexiones));
        if (reconnect(ctx))
            return true;
    }
}

void RECONECTAR_TAQUILLA(PingContext& ctx, SaleStatusLine& statusLine) {
    for (;;) {
        ++ctx.state.WReconexiones;
        statusLine.showStatusLine(QString());
        ctx.pausa(1);
        statusLine.showStatusLine(kNoInternet + QString::number(ctx.state.WReconexiones));
        ctx.processEvents();
        if (reconnect(ctx))
            return;
    }
}

} // namespace

PingResult PING_TIEMPO(PingContext& ctx, ReconnectionWindow& taqPing) {
    const auto busy = ctx.gateway.operation();
    ctx.state.WErroresPing = 0;
    ctx.state.WReconexiones = 0;
    for (;;) {
        try {
            if (askServerTime(ctx, kPingTimeout) == Answer::Stop) {
                ctx.endProgram();
                return PingResult::ProgramEnded;
            }
            ctx.gateway.CIERRA_RS();
            if (ctx.state.WErroresPing != 0)
                taqPing.closeReconnecting();
            return PingResult::Done;
        } catch (const std::exception&) {
            if (++ctx.state.WErroresPing == 1)
                taqPing.showReconnecting();
            if (!RECONECTAR(ctx, taqPing))
                return PingResult::ProgramEnded;
        }
    }
}

PingResult PING_TAQUILLA(PingContext& ctx, SaleStatusLine& statusLine) {
    const auto busy = ctx.gateway.operation();
    ctx.state.WReconexiones = 0;
    for (;;) {
        try {
            ctx.gateway.CIERRA_RS();
            ctx.processEvents();
            if (askServerTime(ctx, kSaleScreenPingTimeout) == Answer::Stop) {
                ctx.endProgram();
                return PingResult::ProgramEnded;
            }
            ctx.gateway.CIERRA_RS();
            return PingResult::Done;
        } catch (const std::exception&) {
            RECONECTAR_TAQUILLA(ctx, statusLine);
        }
    }
}

} // namespace zentavo
