// The terminal's Spanish: the locale of the widgets and Qt's own words on the message boxes and
// the file dialog, with the message texts themselves left as they are.

#include "platform/windows/qt_message_boxes.h"
#include "platform/windows/spanish_texts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace zentavo;

namespace {

// useSpanishTexts installs a translator and sets the default locale. SetUp keeps the returned
// translator, which is null when Qt's Spanish file is missing. TearDown removes and deletes it and
// restores the system locale, so later tests see the usual defaults.
class SpanishTexts : public ::testing::Test {
protected:
    void SetUp() override { translator = useSpanishTexts(*qApp); }
    void TearDown() override {
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        QLocale::setDefault(QLocale::system());
    }
    QTranslator* translator = nullptr;
};

TEST_F(SpanishTexts, WidgetsSpeakVenezuelanSpanish) {
    ASSERT_NE(translator, nullptr) << "Qt's Spanish translations (qtbase_es.qm) are not installed";
    EXPECT_EQ(QLocale().language(), QLocale::Spanish);
    EXPECT_EQ(QLocale().territory(), QLocale::Venezuela);
    EXPECT_EQ(QLocale().monthName(12), QStringLiteral("diciembre"));
    QCalendarWidget calendar;
    // The calendar takes the default locale, so Monday's short name must start with "lu" in
    // whatever case.
    EXPECT_EQ(calendar.locale().standaloneDayName(1, QLocale::ShortFormat).toLower().left(2), QStringLiteral("lu"));
}

// The file dialog's "Tipo" column names a folder as the file icon provider does.
TEST_F(SpanishTexts, TheFileDialogNamesAFolderInSpanish) {
    ASSERT_NE(translator, nullptr);
    // The file dialog's type column uses the same provider, so a real directory must be typed as
    // Carpeta.
    EXPECT_EQ(QFileIconProvider().type(QFileInfo(QDir::tempPath())), QStringLiteral("Carpeta"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Ver en:"))
        << "the words the installed translations have stay theirs";
}

TEST_F(SpanishTexts, MessageBoxButtonsAreSpanishAndTheTextStaysAsGiven) {
    ASSERT_NE(translator, nullptr);
    const struct {
        MessageButtons buttons;
        QMessageBox::StandardButton first, second;
        const char* firstText;
        const char* secondText;
    } cases[] = {
        {MessageButtons::YesNo, QMessageBox::Yes, QMessageBox::No, "Sí", "No"},
        {MessageButtons::OkCancel, QMessageBox::Ok, QMessageBox::Cancel, "Aceptar", "Cancelar"},
    };
    QtMessageBoxes boxes;
    for (const auto& c : cases) {
        QString first, second, text;
        // Runs inside the modal box's own event loop. It reads the two button labels with their
        // mnemonic ampersands removed, then clicks the second button so that show returns.
        QTimer::singleShot(0, qApp, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            text = box->text();
            first = box->button(c.first)->text().remove(QLatin1Char('&'));
            second = box->button(c.second)->text().remove(QLatin1Char('&'));
            box->button(c.second)->click();
        });
        boxes.show({.text = QStringLiteral("¿ESTA SEGURO?"), .title = QStringLiteral("Aplicación."),
                    .icon = MessageIcon::Question, .buttons = c.buttons, .defaultButton = 0});
        EXPECT_EQ(first, QString::fromUtf8(c.firstText));
        EXPECT_EQ(second, QString::fromUtf8(c.secondText));
        EXPECT_EQ(text, QStringLiteral("¿ESTA SEGURO?"));
    }
}

} // namespace
