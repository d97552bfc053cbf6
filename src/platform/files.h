#pragma once
// Files and character devices, by their Windows names (see PathMap). Text goes out in Latin-1,
// where the Spanish letters have the codes the ticket printers expect; line ends are the caller's.

#include "platform/path_map.h"

#include <QByteArray>
#include <QIODevice>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>

namespace zentavo {

// A file or device open for text output. Closed when destroyed.
class TextOutput {
public:
    // cutAtClose: the device is a file rewritten from its start, cut where the writing ends when
    // it is closed.
    explicit TextOutput(std::unique_ptr<QIODevice> device, bool cutAtClose = false);
    ~TextOutput();
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    bool write(const QString& text);
    // False when something written did not reach the file or device.
    bool close();

private:
    std::unique_ptr<QIODevice> device_;
    bool cutAtClose_;
    bool failed_ = false;
};

class Files {
public:
    virtual ~Files() = default;
    virtual bool exists(const QString& name) const = 0;
    // The whole content of a file; nothing when it cannot be read.
    virtual std::optional<QByteArray> readAll(const QString& name) const = 0;
    // Creates or overwrites the file with `text`.
    bool writeText(const QString& name, const QString& text);
    bool appendText(const QString& name, const QString& text);
    // Opens a file (created or overwritten) or a device for output; null when it cannot.
    virtual std::unique_ptr<TextOutput> openForOutput(const QString& name) = 0;
    // Deletes the file; true when there is none afterwards (there was none, or it was deleted).
    virtual bool remove(const QString& name) = 0;
    // Writes a file the operator chose in a file dialog (a local path, taken as it is) with
    // these bytes, whole or not at all: a file already there is replaced only once the new one
    // is complete. Returns an empty text when it was written, otherwise why not.
    virtual QString saveChosenFile(const QString& path, const QByteArray& bytes) = 0;
    // Creates the folder and the folders above it; true when it exists afterwards.
    virtual bool makeFolder(const QString& name) = 0;
    // The names (without the folder) of the files directly in a folder, sorted; none when the
    // folder does not exist.
    virtual QStringList filesIn(const QString& folder) const = 0;

protected:
    virtual std::unique_ptr<TextOutput> openForAppend(const QString& name) = 0;
};

class LocalFiles : public Files {
public:
    explicit LocalFiles(const PathMap& paths);
    bool exists(const QString& name) const override;
    std::optional<QByteArray> readAll(const QString& name) const override;
    std::unique_ptr<TextOutput> openForOutput(const QString& name) override;
    bool remove(const QString& name) override;
    QString saveChosenFile(const QString& path, const QByteArray& bytes) override;
    bool makeFolder(const QString& name) override;
    QStringList filesIn(const QString& folder) const override;

protected:
    std::unique_ptr<TextOutput> openForAppend(const QString& name) override;

private:
    std::unique_ptr<TextOutput> open(const QString& name, QIODevice::OpenMode mode, bool cutAtClose = false);
    const PathMap& paths_;
};

// For tests: files kept in memory under the names the program used.
class FakeFiles : public Files {
public:
    bool exists(const QString& name) const override;
    std::optional<QByteArray> readAll(const QString& name) const override;
    std::unique_ptr<TextOutput> openForOutput(const QString& name) override;
    bool remove(const QString& name) override;
    // Kept under the path like any other file; with `saveFailure` set nothing is kept and that
    // is the reason given.
    QString saveChosenFile(const QString& path, const QByteArray& bytes) override;
    // Folders exist as soon as a file is named under them; this one always succeeds.
    bool makeFolder(const QString& name) override;
    // The files named "<folder>/<name>", with `folder` as the program wrote it.
    QStringList filesIn(const QString& folder) const override;

    void add(const QString& name, const QByteArray& content = {}) { files_[name] = content; }
    QByteArray content(const QString& name) const;
    QString saveFailure;

protected:
    std::unique_ptr<TextOutput> openForAppend(const QString& name) override;

private:
    std::map<QString, QByteArray> files_; // stable addresses: open buffers point into it
};

} // namespace zentavo
