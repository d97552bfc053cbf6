#include "banca/engine/engine.h"

#include <gtest/gtest.h>

TEST(ServerClock, FixedTimeAdvances) {
    banca::Clock clock;
    clock.setFixed({2026, 12, 31, 23, 59, 30, 0});
    clock.advance(std::chrono::seconds(45));
    EXPECT_EQ(clock.now(), (banca::DateTime{2027, 1, 1, 0, 0, 15, 0}));
}
