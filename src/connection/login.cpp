/*
 * Implements the login steps as plain functions that the login window and the desk sessions call.
 * The steps are field checks, address completion and lookup validation, the connection retry loop,
 * the server's verdict on the user and how to handle it, the machine binding and the version
 * check. Every function that sends a statement through Gateway closes the shared recordset first,
 * so it never reads another step's rows. judgeLogin and handleVerdict only map values to values,
 * so the verdict rules can be changed without touching the database calls.
 */
#include "connection/login.h"

#include "connection/formats.h"
#include "connection/sql_text.h"
#include "platform/processes.h"

#include <QStringList>

#include <exception>

namespace zentavo::login {

namespace {

constexpr int kMaxConnectAttempts = 6;
constexpr int kMinLookupLength = 8;
constexpr int kMaxLookupLength = 80;

const QString CR = QStringLiteral("\r");
const QString CRLF = QStringLiteral("\r\n");
const QString Blanks19 = QString(19, QLatin1Char(' '));

} // namespace

QString rememberedApplication(const QString& executableName) {
    return QStringLiteral("WTxtT") + executableName;
}

QString alreadyRunningMessage(const QString& executableName) {
    return executableName + QStringLiteral(".EXE") + QStringLiteral(" YA ESTA EN EJECUCION");
}

QString missingUpdaterMessage() {
    return QStringList{QStringLiteral("No existe el Actualizador del programa "),
                       QStringLiteral(" El Sistema debe ser Re-Instalado"),
                       QStringLiteral(" .....SE CANCELA  EL PROCESO....."),
                       QStringLiteral(" .....INFORME A SUS TECNICOS.....")}
        .join(CR);
}

QString versionChangeFailedMessage() {
    return QStringLiteral("----ATENCION : ERROR CAMBIANDO VERSION...... ") + CR + Blanks19 + CR +
           QStringLiteral("                NO EXISTE EL PRGRAMA  Update_Mirlo  ") + CR + Blanks19 + CR +
           QStringLiteral("               INFORME A SUS TECNICOS  .......") + CR + Blanks19 + CR +
           QStringLiteral("               EL SISTEMA DEBE SER RE-INSTALADO.......") + CRLF + Blanks19 + CRLF +
           QStringLiteral("               SE CANCELA EL PROCESO....");
}

QUrl lookupFileUrl(const QString& lookupFolder) {
    if (lookupFolder.isEmpty()) return {};
    QString folder = lookupFolder;
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return QUrl(folder + QStringLiteral("DirIP.txt"));
}

std::optional<QString> acceptLookupAnswer(const std::optional<QString>& answer) {
    if (!answer) return std::nullopt;
    const QString address = answer->trimmed();
    if (address.size() < kMinLookupLength || address.size() > kMaxLookupLength) return std::nullopt;
    if (!parseServerAddress(address + QStringLiteral(",1433"))) return std::nullopt;
    return address;
}

QString completeAddress(const QString& typed, const QString& defaultAddress) {
    // A default shorter than two characters cannot supply a prefix, so the typed text is kept.
    if (defaultAddress.size() < 2) return typed;
    return typed.startsWith(defaultAddress.left(2)) ? defaultAddress : typed;
}

std::optional<FieldProblem> checkFields(const QString& user, const QString& password, const QString& database,
                                        const QString& address) {
    // The order of these checks decides which field gets the focus when several are empty: the
    // user field first.
    if (user.isEmpty()) return FieldProblem{LoginField::User, kIndiqueUsuario};
    if (password.isEmpty()) return FieldProblem{LoginField::Password, kIndiquePassword};
    if (database.isEmpty()) return FieldProblem{LoginField::Database, kIndiqueData};
    if (address.isEmpty()) return FieldProblem{LoginField::Address, kIndiqueIp};
    if (!parseServerAddress(address + QStringLiteral(",1433")))
        return FieldProblem{LoginField::Address, kIndiqueIp};
    return std::nullopt;
}

bool CONECTA(Gateway& gateway, const TerminalState& state, const DriverSettings& driver,
             const ConnectSteps& steps) {
    for (int attempt = 1; attempt <= kMaxConnectAttempts; ++attempt) {
        // Disconnecting first means every attempt, including the first, starts with no open
        // connection.
        gateway.disconnect();
        steps.progress(kEnProceso + QString::number(attempt));
        // Letting pending events run after the label is set lets the window repaint it before the
        // blocking connect.
        steps.processEvents();
        try {
            // Any std::exception from connect counts as a failed attempt; after the sixth the loop
            // ends and false is returned.
            gateway.connect(odbcConnectionString(state, driver));
            return true;
        } catch (const std::exception&) {
            // the next attempt
        }
    }
    return false;
}

SentPassword passwordToSend(const QString& password, const QString& user, const InstallationSettings& codes) {
    const QString& master = codes.masterCode;
    // The master code matches regardless of case and is sent as typed.
    if (!master.isEmpty() && password.toUpper() == master.toUpper()) return {password, true};
    // The second code must match exactly, and both a prefix and a master code must be set; the
    // master code is then sent in its place.
    if (!codes.secondCode.isEmpty() && password == codes.secondCode && !codes.secondCodePrefix.isEmpty() &&
        user.startsWith(codes.secondCodePrefix) && !master.isEmpty())
        return {master, true};
    return {password, false};
}

LoginCheck judgeLogin(const LoginAnswer& answer) {
    LoginCheck check;
    check.answer = answer;
    // Checks run in a fixed order, existence, password, suspension and then binding, so a
    // suspended user with a wrong password is told only the password is wrong.
    if (answer.existe == 0) {
        check.verdict = LoginVerdict::UnknownUser;
        return check;
    }
    if (answer.clave == 0) {
        check.verdict = LoginVerdict::WrongPassword;
        return check;
    }
    if (answer.status == 2) {
        check.verdict = LoginVerdict::Suspended;
        return check;
    }
    // Inactive is only a flag: STATUS 3 with SWSERIAl 1 still gives Accepted, with inactive set.
    check.inactive = answer.status == 3;
    switch (answer.swSerial) {
    case 3:
        check.verdict = LoginVerdict::UserBoundElsewhere;
        break;
    case 2:
        check.verdict = LoginVerdict::MachineBoundToOther;
        break;
    case 0:
        check.verdict = LoginVerdict::NotBound;
        break;
    // Any SWSERIAl value other than 0, 2 or 3 counts as accepted.
    default:
        check.verdict = LoginVerdict::Accepted;
        break;
    }
    return check;
}

LoginCheck CONTROL_LOGIN(Gateway& gateway, const QString& user, const QString& password,
                         const QString& serial, const QString& version) {
    gateway.CIERRA_RS();
    gateway.callProcedure(QStringLiteral("RULET_CONTROL_LOGIN_TAQUILLA_250801"),
                          {Param::integer(1), Param::text(user), Param::text(password), Param::text(serial),
                           Param::text(version)},
                          timeouts::standard);
    const Recordset& rs = gateway.rs();
    LoginAnswer answer;
    // Only the first row is read; Recordset::field throws std::out_of_range when there is no row
    // or a column is missing, and that escapes this function.
    answer.existe = rs.field(QStringLiteral("Existe")).toInt();
    answer.clave = rs.field(QStringLiteral("CLAVE")).toInt();
    answer.status = rs.field(QStringLiteral("STATUS")).toInt();
    answer.newVersion = rs.field(QStringLiteral("NewVersion")).toString();
    answer.vendedor = rs.field(QStringLiteral("vendedor")).toString();
    answer.vigente = rs.field(QStringLiteral("vigente")).toString();
    answer.swSerial = rs.field(QStringLiteral("SWSERIAl")).toInt();
    answer.wSerial = rs.field(QStringLiteral("wSERIAl")).toString();
    answer.wUser = rs.field(QStringLiteral("WUSER")).toString();
    gateway.CIERRA_RS();
    return judgeLogin(answer);
}

VerdictHandling handleVerdict(const LoginCheck& check, const QString& user, const QString& serial) {
    VerdictHandling handling;
    // A message line also empties the given field and lets the operator try again; it is shown for
    // 1 second.
    const auto line = [&](const QString& text, LoginField field) {
        handling.notices.push_back({VerdictNotice::Kind::MessageLine, text, MessageIcon::None, 1});
        handling.clearField = field;
        handling.end = VerdictEnd::TryAgain;
    };
    const auto box = [&](const QString& text, MessageIcon icon) {
        handling.notices.push_back({VerdictNotice::Kind::MessageBox, text, icon, 0});
    };
    switch (check.verdict) {
    case LoginVerdict::UnknownUser:
        line(kUsuarioNoIdentificado, LoginField::User);
        return handling;
    case LoginVerdict::WrongPassword:
        line(kPasswordIncorrecto, LoginField::Password);
        return handling;
    case LoginVerdict::Suspended:
        box(suspendedMessage(), MessageIcon::Critical);
        handling.end = VerdictEnd::EndProgram;
        return handling;
    default:
        break;
    }
    // The inactive warning comes before any binding message; for an accepted but inactive user it
    // is the only notice and the login goes on.
    if (check.inactive) box(inactiveMessage(), MessageIcon::Critical);
    switch (check.verdict) {
    case LoginVerdict::UserBoundElsewhere:
        box(userBoundElsewhereMessage(user, check.answer.wSerial), MessageIcon::Information);
        handling.end = VerdictEnd::EndProgram;
        break;
    case LoginVerdict::MachineBoundToOther:
        box(machineBoundToOtherMessage(serial, check.answer.wUser), MessageIcon::Information);
        handling.end = VerdictEnd::EndProgram;
        break;
    case LoginVerdict::NotBound:
        handling.bindMachine = true;
        box(notBoundMessage(serial), MessageIcon::Information);
        handling.end = VerdictEnd::TryAgain;
        break;
    default:
        break;
    }
    return handling;
}

std::function<void(Gateway&)> deskSessionLogin(const QString& user, const QString& password,
                                               const QString& serial, const QString& version) {
    // Captures by value, so the returned function keeps working after the caller's strings are
    // gone.
    return [user, password, serial, version](Gateway& gateway) {
        const LoginCheck check = CONTROL_LOGIN(gateway, user, password, serial, version);
        if (check.verdict == LoginVerdict::Accepted) return;
        VerdictHandling handling = handleVerdict(check, user, serial);
        // The binding is written before throwing, while this connection is still open.
        if (handling.bindMachine) REGISTRA_SERIAL(gateway, serial, user);
        throw DeskLoginRefused(check, std::move(handling));
    };
}

QString suspendedMessage() {
    return QStringList{QStringLiteral("ATENCION : VENDEDOR SUSPENDIDO......"),
                       QStringLiteral("    COMUNIQUESE CON LA BANCA"),
                       QStringLiteral("        ACCESO NO PERMITIDO...")}
        .join(CRLF);
}

QString inactiveMessage() {
    return QStringList{QStringLiteral("ATENCION : VENDEDOR INACTIVO......"),
                       QStringLiteral("    COMUNIQUESE CON LA BANCA"),
                       QStringLiteral("        CONTINUA EL PROCRESO...")}
        .join(CRLF);
}

QString userBoundElsewhereMessage(const QString& user, const QString& boundSerial) {
    return QStringLiteral("ATENCION : EL USUARIO = ") + user + CRLF +
           QStringLiteral("  ESTA REGISTRADO EN MAQUINA SERIAL  = ") + boundSerial;
}

QString machineBoundToOtherMessage(const QString& serial, const QString& boundUser) {
    return QStringLiteral("ATENCION : ESTA MAQUINA,   SERIAL = ") + serial + CRLF +
           QStringLiteral("  ESTA REGISTRADA PARA EL USUARIO = ") + boundUser;
}

QString notBoundMessage(const QString& serial) {
    return QStringLiteral("ATENCION: EL USUARIO NO ESTA REGISTRADO SERIAL =") + serial;
}

QString registraSerialStatement(const QString& serial, const QString& user) {
    // User and serial pass through SqlText; the batch deletes the user's binding and then inserts
    // the new one, so a user holds one binding row after it.
    return QStringLiteral(" DELETE REGISTROS_USUARIOS WHERE CODIGO_USUARIO = '") + SqlText(user) +
           QStringLiteral("'") + QStringLiteral(" INSERT INTO REGISTROS_USUARIOS VALUES ( ") +
           QStringLiteral("'") + SqlText(serial) + QStringLiteral("',") + QStringLiteral("'") +
           SqlText(user) + QStringLiteral("',") + QStringLiteral("'") + QStringLiteral("')");
}

void REGISTRA_SERIAL(Gateway& gateway, const QString& serial, const QString& user) {
    // Any failure is swallowed, so a refused or failed binding never stops the login flow.
    try {
        gateway.CIERRA_RS();
        gateway.WSql = registraSerialStatement(serial, user);
        gateway.execute();
    } catch (const std::exception&) {
        // the next login finds the machine unbound and tries again
    }
}

QString clearNewVersionStatement(const QString& user) {
    return QStringLiteral("update usuarios_taquilla set new_version = 0 where codigo_usuario = '") +
           SqlText(user) + QStringLiteral("'");
}

void modUser(Gateway& gateway, int operation, const TerminalState& state) {
    gateway.CIERRA_RS();
    gateway.callProcedure(QStringLiteral("RulTk01_ModUserTk_01"),
                          {Param::integer(operation), Param::text(state.WUsuario),
                           Param::text(state.WVersion), Param::integer(0)},
                          timeouts::standard);
    gateway.CIERRA_RS();
}

VersionCheck checkVersion(Gateway& gateway, const TerminalState& state, Processes& processes) {
    // Nothing is queried unless Val of WNuevaVersion is 1.
    if (Val(state.WNuevaVersion) != 1) return VersionCheck::Current;
    gateway.CIERRA_RS();
    gateway.WSql = kVersionQuery;
    gateway.ABRE_SQL();
    // An empty parametros result counts as not current, so it leads to the updater.
    const bool current = !gateway.rs().eof() &&
                         gateway.rs().field(QStringLiteral("version_taquilla")).toString() == state.WVersion;
    gateway.CIERRA_RS();
    if (current) {
        // A matching version clears the user's new_version flag, so the next login skips this
        // check.
        gateway.WSql = clearNewVersionStatement(state.WUsuario);
        gateway.execute();
        return VersionCheck::Current;
    }
    try {
        // If the updater does not start, the server is not told. An exception from modUser after a
        // successful start also reports UpdaterFailed.
        if (!processes.start(kUpdater, {}, WindowStyle::NormalNoFocus)) return VersionCheck::UpdaterFailed;
        modUser(gateway, 1, state);
    } catch (const std::exception&) {
        return VersionCheck::UpdaterFailed;
    }
    return VersionCheck::UpdaterStarted;
}

QString journalName(LoginVerdict verdict) {
    switch (verdict) {
    case LoginVerdict::UnknownUser:
        return QStringLiteral("unknown_user");
    case LoginVerdict::WrongPassword:
        return QStringLiteral("wrong_password");
    case LoginVerdict::Suspended:
        return QStringLiteral("suspended");
    case LoginVerdict::UserBoundElsewhere:
        return QStringLiteral("user_bound_elsewhere");
    case LoginVerdict::MachineBoundToOther:
        return QStringLiteral("machine_bound_to_other");
    case LoginVerdict::NotBound:
        // NotBound is journaled as a binding made now, because handling this verdict writes the
        // binding.
        return QStringLiteral("machine_bound_now");
    case LoginVerdict::Accepted:
        break;
    }
    // Accepted leaves the switch and returns here, so every enum value yields a name.
    return QStringLiteral("accepted");
}

} // namespace zentavo::login
