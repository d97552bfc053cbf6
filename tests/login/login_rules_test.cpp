// The login rules without a server: lookup answers, field checks, address completion, the
// password sent, the verdicts, the statements and the connection loop against a closed port.

#include "connection/login.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace zentavo;
using namespace zentavo::login;

TEST(LoginLookup, AcceptsPlausibleAddressesOfEightToEightyCharacters) {
    // host80 is 40 'a', a dot and 39 'b', so 80 characters. host81 has one more 'a', so 81
    // characters.
    const QString host80 = QString(40, QLatin1Char('a')) + QLatin1Char('.') + QString(39, QLatin1Char('b'));
    const QString host81 = QString(41, QLatin1Char('a')) + QLatin1Char('.') + QString(39, QLatin1Char('b'));
    // Checks the table itself: if the arithmetic of host80 changed, the 80-character row would no
    // longer sit on the upper bound.
    ASSERT_EQ(host80.size(), 80);
    struct Case {
        // The text the lookup returned, or nullopt when nothing came back.
        std::optional<QString> answer;
        // The address expected back, or nullopt when the answer must be rejected.
        std::optional<QString> accepted;
    } cases[] = {
        {QStringLiteral("1.2.3.4"), std::nullopt},                       // 7 characters
        {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.1")},        // 8
        {QStringLiteral("  10.0.0.1 \r\n"), QStringLiteral("10.0.0.1")}, // trimmed first
        {host80, host80},                                                // 80
        {host81, std::nullopt},                                          // 81
        {QStringLiteral("db.example.net:1500"), QStringLiteral("db.example.net:1500")},
        {QStringLiteral("10.0.0.1;UID=sa"), std::nullopt}, // not an address
        {QStringLiteral("<html>not found</html>"), std::nullopt},
        {std::nullopt, std::nullopt}, // no answer at all
    };
    // Each failure is labelled with the answer it came from, or "(none)", so the failing row can
    // be seen.
    for (const Case& c : cases)
        EXPECT_EQ(acceptLookupAnswer(c.answer), c.accepted)
            << c.answer.value_or(QStringLiteral("(none)")).toStdString();
}

// lookupFileUrl appends DirIP.txt to the configured folder whether or not the folder ends in '/',
// so both spellings give the same URL. An empty folder gives an empty URL.
TEST(LoginLookup, FileUrlInTheConfiguredFolder) {
    EXPECT_EQ(lookupFileUrl(QStringLiteral("https://example.net/zentavo")),
              QUrl(QStringLiteral("https://example.net/zentavo/DirIP.txt")));
    EXPECT_EQ(lookupFileUrl(QStringLiteral("https://example.net/zentavo/")),
              QUrl(QStringLiteral("https://example.net/zentavo/DirIP.txt")));
    EXPECT_TRUE(lookupFileUrl(QString()).isEmpty());
}

// checkFields reports a single problem: the first empty field in the order user, password,
// database, address. For example, with everything empty only User is reported. With the user given
// and both password and database empty, Password wins over Database.
TEST(LoginFields, FirstEmptyFieldWinsInOrder) {
    const QString u = QStringLiteral("00010101"), p = QStringLiteral("X"), d = QStringLiteral("RULET"),
                  a = QStringLiteral("10.0.0.1");
    struct Case {
        QString user, password, database, address;
        // nullopt only in the last row, where every field is filled and no problem may come back.
        std::optional<LoginField> field;
        QString message;
    } cases[] = {
        {{}, {}, {}, {}, LoginField::User, QStringLiteral("Indique Código de Usuario")},
        {{}, p, d, a, LoginField::User, QStringLiteral("Indique Código de Usuario")},
        {u, {}, {}, {}, LoginField::Password, QStringLiteral("Indique Password")},
        {u, p, {}, a, LoginField::Database, QStringLiteral("Indique Nombre Data")},
        {u, p, d, {}, LoginField::Address, QStringLiteral("Indique Direccion IP")},
        {u, p, d, a, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const auto problem = checkFields(c.user, c.password, c.database, c.address);
        // ASSERT rather than EXPECT: when presence differs, the lines below would read *c.field
        // from an empty optional.
        ASSERT_EQ(problem.has_value(), c.field.has_value());
        if (problem) {
            EXPECT_EQ(problem->field, *c.field);
            EXPECT_EQ(problem->message, c.message);
        }
    }
}

// In these cases a typed text starting "19", like the default, is replaced by the whole default,
// even the full different address 192.168.7.7. A single "1" and an address starting "10" are kept.
// Without a default, the typed text always stays.
TEST(LoginFields, AddressCompletedFromTheDefault) {
    const QString def = QStringLiteral("192.168.1.10");
    EXPECT_EQ(completeAddress(QStringLiteral("19"), def), def);
    EXPECT_EQ(completeAddress(QStringLiteral("192.168.7.7"), def), def);
    EXPECT_EQ(completeAddress(QStringLiteral("1"), def), QStringLiteral("1"));
    EXPECT_EQ(completeAddress(QStringLiteral("10.0.0.1"), def), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(completeAddress(QStringLiteral("10.0.0.1"), QString()), QStringLiteral("10.0.0.1"));
}

// The master code is sent as typed and makes the login privileged. The second code is sent as the
// master code, and counts as privileged, only for a user starting with the second-code prefix
// ("77010101"). For any other user it goes out unchanged and unprivileged. An ordinary password is
// never rewritten, even for a prefixed user.
TEST(LoginCodes, MasterAndSecondCodeComeFromTheInstallation) {
    InstallationSettings codes;
    codes.masterCode = QStringLiteral("MZ");
    codes.secondCode = QStringLiteral("K9");
    codes.secondCodePrefix = QStringLiteral("77");
    struct Case {
        QString password, user;
        QString sent;
        bool privileged;
    } cases[] = {
        {QStringLiteral("MZ"), QStringLiteral("00010101"), QStringLiteral("MZ"), true},
        {QStringLiteral("K9"), QStringLiteral("77010101"), QStringLiteral("MZ"), true},
        {QStringLiteral("K9"), QStringLiteral("00010101"), QStringLiteral("K9"), false}, // prefix missing
        {QStringLiteral("CLAVE01"), QStringLiteral("77010101"), QStringLiteral("CLAVE01"), false},
    };
    for (const Case& c : cases) {
        // passwordToSend returns both the text that goes to the server and the privilege flag, so
        // each row checks the two together.
        const SentPassword sent = passwordToSend(c.password, c.user, codes);
        EXPECT_EQ(sent.password, c.sent) << c.password.toStdString();
        EXPECT_EQ(sent.privileged, c.privileged) << c.password.toStdString();
    }
    // Without codes in the installation nothing is special.
    const SentPassword plain =
        passwordToSend(QStringLiteral("MZ"), QStringLiteral("77010101"), InstallationSettings{});
    EXPECT_EQ(plain.password, QStringLiteral("MZ"));
    EXPECT_FALSE(plain.privileged);
}

// judgeLogin takes the checks in order. existe 0 is UnknownUser whatever follows. clave 0 is
// WrongPassword even with status 2. status 2 is Suspended whatever swSerial says. Only then does
// swSerial choose: 0 NotBound, 2 MachineBoundToOther, 3 UserBoundElsewhere, 1 Accepted. status 3
// does not stop the login; it only sets inactive, so {1,1,3,1} is Accepted and inactive.
TEST(LoginVerdicts, TheServerAnswerDecides) {
    struct Case {
        int existe, clave, status, swSerial;
        LoginVerdict verdict;
        bool inactive;
    } cases[] = {
        {0, 1, 1, 1, LoginVerdict::UnknownUser, false},
        {1, 0, 1, 1, LoginVerdict::WrongPassword, false},
        {1, 0, 2, 1, LoginVerdict::WrongPassword, false},
        {1, 1, 2, 1, LoginVerdict::Suspended, false},
        {1, 1, 2, 0, LoginVerdict::Suspended, false},
        {1, 1, 3, 1, LoginVerdict::Accepted, true},
        {1, 1, 3, 0, LoginVerdict::NotBound, true},
        {1, 1, 1, 0, LoginVerdict::NotBound, false},
        {1, 1, 1, 2, LoginVerdict::MachineBoundToOther, false},
        {1, 1, 1, 3, LoginVerdict::UserBoundElsewhere, false},
        {1, 1, 1, 1, LoginVerdict::Accepted, false},
    };
    for (const Case& c : cases) {
        LoginAnswer answer;
        answer.existe = c.existe;
        answer.clave = c.clave;
        answer.status = c.status;
        answer.swSerial = c.swSerial;
        const LoginCheck check = judgeLogin(answer);
        // Streaming the four numbers in a row, for example "1131", names the failing case.
        EXPECT_EQ(check.verdict, c.verdict) << c.existe << c.clave << c.status << c.swSerial;
        EXPECT_EQ(check.inactive, c.inactive) << c.existe << c.clave << c.status << c.swSerial;
    }
}

// What the login window does with each verdict, and a desk login run again on a reconnection
// with it: the same table serves both.
TEST(LoginVerdicts, EachVerdictSaysWhatToShowAndHowToGoOn) {
    using Kind = VerdictNotice::Kind;
    // The expected message texts are built from this user and serial, and from the foreign wSerial
    // and wUser that every answer carries below.
    const QString user = QStringLiteral("00010101"), serial = QStringLiteral("00012345678");
    // notices are compared in order. MessageLine notices carry 1 in seconds and the boxes carry 0.
    // cleared names the field emptied before the operator tries again, or nullopt when none is.
    struct Case {
        int existe, clave, status, swSerial;
        std::vector<VerdictNotice> notices;
        VerdictEnd end;
        bool bind;
        std::optional<LoginField> cleared;
    } cases[] = {
        {0,
         0,
         0,
         0,
         {{Kind::MessageLine, QStringLiteral("..Usuario no Identificado"), MessageIcon::None, 1}},
         VerdictEnd::TryAgain,
         false,
         LoginField::User},
        {1,
         0,
         2,
         0,
         {{Kind::MessageLine, QStringLiteral("..Password incorrecto"), MessageIcon::None, 1}},
         VerdictEnd::TryAgain,
         false,
         LoginField::Password},
        {1,
         1,
         2,
         1,
         {{Kind::MessageBox, suspendedMessage(), MessageIcon::Critical, 0}},
         VerdictEnd::EndProgram,
         false,
         std::nullopt},
        {1,
         1,
         1,
         3,
         {{Kind::MessageBox, userBoundElsewhereMessage(user, QStringLiteral("00000000042")),
           MessageIcon::Information, 0}},
         VerdictEnd::EndProgram,
         false,
         std::nullopt},
        {1,
         1,
         3,
         2,
         {{Kind::MessageBox, inactiveMessage(), MessageIcon::Critical, 0},
          {Kind::MessageBox, machineBoundToOtherMessage(serial, QStringLiteral("00010102")),
           MessageIcon::Information, 0}},
         VerdictEnd::EndProgram,
         false,
         std::nullopt},
        {1,
         1,
         1,
         0,
         {{Kind::MessageBox, notBoundMessage(serial), MessageIcon::Information, 0}},
         VerdictEnd::TryAgain,
         true,
         std::nullopt},
        {1,
         1,
         3,
         1,
         {{Kind::MessageBox, inactiveMessage(), MessageIcon::Critical, 0}},
         VerdictEnd::GoOn,
         false,
         std::nullopt},
        {1, 1, 1, 1, {}, VerdictEnd::GoOn, false, std::nullopt},
    };
    for (const Case& c : cases) {
        LoginAnswer answer;
        answer.existe = c.existe;
        answer.clave = c.clave;
        answer.status = c.status;
        answer.swSerial = c.swSerial;
        // Every row carries the same foreign serial and user. Only the binding verdicts turn them
        // into text: UserBoundElsewhere names wSerial, and MachineBoundToOther names wUser next to
        // the desk's own serial.
        answer.wSerial = QStringLiteral("00000000042");
        answer.wUser = QStringLiteral("00010102");
        // handleVerdict gets the judged verdict, not the raw answer, so this table also runs
        // through judgeLogin. That is why {1,1,3,2} expects the inactive box first and the binding
        // box second.
        const VerdictHandling h = handleVerdict(judgeLogin(answer), user, serial);
        const std::string label = std::to_string(c.existe) + std::to_string(c.clave) +
                                  std::to_string(c.status) + std::to_string(c.swSerial);
        // ASSERT on the size, because the loop below indexes both vectors up to the expected
        // count.
        ASSERT_EQ(h.notices.size(), c.notices.size()) << label;
        for (std::size_t i = 0; i < c.notices.size(); ++i) {
            EXPECT_EQ(h.notices[i].kind, c.notices[i].kind) << label;
            EXPECT_EQ(h.notices[i].text, c.notices[i].text) << label;
            EXPECT_EQ(h.notices[i].icon, c.notices[i].icon) << label;
            EXPECT_EQ(h.notices[i].seconds, c.notices[i].seconds) << label;
        }
        EXPECT_EQ(h.end, c.end) << label;
        EXPECT_EQ(h.bindMachine, c.bind) << label;
        EXPECT_EQ(h.clearField, c.cleared) << label;
    }
}

// The statements are plain SQL text with the values inside quotes. A quote typed in a value is
// doubled, so "0001'--" stays one literal, and "A' OR '1'='1" becomes 'A'' OR ''1''=''1''. The
// binding text deletes the user's old row before it inserts serial, user and an empty third value.
TEST(LoginStatements, BindingAndVersionTexts) {
    EXPECT_EQ(registraSerialStatement(QStringLiteral("00012345678"), QStringLiteral("00010101")),
              QStringLiteral(" DELETE REGISTROS_USUARIOS WHERE CODIGO_USUARIO = '00010101' INSERT INTO "
                             "REGISTROS_USUARIOS VALUES ( '00012345678','00010101','')"));
    EXPECT_EQ(
        clearNewVersionStatement(QStringLiteral("00010101")),
        QStringLiteral("update usuarios_taquilla set new_version = 0 where codigo_usuario = '00010101'"));
    // A typed quote stays inside its value.
    EXPECT_EQ(
        clearNewVersionStatement(QStringLiteral("0001'--")),
        QStringLiteral("update usuarios_taquilla set new_version = 0 where codigo_usuario = '0001''--'"));
    EXPECT_TRUE(registraSerialStatement(QStringLiteral("1"), QStringLiteral("A' OR '1'='1"))
                    .contains(QStringLiteral("'A'' OR ''1''=''1'")));
}

// Each message is compared character for character, including its \r and \r\n separators and its
// inner blanks. Any change in the spacing of a window message fails here.
TEST(LoginMessages, LinesJoinedAsTheOperatorSeesThem) {
    EXPECT_EQ(suspendedMessage(),
              QStringLiteral("ATENCION : VENDEDOR SUSPENDIDO......\r\n    COMUNIQUESE CON LA "
                             "BANCA\r\n        ACCESO NO PERMITIDO..."));
    EXPECT_EQ(inactiveMessage(),
              QStringLiteral("ATENCION : VENDEDOR INACTIVO......\r\n    COMUNIQUESE CON LA "
                             "BANCA\r\n        CONTINUA EL PROCRESO..."));
    EXPECT_EQ(missingUpdaterMessage(),
              QStringLiteral("No existe el Actualizador del programa \r El Sistema debe ser Re-Instalado\r"
                             " .....SE CANCELA  EL PROCESO.....\r .....INFORME A SUS TECNICOS....."));
    EXPECT_EQ(userBoundElsewhereMessage(QStringLiteral("00010101"), QStringLiteral("00000000042")),
              QStringLiteral(
                  "ATENCION : EL USUARIO = 00010101\r\n  ESTA REGISTRADO EN MAQUINA SERIAL  = 00000000042"));
    EXPECT_EQ(machineBoundToOtherMessage(QStringLiteral("00000000042"), QStringLiteral("00010102")),
              QStringLiteral("ATENCION : ESTA MAQUINA,   SERIAL = 00000000042\r\n  ESTA REGISTRADA PARA EL "
                             "USUARIO = 00010102"));
    EXPECT_EQ(notBoundMessage(QStringLiteral("00000000042")),
              QStringLiteral("ATENCION: EL USUARIO NO ESTA REGISTRADO SERIAL =00000000042"));
    // versionChangeFailedMessage puts a run of 19 blanks, between separators, after each of its
    // first four lines. blanks builds that filler once.
    const QString blanks(19, QLatin1Char(' '));
    EXPECT_EQ(versionChangeFailedMessage(),
              QStringLiteral("----ATENCION : ERROR CAMBIANDO VERSION...... \r") + blanks +
                  QStringLiteral("\r                NO EXISTE EL PRGRAMA  Update_Mirlo  \r") + blanks +
                  QStringLiteral("\r               INFORME A SUS TECNICOS  .......\r") + blanks +
                  QStringLiteral("\r               EL SISTEMA DEBE SER RE-INSTALADO.......\r\n") + blanks +
                  QStringLiteral("\r\n               SE CANCELA EL PROCESO...."));
    // The program name is taken as given, with ".EXE YA ESTA EN EJECUCION" appended.
    EXPECT_EQ(alreadyRunningMessage(QStringLiteral("zentavo")),
              QStringLiteral("zentavo.EXE YA ESTA EN EJECUCION"));
}

// CONECTA makes six attempts. Before each one it reports "En proceso de Conección = n" and runs
// the event callback once, so n goes 1 to 6 with six event runs. Then it returns false and leaves
// the gateway unconnected.
TEST(LoginConnect, SixAttemptsThenGivesUp) {
    // A port nobody listens on: every attempt is refused at once.
    quint16 port = 0;
    {
        // Listening on any free local port and closing it as the block ends leaves a port number
        // whose connections are refused at once.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    TerminalState state;
    // The host and port as typed, followed by ",1433", the same shape the login window stores in
    // WServidor.
    state.WServidor = QStringLiteral("127.0.0.1:%1,1433").arg(port);
    state.WBaseDatos = QStringLiteral("RULET");
    state.WDbUsuario = QStringLiteral("taquilla");
    state.WDbClave = QStringLiteral("x");
    Gateway gateway;
    QStringList labels;
    int eventRuns = 0;
    // The progress texts and event runs come through callbacks, so the test counts them without
    // showing any window.
    const bool connected = CONECTA(gateway, state, DriverSettings{},
                                   {.progress = [&](const QString& text) { labels.append(text); },
                                    .processEvents = [&] { ++eventRuns; }});
    EXPECT_FALSE(connected);
    QStringList expected;
    for (int i = 1; i <= 6; ++i)
        expected.append(QStringLiteral("En proceso de Conección = %1").arg(i));
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(eventRuns, 6);
    EXPECT_FALSE(gateway.isConnected());
}
