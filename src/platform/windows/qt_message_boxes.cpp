/*
 * Shows a Message in a modal Qt message box and maps the click back to an answer. iconOf and
 * buttonOf translate the program's icon and answer kinds to Qt's, and screenText turns every line
 * break into LF. show adds one button per answer of the message, then returns the answer whose
 * button was pressed.
 */
#include "platform/windows/qt_message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace zentavo {

namespace {

QMessageBox::Icon iconOf(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Critical:
        return QMessageBox::Critical;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::None:
        // None, and any value not listed here, gives a box without an icon.
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton buttonOf(MessageAnswer answer) {
    switch (answer) {
    case MessageAnswer::Ok:
        return QMessageBox::Ok;
    case MessageAnswer::Cancel:
        return QMessageBox::Cancel;
    case MessageAnswer::Abort:
        return QMessageBox::Abort;
    case MessageAnswer::Retry:
        return QMessageBox::Retry;
    case MessageAnswer::Ignore:
        return QMessageBox::Ignore;
    case MessageAnswer::Yes:
        return QMessageBox::Yes;
    case MessageAnswer::No:
        return QMessageBox::No;
    }
    // Any answer not listed above falls back to an Ok button.
    return QMessageBox::Ok;
}

// The texts separate their lines with CR, CR LF or LF.
QString screenText(QString text) {
    // CR LF is replaced first so it becomes one LF: "a\r\nb" gives "a\nb", where replacing the CR
    // alone first would give "a\n\nb".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace('\r', '\n');
    return text;
}

} // namespace

MessageAnswer QtMessageBoxes::show(const Message& message) {
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(iconOf(message.icon));
    box.setWindowTitle(message.title.isEmpty() ? QGuiApplication::applicationDisplayName() : message.title);
    // Plain text shows markup-like characters in a message exactly as written.
    box.setTextFormat(Qt::PlainText);
    box.setText(screenText(message.text));
    const std::vector<MessageAnswer> answers = answersOf(message.buttons);
    for (MessageAnswer answer : answers)
        box.addButton(buttonOf(answer));
    box.setDefaultButton(buttonOf(defaultAnswer(message)));
    // The control that had the keyboard gets it back when the box closes, also where no window
    // manager hands the focus back.
    const QPointer<QWidget> focused(QApplication::focusWidget());
    // exec returns the standard button value of the button pressed, which is matched against each
    // answer below.
    const int chosen = box.exec();
    // The QPointer turns null if the control was deleted while the box was open, so only a control
    // that still exists and is visible gets the focus back.
    if (!focused.isNull() && focused->isVisible()) {
        focused->window()->activateWindow();
        focused->setFocus(Qt::OtherFocusReason);
    }
    for (MessageAnswer answer : answers)
        if (chosen == buttonOf(answer)) return answer;
    // A result that matches none of the added buttons counts as the message's default answer.
    return defaultAnswer(message);
}

} // namespace zentavo
