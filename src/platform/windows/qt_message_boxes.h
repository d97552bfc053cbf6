#pragma once
// Message boxes on screen (QMessageBox), modal over the active window.
// Esc answers Cancel where there is one, the only button of an OK box, and No of a Yes/No box.

#include "platform/message_boxes.h"

namespace zentavo {

class QtMessageBoxes : public MessageBoxes {
public:
    MessageAnswer show(const Message& message) override;
};

} // namespace zentavo
