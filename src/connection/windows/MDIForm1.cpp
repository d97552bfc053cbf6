/*
 * Builds the main frame: a maximised window whose MDI area holds each child window, a menu bar
 * whose items open windows by code, and two timers for the caption and the message poll. Windows
 * open through two code tables, declared forms first and then plain openers, both keyed in upper
 * case. A declared form is kept to one loaded copy, placed before and after it shows, then made
 * active. The constructor installs openWindow and endSession on the Terminal so any window can
 * reach the frame, and the destructor swaps them for hooks that no longer touch it. Ending a
 * session waits for the event loop, closes modal and child windows, disconnects and reopens the
 * login, while closing the frame ends the program and sets leaving_ so that a pending session end
 * does not reopen the login.
 */
#include "connection/windows/MDIForm1.h"

#include "connection/gateway.h"
#include "connection/main_clock.h"
#include "connection/terminal.h"
#include "connection/windows/form_life_cycle.h"
#include "messages/message_polling.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QElapsedTimer>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace zentavo {

namespace {

// Milliseconds: Timer1 ticks each second, Timer2 every ten seconds.
constexpr int kClockInterval = 1000;
constexpr int kMessagePollInterval = 10000;

// The system calculator, tried in these places one after the other; failures are ignored.
const QStringList kCalculators = {QStringLiteral("C:\\WINDOWS\\CALC.EXE"),
                                  QStringLiteral("C:\\WINDOWS\\SYSTEM\\CALC.EXE"),
                                  QStringLiteral("C:\\WINDOWS\\SYSTEM32\\CALC.EXE")};

// Code 15 puts a matrix printer in condensed mode.
const QByteArray kCondensedMode(1, '\x0F');

// The menus switched by setMenusEnabled; "Salida" is not listed, so it stays enabled even while
// the login is open.
const QStringList kTopMenus = {QStringLiteral("PRO"), QStringLiteral("REPORTES1"), QStringLiteral("OTRAS1"),
                               QStringLiteral("OTYROS")};

} // namespace

MDIForm1::MDIForm1(Terminal& terminal, QWidget* parent)
    : QMainWindow(parent), terminal_(terminal), area_(new QMdiArea(this)) {
    setObjectName(QStringLiteral("MDIForm1"));
    setCentralWidget(area_);
    area_->setBackground(QColor(0x00, 0x40, 0x80));
    setWindowState(Qt::WindowMaximized);
    setWindowTitle(QStringLiteral(" "));
    buildMenus();

    Clock& clock = terminal_.platform.clock;
    // Both timers come from the platform clock, which runs these callbacks; only the message poll
    // is switched on here, and its ticks return at once while WEnLogin is set.
    Timer1 = clock.makeTimer([this] { Timer1_Timer(); });
    Timer2 = clock.makeTimer([this] { Timer2_Timer(); });
    Timer1->setInterval(kClockInterval);
    Timer2->setInterval(kMessagePollInterval);
    Timer2->setEnabled(true);

    // From here Terminal::openWindow and Terminal::endSession reach this frame, so any window can
    // open another by code, or end the session, without holding the frame.
    terminal_.openWindow = [this](const QString& code) { return openWindow(code); };
    terminal_.endSession = [this] { endSession(); };
}

MDIForm1::~MDIForm1() {
    // The previous hooks captured this frame; once it is gone, opening a window just returns false
    // and ending the session ends the program directly.
    terminal_.openWindow = [](const QString&) { return false; };
    terminal_.endSession = [&platform = terminal_.platform] { platform.programEnd.end(); };
}

void MDIForm1::registerWindow(const QString& code, WindowOpener opener) {
    // Codes are stored and looked up in upper case, so "a02_resultados" from the menu finds a
    // window registered as "A02_RESULTADOS".
    windows_.insert(code.toUpper(), std::move(opener));
}

void MDIForm1::registerForm(const QString& code, FormDeclaration form) {
    forms_.insert(code.toUpper(), std::move(form));
}

bool MDIForm1::openWindow(const QString& code) {
    // A code registered both ways opens as a declared form, because forms_ is searched before
    // windows_; false comes back only when neither table has the code.
    const QString key = code.toUpper();
    if (const auto form = forms_.constFind(key); form != forms_.constEnd()) {
        openForm(key, form.value());
        return true;
    }
    const auto it = windows_.constFind(key);
    if (it == windows_.constEnd()) return false;
    it.value()(terminal_, *this);
    return true;
}

QMdiSubWindow* MDIForm1::loadedForm(const QString& code) const {
    const QString key = code.toUpper();
    // A child that is closing may still be listed, so one that is hidden or has lost its widget is
    // passed over.
    for (QMdiSubWindow* sub : area_->subWindowList())
        if (sub->widget() && sub->property("formCode").toString() == key && !sub->isHidden()) return sub;
    return nullptr;
}

void MDIForm1::openForm(const QString& code, const FormDeclaration& form) {
    // One copy per code: a loaded form is brought forward instead of being built again.
    if (QMdiSubWindow* loaded = loadedForm(code)) {
        bringForward(loaded);
        return;
    }
    QWidget* window = form.create(terminal_, *this);
    if (!window) return;
    window->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow* sub = area_->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // This upper-case code is what loadedForm matches on later.
    sub->setProperty("formCode", code);
    decorateSubWindow(sub, form.frame);
    closeFrameWithWindow(sub);
    // Placed before it shows (its Load may hold a message or a dialog on the screen), and again
    // once its Load has given it its size. Its Load and first Activate run as it shows; it may
    // close itself there (nothing to show).
    placeSubWindow(sub, form.placement, terminal_.state.WAnchoVentana, terminal_.state.WAltoVentana);
    // The window may close, and be queued for deletion, while show() runs its Load; the guard, the
    // hidden check and the widget check together catch that before it is placed again and
    // activated.
    const QPointer<QMdiSubWindow> shown(sub);
    sub->show();
    if (shown.isNull() || sub->isHidden() || !sub->widget()) return;
    placeSubWindow(sub, form.placement, terminal_.state.WAnchoVentana, terminal_.state.WAltoVentana);
    fitTexts(window);
    area_->setActiveSubWindow(sub);
}

void MDIForm1::bringForward(QMdiSubWindow* loaded) {
    if (loaded->isMinimized()) loaded->showNormal();
    loaded->raise();
    // Making the already active window active again does nothing, so in that case its activation,
    // when the widget has one, is asked to run again directly.
    if (area_->activeSubWindow() == loaded) {
        if (FormActivation* activation = FormActivation::of(loaded->widget())) activation->activateAgain();
    } else {
        area_->setActiveSubWindow(loaded);
    }
    // Focus goes back to the control that last had it, or else to the window itself.
    if (QWidget* focus = loaded->widget()->focusWidget())
        focus->setFocus();
    else
        loaded->widget()->setFocus();
}

// Unlike openForm, there is no code, placement or one-copy check: each call adds a new child.
QMdiSubWindow* MDIForm1::showChild(QWidget* window) {
    window->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow* sub = area_->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    closeFrameWithWindow(sub);
    sub->show();
    return sub;
}

void MDIForm1::showOnWholeScreen() {
    showMaximized();
    // Until the window system has put it on the screen (a few seconds at most): the login's
    // first notices are painted at once and held by a pause that lets no event run.
    QElapsedTimer waited;
    waited.start();
    // Runs the event loop in slices of at most 20 ms until the window is exposed or 3 seconds have
    // passed; without a window handle the loop does not run at all.
    while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Without a window manager nobody maximises a window: it takes the screen's free area here.
    if (QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        const QRect now = frameGeometry();
        // The margins allow for panels and the frame: on a free area of 1920 by 1040, a frame 1900
        // wide and 1000 high is left alone (1900 is not below 1880, nor 1000 below 960), while one
        // 800 wide is given the whole area.
        if (now.width() < available.width() - 40 || now.height() < available.height() - 80) setGeometry(available);
    }
    raise();
    activateWindow();
}

QMenu* MDIForm1::addMenu(const QString& name, const QString& caption) {
    QMenu* m = menuBar()->addMenu(caption);
    m->setObjectName(name);
    // The menu and its action both carry the name, so either can be found by object name; menus_
    // keeps it for menu().
    m->menuAction()->setObjectName(name);
    menus_.insert(name, m);
    return m;
}

QAction* MDIForm1::addItem(QMenu* m, const QString& name, const QString& caption, int key,
                           std::function<void()> action, bool visible) {
    // The first item of a menu gets no separator because the menu is still empty; hidden items
    // never get one.
    if (visible && !m->actions().isEmpty()) m->addSeparator();
    QAction* a = m->addAction(caption);
    a->setVisible(visible);
    a->setObjectName(name);
    // Zero means no shortcut; otherwise the key alone, such as F1, triggers the item.
    if (key != 0) a->setShortcut(QKeySequence(key));
    connect(a, &QAction::triggered, this, [action = std::move(action)] { action(); });
    items_.insert(name, a);
    return a;
}

void MDIForm1::buildMenus() {
    // The codes are string literals, so the pointer each item captures stays valid; each item goes
    // through openWindow and therefore through the registered tables.
    const auto open = [this](const char* code) {
        return [this, code] { openWindow(QString::fromLatin1(code)); };
    };

    QMenu* pro = addMenu(QStringLiteral("PRO"), QStringLiteral("            Procesos"));
    addItem(pro, QStringLiteral("TAQUILLA"), QStringLiteral("    TAQUILLA"), Qt::Key_F1, open("A00_NewTak"));
    addItem(pro, QStringLiteral("PAGAR_TICKET"), QStringLiteral("    PAGAR TICKET"), Qt::Key_F2,
            open("A04_PAGA"));
    addItem(pro, QStringLiteral("ANULAR_TICKET"), QStringLiteral("    ANULAR TICKET"), Qt::Key_F3,
            open("A05_ANULA"));
    addItem(pro, QStringLiteral("parametrosdecontrol"), QStringLiteral("    PARAMETROS DE CONTROL"),
            Qt::Key_F7, open("A10_PARAM"));
    // Two items that are never shown.
    addItem(
        pro, QStringLiteral("CAMBIO_PASSWORD"), QStringLiteral("    CAMBIO DE PASSWORD"), 0, [] {}, false);
    addItem(
        pro, QStringLiteral("COMENTARIOS_TICKET"), QStringLiteral("    COMENTARIOS TICKET"), 0, [] {}, false);

    QMenu* reportes = addMenu(QStringLiteral("REPORTES1"), QStringLiteral("         Consultas"));
    addItem(reportes, QStringLiteral("CONSULTAS"), QStringLiteral("CONSULTAS DE VENTAS"), Qt::Key_F4,
            open("A01_ventas"));
    addItem(reportes, QStringLiteral("RESULTADOS"), QStringLiteral("RESULTADOS Y CUADRES  "), Qt::Key_F5,
            open("a02_resultados"));
    addItem(reportes, QStringLiteral("RESULATOSSORTEOS"), QStringLiteral("RESULTADOS SORTEOS"), Qt::Key_F6,
            open("A06_GANADORES"));
    addItem(reportes, QStringLiteral("EDOCTA"), QStringLiteral("ESTADO DE CUENTA"), Qt::Key_F11,
            open("BANCA20"));

    QMenu* otras = addMenu(QStringLiteral("OTRAS1"), QStringLiteral("         Mensajes"));
    addItem(otras, QStringLiteral("MENSAJES_RECIBIDOS"), QStringLiteral("MENSAJES RECIBIDOS"), 0,
            open("TAQ23"));
    addItem(otras, QStringLiteral("MENSAJES_ENVIADOS"), QStringLiteral("ENVIAR MENSAJE A LA BANCA"), 0,
            [this] {
                // The flag is already set when TAQ25 opens.
                terminal_.state.WMsgNuevo = true;
                openWindow(QStringLiteral("TAQ25"));
            });
    addItem(otras, QStringLiteral("MSG_ENVIADOS"), QStringLiteral("MENSAJES ENVIADOS"), 0, open("TAQ24"));

    QMenu* otros = addMenu(QStringLiteral("OTYROS"), QStringLiteral("        Otros"));
    addItem(otros, QStringLiteral("CALCULADORA"), QStringLiteral("CALCULADORA"), 0,
            [this] { CALCULADORA_Click(); });
    addItem(otros, QStringLiteral("CALENDARIO"), QStringLiteral("CALENDARIO"), 0, open("TAQ20"));
    addItem(otros, QStringLiteral("CANALIZAR"), QStringLiteral("CANALIZAR IMPRESORA"), 0,
            [this] { CANALIZAR_Click(); });

    QMenu* salida = addMenu(QStringLiteral("Salida"), QStringLiteral("             Salir"));
    addItem(salida, QStringLiteral("Salir"), QStringLiteral("Salir"), 0, [this] { Salir_Click(); });
}

void MDIForm1::setMenusEnabled(bool enabled) {
    // Relies on buildMenus having created all four menus; an unknown name would give null here.
    for (const QString& name : kTopMenus)
        menus_.value(name)->setEnabled(enabled);
}

QMenu* MDIForm1::menu(const QString& name) const {
    // menus_ and items_ hold only what buildMenus added; value() gives null for any other name.
    return menus_.value(name);
}

QAction* MDIForm1::item(const QString& name) const {
    return items_.value(name);
}

void MDIForm1::Timer1_Timer() {
    TerminalState& state = terminal_.state;
    // While the login window is up, the caption is not touched; after that, each tick advances the
    // running clock and rebuilds the caption from the state and the current time.
    if (state.WEnLogin) return;
    const QDateTime now = terminal_.platform.clock.now();
    advanceRunningClock(state, now, terminal_.settings.regional);
    setWindowTitle(mainCaption(state, now, terminal_.settings.regional));
}

void MDIForm1::Timer2_Timer() {
    if (terminal_.state.WEnLogin || polling_) return;
    // A tick that falls inside another statement (a window waiting on the server) is skipped.
    if (!terminal_.gateway || !terminal_.gateway->isConnected() || terminal_.gateway->operationInProgress())
        return;
    // The message window is modal: while it is open, the next ticks must not show it again.
    polling_ = true;
    messages::CONSULTA_MENSAJES(terminal_, [this] { terminal_.openWindow(QStringLiteral("TAQ22")); });
    // Cleared once the poll, and any window it opened, has returned, so only the ticks that arrive
    // meanwhile are skipped.
    polling_ = false;
}

void MDIForm1::CALCULADORA_Click() {
    // Each path is passed to start in turn; no result is checked.
    for (const QString& calculator : kCalculators)
        terminal_.platform.processes.start(calculator, {}, WindowStyle::MinimizedFocus);
}

void MDIForm1::CANALIZAR_Click() {
    Printer& printer = terminal_.platform.printer;
    // The wait cursor covers only the send and is restored before either message box appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool sent = printer.sendRaw(kCondensedMode);
    QApplication::restoreOverrideCursor();
    // The result of the raw send picks the notice; on failure, the printer's own error text
    // follows it.
    if (sent)
        terminal_.platform.messageBoxes.show({.text = QStringLiteral("..OK...."), .title = {}});
    else
        terminal_.platform.messageBoxes.show(
            {.text = QStringLiteral("IMPRESORA NO DISPONIBLE: ") + printer.error(),
             .title = {},
             .icon = MessageIcon::Critical});
}

void MDIForm1::Salir_Click() {
    // Child windows close first; close() then runs closeEvent, which ends the program.
    area_->closeAllSubWindows();
    close();
}

void MDIForm1::endSession() {
    // Once the program is leaving, or while a session end is already pending, further requests are
    // dropped.
    if (endingSession_ || leaving_) return;
    endingSession_ = true;
    // The caller is deep inside a window's own handler (a timer's ping, a submission): nothing
    // closes under it.
    QTimer::singleShot(0, this, [this] { closeSession(); });
}

void MDIForm1::closeSession() {
    // Set by closeEvent: a program that is ending does not go back through the session close or to
    // the login.
    if (leaving_) return;
    // A modal window runs its own event loop: close it and come back once that loop is over
    // (a message box that cannot be closed is waited for).
    if (QWidget* modal = QApplication::activeModalWidget()) {
        // Retried every 100 ms until no modal window is left; a box that refuses to close keeps
        // the session end waiting.
        modal->close();
        QTimer::singleShot(100, this, [this] { closeSession(); });
        return;
    }
    area_->closeAllSubWindows();
    terminal_.journal.logout(QStringLiteral("session_ended"));
    if (terminal_.gateway) {
        // The session login is cleared before disconnecting, so the gateway no longer holds the
        // user who has just left.
        terminal_.gateway->setSessionLogin({});
        terminal_.gateway->disconnect();
    }
    // While this is set, both timer handlers return at once.
    terminal_.state.WEnLogin = true;
    setMenusEnabled(false);
    // The closed windows go first (their deletion is already queued), then the login opens.
    QTimer::singleShot(0, this, [this] {
        // Cleared only here, so a request to end the session made before the login reopens is
        // still ignored.
        endingSession_ = false;
        if (!leaving_) openWindow(QStringLiteral("A00_LOGIN"));
    });
}

void MDIForm1::closeEvent(QCloseEvent* event) {
    // The close always goes ahead; leaving_ makes a second close event do nothing more.
    event->accept();
    if (leaving_) return;
    leaving_ = true;
    terminal_.journal.logout(QStringLiteral("exit"));
    if (terminal_.gateway) terminal_.gateway->disconnect();
    // The gateway is released after it disconnects; closeSession checks it for null before using
    // it.
    terminal_.gateway.reset();
    terminal_.platform.programEnd.end();
}

} // namespace zentavo
