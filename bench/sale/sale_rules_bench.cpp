// Prints how long the sale rules take on large tickets: adding one entry to a ticket of 10,
// 100 and 500 rows, and the closing check with 500 rows on the ticket (one draw closing).
// Each figure is the median of many runs, every run on its own copy of the ticket.

#include "catalog/catalog.h"
#include "sale/sale_session.h"

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace zentavo;

namespace {

constexpr int Runs = 200;

// One group, one product with 15 afternoon draws (codes 1..15, closing 15:00 onwards), 36 animals.
Catalog benchCatalog() {
    CatalogSettings s;
    s.WMaxLot = 30;
    s.WTAni = 40;
    s.WTGrupAni = 1;
    s.WTMaxAni = 38;
    s.WJugadaMinima = 1;
    s.WJugadaMaxima = 1000000;
    CatalogRows rows;
    rows.grupos = {"1;;0;;x;;RULETAS;;1956;;R"};
    rows.productos = {"1;;LOTTO ACTIVO;;1;;1900;;L"};
    for (int code = 1; code <= 15; ++code)
        rows.loterias << QStringLiteral("%1;;2;;%2:%3;;1;;LA%1;;LOTTO ACTIVO %1;;1;;1;;")
                             .arg(code)
                             .arg(15 + code / 4)
                             .arg((code % 4) * 15, 2, 10, QLatin1Char('0'));
    for (int n = 1; n <= 36; ++n)
        rows.animales << QStringLiteral("1;;%1;;ANIMAL %1;;%2").arg(n).arg(n, 2, 10, QLatin1Char('0'));
    return Catalog::build(s, rows);
}

// A session with every draw checked and `rowCount` plays (one animal per entry on every draw).
SaleSession sessionWithRows(const Catalog& catalog, const TerminalState& terminal, int rowCount) {
    SaleSession session(catalog, terminal);
    session.activate();
    for (int press = 0; press < 15; ++press)
        session.pressKey(Qt::Key_L);
    session.fields.Text4 = "100";
    for (int animal = 1; session.plays().WUltJugada() + 1 < rowCount; ++animal) {
        for (size_t i = 0; i < session.animals().size(); ++i)
            if (session.animals()[i].number == animal) session.clickAnimal(static_cast<int>(i), true);
        session.confirmAmount();
    }
    while (session.plays().WUltJugada() + 1 > rowCount)
        session.ELIMINA_FILA(session.plays().WUltJugada());
    return session;
}

double medianMs(std::vector<SaleSession>& copies, const std::function<void(SaleSession&)>& work) {
    std::vector<double> times;
    for (SaleSession& s : copies) {
        const auto start = std::chrono::steady_clock::now();
        work(s);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
    return times[times.size() / 2];
}

} // namespace

int main() {
    const Catalog catalog = benchCatalog();
    TerminalState terminal;
    terminal.WHoraNum = 1400;

    for (int rows : {10, 100, 500}) {
        const SaleSession base = sessionWithRows(catalog, terminal, rows);
        std::vector<SaleSession> copies(Runs, base);
        const double ms = medianMs(copies, [](SaleSession& s) {
            s.fields.Text2 = "36";
            s.numberLostFocus();
            s.fields.Text4 = "100";
            s.confirmAmount();
        });
        std::printf("add one entry (one animal on 15 draws) to a ticket of %3d rows: %.3f ms\n",
                    base.plays().WUltJugada() + 1, ms);
    }

    const SaleSession base = sessionWithRows(catalog, terminal, 500);
    std::vector<SaleSession> copies(Runs, base);
    terminal.WHoraNum = 1515; // draw 1 closes at 15:15
    const double ms = medianMs(copies, [](SaleSession& s) { s.VERIFICA_CIERRE(); });
    std::printf("closing check with %d rows, one draw closing: %.3f ms (%d rows left)\n",
                base.plays().WUltJugada() + 1, ms, copies.front().plays().WUltJugada() + 1);
    return 0;
}
