// The demo server inside another process (the terminal's --demo) follows the house's clock
// setting as the standalone server does: at start, and within a second of each change.
#include "banca/contract/contract.h"
#include "banca/contract/demo_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using banca::DateTime;
using namespace std::chrono_literals;

// Waits (at most 5 s) until the server's clock satisfies `ok`.
template <typename Check>
bool clockBecomes(banca::contract::DemoServer& server, Check ok) {
    // The deadline uses the steady clock so that changes to the machine's wall clock cannot
    // stretch or cut the 5 s bound; with 50 ms sleeps that is about 100 checks of the server's
    // clock.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!ok(server.engine().clock().now())) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// Reads the DateTime fields as local machine time through mktime, with tm_isdst -1 so that mktime
// decides daylight saving, and returns the server time minus the machine time in seconds; a server
// clock two hours behind gives about -7200.
long long secondsApart(const DateTime& t, std::time_t machine) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&tm) - machine);
}

TEST(DemoServer, AppliesTheHouseClockSettingWhileItRunsAndAtTheNextStart) {
    // The process id keeps parallel runs apart, and removing the directory first clears anything a
    // crashed earlier run left behind.
    const fs::path dir = fs::temp_directory_path() / ("demo-server-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const DateTime march{2026, 3, 10, 10, 0, 0, 0};
    {
        banca::contract::DemoServer server(dir.string(), 0);
        banca::contract::Admin house(server.salesDatabasePath());

        // The setting is written through the house's Admin into the server's sales database; only
        // the server's own re-reading of that setting can change its clock.
        house.setClockSetting("fixed 2026-03-10 10:00:00");
        EXPECT_TRUE(clockBecomes(server, [&](const DateTime& t) { return t == march; }));

        house.setClockSetting("offset -7200");
        // The ±100 s window around -7200 absorbs the polling delay and the whole-second rounding
        // of both clocks.
        EXPECT_TRUE(clockBecomes(server, [](const DateTime& t) {
            const long long apart = secondsApart(t, std::time(nullptr));
            return apart > -7300 && apart < -7100;
        }));

        // A clock set directly on the engine stays until the stored setting changes.
        server.engine().clock().setFixed(DateTime{2026, 1, 2, 3, 4, 5, 0});
        // Waiting 1.5 s covers at least one of the server's checks, each at most a second apart;
        // the stored setting has not changed, so the clock set directly on the engine must survive
        // that check.
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(server.engine().clock().now(), (DateTime{2026, 1, 2, 3, 4, 5, 0}));

        // The stored value now differs from the "offset -7200" before it, so this counts as a
        // change and replaces the engine's directly set clock.
        house.setClockSetting("fixed 2026-03-10 10:00:00");
        EXPECT_TRUE(clockBecomes(server, [&](const DateTime& t) { return t == march; }));
    }
    {
        // The first server was destroyed at the end of its block; a new one on the same directory
        // must read the fixed setting left in the database before any polling.
        banca::contract::DemoServer restarted(dir.string(), 0);
        EXPECT_EQ(restarted.engine().clock().now(), march) << "the stored setting holds from the start";
        // An empty setting puts the clock back on machine time, which the ±5 s window below
        // checks.
        banca::contract::Admin(restarted.salesDatabasePath()).setClockSetting("");
        EXPECT_TRUE(clockBecomes(restarted, [](const DateTime& t) {
            const long long apart = secondsApart(t, std::time(nullptr));
            return apart > -5 && apart < 5;
        }));
    }
    fs::remove_all(dir);
}

} // namespace
