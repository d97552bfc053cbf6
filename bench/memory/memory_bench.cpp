// Resident memory of the terminal's process after its login and after many sales, beside a bare
// Qt Widgets window. The central server runs in a child process (zentavo-banca on a copy of the
// demo data) with room enough that every sale is accepted; the desk (memory_desk) and the bare
// window (memory_bare) are processes of their own, so that only their memory is measured.
//
//   memory_bench [--sales N]   (default 10000)

#include "headless_screen.h"
#include "support/embedded_central.h"
#include "support/server_process.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <cstring>
#include <string>

using namespace zentavo;

namespace {

namespace demo = banca::contract::demo;

// Runs a program with the offscreen platform, its output passed on; its exit status.
int run(const QString& program, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit) return -1;
    return process.exitCode();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    int sales = 10000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sales") == 0 && i + 1 < argc) {
            sales = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: memory_bench [--sales N]\n");
            return 2;
        }
    }
    std::fflush(stdout);
    const int bare = run(QStringLiteral(MEMORY_BARE), {});

    testsupport::EmbeddedCentral central;
    for (int product : load::AnimalProducts)
        central.admin().applyHouseSetting("room." + std::to_string(product), "1000000000");
    // The desk is bound to the machine whose serial it reports.
    central.admin().execute("DELETE FROM REGISTROS_USUARIOS WHERE CODIGO_USUARIO = '" + std::string(demo::kUser1) + "'");
    central.admin().execute("INSERT INTO REGISTROS_USUARIOS VALUES ('00000000042', '" + std::string(demo::kUser1) +
                            "', '')");
    testsupport::ServerProcess server(central);
    const int desk = run(QStringLiteral(MEMORY_DESK),
                         {QStringLiteral("--port"), QString::number(central.port()), QStringLiteral("--sales"),
                          QString::number(sales)});
    return bare == 0 && desk == 0 ? 0 : 1;
}
