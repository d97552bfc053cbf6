/*
 * Records each save request, then answers with the next scripted path; an empty script or an empty
 * path means cancelled.
 */
#include "platform/file_dialogs.h"

namespace zentavo {

std::optional<QString> FakeFileDialogs::askSaveFile(const SaveFileRequest& request) {
    asked_.push_back(request);
    if (script_.empty()) return std::nullopt;
    const QString path = script_.front();
    script_.pop_front();
    if (path.isEmpty()) return std::nullopt;
    return path;
}

} // namespace zentavo
