// The measured desk of the memory benchmark: the terminal's process with its main window shown,
// logged in, then selling tickets through the submission flow without the sale window, as the
// load driver's desks do. Prints its resident memory after the login and as the sales go on.
// Started by memory_bench, which runs the central server in another process.
//
//   memory_desk --port P --sales N

#include "headless_login.h"
#include "headless_screen.h"
#include "support/terminal_fixture.h"

#include "banca/contract/contract.h"
#include "catalog/catalog.h"
#include "connection/terminal.h"
#include "connection/windows/MDIForm1.h"
#include "platform/fake_platform.h"
#include "platform/files.h"
#include "sale/submission_flow.h"
#include "zentavo_version.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>

using namespace zentavo;
using namespace zentavo::load;

namespace {

namespace demo = banca::contract::demo;

// VmRSS of this process, in kB.
long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

InstallationSettings deskSettings() {
    InstallationSettings s;
    s.databaseUser = QString::fromLatin1(demo::kTerminalLogin);
    s.databasePassword = QString::fromLatin1(demo::kTerminalPassword);
    s.setSystemClock = false;
    return s;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    int port = 0, sales = 10000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--sales") == 0) sales = std::max(1, std::atoi(argv[i + 1]));
    }
    if (port <= 0) {
        std::fprintf(stderr, "usage: memory_desk --port P --sales N\n");
        return 2;
    }

    // Fake dialogs, clock and printer; the desk's files in a folder of its own (the ticket file).
    FakePlatform fake;
    QTemporaryDir folder;
    PathSettings drives;
    drives.drives.insert(QStringLiteral("C"), folder.path());
    const PathMap paths(drives);
    LocalFiles files(paths);
    Platform platform = fake.with({.files = &files, .paths = &paths});
    Terminal terminal(platform, deskSettings());
    terminal.state.WVersion = QStringLiteral(ZENTAVO_VERSION_TEXT);
    terminal.state.WSerialDisco = QStringLiteral("00000000042");

    MDIForm1 window(terminal);
    window.show();
    QApplication::processEvents();
    headlessLogin(terminal, QStringLiteral("127.0.0.1:%1,1433").arg(port), QString::fromLatin1(demo::kUser1),
                  QString::fromLatin1(demo::kPassword1));
    testsupport::printTicketsToFile(terminal.catalog->settings);
    QApplication::processEvents();
    std::printf("terminal after login: %ld kB\n", residentKilobytes());

    HeadlessScreen screen;
    SubmissionFlow flow(terminal, screen, {});
    std::mt19937 plays(1);
    std::uniform_int_distribution<int> product(0, static_cast<int>(AnimalProducts.size()) - 1);
    std::uniform_int_distribution<int> slot(1, DrawsPerProduct - 1);
    std::uniform_int_distribution<int> number(1, AnimalNumbers);
    std::uniform_int_distribution<int> amount(1, 10);
    const QString ticketFile = QDir(folder.path()).filePath(QStringLiteral("TICKET.TXT"));
    int refused = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int sale = 1; sale <= sales; ++sale) {
        std::set<std::pair<int, int>> chosen;
        while (chosen.size() < 3)
            chosen.insert({product(plays) * DrawsPerProduct + slot(plays) + 1, number(plays)});
        for (const auto& [draw, n] : chosen)
            screen.addPlay(draw, n, 50.0 * amount(plays));
        flow.IMPRIME_TICKET();
        if (!screen.rows.empty()) {
            ++refused;
            screen.LIMPIA_TICKET();
        }
        QFile::remove(ticketFile);
        if (sale % 1000 == 0) QApplication::processEvents();
        if (sale == 1000 && sales > 1000) std::printf("terminal after 1000 sales: %ld kB\n", residentKilobytes());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("terminal after %d sales: %ld kB\n", sales, residentKilobytes());
    std::printf("sales: %d of 3 plays, %d refused, %.1f s, %.2f ms each\n", sales, refused, seconds,
                seconds * 1000 / sales);
    return refused == 0 ? 0 : 1;
}
