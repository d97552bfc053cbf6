/*
 * Turns button sets into answer lists and picks the default answer by index. The fake logs each
 * message, calls onShow, then answers from its script or with the default.
 */
#include "platform/message_boxes.h"

namespace zentavo {

std::vector<MessageAnswer> answersOf(MessageButtons buttons) {
    using enum MessageAnswer;
    switch (buttons) {
    case MessageButtons::Ok:
        return {Ok};
    case MessageButtons::OkCancel:
        return {Ok, Cancel};
    case MessageButtons::AbortRetryIgnore:
        return {Abort, Retry, Ignore};
    case MessageButtons::YesNoCancel:
        return {Yes, No, Cancel};
    case MessageButtons::YesNo:
        return {Yes, No};
    case MessageButtons::RetryCancel:
        return {Retry, Cancel};
    }
    // Reached only for a value outside the enumerators.
    return {Ok};
}

MessageAnswer defaultAnswer(const Message& message) {
    const std::vector<MessageAnswer> answers = answersOf(message.buttons);
    const auto index = static_cast<std::size_t>(message.defaultButton);
    // Every answer list has at least one entry, so front() is always valid. Example: YesNoCancel
    // with index 2 gives Cancel, and with index -1 or 5 it gives Yes.
    return message.defaultButton >= 0 && index < answers.size() ? answers[index] : answers.front();
}

MessageAnswer FakeMessageBoxes::show(const Message& message) {
    shown_.push_back(message);
    // onShow runs before the script is read, so it can still script the answer to this very
    // message.
    if (onShow) onShow(message);
    if (script_.empty()) return defaultAnswer(message);
    const MessageAnswer answer = script_.front();
    script_.pop_front();
    return answer;
}

} // namespace zentavo
