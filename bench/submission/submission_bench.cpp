// A whole sale of 10 plays through the terminal's submission (print key to printed file,
// server on loopback) beside the same server calls made by a bare ODBC client: the clock
// refresh, the ticket number, the validation and the listing. Prints both and their ratio.

#include "../../tests/submission/sale_fixture.h"
#include "../../tests/tds/odbc_client.h"

#include "connection/dates.h"
#include "sale/sale_journal.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace zentavo;
using namespace zentavo::testing;
using Stopwatch = std::chrono::steady_clock;

namespace {

constexpr int Plays = 10;
constexpr int Rounds = 100;
constexpr int LA12 = 2, RA12 = 7;

double millisecondsSince(Stopwatch::time_point start) {
    return std::chrono::duration<double, std::milli>(Stopwatch::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Ten plays of 1 on two draws: the room of the demo numbers lasts for every round.
void fillTicket(RecordingScreen& screen) {
    for (int i = 1; i <= Plays; ++i) {
        const QString code = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        screen.addPlay(1, i % 2 ? LA12 : RA12, code, code, 1);
    }
}

QString cadena(const RecordingScreen& screen) {
    QString records;
    for (const PlayGridRow& row : screen.playRows()) records += playRecord(row);
    return records;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    SaleFixture f;
    namespace demo = banca::contract::demo;
    const TerminalState& state = f.terminal.state;

    testing_tds::OdbcConnection bare(
        testing_tds::odbcConnectionString(f.central.port(), demo::kDatabase, demo::kTerminalLogin, demo::kTerminalPassword));
    const std::string user = state.WUsuario.toStdString();
    bare.execute("{call RULET_CONTROL_LOGIN_TAQUILLA_250801(?,?,?,?,?)}",
                 {{SQL_SMALLINT, std::int16_t{1}}, {SQL_WVARCHAR, user}, {SQL_WVARCHAR, std::string("CLAVE01")},
                  {SQL_WVARCHAR, state.WSerialDisco.toStdString()}, {SQL_WVARCHAR, state.WVersion.toStdString()}});

    RecordingScreen model;
    fillTicket(model);
    const std::string records = cadena(model).toStdString();
    const std::string fecha = FECHA_AMD(state.WFechaServ).toStdString();

    std::vector<double> terminalTimes, bareTimes;
    for (int round = 0; round < Rounds; ++round) {
        fillTicket(f.screen);
        auto start = Stopwatch::now();
        f.flow.IMPRIME_TICKET();
        terminalTimes.push_back(millisecondsSince(start));
        if (f.screen.emptied != round + 1 || !f.shown().empty()) {
            std::fprintf(stderr, "submission_bench: the terminal's sale did not complete\n");
            return 1;
        }

        start = Stopwatch::now();
        bare.execute("{call RUL_PING_TIEMPO}");
        const auto number = bare.execute("{call SP_TAQ01_TICKET_DIGITAL(?)}", {{SQL_WVARCHAR, user}});
        const std::int32_t ticket = std::stoi(number.at(0).rows.at(0).at(0).value());
        bare.execute("{call RULET_TAQ_VALIDA_JUGADAS_250801(?,?,?,?,?,?)}",
                     {{SQL_WVARCHAR, user}, {SQL_INTEGER, ticket}, {SQL_INTEGER, std::int32_t{77}},
                      {SQL_SMALLINT, std::int16_t{Plays}}, {SQL_DOUBLE, double{Plays}}, {SQL_WVARCHAR, records}});
        bare.execute("{call A00_tickets_250801(?,?,?)}", {{SQL_WVARCHAR, fecha}, {SQL_WVARCHAR, user}, {SQL_INTEGER, ticket}});
        bareTimes.push_back(millisecondsSince(start));
    }

    // Where the difference lies: one clock call through the gateway and through the bare client.
    std::vector<double> gatewayPing, barePing;
    for (int round = 0; round < Rounds; ++round) {
        auto start = Stopwatch::now();
        f.terminal.gateway->callProcedure(QStringLiteral("RUL_PING_TIEMPO"), {});
        f.terminal.gateway->CIERRA_RS();
        gatewayPing.push_back(millisecondsSince(start));
        start = Stopwatch::now();
        bare.execute("{call RUL_PING_TIEMPO}");
        barePing.push_back(millisecondsSince(start));
    }
    std::printf("one clock call: gateway %.2f ms, bare %.2f ms\n", median(gatewayPing), median(barePing));
    // The local work of a sale that the bare client does not do: the trace file and the ticket file.
    std::vector<double> fileWrites;
    const QString ticketText = QString::fromLatin1(f.fileOnC(QStringLiteral("TICKET.TXT")).value_or(""));
    for (int round = 0; round < Rounds; ++round) {
        const auto start = Stopwatch::now();
        f.files.writeText(TraceFileName, QString::fromStdString(records));
        f.files.writeText(QStringLiteral("C:/TICKET.TXT"), ticketText);
        fileWrites.push_back(millisecondsSince(start));
    }
    std::printf("the two files of a sale: %.2f ms\n", median(fileWrites));
    // The journal of tickets in doubt: the number written before the validation, cleared after.
    std::vector<double> journalWrites;
    SaleJournal journal(f.files);
    for (int round = 0; round < Rounds; ++round) {
        const auto start = Stopwatch::now();
        journal.add({state.WUsuario, round + 1});
        journal.remove({state.WUsuario, round + 1});
        journalWrites.push_back(millisecondsSince(start));
    }
    std::printf("the journal of a sale: %.2f ms\n", median(journalWrites));

    const double terminalMs = median(terminalTimes), bareMs = median(bareTimes);
    std::printf("whole sale of %d plays, median of %d rounds\n", Plays, Rounds);
    std::printf("  terminal (print key to printed file): %8.2f ms\n", terminalMs);
    std::printf("  bare ODBC client, same server calls:  %8.2f ms\n", bareMs);
    std::printf("  ratio terminal / bare: %.3f (the terminal adds %.1f%%)\n", terminalMs / bareMs,
                (terminalMs / bareMs - 1) * 100);
    return 0;
}
