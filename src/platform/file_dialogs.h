#pragma once
// The file dialog that asks the operator where to save something: a title, a proposed file name
// and the kinds of file offered; the chosen local path comes back, nothing when cancelled.

#include <QString>

#include <deque>
#include <optional>
#include <vector>

namespace zentavo {

struct FileKind {
    QString description; // "Archivo CSV"
    QString extension;   // "csv", no dot
    bool operator==(const FileKind&) const = default;
};

struct SaveFileRequest {
    QString title;
    QString proposedName; // a bare file name; the dialog opens on the folder last used
    std::vector<FileKind> kinds; // the first is selected
    bool operator==(const SaveFileRequest&) const = default;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Asks modally; the chosen path (local, absolute) or nothing when the operator cancelled.
    virtual std::optional<QString> askSaveFile(const SaveFileRequest& request) = 0;
};

// For tests: records every request and answers from a script of paths, an empty one for a
// cancelled dialog; with the script empty the operator cancels.
class FakeFileDialogs : public FileDialogs {
public:
    std::optional<QString> askSaveFile(const SaveFileRequest& request) override;

    void script(QString path) { script_.push_back(std::move(path)); }
    const std::vector<SaveFileRequest>& asked() const { return asked_; }

private:
    std::deque<QString> script_;
    std::vector<SaveFileRequest> asked_;
};

} // namespace zentavo
