// Business rules of the central database contract, called as a terminal calls them.
#include "harness.h"

#include "banca/contract/internal.h"
#include "banca/contract/password.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

namespace banca::testing {
namespace {

using namespace contract;

// The desk most tests act as: the fixture logs it in, and newTicket and validate default to it.
// The SQL checks below filter on vendor '000101', the code the bulk insert in
// ADayOfPlaysCostsTheProceduresNothing also gives to both desks.
constexpr const char* kUser = demo::kUser1;
// Draw numbers of the demo catalog: LOTTO ACTIVO 10, 12, 16, 18, 20 h are 1 to 5; TRIPLE ZULIA 12 h is 47.
constexpr int kLotto10 = 1, kLotto12 = 2, kLotto16 = 3, kTriple12 = 47;

// Builds one play record in the fixed-width text the validation procedure reads. The draw is three
// zero-padded digits, the number is left-aligned and cut or space-padded to three characters, and
// the amount is five zero-padded digits. record(2, "07", 100) gives "00207 00100", 11 characters.
// An amount above 99999 prints six or more digits, so that record grows and every later record
// shifts; one malformed case relies on this.
std::string record(int draw, const std::string& code, int amount) {
    char b[32];
    // The 32-byte buffer holds the 11 characters and also the longest amount an int can print (3 +
    // 3 + 11 characters). snprintf truncates rather than overruns.
    std::snprintf(b, sizeof b, "%03d%-3.3s%05d", draw, code.c_str(), amount);
    return b;
}

// Names each instantiation after its store, so every parameterized test appears once per store
// under that store's name.
std::string storeParamName(const ::testing::TestParamInfo<StoreKind>& info) { return storeName(info.param); }

// Every rule on both stores: the same calls, the same answers.
class ContractTest : public ::testing::TestWithParam<StoreKind> {
protected:
    // Google Test builds a new fixture object for each test, so every test starts with a server
    // whose clock reads 10 March 2026, 10:00, on the store the parameter names. Draw closings and
    // ticket times in the tests are judged against this clock.
    Server server{at(2026, 3, 10, 10, 0), GetParam()};
    // Logged-in terminal of desk 01. It stays empty when SetUp skips.
    std::unique_ptr<Terminal> desk;

    void SetUp() override {
        // Skipping here, before the login, leaves desk null, so no test body runs against a store
        // that is not there.
        if (!server.available()) GTEST_SKIP() << "PostgreSQL is not installed (Debian package postgresql): not tested here";
        // Logs in with desk 01's user, password and bound disk serial, so the session is fully
        // accepted and may sell, pay and cancel.
        desk = loggedIn(server, kUser, demo::kPassword1, demo::kDiskSerial1);
    }
    // Every row of the tables a sale, payment or cancellation writes, as texts.
    std::vector<std::string> books() {
        // Each row becomes "table|v1|v2|...": integers and floats are printed as numbers, texts as
        // they are. Any other value, such as a NULL or a date, adds only the separator, so two
        // rows that differ only there compare equal.
        std::vector<std::string> rows;
        for (const char* table : {"JUGADAS", "cupos", "acumULADOS", "numeracion_tickets"}) {
            const ResultSet rs = server.admin().select(std::string("SELECT * FROM ") + table);
            for (const auto& row : rs.rows) {
                std::string text = table;
                for (const auto& v : row) {
                    text += "|";
                    if (auto i = std::get_if<std::int64_t>(&v)) text += std::to_string(*i);
                    else if (auto d = std::get_if<double>(&v)) text += std::to_string(*d);
                    else if (auto t = std::get_if<std::string>(&v)) text += *t;
                }
                rows.push_back(text);
            }
        }
        // Sorting makes the list independent of the order in which the store returns rows, so two
        // snapshots can be compared with == to prove that a call wrote nothing.
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Asks the number procedure for the desk's next ticket number and reads ULTIMO_TICKET from the
    // first row of the first result set. Plays are recorded only when validate later sends them
    // under this number.
    std::int64_t newTicket(Terminal& t, const std::string& user = kUser) {
        return t.call("SP_TAQ01_TICKET_DIGITAL", {user}).integer(0, 0, "ULTIMO_TICKET");
    }
    // Sends the records as one concatenated text with no separators, so the procedure must split
    // it by record width. With it go the user, the ticket number, serial 1234 (checked as
    // NUMERO_SERIAL in FullTicketIsRecordedOnce), the record count and the total the terminal
    // claims.
    Answer validate(Terminal& t, std::int64_t ticket, const std::vector<std::string>& records, double total,
                    const std::string& user = kUser) {
        std::string text;
        for (const auto& r : records) text += r;
        return t.call("RULET_TAQ_VALIDA_JUGADAS_250801", {user, ticket, std::int64_t{1234},
                                                          static_cast<std::int64_t>(records.size()), total, text});
    }
    // Returns the first cell of the first row as an integer. A float result such as a SUM over
    // amounts is truncated, so 399.9 would read 399. It throws when the query yields no row or
    // yields a text.
    std::int64_t count(const std::string& sql) {
        const Value v = server.admin().select(sql).rows.at(0).at(0);
        if (auto d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
        return std::get<std::int64_t>(v);
    }
    // Returns the ticket's status as text when all its plays under vendor '000101' share one
    // status. It returns "?" when there are no plays or the plays differ. In these tests "0"
    // follows a sale, "1" a cancellation, "2" a winning result and "3" a payment.
    std::string statusOf(std::int64_t ticket) {
        const auto rs = server.admin().select("SELECT DISTINCT STATUS_TICKET FROM JUGADAS WHERE CODIGO_VENDEDOR = '000101' "
                                              "AND NUMERO_TICKET = " + std::to_string(ticket));
        return rs.rows.size() == 1 ? std::to_string(std::get<std::int64_t>(rs.rows[0][0])) : "?";
    }
    // acumULADOS rows that differ from the sums of the plays that are not cancelled.
    std::int64_t totalsOutOfStep() {
        // Groups the plays that are not cancelled by date, user and product group, and full-joins
        // them with acumULADOS on the same three keys. It counts groups missing on either side,
        // and groups whose stake or prize sum differs by more than 0.001. Zero means every running
        // total matches the plays; a cancelled ticket still counted in a total would show up as
        // one mismatch.
        return count("SELECT COUNT(*) FROM (SELECT FECHA_JUGADA f, CODIGO_USUARIO u, GRUPOLOT p, SUM(MONTO_JUGADO) j, "
                     "SUM(MONTO_PREMIO) r FROM JUGADAS WHERE STATUS_TICKET <> 1 GROUP BY 1, 2, 3) s "
                     "FULL JOIN acumULADOS a ON a.FECHA_ACUMULADO = s.f AND a.CODIGO_USUARIO = s.u AND a.GRUPOLOT = s.p "
                     "WHERE s.f IS NULL OR a.FECHA_ACUMULADO IS NULL OR abs(s.j - a.MONTO_JUGADO) > 0.001 "
                     "OR abs(s.r - a.MONTO_PREMIO) > 0.001");
    }
};

// Checks all six columns of each login answer, then whether that session may take a ticket number.
TEST_P(ContractTest, LoginVerdicts) {
    // Status 2 on the other agency's vendor is what makes its user's answer STATUS 2 in the
    // seventh case.
    server.admin().setVendorStatus(demo::kOtherAgency, 2);
    struct Case {
        const char* user;
        const char* password;
        const char* serial;
        int existe, clave, status, swSerial;
        const char* wSerial;
        const char* wUser;
    };
    // Expected verdicts, in order. An unknown user gets all zeros, and a wrong password gets only
    // Existe. The text "clave01" passes for desk 01 on its bound disk. The right password on
    // another disk gets SWSERIAl 3, with wSERIAl naming the bound disk. Desk 02 on desk 01's disk
    // gets 2, with WUSER naming desk 01's user. Desk 02 on a new disk gets 0. The master code
    // passes for desk 01's user but not for desk 02's.
    const Case cases[] = {
        {"99999999", "X", demo::kDiskSerial1, 0, 0, 0, 0, "", ""},
        {kUser, "WRONG", demo::kDiskSerial1, 1, 0, 0, 0, "", ""},
        {kUser, "clave01", demo::kDiskSerial1, 1, 1, 1, 1, "", ""},           // bound by the fixture
        {kUser, demo::kPassword1, "00000000002", 1, 1, 1, 3, demo::kDiskSerial1, ""},
        {demo::kUser2, demo::kPassword2, demo::kDiskSerial1, 1, 1, 1, 2, "", kUser},
        {demo::kUser2, demo::kPassword2, "00000000003", 1, 1, 1, 0, "", ""},  // first login of a machine
        {demo::kOtherUser, demo::kOtherPassword, "00000000004", 1, 1, 2, 0, "", ""},
        {kUser, demo::kMasterCode, demo::kDiskSerial1, 1, 1, 1, 1, "", ""},   // master code: an allowed user
        {demo::kUser2, demo::kMasterCode, "00000000003", 1, 0, 0, 0, "", ""}, // ... not any user
    };
    for (const auto& c : cases) {
        // A new terminal per case, so no session state from one verdict reaches the next.
        Terminal t(server, false);
        const Answer a =
            t.call("RULET_CONTROL_LOGIN_TAQUILLA_250801", {std::int64_t{1}, c.user, c.password, c.serial, "25.08.03"});
        // Labels any failing expectation with the case's user, password and serial.
        SCOPED_TRACE(std::string(c.user) + " / " + c.password + " / " + c.serial);
        EXPECT_EQ(a.integer(0, 0, "Existe"), c.existe);
        EXPECT_EQ(a.integer(0, 0, "CLAVE"), c.clave);
        EXPECT_EQ(a.integer(0, 0, "STATUS"), c.status);
        EXPECT_EQ(a.integer(0, 0, "SWSERIAl"), c.swSerial);
        EXPECT_EQ(a.text(0, 0, "wSERIAl"), c.wSerial);
        EXPECT_EQ(a.text(0, 0, "WUSER"), c.wUser);
        // Only a fully accepted session may work.
        const bool works = c.clave == 1 && c.status != 2 && c.swSerial == 1;
        // Of the nine cases only the third and the master-code case for desk 01 meet all three
        // conditions. A first login (SWSERIAl 0), a serial mismatch or a blocked agency (STATUS 2)
        // may not take a number.
        if (works) {
            EXPECT_NO_THROW(t.call("SP_TAQ01_TICKET_DIGITAL", {c.user}));
        } else {
            // The refusal reaches the terminal as a SqlError from the number procedure.
            EXPECT_THROW(t.call("SP_TAQ01_TICKET_DIGITAL", {c.user}), SqlError);
        }
    }
}

TEST_P(ContractTest, LockoutAfterFiveWrongPasswords) {
    Terminal t(server, false);
    // Logs desk 01's user in on one shared terminal with the given password and returns only
    // CLAVE: 1 for accepted, 0 for refused.
    auto clave = [&](const char* password) {
        return t.call("RULET_CONTROL_LOGIN_TAQUILLA_250801",
                      {std::int64_t{1}, kUser, password, demo::kDiskSerial1, "25.08.03"})
            .integer(0, 0, "CLAVE");
    };
    // Five refusals in a row lock the user.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(clave("WRONG"), 0);
    EXPECT_EQ(clave(demo::kPassword1), 0) << "locked: even the right password is refused";
    // While the lock lasts, the master code is refused too.
    EXPECT_EQ(clave(demo::kMasterCode), 0);
    // Sixteen minutes later the lock has run out and the right password passes again.
    server.clock().advance(std::chrono::minutes(16));
    EXPECT_EQ(clave(demo::kPassword1), 1);
    // Failures spread beyond the window do not lock.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(clave("WRONG"), 0);
    // After another 16 minutes the four earlier failures have left the counting window. The fifth
    // wrong try is then the only one that counts, so the right password still passes.
    server.clock().advance(std::chrono::minutes(16));
    EXPECT_EQ(clave("WRONG"), 0);
    EXPECT_EQ(clave(demo::kPassword1), 1);
    // Tried from five connections at once, they all count.
    server.clock().advance(std::chrono::minutes(16));
    // Five separate terminals, so the five wrong logins run on five connections in parallel
    // threads rather than queued on one.
    std::vector<std::unique_ptr<Terminal>> others;
    for (int i = 0; i < 5; ++i) others.push_back(std::make_unique<Terminal>(server, false));
    std::vector<std::thread> tries;
    // Each thread drives its own terminal. An attempt that errors instead of answering is reported
    // as a test failure, since each of the five must be counted.
    for (auto& other : others)
        tries.emplace_back([&other] {
            try {
                other->call("RULET_CONTROL_LOGIN_TAQUILLA_250801",
                            {std::int64_t{1}, kUser, "WRONG", demo::kDiskSerial1, "25.08.03"});
            } catch (const SqlError& e) {
                ADD_FAILURE() << e.what();
            }
        });
    // All five attempts must have finished before the check, or the lock could be judged before
    // the last failure is written.
    for (auto& attempt : tries) attempt.join();
    // Five concurrent failures lock exactly as five sequential ones do.
    EXPECT_EQ(clave(demo::kPassword1), 0) << "locked";
}

TEST_P(ContractTest, FullTicketIsRecordedOnce) {
    const auto ticket = newTicket(*desk);
    // The three priced plays add up to 220. The fourth, amount 0 on draw 1, is sent and counted in
    // the record count but must not be written.
    const std::vector<std::string> plays = {record(kLotto12, "07", 100), record(kLotto16, "07", 100),
                                            record(kTriple12, "123", 20), record(kLotto10, "05", 0)};
    // The declared 220 equals the plays, so the answer accepts everything: TOTVENTA is 220 and
    // there is only one result set, with no per-play breakdown. A second set appears only when
    // plays are cut, as the next test shows.
    const Answer a = validate(*desk, ticket, plays, 220);
    EXPECT_DOUBLE_EQ(a.number(0, 0, "TOTVENTA"), 220);
    EXPECT_EQ(a.sets.size(), 1u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM JUGADAS WHERE NUMERO_TICKET = " + std::to_string(ticket) +
                    " AND CODIGO_VENDEDOR = '000101' AND STATUS_TICKET = 0 AND NUMERO_SERIAL = 1234"),
              3) << "the zero play is not recorded";
    std::string recorded;
    // Builds "sequence lottery-code number " for each recorded play, in sequence order.
    for (const auto& row : server.admin().select("SELECT SECUENCIA_JUGADA, CODIGO_LOTERIA, NUMERO FROM JUGADAS WHERE "
                                                 "NUMERO_TICKET = " + std::to_string(ticket) +
                                                 " AND CODIGO_VENDEDOR = '000101' ORDER BY SECUENCIA_JUGADA").rows)
        recorded += std::to_string(std::get<std::int64_t>(row[0])) + std::get<std::string>(row[1]) +
                    std::get<std::string>(row[2]) + " ";
    // Sequences 1 to 3 follow the order the plays were sent, and the draw numbers come back as the
    // lottery codes LA12, LA16 and TZ12.
    EXPECT_EQ(recorded, "1LA1207 2LA1607 3TZ12123 ");
    // Resending the same ticket number must fail with 50037; it must neither record again nor
    // quietly succeed.
    try {
        validate(*desk, ticket, plays, 220);
        FAIL() << "a ticket number is recorded at most once";
    } catch (const SqlError& e) {
        EXPECT_EQ(e.number, 50037);
    }
    // ticket + 100 was never handed out by newTicket, so recording under it fails.
    EXPECT_THROW(validate(*desk, ticket + 100, plays, 220), SqlError) << "a number never issued";
    // The running totals moved by exactly the three recorded plays.
    EXPECT_EQ(totalsOutOfStep(), 0);
}

TEST_P(ContractTest, OverTheRoomComesBackPartialAndAResendRecordsIt) {
    // LOTTO ACTIVO sells at most 1500 per number, draw and day; desk 02 takes 1400 of 33 on the 12 h draw.
    auto other = loggedIn(server, demo::kUser2, demo::kPassword2, "00000000002");
    // Desk 02, logged in from its own disk, leaves 100 of the 1500 room for 33 on the 12 h draw.
    ASSERT_DOUBLE_EQ(validate(*other, newTicket(*other, demo::kUser2), {record(kLotto12, "33", 1400)}, 1400,
                              demo::kUser2).number(0, 0, "TOTVENTA"), 1400);
    // Asks for 550. The 200 and the 50 on 33 at 12 h share the 100 left there, while the 300 at 16
    // h has its own full room.
    const std::vector<std::string> plays = {record(kLotto12, "33", 200), record(kLotto16, "33", 300),
                                            record(kLotto12, "33", 50)};
    const auto first = newTicket(*desk);
    // When a play is cut nothing is written. The answer only reports what would be accepted: 100 +
    // 300 + 0 = 400.
    const Answer partial = validate(*desk, first, plays, 550);
    EXPECT_DOUBLE_EQ(partial.number(0, 0, "TOTVENTA"), 400);
    // The second set appears because plays were cut. It has one row per sent play.
    ASSERT_EQ(partial.sets.size(), 2u);
    const double expected[] = {100, 300, 0}; // the repeated number shares the room left
    // Rows are numbered from 1 in sending order. The first 12 h play takes the whole 100, leaving
    // 0 for the second one on the same number.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(partial.integer(1, i, "indice"), static_cast<std::int64_t>(i + 1));
        EXPECT_DOUBLE_EQ(partial.number(1, i, "MONTO_VENTA"), expected[i]);
    }
    // The partial answer wrote no play under the first number.
    EXPECT_EQ(count("SELECT COUNT(*) FROM JUGADAS WHERE CODIGO_VENDEDOR = '000101' AND NUMERO_TICKET = " +
                    std::to_string(first)), 0);
    // The terminal sends the same plays with the accepted total under a new number.
    const auto second = newTicket(*desk);
    // The resend declares 400, matching what is accepted, so it is recorded even though the
    // records still ask for 200 and 50 on the 12 h draw. The stored stakes sum to 400.
    EXPECT_DOUBLE_EQ(validate(*desk, second, plays, 400).number(0, 0, "TOTVENTA"), 400);
    EXPECT_EQ(count("SELECT SUM(MONTO_JUGADO) FROM JUGADAS WHERE CODIGO_VENDEDOR = '000101' AND NUMERO_TICKET = " +
                    std::to_string(second)), 400);
    // The room of 33 at 12 h is now full: 1400 from desk 02 plus 100 from this desk.
    EXPECT_EQ(count("SELECT VENDIDO FROM cupos WHERE FECHA = '20260310' AND CODIGO_LOTERIA = 'LA12' AND NUMERO = '33'"),
              1500);
    // Sold out: nothing accepted, no second result set.
    const Answer none = validate(*desk, newTicket(*desk), {record(kLotto12, "33", 10)}, 10);
    // With no room left, the total is 0 and there is no second set, so an empty answer differs
    // from a cut one by its set count.
    EXPECT_DOUBLE_EQ(none.number(0, 0, "TOTVENTA"), 0);
    EXPECT_EQ(none.sets.size(), 1u);
    // Neither the partial answer nor the refused sale left a trace in the totals.
    EXPECT_EQ(totalsOutOfStep(), 0);
}

TEST_P(ContractTest, MalformedPlaysAreRefusedAndNothingIsWritten) {
    const auto ticket = newTicket(*desk);
    // Counts all plays once, so the final check covers every case together.
    const std::int64_t before = count("SELECT COUNT(*) FROM JUGADAS");
    struct Case {
        std::string text;
        std::int64_t plays;
        int error;
    };
    // The ticket stays fixed while each case varies the text or the declared count. The first
    // three break the length of 11 characters per record (a six-digit amount making 23 characters
    // for 2 records, one record declared as 2, a 12-character record) and expect 50031. A
    // non-numeric draw field expects 50032, an unknown draw 50033, a number outside its draw's set
    // 50034, and a count of 0 expects 50030.
    const Case cases[] = {
        {record(kLotto12, "07", 100) + record(kLotto16, "07", 100000), 2, 50031}, // an amount that shifts the records
        {record(kLotto12, "07", 100), 2, 50031},
        {"0x2007 00100", 1, 50031},
        {"0x207 00100", 1, 50032},
        {record(999, "07", 100), 1, 50033},
        {record(kLotto12, "40", 100), 1, 50034},  // set 1 has 36 animals, 0 and 00
        {record(kTriple12, "12A", 100), 1, 50034},
        {record(kLotto12, "07", 100), 0, 50030},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // Called directly rather than through validate, so the declared count can disagree
            // with the records in the text.
            desk->call("RULET_TAQ_VALIDA_JUGADAS_250801", {kUser, ticket, std::int64_t{1}, c.plays, 100.0, c.text});
            ADD_FAILURE() << "accepted";
        } catch (const SqlError& e) {
            EXPECT_EQ(e.number, c.error) << e.what();
        }
    }
    // Only two of the six arguments: the call must fail, not run with defaults.
    EXPECT_THROW(desk->call("RULET_TAQ_VALIDA_JUGADAS_250801", {kUser, ticket}), SqlError);
    // No case wrote anything, not even the valid record that precedes the oversized one in the
    // first case.
    EXPECT_EQ(count("SELECT COUNT(*) FROM JUGADAS"), before);
}

TEST_P(ContractTest, ResultsMakeATicketPayableOnce) {
    const auto ticket = newTicket(*desk);
    // Stakes 100 on 0 at 12 h and 50 on 12 at 16 h. The record pads "0" to "0  ".
    ASSERT_DOUBLE_EQ(validate(*desk, ticket, {record(kLotto12, "0", 100), record(kLotto16, "12", 50)}, 150)
                         .number(0, 0, "TOTVENTA"), 150);
    const std::vector<Value> check = {kUser, ticket, "20260310"};
    const std::vector<Value> payment = {kUser, ticket, "20260310", "01", "01"};
    // SW is 1 while any draw of the ticket still lacks a result, and in that state payment is
    // refused.
    EXPECT_EQ(desk->call("MA_CHEQUEA_LOTERIAS_SIN_PREMIAR", check).integer(0, 0, "SW"), 1);
    EXPECT_THROW(desk->call("RULETAS_PAGAR_TICKET", payment), SqlError) << "draws without result";

    // A winning result for 12 h alone already marks the ticket 2, but SW stays 1 because 16 h has
    // no result yet.
    server.admin().postResult("20260310", "LA12", {"0"});
    EXPECT_EQ(statusOf(ticket), "2");
    EXPECT_EQ(desk->call("MA_CHEQUEA_LOTERIAS_SIN_PREMIAR", check).integer(0, 0, "SW"), 1);
    // The 16 h result, 13, loses the 50 on 12. With both results in, SW drops to 0.
    server.admin().postResult("20260310", "LA16", {"13"});
    EXPECT_EQ(desk->call("MA_CHEQUEA_LOTERIAS_SIN_PREMIAR", check).integer(0, 0, "SW"), 0);
    // The losing play adds no prize, so the sum is the single win.
    EXPECT_EQ(count("SELECT SUM(MONTO_PREMIO) FROM JUGADAS WHERE CODIGO_VENDEDOR = '000101' AND NUMERO_TICKET = " +
                    std::to_string(ticket)), 3000) << "30 times the stake on the 0";
    EXPECT_EQ(totalsOutOfStep(), 0);

    // Fixing the clock at 20:30 makes the payment time predictable for the detail checks below.
    server.clock().setFixed(at(2026, 3, 10, 20, 30));
    desk->call("RULETAS_PAGAR_TICKET", payment);
    EXPECT_EQ(statusOf(ticket), "3");
    // A second payment of the same ticket fails with 50053 rather than paying again.
    try {
        desk->call("RULETAS_PAGAR_TICKET", payment);
        FAIL() << "paid twice";
    } catch (const SqlError& e) {
        EXPECT_EQ(e.number, 50053);
    }
    // The detail's first set reports WRows 2 for this two-play ticket. The second set carries the
    // payment stamp, its clock part, the paying user and the machine name of the desk's terminal.
    const Answer detail = desk->call("RULETAS_SELECT_TICKET_0426", {"20260310", kUser, "01", ticket});
    EXPECT_EQ(detail.integer(0, 0, "WRows"), 2);
    EXPECT_EQ(detail.text(1, 0, "FHP"), "10/03/2026 20:30:00");
    EXPECT_EQ(detail.text(1, 0, "hS"), "20:30:00");
    EXPECT_EQ(detail.text(1, 0, "USUARIO"), kUser);
    EXPECT_EQ(detail.text(1, 0, "maquina"), "DESK-PC");
    EXPECT_EQ(detail.integer(2, 0, "num"), 37);
    // Once a ticket is paid, cancelling it is refused.
    EXPECT_THROW(desk->call("RULETAS_ANULAR_TICKET", {kUser, ticket}), SqlError) << "a paid ticket";
}

TEST_P(ContractTest, PaymentRefusalsTheWindowChecksToo) {
    // Demo history: desk 02's animal ticket of 7 March won on GRANJA PLUS 00 and was never paid;
    // with the house paying for 2 days it is expired, whatever the desk's own setting says.
    server.admin().execute("UPDATE usuarios_taquilla SET dias_caducacion = 30");
    server.admin().execute("UPDATE parametros SET dias_caducacion = 2");
    // The demo history must hold desk 02's winning ticket (status 2) of 7 March; the ASSERT stops
    // the test if it does not.
    const auto rs = server.admin().select("SELECT NUMERO_TICKET FROM JUGADAS WHERE FECHA_JUGADA = '20260307' AND "
                                          "CODIGO_USUARIO = '00010102' AND STATUS_TICKET = 2");
    ASSERT_FALSE(rs.rows.empty());
    const auto old = std::get<std::int64_t>(rs.rows[0][0]);
    try {
        // 7 March is 3 days before the clock's 10 March, past the 2-day limit, so the payment
        // fails with 50056.
        desk->call("RULETAS_PAGAR_TICKET", {demo::kUser2, old, "20260307", "01", "02"});
        FAIL() << "expired ticket paid";
    } catch (const SqlError& e) {
        EXPECT_EQ(e.number, 50056);
    }
    // The 9 March winner is 1 day old, inside the limit.
    const auto young = std::get<std::int64_t>(server.admin().select(
        "SELECT NUMERO_TICKET FROM JUGADAS WHERE FECHA_JUGADA = '20260309' AND CODIGO_USUARIO = '00010102' "
        "AND STATUS_TICKET = 2").rows.at(0).at(0));
    // Desk 01 pays the ticket that desk 02 sold; both desks belong to the same agency.
    EXPECT_NO_THROW(desk->call("RULETAS_PAGAR_TICKET", {demo::kUser2, young, "20260309", "01", "02"}))
        << "another desk of the agency pays it";
    // The second set of desk 01's cuadre for 10 March holds exactly one row, and its cajaventa is
    // "02", the value passed as the payment's last argument above.
    const Answer cuadre = desk->call("RULETAS_lista_cuadre", {kUser, "20260310", "20260310"});
    ASSERT_EQ(cuadre.sets.size(), 2u);
    EXPECT_EQ(cuadre.set(1).rows.size(), 1u);
    EXPECT_EQ(cuadre.text(1, 0, "cajaventa"), "02");
    // Another agency's desk cannot pay it.
    auto stranger = loggedIn(server, demo::kOtherUser, demo::kOtherPassword, "00000000009");
    EXPECT_THROW(stranger->call("RULETAS_PAGAR_TICKET", {demo::kUser2, young, "20260309", "01", "02"}), SqlError);
}

TEST_P(ContractTest, CancellationGivesTheRoomBackOnce) {
    const auto ticket = newTicket(*desk);
    // 1500 fills the whole room of 21 at 16 h, so the resale further down proves the room came
    // back.
    ASSERT_DOUBLE_EQ(validate(*desk, ticket, {record(kLotto16, "21", 1500)}, 1500).number(0, 0, "TOTVENTA"), 1500);
    const std::int64_t unknown = ticket + 1000;
    // Cancelling through MA_TAQ_ANULAR_0904 a number that was never recorded must not throw.
    desk->call("MA_TAQ_ANULAR_0904", {kUser, unknown}); // a sale in doubt that never reached the server
    desk->call("RULETAS_ANULAR_TICKET", {kUser, ticket});
    EXPECT_EQ(statusOf(ticket), "1");
    // The cancellation stamps FECHA_HORA_PAGO with the clock's 10:00 and MAQUINA_OPERACION with
    // the desk's machine on the ticket's single play.
    EXPECT_EQ(count("SELECT COUNT(*) FROM JUGADAS WHERE FECHA_HORA_PAGO = '10/03/2026 10:00:00' AND "
                    "MAQUINA_OPERACION = 'DESK-PC' AND NUMERO_TICKET = " + std::to_string(ticket)), 1);
    // A second cancellation fails with 50041.
    try {
        desk->call("RULETAS_ANULAR_TICKET", {kUser, ticket});
        FAIL() << "cancelled twice";
    } catch (const SqlError& e) {
        EXPECT_EQ(e.number, 50041);
    }
    // Snapshot of the four tables; the next two calls must change none of them.
    const auto before = books();
    // MA_TAQ_ANULAR_0904 on a ticket already cancelled, and on an unknown number, returns quietly
    // and writes nothing.
    desk->call("MA_TAQ_ANULAR_0904", {kUser, ticket});
    desk->call("MA_TAQ_ANULAR_0904", {kUser, unknown});
    EXPECT_EQ(books(), before) << "nothing changed";
    // Unlike MA_TAQ_ANULAR_0904, RULETAS_ANULAR_TICKET refuses an unknown number.
    EXPECT_THROW(desk->call("RULETAS_ANULAR_TICKET", {kUser, unknown}), SqlError);
    // The room is free again, and the totals no longer count the ticket.
    EXPECT_DOUBLE_EQ(validate(*desk, newTicket(*desk), {record(kLotto16, "21", 1500)}, 1500).number(0, 0, "TOTVENTA"),
                     1500);
    EXPECT_EQ(totalsOutOfStep(), 0);
    // Once a draw of the ticket has closed, no cancellation.
    const auto late = newTicket(*desk);
    // The late ticket has one play at 12 h and one at 16 h.
    validate(*desk, late, {record(kLotto12, "22", 10), record(kLotto16, "22", 10)}, 20);
    // At 11:55 the ticket's 12 h draw counts as closed while the 16 h one is still open; one
    // closed draw is enough to block the whole ticket.
    server.clock().setFixed(at(2026, 3, 10, 11, 55));
    EXPECT_THROW(desk->call("MA_TAQ_ANULAR_0904", {kUser, late}), SqlError);
    // The refused cancellation left the plays at status 0.
    EXPECT_EQ(statusOf(late), "0");
    // Nor for a ticket of another day.
    const auto yesterday = std::get<std::int64_t>(server.admin().select(
        "SELECT NUMERO_TICKET FROM JUGADAS WHERE FECHA_JUGADA = '20260309' AND CODIGO_USUARIO = '00010101' "
        "AND STATUS_TICKET <> 1").rows.at(0).at(0));
    // Desk 01's standing ticket of the day before cannot be cancelled today.
    EXPECT_THROW(desk->call("RULETAS_ANULAR_TICKET", {kUser, yesterday}), SqlError);
}

// SQLite's virtual-machine steps of everything a desk's connection runs: a statement that
// walks the day's plays costs steps in proportion to them, a keyed lookup a constant few.
class StepCounter {
public:
    // Registers onEnd for SQLITE_TRACE_PROFILE, which SQLite invokes as each statement on this
    // connection finishes, passing this object as context.
    explicit StepCounter(sqlite3* db) : db_(db) { sqlite3_trace_v2(db_, SQLITE_TRACE_PROFILE, &StepCounter::onEnd, this); }
    // Removes the callback so SQLite never calls back into a destroyed object. Copying is deleted
    // for the same reason: two copies would share one registration.
    ~StepCounter() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
    StepCounter(const StepCounter&) = delete;
    StepCounter& operator=(const StepCounter&) = delete;
    // Zeroes the count, runs the work, and returns the steps of every statement that finished
    // meanwhile on the traced connection. Statements on other connections are not seen.
    template <class F> std::int64_t of(F&& work) {
        steps_ = 0;
        work();
        return steps_;
    }

private:
    // Adds the finished statement's virtual-machine step count. Reset flag 1 zeroes the
    // statement's own counter, so a prepared statement run again is not counted twice.
    static int onEnd(unsigned, void* self, void* stmt, void*) {
        static_cast<StepCounter*>(self)->steps_ +=
            sqlite3_stmt_status(static_cast<sqlite3_stmt*>(stmt), SQLITE_STMTSTATUS_VM_STEP, 1);
        return 0;
    }
    sqlite3* db_;
    std::int64_t steps_ = 0;
};

TEST_P(ContractTest, ADayOfPlaysCostsTheProceduresNothing) {
    if (GetParam() != StoreKind::Sqlite) GTEST_SKIP() << "counts SQLite's own virtual-machine steps";
    // Only the desk's connection is traced, so each phase counts what the desk's own calls run.
    StepCounter counter(desk->db());
    // One round of a desk's work; the result goes to `draw`, a draw of its own each round.
    auto round = [&](int draw, const std::string& cod) {
        // Step counts keyed by phase name; both rounds fill the same keys so they can be compared
        // one by one.
        std::map<std::string, std::int64_t> steps;
        std::int64_t ticket = 0;
        steps["ticket number"] = counter.of([&] { ticket = newTicket(*desk); });
        // The middle play is on the round's own draw, so the morning and evening rounds do the
        // same work on different draws.
        const std::vector<std::string> plays = {record(kLotto16, "07", 10), record(draw, "08", 10),
                                                record(kTriple12, "123", 10)};
        steps["sale"] = counter.of([&] { EXPECT_DOUBLE_EQ(validate(*desk, ticket, plays, 30).number(0, 0, "TOTVENTA"), 30); });
        steps["listing"] = counter.of([&] { desk->call("A00_tickets_250801", {"20260310", kUser, ticket}); });
        steps["cancellation"] = counter.of([&] { desk->call("RULETAS_ANULAR_TICKET", {kUser, ticket}); });
        const auto winner = newTicket(*desk);
        // A stake of 10 on 15 at the round's draw. Posting 15 below makes it a winner to check and
        // pay.
        validate(*desk, winner, {record(draw, "15", 10)}, 10);
        // Posts on the desk's connection, the one the counter traces, so the prize pass is
        // measured too.
        steps["result"] = counter.of([&] { postDrawResult(desk->connection(), "20260310", cod, {"15"}); });
        steps["unprized check"] =
            counter.of([&] { desk->call("MA_CHEQUEA_LOTERIAS_SIN_PREMIAR", {kUser, winner, "20260310"}); });
        steps["payment"] =
            counter.of([&] { desk->call("RULETAS_PAGAR_TICKET", {kUser, winner, "20260310", "01", "01"}); });
        steps["detail"] = counter.of([&] { desk->call("RULETAS_SELECT_TICKET_0426", {"20260310", kUser, "01", winner}); });
        // The payment and cancellation windows' own lookups of a ticket.
        const std::string number = std::to_string(winner);
        // The two ad hoc SELECTs the desk's payment and cancellation windows run, timed like the
        // procedures, so a lookup that scans the day would show here too.
        steps["payment lookup"] = counter.of([&] {
            desk->run("SELECT FECHA_JUGADA, HORA_JUGADA, NUMERO_TICKET, CODIGO_LOTERIA, NUMERO, SIGNO, MONTO_JUGADO, "
                      "MONTO_PREMIO, FECHA_HORA_PAGO, SECUENCIA_JUGADA, STATUS_TICKET, GRUPOANIMAL, NUMERO_SERIAL, "
                      "rif_cliente, dbo.NewNumAnimal(GRUPOANIMAL, NUMERO) NUM, dbo.NewNumAnimal(GRUPOANIMAL, signo) NUM2 "
                      "FROM JUGADAS WHERE CODIGO_USUARIO = '00010101' AND NUMERO_TICKET = " + number);
        });
        steps["cancellation lookup"] = counter.of([&] {
            desk->run("SELECT DISTINCT Numero_ticket, codigo_loteria, fecha_jugada, hora_jugada, status_ticket, "
                      "codigo_USUARIO, dbo.CIERRE(codigo_loteria) CIERRE from jugadas WHERE FECHA_JUGADA = '20260310' "
                      "AND CODIGO_USUARIO = '00010101' AND Numero_Ticket = " + number);
        });
        return steps;
    };
    // The morning round uses draw 4, LA18, before the bulk insert.
    const auto morning = round(4, "LA18");
    // The day fills up: 20,000 plays of this desk and 20,000 of the other, on the same draws and
    // products, one ticket in four cancelled.
    for (const char* user : {demo::kUser1, demo::kUser2})
        server.admin().execute(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999) "
            "INSERT INTO JUGADAS (FECHA_JUGADA, HORA_JUGADA, CODIGO_USUARIO, CODIGO_VENDEDOR, NUMERO_TICKET, "
            "NUMERO_SERIAL, CODIGO_LOTERIA, GRUPO_LOTERIA, GRUPOLOT, GRUPOANIMAL, NUMERO, MONTO_JUGADO, "
            "STATUS_TICKET, SECUENCIA_JUGADA) "
            "SELECT '20260310', '0930', '" + std::string(user) + "', '000101', 50000 + i / 10 + " +
            (user == std::string(kUser) ? "0" : "10000") +
            ", 1, l.cod, p.grupo, l.producto, l.gra, printf('%02d', 1 + i % 6), 10, (i / 10) % 4 = 0, i % 10 + 1 "
            "FROM n JOIN loterias l ON l.numl = 3 + i % 3 JOIN productos p ON p.codigo = l.producto");
    // The evening round uses draw 5, LA20, after 40,000 more plays of the day. Each desk got 2,000
    // tickets of 10 plays (numbers 50000 + i / 10, desk 02's offset by 10000), spread over the
    // loterias rows with numl 3 to 5 and numbers 01 to 06. Every fourth ticket is marked
    // cancelled.
    const auto evening = round(5, "LA20");
    // Each phase must have run some statement, and in the evening it may cost at most a tenth
    // more. For example, 200 steps in the morning allow 220 in the evening, while a scan of the
    // 40,000 added rows would add tens of thousands.
    for (const auto& [name, before] : morning) {
        SCOPED_TRACE(name);
        EXPECT_GT(before, 0);
        EXPECT_LE(evening.at(name), before + before / 10) << "steps at the start of the day: " << before;
    }
}

// Syncs of the write-ahead log, counted by a file layer over the system's: the connections
// opened while it is in place write through it.
class LogSyncCounter {
public:
    // Copies the default VFS, renames it, and widens szOsFile so each file object holds a File
    // header followed by the real file. It swaps in open and registers the copy as the default, so
    // only connections opened after construction route through it.
    LogSyncCounter() : base_(sqlite3_vfs_find(nullptr)), vfs_(*base_) {
        vfs_.zName = "log-sync-counter";
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + base_->szOsFile;
        vfs_.pAppData = this;
        vfs_.xOpen = &LogSyncCounter::open;
        sqlite3_vfs_register(&vfs_, 1);
    }
    // Unregisters the layer. A connection still open through it would keep pointers into this
    // object, so the test declares its connection after the counter and closes it first.
    ~LogSyncCounter() { sqlite3_vfs_unregister(&vfs_); }
    LogSyncCounter(const LogSyncCounter&) = delete;
    LogSyncCounter& operator=(const LogSyncCounter&) = delete;
    int count() const { return syncs_; }

private:
    // Its first member must be the sqlite3_file header, so SQLite's file pointer can be cast to
    // File. The real file object lives in the bytes right after it, inside the space szOsFile
    // reserves.
    struct File {
        sqlite3_file base;
        LogSyncCounter* owner;
        bool log;
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };
    static File* of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
    static sqlite3_file* real(sqlite3_file* f) { return of(f)->real(); }
    static const sqlite3_io_methods& io(sqlite3_file* f) { return *real(f)->pMethods; }

    // Marks the file as log when SQLite opens it with SQLITE_OPEN_WAL, then opens the real file
    // through the base VFS into the trailing space. The forwarding methods are installed only if
    // the real open set its own; SQLite does not call xClose on a file whose pMethods is null, so
    // a failed open stays closed.
    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
        auto* self = static_cast<LogSyncCounter*>(vfs->pAppData);
        File* f = of(file);
        f->owner = self;
        f->log = (flags & SQLITE_OPEN_WAL) != 0;
        const int rc = self->base_->xOpen(self->base_, name, f->real(), flags, outFlags);
        f->base.pMethods = f->real()->pMethods ? &kMethods : nullptr;
        return rc;
    }
    static const sqlite3_io_methods kMethods;

    sqlite3_vfs* base_;
    sqlite3_vfs vfs_;
    // Atomic, because every connection opened through the layer increments it from whatever thread
    // syncs.
    std::atomic<int> syncs_{0};
};

// A version 3 method table that forwards each call to the real file. Only xSync adds to the count,
// and only for a log file.
const sqlite3_io_methods LogSyncCounter::kMethods = {
    3,
    [](sqlite3_file* f) { return io(f).xClose(real(f)); },
    [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return io(f).xRead(real(f), b, n, o); },
    [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) { return io(f).xWrite(real(f), b, n, o); },
    [](sqlite3_file* f, sqlite3_int64 n) { return io(f).xTruncate(real(f), n); },
    [](sqlite3_file* f, int flags) {
        if (of(f)->log) ++of(f)->owner->syncs_;
        return io(f).xSync(real(f), flags);
    },
    [](sqlite3_file* f, sqlite3_int64* n) { return io(f).xFileSize(real(f), n); },
    [](sqlite3_file* f, int l) { return io(f).xLock(real(f), l); },
    [](sqlite3_file* f, int l) { return io(f).xUnlock(real(f), l); },
    [](sqlite3_file* f, int* r) { return io(f).xCheckReservedLock(real(f), r); },
    [](sqlite3_file* f, int op, void* a) { return io(f).xFileControl(real(f), op, a); },
    [](sqlite3_file* f) { return io(f).xSectorSize(real(f)); },
    [](sqlite3_file* f) { return io(f).xDeviceCharacteristics(real(f)); },
    [](sqlite3_file* f, int i, int n, int w, void volatile** p) { return io(f).xShmMap(real(f), i, n, w, p); },
    [](sqlite3_file* f, int o, int n, int flags) { return io(f).xShmLock(real(f), o, n, flags); },
    [](sqlite3_file* f) { io(f).xShmBarrier(real(f)); },
    [](sqlite3_file* f, int d) { return io(f).xShmUnmap(real(f), d); },
    [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return io(f).xFetch(real(f), o, n, p); },
    [](sqlite3_file* f, sqlite3_int64 o, void* p) { return io(f).xUnfetch(real(f), o, p); },
};

// A ticket number's commit is not synced; the recording's is (and the log is synced as a whole,
// so the number is on disk with the ticket that carries it). The desk's own transaction syncs
// at its COMMIT as before.
TEST_P(ContractTest, OnlyTheRecordingWaitsForTheDisk) {
    if (GetParam() != StoreKind::Sqlite) GTEST_SKIP() << "counts the syncs of SQLite's write-ahead log";
    // Constructed before own, so own's files, its log included, open through the counter. The
    // fixture's desk connection was opened earlier and is not counted.
    const LogSyncCounter syncs;
    const auto own = loggedIn(server, kUser, demo::kPassword1, demo::kDiskSerial1);
    int before = syncs.count();
    const auto ticket = newTicket(*own);
    // Taking a number commits without syncing the log.
    EXPECT_EQ(syncs.count(), before) << "the number's commit";
    EXPECT_DOUBLE_EQ(validate(*own, ticket, {record(kLotto12, "07", 100)}, 100).number(0, 0, "TOTVENTA"), 100);
    // Recording the plays syncs the log at least once.
    EXPECT_GE(syncs.count(), before + 1) << "the recording's commit";

    // Every time, not only on the connection's first call.
    before = syncs.count();
    const auto next = newTicket(*own);
    EXPECT_EQ(syncs.count(), before) << "the next number's commit";
    validate(*own, next, {record(kLotto12, "08", 100)}, 100);
    EXPECT_GE(syncs.count(), before + 1) << "the next recording's commit";

    before = syncs.count();
    // Inside the desk's explicit transaction, the number's write waits for the desk's COMMIT,
    // which syncs like any commit.
    ASSERT_EQ(sqlite3_exec(own->db(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    newTicket(*own);
    EXPECT_EQ(syncs.count(), before);
    ASSERT_EQ(sqlite3_exec(own->db(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_GE(syncs.count(), before + 1) << "a number taken in the desk's transaction";
}

// PostgreSQL: the number's own commit does not wait for the disk, and nothing else is left so:
// the desk's later commits, and a number taken inside the desk's own transaction, stay synced.
TEST_P(ContractTest, ANumberLeavesTheDesksCommitsSynced) {
    if (GetParam() != StoreKind::Postgres) GTEST_SKIP() << "SQLite: OnlyTheRecordingWaitsForTheDisk";
    store::Connection& own = desk->connection();
    // Reads the session's synchronous_commit setting through the desk's own connection.
    auto level = [&] { return scalarText(own, "", "SELECT current_setting('synchronous_commit')"); };
    own.exec("SET synchronous_commit = on"); // as a house runs (the tests' cluster does without)
    const auto first = newTicket(*desk);
    // Whatever the number procedure sets for its own commit, the session reads "on" afterwards.
    EXPECT_EQ(level(), "on");
    own.begin();
    // Inside the open transaction the next number is simply first + 1, and the setting is
    // unchanged.
    EXPECT_EQ(newTicket(*desk), first + 1);
    EXPECT_EQ(level(), "on") << "inside the desk's transaction";
    own.commit();
    // After the commit, numbering continues at first + 2, so the number taken inside the
    // transaction stayed taken.
    EXPECT_EQ(newTicket(*desk), first + 2);
}

TEST_P(ContractTest, ARoomPlayedTwiceInATicketIsTakenTwice) {
    const auto ticket = newTicket(*desk);
    // 100 and 30 on 07 at 12 h draw on one room; the 50 at 16 h draws on another.
    EXPECT_DOUBLE_EQ(validate(*desk, ticket, {record(kLotto12, "07", 100), record(kLotto16, "07", 50),
                                              record(kLotto12, "07", 30)}, 180).number(0, 0, "TOTVENTA"), 180);
    // The room counts both 12 h plays, 100 + 30 = 130, not just the first or the last one.
    EXPECT_EQ(count("SELECT VENDIDO FROM cupos WHERE FECHA = '20260310' AND CODIGO_LOTERIA = 'LA12' AND NUMERO = '07'"),
              130);
    EXPECT_EQ(count("SELECT COUNT(*) FROM JUGADAS WHERE CODIGO_VENDEDOR = '000101' AND NUMERO_TICKET = " +
                    std::to_string(ticket)), 3);
    EXPECT_EQ(totalsOutOfStep(), 0);
}

TEST_P(ContractTest, ATripleWinsWhateverZerosItWasRecordedWith) {
    std::vector<std::int64_t> tickets;
    // Four triples: three spellings of five, and fifty.
    for (const char* number : {"5", "05", "005", "50"}) {
        tickets.push_back(newTicket(*desk));
        validate(*desk, tickets.back(), {record(kTriple12, number, 10)}, 10);
    }
    server.admin().postResult("20260310", "TZ12", {"005"});
    // "5", "05" and "005" all win (status 2) as the same number as "005"; "50" stays 0.
    EXPECT_EQ(statusOf(tickets[0]) + statusOf(tickets[1]) + statusOf(tickets[2]) + statusOf(tickets[3]), "2220");
}

TEST_P(ContractTest, ListingGroupsPlaysOfTheSameKindAmountAndDraws) {
    const auto ticket = newTicket(*desk);
    // 470 = 4 × 100 + 50 + 20.
    validate(*desk, ticket,
             {record(kLotto12, "05", 100), record(kLotto16, "05", 100), record(kLotto12, "00", 100),
              record(kLotto16, "00", 100), record(kLotto12, "09", 50), record(kTriple12, "123", 20)},
             470);
    const Answer a = desk->call("A00_tickets_250801", {"20260310", kUser, ticket});
    // Three rows. The four plays of 100 share kind, amount and the draw pair 2 and 3. The play of
    // 50 stands alone, and the triple is its own kind.
    ASSERT_EQ(a.set(0).rows.size(), 3u);
    EXPECT_EQ(a.text(0, 0, "Loterias"), "2*3*");
    // Numbers appear as NewNumAnimal renders them: "05" as 5, "00" as 38. Each number is followed
    // by a comma, as each draw is by "*".
    EXPECT_EQ(a.text(0, 0, "Numeros"), "5,38,");
    EXPECT_DOUBLE_EQ(a.number(0, 0, "Monto"), 100);
    // tipo is 1 for the set-1 plays and 3 for the triple below.
    EXPECT_EQ(a.integer(0, 0, "tipo"), 1);
    EXPECT_EQ(a.text(0, 1, "Loterias"), "2*");
    EXPECT_EQ(a.text(0, 1, "Numeros"), "9,");
    EXPECT_EQ(a.text(0, 2, "Loterias"), "47*");
    EXPECT_EQ(a.text(0, 2, "Numeros"), "123,");
    EXPECT_EQ(a.integer(0, 2, "tipo"), 3);
}

TEST_P(ContractTest, CatalogClockAndMessages) {
    const Answer settings = desk->call("RULET_TAQ_CARGA_TABLAS01_250801", {kUser, "25.08.03"});
    ASSERT_EQ(settings.sets.size(), 3u);
    EXPECT_EQ(settings.integer(0, 0, "CAJA"), 1);
    EXPECT_EQ(settings.integer(0, 0, "Dias_Caducacion"), 3);
    EXPECT_EQ(settings.integer(1, 0, "Minutos_Anulacion"), 10);
    EXPECT_EQ(settings.integer(2, 0, "maxlot"), 70);
    EXPECT_EQ(settings.integer(2, 0, "TMaxANI"), 74);
    EXPECT_EQ(settings.integer(2, 0, "TGrupani"), 5);
    // Six lists; each row is a single text whose fields are joined by ";;".
    const Answer lists = desk->call("RULET_TAQ_CARGA_TABLAS02_250801", {kUser});
    ASSERT_EQ(lists.sets.size(), 6u);
    EXPECT_EQ(lists.text(0, 0, "productos"), "1;;LOTTO ACTIVO;;1;;1956;;L");
    EXPECT_EQ(lists.text(1, 1, "Loterias"), "2;;1;;11:55;;1;;LA12;;LOTTO ACTIVO 12 PM;;1;;1234567;;LOTTO ACTIVO");
    EXPECT_EQ(lists.text(2, 37, "Animales"), "1;;38;;BALLENA;;00");
    EXPECT_EQ(lists.text(3, 2, "grupos"), "3;;3;;3;;TRIPLES;;1956;;I");
    EXPECT_EQ(lists.integer(4, 0, "grupo"), 1);
    EXPECT_EQ(lists.text(5, 0, "otr1"), "PAR.ANIMAL");
    // Upper bounds on the sizes of the product list and the group list.
    EXPECT_LE(lists.set(0).rows.size(), 100u);
    EXPECT_LE(lists.set(3).rows.size(), 13u);

    Answer ping = desk->call("RUL_PING_TIEMPO", {});
    EXPECT_EQ(ping.integer(0, 0, "SWEND"), 0);
    // fecha is the server's clock, not the machine's.
    EXPECT_EQ(std::get<DateTime>(ping.at(0, 0, "fecha")), at(2026, 3, 10, 10, 0));
    // With the stop flag set, the next ping reports SWEND 1.
    server.admin().setStopFlag(true);
    EXPECT_EQ(desk->call("RUL_PING_TIEMPO", {}).integer(0, 0, "SWEND"), 1);

    // Counts the agency's pending messages first, since the demo history may already hold some.
    const auto before = desk->call("AS_CONSULTAR_MENSAJES_BANCA", {demo::kAgency}).set(0).rows.size();
    const auto number = server.admin().sendMessage("..***** FIN DE JORNADA", demo::kAgency, at(2026, 3, 10, 10, 0));
    const Answer pending = desk->call("AS_CONSULTAR_MENSAJES_BANCA", {demo::kAgency});
    ASSERT_EQ(pending.set(0).rows.size(), before + 1);
    // The new message comes last, at index before, under the number sendMessage returned.
    EXPECT_EQ(pending.integer(0, before, "NUMERO_MENSAJE"), number);
    // The terminal marks the message read with its own UPDATE on the desk's connection, after
    // which the pending list shrinks back.
    desk->run(" UPDATE MENSAJES_BANCA_CONTROL SET STATUS_MENSAJE=1 WHERE NUMERO_MENSAJE = " + std::to_string(number) +
              " AND   CODIGO_vendedor = '000101'");
    EXPECT_EQ(desk->call("AS_CONSULTAR_MENSAJES_BANCA", {demo::kAgency}).set(0).rows.size(), before);
    // Another agency's messages are refused to this desk.
    EXPECT_THROW(desk->call("AS_CONSULTAR_MENSAJES_BANCA", {demo::kOtherAgency}), SqlError);
}

TEST_P(ContractTest, DailyTicketsDetailAndAccounting) {
    const Answer day = desk->call("RULETAS_SELECT_TICKETS", {"20260309", kUser});
    ASSERT_FALSE(day.set(0).rows.empty());
    std::set<std::int64_t> tickets;
    // Collects distinct ticket numbers, since one ticket's plays span several rows.
    for (std::size_t r = 0; r < day.set(0).rows.size(); ++r) tickets.insert(day.integer(0, r, "NUMERO_TICKET"));
    EXPECT_EQ(tickets.size(), 2u) << "a paid winner and a cancelled ticket";
    // The first row shows 300 staked and 6000 won.
    EXPECT_DOUBLE_EQ(day.number(0, 0, "Jugada"), 300);
    EXPECT_DOUBLE_EQ(day.number(0, 0, "premio"), 6000);

    const Answer cuadre = desk->call("RULETAS_lista_cuadre", {kUser, "20260309", "20260309"});
    // Rows of cancelled tickets (STATUS 1) must show no sale.
    for (std::size_t r = 0; r < cuadre.set(0).rows.size(); ++r)
        if (cuadre.integer(0, r, "STATUS") == 1) {
            EXPECT_DOUBLE_EQ(cuadre.number(0, r, "Jugada"), 0);
        }
    EXPECT_EQ(cuadre.set(1).rows.size(), 1u) << "desk 02's triple paid here";

    // Switches the desk's connection to the accounting database, where the next procedure lives.
    desk->use(kAccountingDatabase);
    const Answer books = desk->call("TALVO_CONTABILIDAD_ML_RULETAS_210728", {"202603", demo::kAgency, std::int64_t{1}});
    ASSERT_EQ(books.sets.size(), 2u);
    // SALDO of the first set, 1250, is the balance carried in.
    EXPECT_DOUBLE_EQ(books.number(0, 0, "SALDO"), 1250);
    EXPECT_EQ(books.integer(1, 0, "fecha"), 1);
    EXPECT_DOUBLE_EQ(books.number(1, 0, "VENTAS"), 800);
    EXPECT_EQ(books.text(1, 0, "COMENTARIOS"), "TRAMAL");
    // Running balance: previous + balance - entradas + salidas + otras.
    const double first = 1250 + (800 - 80 - 300) - 500 + 0 + 20 + 25;
    // 1250 + (800 − 80 − 300) − 500 + 0 + 20 + 25 = 1250 + 420 − 500 + 45 = 1215.
    EXPECT_DOUBLE_EQ(books.number(1, 0, "SALDO2"), first);
    // Another agency's books are refused.
    EXPECT_THROW(desk->call("TALVO_CONTABILIDAD_ML_RULETAS_210728", {"202603", demo::kOtherAgency, std::int64_t{1}}),
                 SqlError);
}

// The functions the terminal's own statements call, with the same answers (integers) on both stores.
TEST_P(ContractTest, TerminalFunctions) {
    Terminal house(server, true);
    struct Case {
        const char* expression;
        std::int64_t expected;
    };
    // NewNumAnimal trims its text (' 05 ' is 5) and maps per set: '00' is 38 in set 1 and '0' is
    // 73 in set 2, while a triple keeps its value; a NULL set or a non-number gives 0. FUNNUMLOT
    // ignores case and trailing spaces and gives 0 for an unknown code. At the 10:00 clock CIERRE
    // gives 1 for LA10 and for an unknown code, and 0 for LA16.
    const Case cases[] = {
        {"dbo.NewNumAnimal(1, '00')", 38},   {"dbo.NewNumAnimal(1, ' 05 ')", 5}, {"dbo.NewNumAnimal(3, '123')", 123},
        {"dbo.NewNumAnimal(2, '0')", 73},    {"dbo.NewNumAnimal(NULL, '05')", 0}, {"dbo.NewNumAnimal(1, 'X')", 0},
        {"dbo.FUNNUMLOT('LA12')", 2},        {"dbo.FUNNUMLOT('la12 ')", 2},     {"dbo.FUNNUMLOT('NADA')", 0},
        {"dbo.FunDesactivar('000101')", 0},  {"dbo.CIERRE('LA10')", 1},         {"dbo.CIERRE('LA16')", 0},
        {"dbo.CIERRE('NADA')", 1},
    };
    // The other agency's vendor is deactivated before the cases run; '000101' must still read 0.
    server.admin().setVendorDeactivated(demo::kOtherAgency, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        const Answer a = house.run(std::string("SELECT ") + c.expression + " AS v");
        // Each answer must be an integer on both stores, not a float or a text that would merely
        // compare equal.
        ASSERT_TRUE(std::holds_alternative<std::int64_t>(a.at(0, 0, "v")));
        EXPECT_EQ(a.integer(0, 0, "v"), c.expected);
    }
    // After the deactivation above, '000202' reads 1.
    EXPECT_EQ(house.run("SELECT dbo.FunDesactivar('000202') AS v").integer(0, 0, "v"), 1);
}

// The house's operations, on either store.
TEST_P(ContractTest, HouseOperations) {
    Admin& house = server.admin();
    // Sets 'room.1' to 900 and 'payout.1' to 35; their effects show in the sale and the prize
    // below.
    house.applyHouseSetting("room.1", "900");
    house.applyHouseSetting("payout.1", "35");
    // An unknown setting name and an unknown vendor both throw.
    EXPECT_THROW(house.applyHouseSetting("room.99", "1"), SqlError);
    EXPECT_THROW(house.setVendorStatus("999999", 2), SqlError);
    house.setClockSetting("offset 60");
    EXPECT_EQ(house.clockSetting(), "offset 60");
    const auto ticket = newTicket(*desk);
    // Of 1000 asked on 30 at 16 h only 900 fits, so the answer is cut to 900.
    EXPECT_DOUBLE_EQ(validate(*desk, ticket, {record(kLotto16, "30", 1000)}, 1000).number(0, 0, "TOTVENTA"), 900);
    // The house writes a play directly: ticket 9001 of desk 02, 40 on 31 at LA16.
    house.writePlay({"20260310", "1000", demo::kUser2, 9001, 1, "LA16", "31", "", 40, 0, 0, 1, ""});
    const ResultSet day = house.listTickets("20260310", demo::kAgency);
    std::map<std::int64_t, double> sold;
    for (const auto& row : day.rows) sold[std::get<std::int64_t>(row.at(1))] = std::get<double>(row.at(5));
    // The cut ticket wrote nothing, so listTickets has no row for it. Column 1 of each row is read
    // as the ticket number and column 5 as the amount sold.
    EXPECT_EQ(sold.count(ticket), 0u) << "the partial ticket was not recorded";
    EXPECT_DOUBLE_EQ(sold[9001], 40);
    try {
        // Posting at 10:00, before the 16 h draw has closed, fails with kResultBeforeClosing.
        house.postClosedResult("20260310", "LA16", {"30"}, at(2026, 3, 10, 10, 0));
        ADD_FAILURE() << "posted before its draw closed";
    } catch (const SqlError& e) {
        EXPECT_EQ(e.number, kResultBeforeClosing);
    }
    // At 16:00 the result is accepted, and codes lists the posted number first.
    EXPECT_EQ(house.postClosedResult("20260310", "LA16", {"31"}, at(2026, 3, 10, 16, 0)).codes.at(0).first, "31");
    // 40 × 35 = 1400 under the payout set above.
    EXPECT_DOUBLE_EQ(std::get<double>(house.select("SELECT MONTO_PREMIO FROM JUGADAS WHERE NUMERO_TICKET = 9001")
                                          .rows.at(0).at(0)),
                     1400) << "35 times the stake";
    house.setUserPassword(demo::kUser2, "nueva");
    house.resetMachineBinding(demo::kUser1);
    Terminal t(server, false);
    auto login = [&](const char* user, const char* password) {
        return t.call("RULET_CONTROL_LOGIN_TAQUILLA_250801", {std::int64_t{1}, user, password, "SERIAL-X", "25.08.03"});
    };
    // Set as "nueva", the password is accepted when typed as "NUEVA", and the old one no longer
    // is.
    EXPECT_EQ(login(demo::kUser2, "NUEVA").integer(0, 0, "CLAVE"), 1);
    EXPECT_EQ(login(demo::kUser2, demo::kPassword2).integer(0, 0, "CLAVE"), 0);
    // With its binding reset, desk 01 logging in from SERIAL-X gets SWSERIAl 0, as on a first
    // login.
    EXPECT_EQ(login(demo::kUser1, demo::kPassword1).integer(0, 0, "SWSERIAl"), 0) << "unbound";
}

// Eight desks' connections at once, as several front ends serve them: each sells on the same
// numbers (in another order every other desk), cancels every third of its tickets, and all try
// to pay one winning ticket and to cancel one sold ticket. The books then hold every invariant.
class ContractConcurrency : public ContractTest {};

TEST_P(ContractConcurrency, DesksSellingCancellingAndPayingAtOnceKeepTheBooks) {
    // The winner is 100 on 05 at draw 4, LA18, and the result is posted before the threads start,
    // so it is payable from the first moment.
    const auto winner = newTicket(*desk);
    ASSERT_DOUBLE_EQ(validate(*desk, winner, {record(4, "05", 100)}, 100).number(0, 0, "TOTVENTA"), 100);
    server.admin().postResult("20260310", "LA18", {"05"}); // draw 4
    const auto doomed = newTicket(*desk);
    // 500 on 21 at 16 h; every desk-01 thread tries to cancel it.
    ASSERT_DOUBLE_EQ(validate(*desk, doomed, {record(kLotto16, "21", 500)}, 500).number(0, 0, "TOTVENTA"), 500);

    const auto resent = newTicket(*desk); // sent by every connection of its desk at once

    std::vector<std::unique_ptr<Terminal>> desks;
    // Eight terminals alternate between desk 01 and desk 02, each logged in from its own desk's
    // disk, so each desk has four connections.
    for (int i = 0; i < 8; ++i) {
        const bool first = i % 2 == 0;
        desks.push_back(loggedIn(server, first ? demo::kUser1 : demo::kUser2, first ? demo::kPassword1 : demo::kPassword2,
                                 first ? demo::kDiskSerial1 : "00000000002"));
    }
    // Guards numbers, which both the threads and the waiting main thread read or write.
    std::mutex mutex;
    std::vector<std::int64_t> numbers;
    // Counts successful payments, successful recordings of the resent number, and threads that are
    // done.
    std::atomic<int> payments{0}, recordings{0}, finished{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            Terminal& t = *desks[static_cast<std::size_t>(i)];
            const std::string user = i % 2 == 0 ? demo::kUser1 : demo::kUser2;
            // All eight threads try to pay the winner; one may succeed, and the rest must get
            // 50053.
            try {
                t.call("RULETAS_PAGAR_TICKET", {demo::kUser1, winner, "20260310", "01", "01"});
                ++payments;
            } catch (const SqlError& e) {
                EXPECT_EQ(e.number, 50053) << e.what();
            }
            // The four desk-01 threads cancel doomed through MA_TAQ_ANULAR_0904, which must not
            // fail when another thread has already done it.
            try {
                if (user == demo::kUser1) t.call("MA_TAQ_ANULAR_0904", {user, doomed});
            } catch (const SqlError& e) {
                ADD_FAILURE() << e.what();
            }
            // The four desk-01 threads each record the one resent number; one records it, and the
            // others must get 50037.
            try {
                if (user == demo::kUser1) {
                    t.call("RULET_TAQ_VALIDA_JUGADAS_250801", {user, resent, std::int64_t{7}, std::int64_t{1}, 100.0,
                                                               record(5, "09", 100)});
                    ++recordings;
                }
            } catch (const SqlError& e) {
                EXPECT_EQ(e.number, 50037) << e.what();
            }
            // 250 on 17 at 16 h and 100 on 17 at 12 h. Odd threads send them in the other order,
            // so writes reach the two rooms in both orders.
            std::vector<std::string> plays = {record(kLotto16, "17", 250), record(kLotto12, "17", 100)};
            if (i % 2) std::swap(plays[0], plays[1]);
            // The try block is the loop body, so an error ends only that round, not the thread's
            // remaining rounds.
            for (int round = 0; round < 6; ++round) try {
                const auto n = t.call("SP_TAQ01_TICKET_DIGITAL", {user}).integer(0, 0, "ULTIMO_TICKET");
                {
                    std::lock_guard lock(mutex);
                    // The number is saved under the lock, both for the uniqueness check and for
                    // the main thread's wait.
                    numbers.push_back(n);
                }
                std::string text = plays[0] + plays[1];
                // Declares 350 for both records. A cut answer records nothing, so a result below
                // 350 means nothing was written for that number.
                const double got = t.call("RULET_TAQ_VALIDA_JUGADAS_250801",
                                          {user, n, std::int64_t{7}, std::int64_t{2}, 350.0, text})
                                       .number(0, 0, "TOTVENTA");
                EXPECT_LE(got, 350);
                // Only fully recorded tickets of rounds 1 and 4 are cancelled. 50003 is tolerated
                // for when the 12 h result is already posted.
                if (got == 350 && round % 3 == 1) try {
                    t.call("RULETAS_ANULAR_TICKET", {user, n});
                } catch (const SqlError& e) {
                    EXPECT_EQ(e.number, 50003) << "only a posted result stops it: " << e.what();
                }
            } catch (const SqlError& e) {
                ADD_FAILURE() << e.what();
            }
            ++finished;
        });
    }
    // The result of a draw the desks are selling, posted while they sell: every play it finds wins.
    while (true) {
        {
            // Waits until ten numbers have been taken, or all threads are done, so the result is
            // posted while sales are still running.
            std::lock_guard lock(mutex);
            if (numbers.size() >= 10 || finished == 8) break;
        }
        std::this_thread::yield();
    }
    // Posting 17 at 12 h while threads sell: every play on it must be found by the prize pass,
    // whichever side wins the race.
    server.admin().postResult("20260310", "LA12", {"17"});
    for (auto& t : threads) t.join();

    // Any play of 17 at 12 h, recorded before or after the posting, must carry a prize.
    EXPECT_EQ(count("SELECT COUNT(*) FROM JUGADAS WHERE FECHA_JUGADA = '20260310' AND CODIGO_LOTERIA = 'LA12' "
                    "AND NUMERO = '17' AND MONTO_PREMIO = 0"),
              0) << "a play recorded while the result was posted missed its prize";
    // Exactly one payment of the winner and exactly one recording of the resent number.
    EXPECT_EQ(payments.load(), 1) << "a ticket is paid once";
    EXPECT_EQ(recordings.load(), 1) << "a ticket is recorded once";
    EXPECT_EQ(statusOf(winner), "3");
    EXPECT_EQ(statusOf(doomed), "1");
    // Ticket numbers never repeat, across connections and across desks.
    EXPECT_EQ(std::set<std::int64_t>(numbers.begin(), numbers.end()).size(), numbers.size()) << "numbers never repeat";
    // The room sold of each number is what its standing plays hold, and never more than the room.
    const auto rooms = server.admin().select("SELECT CODIGO_LOTERIA, NUMERO, VENDIDO FROM cupos WHERE FECHA = '20260310'");
    for (const auto& row : rooms.rows) {
        const std::string draw = std::get<std::string>(row[0]), number = std::get<std::string>(row[1]);
        const auto standing = server.admin().select(
            "SELECT COALESCE(SUM(MONTO_JUGADO), 0) FROM JUGADAS WHERE FECHA_JUGADA = '20260310' AND CODIGO_LOTERIA = '" +
            draw + "' AND NUMERO = '" + number + "' AND STATUS_TICKET <> 1");
        const Value& sum = standing.rows.at(0).at(0);
        // The SUM may come back as an integer or a float, so both are read as double.
        const double held = std::holds_alternative<double>(sum) ? std::get<double>(sum)
                                                                 : static_cast<double>(std::get<std::int64_t>(sum));
        EXPECT_DOUBLE_EQ(std::get<double>(row[2]), held) << draw << " " << number;
        EXPECT_LE(held, 1500) << draw << " " << number;
    }
    EXPECT_EQ(totalsOutOfStep(), 0);
}

// Each suite runs once for every store in kBothStores.
INSTANTIATE_TEST_SUITE_P(Stores, ContractConcurrency, ::testing::ValuesIn(kBothStores), storeParamName);

INSTANTIATE_TEST_SUITE_P(Stores, ContractTest, ::testing::ValuesIn(kBothStores), storeParamName);

// The same calls on the same books answer with the same result sets on both stores: column
// names as spelled, value types (integer, float, text, date) and values.
TEST(BothStores, AnswerTheSameSets) {
    // Two servers on the same clock, one per store; their answers are compared call by call.
    Server sqlite{at(2026, 3, 10, 10, 0), StoreKind::Sqlite};
    Server postgres{at(2026, 3, 10, 10, 0), StoreKind::Postgres};
    if (!postgres.available()) GTEST_SKIP() << "PostgreSQL is not installed (Debian package postgresql): not tested here";
    // Turns each set into a header line of column names as spelled and one line per row, each
    // value tagged with its type. Dates render only as "date", so their values are not compared.
    auto render = [](const Answer& a) {
        std::vector<std::string> lines;
        for (const auto& rs : a.sets) {
            std::string head = "columns:";
            for (const auto& c : rs.columns) head += " " + c.name;
            lines.push_back(head);
            for (const auto& row : rs.rows) {
                std::string line;
                for (const auto& v : row) {
                    if (auto i = std::get_if<std::int64_t>(&v)) line += "int " + std::to_string(*i);
                    else if (auto d = std::get_if<double>(&v)) line += "float " + std::to_string(*d);
                    else if (auto t = std::get_if<std::string>(&v)) line += "text '" + *t + "'";
                    else if (std::holds_alternative<DateTime>(v)) line += "date";
                    else line += "NULL";
                    line += " | ";
                }
                lines.push_back(line);
            }
        }
        return lines;
    };
    struct Call {
        const char* procedure;
        std::vector<Value> values;
    };
    const std::int64_t paid = 9; // desk 01's paid winner of 9 March (demo history)
    // Every call runs on both stores in this order, and errors render as "error" plus the number,
    // so both stores must also fail the same way. The number and validation calls write, so the
    // order must match on both.
    const std::vector<Call> calls = {
        {"RULET_TAQ_CARGA_TABLAS01_250801", {kUser, "25.08.03"}},
        {"RULET_TAQ_CARGA_TABLAS02_250801", {kUser}},
        {"RUL_PING_TIEMPO", {}},
        {"AS_CONSULTAR_MENSAJES_BANCA", {demo::kAgency}},
        {"RULETAS_SELECT_TICKETS", {"20260309", kUser}},
        {"RULETAS_lista_cuadre", {kUser, "20260301", "20260310"}},
        {"RULETAS_SELECT_TICKET_0426", {"20260309", kUser, "01", paid}},
        {"MA_CHEQUEA_LOTERIAS_SIN_PREMIAR", {kUser, paid, "20260309"}},
        {"A00_tickets_250801", {"20260309", kUser, paid}},
        {"SP_TAQ01_TICKET_DIGITAL", {kUser}},
        {"RULET_TAQ_VALIDA_JUGADAS_250801", {kUser, std::int64_t{1}, std::int64_t{1}, std::int64_t{1}, 10.0, record(3, "07", 10)}},
        {"RULET_CONTROL_LOGIN_TAQUILLA_250801", {std::int64_t{1}, kUser, demo::kPassword1, demo::kDiskSerial1, "25.08.03"}},
    };
    auto lite = loggedIn(sqlite, kUser, demo::kPassword1, demo::kDiskSerial1);
    auto pg = loggedIn(postgres, kUser, demo::kPassword1, demo::kDiskSerial1);
    for (const auto& c : calls) {
        SCOPED_TRACE(c.procedure);
        std::vector<std::string> a, b;
        try {
            a = render(lite->call(c.procedure, c.values));
        } catch (const SqlError& e) {
            a = {"error " + std::to_string(e.number)};
        }
        try {
            b = render(pg->call(c.procedure, c.values));
        } catch (const SqlError& e) {
            b = {"error " + std::to_string(e.number)};
        }
        // PostgreSQL's lines are compared with SQLite's.
        EXPECT_EQ(b, a);
    }
    lite->use(kAccountingDatabase);
    pg->use(kAccountingDatabase);
    const std::vector<Value> books = {"202603", demo::kAgency, std::int64_t{1}};
    EXPECT_EQ(render(pg->call("TALVO_CONTABILIDAD_ML_RULETAS_210728", books)),
              render(lite->call("TALVO_CONTABILIDAD_ML_RULETAS_210728", books)));
}

// A connection that only says which store it is on and whether a transaction is open.
class DialectOnly : public store::Connection {
public:
    // Answers only the dialect and whether a transaction is open. Every other operation does
    // nothing and prepare yields null, so retriedOnConflict can be tested without a store.
    DialectOnly(store::Dialect dialect, bool open) : dialect_(dialect), open_(open) {}
    store::Dialect dialect() const override { return dialect_; }
    const std::string& database() const override { return name_; }
    std::unique_ptr<store::Statement> prepare(std::string_view) override { return nullptr; }
    void exec(std::string_view) override {}
    void begin() override {}
    void commit() override {}
    void rollback() override {}
    bool inTransaction() const override { return open_; }
    void setSessionValue(const std::string&, const std::string&) override {}
    void interrupt() override {}

private:
    store::Dialect dialect_;
    bool open_;
    std::string name_ = "RULET";
};

// A rule's own transaction chosen as a deadlock victim on PostgreSQL runs again, a few times;
// any other failure, one inside a session's transaction, or one on SQLite goes back at once.
TEST(RetriedOnConflict, OnlyDeadlockVictimsOfTheRulesOwnTransactionRunAgain) {
    struct Case {
        store::Dialect dialect;
        bool inTransaction;
        int error;
        int failures;     // the work fails this many times, then succeeds
        int expectedRuns; // ... and runs this many times
        bool succeeds;
    };
    // On PostgreSQL outside a transaction, error 1205 twice then success runs 3 times, and 9
    // failures stop after 5 runs with the error. 2627 runs once. Inside a transaction, or on
    // SQLite, 1205 also runs once.
    const Case cases[] = {
        {store::Dialect::Postgres, false, 1205, 2, 3, true},  {store::Dialect::Postgres, false, 1205, 9, 5, false},
        {store::Dialect::Postgres, false, 2627, 1, 1, false}, {store::Dialect::Postgres, true, 1205, 1, 1, false},
        {store::Dialect::Sqlite, false, 1205, 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.error) + " x" + std::to_string(c.failures));
        DialectOnly db(c.dialect, c.inTransaction);
        int runs = 0;
        // The work fails on its first c.failures runs, then returns 7; runs counts every call.
        auto work = [&] {
            if (++runs <= c.failures) throw SqlError(c.error, "conflict");
            return 7;
        };
        if (c.succeeds) EXPECT_EQ(retriedOnConflict(db, work), 7);
        else EXPECT_THROW(retriedOnConflict(db, work), SqlError);
        // The run count pins both the retry limit and the cases that must not be retried.
        EXPECT_EQ(runs, c.expectedRuns);
    }
}

TEST(Password, Pbkdf2Sha256KnownVectorAndStoredHashes) {
    // RFC 7914, section 11: PBKDF2-HMAC-SHA256("passwd", "salt", 1, 64).
    const auto key = pbkdf2Sha256("passwd", "salt", 1, 64);
    const unsigned char expected[] = {0x55, 0xac, 0x04, 0x6e, 0x56, 0xe3, 0x08, 0x9f, 0xec, 0x16, 0x91, 0xc2, 0x25,
                                      0x44, 0xb6, 0x05, 0xf9, 0x41, 0x85, 0x21, 0x6d, 0xde, 0x04, 0x65, 0xe6, 0x8b,
                                      0x9d, 0x57, 0xc2, 0x0d, 0xac, 0xbc, 0x49, 0xca, 0x9c, 0xcc, 0xf1, 0x79, 0xb6,
                                      0x45, 0x99, 0x16, 0x64, 0xb3, 0x9d, 0x77, 0xef, 0x31, 0x7c, 0x71, 0xb8, 0x45,
                                      0xb1, 0xe3, 0x0b, 0xd5, 0x09, 0x11, 0x20, 0x41, 0xd3, 0xa1, 0x97, 0x83};
    EXPECT_EQ(key, std::vector<std::uint8_t>(std::begin(expected), std::end(expected)));
    // Hashes with 1000 iterations; the stored text must not contain the password itself.
    const std::string stored = hashPassword("CLAVE01", 1000);
    EXPECT_EQ(stored.find("CLAVE01"), std::string::npos);
    // Two hashes of the same password differ, so each carries its own random salt.
    EXPECT_NE(stored, hashPassword("CLAVE01", 1000)) << "salted";
    EXPECT_TRUE(verifyPassword("CLAVE01", stored));
    EXPECT_FALSE(verifyPassword("CLAVE02", stored));
    // A password stored as plain text is not accepted as a hash.
    EXPECT_FALSE(verifyPassword("CLAVE01", "CLAVE01"));
}

TEST(Password, HashesStoredBeforeTheLibraryKeepVerifying) {
    // Written by the server's own SHA-256/PBKDF2 before hashing moved to libcrypto: one with a
    // fixed salt, one as hashPassword() stored it (random salt), both 100 000 iterations.
    const std::string fixedSalt = "pbkdf2-sha256$100000$5a656e7461766f2d73616c742d303121$"
                                  "f952db6530c54c2ee2ff9917e510b8a2e8be1fae33e6b2c66a9c5721f10e4493";
    const std::string stored = "pbkdf2-sha256$100000$09a50bd48b476005001f45dae019d60f$"
                               "7f5f8be95c1ee5464b214835c54c5a61d0502741dc81c7211135bc6fb10ce334";
    // Both hashes must verify the right password and refuse both another password and the
    // lower-case form.
    for (const auto& hash : {fixedSalt, stored}) {
        EXPECT_TRUE(verifyPassword("CLAVE01", hash)) << hash;
        EXPECT_FALSE(verifyPassword("CLAVE02", hash)) << hash;
        EXPECT_FALSE(verifyPassword("clave01", hash)) << "the terminal upper-cases; the hash does not";
    }
    // Damaged stored texts never verify (and never throw).
    for (const std::string bad : {"pbkdf2-sha256$0$00$00", "pbkdf2-sha256$x$00$00", "pbkdf2-sha256$1$zz$00",
                                  "pbkdf2-sha256$1$00$0", "pbkdf2-sha256$1$00$", "pbkdf2-sha256$99999999999$00$00"})
        EXPECT_FALSE(verifyPassword("CLAVE01", bad)) << bad;
    // secureRandomBytes returns the length asked for, and two draws of 16 bytes differ.
    EXPECT_EQ(secureRandomBytes(16).size(), 16u);
    EXPECT_NE(secureRandomBytes(16), secureRandomBytes(16));
}

} // namespace
} // namespace banca::testing
