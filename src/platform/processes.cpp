/*
 * Runs other programs detached through the path map's command for them, and claims the single-copy
 * lock file for this copy; the test double records every start instead of running anything.
 */
#include "platform/processes.h"

#include <QProcess>

namespace zentavo {

LocalProcesses::LocalProcesses(const PathMap& paths, QString lockFile) : paths_(paths), lock_(lockFile) {
    lock_.setStaleLockTime(0); // a lock left by a copy that died is taken over, never by time
}

bool LocalProcesses::start(const QString& program, const QStringList& arguments, WindowStyle) {
    QStringList command = paths_.command(program, arguments);
    // An empty command from the path map counts as a failure to start, and nothing is run.
    if (command.isEmpty()) return false;
    const QString executable = command.takeFirst();
    return QProcess::startDetached(executable, command);
}

bool LocalProcesses::anotherCopyRunning() {
    // Once claimed, the lock is kept and never tried again, so later calls answer false at once;
    // until then each call tries again without waiting.
    if (!locked_) locked_ = lock_.tryLock(0);
    return !locked_;
}

bool FakeProcesses::start(const QString& program, const QStringList& arguments, WindowStyle style) {
    started_.push_back({program, arguments, style});
    // The start is recorded even for a program listed as missing.
    return !missing.contains(program);
}

} // namespace zentavo
