// The main window alone: menus, desk tools, the clock and leaving the program.

#include "connection/gateway.h"
#include "connection/terminal.h"
#include "connection/windows/MDIForm1.h"
#include "platform/fake_platform.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

using namespace zentavo;
using namespace std::chrono_literals;

namespace {

// Members are constructed in declaration order: the fake platform first, then the terminal built
// on it, then the main window built on the terminal. Reordering the fields would hand each
// constructor an unbuilt object.
struct Frame {
    Frame() : terminal(fake.platform, InstallationSettings{}), frame(terminal) {}
    FakePlatform fake;
    Terminal terminal;
    MDIForm1 frame;
};

// The captions of a menu's items in order, separators as "-", hidden items left out.
QStringList captions(const QMenu* menu) {
    QStringList result;
    for (const QAction* a : menu->actions())
        if (a->isVisible()) result.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    return result;
}

TEST(MainWindow, MenuBarAsTheOperatorSeesIt) {
    Frame f;
    QStringList tops;
    for (const QAction* a : f.frame.menuBar()->actions())
        tops.append(a->text());
    // The top-level captions carry leading spaces of different widths, and the comparison checks
    // them exactly.
    EXPECT_EQ(tops, (QStringList{QStringLiteral("            Procesos"), QStringLiteral("         Consultas"),
                                 QStringLiteral("         Mensajes"), QStringLiteral("        Otros"),
                                 QStringLiteral("             Salir")}));
    // menu() finds each submenu by its object name: PRO, REPORTES1, OTRAS1, OTYROS and Salida.
    EXPECT_EQ(
        captions(f.frame.menu(QStringLiteral("PRO"))),
        (QStringList{QStringLiteral("    TAQUILLA"), QStringLiteral("-"), QStringLiteral("    PAGAR TICKET"),
                     QStringLiteral("-"), QStringLiteral("    ANULAR TICKET"), QStringLiteral("-"),
                     QStringLiteral("    PARAMETROS DE CONTROL")}));
    EXPECT_EQ(captions(f.frame.menu(QStringLiteral("REPORTES1"))),
              (QStringList{QStringLiteral("CONSULTAS DE VENTAS"), QStringLiteral("-"),
                           QStringLiteral("RESULTADOS Y CUADRES  "), QStringLiteral("-"),
                           QStringLiteral("RESULTADOS SORTEOS"), QStringLiteral("-"),
                           QStringLiteral("ESTADO DE CUENTA")}));
    EXPECT_EQ(captions(f.frame.menu(QStringLiteral("OTRAS1"))),
              (QStringList{QStringLiteral("MENSAJES RECIBIDOS"), QStringLiteral("-"),
                           QStringLiteral("ENVIAR MENSAJE A LA BANCA"), QStringLiteral("-"),
                           QStringLiteral("MENSAJES ENVIADOS")}));
    EXPECT_EQ(captions(f.frame.menu(QStringLiteral("OTYROS"))),
              (QStringList{QStringLiteral("CALCULADORA"), QStringLiteral("-"), QStringLiteral("CALENDARIO"),
                           QStringLiteral("-"), QStringLiteral("CANALIZAR IMPRESORA")}));
    EXPECT_EQ(captions(f.frame.menu(QStringLiteral("Salida"))), QStringList{QStringLiteral("Salir")});

    // These two items exist and can be looked up, but they must stay hidden.
    for (const char* hidden : {"CAMBIO_PASSWORD", "COMENTARIOS_TICKET"})
        EXPECT_FALSE(f.frame.item(QLatin1String(hidden))->isVisible()) << hidden;

    // The expected shortcut for each item. A key of 0 builds an empty QKeySequence, so CALCULADORA
    // and Salir must have no shortcut.
    const std::pair<const char*, int> keys[] = {{"TAQUILLA", Qt::Key_F1},
                                                {"PAGAR_TICKET", Qt::Key_F2},
                                                {"ANULAR_TICKET", Qt::Key_F3},
                                                {"CONSULTAS", Qt::Key_F4},
                                                {"RESULTADOS", Qt::Key_F5},
                                                {"RESULATOSSORTEOS", Qt::Key_F6},
                                                {"parametrosdecontrol", Qt::Key_F7},
                                                {"EDOCTA", Qt::Key_F11},
                                                {"CALCULADORA", 0},
                                                {"Salir", 0}};
    for (const auto& [name, key] : keys)
        EXPECT_EQ(f.frame.item(QLatin1String(name))->shortcut(), QKeySequence(key)) << name;
}

// Menu items open windows only through codes registered on the frame. An item whose code has no
// registration does nothing, as ANULAR_TICKET shows.
TEST(MainWindow, MenuItemsOpenTheirWindowsByCode) {
    Frame f;
    QStringList opened;
    for (const char* code : {"A04_PAGA", "TAQ25", "BANCA20"})
        f.frame.registerWindow(QLatin1String(code),
                               [&opened, code](Terminal&, MDIForm1&) { opened.append(QLatin1String(code)); });
    f.frame.item(QStringLiteral("PAGAR_TICKET"))->trigger();
    f.frame.item(QStringLiteral("EDOCTA"))->trigger();
    f.frame.item(QStringLiteral("MENSAJES_ENVIADOS"))->trigger();
    f.frame.item(QStringLiteral("ANULAR_TICKET"))->trigger(); // not registered yet: nothing happens
    // The order follows the triggers, not the registrations: PAGAR_TICKET opened A04_PAGA, EDOCTA
    // opened BANCA20 and MENSAJES_ENVIADOS opened TAQ25.
    EXPECT_EQ(opened,
              (QStringList{QStringLiteral("A04_PAGA"), QStringLiteral("BANCA20"), QStringLiteral("TAQ25")}));
    // One of the triggers above also sets WMsgNuevo.
    EXPECT_TRUE(f.terminal.state.WMsgNuevo);
}

TEST(MainWindow, CalculatorTriedInItsThreePlacesFailuresIgnored) {
    Frame f;
    const QStringList places = {QStringLiteral("C:\\WINDOWS\\CALC.EXE"),
                                QStringLiteral("C:\\WINDOWS\\SYSTEM\\CALC.EXE"),
                                QStringLiteral("C:\\WINDOWS\\SYSTEM32\\CALC.EXE")};
    // With all three paths marked missing, every start fails. So each place is tried in order, and
    // the empty message list and the program still running show that the failures are ignored.
    f.fake.processes.missing = places;
    f.frame.item(QStringLiteral("CALCULADORA"))->trigger();
    QStringList tried;
    for (const FakeProcesses::Started& s : f.fake.processes.started()) {
        tried.append(s.program);
        // Every attempt asks for a minimized window that takes focus.
        EXPECT_EQ(s.style, WindowStyle::MinimizedFocus);
    }
    EXPECT_EQ(tried, places);
    EXPECT_TRUE(f.fake.messageBoxes.shown().empty());
    EXPECT_FALSE(f.fake.programEnd.ended());
}

TEST(MainWindow, CanalizarSendsTheCondensedModeByteAsARawJob) {
    Frame f;
    // A single byte, 0x0F, goes to the printer as a raw job rather than as a document, and the
    // operator is told ..OK.....
    f.frame.CANALIZAR_Click();
    ASSERT_EQ(f.fake.printer.rawJobs().size(), 1u);
    EXPECT_EQ(f.fake.printer.rawJobs().front(), QByteArray(1, '\x0F'));
    EXPECT_TRUE(f.fake.printer.documents().empty());
    ASSERT_EQ(f.fake.messageBoxes.shown().size(), 1u);
    EXPECT_EQ(f.fake.messageBoxes.shown().front().text, QStringLiteral("..OK...."));

    // A printer that is not there is not reported as done.
    f.fake.printer.available = false;
    // With no printer available, a second box appears with a Critical icon and any text other than
    // the OK one.
    f.frame.CANALIZAR_Click();
    ASSERT_EQ(f.fake.messageBoxes.shown().size(), 2u);
    EXPECT_NE(f.fake.messageBoxes.shown().back().text, QStringLiteral("..OK...."));
    EXPECT_EQ(f.fake.messageBoxes.shown().back().icon, MessageIcon::Critical);
}

// Timer1 fires from the fake clock. While WEnLogin is true a tick leaves WReloj and the caption
// alone, so the title stays a single space.
TEST(MainWindow, ClockAndCaptionOnlyAfterLogin) {
    Frame f;
    TerminalState& s = f.terminal.state;
    s.WUsuario = QStringLiteral("00010101");
    s.WBaseDatos = QStringLiteral("RULET");
    s.WCaja = 1;
    s.WVersion = QStringLiteral("25.08.03");
    s.WNombreVendedor = QStringLiteral("AGENCIA LA FORTUNA");
    s.WReloj = {QStringLiteral("10"), QStringLiteral("59"), QStringLiteral("59"), QStringLiteral("a.m.")};
    s.WEnLogin = true;
    f.frame.Timer1->setEnabled(true);
    f.fake.clock.advance(1s);
    EXPECT_EQ(s.WReloj[0], QStringLiteral("10"));
    EXPECT_EQ(f.frame.windowTitle(), QStringLiteral(" "));

    s.WEnLogin = false;
    f.fake.clock.advance(1s);
    // Once login has ended, the next tick moves 10:59:59 to 11:00:00 a.m. The caption's time comes
    // from the fake clock, which reads 10:00:02 after the two advances.
    EXPECT_EQ(s.WHoraServ, QStringLiteral("11:00:00 a.m."));
    // The fake clock starts on 05/03/2026 10:00.
    EXPECT_EQ(
        f.frame.windowTitle(),
        QStringLiteral(
            "  RULET     Versión = 25.08.03      Agencia = 00-01-01-01  AGENCIA LA FORTUNA   CAJA : 01  "
            "JUEVES, 05 DE MARZO DE 2026      10:00:02 a.m."));
}

TEST(MainWindow, SalirClosesTheConnectionAndEndsTheProgram) {
    Frame f;
    // A gateway is installed so that Salir has a connection to drop. After the trigger the pointer
    // is null and the program's end has been recorded.
    f.terminal.gateway = std::make_unique<Gateway>();
    f.frame.item(QStringLiteral("Salir"))->trigger();
    EXPECT_TRUE(f.fake.programEnd.ended());
    EXPECT_EQ(f.terminal.gateway, nullptr);
}

} // namespace
