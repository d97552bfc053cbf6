// Small load runs: desks of one agency selling at once, with a room small enough that some
// answers come back short, against the embedded server or against front ends in child processes.
// Every invariant of the sales must hold afterwards.

#include "load_checks.h"
#include "load_driver.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using zentavo::load::LoadOptions;
using zentavo::load::LoadResult;
using zentavo::load::describe;
using zentavo::load::expectSettledAfterKills;
using zentavo::load::runLoad;

TEST(Load, TwoTerminalsKeepEveryInvariant) {
    const LoadOptions options{.terminals = 2, .ticketsEach = 10, .playsPerTicket = 3, .roomPerNumber = 400, .seed = 11};
    const LoadResult result = runLoad(options);
    const std::string report = describe(options, result);
    SCOPED_TRACE(report);

    EXPECT_TRUE(result.invariants.ok());
    EXPECT_EQ(result.invariants.checks.size(), 6u);
    EXPECT_GT(result.figures.printed, 0);
    EXPECT_EQ(result.invariants.printedTickets, result.figures.printed);
    EXPECT_EQ(result.invariants.recordedTickets, result.figures.printed); // nothing stands unprinted
}

// Ticket files that cannot be opened and answers lost after the server recorded the ticket:
// every such ticket ends cancelled, none is left in doubt.
TEST(Load, FaultsLeaveNoSaleInDoubt) {
    const LoadOptions options{.terminals = 2,
                              .ticketsEach = 15,
                              .roomPerNumber = 400,
                              .seed = 5,
                              .printFailuresPerMille = 150,
                              .lostAnswersPerMille = 150};
    const LoadResult result = runLoad(options);
    SCOPED_TRACE(describe(options, result));

    EXPECT_TRUE(result.invariants.ok());
    EXPECT_EQ(result.invariants.inDoubt, 0);
    EXPECT_EQ(result.invariants.recordedTickets, result.figures.printed);
    // Every ticket hit by a fault was recorded and then cancelled.
    EXPECT_GE(result.invariants.cancelledTickets, result.figures.printFailures);
}

// The server process killed and frozen at random moments while four desks sell, tickets
// files failing now and then: the desks reconnect by themselves, every ticket whose answer was
// lost is cancelled, and nothing is left in doubt.
TEST(Load, ServerKilledAndFrozenLeavesNoSaleInDoubt) {
    // Every reconnection logs the desk in again, which costs the server a password check:
    // faults far enough apart that the desks sell between them.
    const LoadOptions options{.terminals = 4,
                              .ticketsEach = 80,
                              .roomPerNumber = 1000,
                              .seed = 17,
                              .printFailuresPerMille = 50,
                              .killEveryMs = 400,
                              .freezeEveryMs = 600,
                              .maxFreezeMs = 300};
    const LoadResult result = runLoad(options);
    SCOPED_TRACE(describe(options, result));

    expectSettledAfterKills(result);
}

// Two front ends on the same SQLite files, one of them killed at random and started again: the
// rules hold across the processes, and each desk gets back to its own front end by itself.
TEST(Load, TwoFrontEndsOnTheSameFilesKeepEveryInvariantWhileOneIsKilled) {
    const LoadOptions options{.terminals = 4,
                              .ticketsEach = 60,
                              .roomPerNumber = 1000,
                              .seed = 23,
                              .frontEnds = 2,
                              .killEveryMs = 300};
    const LoadResult result = runLoad(options);
    SCOPED_TRACE(describe(options, result));

    expectSettledAfterKills(result);
}

// The check itself: each fault planted in the books after a clean run is found by its check.
TEST(Load, InvariantCheckFindsPlantedFaults) {
    const std::string lastSold = "(SELECT MAX(NUMERO_TICKET) FROM JUGADAS WHERE CODIGO_USUARIO = '00010101' AND "
                                 "STATUS_TICKET <> 1)";
    const struct {
        std::string check;
        std::string fault;
    } cases[] = {
        {"ticket numbers never repeat within an agency",
         "UPDATE JUGADAS SET NUMERO_SERIAL = NUMERO_SERIAL + 1 WHERE rowid = (SELECT MIN(rowid) FROM JUGADAS WHERE "
         "CODIGO_USUARIO = '00010101' AND NUMERO_TICKET = " + lastSold + ")"},
        {"every recorded ticket was printed or cancelled",
         "UPDATE JUGADAS SET NUMERO_TICKET = 999999 WHERE CODIGO_USUARIO = '00010101' AND NUMERO_TICKET = " +
             lastSold},
        {"every printed ticket is recorded with the same plays and total",
         "UPDATE JUGADAS SET MONTO_JUGADO = MONTO_JUGADO + 50 WHERE rowid = (SELECT MIN(rowid) FROM JUGADAS WHERE "
         "CODIGO_USUARIO = '00010101' AND NUMERO_TICKET = " + lastSold + ")"},
        {"the room of a number on a draw is never oversold", "UPDATE productos SET cupo = 1"},
        {"no sale stands twice",
         "INSERT INTO JUGADAS SELECT FECHA_JUGADA, HORA_JUGADA, CODIGO_USUARIO, CODIGO_VENDEDOR, NUMERO_TICKET + 1, "
         "NUMERO_SERIAL + 1, CODIGO_LOTERIA, GRUPO_LOTERIA, GRUPOLOT, GRUPOANIMAL, NUMERO, SIGNO, MONTO_JUGADO, "
         "MONTO_PREMIO, FECHA_HORA_PAGO, STATUS_TICKET, SECUENCIA_JUGADA, rif_cliente, CAJA_PAGO, USUARIO_OPERACION, "
         "MAQUINA_OPERACION, HORA_OPERACION, FECHA_OPERACION FROM JUGADAS WHERE CODIGO_USUARIO = '00010101' AND "
         "NUMERO_TICKET = " + lastSold},
        {"acumULADOS equals the sums of JUGADAS",
         "UPDATE acumULADOS SET MONTO_JUGADO = MONTO_JUGADO + 1 WHERE CODIGO_USUARIO = '00010101'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.check);
        const LoadOptions options{.terminals = 1, .ticketsEach = 3, .playsPerTicket = 3, .plantedFaults = {c.fault}};
        const LoadResult result = runLoad(options);
        SCOPED_TRACE(describe(options, result));
        EXPECT_FALSE(result.invariants.ok());
        EXPECT_NE(std::find(result.invariants.checks.begin(), result.invariants.checks.end(), c.check + ": FAILED"),
                  result.invariants.checks.end());
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
