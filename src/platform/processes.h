#pragma once
// Starting other programs, and knowing whether another copy of this one is running.

#include "platform/path_map.h"

#include <QLockFile>
#include <memory>
#include <vector>

namespace zentavo {

// How the started program's window appears. On Linux the desktop decides; the style is kept for
// the programs that honour it on other systems.
enum class WindowStyle {
    Hidden,
    NormalFocus,
    MinimizedFocus,
    MaximizedFocus,
    NormalNoFocus,
    MinimizedNoFocus
};

class Processes {
public:
    virtual ~Processes() = default;
    // Starts a program by its Windows name (see PathMap::command); false when it cannot.
    virtual bool start(const QString& program, const QStringList& arguments, WindowStyle style) = 0;
    // True when another copy of the terminal already runs for this user. The first call claims
    // the single-copy lock for this copy, for the rest of its life.
    virtual bool anotherCopyRunning() = 0;
};

// Starts programs detached, without a shell; the single-copy lock is a lock file.
class LocalProcesses : public Processes {
public:
    LocalProcesses(const PathMap& paths, QString lockFile);
    bool start(const QString& program, const QStringList& arguments, WindowStyle style) override;
    bool anotherCopyRunning() override;

private:
    const PathMap& paths_;
    QLockFile lock_;
    bool locked_ = false;
};

// For tests: records what was started; a program listed in `missing` fails to start.
class FakeProcesses : public Processes {
public:
    struct Started {
        QString program;
        QStringList arguments;
        WindowStyle style;
        bool operator==(const Started&) const = default;
    };

    bool start(const QString& program, const QStringList& arguments, WindowStyle style) override;
    bool anotherCopyRunning() override { return anotherCopy; }

    const std::vector<Started>& started() const { return started_; }

    bool anotherCopy = false;
    QStringList missing;

private:
    std::vector<Started> started_;
};

} // namespace zentavo
