// Small load runs: two desks of one agency selling at once, with a room small enough that some
// answers come back short. Every invariant of the sales must hold afterwards.

#include "load_driver.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

TEST(Load, TwoTerminalsKeepEveryInvariant) {
    zentavo::load::LoadOptions options;
    options.terminals = 2;
    options.ticketsEach = 10;
    options.playsPerTicket = 3;
    options.roomPerNumber = 400;
    options.seed = 11;
    const zentavo::load::LoadResult result = zentavo::load::runLoad(options);
    const std::string report = zentavo::load::describe(options, result);
    SCOPED_TRACE(report);

    EXPECT_TRUE(result.invariants.ok());
    EXPECT_EQ(result.invariants.checks.size(), 5u);
    EXPECT_GT(result.figures.printed, 0);
    EXPECT_EQ(result.invariants.printedTickets, result.figures.printed);
    EXPECT_EQ(result.invariants.recordedTickets, result.figures.printed); // nothing stands unprinted
}

// Ticket files that cannot be opened and answers lost after the server recorded the ticket:
// every such ticket ends cancelled, none is left in doubt.
TEST(Load, FaultsLeaveNoSaleInDoubt) {
    zentavo::load::LoadOptions options;
    options.terminals = 2;
    options.ticketsEach = 15;
    options.roomPerNumber = 400;
    options.seed = 5;
    options.printFailuresPerMille = 150;
    options.lostAnswersPerMille = 150;
    const zentavo::load::LoadResult result = zentavo::load::runLoad(options);
    SCOPED_TRACE(zentavo::load::describe(options, result));

    EXPECT_TRUE(result.invariants.ok());
    EXPECT_EQ(result.invariants.inDoubt, 0);
    EXPECT_EQ(result.invariants.recordedTickets, result.figures.printed);
    // Every ticket hit by a fault was recorded and then cancelled.
    EXPECT_GE(result.invariants.cancelledTickets, result.figures.printFailures);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
