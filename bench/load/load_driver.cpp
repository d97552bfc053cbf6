/*
 * Runs a load test of the sale path. It sets up a store and its desk users, can pre-fill the day's
 * books, and serves them either from an embedded central or from front ends in child processes.
 * One LoadTerminal per desk logs in and sells its tickets on its own thread, while LostAnswers,
 * FlakyFiles and ServerFaults inject failures. Afterwards it gathers latencies and CPU figures and
 * can time a full restart and a mass reconnection. It then settles each desk's journal of tickets
 * in doubt and checks invariants between the printed tickets and JUGADAS, cupos and acumULADOS;
 * describe turns the result into a text report.
 */
#include "load_driver.h"
#include "front_end.h"
#include "headless_login.h"
#include "headless_screen.h"

#include "support/terminal_fixture.h"

#include "banca/engine/store.h"

#include "catalog/catalog.h"
#include "connection/formats.h"
#include "connection/gateway.h"
#include "connection/terminal.h"
#include "connection/terminal_links.h"
#include "platform/fake_clock.h"
#include "platform/fake_platform.h"
#include "platform/files.h"
#include "sale/sale_journal.h"
#include "sale/submission_flow.h"
#include "zentavo_version.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <tuple>

namespace zentavo::load {

namespace {

using testsupport::EmbeddedCentral;
using testsupport::TerminalFixture;
namespace demo = banca::contract::demo;

// FlakyFiles compares opened names with this one. collectPrinted later reads the same ticket as
// TICKET.TXT in the desk's own folder.
const QString TicketFile = QStringLiteral("C:/TICKET.TXT");
const QString PrintedLog = QStringLiteral("printed.txt");
// Appended after each ticket in a desk's printed log; readPrinted splits the log into tickets on
// this line.
const QString TicketEnd = QStringLiteral("=== end of ticket");

struct CpuTime {
    // -1 marks a time that could not be read.
    double user = -1, system = -1;
};

// CPU time a process has spent so far in user and system mode, from the kernel's accounting
// (negative when it cannot be read).
CpuTime cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // A blank or ')' inside the command name would shift the fields, so parsing starts after the
    // last ')'. The text two characters on begins with field 3 (the state), which makes fields 14
    // and 15 utime and stime, in clock ticks.
    const auto close = text.rfind(')'); // the command name may hold blanks
    // When the process is gone, the read leaves text empty and the defaults of -1 are returned.
    if (close == std::string::npos) return {};
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    // Ticks are turned into seconds by the kernel's tick rate: 250 ticks at 100 per second are 2.5
    // s.
    const auto tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    return {static_cast<double>(utime) / tick, static_cast<double>(stime) / tick};
}

class SeededRandom : public RandomSource {
public:
    explicit SeededRandom(unsigned seed) : engine_(seed) {}
    // Both ends are inclusive: between(1, 6) yields 1 to 6.
    int between(int low, int high) override { return std::uniform_int_distribution<int>(low, high)(engine_); }

private:
    std::mt19937 engine_;
};

// The desk's clock: its pauses (between reconnection attempts) last a tenth of their time, so
// that a desk whose link is down neither spins nor waits whole seconds.
class ShortPauses : public FakeClock {
public:
    using FakeClock::FakeClock;
    // Fake time advances by the whole duration while real time sleeps a tenth of it: a 2000 ms
    // wait costs 200 ms.
    void wait(std::chrono::milliseconds duration) override {
        FakeClock::wait(duration);
        std::this_thread::sleep_for(duration / 10);
    }
};

// The desk's files, where the ticket file cannot be opened now and then.
class FlakyFiles : public LocalFiles {
public:
    FlakyFiles(const PathMap& paths, int perMille, unsigned seed) : LocalFiles(paths), perMille_(perMille), engine_(seed) {}
    std::unique_ptr<TextOutput> openForOutput(const QString& name) override {
        // Only opens of the ticket file can fail. perMille is out of 1000, so with 5 about one
        // open in 200 fails.
        if (name == TicketFile && std::uniform_int_distribution<int>(1, 1000)(engine_) <= perMille_) {
            ++failures;
            // The null return stands for an open that failed, and `failures` counts it for the
            // report.
            return nullptr;
        }
        return LocalFiles::openForOutput(name);
    }
    int failures = 0;

private:
    int perMille_;
    std::mt19937 engine_;
};

// The server records the ticket and commits, then now and then the answer is lost.
class LostAnswers {
public:
    LostAnswers(banca::Registry& registry, int perMille, unsigned seed)
        : registry_(registry), perMille_(perMille), engine_(seed) {
        // The registered procedure is copied first, so the wrapper can call it and the destructor
        // can put it back.
        original_ = *registry.findProcedure(Validation, "");
        // At a rate of zero the wrapper is never installed, and the destructor just re-registers
        // the same procedure.
        if (perMille_ > 0)
            registry.addProcedure(Validation, [this](banca::CallContext& ctx, std::span<const banca::Param> params) {
                // The original procedure runs, and records the ticket, before the loss is drawn.
                // The desk therefore gets SqlError 10054 only for a sale the store already holds.
                const int status = original_(ctx, params);
                if (lose()) throw banca::SqlError(10054, "The connection was reset after the commit.", 20);
                return status;
            });
    }
    // The original procedure is put back at destruction. runLoad keeps this object until it
    // returns, after every desk thread has joined.
    ~LostAnswers() { registry_.addProcedure(Validation, original_); }
    LostAnswers(const LostAnswers&) = delete;
    LostAnswers& operator=(const LostAnswers&) = delete;

    int lost() const {
        const std::lock_guard lock(mutex_);
        return lost_;
    }

private:
    bool lose() {
        // Many desk threads call the wrapper at once, and the mutex guards both the random engine
        // and the count.
        const std::lock_guard lock(mutex_);
        const bool now = std::uniform_int_distribution<int>(1, 1000)(engine_) <= perMille_;
        lost_ += now ? 1 : 0;
        return now;
    }
    static constexpr const char* Validation = "RULET_TAQ_VALIDA_JUGADAS_250801";
    banca::Registry& registry_;
    banca::Procedure original_;
    int perMille_;
    mutable std::mutex mutex_;
    std::mt19937 engine_;
    int lost_ = 0;
};

// Kills and freezes a front end (one at random) at random moments while the desks sell: each
// kind of fault on its own schedule, the waits between them drawn around the mean (the first kill
// at half the tickets at the latest); and once, when a third of the tickets have been sent, the
// database restarted under the front ends.
class ServerFaults {
public:
    // The engine is seeded from the run's seed mixed with a constant, so its draws differ from the
    // desks' yet repeat for a given seed. thread_ is declared last, so run() starts only after
    // every other member is initialised.
    ServerFaults(const std::vector<FrontEnd*>& servers, const LoadOptions& options, const std::atomic<int>& sent)
        : servers_(servers), options_(options), sent_(sent), engine_(options.seed ^ 0x27d4eb2dU),
          thread_([this](std::stop_token stop) { run(stop); }) {}
    ~ServerFaults() { finish(); }
    ServerFaults(const ServerFaults&) = delete;
    ServerFaults& operator=(const ServerFaults&) = delete;

    // No more faults; every front end is left running and answering.
    void finish() {
        // finish() may be called twice, once explicitly and once from the destructor; the second
        // call returns here.
        if (!thread_.joinable()) return;
        thread_.request_stop();
        thread_.join();
        for (FrontEnd* server : servers_) {
            // Each front end is thawed first, so one stopped at the moment of the stop request
            // answers again. restart() then starts any that is not running.
            server->thaw();
            restart(*server);
        }
    }
    int kills = 0;
    int freezes = 0;
    int databaseRestarts = 0;

private:
    using Clock = std::chrono::steady_clock;

    Clock::time_point next(Clock::time_point from, int meanMs) {
        // A mean of zero or less disables that kind of fault, because its time never comes.
        if (meanMs <= 0) return Clock::time_point::max();
        // The wait is uniform between half and one and a half times the mean: a mean of 1000 gives
        // 500 to 1500 ms.
        return from + std::chrono::milliseconds(std::uniform_int_distribution<int>(meanMs / 2, meanMs * 3 / 2)(engine_));
    }
    // Sleeps until `until` or a stop; false on a stop.
    static bool sleepUntil(const std::stop_token& stop, Clock::time_point until) {
        while (!stop.stop_requested()) {
            const auto now = Clock::now();
            if (now >= until) return true;
            // Sleeps in steps of at most 10 ms, so a stop request is seen within about that time.
            std::this_thread::sleep_for(std::min<Clock::duration>(until - now, std::chrono::milliseconds(10)));
        }
        return false;
    }
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
    FrontEnd& anyServer() { return *servers_[static_cast<std::size_t>(between(0, static_cast<int>(servers_.size()) - 1))]; }

    // Started again whatever it takes: its desks wait for it without limit. A start fails when
    // another program took the port in the meantime; it is free again soon after.
    static void restart(FrontEnd& server) {
        // Tries until the front end runs, 100 ms apart. Every 20th failed attempt (about every two
        // seconds) is reported.
        for (int attempt = 1; !server.running(); ++attempt) {
            try {
                server.start();
            } catch (const std::exception& e) {
                if (attempt % 20 == 0) std::cerr << "load: a front end does not start again: " << e.what() << "\n";
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    }

    bool databaseRestartDue() const {
        const int tickets = options_.terminals * options_.ticketsEach;
        // The restart falls due once, when sent reaches a third of the tickets; sent counts
        // submissions, resends included. With 4 desks × 30 tickets = 120, it comes at 40
        // submissions.
        return !options_.restartDatabase.empty() && !databaseRestartTried_ && sent_.load() * 3 >= tickets;
    }
    void restartDatabase() {
        databaseRestartTried_ = true;
        // std::system returns 0 when the command succeeded. A failure is reported, and the restart
        // is not tried again either way.
        if (std::system(options_.restartDatabase.c_str()) == 0) ++databaseRestarts;
        else std::cerr << "load: the database restart failed: " << options_.restartDatabase << "\n";
    }

    // A run faster than the mean wait still has its kill: at half the tickets at the latest.
    bool killDue(Clock::time_point now, Clock::time_point nextKill, Clock::time_point nextFreeze) const {
        const int tickets = options_.terminals * options_.ticketsEach;
        // With 120 tickets, the first kill comes at 60 submissions at the latest, even when its
        // drawn time has not yet come.
        if (options_.killEveryMs > 0 && kills == 0 && sent_.load() * 2 >= tickets) return true;
        // When a kill and a freeze are both due, the earlier goes first, and a tie goes to the
        // kill.
        return now >= nextKill && nextKill <= nextFreeze;
    }

    void run(const std::stop_token& stop) {
        auto nextKill = next(Clock::now(), options_.killEveryMs);
        auto nextFreeze = next(Clock::now(), options_.freezeEveryMs);
        while (!stop.stop_requested()) {
            const auto now = Clock::now();
            // Each pass makes one fault at most, in this order of precedence: database restart,
            // then kill, then freeze.
            if (databaseRestartDue()) {
                restartDatabase();
            } else if (killDue(now, nextKill, nextFreeze)) {
                FrontEnd& server = anyServer();
                server.kill();
                ++kills;
                // The killed front end stays down for 0 to 300 ms before restart(), so its desks
                // meet it down for a while.
                std::this_thread::sleep_for(std::chrono::milliseconds(between(0, 300)));
                restart(server);
                nextKill = next(Clock::now(), options_.killEveryMs);
            } else if (now >= nextFreeze) {
                FrontEnd& server = anyServer();
                server.freeze();
                ++freezes;
                // The freeze lasts 50 ms up to maxFreezeMs, never less than 50 ms. A stop request
                // cuts it short, and the front end is thawed either way before run() returns.
                const bool going = sleepUntil(stop, Clock::now() + std::chrono::milliseconds(
                                                                       between(50, std::max(50, options_.maxFreezeMs))));
                server.thaw();
                if (!going) return;
                nextFreeze = next(Clock::now(), options_.freezeEveryMs);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }

    std::vector<FrontEnd*> servers_;
    // Held by reference, so the LoadOptions must outlive the thread, as runLoad's do.
    const LoadOptions& options_;
    bool databaseRestartTried_ = false;
    // The run's shared count of submissions, read here while the desk threads increment it.
    const std::atomic<int>& sent_;
    std::mt19937 engine_;
    std::jthread thread_;
};

// The desk's binding to its machine (the disk serial every desk here reports), as the house sets
// it up before a desk's first login.
const QString DeskSerial = QStringLiteral("00000000042");

// Replaces any binding of the user with one to DeskSerial, the serial each desk's state reports at
// login.
void bindDesk(banca::contract::Admin& admin, const QString& user) {
    admin.execute("DELETE FROM REGISTROS_USUARIOS WHERE CODIGO_USUARIO = '" + user.toStdString() + "'");
    admin.execute("INSERT INTO REGISTROS_USUARIOS VALUES ('" + DeskSerial.toStdString() + "', '" + user.toStdString() +
                  "', '')");
}

// One desk: its login, its files in its own folder, its screen and submission flow.
struct LoadTerminal {
    // Logs the desk in at `servidor` as the login window does; its machine is bound to it first.
    LoadTerminal(banca::contract::Admin& admin, const QString& servidor, const QString& user, unsigned seed,
                 int printFailuresPerMille)
        : paths(TerminalFixture::driveC(folder.path())), files(paths, printFailuresPerMille, seed ^ 0x9e3779b9U),
          random(seed), platform(fake.with({.clock = &clock, .files = &files, .random = &random, .paths = &paths})),
          terminal(platform, TerminalFixture::demoSettings()), plays(seed ^ 0x5bd1e995U) {
        // The version and the serial are set before the login, which needs both in the state.
        terminal.state.WVersion = QStringLiteral(ZENTAVO_VERSION_TEXT);
        terminal.state.WSerialDisco = DeskSerial;
        bindDesk(admin, user);
        // Every desk logs in with kPassword1: deskUser sets it on the first users and copies the
        // same password to the rest.
        headlessLogin(terminal, servidor, user, QString::fromLatin1(demo::kPassword1));
        // Runs after the login, which loads the catalog whose settings this takes; collectPrinted
        // then picks up each ticket as a file.
        testsupport::printTicketsToFile(terminal.catalog->settings);
    }

    QString file(const QString& name) const { return QDir(folder.path()).filePath(name); }

    // Moves a ticket just printed to the end of the printed log.
    bool collectPrinted() {
        QFile ticket(file(QStringLiteral("TICKET.TXT")));
        // No file means nothing was printed for this submission, whether it was refused, failed on
        // the link or lost its ticket file.
        if (!ticket.open(QIODevice::ReadOnly)) return false;
        const QByteArray content = ticket.readAll();
        ticket.close();
        // The ticket file is removed, so the next submission's ticket is never counted twice.
        ticket.remove();
        QFile log(file(PrintedLog));
        if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
        log.write(content);
        log.write((TicketEnd + QLatin1Char('\n')).toLatin1());
        return true;
    }

    void sell(const LoadOptions& options, int tickets) {
        // The server's CPU time at the window's edges: before ticket 0, W, N - W and after N.
        const int window = std::min(options.window, tickets);
        // With W = 10 and N = 100, CPU is read before tickets 0, 10 and 90 and after ticket 100.
        // runLoad divides the differences by W to get server CPU per ticket.
        const std::set<int> edges = {0, window, tickets - window, tickets};
        auto edge = [&](int t) {
            // Readings happen only on a desk given serverPid, and runLoad sets that only with one
            // desk, one front end and no faults.
            if (serverPid > 0 && window > 0 && edges.contains(t)) {
                const CpuTime c = cpuSeconds(serverPid);
                cpuAt[t] = c.user + c.system;
            }
        };
        std::uniform_int_distribution<int> product(0, static_cast<int>(AnimalProducts.size()) - 1);
        // Slots 1 to DrawsPerProduct - 1 skip each product's first draw, which is closed at the
        // demo's time. The draw is product × 5 + slot + 1: product index 2 with slot 3 gives draw
        // 14.
        std::uniform_int_distribution<int> slot(1, DrawsPerProduct - 1);
        std::uniform_int_distribution<int> number(1, AnimalNumbers);
        std::uniform_int_distribution<int> amount(1, 10);
        for (int t = 0; t < tickets; ++t) {
            edge(t);
            std::set<std::pair<int, int>> chosen;
            // The set keeps pairs distinct: a draw and number drawn twice is drawn again until the
            // ticket has playsPerTicket different plays.
            while (static_cast<int>(chosen.size()) < options.playsPerTicket)
                chosen.insert({product(plays) * DrawsPerProduct + slot(plays) + 1, number(plays)});
            for (const auto& [draw, n] : chosen)
                screen.addPlay(draw, n, 50.0 * amount(plays));

            submit();
            // Rows left after a submission mean part of it was refused or the whole submission
            // failed. blinking marks the case where some of it was accepted.
            if (!screen.rows.empty()) {
                if (screen.blinking) ++figures.partAccepted;
                submit(); // the operator sends the accepted part, or the whole ticket, again
            }
            // Rows still on the screen after the second try make the ticket dropped: it is counted
            // and cleared.
            if (!screen.rows.empty()) {
                ++figures.keptFailed;
                screen.LIMPIA_TICKET();
            }
        }
        edge(tickets);
    }

    void submit() {
        const int refusals = screen.nothingAccepted;
        const auto start = std::chrono::steady_clock::now();
        flow.IMPRIME_TICKET();
        // The shared count grows on every submission, resends included, which ServerFaults uses to
        // time its faults.
        if (sent) ++*sent;
        latenciesMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        ++figures.submissions;
        // A submission counts as nothing-accepted only when it printed nothing and the no-room
        // notice appeared during it.
        if (collectPrinted()) ++figures.printed;
        else if (screen.nothingAccepted > refusals) ++figures.nothingAccepted;
    }

    // Members are initialised in declaration order, which the constructor relies on: folder before
    // paths, then paths, clock, files and random before platform, and terminal before flow.
    FakePlatform fake;
    // The desk's clock starts at the demo's day and time, the instant the front ends' server clock
    // is fixed to.
    ShortPauses clock{EmbeddedCentral::demoToday()};
    QTemporaryDir folder;
    PathMap paths;
    FlakyFiles files;
    SeededRandom random;
    Platform platform;
    Terminal terminal;
    std::mt19937 plays;
    HeadlessScreen screen;
    SubmissionFlow flow{terminal, screen, {}};
    LoadFigures figures;
    std::vector<double> latenciesMs;
    // Null unless runLoad points it at the run's counter.
    std::atomic<int>* sent = nullptr; // submissions of every desk so far
    pid_t serverPid = 0;            // the server's process, when it runs in its own
    // Keyed by ticket index; the edge `tickets` holds the reading after the last ticket.
    std::map<int, double> cpuAt;    // its CPU seconds before the ticket of that index
};

// ---------------------------------------------------------------- reading back

std::string textOf(const banca::Value& v) {
    // Any other alternative, such as a null, gives an empty string. Doubles come out through
    // std::to_string with six decimals, so 50.0 gives "50.000000".
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) return std::to_string(*d);
    return {};
}
double numberOf(const banca::Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    // Text is parsed with strtod, and text that is not a number gives 0.
    if (const auto* s = std::get_if<std::string>(&v)) return std::strtod(s->c_str(), nullptr);
    return 0;
}

struct PrintedTicket {
    QString user;
    qint32 ticket = 0;
    qint32 serial = 0;
    double total = 0;
    // A multiset, because several plays can share an amount. It is compared whole with the
    // recorded amounts.
    std::multiset<long long> amounts; // one per play, in cents
};

// The plays of a printed ticket: each section (after a separator) names its draws, one a line,
// then "(name,name,...) X amount" groups, possibly over several lines.
std::vector<PrintedTicket> readPrinted(const QString& path, const QString& user) {
    std::vector<PrintedTicket> tickets;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return tickets;
    static const QRegularExpression header(QStringLiteral("TICKET:(\\d+)\\s+SERIAL:(\\d+)"));
    static const QRegularExpression group(QStringLiteral("\\(([^)]*)\\)\\s*X\\s*([\\d.,]+)"));
    PrintedTicket current;
    QString section;
    int draws = 0;
    bool inSection = false; // after a separator
    bool inPlays = false;
    auto closeSection = [&] {
        // Each "(a,b,c) X amount" group stands for one play per name on each draw of the section:
        // 2 draws and 3 names make 6 plays of that amount.
        for (auto it = group.globalMatch(section); it.hasNext();) {
            const auto m = it.next();
            const auto names = m.captured(1).split(QLatin1Char(','));
            // Amounts are rounded to cents, so a parsed 49.999 counts as 5000.
            const long long cents = std::llround(cellAmount(m.captured(2)) * 100);
            for (int i = 0; i < draws * names.size(); ++i)
                current.amounts.insert(cents);
        }
        section.clear();
        draws = 0;
        inSection = inPlays = false;
    };
    // Lines are read as Latin-1, so every byte maps to one character.
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        // The end marker closes the last section and stores the ticket under the desk's user. The
        // header, the total and the sections fill `current` before it.
        if (line == TicketEnd) {
            closeSection();
            current.user = user;
            tickets.push_back(current);
            current = {};
        } else if (const auto m = header.match(line); m.hasMatch()) {
            current.ticket = m.captured(1).toInt();
            current.serial = m.captured(2).toInt();
        } else if (line.startsWith(QStringLiteral("Total Digital = "))) {
            closeSection();
            current.total = Val(QString(line.mid(16)).remove(QLatin1Char(',')).remove(QLatin1Char('.')));
        } else if (line.startsWith(QStringLiteral("---"))) {
            closeSection();
            inSection = true;
        } else if (inSection && (line.startsWith(QLatin1Char('(')) || inPlays)) {
            inPlays = true;
            section += line + QLatin1Char(' ');
        } else if (inSection && !line.isEmpty()) {
            // Before the first group, each non-empty line names one draw of the section.
            ++draws; // a draw's name before its plays
        }
    }
    return tickets;
}

// ---------------------------------------------------------------- invariants

class Checker {
public:
    Checker(banca::contract::Admin& store, InvariantReport& report) : store_(store), report_(report) {}

    banca::ResultSet select(const std::string& sql) { return store_.select(sql); }

    // Records the check's name with ok or FAILED and appends every fault to the report.
    void check(const std::string& name, const std::vector<std::string>& faults) {
        report_.checks.push_back(name + (faults.empty() ? ": ok" : ": FAILED"));
        report_.failures.insert(report_.failures.end(), faults.begin(), faults.end());
    }

private:
    banca::contract::Admin& store_;
    InvariantReport& report_;
};

// Each agency's last ticket number before the run: the run's tickets come after it.
using LastTickets = std::map<std::string, qint64>;
// Taken after the desks log in and before any sale, so the checks skip each agency's earlier
// tickets, pre-filled ones included.
LastTickets lastTickets(banca::contract::Admin& store) {
    LastTickets last;
    for (const auto& row :
         store.select("SELECT CODIGO_VENDEDOR, MAX(NUMERO_TICKET) FROM JUGADAS GROUP BY CODIGO_VENDEDOR").rows)
        last[textOf(row.at(0))] = static_cast<qint64>(numberOf(row.at(1)));
    return last;
}

InvariantReport checkInvariants(banca::contract::Admin& store, const std::vector<std::unique_ptr<LoadTerminal>>& desks,
                                const LastTickets& before) {
    // Reads every desk's printed log and collects today's JUGADAS rows of the run's users numbered
    // after `before`. It then reports the checks on numbering, printing, duplicates, plays, room
    // and totals.
    InvariantReport report;
    Checker c(store, report);
    const QString today = EmbeddedCentral::demoToday().toString(QStringLiteral("yyyyMMdd"));

    std::vector<PrintedTicket> printed;
    std::string users;
    for (const auto& desk : desks) {
        const QString& user = desk->terminal.state.WUsuario;
        for (PrintedTicket& p : readPrinted(desk->file(PrintedLog), user))
            printed.push_back(std::move(p));
        // Builds the quoted list of an IN clause: '00010101', '00010102'.
        users += (users.empty() ? "'" : ", '") + user.toStdString() + "'";
    }
    report.printedTickets = static_cast<int>(printed.size());

    // Recorded tickets: agency, number -> users and serials, status, plays.
    struct Recorded {
        std::set<std::string> owners; // "user/serial"
        std::string user;
        qint32 serial = 0;
        int status = 0;
        double total = 0;
        std::multiset<long long> amounts;
    };
    // Keyed by agency and ticket number. JUGADAS holds one row per play, so the rows of one ticket
    // add up here.
    std::map<std::pair<std::string, qint32>, Recorded> recorded;
    for (const auto& row : c.select("SELECT CODIGO_VENDEDOR, NUMERO_TICKET, CODIGO_USUARIO, NUMERO_SERIAL, "
                                    "STATUS_TICKET, MONTO_JUGADO FROM JUGADAS WHERE FECHA_JUGADA = '" +
                                    today.toStdString() + "' AND CODIGO_USUARIO IN (" + users + ")")
                               .rows) {
        const auto last = before.find(textOf(row[0]));
        // Rows numbered up to the agency's last before the run are skipped. An agency with no
        // earlier tickets keeps all its rows.
        if (last != before.end() && numberOf(row[1]) <= static_cast<double>(last->second)) continue;
        Recorded& r = recorded[{textOf(row[0]), static_cast<qint32>(numberOf(row[1]))}];
        r.user = textOf(row[2]);
        r.serial = static_cast<qint32>(numberOf(row[3]));
        // A ticket should have one user/serial pair; more than one means two sales got the same
        // number.
        r.owners.insert(r.user + "/" + textOf(row[3]));
        // The status is the highest over the ticket's rows, and the checks treat 1 as cancelled.
        r.status = std::max(r.status, static_cast<int>(numberOf(row[4])));
        r.total += numberOf(row[5]);
        r.amounts.insert(std::llround(numberOf(row[5]) * 100));
    }
    for (const auto& [key, r] : recorded)
        (r.status == 1 ? report.cancelledTickets : report.recordedTickets)++;

    std::vector<std::string> faults;
    for (const auto& [key, r] : recorded)
        if (r.owners.size() > 1)
            faults.push_back("ticket " + std::to_string(key.second) + " of agency " + key.first +
                             " was recorded for " + std::to_string(r.owners.size()) + " sales");
    std::set<std::pair<std::string, qint32>> printedKeys;
    for (const PrintedTicket& p : printed)
        if (!printedKeys.insert({p.user.left(6).toStdString(), p.ticket}).second)
            faults.push_back("ticket " + std::to_string(p.ticket) + " was printed twice");
    c.check("ticket numbers never repeat within an agency", faults);

    faults.clear();
    for (const auto& [key, r] : recorded) {
        if (r.status == 1) continue;
        // Matched by user, number and serial against every printed ticket.
        const bool found = std::any_of(printed.begin(), printed.end(), [&](const PrintedTicket& p) {
            return p.user.toStdString() == r.user && p.ticket == key.second && p.serial == r.serial;
        });
        if (!found) faults.push_back("ticket " + std::to_string(key.second) + " of " + r.user +
                                     " is recorded but was neither printed nor cancelled");
    }
    c.check("every recorded ticket was printed or cancelled", faults);

    // A sale retried (by the desk after a lost answer, or by a front end after a lost database
    // connection) stands once: each desk has as many standing tickets as it printed.
    faults.clear();
    // For each user: standing tickets (not cancelled) against printed ones. A retried sale
    // recorded twice makes the first count larger.
    std::map<std::string, std::pair<int, int>> perDesk; // user -> standing, printed
    for (const auto& [key, r] : recorded)
        if (r.status != 1) ++perDesk[r.user].first;
    for (const PrintedTicket& p : printed)
        ++perDesk[p.user.toStdString()].second;
    for (const auto& [user, counts] : perDesk)
        if (counts.first != counts.second)
            faults.push_back("desk " + user + " has " + std::to_string(counts.first) + " standing tickets for " +
                             std::to_string(counts.second) + " printed");
    c.check("no sale stands twice", faults);

    faults.clear();
    for (const PrintedTicket& p : printed) {
        const auto found = recorded.find({p.user.left(6).toStdString(), p.ticket});
        const std::string name = "printed ticket " + std::to_string(p.ticket) + " of " + p.user.toStdString();
        if (found == recorded.end()) {
            faults.push_back(name + " is not recorded");
            continue;
        }
        const Recorded& r = found->second;
        if (r.status == 1) faults.push_back(name + " was cancelled");
        if (r.serial != p.serial) faults.push_back(name + " has another serial on the server");
        // Totals are compared rounded to whole units.
        if (std::llround(r.total) != std::llround(p.total))
            faults.push_back(name + " totals " + std::to_string(p.total) + ", recorded " + std::to_string(r.total));
        if (r.amounts != p.amounts) faults.push_back(name + " shows other plays than the recorded ones");
    }
    c.check("every printed ticket is recorded with the same plays and total", faults);

    faults.clear();
    // Uncancelled plays are summed per day, draw and number. A sum over the product's cupo, with
    // 0.001 of slack for float sums, is a fault.
    for (const auto& row :
         c.select("SELECT j.CODIGO_LOTERIA, j.NUMERO, SUM(j.MONTO_JUGADO), p.cupo FROM JUGADAS j "
                  "JOIN loterias l ON l.cod = j.CODIGO_LOTERIA JOIN productos p ON p.codigo = l.producto "
                  "WHERE j.STATUS_TICKET <> 1 GROUP BY j.FECHA_JUGADA, j.CODIGO_LOTERIA, j.NUMERO, p.cupo "
                  "HAVING SUM(j.MONTO_JUGADO) > p.cupo + 0.001")
              .rows)
        faults.push_back("number " + textOf(row[1]) + " of " + textOf(row[0]) + " sold " + textOf(row[2]) +
                         " over a room of " + textOf(row[3]));
    // The cupos counters themselves must also stay within the product's room.
    for (const auto& row : c.select("SELECT c.CODIGO_LOTERIA, c.NUMERO, c.VENDIDO, p.cupo FROM cupos c "
                                    "JOIN loterias l ON l.cod = c.CODIGO_LOTERIA JOIN productos p ON p.codigo = "
                                    "l.producto WHERE c.VENDIDO > p.cupo + 0.001")
                               .rows)
        faults.push_back("room counter of " + textOf(row[1]) + " on " + textOf(row[0]) + " shows " +
                         textOf(row[2]) + " over " + textOf(row[3]));
    c.check("the room of a number on a draw is never oversold", faults);

    faults.clear();
    // The plays' sums per day, user and product group, used by both directions below.
    const std::string sums = "SELECT FECHA_JUGADA AS f, CODIGO_USUARIO AS u, GRUPOLOT AS g, SUM(MONTO_JUGADO) AS m "
                             "FROM JUGADAS WHERE STATUS_TICKET <> 1 GROUP BY FECHA_JUGADA, CODIGO_USUARIO, GRUPOLOT";
    // First direction: every sum needs an acumULADOS row that holds the same amount.
    for (const auto& row : c.select("SELECT s.f, s.u, s.g, s.m, a.MONTO_JUGADO FROM (" + sums +
                                    ") s LEFT JOIN acumULADOS a ON a.FECHA_ACUMULADO = s.f AND a.CODIGO_USUARIO = "
                                    "s.u AND a.GRUPOLOT = s.g WHERE a.MONTO_JUGADO IS NULL OR "
                                    "abs(a.MONTO_JUGADO - s.m) > 0.001")
                               .rows)
        faults.push_back("acumULADOS of " + textOf(row[1]) + " product " + textOf(row[2]) + " on " +
                         textOf(row[0]) + " shows " + textOf(row[4]) + ", the plays sum " + textOf(row[3]));
    // Second direction: an acumULADOS row with no plays behind it must be zero.
    for (const auto& row : c.select("SELECT a.FECHA_ACUMULADO, a.CODIGO_USUARIO, a.GRUPOLOT, a.MONTO_JUGADO FROM "
                                    "acumULADOS a LEFT JOIN (" + sums +
                                    ") s ON a.FECHA_ACUMULADO = s.f AND a.CODIGO_USUARIO = s.u AND a.GRUPOLOT = "
                                    "s.g WHERE s.m IS NULL AND a.MONTO_JUGADO <> 0")
                               .rows)
        faults.push_back("acumULADOS of " + textOf(row[1]) + " product " + textOf(row[2]) + " on " +
                         textOf(row[0]) + " shows " + textOf(row[3]) + " without plays");
    c.check("acumULADOS equals the sums of JUGADAS", faults);
    return report;
}

// Desk users: up to 99 of agency 000101; for more, 50 per agency (000101, 000901, 000902, ...,
// the others copies of 000101). Those beyond the demo's two are added; all have the first one's
// password.
QString deskUser(banca::contract::Admin& store, int index, int terminals) {
    // With 200 terminals there are 50 desks per agency, so index 120 gives k = 2, agency 000902,
    // desk 21 and user 00090221. With 99 or fewer terminals, every desk belongs to 000101.
    const int perAgency = terminals > 99 ? 50 : 99;
    const int k = index / perAgency;
    const QString agency = k == 0 ? QStringLiteral("000101") : QStringLiteral("0009%1").arg(k, 2, 10, QLatin1Char('0'));
    const int desk = index % perAgency + 1;
    const QString user = agency + QStringLiteral("%1").arg(desk, 2, 10, QLatin1Char('0'));
    const std::string a = agency.toStdString();
    // The agency's row is copied from 000101 through a temp table only when it is absent, so the
    // calls for all of that agency's desks add it once.
    if (k > 0)
        store.execute("CREATE TEMP TABLE IF NOT EXISTS copia AS SELECT * FROM vendedores WHERE 1 = 0; "
                      "DELETE FROM copia; INSERT INTO copia SELECT * FROM vendedores WHERE codigo_vendedor = '000101'; "
                      "UPDATE copia SET codigo_vendedor = '" + a + "'; INSERT INTO vendedores SELECT * FROM copia "
                      "WHERE NOT EXISTS (SELECT 1 FROM vendedores WHERE codigo_vendedor = '" + a + "')");
    // Indexes 0 and 1 are 00010101 and 00010102, which already exist; only their password is set.
    if (index < 2) {
        store.setUserPassword(user.toStdString(), banca::contract::demo::kPassword1);
        return user;
    }
    const std::string u = user.toStdString();
    // The new user copies the password and comment of 00010101, with the desk number as its caja,
    // and nothing happens when the user already exists. runLoad calls this in index order, so
    // 00010101's password is set before anyone copies it.
    store.execute("INSERT INTO usuarios_taquilla (codigo_usuario, codigo_vendedor, caja, clave, comentario) SELECT '" +
                  u + "', '" + a + "', " + std::to_string(desk) + ", clave, comentario FROM usuarios_taquilla WHERE "
                  "codigo_usuario = '00010101' AND NOT EXISTS (SELECT 1 FROM usuarios_taquilla WHERE codigo_usuario = '" +
                  u + "')");
    return user;
}

// CPU seconds (user and system) a process has used so far; negative when unknown.
double cpuTotal(pid_t pid) {
    const CpuTime c = cpuSeconds(pid);
    // A negative user time marks a process whose times could not be read.
    return c.user < 0 ? -1 : c.user + c.system;
}

// Every desk at once reconnects (its link is gone: the desk's ping finds out and runs its
// reconnection, which logs the desk in again) and sells one ticket. The seconds from `from`
// until the last sale, and the tickets printed.
std::pair<double, int> reconnectAndSell(const std::vector<std::unique_ptr<LoadTerminal>>& desks,
                                        const LoadOptions& options, std::chrono::steady_clock::time_point from) {
    // The threads join at the end of the inner block, so `printed` is final and the time covers
    // the last sale.
    std::atomic<int> printed{0};
    {
        std::vector<std::jthread> threads;
        for (const auto& desk : desks)
            threads.emplace_back([&options, &printed, d = desk.get()] {
                PingContext ping = pingContext(d->terminal);
                // The ping finds the link gone and runs the reconnection, which logs the desk in
                // again before it sells.
                PING_TAQUILLA(ping, d->screen);
                const int before = d->figures.printed;
                d->sell(options, 1);
                // Only the tickets this one sale printed are added.
                printed += d->figures.printed - before;
            });
    }
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count(), printed.load()};
}

// Plays written straight into the day's books: `tickets` tickets of 10 plays of the user, on
// the open draws of the animal products, numbered after the agency's last ticket.
void prefillPlays(banca::contract::Admin& store, const std::string& today, const std::string& user, int tickets) {
    const std::string agency = user.substr(0, 6);
    // 7 products × 4 open draws = 28 draws.
    const int draws = static_cast<int>(AnimalProducts.size()) * (DrawsPerProduct - 1);
    std::string openDraw; // the i-th open draw's number, from the products' table of draws
    for (std::size_t k = 0; k < AnimalProducts.size(); ++k)
        openDraw += " WHEN " + std::to_string(k) + " THEN " + std::to_string(static_cast<int>(k) * DrawsPerProduct + 2);
    // The recursive CTE makes tickets × 10 rows, and row i is play i % 10 + 1 of ticket last + 1 +
    // i / 10. For i = 13: (13 % 28) / 4 = 3 selects draw 17, plus 13 % 4 = 1 gives draw 18. The
    // number is 1 + 91 % 36 = 20, the amount 50 and the serial 1 + (13 / 10) % 9999 = 2.
    store.execute(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(tickets * 10 - 1) +
        "), base(last) AS (SELECT COALESCE(MAX(NUMERO_TICKET), 0) FROM JUGADAS WHERE CODIGO_VENDEDOR = '" + agency +
        "') INSERT INTO JUGADAS (FECHA_JUGADA, HORA_JUGADA, CODIGO_USUARIO, CODIGO_VENDEDOR, NUMERO_TICKET, "
        "NUMERO_SERIAL, CODIGO_LOTERIA, GRUPO_LOTERIA, GRUPOLOT, GRUPOANIMAL, NUMERO, MONTO_JUGADO, SECUENCIA_JUGADA) "
        "SELECT '" + today + "', '0930', '" + user + "', '" + agency + "', base.last + 1 + i / 10, 1 + i / 10 % 9999, "
        "l.cod, p.grupo, l.producto, l.gra, printf('%02d', 1 + (i * 7) % " + std::to_string(AnimalNumbers) +
        "), 50, 1 + i % 10 FROM n, base JOIN loterias l ON l.numl = (CASE (i % " + std::to_string(draws) + ") / " +
        std::to_string(DrawsPerProduct - 1) + openDraw + " END) + i % " + std::to_string(DrawsPerProduct - 1) +
        " JOIN productos p ON p.codigo = l.producto");
}

// The day's totals and room counters of the pre-filled plays, as the sales would have left them.
void settlePrefill(banca::contract::Admin& store, const std::string& today) {
    // Rebuilds the day's acumULADOS from every uncancelled play. The commission is round(m ×
    // comision / 100, 2) and the house share is -round((m − commission − prize) × participacion /
    // 100, 2). With m = 1000, comision 10, no prize and participacion 50: commission 100, share
    // −450.
    store.execute(
        "INSERT OR REPLACE INTO acumULADOS (FECHA_ACUMULADO, CODIGO_VENDEDOR, CODIGO_USUARIO, GRUPOLOT, MONTO_JUGADO, "
        "MONTO_COMISION_VENDEDOR, MONTO_PREMIO, PARTICIPACION_BANCA) SELECT s.f, s.a, s.u, s.g, s.m, "
        "round(s.m * COALESCE(v.comision, 0) / 100, 2), s.p, "
        "-round((s.m - round(s.m * COALESCE(v.comision, 0) / 100, 2) - s.p) * COALESCE(v.participacion, 0) / 100, 2) "
        "FROM (SELECT FECHA_JUGADA f, CODIGO_VENDEDOR a, CODIGO_USUARIO u, GRUPOLOT g, SUM(MONTO_JUGADO) m, "
        "SUM(MONTO_PREMIO) p FROM JUGADAS WHERE FECHA_JUGADA = '" + today + "' AND STATUS_TICKET <> 1 "
        "GROUP BY 1, 2, 3, 4) s LEFT JOIN vendedores v ON v.codigo_vendedor = s.a");
    // The room counters become the sums of all the day's uncancelled plays per draw and number.
    store.execute("INSERT OR REPLACE INTO cupos (FECHA, CODIGO_LOTERIA, NUMERO, VENDIDO) SELECT FECHA_JUGADA, "
                            "CODIGO_LOTERIA, NUMERO, SUM(MONTO_JUGADO) FROM JUGADAS WHERE FECHA_JUGADA = '" + today +
                            "' AND STATUS_TICKET <> 1 GROUP BY 1, 2, 3");
}

// The value at index floor(share × n), capped at n − 1: with 20 values, 0.5 picks index 10 and
// 0.95 index 19.
double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

// CPU seconds the front ends have used so far (all of them); negative when unknown.
double frontEndsCpu(const std::vector<std::unique_ptr<FrontEnd>>& servers) {
    double total = 0;
    for (const auto& server : servers) {
        const double used = cpuTotal(server->pid());
        // One unreadable front end makes the whole total unknown.
        if (used < 0) return -1;
        total += used;
    }
    return total;
}

// The store of a run: the demo databases in a private data folder (served in this process by
// default), or copied into a PostgreSQL database; the house's operations and the checks read it
// through the storage interface, the same statements on either store.
class RunStore {
public:
    explicit RunStore(const LoadOptions& options) {
        // Without a store string the embedded central's SQLite files are used as they are.
        if (options.store.empty()) return;
        where_ = banca::store::StoreLocation::parse(options.store);
        if (where_.dialect != banca::store::Dialect::Postgres)
            throw std::runtime_error("store: a PostgreSQL connection string, or nothing for the SQLite files");
        // Otherwise the embedded central stops serving, its databases are copied into PostgreSQL
        // and a connection to them is opened.
        central.stop();
        banca::contract::copyDatabases(central.dataDir().toStdString(), where_);
        reopen();
    }
    bool postgres() const { return where_.dialect == banca::store::Dialect::Postgres; }
    // Returns the PostgreSQL connection when one is open, otherwise the embedded central's own.
    banca::contract::Admin& admin() { return house_ ? *house_ : central.admin(); }
    // A new connection (PostgreSQL: the old one may have been cut by a restart of the database).
    void reopen() {
        if (postgres())
            house_ = std::make_unique<banca::contract::Admin>(banca::store::open(where_, demo::kDatabase));
    }

    EmbeddedCentral central;

private:
    banca::store::StoreLocation where_;
    std::unique_ptr<banca::contract::Admin> house_;
};

} // namespace

LoadResult runLoad(const LoadOptions& options) {
    // The accepted ranges are 1 to 990 desks and 1 to 32 front ends.
    if (options.terminals < 1 || options.terminals > 990) throw std::runtime_error("terminals: 1 to 990");
    if (options.frontEnds < 1 || options.frontEnds > 32) throw std::runtime_error("front ends: 1 to 32");
    const bool serverFaults = options.killEveryMs > 0 || options.freezeEveryMs > 0 || !options.restartDatabase.empty();
    // Any of these options needs the server in child processes rather than the embedded central.
    const bool inChild = options.serverProcess || serverFaults || options.restart || options.frontEnds > 1 ||
                         !options.store.empty();
    // LostAnswers wraps a procedure in this process's registry, which front ends in child
    // processes do not use.
    if (inChild && options.lostAnswersPerMille > 0)
        throw std::runtime_error("lost answers need the server in this process");
    RunStore store(options);
    banca::contract::Admin& house = store.admin();
    // Kept until runLoad returns, after every desk thread has joined, so the wrapped procedure
    // stays in place for all the sales.
    const LostAnswers lostAnswers(store.central.engine().registry(), options.lostAnswersPerMille, options.seed);
    // A room setting of the form "room.<product>" goes to each animal product.
    if (options.roomPerNumber > 0)
        for (int product : AnimalProducts)
            house.applyHouseSetting("room." + std::to_string(product), std::to_string(options.roomPerNumber));
    std::vector<QString> users;
    // Users are made in index order, so 00010101's password is set before later users copy it.
    for (int i = 0; i < options.terminals; ++i)
        users.push_back(deskUser(house, i, options.terminals));
    LoadResult result;
    LoadFigures& f = result.figures;
    if (options.ownTicketsBefore > 0 || options.houseDesks > 0) {
        // The pre-fill uses SQLite forms such as INSERT OR REPLACE and printf.
        if (store.postgres()) throw std::runtime_error("the books before the run are written on the SQLite store only");
        const auto started = std::chrono::steady_clock::now();
        const std::string today = EmbeddedCentral::demoToday().toString(QStringLiteral("yyyyMMdd")).toStdString();
        for (const QString& user : users)
            prefillPlays(house, today, user.toStdString(), options.ownTicketsBefore);
        for (int d = 0; d < options.houseDesks; ++d) {
            char other[32];
            // Other desks are 00020201, 00020202 and so on, of agency 000202, which no load desk
            // belongs to.
            std::snprintf(other, sizeof other, "000202%02d", d + 1);
            prefillPlays(house, today, other, options.houseTicketsEach);
        }
        settlePrefill(house, today);
        f.prefillSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }

    // The front ends, on the store as set up above, with the server clock fixed where the
    // embedded one is.
    std::vector<std::unique_ptr<FrontEnd>> servers;
    QTemporaryDir frontEndFolder;
    if (inChild) {
        // The front ends run with the server clock fixed at the demo's instant, the one each
        // desk's ShortPauses clock starts from.
        house.setClockSetting(
            "fixed " + EmbeddedCentral::demoToday().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString());
        // The embedded central stops, so only the front ends serve the store.
        store.central.stop();
        if (options.beforeFrontEnds) options.beforeFrontEnds();
        const FrontEndSetup setup{
            .dataDir = store.postgres() ? frontEndFolder.path().toStdString() : store.central.dataDir().toStdString(),
            .store = options.frontEndStore.empty() ? options.store : options.frontEndStore,
            .folder = frontEndFolder.path().toStdString()};
        for (int k = 0; k < options.frontEnds; ++k) {
            servers.push_back(std::make_unique<FrontEnd>(setup, k + 1));
            servers.back()->start();
        }
    }
    auto servidorOf = [&](int desk) {
        // Desks are spread round robin over the front ends: with 2 front ends, desk 5 goes to the
        // second (5 % 2 = 1).
        return inChild ? servers[static_cast<std::size_t>(desk % options.frontEnds)]->servidor()
                       : store.central.servidor();
    };

    std::atomic<int> sent{0};
    std::vector<std::unique_ptr<LoadTerminal>> desks;
    for (int i = 0; i < options.terminals; ++i) {
        // Each desk seeds its streams from the run seed × 7919 plus its index, so the streams
        // differ between desks yet repeat for a given seed.
        desks.push_back(std::make_unique<LoadTerminal>(house, servidorOf(i), users[static_cast<size_t>(i)],
                                                       options.seed * 7919U + static_cast<unsigned>(i),
                                                       options.printFailuresPerMille));
        desks.back()->sent = &sent;
    }

    const LastTickets before = lastTickets(house);
    // Kernel time of the front ends (sockets, file writes and syncs).
    auto systemSeconds = [&] {
        double system = 0;
        for (const auto& server : servers)
            system += cpuSeconds(server->pid()).system;
        return system;
    };
    // CPU is measured only without faults: a restarted front end is a new process, and its count
    // starts over.
    const double cpuBefore = inChild && !serverFaults ? frontEndsCpu(servers) : -1;
    const double systemBefore = cpuBefore >= 0 ? systemSeconds() : 0;
    // Per-window CPU is read only with one desk on one front end, where all the server's work is
    // that desk's.
    if (inChild && !serverFaults && options.terminals == 1 && options.frontEnds == 1)
        desks.front()->serverPid = servers.front()->pid();
    const auto start = std::chrono::steady_clock::now();
    std::optional<ServerFaults> faults;
    std::vector<FrontEnd*> targets;
    for (const auto& server : servers)
        targets.push_back(server.get());
    // The faults start just before the desks sell.
    if (serverFaults) faults.emplace(targets, options, sent);
    {
        // The jthreads join at the end of this block, so f.seconds covers every desk's selling.
        std::vector<std::jthread> threads;
        for (auto& desk : desks)
            threads.emplace_back([&options, d = desk.get()] { d->sell(options, options.ticketsEach); });
    }
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (cpuBefore >= 0) {
        const double cpuAfter = frontEndsCpu(servers);
        if (cpuAfter >= 0) {
            f.serverCpuSeconds = cpuAfter - cpuBefore;
            f.serverSystemSeconds = systemSeconds() - systemBefore;
        }
    }
    if (faults) {
        // finish() leaves every front end running before the journals are settled and the store
        // checked.
        faults->finish();
        f.serverKills = faults->kills;
        f.serverFreezes = faults->freezes;
        f.databaseRestarts = faults->databaseRestarts;
    }

    std::vector<double> latencies, firstWindow, lastWindow;
    for (const auto& desk : desks) {
        const auto& own = desk->latenciesMs;
        // Takes each desk's first and last `window` latencies. With fewer latencies than that,
        // both windows hold the whole list.
        const auto window = std::min<std::size_t>(static_cast<std::size_t>(std::max(0, options.window)), own.size());
        firstWindow.insert(firstWindow.end(), own.begin(), own.begin() + static_cast<std::ptrdiff_t>(window));
        lastWindow.insert(lastWindow.end(), own.end() - static_cast<std::ptrdiff_t>(window), own.end());
        f.submissions += desk->figures.submissions;
        f.printed += desk->figures.printed;
        f.partAccepted += desk->figures.partAccepted;
        f.nothingAccepted += desk->figures.nothingAccepted;
        f.keptFailed += desk->figures.keptFailed;
        f.failedSubmissions += desk->screen.failedSubmissions;
        f.printFailures += desk->files.failures;
        latencies.insert(latencies.end(), desk->latenciesMs.begin(), desk->latenciesMs.end());
    }
    f.p50Ms = percentile(latencies, 0.5);
    f.p95Ms = percentile(latencies, 0.95);
    f.firstWindowP50Ms = percentile(firstWindow, 0.5);
    f.lastWindowP50Ms = percentile(lastWindow, 0.5);
    // cpuAt is filled only on a desk given serverPid. With window 10 and 100 tickets, the first
    // figure is (at[10] − at[0]) × 1000 / 10 ms per ticket.
    if (const auto& at = desks.front()->cpuAt; at.size() >= 2 && options.window > 0) {
        const int window = std::min(options.window, options.ticketsEach);
        f.firstWindowCpuMs = (at.at(window) - at.at(0)) * 1000 / window;
        f.lastWindowCpuMs = (at.at(options.ticketsEach) - at.at(options.ticketsEach - window)) * 1000 / window;
    }
    f.maxMs = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());

    f.lostAnswers = lostAnswers.lost();

    // Kills and restarts every front end, then times each desk's reconnection and sale. Then it
    // drops the links with the servers up and times that again.
    if (options.restart) {
        const auto stopped = std::chrono::steady_clock::now();
        for (const auto& server : servers)
            server->kill();
        for (const auto& server : servers)
            server->start(); // returns once the new server accepts connections
        const auto up = std::chrono::steady_clock::now();
        double serverCpu = frontEndsCpu(servers), desksCpu = cpuTotal(::getpid());
        std::tie(f.restartSeconds, f.restartSales) = reconnectAndSell(desks, options, up);
        // Adds the time from the kill until the front ends accepted again.
        f.restartFromStopSeconds = f.restartSeconds + std::chrono::duration<double>(up - stopped).count();
        f.restartServerCpu = frontEndsCpu(servers) - serverCpu;
        f.restartDesksCpu = cpuTotal(::getpid()) - desksCpu;
        // Every desk's link is cut while the servers stay up, for the second measurement.
        for (const auto& desk : desks)
            desk->terminal.gateway->disconnect();
        serverCpu = frontEndsCpu(servers);
        desksCpu = cpuTotal(::getpid());
        std::tie(f.reconnectSeconds, f.reconnectSales) =
            reconnectAndSell(desks, options, std::chrono::steady_clock::now());
        f.reconnectServerCpu = frontEndsCpu(servers) - serverCpu;
        f.reconnectDesksCpu = cpuTotal(::getpid()) - desksCpu;
    }

    // What a desk left in doubt is settled at its next login.
    int unsettled = 0;
    for (const auto& desk : desks) {
        // The journal's entries before settling are the tickets left in doubt when the desks
        // stopped.
        f.inDoubtAtEnd += static_cast<int>(SaleJournal(desk->files).entries().size());
        PingContext ping = pingContext(desk->terminal); // the link back first, as a login opens it
        PING_TAQUILLA(ping, desk->screen);
        // The gateway's operation is held while the desk's journal is settled.
        const auto busy = desk->terminal.gateway->operation();
        settleSaleJournal(desk->terminal);
        unsettled += static_cast<int>(SaleJournal(desk->files).entries().size());
    }
    // A new connection, since a database restart may have cut the old one.
    store.reopen();
    // The planted statements run after settling and before the checks, which read their effect.
    for (const std::string& statement : options.plantedFaults)
        store.admin().execute(statement);
    result.invariants = checkInvariants(store.admin(), desks, before);
    result.invariants.inDoubt = unsettled;
    if (unsettled > 0)
        result.invariants.failures.push_back(std::to_string(unsettled) + " tickets still in doubt after settling");
    return result;
}

std::string describe(const LoadOptions& o, const LoadResult& r) {
    const LoadFigures& f = r.figures;
    const InvariantReport& i = r.invariants;
    std::ostringstream out;
    out << "load: " << o.terminals << " terminals x " << o.ticketsEach << " tickets, " << o.playsPerTicket
        << " plays each, room ";
    if (o.roomPerNumber > 0) out << o.roomPerNumber;
    else out << "house";
    out << ", seed " << o.seed << ", print failures " << o.printFailuresPerMille << "/1000, lost answers "
        << o.lostAnswersPerMille << "/1000";
    // The child-process line appears only for these options.
    if (o.serverProcess || o.killEveryMs > 0 || o.freezeEveryMs > 0 || o.frontEnds > 1 || !o.store.empty()) {
        out << "\n  " << o.frontEnds
            << (o.frontEnds == 1 ? " front end in a child process" : " front ends in child processes") << " on " << (o.store.empty() ? "the SQLite files" : "PostgreSQL");
        if (o.killEveryMs > 0 || o.freezeEveryMs > 0)
            out << ", one killed every ~" << o.killEveryMs << " ms, frozen (up to " << o.maxFreezeMs << " ms) every ~"
                << o.freezeEveryMs << " ms (0: never)";
        if (!o.restartDatabase.empty()) out << ", the database restarted once";
    }
    out << "\n";
    out << "  submissions " << f.submissions << ", printed " << f.printed << ", part accepted " << f.partAccepted
        << ", nothing accepted " << f.nothingAccepted << ", dropped after a failure " << f.keptFailed << "\n";
    out << "  faults: " << f.printFailures << " print failures, " << f.lostAnswers << " lost answers; "
        << f.serverKills << " server kills, " << f.serverFreezes << " freezes, " << f.databaseRestarts
        << " database restarts, " << f.failedSubmissions
        << " submissions failed on the link; " << f.inDoubtAtEnd << " in doubt when the desks stopped, "
        << i.inDoubt << " after settling\n";
    out << "  " << f.seconds << " s, " << f.salesPerSecond() << " sales/s; per submission p50 " << f.p50Ms
        << " ms, p95 " << f.p95Ms << " ms, max " << f.maxMs << " ms\n";
    if (o.restart) {
        out << "  restart: server killed and started again; " << f.restartSales << " of " << o.terminals
            << " desks reconnected (desk login replayed) and sold again " << f.restartSeconds
            << " s after it accepted (" << f.restartFromStopSeconds << " s after the kill); CPU used: server "
            << f.restartServerCpu << " s, desks " << f.restartDesksCpu << " s\n";
        out << "  links dropped, server up (logins remembered): " << f.reconnectSales << " of " << o.terminals
            << " desks reconnected and sold again in " << f.reconnectSeconds << " s; CPU used: server "
            << f.reconnectServerCpu << " s, desks " << f.reconnectDesksCpu << " s\n";
    }
    if (o.ownTicketsBefore > 0 || o.houseDesks > 0)
        out << "  books before the run: " << o.ownTicketsBefore << " tickets of each desk, " << o.houseDesks
            << " other desks x " << o.houseTicketsEach << " tickets (10 plays each), written in " << f.prefillSeconds
            << " s\n";
    if (o.window > 0)
        out << "  per submission p50 of the first " << o.window << ": " << f.firstWindowP50Ms << " ms, of the last "
            << o.window << ": " << f.lastWindowP50Ms << " ms\n";
    if (o.window > 0 && f.firstWindowCpuMs >= 0)
        out << "  server CPU per ticket of the first " << o.window << ": " << f.firstWindowCpuMs << " ms, of the last "
            << o.window << ": " << f.lastWindowCpuMs << " ms\n";
    if (f.serverCpuSeconds >= 0)
        out << "  server CPU " << f.serverCpuSeconds << " s, " << (f.printed > 0 ? f.serverCpuSeconds * 1000 / f.printed : 0)
            << " ms per sale (" << f.serverSystemSeconds << " s in the kernel), " << f.salesPerServerCpuSecond()
            << " sales per server CPU-second\n";
    out << "invariants: " << i.recordedTickets << " tickets standing, " << i.cancelledTickets << " cancelled, "
        << i.printedTickets << " printed\n";
    for (const std::string& check : i.checks)
        out << "  " << check << "\n";
    for (const std::string& failure : i.failures)
        out << "  - " << failure << "\n";
    return out.str();
}

} // namespace zentavo::load
