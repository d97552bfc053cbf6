// The storage interface on each store: a desk's write transaction (the ticket counter and three
// plays) and a point read by key, one client, statements as the rules send them (values bound).
//   store_bench [--transactions N] [--reads N]
// PostgreSQL: a private cluster started for the run (tools/pg-cluster); skipped when not installed.
#include "banca/contract/contract.h"
#include "banca/engine/store.h"
#include "support/test_postgres.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace banca;
using Clock = std::chrono::steady_clock;

// Converts a steady-clock duration to fractional milliseconds; every latency and every per-second
// rate below is built from it.
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
    double transactionsPerSecond = 0, transactionP50 = 0, readsPerSecond = 0, readP50 = 0;
};

// Sorts a copy and takes the element at size/2, so an even count gives the upper middle (4 values
// → index 2); an empty list gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Creates the sales schema, then times the write phase and then the read phase; the read phase
// depends on the seller row inserted between them.
Figures measure(store::Connection& db, int transactions, int reads) {
    contract::createSalesSchema(db);
    Figures f;
    std::vector<double> times;
    const auto start = Clock::now();
    for (int t = 1; t <= transactions; ++t) {
        const auto t0 = Clock::now();
        db.begin();
        // The statement is prepared inside each timed transaction, so preparation cost counts in
        // every transaction's latency.
        auto counter = db.prepare("UPDATE numeracion_tickets SET ultimo = ultimo + 1 WHERE codigo_vendedor = ?");
        counter->bindAll("000101").run();
        // Counter upsert: in the first transaction no row exists, changes() is 0 and the row is
        // inserted with ultimo 1; every later transaction only increments it.
        if (counter->changes() == 0)
            db.prepare("INSERT INTO numeracion_tickets (codigo_vendedor, ultimo) VALUES (?, 1)")->bindAll("000101").run();
        auto play = db.prepare("INSERT INTO JUGADAS (FECHA_JUGADA, HORA_JUGADA, CODIGO_USUARIO, CODIGO_VENDEDOR, "
                               "NUMERO_TICKET, NUMERO_SERIAL, CODIGO_LOTERIA, GRUPO_LOTERIA, GRUPOLOT, GRUPOANIMAL, "
                               "NUMERO, MONTO_JUGADO, SECUENCIA_JUGADA) VALUES (?, ?, ?, ?, ?, ?, ?, 1, 1, 1, ?, ?, ?)");
        for (int s = 1; s <= 3; ++s) {
            // The one prepared play statement is reset before each rebind, so it runs three times
            // per transaction with s = 1, 2, 3 as play number and sequence.
            play->reset();
            // Ticket and serial number both take the transaction index t, so each transaction
            // writes a distinct ticket.
            play->bindAll("20260310", "1000", "00010101", "000101", t, t, "LA10", std::to_string(s), 10.0, s).run();
        }
        db.commit();
        times.push_back(ms(Clock::now() - t0));
    }
    // Rate is count over elapsed seconds of the whole loop: 500 transactions in 250 ms gives 500 /
    // 0.25 = 2000 per second.
    f.transactionsPerSecond = transactions / (ms(Clock::now() - start) / 1000);
    f.transactionP50 = median(times);

    // Gives the point reads a row to find; it runs after the last commit, outside any explicit
    // transaction.
    db.prepare("INSERT INTO vendedores (codigo_vendedor, nombre) VALUES (?, ?)")->bindAll("000101", "Agencia").run();
    times.clear();
    const auto readStart = Clock::now();
    for (int r = 0; r < reads; ++r) {
        const auto t0 = Clock::now();
        // Each read prepares, binds and steps once, so only the first row is fetched and
        // preparation is inside the timing.
        auto st = db.prepare("SELECT nombre FROM vendedores WHERE codigo_vendedor = ?");
        st->bindAll("000101");
        st->step();
        times.push_back(ms(Clock::now() - t0));
    }
    f.readsPerSecond = reads / (ms(Clock::now() - readStart) / 1000);
    f.readP50 = median(times);
    return f;
}

void print(const char* store, const Figures& f) {
    std::printf("%-22s | %10.0f /s | %9.3f ms | %10.0f /s | %9.3f ms\n", store, f.transactionsPerSecond,
                f.transactionP50, f.readsPerSecond, f.readP50);
}

} // namespace

int main(int argc, char** argv) {
    int transactions = 500, reads = 5000;
    // Arguments are taken in flag/value pairs; a trailing flag without value is ignored, unknown
    // flags are skipped, and a non-numeric value parses to 0 and is raised to 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--transactions") transactions = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--reads") reads = std::max(1, std::atoi(argv[i + 1]));
    }
    try {
        std::printf("%-22s | %13s | %12s | %13s | %12s\n", "store", "write tx", "tx p50", "point reads", "read p50");
        // mkdtemp rewrites the XXXXXX in place, hence a writable char array rather than a literal.
        char folder[] = "/tmp/store-bench-XXXXXX";
        if (!::mkdtemp(folder)) throw std::runtime_error("no temporary folder");
        {
            auto db = store::open(store::StoreLocation::parse("sqlite", folder), "RULET", true);
            print("SQLite (WAL file)", measure(*db, transactions, reads));
        }
        std::filesystem::remove_all(folder);
        // An empty result means PostgreSQL is not installed, which prints a "not installed" row
        // instead of failing.
        if (const auto conninfo = zentavo::testing::newPostgresDatabase()) {
            auto db = store::open(store::StoreLocation::parse(*conninfo), "RULET", true);
            print("PostgreSQL (socket)", measure(*db, transactions, reads));
        } else {
            std::printf("%-22s | not installed\n", "PostgreSQL");
        }
        std::printf("(one client; a write transaction = ticket counter + 3 plays; PostgreSQL: fsync off in the "
                    "private cluster)\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "store_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
