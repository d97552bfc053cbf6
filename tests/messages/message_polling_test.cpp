/*
 * Tests CONSULTA_MENSAJES, the poll for bank messages. For each pending message it fills
 * terminal.state.WMsgNumero and WMsgTexto, then runs the callback the test passes, which builds
 * TAQ22 and leaves it by "Salir", "Responder" or Escape. The MessagesTest fixture adds messages
 * with bankMessage. It reports each message's read mark with readMarks, in the order the messages
 * were added. newStatements returns the statements run since its last call, so a test calls it
 * once first to drop the ones before. The poll can stop early in two ways: a stop mark ends the
 * program, and a reply that is sent ends the poll.
 */
#include "messages/message_polling.h"
#include "messages/windows/TAQ22.h"
#include "messages/windows/TAQ25.h"
#include "messages_fixture.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using namespace zentavo;
using namespace zentavo::messages;
using zentavo::testing_support::MessagesTest;

namespace {

// What the poll had put in the state when the callback ran for one message.
struct Shown {
    qint64 numero;
    QString texto;
};

class MessagePolling : public MessagesTest {
protected:
    // The poll with TAQ22 as the operator closes it at once ("Salir").
    std::vector<Shown> poll() {
        // WMsgNumero is held as a double, so it is rounded back to a whole message number. If
        // building TAQ22 ended the program, as a stop-marked text does, the window is not clicked,
        // but the message is still recorded.
        std::vector<Shown> shown;
        CONSULTA_MENSAJES(terminal, [&] {
            shown.push_back({qRound64(terminal.state.WMsgNumero), terminal.state.WMsgTexto});
            TAQ22 window(terminal);
            if (terminal.platform.programEnd.ended()) return;
            window.SALIR_Click();
        });
        return shown;
    }
};

} // namespace

TEST_F(MessagePolling, NothingPendingShowsNothingAndRunsNoFurtherStatement) {
    // Drops the statements recorded during setup. With nothing pending, the only statement run is
    // the query RPC, with no deactivation check and no select.
    newStatements();
    EXPECT_TRUE(poll().empty());
    EXPECT_EQ(newStatements(), QStringList{"RPC AS_CONSULTAR_MENSAJES_BANCA '000101'"});
}

TEST_F(MessagePolling, EachPendingMessageIsShownInTurnAndMarkedRead) {
    // The three messages are shown in the order they were added, and all are marked read. The
    // deactivation check runs, and one SELECT fetches all three numbers joined by OR. A second
    // poll finds nothing.
    const std::int64_t a = bankMessage("PRIMERO");
    const std::int64_t b = bankMessage("SEGUNDO");
    const std::int64_t c = bankMessage("TERCERO");
    newStatements();

    const std::vector<Shown> shown = poll();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].numero, a);
    EXPECT_EQ(shown[1].numero, b);
    EXPECT_EQ(shown[2].numero, c);
    EXPECT_EQ(shown[0].texto, "PRIMERO");
    EXPECT_EQ(shown[2].texto, "TERCERO");
    EXPECT_EQ(readMarks(), QStringList({"1", "1", "1"}));

    const QStringList sent = newStatements();
    EXPECT_TRUE(sent.contains(QStringLiteral("SELECT dbo.FunDesactivar ('000101') swcona ")));
    EXPECT_TRUE(sent.contains(QStringLiteral(" SELECT * FROM MENSAJES_BANCA WHERE NUMERO_MENSAJE = %1"
                                             " OR NUMERO_MENSAJE = %2 OR NUMERO_MENSAJE = %3")
                                  .arg(a)
                                  .arg(b)
                                  .arg(c)))
        << sent.join('\n').toStdString();

    EXPECT_TRUE(poll().empty()) << "read messages are not pending any more";
}

TEST_F(MessagePolling, AnAgencyNotShownMessagesHasThemMarkedReadUnseen) {
    // With the vendor deactivated, the callback never runs, yet both messages still end up with
    // read mark "1".
    bankMessage("UNO");
    bankMessage("DOS");
    central.admin().setVendorDeactivated("000101", true);
    EXPECT_TRUE(poll().empty());
    EXPECT_EQ(readMarks(), QStringList({"1", "1"}));
}

TEST_F(MessagePolling, TheStopMarkEndsTheProgramAfterMarkingRead) {
    // The stop mark is on the second message, so two are recorded, the stop one included because
    // poll records it before building TAQ22. The program ends, and the third message keeps mark
    // "0".
    bankMessage("AVISO");
    bankMessage("AB*****  CIERRE DE TAQUILLA");
    bankMessage("NO LLEGA A VERSE");
    const std::vector<Shown> shown = poll();
    EXPECT_TRUE(fake.programEnd.ended());
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(readMarks(), QStringList({"1", "1", "0"}));
}

// Each message marked read leaves a line in the desk journal, its text on that one line.
TEST_F(MessagePolling, MessagesReadLeaveTheirLinesInTheDeskJournal) {
    // One message is shown, then one is marked unseen after deactivation, so today's journal must
    // hold exactly two lines. The regex takes the number, the date (quoted or a bare word), yes or
    // no, and the text. A text with a newline is written quoted, with the newline as a space. A
    // one-word text is written bare.
    const std::int64_t shownMessage = bankMessage("LINEA 1\nLINEA 2");
    ASSERT_EQ(poll().size(), 1u);
    const std::int64_t unseen = bankMessage("UNO");
    central.admin().setVendorDeactivated("000101", true);
    EXPECT_TRUE(poll().empty());

    const QStringList lines =
        QString::fromUtf8(fake.files.content(DeskJournal::fileName(fake.clock.now().date())))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << lines.join('|').toStdString();
    const QRegularExpression line(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d message_read "
                       "number=(\\d+) date=(\"[^\"]*\"|\\S+) shown=(yes|no) text=(.*)$"));
    const struct {
        std::int64_t number;
        const char* shown;
        const char* text;
    } expected[] = {{shownMessage, "yes", "\"LINEA 1 LINEA 2\""}, {unseen, "no", "UNO"}};
    for (int i = 0; i < 2; ++i) {
        const QRegularExpressionMatch m = line.match(lines[i]);
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        EXPECT_EQ(m.captured(1).toLongLong(), expected[i].number);
        EXPECT_EQ(m.captured(3), expected[i].shown);
        EXPECT_EQ(m.captured(4), expected[i].text);
    }
}

TEST_F(MessagePolling, AFailureEndsThePollQuietly) {
    bankMessage("UNO");
    // With the gateway disconnected, the poll returns nothing, leaves its recordset closed and
    // shows no message box.
    terminal.gateway->disconnect();
    EXPECT_TRUE(poll().empty());
    EXPECT_FALSE(terminal.gateway->rs().isOpen());
    EXPECT_TRUE(fake.messageBoxes.shown().empty());
}

TEST_F(MessagePolling, MessageTextsAreShownExactlyAsSent) {
    // Quotes, tags with ampersands, and a newline must come back unchanged from the window's plain
    // text, so none of them is taken as markup.
    const char* texts[] = {"L'AGENCIA DICE \"HOLA\"", "<b>NO ES NEGRITA</b> & <i>", "LINEA 1\nLINEA 2"};
    for (const char* text : texts) {
        bankMessage(text);
        QString onScreen;
        CONSULTA_MENSAJES(terminal, [&] {
            TAQ22 window(terminal);
            onScreen = window.RTB1->toPlainText();
            window.SALIR_Click();
        });
        EXPECT_EQ(onScreen, QString::fromUtf8(text));
    }
}

TEST_F(MessagePolling, TheMessageWindowIsModalUnlessItEndedTheProgram) {
    // showTAQ22 is called directly. The zero-delay single shot runs inside the modal window's own
    // event loop and presses Escape. A text with the stop mark shows no modal and ends the
    // program. Both messages are marked read.
    struct Case {
        const char* texto;
        bool ends;
    } cases[] = {{"HASTA MAÑANA", false}, {"XY*****", true}};
    for (const Case& c : cases) {
        terminal.state.WMsgNumero = double(bankMessage(c.texto));
        terminal.state.WMsgTexto = QString::fromUtf8(c.texto);
        bool wasModal = false;
        QTimer::singleShot(0, [&] {
            if (auto* window = qobject_cast<TAQ22*>(QApplication::activeModalWidget())) {
                wasModal = true;
                QTest::keyClick(window, Qt::Key_Escape);
            }
        });
        showTAQ22(terminal, nullptr);
        QCoreApplication::processEvents();
        EXPECT_EQ(wasModal, !c.ends) << c.texto;
        EXPECT_EQ(fake.programEnd.ended(), c.ends) << c.texto;
    }
    EXPECT_EQ(readMarks(), QStringList({"1", "1"}));
}

// "Responder" on a message, then "Enviar": the reply replaces the shared recordset the poll
// walks, so the poll ends after that message and the others come at the next poll. A reply
// given up ("Salir" in TAQ25) changes nothing: the poll goes on.
TEST_F(MessagePolling, AReplySentEndsThePollAndTheRestComeAtTheNextOne) {
    // terminal.openWindow is replaced by a hook, so "Responder" builds TAQ25 in place, types
    // "RECIBIDO" and either sends or gives up. Only the first message answers, and later ones take
    // "Salir". Sent: only message 0 shows and the marks are 1, 0, 0, and the next poll brings
    // messages 1 and 2. Given up: all three show at once, and the next poll is empty.
    struct Case {
        const char* name;
        bool send;
        std::vector<int> firstPoll; // positions of the messages shown
        QStringList marks;          // after the first poll
    };
    const Case cases[] = {{"reply sent", true, {0}, {"1", "0", "0"}},
                          {"reply given up", false, {0, 1, 2}, {"1", "1", "1"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both tables are emptied so each case starts with exactly its three messages, in
        // positions 0 to 2.
        central.admin().execute("DELETE FROM MENSAJES_BANCA_CONTROL");
        central.admin().execute("DELETE FROM MENSAJES_BANCA");
        const std::vector<std::int64_t> numbers = {bankMessage("UNO"), bankMessage("DOS"),
                                                   bankMessage("TRES")};
        terminal.openWindow = [&](const QString& code) {
            if (code == QLatin1String("TAQ25")) {
                TAQ25 reply(terminal);
                reply.RTB1->setPlainText("RECIBIDO");
                c.send ? reply.ENVIAR_Click() : reply.SALIR_Click();
            }
            return true;
        };
        std::vector<qint64> shown;
        CONSULTA_MENSAJES(terminal, [&] {
            shown.push_back(qRound64(terminal.state.WMsgNumero));
            TAQ22 window(terminal);
            shown.size() == 1 ? window.RESPONDER_Click() : window.SALIR_Click();
        });
        std::vector<qint64> expected;
        for (int position : c.firstPoll)
            expected.push_back(numbers[static_cast<size_t>(position)]);
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(readMarks(), c.marks);

        std::vector<qint64> next;
        for (const Shown& s : poll())
            next.push_back(s.numero);
        if (c.send) {
            EXPECT_EQ(next, (std::vector<qint64>{numbers[1], numbers[2]}));
        } else {
            EXPECT_TRUE(next.empty());
        }
        EXPECT_EQ(readMarks(), QStringList({"1", "1", "1"}));
    }
}
