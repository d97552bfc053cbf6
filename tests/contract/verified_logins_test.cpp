// The in-memory record of verified desk logins: what it serves, and every rule that stops it.
#include "harness.h"

#include "banca/contract/password.h"
#include "banca/contract/verified_logins.h"

#include <gtest/gtest.h>

#include <functional>

namespace banca::testing {
namespace {

using namespace contract;
using namespace std::chrono_literals;

// Each case starts a fresh record with a 10-minute lifetime, room for 100 entries and a clock read
// from now. It remembers user 00010101 with CLAVE01, applies between, and then checks recall.
TEST(VerifiedLogins, ServesOnlyTheSamePasswordAgainstTheSameHashWithinItsLifetime) {
    VerifiedLogins::TimePoint now{};
    const std::string hash = "pbkdf2-sha256$1$00$11";
    struct Case {
        const char* name;
        std::function<void(VerifiedLogins&)> between; // after remember("00010101", "CLAVE01", hash)
        const char* user;
        const char* password;
        std::string storedHash;
        bool served;
    };
    const std::vector<Case> cases = {
        {"the same login again", {}, "00010101", "CLAVE01", hash, true},
        {"just before it expires", [&](VerifiedLogins&) { now += 10min - 1s; }, "00010101", "CLAVE01", hash, true},
        {"expired", [&](VerifiedLogins&) { now += 10min; }, "00010101", "CLAVE01", hash, false},
        {"another password", {}, "00010101", "CLAVE02", hash, false},
        {"a password that is a prefix", {}, "00010101", "CLAVE0", hash, false},
        {"another user with the same password", {}, "00010102", "CLAVE01", hash, false},
        {"user and password split elsewhere", {}, "0001010", "1CLAVE01", hash, false},
        {"the stored hash changed (password set again)", {}, "00010101", "CLAVE01", "pbkdf2-sha256$1$00$22", false},
        {"forgotten (wrong password, lockout, suspension)", [](VerifiedLogins& r) { r.forget("00010101"); },
         "00010101", "CLAVE01", hash, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset because the between lambdas advance the shared now.
        now = {};
        VerifiedLogins record(10min, 100, [&] { return now; });
        record.remember("00010101", "CLAVE01", hash);
        if (c.between) c.between(record);
        EXPECT_EQ(record.recall(c.user, c.password, c.storedHash), c.served);
    }

    // A changed hash drops the entry: the old hash does not bring it back.
    VerifiedLogins record(10min, 100, [&] { return now; });
    record.remember("00010101", "CLAVE01", hash);
    EXPECT_FALSE(record.recall("00010101", "CLAVE01", "pbkdf2-sha256$1$00$22"));
    // The mismatched recall removed the entry, so the original hash is refused as well.
    EXPECT_FALSE(record.recall("00010101", "CLAVE01", hash));

    // A lifetime of zero stores nothing, so size stays 0.
    VerifiedLogins off(0s);
    off.remember("00010101", "CLAVE01", hash);
    EXPECT_FALSE(off.recall("00010101", "CLAVE01", hash)) << "lifetime 0 keeps nothing";
    EXPECT_EQ(off.size(), 0u);

    VerifiedLogins small(10min, 2, [&] { return now; });
    // Three users into room for two: one entry is dropped, and the newest, 00010103, survives.
    for (const char* user : {"00010101", "00010102", "00010103"}) small.remember(user, "CLAVE01", hash);
    EXPECT_EQ(small.size(), 2u);
    EXPECT_TRUE(small.recall("00010103", "CLAVE01", hash)) << "the newest is kept";
}

// Through the login procedure: every change the house makes between two logins is seen at once,
// although the first login was remembered.
class RememberedLogin : public ::testing::Test {
protected:
    Server server{at(2026, 3, 10, 10, 0)};
    // The desk logs in first so that the machine is bound; login() then uses a fresh terminal for
    // each attempt.
    std::unique_ptr<Terminal> desk = loggedIn(server, demo::kUser1, demo::kPassword1, demo::kDiskSerial1);

    Answer login(const std::string& password) {
        Terminal t(server, false);
        return t.call("RULET_CONTROL_LOGIN_TAQUILLA_250801",
                      {std::int64_t{1}, demo::kUser1, password, demo::kDiskSerial1, "25.08.03"});
    }
};

TEST_F(RememberedLogin, PasswordChangeSuspensionAndLockoutTakeEffectAtOnce) {
    // The first successful login here, which later logins may recall.
    ASSERT_EQ(login(demo::kPassword1).integer(0, 0, "CLAVE"), 1); // remembered from here on

    server.admin().setUserPassword(demo::kUser1, "NUEVA");
    EXPECT_EQ(login(demo::kPassword1).integer(0, 0, "CLAVE"), 0) << "the old password after a change";
    EXPECT_EQ(login("NUEVA").integer(0, 0, "CLAVE"), 1);

    server.admin().setVendorStatus(demo::kAgency, 2);
    EXPECT_EQ(login("NUEVA").integer(0, 0, "STATUS"), 2) << "suspended";
    server.admin().setVendorStatus(demo::kAgency, 1);
    EXPECT_EQ(login("NUEVA").integer(0, 0, "STATUS"), 1);

    ASSERT_EQ(login("NUEVA").integer(0, 0, "CLAVE"), 1);
    // Five wrong passwords, after which even the correct one is refused.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(login("WRONG").integer(0, 0, "CLAVE"), 0);
    EXPECT_EQ(login("NUEVA").integer(0, 0, "CLAVE"), 0) << "locked out, remembered or not";
    // Sixteen minutes later, the same password is accepted again.
    server.clock().advance(std::chrono::minutes(16));
    EXPECT_EQ(login("NUEVA").integer(0, 0, "CLAVE"), 1);

    // The same password set again is a new hash (new salt): the record does not outlive it.
    server.admin().setUserPassword(demo::kUser1, "NUEVA");
    // Setting the password again gives a new hash, so the remembered entry cannot serve OTRA or
    // outlive the change.
    EXPECT_EQ(login("NUEVA").integer(0, 0, "CLAVE"), 1);
    EXPECT_EQ(login("OTRA").integer(0, 0, "CLAVE"), 0);
}

} // namespace
} // namespace banca::testing
