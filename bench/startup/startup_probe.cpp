// Loaded into a program the start-up benchmark starts (LD_PRELOAD): when a widget named
// $ZENTAVO_STARTUP_WINDOW (object name), or one of its children, is first painted on an exposed
// window, it writes one line to file descriptor $ZENTAVO_STARTUP_FD and ends the process at
// once. The program itself is the one installed, unchanged.

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <unistd.h>

namespace {

class FirstPaint : public QObject {
public:
    FirstPaint(QString windowName, int fd, QObject* parent) : QObject(parent), windowName_(std::move(windowName)), fd_(fd) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        const auto* widget = static_cast<const QWidget*>(watched);
        const QWindow* surface = widget->window()->windowHandle();
        if (!surface || !surface->isExposed()) return false;
        for (const QWidget* w = widget; w; w = w->parentWidget())
            if (w->objectName() == windowName_) {
                static constexpr char line[] = "shown\n";
                [[maybe_unused]] const ssize_t written = ::write(fd_, line, sizeof line - 1);
                ::_exit(0);
            }
        return false;
    }

private:
    QString windowName_;
    int fd_;
};

// Runs as each application object starts; the terminal reads its command line with a plain
// QCoreApplication first, then starts the window system with a QApplication.
void watchForFirstPaint() {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    bool fdGiven = false;
    const int fd = qEnvironmentVariableIntValue("ZENTAVO_STARTUP_FD", &fdGiven);
    const QString windowName = qEnvironmentVariable("ZENTAVO_STARTUP_WINDOW");
    if (!application || !fdGiven || windowName.isEmpty()) return;
    application->installEventFilter(new FirstPaint(windowName, fd, application));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchForFirstPaint)
