// The desk journal's lines of a submission against the embedded central server: a printed
// ticket, a ticket that could not be printed and was cancelled, one that stands in doubt, and
// how the next sale settled it.

#include "sale_fixture.h"

#include "connection/desk_journal.h"

#include <gtest/gtest.h>

using namespace zentavo;
using namespace zentavo::testing;

namespace {

constexpr int LA12 = 2;

// The day's journal lines without their timestamps.
QStringList journalLines(SaleFixture& f) {
    const QByteArray content =
        f.files.readAll(DeskJournal::fileName(f.platform.clock.now().date())).value_or(QByteArray());
    QStringList lines;
    for (const QByteArray& line : content.split('\n'))
        if (!line.isEmpty()) lines << QString::fromUtf8(line.mid(20));
    return lines;
}

QString submission(qint32 ticket, const QString& rest) {
    return QStringLiteral("submission ticket=%1 serial=4321 total=100.00 outcome=").arg(ticket) + rest;
}

TEST(DeskJournalLines, APrintedTicketAndOneThatCouldNotBePrinted) {
    struct Case {
        const char* WPuerto;
        const char* lastOutcome;
    };
    for (const Case& c :
         {Case{"C:/TICKET.TXT", "printed"}, Case{"Z:/NOWHERE.TXT", "cancelled_after_print_failure"}}) {
        SCOPED_TRACE(c.WPuerto);
        SaleFixture f;
        f.settings().WPuerto = QString::fromLatin1(c.WPuerto);
        f.screen.addPlay(1, LA12, "05", "05", 100);
        f.flow.IMPRIME_TICKET();

        const qint32 ticket = f.terminal.state.WTicket;
        EXPECT_EQ(journalLines(f), (QStringList{submission(ticket, "recorded"),
                                                submission(ticket, QString::fromLatin1(c.lastOutcome))}));
    }
}

TEST(DeskJournalLines, ATicketThatCouldNeitherBePrintedNorCancelledIsLeftInDoubt) {
    SaleFixture f;
    f.printerFailsAndLinkDrops();
    f.screen.addPlay(1, LA12, "05", "05", 100);
    f.flow.IMPRIME_TICKET();

    const qint32 ticket = f.terminal.state.WTicket;
    EXPECT_EQ(journalLines(f),
              (QStringList{submission(ticket, "recorded"),
                           submission(ticket, "in_doubt reason=print_failure_not_cancelled")}));
}

TEST(DeskJournalLines, AJournalThatCannotBeWrittenDoesNotStopTheDesk) {
    SaleFixture f;
    QStringList reports;
    f.terminal.journal.onFailure = [&](const QString& problem) { reports << problem; };
    // A file where the journal's folder should be: no line can be written.
    ASSERT_TRUE(f.files.writeText(QStringLiteral("C:/journal"), QStringLiteral("in the way")));
    f.screen.addPlay(1, LA12, "05", "05", 100);
    f.flow.IMPRIME_TICKET();
    f.screen.addPlay(1, LA12, "07", "07", 100);
    f.flow.IMPRIME_TICKET();

    EXPECT_EQ(reports.size(), 1);
    EXPECT_TRUE(f.fileOnC("TICKET.TXT").value_or("").contains("Total Digital = 100"));
    EXPECT_EQ(f.screen.emptied, 2);
    EXPECT_TRUE(f.shown().empty());
}

} // namespace
