#pragma once
// The sale screen shown offscreen over a fresh Terminal: the fake platform (clock, message
// boxes, processes, settings), the small catalog of the sale rules' tests, 09:30 on the server
// clock, and recorders for the windows and seams the screen calls.

#include "catalog/catalog.h"
#include "connection/terminal.h"
#include "platform/fake_platform.h"
#include "sale/windows/A00_NewTak.h"
#include "sale/windows/play_grid.h"
#include "sale_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

// Readable QStrings in the failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace zentavo::saletest {

class SaleWindowTest : public testing::Test {
protected:
    FakePlatform fake;
    Terminal terminal{fake.platform, InstallationSettings{}};
    std::unique_ptr<A00_NewTak> screen;
    QStringList opened;  // windows opened by code
    int polls = 0;       // message polls
    int submissions = 0; // IMPRIME_TICKET
    int duplications = 0;

    void SetUp() override {
        terminal.catalog = std::make_unique<Catalog>(saleCatalog());
        terminal.catalog->settings.WColor1 = 0xC0FFFF; // light yellow
        TerminalState& state = terminal.state;
        state.WUsuario = "01020304";
        state.WCaja = 4;
        state.WNombreVendedor = " AGENCIA LA SUERTE ";
        state.WVersion = "25.08.03";
        state.WBaseDatos = "RULETAS";
        state.WHoraNum = 930;
        state.WEnLogin = true;
        terminal.openWindow = [this](const QString& code) {
            opened << code;
            return false;
        };
    }

    // Builds, fills the seams and shows the screen, with the keyboard focus in it.
    void open() {
        screen = std::make_unique<A00_NewTak>(terminal);
        screen->consultaMensajes = [this] { ++polls; };
        screen->imprimeTicket = [this] { ++submissions; };
        screen->duplicaJugadas = [this] { ++duplications; };
        screen->show();
        screen->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    }

    static QWidget* focused() { return QApplication::focusWidget(); }

    // Keys as the operator types them, each to whatever has the focus at that moment.
    static void type(const QString& keys) {
        for (const QChar c : keys)
            QTest::keyClick(focused(), c.toLatin1());
    }
    static void press(Qt::Key key) { QTest::keyClick(focused(), key); }

    // An animal typed in the number field with its amount.
    void enterAnimal(const QString& number, const QString& amount) {
        press(Qt::Key_N);
        type(number);
        if (focused() == screen->Text2) press(Qt::Key_Return);
        screen->Text4->selectAll();
        type(amount);
        press(Qt::Key_Return);
    }

    // Enter on an empty amount: refused, and the closing check counts from 0 again.
    void refuseAmount() {
        screen->Text4->setFocus();
        screen->Text4->clear();
        press(Qt::Key_Return);
    }

    QString cellText(int row, int column) const {
        const QTableWidgetItem* item = screen->grid->item(row, column);
        return item ? item->text() : QString();
    }
    int rows() const { return screen->grid->rowCount(); }

    std::vector<QString> checkedDraws() const {
        std::vector<QString> codes;
        for (int row = 0; row < screen->GridLot->rowCount(); ++row)
            if (screen->GridLot->item(row, 0)->checkState() == Qt::Checked)
                codes.push_back(screen->GridLot->item(row, 1)->text());
        return codes;
    }

    std::vector<QString> messagesShown() const {
        std::vector<QString> texts;
        for (const Message& m : fake.messageBoxes.shown())
            texts.push_back(m.text);
        return texts;
    }
};

} // namespace zentavo::saletest
