// Round trips of `{call P(?)}` through unixODBC + FreeTDS on loopback: the server (P reads
// one row from a SQLite table) beside a canned-answer responder that does no work at all
// (the floor of the client path), for 1, 4 and 16 concurrent clients. Then TLS: the time of a
// whole login (connect, PRELOGIN, handshake, LOGIN7) and of a call, encrypted beside clear.
//   tds_bench        everything
//   tds_bench tls    only the TLS figures

#include "../../tests/tds/odbc_client.h"
#include "../../tests/tds/sqlite_session.h"

#include "banca/server.h"
#include "banca/tds/messages.h"
#include "banca/tds/tokens.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace testing_tds;
using namespace banca::tds;
using Clock = std::chrono::steady_clock;

namespace {

// ---------------------------------------------------------------- the floor

class CannedResponder {
public:
    // Binds loopback port 0 so the kernel picks a free port, read back with getsockname; the
    // answers are built before the accept thread starts, so serving threads only read them.
    CannedResponder() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 64);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        buildAnswers();
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    // shutdown makes the blocking accept fail, so acceptLoop returns and can be joined; client
    // threads end when their peer closes and recv returns fewer than 8 bytes.
    ~CannedResponder() {
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        ::close(listener_);
        for (auto& t : clients_)
            t.join();
    }
    std::uint16_t port() const { return port_; }

private:
    // Pre-encodes every reply as complete packets: a login answer (database, collation, login ack,
    // packet size, done), the prelogin reply, a call answer with one row "uno", count 1 and return
    // status 0, and a bare DONE for any other request.
    void buildAnswers() {
        TokenWriter login;
        login.envChange(EnvChange::Database, "BANCA", "master");
        login.envChangeBytes(EnvChange::Collation, serverCollation(), {});
        login.loginAck(0x74000004, "canned");
        login.envChange(EnvChange::PacketSize, "4096", "4096");
        login.done(DoneToken::Done, 0, 0, 0);
        appendPackets(login_, login.bytes(), 4096, 1);
        appendPackets(prelogin_, preloginReply(), 4096, 1);
        TokenWriter call;
        banca::ResultSet rs;
        rs.columns = {{"nombre", banca::SqlType::Auto}};
        rs.rows = {{std::string("uno")}};
        call.resultSet(rs);
        call.done(DoneToken::DoneInProc, done::more | done::count, 0xC1, 1);
        call.returnStatus(0);
        call.done(DoneToken::DoneProc, 0, 0, 0);
        appendPackets(call_, call.bytes(), 4096, 1);
        TokenWriter other;
        other.done(DoneToken::Done, 0, 0, 0);
        appendPackets(other_, other.bytes(), 4096, 1);
    }
    // One thread per accepted connection; TCP_NODELAY keeps small replies from being held back.
    // clients_ is only touched here until the destructor has joined this thread.
    void acceptLoop() {
        while (true) {
            int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0)
                return;
            int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            clients_.emplace_back([this, fd] { serve(fd); });
        }
    }
    // Request content is never parsed: the 8-byte header's big-endian length at bytes 2–3 includes
    // the header, so 0x0030 means 48 bytes and 40 payload bytes are read and discarded.
    void serve(int fd) {
        std::uint8_t head[8];
        std::vector<std::uint8_t> payload(65536);
        while (::recv(fd, head, 8, MSG_WAITALL) == 8) {
            std::size_t length = (head[2] << 8) | head[3];
            if (length > 8 && ::recv(fd, payload.data(), length - 8, MSG_WAITALL) != static_cast<ssize_t>(length - 8))
                break;
            // Replies only when status bit 0 is set, so a request split over several packets is
            // answered once, on its last packet.
            if (!(head[1] & 1))
                continue;
            // The type byte picks the reply: 0x12 gets prelogin_, 0x10 login_, 0x03 call_, any
            // other type other_.
            const Bytes& answer = head[0] == 0x12 ? prelogin_ : head[0] == 0x10 ? login_ : head[0] == 0x03 ? call_ : other_;
            ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
        ::close(fd);
    }
    int listener_;
    std::uint16_t port_;
    Bytes prelogin_, login_, call_, other_;
    std::thread acceptor_;
    std::vector<std::thread> clients_;
};

// ---------------------------------------------------------------- measuring

struct Figures {
    // Calls per second of the requested duration, summed over all clients.
    double callsPerSecond;
    double medianMs;
};

// Each client thread connects first, counts itself ready and spins on go, so logins are outside
// the timing and all clients start calling together.
Figures measure(std::uint16_t port, int clients, std::chrono::milliseconds duration,
                const std::string& encryption = "") {
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            OdbcConnection c(odbcConnectionString(port, "BANCA", "taquilla", "clave") + encryption);
            ++ready;
            while (!go)
                std::this_thread::yield();
            auto end = Clock::now() + duration;
            auto& mine = latencies[static_cast<std::size_t>(i)];
            // k cycles the parameter through 1..100, every one an existing id in table t.
            for (std::int32_t k = 0; Clock::now() < end; ++k) {
                auto t0 = Clock::now();
                c.execute("{call P(?)}", {{SQL_INTEGER, std::int32_t{1 + k % 100}}});
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
        });
    }
    // The main thread releases the clients only after all of them have connected.
    while (ready < clients)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    go = true;
    for (auto& t : threads)
        t.join();
    std::vector<double> all;
    // Latencies of all clients are pooled, so the median is across every call of every client.
    for (auto& l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    double seconds = std::chrono::duration<double>(duration).count();
    // Throughput divides by the requested duration, not the measured one, though the last call of
    // each client can end after it: 6000 calls in 3 s gives 2000 per second.
    return {all.size() / seconds, all.empty() ? 0 : all[all.size() / 2]};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// TLS beside clear, measured in turns so that both see the same machine (it is shared): logins
// (SQLDriverConnect: TCP, PRELOGIN, TLS handshake, LOGIN7) and calls on open connections.
void tlsFigures(std::uint16_t port) {
    // One connection-string option with its login and call samples.
    struct Mode {
        const char* name;
        std::string encryption;
        std::vector<double> loginMs, callMs;
    };
    Mode modes[] = {{"clear (Encryption=off)", "Encryption=off;", {}, {}},
                    {"login only (Encryption=request)", "Encryption=request;", {}, {}},
                    {"TLS 1.2 (Encryption=require)", "Encryption=require;", {}, {}}};
    auto since = [](Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); };
    // Sixty rounds, each timing one login per mode in turn; each connection closes at the end of
    // its iteration, before the next mode connects.
    for (int round = 0; round < 60; ++round)
        for (Mode& m : modes) {
            auto t0 = Clock::now();
            OdbcConnection c(odbcConnectionString(port, "BANCA", "taquilla", "clave") + m.encryption);
            m.loginMs.push_back(since(t0));
        }
    // One open connection per mode, in the same order, so open[i] matches modes[i].
    std::vector<std::unique_ptr<OdbcConnection>> open;
    for (Mode& m : modes)
        open.push_back(std::make_unique<OdbcConnection>(odbcConnectionString(port, "BANCA", "taquilla", "clave") +
                                                        m.encryption));
    // For four seconds each round issues one call on every connection in turn.
    auto end = Clock::now() + std::chrono::seconds(4);
    for (std::int32_t k = 0; Clock::now() < end; ++k)
        for (std::size_t i = 0; i < open.size(); ++i) {
            auto t0 = Clock::now();
            open[i]->execute("{call P(?)}", {{SQL_INTEGER, std::int32_t{1 + k % 100}}});
            modes[i].callMs.push_back(since(t0));
        }
    std::printf("\nTLS: FreeTDS against the server with a certificate (EC P-256), loopback, in turns\n");
    std::printf("%-34s | %16s %8s | %16s %8s\n", "connection", "login median ms", "ratio", "call median ms",
                "ratio");
    // Ratios are relative to the clear mode, modes[0].
    const double clearLogin = median(modes[0].loginMs), clearCall = median(modes[0].callMs);
    for (Mode& m : modes) {
        double login = median(m.loginMs), call = median(m.callMs);
        std::printf("%-34s | %16.3f %7.2fx | %16.4f %7.2fx\n", m.name, login, login / clearLogin, call,
                    call / clearCall);
    }
    // Throughput under four concurrent clients, with the require option and then with the off
    // option.
    auto four = measure(port, 4, std::chrono::seconds(2), modes[2].encryption);
    auto fourClear = measure(port, 4, std::chrono::seconds(2), modes[0].encryption);
    std::printf("4 clients {call P(?)}: TLS %.0f calls/s, median %.3f ms; clear %.0f calls/s, median %.3f ms\n",
                four.callsPerSecond, four.medianMs, fourClear.callsPerSecond, fourClear.medianMs);
}

} // namespace

int main(int argc, char** argv) {
    const bool onlyTls = argc > 1 && std::string(argv[1]) == "tls";
    namespace fs = std::filesystem;
    // The process id in the folder name keeps concurrent runs apart.
    fs::path dir = fs::temp_directory_path() / ("tds-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        sqlite3* db = nullptr;
        sqlite3_open((dir / "BANCA.sqlite").c_str(), &db);
        // Fills t with ids 1 to 100 and names "nombre 1" to "nombre 100", the range the callers'
        // parameters cover.
        sqlite3_exec(db,
                     "create table t (id integer primary key, nombre text);"
                     "with recursive c(x) as (select 1 union all select x + 1 from c where x < 100) "
                     "insert into t select x, 'nombre ' || x from c;",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    auto sessions = std::make_shared<SqliteSessionsConfig>();
    sessions->directory = dir.string();
    // Procedure P reads its first parameter as a 64-bit integer (std::get throws if it holds
    // another type) and returns the matching names as one result set with status 0.
    sessions->procedures["P"] = [](sqlite3* db, const std::vector<banca::Param>& p, const std::atomic<bool>&) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "select nombre from t where id = ?", -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, std::get<std::int64_t>(p.at(0).value));
        banca::ResultSet rs;
        rs.columns = {{"nombre", banca::SqlType::Auto}};
        while (sqlite3_step(st) == SQLITE_ROW)
            rs.rows.push_back({std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))});
        sqlite3_finalize(st);
        banca::Outcome o;
        o.items.emplace_back(std::move(rs));
        o.returnStatus = 0;
        return o;
    };
    banca::ServerConfig config;
    // Port 0 lets the server pick a free port, read back with server.port().
    config.port = 0;
    config.verbosity = 0;
    config.tls = banca::tds::demoTlsSettings(dir.string());
    banca::Server server(config, sqliteSessions(sessions));
    server.start();
    // The tls argument measures only the TLS figures, then stops the server and removes the
    // folder.
    if (onlyTls) {
        tlsFigures(server.port());
        server.stop();
        fs::remove_all(dir);
        return 0;
    }
    CannedResponder floor;

    std::printf("{call P(?)} through unixODBC + FreeTDS on loopback, 3 s per figure\n");
    std::printf("%8s | %14s %12s | %14s %12s | %s\n", "clients", "server calls/s", "median ms", "floor calls/s",
                "median ms", "ratio");
    // For each client count the server and the canned responder are measured back to back; the
    // ratio of medians is 0 if the floor median is 0.
    for (int clients : {1, 4, 16}) {
        auto s = measure(server.port(), clients, std::chrono::seconds(3), "Encryption=off;");
        auto f = measure(floor.port(), clients, std::chrono::seconds(3), "Encryption=off;");
        std::printf("%8d | %14.0f %12.3f | %14.0f %12.3f | %.2fx\n", clients, s.callsPerSecond, s.medianMs,
                    f.callsPerSecond, f.medianMs, f.medianMs > 0 ? s.medianMs / f.medianMs : 0.0);
    }
    tlsFigures(server.port());
    server.stop();
    fs::remove_all(dir);
}
