#pragma once
// Message boxes: a text, a title, an icon and a set of buttons; the operator's choice comes back.

#include <QString>
#include <deque>
#include <functional>
#include <vector>

namespace zentavo {

enum class MessageIcon { None, Critical, Warning, Information, Question };

// The button sets, in the order the buttons appear.
enum class MessageButtons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };

enum class MessageAnswer { Ok, Cancel, Abort, Retry, Ignore, Yes, No };

struct Message {
    QString text;
    QString title; // empty: the program's name
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    int defaultButton = 0; // index into the button set: what Enter chooses

    bool operator==(const Message&) const = default;
};

// The answers of a button set, in order.
std::vector<MessageAnswer> answersOf(MessageButtons buttons);

// The answer of the default button (the first one when the index is out of range).
MessageAnswer defaultAnswer(const Message& message);

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the message modally and returns the button chosen.
    virtual MessageAnswer show(const Message& message) = 0;
};

// For tests: records every message and answers from a script; with the script empty it answers
// what Enter would (the default button).
class FakeMessageBoxes : public MessageBoxes {
public:
    MessageAnswer show(const Message& message) override;

    void script(MessageAnswer answer) { script_.push_back(answer); }
    const std::vector<Message>& shown() const { return shown_; }
    // Called as each message is shown, while the window behind it stands as the operator sees it.
    std::function<void(const Message&)> onShow;

private:
    std::deque<MessageAnswer> script_;
    std::vector<Message> shown_;
};

} // namespace zentavo
