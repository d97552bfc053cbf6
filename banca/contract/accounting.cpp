// The accounting database's statement: the sales database's daily totals and movements of an
// agency, with the accounting department's own ledger, one row per day and a running balance.
#include "banca/contract/procedures.h"

#include <array>
#include <map>
#include <memory>

namespace banca::contract {
namespace {

// One day of an agency's statement, summed from the sales totals, the movements, the comments and
// the ledger.
struct Day {
    double ventas = 0, comision = 0, premios = 0, participacion = 0, entradas = 0, salidas = 0;
    std::array<double, 8> otras{};
    std::string comentarios;
};

// Takes a yyyymm period and gives the month before it: "202401" gives "202312" and "202403" gives
// "202402". Month 0 is January of the period, so it wraps to December of the year before.
std::string previousPeriod(const std::string& period) {
    int year = std::stoi(period.substr(0, 4));
    int month = std::stoi(period.substr(4, 2)) - 1;
    if (month == 0) {
        month = 12;
        --year;
    }
    return std::to_string(year) + (month < 10 ? "0" : "") + std::to_string(month);
}

int statement(CallContext& ctx, std::span<const Param> params, const ContractSettings& settings) {
    const Args a("TALVO_CONTABILIDAD_ML_RULETAS_210728", params, 3);
    const std::string period = trim(a.text(1));
    const std::string agency = trim(a.text(2));
    requireOwnAgency(ctx, agency);
    // The period is checked by making a date of its first day, so "202413" and "2024-1" are
    // refused.
    if (period.size() != 6 || !dayNumber(period + "01"))
        throw SqlError(50060, "The period must be yyyymm: " + period + ".");
    store::Connection& sales = ctx.connection(settings.salesDatabase);

    // The previous month's saved balance opens the statement. When that month has no saved
    // balance, the fallback value passed to scalarNumber, 0, is used.
    const double previous = scalarNumber(sales, 0,
                                         "SELECT MONTO_SALDO FROM CONTABILIDAD_SALDO_VENDEDOR WHERE FECHA_SALDO = ? "
                                         "AND CODIGO_VENDEDOR = ?",
                                         previousPeriod(period), agency);
    ResultSet head;
    head.columns = {{"SALDO", SqlType::Float}};
    head.rows.push_back({previous});
    ctx.emit(std::move(head));

    // Keyed by day of month, so rows come out in ascending day order. A day that has only a
    // comment, a movement or a ledger row still gets a row.
    std::map<int, Day> days;
    Stmt totals(sales, "SELECT CAST(substr(FECHA_ACUMULADO, 7, 2) AS INTEGER), SUM(MONTO_JUGADO), "
                             "SUM(MONTO_COMISION_VENDEDOR), SUM(MONTO_PREMIO), SUM(PARTICIPACION_BANCA) FROM acumULADOS "
                             "WHERE substr(FECHA_ACUMULADO, 1, 6) = ? AND CODIGO_VENDEDOR = ? GROUP BY FECHA_ACUMULADO");
    totals.bindAll(period, agency);
    while (totals.step()) {
        Day& d = days[static_cast<int>(totals.integer(0))];
        d.ventas += totals.number(1);
        d.comision += totals.number(2);
        d.premios += totals.number(3);
        d.participacion += totals.number(4);
    }
    Stmt moves(sales, "SELECT CAST(substr(FECHA_MOVIMIENTO, 7, 2) AS INTEGER), ENTRADA, Salida, OTRAS1, OTRAS2, "
                            "OTRAS3, OTRAS4, OTRAS5, OTRAS6, OTRAS7, OTRAS8 FROM CONTABILIDAD_in_out "
                            "WHERE substr(FECHA_MOVIMIENTO, 1, 6) = ? AND CODIGO_VENDEDOR = ?");
    moves.bindAll(period, agency);
    while (moves.step()) {
        Day& d = days[static_cast<int>(moves.integer(0))];
        d.entradas += moves.number(1);
        d.salidas += moves.number(2);
        for (int i = 0; i < 8; ++i) d.otras[static_cast<std::size_t>(i)] += moves.number(3 + i);
    }
    Stmt notes(sales, "SELECT CAST(substr(FECHA_COMENTARIO, 7, 2) AS INTEGER), COMENTARIO FROM "
                            "CONTABILIDAD_COMENTARIOS WHERE substr(FECHA_COMENTARIO, 1, 6) = ? AND CODIGO_VENDEDOR = ?");
    notes.bindAll(period, agency);
    while (notes.step()) days[static_cast<int>(notes.integer(0))].comentarios = notes.text(1);

    // This is the connection of the call itself and not the sales database, so the department's
    // own figures are added to the sales ones.
    Stmt ledger(ctx.connection(), "SELECT DIA, VENTAS, COMISION, PREMIOS, ENTRADAS, SALIDAS, OTRAS1, OTRAS2, OTRAS3, OTRAS4, "
                          "OTRAS5, OTRAS6, OTRAS7, OTRAS8, COMENTARIOS FROM LIBRO_DIARIO WHERE PERIODO = ? "
                          "AND CODIGO_VENDEDOR = ?");
    ledger.bindAll(period, agency);
    while (ledger.step()) {
        Day& d = days[static_cast<int>(ledger.integer(0))];
        d.ventas += ledger.number(1);
        d.comision += ledger.number(2);
        d.premios += ledger.number(3);
        d.entradas += ledger.number(4);
        d.salidas += ledger.number(5);
        for (int i = 0; i < 8; ++i) d.otras[static_cast<std::size_t>(i)] += ledger.number(6 + i);
        // A non-empty ledger comment replaces the sales database's comment for that day.
        if (!ledger.text(14).empty()) d.comentarios = ledger.text(14);
    }

    ResultSet rs;
    rs.columns = {{"fecha", SqlType::Int}, {"VENTAS", SqlType::Float}, {"COMISION", SqlType::Float},
                  {"PREMIOS", SqlType::Float}, {"BALANCE", SqlType::Float}, {"ENTRADAS", SqlType::Float},
                  {"SALIDAS", SqlType::Float}};
    for (int i = 1; i <= 8; ++i) rs.columns.push_back({"OTRAS" + std::to_string(i), SqlType::Float});
    rs.columns.push_back({"SALDO2", SqlType::Float});
    rs.columns.push_back({"COMENTARIOS", SqlType::VarChar});
    double saldo = previous;
    for (const auto& [day, d] : days) {
        // For example, with an opening balance of 100, sales 500, commission 50, prizes 200 and
        // participation -125, balance is 125. With entradas 30, salidas 10 and otras adding to 5,
        // saldo becomes 100 + 125 - 30 + 10 + 5 = 210.
        const double balance = d.ventas - d.comision - d.premios + d.participacion;
        saldo += balance - d.entradas + d.salidas;
        for (double o : d.otras) saldo += o;
        std::vector<Value> row;
        row.emplace_back(std::int64_t{day});
        for (double v : {d.ventas, d.comision, d.premios, balance, d.entradas, d.salidas}) row.emplace_back(v);
        for (double o : d.otras) row.emplace_back(o);
        row.emplace_back(saldo);
        row.emplace_back(d.comentarios);
        rs.rows.push_back(std::move(row));
    }
    ctx.emit(std::move(rs));
    return 0;
}

} // namespace

// settings is captured by value, so the procedure keeps its own copy after this call returns.
void addAccountingProcedures(Registry& registry, const ContractSettings& settings) {
    registry.addProcedure(
        "TALVO_CONTABILIDAD_ML_RULETAS_210728",
        [settings](CallContext& ctx, std::span<const Param> p) { return statement(ctx, p, settings); },
        kAccountingDatabase);
}

} // namespace banca::contract
