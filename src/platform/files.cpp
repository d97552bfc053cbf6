/*
 * TextOutput wraps a device, sends text as Latin-1, and remembers any short write; on close it
 * flushes and may cut a file where the writing stopped. writeText() and appendText() open, write
 * and close in one call and report false if any step fails. LocalFiles maps each name through
 * PathMap and treats an empty mapping as failure. FakeFiles keeps contents in a map and hands out
 * buffers that write straight into its entries.
 */
#include "platform/files.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace zentavo {

TextOutput::TextOutput(std::unique_ptr<QIODevice> device, bool cutAtClose)
    : device_(std::move(device)), cutAtClose_(cutAtClose) {}

TextOutput::~TextOutput() {
    // Closing here still flushes and cuts when the caller never called close(), but its result is
    // lost.
    close();
}

bool TextOutput::write(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    // failed_ never resets, so after one short write every later write() and close() returns
    // false.
    if (!device_ || device_->write(bytes) != bytes.size()) failed_ = true;
    return !failed_;
}

bool TextOutput::close() {
    if (device_) {
        // Only file devices are flushed and resized; a QBuffer is simply closed.
        if (auto* file = qobject_cast<QFileDevice*>(device_.get())) {
            if (!file->flush()) failed_ = true;
            // Example: a 1000-byte file rewritten with 300 bytes stands at position 300, and the
            // resize drops the 700 old bytes left after it.
            if (cutAtClose_ && !file->resize(file->pos())) failed_ = true;
        }
        device_->close();
        // After the reset a second close(), such as the destructor's, only returns the recorded
        // result.
        device_.reset();
    }
    return !failed_;
}

bool Files::writeText(const QString& name, const QString& text) {
    const auto output = openForOutput(name);
    // When write() fails, close() is skipped here, and the output is closed when it is destroyed
    // at the end of the call.
    return output && output->write(text) && output->close();
}

bool Files::appendText(const QString& name, const QString& text) {
    const auto output = openForAppend(name);
    return output && output->write(text) && output->close();
}

LocalFiles::LocalFiles(const PathMap& paths) : paths_(paths) {}

bool LocalFiles::exists(const QString& name) const {
    const QString path = paths_.local(name);
    return !path.isEmpty() && QFileInfo::exists(path);
}

std::optional<QByteArray> LocalFiles::readAll(const QString& name) const {
    QFile file(paths_.local(name));
    // An unmapped name gives a QFile with an empty name, which is refused before opening.
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

std::unique_ptr<TextOutput> LocalFiles::openForOutput(const QString& name) {
    // A file that exists is rewritten from its start and cut to its new length when closed:
    // truncating it first makes the filesystem (ext4) write the file out when it is closed,
    // which costs many times the writing of a small file. Devices and new files open as usual.
    if (QFileInfo(paths_.local(name)).isFile())
        if (auto rewritten = open(name, QIODevice::ReadWrite, true)) return rewritten;
    // Reached for devices, for new files, and when the read-write open of an existing file fails.
    return open(name, QIODevice::WriteOnly | QIODevice::Truncate);
}

bool LocalFiles::remove(const QString& name) {
    const QString path = paths_.local(name);
    if (path.isEmpty()) return false;
    QFile file(path);
    // A file that is already missing counts as removed.
    return !file.exists() || file.remove();
}

QString LocalFiles::saveChosenFile(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes a temporary file beside the target and renames it over the target on
    // commit; a failure on the way leaves the target as it was and no temporary behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) return file.errorString();
    return {};
}

bool LocalFiles::makeFolder(const QString& name) {
    const QString path = paths_.local(name);
    // mkpath also returns true when the folder already exists.
    return !path.isEmpty() && QDir().mkpath(path);
}

QStringList LocalFiles::filesIn(const QString& folder) const {
    const QString path = paths_.local(folder);
    if (path.isEmpty()) return {};
    // Hidden files are listed too, sorted by name.
    return QDir(path).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

std::unique_ptr<TextOutput> LocalFiles::openForAppend(const QString& name) {
    return open(name, QIODevice::WriteOnly | QIODevice::Append);
}

std::unique_ptr<TextOutput> LocalFiles::open(const QString& name, QIODevice::OpenMode mode, bool cutAtClose) {
    const QString path = paths_.local(name);
    // An unmapped name gives null, the same as a failed open.
    if (path.isEmpty()) return nullptr;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(mode)) return nullptr;
    return std::make_unique<TextOutput>(std::move(file), cutAtClose);
}

bool FakeFiles::exists(const QString& name) const {
    return files_.contains(name);
}

std::optional<QByteArray> FakeFiles::readAll(const QString& name) const {
    const auto found = files_.find(name);
    if (found == files_.end()) return std::nullopt;
    return found->second;
}

QByteArray FakeFiles::content(const QString& name) const {
    const auto found = files_.find(name);
    // Unlike readAll(), a missing file reads as empty bytes here.
    return found == files_.end() ? QByteArray() : found->second;
}

std::unique_ptr<TextOutput> FakeFiles::openForOutput(const QString& name) {
    // operator[] creates the entry, so the file exists even when nothing is written to it. The
    // reference stays valid for the buffer's lifetime because map nodes never move.
    QByteArray& content = files_[name];
    content.clear();
    auto buffer = std::make_unique<QBuffer>(&content);
    buffer->open(QIODevice::WriteOnly);
    return std::make_unique<TextOutput>(std::move(buffer));
}

bool FakeFiles::remove(const QString& name) {
    files_.erase(name);
    // Erasing a missing name changes nothing, so this always reports success.
    return true;
}

QString FakeFiles::saveChosenFile(const QString& path, const QByteArray& bytes) {
    // The failure is checked first, so nothing is stored under the path.
    if (!saveFailure.isEmpty()) return saveFailure;
    files_[path] = bytes;
    return {};
}

bool FakeFiles::makeFolder(const QString&) {
    return true;
}

QStringList FakeFiles::filesIn(const QString& folder) const {
    // "out" and "out/" give the same prefix. Example: with "out/a.txt" and "out/sub/b.txt" stored,
    // only "a.txt" is listed.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QStringList names;
    for (const auto& [name, content] : files_) {
        if (!name.startsWith(prefix)) continue;
        const QString rest = name.mid(prefix.size());
        // An empty rest is a name equal to the folder itself; a rest with "/" lies in a subfolder.
        if (!rest.isEmpty() && !rest.contains(QLatin1Char('/'))) names.append(rest);
    }
    return names; // the map keeps them sorted
}

std::unique_ptr<TextOutput> FakeFiles::openForAppend(const QString& name) {
    // Appending keeps the existing content; a missing file starts empty.
    auto buffer = std::make_unique<QBuffer>(&files_[name]);
    buffer->open(QIODevice::WriteOnly | QIODevice::Append);
    return std::make_unique<TextOutput>(std::move(buffer));
}

} // namespace zentavo
