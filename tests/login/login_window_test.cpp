// The login window against the demo central server: every way a login ends.

#include "login_fixture.h"

#include "catalog/catalog.h"
#include "connection/gateway.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTcpServer>

using namespace zentavo;
using namespace zentavo::testing_support;
using namespace std::chrono_literals;

namespace {

// Every test owns one embedded central. Each case builds a fresh Desk, so fake files, boxes and
// the clock start clean, but rows written to the central stay until a case resets them.
class LoginWindow : public ::testing::Test {
public:
    // The remembered address is the central's, so by default every desk reaches the test server.
    std::unique_ptr<Desk> desk(InstallationSettings settings = deskSettings()) {
        return std::make_unique<Desk>(typedAddress(central), std::move(settings));
    }
    // Writes a binding row of serial and user through the admin connection, the same row the login
    // writes after a NotBound verdict.
    void bind(const char* serial, const char* user) {
        central.admin().execute(std::string("INSERT INTO REGISTROS_USUARIOS VALUES ('") + serial + "', '" +
                                user + "', '')");
    }
    // Returns the first column of the first row as text. An integer becomes decimal text. No row,
    // or a value of another type, gives "".
    std::string scalar(const std::string& sql) {
        const banca::ResultSet rs = central.admin().select(sql);
        if (rs.rows.empty()) return {};
        const banca::Value& v = rs.rows.front().front();
        if (const auto* s = std::get_if<std::string>(&v)) return *s;
        if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
        return {};
    }

    EmbeddedCentral central;
    const QString user1 = q(demo::kUser1);
    const QString password1 = q(demo::kPassword1);
    const QString serial1 = q(demo::kDiskSerial1);
};

TEST_F(LoginWindow, LookupAnswersOfEightToEightyCharactersReplaceTheRememberedAddress) {
    const QString host80 = QString(40, QLatin1Char('a')) + QLatin1Char('.') + QString(39, QLatin1Char('b'));
    const QString host81 = host80 + QLatin1Char('c');
    struct Case {
        QString answer;
        bool accepted;
    } cases[] = {{QStringLiteral("1.2.3.4"), false},
                 {QStringLiteral("10.0.0.1"), true},
                 {host80, true},
                 {host81, false}};
    for (const Case& c : cases) {
        InstallationSettings settings = deskSettings();
        settings.lookupUrl = QStringLiteral("https://lookup.example/zentavo");
        auto d = desk(settings);
        d->fake.http.answers.insert(QUrl(QStringLiteral("https://lookup.example/zentavo/DirIP.txt")),
                                    c.answer);
        A00_LOGIN* login = d->openLogin();
        ASSERT_NE(login, nullptr);
        // An accepted answer replaces the remembered address in Text1 and also fills Text3. A
        // rejected one leaves Text1 at the central's address and Text3 empty.
        EXPECT_EQ(login->Text1->text(), c.accepted ? c.answer : typedAddress(central)) << c.answer.size();
        EXPECT_EQ(login->Text3->text(), c.accepted ? c.answer : QString()) << c.answer.size();
        // The fake clock records every pause. A rejected or missing lookup costs exactly one
        // 2-second pause, and an accepted one costs none.
        const bool warned = d->fake.clock.pauses() == std::vector<std::chrono::milliseconds>{2s};
        EXPECT_EQ(warned, !c.accepted) << c.answer.size();
        EXPECT_EQ(login->Label1->text(), QStringLiteral("Dir.ok..Indique Clave"));
    }
}

// Opening takes the user and database from the demo settings, leaves the password empty and marks
// the terminal as in login. The disk serial is read from the fake volume, where 12345678 is padded
// to eleven digits. Of the menus checked, only Salida stays on.
TEST_F(LoginWindow, OpensPreFilledWithoutAPasswordAndTheMenusOff) {
    auto d = desk();
    A00_LOGIN* login = d->openLogin();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->USUARIO->text(), QStringLiteral("00010101"));
    EXPECT_EQ(login->DATA->text(), QStringLiteral("RULET"));
    EXPECT_TRUE(login->Password->text().isEmpty());
    EXPECT_EQ(login->Text99->text(), QStringLiteral("Indique Clave de acceso"));
    EXPECT_TRUE(d->terminal.state.WEnLogin);
    EXPECT_EQ(d->terminal.state.WSerialDisco, serial1);
    EXPECT_EQ(d->frame.windowTitle(), QStringLiteral(" Zentavo  Version = 25.08.03"));
    for (const char* menu : {"PRO", "REPORTES1", "OTRAS1", "OTYROS"})
        EXPECT_FALSE(d->frame.menu(QLatin1String(menu))->isEnabled()) << menu;
    EXPECT_TRUE(d->frame.menu(QStringLiteral("Salida"))->isEnabled());
    // No lookup URL in the installation: the remembered address stays, with the message.
    EXPECT_EQ(login->Text1->text(), typedAddress(central));
    EXPECT_EQ(d->fake.clock.pauses(), std::vector<std::chrono::milliseconds>{2s});
}

TEST_F(LoginWindow, FieldChecksShowOnlyTheFirstMessage) {
    auto d = desk();
    A00_LOGIN* login = d->openLogin();
    const std::size_t pausesBefore = d->fake.clock.pauses().size();
    // An empty press shows only the first message and pauses once more. It makes no gateway, so
    // nothing is sent before the fields pass.
    Desk::press(*login, QString(), QString());
    EXPECT_EQ(login->Text99->text(), QStringLiteral("Indique Código de Usuario"));
    EXPECT_EQ(d->fake.clock.pauses().size(), pausesBefore + 1);
    EXPECT_EQ(d->terminal.gateway, nullptr); // nothing was sent anywhere

    // The leading blanks show that both fields are trimmed, and the password is also uppercased.
    // Both results are written back into the fields before the checks go on.
    login->USUARIO->setText(QStringLiteral(" 0001010"));
    login->Password->setText(QStringLiteral(" clave01"));
    // With only the address empty, the message moves to the last check.
    login->Text1->clear();
    login->ENTER_Click();
    EXPECT_EQ(login->Text99->text(), QStringLiteral("Indique Direccion IP"));
    EXPECT_EQ(login->USUARIO->text(), QStringLiteral("0001010"));
    EXPECT_EQ(login->Password->text(), QStringLiteral("CLAVE01"));
}

TEST_F(LoginWindow, RefusedLoginsKeepTheWindowOpen) {
    struct Case {
        const char* user;
        const char* password;
        QString message;
        bool userCleared, passwordCleared;
    } cases[] = {
        {"00019999", "CLAVE01", QStringLiteral("..Usuario no Identificado"), true, false},
        {demo::kUser1, "NOESLACLAVE", QStringLiteral("..Password incorrecto"), false, true},
        // The master code goes to the server, which accepts it only for its own master users.
        {demo::kUser2, demo::kMasterCode, QStringLiteral("..Password incorrecto"), false, true},
    };
    // A fresh desk for each case, so one refusal's cleared fields cannot leak into the next case.
    for (const Case& c : cases) {
        auto d = desk();
        A00_LOGIN* login = d->connect(q(c.user), q(c.password));
        // A refusal shows its reason in Text99, not in a box. It empties the field at fault, keeps
        // ENTER on and leaves the program running and unprivileged.
        EXPECT_EQ(login->Text99->text(), c.message) << c.user;
        EXPECT_EQ(login->USUARIO->text().isEmpty(), c.userCleared) << c.user;
        EXPECT_EQ(login->Password->text().isEmpty(), c.passwordCleared) << c.user;
        EXPECT_TRUE(login->ENTER->isEnabled());
        EXPECT_TRUE(d->messages().isEmpty());
        EXPECT_FALSE(d->ended());
        EXPECT_FALSE(d->terminal.state.WPrivilegiado);
    }
}

// The first login on an unbound machine gets NotBound. The desk shows its one box and writes the
// binding row itself, but stays logged out with ENTER on. The second press then finds the binding
// and logs in without another box.
TEST_F(LoginWindow, FirstLoginBindsTheMachineAndTheSecondPressLogsIn) {
    auto d = desk();
    A00_LOGIN* login = d->connect(user1, password1);
    EXPECT_EQ(d->messages(),
              QStringList{QStringLiteral("ATENCION: EL USUARIO NO ESTA REGISTRADO SERIAL =") + serial1});
    EXPECT_EQ(scalar("SELECT SERIAL FROM REGISTROS_USUARIOS WHERE CODIGO_USUARIO = '00010101'"),
              demo::kDiskSerial1);
    EXPECT_FALSE(d->loggedIn());
    EXPECT_TRUE(login->ENTER->isEnabled());

    Desk::press(*login, user1, password1);
    EXPECT_TRUE(d->loggedIn());
    EXPECT_EQ(d->messages().size(), 1);
    EXPECT_FALSE(d->ended());
}

// A new login on a terminal already logged in: its connection runs the login procedure once,
// for the login being made, not the previous login's again first.
TEST_F(LoginWindow, ALaterLoginDoesNotReplayThePreviousOne) {
    bind(demo::kDiskSerial1, demo::kUser1);
    auto d = desk();
    d->connect(user1, password1);
    ASSERT_TRUE(d->loggedIn());
    // Counts, in the central's statement log, the statements naming the login procedure. The
    // second login must add exactly one.
    const auto loginCalls = [&] {
        return central.statementLog().filter(QStringLiteral("RULET_CONTROL_LOGIN_TAQUILLA_250801")).size();
    };
    const auto before = loginCalls();

    // The accepted login window is only scheduled for deletion. Flushing deferred deletes removes
    // it, so findChild in openLogin finds the new window, not the old one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the first login window goes
    // Puts the terminal back into login by hand, as a new login needs, since the accepted login
    // cleared the flag.
    d->terminal.state.WEnLogin = true;
    d->connect(user1, q("NOESLACLAVE"));
    EXPECT_EQ(loginCalls(), before + 1);
    EXPECT_FALSE(d->ended());
}

TEST_F(LoginWindow, AfterLoginTheMainWindowRunsTheClock) {
    bind(demo::kDiskSerial1, demo::kUser1);
    auto d = desk();
    d->connect(user1, password1);
    ASSERT_TRUE(d->loggedIn());
    const TerminalState& s = d->terminal.state;
    EXPECT_EQ(s.WUsuario, user1);
    EXPECT_EQ(s.WAgencia, q(demo::kAgency));
    EXPECT_EQ(s.WBaseDatos, QStringLiteral("RULET"));
    // The typed address is stored with ",1433" appended.
    EXPECT_EQ(s.WServidor, typedAddress(central) + QStringLiteral(",1433"));
    EXPECT_EQ(s.WNombreVendedor, QStringLiteral("AGENCIA LA FORTUNA"));
    EXPECT_EQ(s.WCaja, 1);
    EXPECT_FALSE(s.WPrivilegiado);
    EXPECT_FALSE(s.WFechaServ.isEmpty());
    // The login asks the fake system time exactly once.
    EXPECT_EQ(d->fake.systemTime.requests().size(), 1u);

    // These menus were off while the login was open, and an accepted login turns them on.
    for (const char* menu : {"PRO", "REPORTES1", "OTRAS1", "OTYROS"})
        EXPECT_TRUE(d->frame.menu(QLatin1String(menu))->isEnabled()) << menu;
    EXPECT_TRUE(d->frame.Timer1->isEnabled());
    EXPECT_FALSE(d->frame.Timer2->isEnabled());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(d->frame.findChild<A00_LOGIN*>(), nullptr);

    // WHoraServ changes when the fake clock advances one second, so the main window keeps the
    // server hour on that clock. The title then carries database, version, agency, vendor and
    // desk.
    const QString before = s.WHoraServ;
    d->fake.clock.advance(1s);
    EXPECT_NE(s.WHoraServ, before);
    EXPECT_TRUE(d->frame.windowTitle().startsWith(QStringLiteral(
        "  RULET     Versión = 25.08.03      Agencia = 00-01-01-01  AGENCIA LA FORTUNA   CAJA : 01  ")))
        << d->frame.windowTitle().toStdString();

    // The values typed are remembered for the next start.
    const QString application = login::rememberedApplication(QCoreApplication::applicationName());
    // The user and the database typed are stored under TextBox as Text0 and Text1, in the
    // application named from the program name.
    EXPECT_EQ(d->fake.userSettings.get(application, QStringLiteral("TextBox"), QStringLiteral("Text0"), {}),
              user1);
    EXPECT_EQ(d->fake.userSettings.get(application, QStringLiteral("TextBox"), QStringLiteral("Text1"), {}),
              QStringLiteral("RULET"));
}

TEST_F(LoginWindow, MasterCodeMarksAnAcceptedLoginPrivileged) {
    bind(demo::kDiskSerial1, demo::kUser1);
    auto d = desk();
    // The password is uppercased before it is used, so the lowercase "mz" still gives a privileged
    // login.
    d->connect(user1, QStringLiteral("mz"));
    EXPECT_TRUE(d->loggedIn());
    EXPECT_TRUE(d->terminal.state.WPrivilegiado);
}

// The desk journal: every login, refused or accepted, and how each session ended; never the
// password typed, the login codes or the database password.
TEST_F(LoginWindow, TheDeskJournalHoldsLoginsAndLogoutsButNoPasswordOrCode) {
    // The second code K9 applies to users starting "0001", which the demo user does, so both codes
    // below make privileged logins.
    bind(demo::kDiskSerial1, demo::kUser1);
    InstallationSettings settings = deskSettings();
    settings.secondCode = QStringLiteral("K9");
    settings.secondCodePrefix = QStringLiteral("0001");
    auto d = desk(settings);
    // A wrong password and then the right one on the same window give login_failed, followed by an
    // unprivileged login.
    A00_LOGIN* login = d->connect(user1, QStringLiteral("NOESLACLAVE"));
    Desk::press(*login, user1, password1);
    ASSERT_TRUE(d->loggedIn());
    // Each new login on the logged-in terminal first closes the previous session with reason
    // new_login.
    for (const QString& code : {q(demo::kMasterCode), QStringLiteral("K9")}) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the last login window goes
        d->terminal.state.WEnLogin = true;
        d->connect(user1, code);
        ASSERT_TRUE(d->loggedIn()) << code.toStdString();
        EXPECT_TRUE(d->terminal.state.WPrivilegiado);
    }
    // Closing the main window closes the last session with reason exit.
    d->frame.close();

    // One journal file per day, named from the fake clock's date.
    const QString day =
        QString::fromUtf8(d->fake.files.content(DeskJournal::fileName(d->fake.clock.now().date())));
    QStringList events;
    for (const QString& line : day.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        events << line.mid(20); // without the timestamp
    const QString accepted =
        QStringLiteral("login user=00010101 desk=1 vendor=\"AGENCIA LA FORTUNA\" privileged=%1");
    EXPECT_EQ(events, (QStringList{"login_failed user=00010101 reason=wrong_password", accepted.arg("no"),
                                   "logout user=00010101 reason=new_login", accepted.arg("yes"),
                                   "logout user=00010101 reason=new_login", accepted.arg("yes"),
                                   "logout user=00010101 reason=exit"}));
    // The secrets are checked without regard to case, so an uppercased copy of a password or code
    // would also fail the test.
    for (const QString& secret : {password1, QStringLiteral("NOESLACLAVE"), q(demo::kMasterCode),
                                  QStringLiteral("K9"), q(demo::kTerminalPassword)})
        EXPECT_FALSE(day.contains(secret, Qt::CaseInsensitive)) << secret.toStdString();
}

// Each case starts from no bindings and vendor status 1, arranges one condition and expects
// exactly one box. Suspension and both foreign bindings end the program. An inactive vendor gets
// the box and still logs in.
TEST_F(LoginWindow, VendorStatusAndForeignBindings) {
    struct Case {
        std::function<void(LoginWindow&)> arrange;
        QString message;
        MessageIcon icon;
        bool ends;
    } cases[] = {
        {[](LoginWindow& t) {
             t.bind(demo::kDiskSerial1, demo::kUser1);
             t.central.admin().setVendorStatus(demo::kAgency, 2);
         },
         login::suspendedMessage(), MessageIcon::Critical, true},
        {[](LoginWindow& t) { t.bind("00000000042", demo::kUser1); },
         login::userBoundElsewhereMessage(q(demo::kUser1), QStringLiteral("00000000042")),
         MessageIcon::Information, true},
        {[](LoginWindow& t) { t.bind(demo::kDiskSerial1, demo::kUser2); },
         login::machineBoundToOtherMessage(q(demo::kDiskSerial1), q(demo::kUser2)), MessageIcon::Information,
         true},
        {[](LoginWindow& t) {
             t.bind(demo::kDiskSerial1, demo::kUser1);
             t.central.admin().setVendorStatus(demo::kAgency, 3);
         },
         login::inactiveMessage(), MessageIcon::Critical, false},
    };
    for (Case& c : cases) {
        // The central is shared by all the cases, so the previous case's bindings and status are
        // undone first.
        central.admin().execute("DELETE FROM REGISTROS_USUARIOS");
        central.admin().setVendorStatus(demo::kAgency, 1);
        c.arrange(*this);
        auto d = desk();
        d->connect(user1, password1);
        ASSERT_EQ(d->fake.messageBoxes.shown().size(), 1u) << c.message.toStdString();
        EXPECT_EQ(d->fake.messageBoxes.shown().front().text, c.message);
        EXPECT_EQ(d->fake.messageBoxes.shown().front().icon, c.icon);
        EXPECT_EQ(d->ended(), c.ends) << c.message.toStdString();
        EXPECT_EQ(d->loggedIn(), !c.ends) << c.message.toStdString();
    }
}

TEST_F(LoginWindow, VersionCheck) {
    // With the machine bound, each desk below gets past the binding check and reaches the version
    // check.
    bind(demo::kDiskSerial1, demo::kUser1);
    {
        // The server asks for the check and the version is the same: new_version is cleared.
        central.admin().execute(
            "UPDATE usuarios_taquilla SET new_version = 1 WHERE codigo_usuario = '00010101'");
        auto d = desk();
        d->connect(user1, password1);
        EXPECT_TRUE(d->loggedIn());
        EXPECT_TRUE(d->fake.processes.started().empty());
        EXPECT_EQ(scalar("SELECT new_version FROM usuarios_taquilla WHERE codigo_usuario = '00010101'"), "0");
    }
    // This change stays for the rest of the test, so both later desks see a version different from
    // their own.
    central.admin().execute("UPDATE parametros SET version_taquilla = '25.09.01'");
    {
        auto d = desk();
        d->connect(user1, password1);
        EXPECT_TRUE(d->ended());
        EXPECT_FALSE(d->loggedIn());
        EXPECT_TRUE(d->messages().isEmpty());
        ASSERT_EQ(d->fake.processes.started().size(), 1u);
        // The updater is started with no arguments in a normal window without focus, and the
        // program ends without a box.
        EXPECT_EQ(d->fake.processes.started().front(),
                  (FakeProcesses::Started{login::kUpdater, {}, WindowStyle::NormalNoFocus}));
    }
    {
        auto d = desk();
        // Marks the updater as unstartable, so starting it fails and the version-change message is
        // shown instead.
        d->fake.processes.missing.append(login::kUpdater);
        d->connect(user1, password1);
        EXPECT_TRUE(d->ended());
        EXPECT_EQ(d->messages(), QStringList{login::versionChangeFailedMessage()});
    }
}

TEST_F(LoginWindow, EndsWithoutUpdaterOrServerOrWithAnotherCopy) {
    {
        auto d = desk();
        // Empty fake files drop the updater the Desk added. The login ends with the
        // missing-updater box before any gateway exists.
        d->fake.files = FakeFiles();
        d->connect(user1, password1);
        EXPECT_TRUE(d->ended());
        EXPECT_EQ(d->messages(), QStringList{login::missingUpdaterMessage()});
        EXPECT_EQ(d->terminal.gateway, nullptr);
    }
    {
        // A port that refuses connections: the connection loop spends its six attempts, Label1 is
        // left showing attempt 6, and one critical box ends the program.
        quint16 closed = 0;
        {
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
            closed = probe.serverPort();
        }
        auto d = std::make_unique<Desk>(QStringLiteral("127.0.0.1:%1").arg(closed));
        A00_LOGIN* login = d->connect(user1, password1);
        EXPECT_TRUE(d->ended());
        EXPECT_EQ(login->Label1->text(), QStringLiteral("En proceso de Conección = 6"));
        ASSERT_EQ(d->fake.messageBoxes.shown().size(), 1u);
        EXPECT_EQ(d->fake.messageBoxes.shown().front().text,
                  QStringLiteral("----ERROR DE CONECCION DESPUES DE 6 INTENTOS.-.."));
        EXPECT_EQ(d->fake.messageBoxes.shown().front().icon, MessageIcon::Critical);
    }
    {
        auto d = desk();
        // With another copy running, Load ends the program before the window exists, so openLogin
        // returns null.
        d->fake.processes.anotherCopy = true;
        EXPECT_EQ(d->openLogin(), nullptr);
        EXPECT_TRUE(d->ended());
        ASSERT_EQ(d->fake.messageBoxes.shown().size(), 1u);
        EXPECT_EQ(d->fake.messageBoxes.shown().front().title, QStringLiteral("Aplicación."));
        EXPECT_EQ(d->fake.messageBoxes.shown().front().text,
                  QCoreApplication::applicationName() + QStringLiteral(".EXE YA ESTA EN EJECUCION"));
    }
    {
        auto d = desk();
        // Cancel alone ends the program.
        d->openLogin()->Cancel_Click();
        EXPECT_TRUE(d->ended());
    }
}

// The puerto text becomes WPuerto: "Windows" gives "WINDOW", "lpt1:" gives "LPT1:", and any other
// value, here "xx", gives "wwTICKET.TXT". modlot 1 turns WModLot on, and WModLotNum copies the
// number.
TEST_F(LoginWindow, CatalogFromTheServer) {
    bind(demo::kDiskSerial1, demo::kUser1);
    // The closing time set here is read back below as 1900, both as a number and as text.
    central.admin().execute("UPDATE loterias SET lim = '19:00' WHERE cod = 'LA20'");
    struct Case {
        const char* puerto;
        int modlot;
        QString WPuerto;
    } cases[] = {{"Windows", 1, QStringLiteral("WINDOW")},
                 {"lpt1:", 0, QStringLiteral("LPT1:")},
                 {"xx", 0, QStringLiteral("wwTICKET.TXT")}};
    for (const Case& c : cases) {
        central.admin().execute(std::string("UPDATE usuarios_taquilla SET puerto = '") + c.puerto +
                                "', modlot = " + std::to_string(c.modlot) +
                                " WHERE codigo_usuario = '00010101'");
        auto d = desk();
        d->connect(user1, password1);
        ASSERT_TRUE(d->loggedIn()) << c.puerto;
        const Catalog& catalog = *d->terminal.catalog;
        EXPECT_EQ(catalog.settings.WPuerto, c.WPuerto);
        EXPECT_EQ(catalog.settings.WModLot, c.modlot == 1);
        EXPECT_EQ(catalog.settings.WModLotNum, c.modlot);
    }
    auto d = desk();
    d->connect(user1, password1);
    ASSERT_TRUE(d->loggedIn());
    const Catalog& catalog = *d->terminal.catalog;
    // The lottery's index is read from its numl column rather than fixed in the test.
    const int la20 = std::stoi(scalar("SELECT numl FROM loterias WHERE cod = 'LA20'"));
    EXPECT_EQ(catalog.WCierreLoteria[static_cast<std::size_t>(la20)], 1900);
    EXPECT_EQ(catalog.WLoterias[static_cast<std::size_t>(la20)][0], QStringLiteral("1900"));
    EXPECT_EQ(catalog.NOMBRE_LOTERIA(QStringLiteral("LA20")).name, QStringLiteral("LOTTO ACTIVO 8 PM"));
    // A code not in the catalog gets a row of asterisks as its name.
    EXPECT_EQ(catalog.NOMBRE_LOTERIA(QStringLiteral("QQ99")).name, QStringLiteral("**************"));
    const Catalog::AnimalFound ballena = catalog.BUSCA_ANIMAL(2, QStringLiteral("00"));
    EXPECT_EQ(ballena.index, 74);
    EXPECT_EQ(ballena.name, QStringLiteral("BALLENA"));
    EXPECT_EQ(catalog.animalCell(2, 74, 4), QStringLiteral("BALLE"));
    EXPECT_EQ(catalog.WNumProductos, 14);
    EXPECT_EQ(catalog.WNumGrupos, 5);
    EXPECT_EQ(catalog.WGrupoVendedor, 1);
    EXPECT_EQ(catalog.WOtros[8], QStringLiteral("VARIOS"));
}

// An added product with code 101 makes the catalog load fail. The login shows one critical box
// naming the product, keeps no catalog and stays logged out, yet the program goes on with ENTER
// on.
TEST_F(LoginWindow, CatalogBeyondItsBoundsStopsTheLogin) {
    bind(demo::kDiskSerial1, demo::kUser1);
    central.admin().execute("INSERT INTO productos (codigo, nombre, grupo, cierre, tecla, pago, cupo) "
                            "VALUES (101, 'FUERA', 1, 1956, 'Q', 30, 100)");
    auto d = desk();
    A00_LOGIN* login = d->connect(user1, password1);
    EXPECT_FALSE(d->loggedIn());
    EXPECT_FALSE(d->ended());
    ASSERT_EQ(d->fake.messageBoxes.shown().size(), 1u);
    EXPECT_EQ(d->fake.messageBoxes.shown().front().icon, MessageIcon::Critical);
    EXPECT_TRUE(d->messages().front().contains(QStringLiteral("producto 101")))
        << d->messages().front().toStdString();
    EXPECT_TRUE(login->ENTER->isEnabled());
    EXPECT_EQ(d->terminal.catalog, nullptr);
}

} // namespace
