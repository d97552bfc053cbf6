#pragma once
// The login rules: the texts of the login window, the checks of its fields, the address lookup,
// the connection loop (CONECTA), the server's verdict on the user (CONTROL_LOGIN), the machine
// binding (REGISTRA_SERIAL) and the version check (CONTROL_VERSION). Window A00_LOGIN shows
// what these decide.
//
// The server decides the password: a login goes on only when the login procedure answers
// "CLAVE" other than 0. The master code (and the second code with its prefix, which sends the
// master code) only marks an accepted login as privileged. The codes are installation settings.

#include "connection/connection_strings.h"
#include "connection/gateway.h"
#include "connection/installation_settings.h"
#include "connection/terminal_state.h"
#include "platform/message_boxes.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zentavo {

class Processes;

namespace login {

// Window A00_LOGIN.
inline const QString kCaption = QStringLiteral("    Contról de Conección ");
inline const QString kBuscandoDireccion = QStringLiteral("..Buscando Direccion WEB....");
inline const QString kErrorDominio = QStringLiteral("Error Acceso del Domino..se asume ultima IP");
inline const QString kIndiqueClave = QStringLiteral("Dir.ok..Indique Clave");
inline const QString kIndiqueClaveAcceso = QStringLiteral("Indique Clave de acceso");
inline const QString kIndiqueUsuario = QStringLiteral("Indique Código de Usuario");
inline const QString kIndiquePassword = QStringLiteral("Indique Password");
inline const QString kIndiqueData = QStringLiteral("Indique Nombre Data");
inline const QString kIndiqueIp = QStringLiteral("Indique Direccion IP");
inline const QString kEnProceso = QStringLiteral("En proceso de Conección = ");
inline const QString kConeccionOk = QStringLiteral("Conección Ok");
inline const QString kCargandoTablas = QStringLiteral("Cargando Tablas y Parámetros");
inline const QString kErrorConeccion = QStringLiteral("----ERROR DE CONECCION DESPUES DE 6 INTENTOS.-..");
inline const QString kUsuarioNoIdentificado = QStringLiteral("..Usuario no Identificado");
inline const QString kPasswordIncorrecto = QStringLiteral("..Password incorrecto");

// The values the login pre-fills, and the program version it reports.
inline const QString kPrefillUser = QStringLiteral("00010101");
inline const QString kPrefillDatabase = QStringLiteral("RULET");

// The remembered values: per-user settings, application "WTxtT" + executable name,
// section "TextBox", keys Text0 (user code), Text1 (database), Text2 (server address).
QString rememberedApplication(const QString& executableName);
inline const QString kRememberedSection = QStringLiteral("TextBox");
inline const QString kRememberedUser = QStringLiteral("Text0");
inline const QString kRememberedDatabase = QStringLiteral("Text1");
inline const QString kRememberedAddress = QStringLiteral("Text2");

// "<NAME>.EXE YA ESTA EN EJECUCION" for a second running copy.
QString alreadyRunningMessage(const QString& executableName);
inline const QString kAlreadyRunningTitle = QStringLiteral("Aplicación.");

// The updater: the file must exist before a login and is started on a version change.
inline const QString kUpdater = QStringLiteral("C:\\Quimbo\\UPdate_Zentavo.exe");
QString missingUpdaterMessage();
QString versionChangeFailedMessage();

// The address lookup: the URL of DirIP.txt in the installation's lookup folder (empty when the
// installation has none), and the address it answered when the answer is acceptable: 8 to 80
// characters once trimmed, and a host name or IP address with an optional port, since it
// decides where the database login goes.
QUrl lookupFileUrl(const QString& lookupFolder);
std::optional<QString> acceptLookupAnswer(const std::optional<QString>& answer);

// Text1's completion: an address that begins with the first two characters of the default
// address becomes the whole default address. Nothing changes without a default.
QString completeAddress(const QString& typed, const QString& defaultAddress);

// The field checks of "Conectar", on values already trimmed and upper-cased: the first empty
// field in the order user, password, database, address, with its message. An address that is
// not a server address (a host name or IP address, with a port as "HOST,PORT" or "HOST:PORT"
// or a named instance as "HOST\INSTANCE") gets the address's message too, rather than six
// connection attempts that cannot succeed.
enum class LoginField { User, Password, Database, Address };
struct FieldProblem {
    LoginField field;
    QString message;
};
std::optional<FieldProblem> checkFields(const QString& user, const QString& password, const QString& database,
                                        const QString& address);

// CONECTA: up to six attempts, each announced through `progress` ("En proceso de Conección = "
// and the attempt), with pending window events let run just before it. True when connected.
struct ConnectSteps {
    std::function<void(const QString& label)> progress;
    std::function<void()> processEvents;
};
bool CONECTA(Gateway& gateway, const TerminalState& state, const DriverSettings& driver,
             const ConnectSteps& steps);

// What the login sends as the password: the typed one, or the master code for the second code
// with its user-code prefix; and whether an accepted login is privileged.
struct SentPassword {
    QString password;
    bool privileged = false;
};
SentPassword passwordToSend(const QString& password, const QString& user, const InstallationSettings& codes);

// CONTROL_LOGIN's verdict, from the login procedure's row.
struct LoginAnswer {
    int existe = 0;
    int clave = 0;
    int status = 0;
    QString newVersion;
    QString vendedor;
    QString vigente;
    int swSerial = 0;
    QString wSerial;
    QString wUser;
};

enum class LoginVerdict {
    UnknownUser,         // "Existe" = 0: message, the window stays
    WrongPassword,       // "CLAVE" = 0: message, the window stays
    Suspended,           // "STATUS" = 2: message, the program ends
    UserBoundElsewhere,  // "SWSERIAl" = 3: message, the program ends
    MachineBoundToOther, // "SWSERIAl" = 2: message, the program ends
    NotBound,            // "SWSERIAl" = 0: bind, message, the operator presses "Conectar" again
    Accepted,
};

// The desk journal's name of a verdict ("accepted", "wrong_password", ...).
QString journalName(LoginVerdict verdict);

struct LoginCheck {
    LoginVerdict verdict = LoginVerdict::UnknownUser;
    bool inactive = false; // "STATUS" = 3: a warning before the binding verdict; the login goes on
    LoginAnswer answer;
};
LoginCheck judgeLogin(const LoginAnswer& answer);

// Calls RULET_CONTROL_LOGIN_TAQUILLA_250801 and judges its row.
LoginCheck CONTROL_LOGIN(Gateway& gateway, const QString& user, const QString& password,
                         const QString& serial, const QString& version);

// What the terminal does with a verdict, the same for the login window and for a desk login
// run again on a new connection: first the machine binding when it is due, then the notices in
// order, then how it goes on.
struct VerdictNotice {
    enum class Kind { MessageLine, MessageBox };
    Kind kind = Kind::MessageBox;
    QString text;
    MessageIcon icon = MessageIcon::None; // a message box's
    int seconds = 0;                      // how long a message line is shown
};
enum class VerdictEnd {
    GoOn,       // the login goes on
    TryAgain,   // the operator logs in again (the window stays for another "Conectar")
    EndProgram, // the program ends
};
struct VerdictHandling {
    bool bindMachine = false; // REGISTRA_SERIAL before the notices
    std::vector<VerdictNotice> notices;
    VerdictEnd end = VerdictEnd::GoOn;
    // The field emptied and given the focus when the operator tries again.
    std::optional<LoginField> clearField;
};
VerdictHandling handleVerdict(const LoginCheck& check, const QString& user, const QString& serial);

// The central server knows a desk by the login procedure run on its connection, so every new
// connection of a logged-in desk (the pings' reconnections) runs the desk's login again with
// the same values. A verdict other than accepted there is the server refusing the desk, not a
// failure of the link: the machine binding is written when the verdict asks for it (the
// connection is still open then) and DeskLoginRefused carries what the terminal must do.
struct DeskLoginRefused : std::runtime_error {
    DeskLoginRefused(LoginCheck c, VerdictHandling h)
        : std::runtime_error("the central server no longer accepts this desk's login"), check(std::move(c)),
          handling(std::move(h)) {}
    LoginCheck check;
    VerdictHandling handling;
};
std::function<void(Gateway&)> deskSessionLogin(const QString& user, const QString& password,
                                               const QString& serial, const QString& version);

QString suspendedMessage();
QString inactiveMessage();
QString userBoundElsewhereMessage(const QString& user, const QString& boundSerial);
QString machineBoundToOtherMessage(const QString& serial, const QString& boundUser);
QString notBoundMessage(const QString& serial);

// REGISTRA_SERIAL: binds this machine to the user; failures are ignored.
QString registraSerialStatement(const QString& serial, const QString& user);
void REGISTRA_SERIAL(Gateway& gateway, const QString& serial, const QString& user);

// CONTROL_VERSION, the part that may change the version (only when "NewVersion" is 1): a
// matching version_taquilla clears new_version for the user; another one starts the updater,
// tells the server (operation 1), and the program must end.
enum class VersionCheck { Current, UpdaterStarted, UpdaterFailed };
inline const QString kVersionQuery = QStringLiteral("SELECT version_taquilla from parametros");
QString clearNewVersionStatement(const QString& user);
VersionCheck checkVersion(Gateway& gateway, const TerminalState& state, Processes& processes);

// RulTk01_ModUserTk_01: operation 1 (updater started) or 2 (every login).
void modUser(Gateway& gateway, int operation, const TerminalState& state);

} // namespace login
} // namespace zentavo
