/*
 * Tests the message-box and save-dialog layer. FakeMessageBoxes records each message and answers
 * from its script, then from the default button, and defaultAnswer maps a default index to a
 * button. QtMessageBoxes and QtFileDialogs are driven through real modal Qt widgets. show() and
 * askSaveFile() block in their own modal loop, so each of those tests first arms a 5 ms poll that
 * waits for the modal widget, acts on it once, then stops and deletes itself.
 */
#include "platform/windows/qt_file_dialogs.h"
#include "platform/windows/qt_message_boxes.h"
#include "qt_printing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace zentavo;

TEST(FakeMessageBoxes, RecordsAndAnswersFromTheScriptThenWithTheDefaultButton) {
    FakeMessageBoxes boxes;
    // One scripted answer: the first show returns No, and later ones fall back to the default
    // button, Yes as button 0 of YesNo and Ignore as button 2 of AbortRetryIgnore.
    boxes.script(MessageAnswer::No);
    const Message question{.text = "¿Anular?",
                           .title = "Anular",
                           .icon = MessageIcon::Question,
                           .buttons = MessageButtons::YesNo,
                           .defaultButton = 0};
    const Message warning{.text = "..OK....",
                          .title = {},
                          .icon = MessageIcon::Warning,
                          .buttons = MessageButtons::AbortRetryIgnore,
                          .defaultButton = 2};

    EXPECT_EQ(boxes.show(question), MessageAnswer::No);
    EXPECT_EQ(boxes.show(question), MessageAnswer::Yes);
    EXPECT_EQ(boxes.show(warning), MessageAnswer::Ignore);
    EXPECT_EQ(boxes.shown(), (std::vector<Message>{question, question, warning}));
}

TEST(MessageAnswers, DefaultButtonOutOfRangeIsTheFirst) {
    // Index 1 of RetryCancel is Cancel; index 5 is past OkCancel's two buttons and gives the
    // first, Ok.
    EXPECT_EQ(defaultAnswer({.text = {},
                             .title = {},
                             .icon = {},
                             .buttons = MessageButtons::RetryCancel,
                             .defaultButton = 1}),
              MessageAnswer::Cancel);
    EXPECT_EQ(
        defaultAnswer(
            {.text = {}, .title = {}, .icon = {}, .buttons = MessageButtons::OkCancel, .defaultButton = 5}),
        MessageAnswer::Ok);
}

namespace {

// Runs `act` on the next modal message box, once it is on screen.
void onNextBox(QObject& context, std::function<void(QMessageBox&)> act) {
    // Parented to context, the poll is destroyed with it if no box ever shows.
    auto* poll = new QTimer(&context);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act)] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // Stops at the first box found, so act runs on one box only.
            poll->stop();
            act(*box);
            poll->deleteLater();
        }
    });
    poll->start(5);
}

// Enter and Esc go to the focused widget, or to the box itself when nothing has focus.
QWidget* keyTarget(QMessageBox& box) {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus : &box;
}

} // namespace

TEST(QtMessageBoxes, EnterChoosesTheDefaultButtonAndEscTheCancelLikeOne) {
    struct Case {
        MessageButtons buttons;
        int defaultButton;
        Qt::Key key;
        MessageAnswer expected;
    };
    // Enter gives the default button, so YesNo with index 1 gives No. Esc gives Cancel where there
    // is one; otherwise Ok alone gives Ok and YesNo gives No.
    const Case cases[] = {
        {MessageButtons::YesNo, 1, Qt::Key_Return, MessageAnswer::No},
        {MessageButtons::YesNoCancel, 0, Qt::Key_Return, MessageAnswer::Yes},
        {MessageButtons::OkCancel, 0, Qt::Key_Escape, MessageAnswer::Cancel},
        {MessageButtons::YesNoCancel, 0, Qt::Key_Escape, MessageAnswer::Cancel},
        {MessageButtons::Ok, 0, Qt::Key_Escape, MessageAnswer::Ok},
        {MessageButtons::YesNo, 0, Qt::Key_Escape, MessageAnswer::No},
    };
    QtMessageBoxes boxes;
    for (const Case& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.buttons));
        // A fresh context for each case, so a poll left over from one case is destroyed before the
        // next box.
        QObject context;
        onNextBox(context, [&](QMessageBox& box) { QTest::keyClick(keyTarget(box), test.key); });
        EXPECT_EQ(boxes.show({.text = "x",
                              .title = "t",
                              .icon = MessageIcon::Question,
                              .buttons = test.buttons,
                              .defaultButton = test.defaultButton}),
                  test.expected);
    }
}

TEST(QtMessageBoxes, ShowsTitleIconAndLinesAsPlainText) {
    QtMessageBoxes boxes;
    QObject context;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    onNextBox(context, [&](QMessageBox& box) {
        title = box.windowTitle();
        text = box.text();
        icon = box.icon();
        format = box.textFormat();
        box.button(QMessageBox::Ok)->click();
    });

    boxes.show({.text = "ZENTAVO.EXE YA ESTA EN EJECUCION\r<b>segunda</b>\r\ntercera",
                .title = "Aplicación.",
                .icon = MessageIcon::Critical,
                .buttons = MessageButtons::Ok,
                .defaultButton = 0});

    EXPECT_EQ(title, "Aplicación.");
    // \r and \r\n both become \n, and the markup stays literal since the box uses plain text.
    EXPECT_EQ(text, "ZENTAVO.EXE YA ESTA EN EJECUCION\n<b>segunda</b>\ntercera");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(format, Qt::PlainText);
}

TEST(QtFileDialogs, AddsTheExtensionOfTheKindChosenAndCancelsOnEsc) {
    QtFileDialogs dialogs;
    const SaveFileRequest request{"Guardar el reporte", "ventas_2026-12-11.csv",
                                  {{"Archivo CSV", "csv"}, {"Documento PDF", "pdf"}}};
    QApplication* app = qApp;
    const auto onNextDialog = [app](std::function<void(QFileDialog&)> act) {
        // Parented to the application, the poll outlives this lambda until it acts.
        auto* poll = new QTimer(app);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act)] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                poll->stop();
                act(*dialog);
                poll->deleteLater();
            }
        });
        poll->start(5);
    };

    QString proposed;
    onNextDialog([&proposed](QFileDialog& dialog) {
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        auto* kinds = dialog.findChild<QComboBox*>("fileTypeCombo");
        // The children are found by their object names; if either is missing the dialog is
        // rejected, so askSaveFile returns instead of waiting.
        if (!name || !kinds) return dialog.reject();
        proposed = name->text();
        kinds->setCurrentIndex(1);
        // Both signals are emitted, as a click would send them, so the dialog sees the kind change
        // whichever signal it listens to.
        emit kinds->activated(1); // what a click on the item sends
        emit kinds->textActivated(kinds->itemText(1));
        // No extension is typed, so the chosen kind adds .pdf, giving informe.pdf.
        name->setText("informe");
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    const std::optional<QString> chosen = dialogs.askSaveFile(request);
    EXPECT_EQ(proposed, "ventas_2026-12-11.csv");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(QFileInfo(*chosen).fileName(), "informe.pdf");

    onNextDialog([](QFileDialog& dialog) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &dialog, Qt::Key_Escape);
    });
    // Esc cancels, and the result is empty.
    EXPECT_FALSE(dialogs.askSaveFile(request));
}
