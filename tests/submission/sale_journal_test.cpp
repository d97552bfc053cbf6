// Tickets in doubt: the validation call fails after the server recorded the ticket, the
// program stops during it, or a ticket that could not be printed could not be cancelled. The
// journal cancels such a ticket before the next sale, and never one whose answer arrived.

#include "sale_fixture.h"

#include "connection/desk_journal.h"
#include "sale/sale_journal.h"

#include <gtest/gtest.h>

using namespace zentavo;
using namespace zentavo::testing;

namespace {

constexpr int LA12 = 2;
const std::string Today = "20261211";
const QString Validation = QStringLiteral("RULET_TAQ_VALIDA_JUGADAS_250801");
const QString Cancellation = QStringLiteral("MA_TAQ_ANULAR_0904");

std::string ticketWhere(qint32 ticket) {
    return " FROM JUGADAS WHERE CODIGO_VENDEDOR = '000101' AND FECHA_JUGADA = '" + Today +
           "' AND NUMERO_TICKET = " + std::to_string(ticket);
}

// The server records the ticket and commits, then the answer never reaches the terminal.
class LostAnswer {
public:
    explicit LostAnswer(banca::Registry& registry) : registry_(registry) {
        original_ = *registry.findProcedure(Validation.toStdString(), "");
        registry.addProcedure(Validation.toStdString(), [this](banca::CallContext& ctx, std::span<const banca::Param> params) -> int {
            original_(ctx, params);
            throw banca::SqlError(10054, "The connection was reset after the commit.", 20);
        });
    }
    ~LostAnswer() { registry_.addProcedure(Validation.toStdString(), original_); }

private:
    banca::Registry& registry_;
    banca::Procedure original_;
};

// Position of the first statement-log line at or after `from` naming `what`; -1 when none.
int lineOf(const QStringList& log, const QString& what, int from = 0) {
    for (int i = from; i < log.size(); ++i)
        if (log[i].contains(what, Qt::CaseInsensitive)) return i;
    return -1;
}

TEST(SaleJournal, ATicketRecordedWhoseAnswerWasLostIsCancelledBeforeTheNextSale) {
    SaleFixture f;
    SaleJournal journal(f.files);
    qint32 lost = 0;
    {
        const LostAnswer lostAnswer(f.central.engine().registry());
        f.screen.addPlay(1, LA12, "05", "05", 100);
        f.flow.IMPRIME_TICKET();
        lost = f.terminal.state.WTicket;
    }
    // The server holds the ticket; the operator was told nothing was recorded or printed.
    EXPECT_EQ(f.number("SELECT COUNT(*)" + ticketWhere(lost)), 1);
    EXPECT_EQ(f.number("SELECT MIN(STATUS_TICKET)" + ticketWhere(lost)), 0);
    EXPECT_TRUE(f.screen.Text99.contains(avisos_envio::ErrorValidando));
    EXPECT_FALSE(f.fileOnC("TICKET.TXT").has_value());
    EXPECT_EQ(journal.entries(), (std::vector<JournalEntry>{{QStringLiteral("00010101"), lost}}));
    EXPECT_EQ(f.callsOf(Cancellation), 0);

    // The link is back: the next sale first cancels the ticket in doubt, then sells.
    f.flow.IMPRIME_TICKET();
    const qint32 sold = f.terminal.state.WTicket;
    EXPECT_NE(sold, lost);
    EXPECT_EQ(f.number("SELECT MIN(STATUS_TICKET)" + ticketWhere(lost)), 1);
    EXPECT_EQ(f.number("SELECT MAX(STATUS_TICKET)" + ticketWhere(sold)), 0);
    EXPECT_TRUE(f.fileOnC("TICKET.TXT").value_or("").contains("Total Digital = 100"));
    EXPECT_TRUE(journal.entries().empty());

    const QStringList log = f.central.statementLog();
    const int cancelled = lineOf(log, Cancellation);
    ASSERT_GE(cancelled, 0);
    EXPECT_EQ(lineOf(log, Cancellation, cancelled + 1), -1);
    EXPECT_LT(cancelled, lineOf(log, Validation, lineOf(log, Validation) + 1)); // before the new ticket
}

// The desk journal tells the story: the ticket left in doubt, how the next sale settled it.
TEST(SaleJournal, TheDeskJournalShowsATicketLeftInDoubtAndHowItWasSettled) {
    SaleFixture f;
    qint32 lost = 0;
    {
        const LostAnswer lostAnswer(f.central.engine().registry());
        f.screen.addPlay(1, LA12, "05", "05", 100);
        f.flow.IMPRIME_TICKET();
        lost = f.terminal.state.WTicket;
    }
    f.flow.IMPRIME_TICKET();
    const qint32 sold = f.terminal.state.WTicket;

    const QByteArray day =
        f.files.readAll(DeskJournal::fileName(f.platform.clock.now().date())).value_or(QByteArray());
    QStringList lines;
    for (const QByteArray& line : day.split('\n'))
        if (!line.isEmpty()) lines << QString::fromUtf8(line.mid(20)); // without the timestamp
    const QString submission = QStringLiteral("submission ticket=%1 serial=4321 total=100.00 outcome=%2");
    EXPECT_EQ(lines,
              (QStringList{submission.arg(lost).arg("in_doubt"),
                           QStringLiteral("doubt_settled ticket=%1 outcome=cancelled").arg(lost),
                           submission.arg(sold).arg("recorded"), submission.arg(sold).arg("printed")}));
}

TEST(SaleJournal, TicketsWhoseAnswerArrivedAreNeverCancelled) {
    SaleFixture f;
    // Recorded and printed; then nothing accepted; then printed again: every one answered.
    f.screen.addPlay(1, LA12, "05", "05", 100);
    f.flow.IMPRIME_TICKET();
    const qint32 printed = f.terminal.state.WTicket;
    f.central.admin().execute("INSERT INTO cupos (FECHA, CODIGO_LOTERIA, NUMERO, VENDIDO) VALUES ('" + Today +
                              "', 'LA12', '07', 1500)");
    f.screen.addPlay(1, LA12, "07", "07", 100);
    f.flow.IMPRIME_TICKET();
    f.screen.addPlay(1, LA12, "09", "09", 100);
    f.flow.IMPRIME_TICKET();

    EXPECT_EQ(f.callsOf(Cancellation), 0);
    EXPECT_EQ(f.number("SELECT MAX(STATUS_TICKET)" + ticketWhere(printed)), 0);
    EXPECT_TRUE(SaleJournal(f.files).entries().empty());
}

TEST(SaleJournal, APrintedFailureThatCouldNotBeCancelledStaysJournaled) {
    SaleFixture f;
    f.printerFailsAndLinkDrops();
    f.screen.addPlay(1, LA12, "05", "05", 100);
    f.flow.IMPRIME_TICKET();

    EXPECT_EQ(SaleJournal(f.files).entries(),
              (std::vector<JournalEntry>{{QStringLiteral("00010101"), f.terminal.state.WTicket}}));
}

TEST(SaleJournal, TheLoginSettlesWhatACrashLeftForItsOwnUser) {
    SaleFixture f;
    f.screen.addPlay(1, LA12, "05", "05", 100);
    f.flow.IMPRIME_TICKET();
    const qint32 recorded = f.terminal.state.WTicket;

    // The program stopped during the validation of `recorded`, and of a number never recorded;
    // another desk's entry waits for that desk.
    SaleJournal journal(f.files);
    const JournalEntry other{QStringLiteral("00010102"), 7};
    ASSERT_TRUE(journal.add({QStringLiteral("00010101"), recorded}));
    ASSERT_TRUE(journal.add(other));
    ASSERT_TRUE(journal.add({QStringLiteral("00010101"), recorded + 50}));

    EXPECT_TRUE(settleSaleJournal(f.terminal));
    EXPECT_EQ(journal.entries(), std::vector<JournalEntry>{other});
    EXPECT_EQ(f.number("SELECT MIN(STATUS_TICKET)" + ticketWhere(recorded)), 1);
    EXPECT_EQ(f.callsOf(Cancellation), 2);

    // With the link down the entries stay for the next try.
    ASSERT_TRUE(journal.add({QStringLiteral("00010101"), recorded + 51}));
    f.central.stop();
    EXPECT_FALSE(settleSaleJournal(f.terminal));
    EXPECT_EQ(journal.entries().size(), 2u);
}

// A ticket in doubt that the server will no longer cancel (its draw closed meanwhile) stands:
// the operator is told once, and the desk is not kept from selling by asking again.
TEST(SaleJournal, ATicketTheServerWillNotCancelStandsAndTheOperatorIsTold) {
    SaleFixture f;
    f.screen.addPlay(1, LA12, "05", "05", 100);
    f.flow.IMPRIME_TICKET();
    const qint32 recorded = f.terminal.state.WTicket;
    SaleJournal journal(f.files);
    ASSERT_TRUE(journal.add({QStringLiteral("00010101"), recorded}));
    f.central.setClock(testsupport::EmbeddedCentral::demoToday().addSecs(12 * 3600)); // every draw closed

    EXPECT_TRUE(settleSaleJournal(f.terminal));
    EXPECT_TRUE(journal.entries().empty());
    EXPECT_EQ(f.number("SELECT MAX(STATUS_TICKET)" + ticketWhere(recorded)), 0);
    ASSERT_EQ(f.shown().size(), 1u);
    EXPECT_TRUE(f.shown().front().text.startsWith(ticketNotCancelledMessage(recorded, {})));
    EXPECT_TRUE(f.shown().front().text.contains(QStringLiteral("closed draw")));
}

TEST(SaleJournal, ReadsOnlyWellFormedLines) {
    FakeFiles files;
    files.add(SaleJournalFile, "00010101;12\n\ngarbage\n00010102;x\n;5\n00010101;13\r\n");
    EXPECT_EQ(SaleJournal(files).entries(),
              (std::vector<JournalEntry>{{QStringLiteral("00010101"), 12}, {QStringLiteral("00010101"), 13}}));
    EXPECT_TRUE(SaleJournal(files).remove({QStringLiteral("00010101"), 12}));
    EXPECT_EQ(files.content(SaleJournalFile), "00010101;13\n");
}

} // namespace
