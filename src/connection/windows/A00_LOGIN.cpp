/*
 * The login window. On load it refuses to run as a second copy. On activation it reads the disk
 * serial, restores remembered fields, looks up the server address over HTTP and shows the fields.
 * ENTER_Click checks the fields, stores server, database and user in the state and connects the
 * gateway. It then runs CONTROL_LOGIN (the server's verdict) and CONTROL_VERSION (updater, ping,
 * system time, catalog, sale journal), and finishLogin enables the main window. A step that lets
 * the operator try again enables the buttons again and leaves this window open.
 */
#include "connection/windows/A00_LOGIN.h"

#include <stdexcept>

#include "catalog/catalog_load.h"
#include "sale/sale_journal.h"
#include "connection/formats.h"
#include "connection/gateway.h"
#include "connection/login.h"
#include "connection/terminal.h"
#include "connection/terminal_links.h"
#include "connection/windows/MDIForm1.h"
#include "connection/windows/TaqPing.h"
#include "connection/windows/form_life_cycle.h"
#include "zentavo_version.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zentavo {

namespace {

// 5200 x 4000 twips.
constexpr QSize kWindowSize(347, 267);

// The hourglass pointer for as long as it lives.
struct WaitCursor {
    // Qt stacks override cursors, so each construction is matched by exactly one restore in the
    // destructor. Copying is deleted so that there can never be a second restore.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The edit is owned by its parent and is deleted along with it.
QLineEdit* field(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

} // namespace

// Only builds widgets. The state and the platform are first touched by Form_Load and
// Form_Activate, which open calls in that order.
A00_LOGIN::A00_LOGIN(Terminal& terminal, MDIForm1& frame, QString executableName, QWidget* parent)
    : QWidget(parent), terminal_(terminal), frame_(frame), executableName_(std::move(executableName)) {
    setObjectName(QStringLiteral("A00_LOGIN"));
    setWindowTitle(login::kCaption);
    setFixedSize(kWindowSize);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFrameShape(QFrame::Panel);
    // A click on the caption line is caught by eventFilter, which reveals the hidden database
    // field.
    Label1->installEventFilter(this);

    Frame2 = new QFrame(this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    // Hidden while the address is looked up, it keeps its place: the caption line stays on top.
    QSizePolicy keepPlace = Frame2->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    Frame2->setSizePolicy(keepPlace);
    const std::array<const char*, 4> captions = {"Usuario:", "Clave....:", "Dir. IP...", "Datos....:L"};
    for (std::size_t i = 0; i < lblLabels.size(); ++i) {
        lblLabels[i] = new QLabel(QString::fromUtf8(captions[i]), Frame2);
        lblLabels[i]->setObjectName(QStringLiteral("lblLabels%1").arg(i));
    }
    USUARIO = field(Frame2, "USUARIO");
    // At most 8 characters: CONTROL_LOGIN takes the agency from the first six.
    USUARIO->setMaxLength(8);
    Password = field(Frame2, "Password");
    Password->setEchoMode(QLineEdit::Password);
    Text1 = field(Frame2, "Text1");
    // Focus arriving in the address field is caught so that its text can be selected.
    Text1->installEventFilter(this);
    DATA = field(Frame2, "DATA");
    // The database field and its caption stay hidden until Label1_Click shows them. The field
    // still takes part in every check and is remembered.
    DATA->setVisible(false);
    lblLabels[3]->setVisible(false);
    Option3[0] = new QRadioButton(QStringLiteral("Off-Line"), Frame2);
    Option3[1] = new QRadioButton(QStringLiteral("On-Line"), Frame2);
    Option3[1]->setChecked(true);
    ENTER = new QPushButton(QStringLiteral("Conectar"), Frame2);
    ENTER->setObjectName(QStringLiteral("ENTER"));
    ENTER->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("Cancelar"), Frame2);
    Cancel->setObjectName(QStringLiteral("Cancel"));

    auto* grid = new QGridLayout(Frame2);
    const std::array<QLineEdit*, 4> edits = {USUARIO, Password, Text1, DATA};
    for (int row = 0; row < 4; ++row) {
        grid->addWidget(lblLabels[static_cast<std::size_t>(row)], row, 0);
        grid->addWidget(edits[static_cast<std::size_t>(row)], row, 1);
    }
    auto* options = new QHBoxLayout;
    options->addWidget(Option3[0]);
    options->addWidget(Option3[1]);
    grid->addLayout(options, 4, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ENTER);
    buttons->addWidget(Cancel);
    grid->addLayout(buttons, 5, 0, 1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    // Stretch 1 gives the free height to the fields; the caption line keeps its own height.
    layout->addWidget(Frame2, 1);

    // The message line lies over the fields while it is shown.
    Text99 = field(this, "Text99");
    Text99->setReadOnly(true);
    Text99->setAlignment(Qt::AlignCenter);
    Text99->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: blue; }"));
    // The edit lies outside the layout and is placed by hand at the vertical middle: 50 pixels
    // high, 10 pixels in from each side of the 347-pixel width.
    Text99->setGeometry(10, kWindowSize.height() / 2 - 25, kWindowSize.width() - 20, 50);
    QFont large = Text99->font();
    large.setPointSize(14);
    large.setBold(true);
    Text99->setFont(large);
    Text99->setVisible(false);
    // The address the lookup answered: kept, never shown.
    Text3 = field(this, "Text3");
    Text3->setVisible(false);

    connect(ENTER, &QPushButton::clicked, this, &A00_LOGIN::ENTER_Click);
    connect(Cancel, &QPushButton::clicked, this, &A00_LOGIN::Cancel_Click);
    connect(Text1, &QLineEdit::textChanged, this, &A00_LOGIN::Text1_Change);
}

A00_LOGIN::~A00_LOGIN() = default;

// If Form_Load refuses (another copy is running), the window is deleted without ever being shown.
// Otherwise it is shown, decorated and centred before Form_Activate runs, so the lookup and its
// messages appear on a visible window.
void A00_LOGIN::open(Terminal& terminal, MDIForm1& frame) {
    auto* window = new A00_LOGIN(terminal, frame, QCoreApplication::applicationName());
    if (!window->Form_Load()) {
        delete window;
        return;
    }
    // Fixed border, the close box and no minimise or maximise button; centred.
    QMdiSubWindow* sub = frame.showChild(window);
    decorateSubWindow(sub, {.controlBox = true, .minimizeButton = false, .maximizeButton = false, .fixedBorder = true});
    sub->show();
    placeSubWindow(sub, {.kind = Placement::CentredOwnSize, .twips = {}}, 0, 0);
    window->Form_Activate();
}

bool A00_LOGIN::Form_Load() {
    TerminalState& s = terminal_.state;
    // The login phase starts here. It ends when the sale screen loads, or in finishLogin when
    // there is none.
    s.WVersion = QStringLiteral(ZENTAVO_VERSION_TEXT);
    s.WPrivilegiado = false;
    s.WEnLogin = true;
    frame_.setWindowTitle(QStringLiteral(" Zentavo  Version = ") + s.WVersion);
    // A second copy shows the message and ends the program. It returns false so that open discards
    // the window.
    if (terminal_.platform.processes.anotherCopyRunning()) {
        terminal_.platform.messageBoxes.show({.text = login::alreadyRunningMessage(executableName_),
                                              .title = login::kAlreadyRunningTitle,
                                              .icon = MessageIcon::Critical});
        endProgram();
        return false;
    }
    // The fields stay hidden until Form_Activate has tried the address lookup.
    Frame2->setVisible(false);
    return true;
}

void A00_LOGIN::Form_Activate() {
    Platform& platform = terminal_.platform;
    // The serial is read first, because CONTROL_LOGIN and the machine binding both send it.
    terminal_.state.WSerialDisco = BUSCA_SERIAL(platform.volumes);
    frame_.setMenusEnabled(false);

    // An empty stored value leaves its field as it is.
    const QString application = login::rememberedApplication(executableName_);
    const auto restore = [&](QLineEdit* edit, const QString& key) {
        const QString value = platform.userSettings.get(application, login::kRememberedSection, key);
        if (!value.isEmpty()) edit->setText(value);
    };
    restore(USUARIO, login::kRememberedUser);
    restore(DATA, login::kRememberedDatabase);
    restore(Text1, login::kRememberedAddress);

    setLabel(login::kBuscandoDireccion);
    const QUrl url = login::lookupFileUrl(terminal_.settings.lookupUrl);
    // When there is no lookup URL no request is made. An empty URL and a request that yields
    // nothing both reach acceptLookupAnswer as no answer.
    const std::optional<QString> answer = url.isEmpty() ? std::nullopt : platform.http.getText(url);
    // Text3 first holds the raw trimmed answer. It is cleared again below when the answer is not
    // accepted.
    Text3->setText(answer.value_or(QString()).trimmed());
    const std::optional<QString> address = login::acceptLookupAnswer(answer);
    if (!address) {
        Text3->clear();
        // showMessage blocks for its pause, so a failed lookup holds the window for two seconds
        // before the fields appear.
        showMessage(login::kErrorDominio, 2);
    }
    setLabel(login::kIndiqueClave);
    // A rejected lookup keeps whatever address was restored into Text1.
    if (address) Text1->setText(*address);

    Frame2->setVisible(true);
    Password->clear();
    USUARIO->setText(login::kPrefillUser);
    DATA->setText(login::kPrefillDatabase);
    Text99->setText(login::kIndiqueClaveAcceso);
    // Focus goes to the password, the one field left empty.
    Password->setFocus();
}

void A00_LOGIN::Label1_Click() {
    DATA->setVisible(true);
    lblLabels[3]->setVisible(true);
}

// completeAddress may extend the address with the installation's default server address.
void A00_LOGIN::Text1_Change() {
    const QString completed = login::completeAddress(Text1->text(), terminal_.settings.defaultServerAddress);
    // The text is written back only when it differs, so the textChanged that setText raises does
    // not repeat on an unchanged value.
    if (completed != Text1->text()) Text1->setText(completed);
}

void A00_LOGIN::Text1_GotFocus() {
    // The selection is deferred with a zero-delay timer so that it runs after the focus event has
    // been handled.
    QTimer::singleShot(0, Text1, [edit = Text1] { edit->selectAll(); });
}

// The window may be hosted in an MDI sub-window or stand alone, and either one is closed. Either
// way the program then ends.
void A00_LOGIN::Cancel_Click() {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
    endProgram();
}

void A00_LOGIN::ENTER_Click() {
    // Return, Enter and the button all lead here. Disabled buttons mark a login in progress, and
    // during it a second call does nothing.
    if (!ENTER->isEnabled()) return;
    TerminalState& s = terminal_.state;
    // Trimmed and upper-cased in place, so the checks, the state and the remembered values all see
    // the same text. The address is only trimmed where it is used.
    for (QLineEdit* edit : {USUARIO, DATA, Password})
        edit->setText(Trim(edit->text()).toUpper());

    // checkFields names the first bad field by its index in this order: user, password, database,
    // address.
    if (const auto problem =
            login::checkFields(USUARIO->text(), Password->text(), DATA->text(), Trim(Text1->text()))) {
        showMessage(problem->message, 2);
        const std::array<QLineEdit*, 4> fields = {USUARIO, Password, DATA, Text1};
        fields[static_cast<std::size_t>(problem->field)]->setFocus();
        return;
    }

    // Without the updater file the program ends before any connection is made.
    if (!terminal_.platform.files.exists(login::kUpdater)) {
        terminal_.platform.messageBoxes.show(
            {.text = login::missingUpdaterMessage(), .title = {}, .icon = MessageIcon::Information});
        endProgram();
        return;
    }

    // WServidor always carries ",1433" after the typed address.
    s.WServidor = Trim(Text1->text()) + QStringLiteral(",1433");
    s.WBaseDatos = DATA->text();
    s.WUsuario = USUARIO->text();
    // Saved before connecting, so the values are remembered even when the login then fails.
    remember();

    setButtonsEnabled(false);
    // The gateway is created once per run and reused by a later login after a session end.
    if (!terminal_.gateway) terminal_.gateway = std::make_unique<Gateway>();
    // A new login: the connection must not log the previous one in again first.
    terminal_.gateway->setSessionLogin({});
    // CONECTA reports on the caption line and lets window events run while it connects. This is
    // why the buttons were disabled first.
    const bool connected = login::CONECTA(*terminal_.gateway, s, driverSettings(terminal_.settings),
                                          {.progress = [this](const QString& text) { setLabel(text); },
                                           .processEvents = [] { QCoreApplication::processEvents(); }});
    // A failed connection is written to the journal and ends the program. This window offers no
    // retry.
    if (!connected) {
        terminal_.journal.write(QStringLiteral("login_failed"),
                                {{QStringLiteral("user"), s.WUsuario},
                                 {QStringLiteral("reason"), QStringLiteral("no_connection")}});
        terminal_.platform.messageBoxes.show(
            {.text = login::kErrorConeccion, .title = {}, .icon = MessageIcon::Critical});
        endProgram();
        return;
    }
    setLabel(login::kConeccionOk);

    try {
        bool passed = false;
        {
            // The hourglass covers only the server's verdict. It is gone again before
            // CONTROL_VERSION and the messages that follow.
            const WaitCursor hourglass;
            passed = CONTROL_LOGIN();
        }
        if (passed) passed = CONTROL_VERSION();
        if (!passed) {
            // If the refusal ended the program, the buttons stay disabled. A verdict that lets the
            // operator try again enables them.
            if (!terminal_.platform.programEnd.ended()) setButtonsEnabled(true);
            return;
        }
    } catch (const std::exception& error) {
        // A failed call or a catalog the terminal cannot hold stops the login; the window stays.
        terminal_.gateway->CIERRA_RS();
        // The error text is shown and the buttons come back, so ENTER can be pressed again on the
        // same gateway.
        terminal_.platform.messageBoxes.show(
            {.text = QString::fromStdString(error.what()), .title = {}, .icon = MessageIcon::Critical});
        setButtonsEnabled(true);
        return;
    }
    finishLogin();
}

bool A00_LOGIN::CONTROL_LOGIN() {
    TerminalState& s = terminal_.state;
    // passwordToSend gives both the text sent to the server and the privilege flag. The flag is
    // stored only once the verdict lets the login go on.
    const login::SentPassword sent =
        login::passwordToSend(Password->text(), USUARIO->text(), terminal_.settings);
    // The agency is set from the first six user characters before the verdict, so it is set even
    // when the login is refused.
    s.WAgencia = USUARIO->text().left(6);
    const login::LoginCheck check =
        login::CONTROL_LOGIN(*terminal_.gateway, USUARIO->text(), sent.password, s.WSerialDisco, s.WVersion);
    const login::VerdictHandling handling = login::handleVerdict(check, USUARIO->text(), s.WSerialDisco);

    // The seller's name and the new version are taken only from an answer whose clave is nonzero
    // and whose verdict is not Suspended.
    if (check.answer.clave != 0 && check.verdict != login::LoginVerdict::Suspended) {
        s.WNuevaVersion = check.answer.newVersion;
        s.WNombreVendedor = check.answer.vendedor;
    }
    // The machine binding is written before any notice is shown.
    if (handling.bindMachine) login::REGISTRA_SERIAL(*terminal_.gateway, s.WSerialDisco, USUARIO->text());
    for (const login::VerdictNotice& notice : handling.notices) {
        // Message-line notices block for their own seconds. Other notices wait for the operator to
        // close the box.
        if (notice.kind == login::VerdictNotice::Kind::MessageLine)
            showMessage(notice.text, notice.seconds);
        else
            terminal_.platform.messageBoxes.show({.text = notice.text, .title = {}, .icon = notice.icon});
    }
    if (handling.clearField) {
        QLineEdit* field = *handling.clearField == login::LoginField::User ? USUARIO : Password;
        field->clear();
        field->setFocus();
    }
    // Every verdict that does not go on is written to the journal with its reason, whether it ends
    // the program or allows another try.
    if (handling.end != login::VerdictEnd::GoOn)
        terminal_.journal.write(QStringLiteral("login_failed"),
                                {{QStringLiteral("user"), USUARIO->text()},
                                 {QStringLiteral("reason"), login::journalName(check.verdict)}});
    switch (handling.end) {
    case login::VerdictEnd::EndProgram:
        endProgram();
        return false;
    case login::VerdictEnd::TryAgain:
        return false;
    case login::VerdictEnd::GoOn:
        break;
    }
    // Reached only on GoOn, so a refused attempt never leaves the privilege set by this call.
    s.WPrivilegiado = sent.privileged;
    // The central server knows this desk by the login it ran on the connection: a reconnection
    // (the pings') logs the new connection in again with the same values, and a refusal there
    // is handled as this window handles it (see the pings).
    terminal_.gateway->setSessionLogin(
        login::deskSessionLogin(USUARIO->text(), sent.password, s.WSerialDisco, s.WVersion));
    return true;
}

bool A00_LOGIN::CONTROL_VERSION() {
    TerminalState& s = terminal_.state;
    Gateway& gateway = *terminal_.gateway;
    // A started updater and a failed one both end the program. Only Current lets the login
    // continue.
    switch (login::checkVersion(gateway, s, terminal_.platform.processes)) {
    case login::VersionCheck::UpdaterStarted:
        endProgram();
        return false;
    case login::VersionCheck::UpdaterFailed:
        terminal_.platform.messageBoxes.show(
            {.text = login::versionChangeFailedMessage(), .title = {}, .icon = MessageIcon::Critical});
        endProgram();
        return false;
    case login::VersionCheck::Current:
        break;
    }
    login::modUser(gateway, 2, s);

    // TaqPing is created once and kept for the life of this window. Its callback ends the program.
    if (!taqPing_) taqPing_ = std::make_unique<TaqPing>([this] { endProgram(); });
    PingContext ping = pingContext(terminal_);
    // PING_TIEMPO fills the server clock in the state. Any other result means the program or the
    // session is ending, so nothing after it may run.
    if (PING_TIEMPO(ping, *taqPing_) != PingResult::Done) return false;

    // The machine's clock is set from the server time the ping has just stored.
    terminal_.platform.systemTime.set(
        QDateTime(QDate(s.WAnio, s.WMes, s.WDia), QTime(s.WHora, s.WMinuto, s.WSegundo)));

    setLabel(login::kCargandoTablas);
    // A std::exception thrown by the catalog load reaches ENTER_Click's handler, which keeps the
    // window open.
    terminal_.catalog = Carga_Tablas(gateway, s.WUsuario, s.WVersion);
    // The desk number comes from the loaded catalog's parameters, not from the user text.
    s.WCaja = terminal_.catalog->settings.WCaja;
    // Tickets left in doubt by the last run (a crash during a submission) are settled now; the
    // submission tries again before its next ticket when this fails.
    settleSaleJournal(terminal_);
    return true;
}

void A00_LOGIN::finishLogin() {
    const TerminalState& s = terminal_.state;
    terminal_.journal.login(s.WUsuario, s.WCaja, s.WNombreVendedor, s.WPrivilegiado);
    // The catalog's port setting is edited in place, so every later reader sees the file name
    // instead of a value containing "XX".
    QString& puerto = terminal_.catalog->settings.WPuerto;
    if (puerto.contains(QLatin1String("XX"))) puerto = QStringLiteral("wwTICKET.TXT");
    frame_.Timer1->setEnabled(true);
    frame_.Timer2->setEnabled(false);
    frame_.setEnabled(true);
    frame_.setMenusEnabled(true);
    // The window closes the same way Cancel_Click closes it, but the program goes on.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
    // The sale screen ends the login phase when it loads; without it the main window does.
    if (!terminal_.openWindow(QStringLiteral("A00_NewTak"))) terminal_.state.WEnLogin = false;
}

// Saves user, database and address under the executable's remembered section. The password is
// never saved.
void A00_LOGIN::remember() {
    UserSettings& store = terminal_.platform.userSettings;
    const QString application = login::rememberedApplication(executableName_);
    store.save(application, login::kRememberedSection, login::kRememberedUser, USUARIO->text());
    store.save(application, login::kRememberedSection, login::kRememberedDatabase, DATA->text());
    store.save(application, login::kRememberedSection, login::kRememberedAddress, Text1->text());
}

// Raised over the fields, the message stays for the given seconds through PAUSA and is then
// hidden. The repaints make both changes visible without returning to the event loop.
void A00_LOGIN::showMessage(const QString& text, int seconds) {
    // Large and bold; a message longer than the line is written smaller rather than cut.
    showNotice(Text99, text);
    Text99->setVisible(true);
    Text99->raise();
    repaint();
    terminal_.platform.clock.PAUSA(seconds);
    Text99->setVisible(false);
    repaint();
}

void A00_LOGIN::setLabel(const QString& text) {
    showNotice(Label1, text);
    Label1->repaint();
}

void A00_LOGIN::setButtonsEnabled(bool enabled) {
    ENTER->setEnabled(enabled);
    Cancel->setEnabled(enabled);
}

void A00_LOGIN::endProgram() {
    terminal_.platform.programEnd.end();
}

// The events are only observed; the base result lets the label and the field handle them as usual.
bool A00_LOGIN::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label1 && event->type() == QEvent::MouseButtonPress) Label1_Click();
    if (watched == Text1 && event->type() == QEvent::FocusIn) Text1_GotFocus();
    return QWidget::eventFilter(watched, event);
}

// Escape cancels only while Cancel is enabled, so it cannot end the program in the middle of a
// login.
void A00_LOGIN::keyPressEvent(QKeyEvent* event) {
    // Return and Enter both go to ENTER_Click, which ignores them while a login is running.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ENTER_Click();
        return;
    case Qt::Key_Escape:
        if (Cancel->isEnabled()) Cancel_Click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace zentavo
