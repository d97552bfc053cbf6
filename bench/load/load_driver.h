#pragma once
// A headless load run: K terminals (up to 99 desks of agency 000101; beyond that, 50 desks per
// agency, the others added as copies of 000101), each on its own thread with its own Terminal, gateway and
// desk user, logged in as the login window does and selling tickets through the submission flow
// (no windows) against the central server on 127.0.0.1, each printing to a file in its own
// folder. The server is embedded in this process, or one or more zentavo-banca front ends in
// child processes serve one store (the SQLite files of one data folder, or one PostgreSQL
// database), each desk staying with its front end. After the run the invariants of the sales are
// checked against the store's tables and the printed files, the same checks on either store.

#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace zentavo::load {

struct LoadOptions {
    int terminals = 2;
    int ticketsEach = 10;
    int playsPerTicket = 3;
    // Room per number, draw and day of every animal product; 0 keeps the house's.
    double roomPerNumber = 0;
    unsigned seed = 1;
    // Faults, in tickets per thousand: the ticket file cannot be opened (the terminal cancels
    // the ticket), and the validation's answer is lost after the server recorded the ticket
    // (the terminal's journal cancels it before the next sale; the operator sends again).
    int printFailuresPerMille = 0;
    int lostAnswersPerMille = 0;
    // The server runs in a child process (always when it is killed or frozen). Faults of the
    // server at random moments, on average every so many milliseconds (0: none): killed without
    // warning and started again after up to 300 ms; frozen for 50 ms to maxFreezeMs, then
    // continued. The desks recover through their own reconnection routines.
    bool serverProcess = false;
    // Front ends serving the same store at once; desk i connects to front end i mod N. Kills and
    // freezes hit one front end at a time, chosen at random. More than one, or a PostgreSQL
    // store, runs them in child processes.
    int frontEnds = 1;
    // The store: "" is the SQLite files (a private copy of the demo databases); a libpq connection
    // string of an empty PostgreSQL database puts the same demo data there (copied in as
    // `zentavo-banca copy` does) and the front ends serve it.
    std::string store{};
    // What the front ends connect with when it is not `store` (a role with fewer rights, say).
    std::string frontEndStore{};
    // A shell command run once while the desks sell, when a third of the tickets have been sent:
    // the database restarted under the front ends (e.g. "tools/pg-cluster restart DIR").
    std::string restartDatabase{};
    // Called once the store is set up, before the front ends start (rights granted to their
    // role, say).
    std::function<void()> beforeFrontEnds{};
    int killEveryMs = 0;
    int freezeEveryMs = 0;
    int maxFreezeMs = 2000;
    // After the selling, the server (in a child process) is stopped and started again; every
    // desk then reconnects (replaying its desk login) and sells one ticket, all at once. Then
    // every desk's link is dropped and the same is done without a restart.
    bool restart = false;
    // The day's books before the run, written straight into the sales database (as if sold
    // earlier that day, 10 plays a ticket): tickets of each of the run's desks, and
    // houseDesks other desks (of another agency) with houseTicketsEach tickets each.
    int ownTicketsBefore = 0;
    int houseDesks = 0;
    int houseTicketsEach = 0;
    // Submission medians of each desk's first and last `window` submissions (0: not taken).
    int window = 0;
    // Statements run on the sales database after the selling, before the check: faults planted
    // on purpose, to prove that the check finds them.
    std::vector<std::string> plantedFaults{};
};

struct LoadFigures {
    int submissions = 0;   // print-key presses, resends included
    int printed = 0;       // tickets printed to a file
    int partAccepted = 0;  // answers that left short plays (resent)
    int nothingAccepted = 0;
    int keptFailed = 0;    // tickets dropped after a failure (nothing printed)
    int printFailures = 0; // ticket files that could not be opened
    int lostAnswers = 0;   // validation answers lost after the server recorded the ticket
    int serverKills = 0;
    int serverFreezes = 0;
    int databaseRestarts = 0;
    int failedSubmissions = 0; // "Error VALIDANDO JUGADAS" shown: the link failed during a submission
    int inDoubtAtEnd = 0;  // journal entries left when the desks stopped (settled as at a login)
    double seconds = 0;    // wall time of the selling
    double p50Ms = 0, p95Ms = 0, maxMs = 0; // per submission
    // The restart: from the new server accepting to the last desk's sale, and from the stop;
    // the same wave with the links dropped and the server up (logins remembered by the server).
    double restartSeconds = 0, restartFromStopSeconds = 0, reconnectSeconds = 0;
    int restartSales = 0, reconnectSales = 0;
    double restartServerCpu = 0, restartDesksCpu = 0; // CPU seconds used during each wave
    double reconnectServerCpu = 0, reconnectDesksCpu = 0;
    double firstWindowP50Ms = 0, lastWindowP50Ms = 0; // of the first and last `window` submissions
    // The server's CPU per ticket over the same windows (one desk, server in its own process;
    // < 0 otherwise).
    double firstWindowCpuMs = -1, lastWindowCpuMs = -1;
    double prefillSeconds = 0;
    // CPU time (user + system) the server process spent while the desks sold; < 0 when the
    // server ran in the driver's process or was restarted during the run.
    double serverCpuSeconds = -1;
    double serverSystemSeconds = 0; // of which in the kernel (sockets, file writes and syncs)
    double salesPerSecond() const { return seconds > 0 ? printed / seconds : 0; }
    double salesPerServerCpuSecond() const { return serverCpuSeconds > 0 ? printed / serverCpuSeconds : 0; }
};

struct InvariantReport {
    int recordedTickets = 0;
    int cancelledTickets = 0;
    int printedTickets = 0;
    int inDoubt = 0; // journal entries still unsettled after the closing settlement
    std::vector<std::string> checks;   // "name: ok" or "name: FAILED"
    std::vector<std::string> failures; // each fault found, with its facts
    bool ok() const { return failures.empty(); }
};

struct LoadResult {
    LoadFigures figures;
    InvariantReport invariants;
};

// The run; throws std::runtime_error when a terminal cannot log in or the server cannot start.
LoadResult runLoad(const LoadOptions& options);

// Figures and invariant report as printed by the load benchmark.
std::string describe(const LoadOptions& options, const LoadResult& result);

} // namespace zentavo::load
