#pragma once
// What every run with server faults must end with: the invariants hold, nothing is left in
// doubt, the faults happened, and every ticket that stands was printed.
#include "load_driver.h"

#include <gtest/gtest.h>

namespace zentavo::load {

inline void expectSettledAfterKills(const LoadResult& result) {
    EXPECT_TRUE(result.invariants.ok());
    EXPECT_EQ(result.invariants.inDoubt, 0);
    EXPECT_GT(result.figures.serverKills, 0);
    EXPECT_GT(result.figures.printed, 0);
    EXPECT_EQ(result.invariants.recordedTickets, result.figures.printed);
}

} // namespace zentavo::load
