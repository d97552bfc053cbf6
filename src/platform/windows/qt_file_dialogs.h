#pragma once
// The save dialog on screen (QFileDialog), modal over the active window. It opens on the folder
// last chosen (the user's documents folder at first), asks before replacing a file, and adds
// the extension of the kind selected when the name typed has none.

#include "platform/file_dialogs.h"

namespace zentavo {

class QtFileDialogs : public FileDialogs {
public:
    std::optional<QString> askSaveFile(const SaveFileRequest& request) override;

private:
    QString folder_;
};

} // namespace zentavo
