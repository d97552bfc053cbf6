// The main window on the offscreen platform, over a fresh Terminal context and the fake platform.

#include "connection/terminal.h"
#include "connection/windows/MDIForm1.h"
#include "platform/fake_platform.h"
#include "qt_printing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMdiArea>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zentavo;

namespace {

// Members are built in declaration order: the fake platform, then the Terminal over it with
// default settings, then the window over the terminal.
class MainWindowTest : public testing::Test {
protected:
    FakePlatform fake;
    Terminal terminal{fake.platform, InstallationSettings{}};
    MDIForm1 window{terminal};
};

} // namespace

TEST_F(MainWindowTest, ShowsMaximisedWithItsChildArea) {
    window.show();
    QCoreApplication::processEvents();

    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMaximized());
    EXPECT_EQ(window.centralWidget(), window.area());
    const QImage picture = window.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    // grab works in device pixels, so the image size is the window size scaled by the pixel ratio.
    EXPECT_EQ(picture.size(), window.size() * picture.devicePixelRatio());
}

// The scripted Yes answers without a visible box, and PAUSA(2) moves the fake clock forward two
// seconds with no real wait. Neither step processes events, so the zero-delay timer is still
// pending at the end.
TEST_F(MainWindowTest, ScriptedAnswerAndTwoSecondPausaCostNothing) {
    window.show();
    fake.messageBoxes.script(MessageAnswer::Yes);
    bool eventRan = false;
    QTimer::singleShot(0, &window, [&] { eventRan = true; });
    const QDateTime before = terminal.platform.clock.now();
    QElapsedTimer real;
    real.start();

    const MessageAnswer answer = terminal.platform.messageBoxes.show({.text = "¿Desea salir?",
                                                                      .title = {},
                                                                      .icon = MessageIcon::Question,
                                                                      .buttons = MessageButtons::YesNo,
                                                                      .defaultButton = 1});
    terminal.platform.clock.PAUSA(2);

    EXPECT_EQ(answer, MessageAnswer::Yes);
    ASSERT_EQ(fake.messageBoxes.shown().size(), 1u);
    EXPECT_EQ(fake.messageBoxes.shown().front().text, "¿Desea salir?");
    EXPECT_EQ(before.secsTo(terminal.platform.clock.now()), 2);
    EXPECT_LT(real.elapsed(), 1000);
    EXPECT_FALSE(eventRan) << "the pause processes no event";
}
