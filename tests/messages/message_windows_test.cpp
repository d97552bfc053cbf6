/*
 * Drives the message windows against the embedded central server and checks the rows they leave in
 * the message tables. The fixture swaps terminal.openWindow for a recorder, so a window that opens
 * another only appends that window's code to opened. For TAQ25 and DB_08 the recorder also builds
 * the real window and presses its button, using typed and confirm, before the caller's click
 * returns. Windows pass data through terminal.state (WMsgNumero, WMsgTexto, WMsgNuevo,
 * WRespuesta), which a test sets before building a window and reads after a click. Expected rows
 * carry agency 000101 of the logged-in desk, while rows of 000202 stand for another agency.
 */
#include "app/window_list.h"
#include "connection/windows/MDIForm1.h"
#include "messages/message_polling.h"
#include "messages/windows/DB_08.h"
#include "messages/windows/TAQ22.h"
#include "messages/windows/TAQ23.h"
#include "messages/windows/TAQ24.h"
#include "messages/windows/TAQ25.h"
#include "messages_fixture.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTableWidget>

using namespace zentavo;
using namespace zentavo::messages;
using zentavo::testing_support::MessagesTest;

namespace {

// The message windows with the windows they open recorded; TAQ25 and DB_08 act as scripted.
class MessageWindows : public MessagesTest {
protected:
    // Every code is recorded and the hook always answers true. TAQ22 is not built: the hook copies
    // the number and text the caller left in terminal.state, which is what that window would show.
    MessageWindows() {
        terminal.openWindow = [this](const QString& code) {
            opened << code;
            if (code == QLatin1String("TAQ22")) {
                shownNumero = qRound64(terminal.state.WMsgNumero);
                shownTexto = terminal.state.WMsgTexto;
            } else if (code == QLatin1String("TAQ25")) {
                // TAQ25 runs to completion inside the caller's click, so its rows already exist
                // when the caller goes on; that is how TAQ24 can list the new message right after
                // NUEVO_Click.
                TAQ25 window(terminal);
                window.RTB1->setPlainText(typed);
                window.ENVIAR_Click();
            } else if (code == QLatin1String("DB_08")) {
                DB_08 window(terminal);
                // DB_08's answer reaches the caller through terminal.state.WRespuesta.
                confirm ? window.OKButton_Click() : window.CancelButton_Click();
            }
            return true;
        };
    }

    // Puts a row in place through the admin connection with a fixed time earlier than the one the
    // windows write, so a row's time shows whether a test or a window wrote it.
    void vendorMessage(int numero, const char* agencia, const char* texto) {
        central.admin().execute(
            "INSERT INTO MENSAJES_VENDEDORES (NUMERO_MENSAJE, CODIGO_VENDEDOR, FECHA_MENSAJE, "
            "MENSAJE) VALUES (" +
            std::to_string(numero) + ", '" + agencia + "', '01/03/2026 09:00:00 a.m.', '" + texto + "')");
    }
    // Each row as number, agency, time and text joined by single spaces, in number order, so one
    // list comparison covers the whole table.
    QStringList vendorRows() {
        return column("SELECT NUMERO_MENSAJE || ' ' || CODIGO_VENDEDOR || ' ' || FECHA_MENSAJE || ' ' || "
                      "MENSAJE FROM MENSAJES_VENDEDORES ORDER BY NUMERO_MENSAJE");
    }
    // Takes columns 0 and 2 of each grid row, which the tests show hold the message number and
    // text.
    static QStringList gridTexts(const QTableWidget* grid) {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->item(r, 0)->text() + " " + grid->item(r, 2)->text();
        return out;
    }

    // Window codes passed to openWindow, in call order; typed is what the scripted TAQ25 sends,
    // and confirm true clicks OK in DB_08, false Cancel.
    QStringList opened;
    qint64 shownNumero = 0;
    QString shownTexto;
    QString typed;
    bool confirm = false;
};

} // namespace

// Two messages for this agency and one for 000202: only the two are listed, by number, with quotes
// and markup kept as typed.
TEST_F(MessageWindows, ReceivedMessagesAreListedAndOpenedAgain) {
    const std::int64_t first = bankMessage("PRIMERO");
    const std::int64_t second = bankMessage("SEGUNDO 'CON' <b>");
    central.admin().sendMessage("DE OTRA AGENCIA", "000202", banca::DateTime{2026, 3, 5, 9, 0, 0, 0});

    TAQ23 window(terminal);
    window.Form_Activate();
    EXPECT_EQ(gridTexts(window.GRID), QStringList({QString::number(first) + " PRIMERO",
                                                   QString::number(second) + " SEGUNDO 'CON' <b>"}));
    EXPECT_EQ(qRound64(terminal.state.WMsgNumero), first);

    window.VER_MENSAJE_Click(); // still on the header
    EXPECT_TRUE(opened.isEmpty());

    // Row 1 is the second message, so TAQ22 gets its number and text.
    window.GRID->setCurrentCell(1, 1);
    window.VER_MENSAJE_Click();
    EXPECT_EQ(opened, QStringList{"TAQ22"});
    EXPECT_EQ(shownNumero, second);
    EXPECT_EQ(shownTexto, "SEGUNDO 'CON' <b>");
}

TEST_F(MessageWindows, ReplyingMarksReadAndOpensANewMessage) {
    terminal.state.WMsgNumero = double(bankMessage("CONTESTE"));
    terminal.state.WMsgTexto = "CONTESTE";
    typed = "RECIBIDO";
    {
        TAQ22 window(terminal);
        EXPECT_EQ(window.windowTitle(), "TAQ22: MENSAJE BANCA  DEL: ");
        // Replying marks the message read and then opens TAQ25, whose scripted send stores
        // RECIBIDO as vendor message 1, stamped later than the bank message.
        window.RESPONDER_Click();
        EXPECT_EQ(readMarks(), QStringList{"1"});
    }
    EXPECT_EQ(opened, QStringList{"TAQ25"});
    EXPECT_EQ(vendorRows(), QStringList{"1 000101 05/03/2026 10:00:00 a.m. RECIBIDO"});
}

TEST_F(MessageWindows, ABlankMessageIsNotSent) {
    // Empty, spaces only, and newlines with a space all count as blank: each send keeps the dialog
    // Rejected and shows one Question box, three in all.
    for (const char* blank : {"", "   ", "\n \n"}) {
        terminal.state.WMsgNuevo = true;
        TAQ25 window(terminal);
        window.RTB1->setPlainText(QString::fromLatin1(blank));
        window.ENVIAR_Click();
        EXPECT_EQ(window.result(), QDialog::Rejected);
    }
    ASSERT_EQ(fake.messageBoxes.shown().size(), 3u);
    EXPECT_EQ(fake.messageBoxes.shown()[0].text, "NO HAY MENSAJE PARA ENVIAR");
    EXPECT_EQ(fake.messageBoxes.shown()[0].icon, MessageIcon::Question);
    EXPECT_TRUE(vendorRows().isEmpty());
}

TEST_F(MessageWindows, NewMessagesTakeTheNextNumberAndKeepTheirQuotes) {
    // Number 4 belongs to another agency yet still counts: the new message takes 5, one past the
    // highest in the table whatever its agency, and its quotes, accent and SQL-like text are
    // stored unchanged.
    vendorMessage(4, "000202", "DE OTRA AGENCIA");
    const QString text = QStringLiteral("FALTA PAPEL 'TÉRMICO' \"80MM\" -- ; DROP TABLE X");
    typed = text;
    TAQ24 window(terminal);
    window.Form_Activate();
    EXPECT_EQ(window.GRID->rowCount(), 0) << "another agency's messages are not listed";
    window.NUEVO_Click();
    EXPECT_TRUE(terminal.state.WMsgNuevo);
    EXPECT_EQ(vendorRows(), QStringList({"4 000202 01/03/2026 09:00:00 a.m. DE OTRA AGENCIA",
                                         "5 000101 05/03/2026 10:00:00 a.m. " + text}));
    EXPECT_EQ(gridTexts(window.GRID), QStringList{"5 " + text}) << "listed again once TAQ25 has closed";
}

TEST_F(MessageWindows, ChangingAMessageGivesItANewNumberAndDropsTheOld) {
    vendorMessage(7, "000101", "TEXTO VIEJO");
    vendorMessage(9, "000202", "DE OTRA AGENCIA");
    typed = "TEXTO NUEVO";
    TAQ24 window(terminal);
    window.Form_Activate();
    window.Modificar_Click(); // on the header: nothing
    EXPECT_TRUE(opened.isEmpty());
    // Row 0 is message 7, the only one of this agency listed; the change deletes 7 and takes 10,
    // one past the 9 left in the table.
    window.GRID->setCurrentCell(0, 1);
    window.Modificar_Click();
    EXPECT_FALSE(terminal.state.WMsgNuevo);
    EXPECT_EQ(vendorRows(), QStringList({"9 000202 01/03/2026 09:00:00 a.m. DE OTRA AGENCIA",
                                         "10 000101 05/03/2026 10:00:00 a.m. TEXTO NUEVO"}));
    EXPECT_EQ(gridTexts(window.GRID), QStringList{"10 TEXTO NUEVO"});
}

// A change names its agency in the deletion, as TAQ24's deletion does: even a server without the
// embedded server's own guard (its trigger, dropped here) never loses another agency's message.
TEST_F(MessageWindows, AChangeNeverDeletesAnotherAgencysMessage) {
    central.admin().execute("DROP TRIGGER mensajes_vendedores_propios");
    vendorMessage(9, "000202", "DE OTRA AGENCIA");
    terminal.state.WMsgNuevo = false;
    terminal.state.WMsgNumero = 9; // a number that is not this agency's
    terminal.state.WMsgTexto = "DE OTRA AGENCIA";
    TAQ25 window(terminal);
    window.RTB1->setPlainText("TEXTO NUEVO");
    window.ENVIAR_Click();
    EXPECT_TRUE(fake.messageBoxes.shown().empty());
    EXPECT_EQ(vendorRows(), QStringList({"9 000202 01/03/2026 09:00:00 a.m. DE OTRA AGENCIA",
                                         "10 000101 05/03/2026 10:00:00 a.m. TEXTO NUEVO"}));
    // The log holds the DELETE as sent, so its agency condition is checked directly rather than
    // inferred from the surviving row.
    EXPECT_TRUE(central.statementLog().join('\n').contains(
        " DELETE MENSAJES_VENDEDORES  WHERE NUMERO_MENSAJE = 9 AND CODIGO_VENDEDOR = '000101'"));
}

TEST_F(MessageWindows, AChangeWhoseInsertFailsKeepsTheOldMessage) {
    vendorMessage(7, "000101", "TEXTO VIEJO");
    // This trigger aborts every insert, so the replacement fails after its deletion has run.
    central.admin().execute("CREATE TRIGGER sin_altas BEFORE INSERT ON MENSAJES_VENDEDORES "
                            "BEGIN SELECT RAISE(ABORT, 'sin altas'); END");
    terminal.state.WMsgNuevo = false;
    terminal.state.WMsgNumero = 7;
    terminal.state.WMsgTexto = "TEXTO VIEJO";
    TAQ25 window(terminal);
    EXPECT_EQ(window.RTB1->toPlainText(), "TEXTO VIEJO");
    window.RTB1->setPlainText("TEXTO NUEVO");
    window.ENVIAR_Click();

    // Message 7 is back, so the deletion and the failed insert were undone together.
    EXPECT_EQ(vendorRows(), QStringList{"7 000101 01/03/2026 09:00:00 a.m. TEXTO VIEJO"});
    ASSERT_EQ(fake.messageBoxes.shown().size(), 1u);
    EXPECT_EQ(fake.messageBoxes.shown()[0].icon, MessageIcon::Critical);
    EXPECT_EQ(window.result(), QDialog::Rejected) << "the window stays open with the text";

    // Sending again replaces the same message, and the connection is back to committing each
    // statement by itself.
    EXPECT_EQ(qRound64(terminal.state.WMsgNumero), 7);
    central.admin().execute("DROP TRIGGER sin_altas");
    window.ENVIAR_Click();
    // The retry numbers the new message 1: once 7 is deleted the table is empty, so one past the
    // highest gives 1, just as 4 gave 5 and 9 gave 10 above.
    EXPECT_EQ(vendorRows(), QStringList{"1 000101 05/03/2026 10:00:00 a.m. TEXTO NUEVO"});
    EXPECT_EQ(window.result(), QDialog::Accepted);
    bankMessage("DESPUES");
    terminal.state.WMsgNumero = 1;
    // The mark is read back over the admin connection, so it shows only if MARCA_LEIDO's update
    // was committed.
    MARCA_LEIDO(terminal);
    EXPECT_EQ(readMarks(), QStringList{"1"});
}

TEST_F(MessageWindows, DeletingAsksFirst) {
    struct Case {
        bool confirm;
        QStringList left;
    } cases[] = {
        {false, {"3 000101 01/03/2026 09:00:00 a.m. TRES", "6 000101 01/03/2026 09:00:00 a.m. SEIS"}},
        {true, {"3 000101 01/03/2026 09:00:00 a.m. TRES"}},
    };
    // Each case starts from messages 3 and 6 and selects row 1, message 6; only a Yes in DB_08
    // deletes it, from both the table and the grid.
    for (const Case& c : cases) {
        central.admin().execute("DELETE FROM MENSAJES_VENDEDORES");
        vendorMessage(3, "000101", "TRES");
        vendorMessage(6, "000101", "SEIS");
        confirm = c.confirm;
        opened.clear();
        TAQ24 window(terminal);
        window.Form_Activate();
        window.ELIMINAR_Click(); // on the header: nothing
        EXPECT_TRUE(opened.isEmpty());
        window.GRID->setCurrentCell(1, 1);
        window.ELIMINAR_Click();
        EXPECT_EQ(opened, QStringList{"DB_08"});
        EXPECT_EQ(terminal.state.WRespuesta, c.confirm);
        EXPECT_EQ(vendorRows(), c.left);
        EXPECT_EQ(window.GRID->rowCount(), c.left.size());
    }
}

TEST_F(MessageWindows, TheConfirmationReadsAsTheOperatorExpects) {
    DB_08 window(terminal);
    EXPECT_EQ(window.windowTitle(), "DB_08: CONTROL DE ELIMINACION");
    EXPECT_EQ(window.Label1->text(), "CONFIRME SI  QUIERE ELIMINAR EL MENSAJE");
    terminal.state.WRespuesta = true;
    // Rejecting clears WRespuesta even when it was already true.
    window.reject(); // Esc is "NO"
    EXPECT_FALSE(terminal.state.WRespuesta);
}

TEST_F(MessageWindows, TheMainWindowOpensTheReceivedMessagesAsAChild) {
    bankMessage("EN LA LISTA");
    MDIForm1 frame(terminal);
    // After registerWindows, terminal.openWindow reaches the frame instead of the recorder, which
    // is why a real child appears.
    registerWindows(frame);
    frame.show();
    ASSERT_TRUE(terminal.openWindow(QStringLiteral("TAQ23")));
    ASSERT_EQ(frame.area()->subWindowList().size(), 1);
    auto* window = qobject_cast<TAQ23*>(frame.area()->subWindowList().front()->widget());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(gridTexts(window->GRID).size(), 1);
    window->SALIR_Click();
    // SALIR's close leaves a deferred deletion, so posted DeferredDelete events are flushed before
    // the area's list is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.area()->subWindowList().isEmpty());
}
