// The desk journal on its own: the line format, one file a day, retention, a failing disk, and
// the --journal print.

#include "connection/desk_journal.h"

#include "platform/fake_clock.h"
#include "platform/files.h"

#include <gtest/gtest.h>

using namespace zentavo;
using namespace std::chrono_literals;

namespace {

const QDate Today(2026, 3, 5); // the fake clock's day

// Returns the journal's file path for one day.
QString day(const QDate& date) {
    return DeskJournal::fileName(date);
}

// Files whose appends fail until told otherwise (a full or unplugged disk).
class FailingFiles : public FakeFiles {
public:
    bool failing = true;

protected:
    std::unique_ptr<TextOutput> openForAppend(const QString& name) override {
        if (failing) return nullptr;
        return FakeFiles::openForAppend(name);
    }
};

// Each line is time stamp, event and key=value fields. A value is quoted when it is empty or has
// spaces, line breaks and tabs become spaces, and quotes and backslashes are escaped. For example,
// "two\r\tend" becomes "two  end" with two spaces.
TEST(DeskJournal, OneLinePerEventWithItsFieldsKeptOnOneLine) {
    struct Case {
        QString value;
        QString written;
    };
    const Case cases[] = {
        {"17", "17"},
        {"", "\"\""},
        {"ANA PEREZ", "\"ANA PEREZ\""},
        {"line one\nline two\r\tend", "\"line one line two  end\""},
        {"say \"hi\" a=b", "\"say \\\"hi\\\" a=b\""},
        {"C:\\x", "\"C:\\\\x\""},
        {"señal", "señal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        FakeFiles files;
        FakeClock clock;
        DeskJournal journal(files, clock);
        // write returns true once the line is appended.
        ASSERT_TRUE(journal.write("message_read", {{"number", "4"}, {"text", c.value}}));
        EXPECT_EQ(QString::fromUtf8(files.content(day(Today))),
                  "2026-03-05 10:00:00 message_read number=4 text=" + c.written + "\n");
    }
}

// The file is chosen from the clock's date at each write. The write at 00:00:00 therefore goes to
// the next day's file, and journalAmount writes two decimals, so 150 becomes 150.00.
TEST(DeskJournal, AppendsToTheDayFileAndStartsANewOneAtMidnight) {
    FakeFiles files;
    FakeClock clock(QDateTime(Today, QTime(23, 59, 58)));
    DeskJournal journal(files, clock);
    journal.write("submission", {{"ticket", "17"}, {"total", journalAmount(150)}});
    clock.advance(1s);
    journal.write("payment", {{"ticket", "9"}, {"prize", journalAmount(3000.5)}});
    clock.advance(1s);
    journal.write("logout", {{"user", "00010101"}});

    EXPECT_EQ(files.content(day(Today)).toStdString(),
              "2026-03-05 23:59:58 submission ticket=17 total=150.00\n"
              "2026-03-05 23:59:59 payment ticket=9 prize=3000.50\n");
    EXPECT_EQ(files.content(day(Today.addDays(1))).toStdString(),
              "2026-03-06 00:00:00 logout user=00010101\n");
    EXPECT_EQ(files.filesIn(DeskJournal::kFolder), (QStringList{"2026-03-05.log", "2026-03-06.log"}));
}

TEST(DeskJournal, LogoutFollowsOnlyALoginAndOnlyOnce) {
    FakeFiles files;
    FakeClock clock;
    DeskJournal journal(files, clock);
    // A logout with nobody logged in writes nothing.
    journal.logout("exit"); // nobody logged in
    journal.login("00010101", 1, "AGENCIA LA FORTUNA", false);
    // A second login first writes a logout for the first user with reason=new_login. The
    // program_end logout after session_ended writes nothing more.
    journal.login("00010102", 2, "AGENCIA LA FORTUNA", true); // closes the first
    journal.logout("session_ended");
    journal.logout("program_end");
    EXPECT_EQ(files.content(day(Today)).toStdString(),
              "2026-03-05 10:00:00 login user=00010101 desk=1 vendor=\"AGENCIA LA FORTUNA\" privileged=no\n"
              "2026-03-05 10:00:00 logout user=00010101 reason=new_login\n"
              "2026-03-05 10:00:00 login user=00010102 desk=2 vendor=\"AGENCIA LA FORTUNA\" privileged=yes\n"
              "2026-03-05 10:00:00 logout user=00010102 reason=session_ended\n");
}

// Only files named as dates in the journal folder are removed, and only when their age in days is
// keepDays or more. With 90 kept, 2025-12-05 is 90 days before 2026-03-05 and goes, while
// 2025-12-06 at 89 days stays.
TEST(DeskJournal, RemovesOnlyDayFilesOlderThanTheDaysKept) {
    struct Case {
        int keepDays;
        QStringList left;
    };
    const Case cases[] = {
        {1, {"2026-03-05.log", "notes.txt", "old.log"}},
        {2, {"2026-03-04.log", "2026-03-05.log", "notes.txt", "old.log"}},
        {90, {"2025-12-06.log", "2026-03-04.log", "2026-03-05.log", "notes.txt", "old.log"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keepDays);
        FakeFiles files;
        FakeClock clock;
        for (const char* name : {"2025-03-05.log", "2025-12-05.log", "2025-12-06.log", "2026-03-04.log",
                                 "2026-03-05.log", "notes.txt", "old.log"})
            files.add(DeskJournal::kFolder + "/" + name, "x\n");
        // A date-named file outside the folder must survive every case.
        files.add("C:/2020-01-01.log"); // not in the journal's folder
        DeskJournal(files, clock, c.keepDays).removeOldDays();
        EXPECT_EQ(files.filesIn(DeskJournal::kFolder), c.left);
        EXPECT_TRUE(files.exists("C:/2020-01-01.log"));
    }
}

// Each failed write returns false, but onFailure hears of it only once. After the disk recovers,
// writing goes on, and the lines that failed are not written later.
TEST(DeskJournal, AFailingDiskIsReportedOnceAndTheJournalGoesOn) {
    FailingFiles files;
    FakeClock clock;
    DeskJournal journal(files, clock);
    QStringList reports;
    journal.onFailure = [&](const QString& problem) { reports << problem; };

    EXPECT_FALSE(journal.write("submission", {{"ticket", "17"}}));
    EXPECT_FALSE(journal.write("submission", {{"ticket", "18"}}));
    files.failing = false;
    EXPECT_TRUE(journal.write("submission", {{"ticket", "19"}}));

    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(day(Today))) << reports[0].toStdString();
    EXPECT_EQ(files.content(day(Today)).toStdString(), "2026-03-05 10:00:00 submission ticket=19\n");
}

// printJournal with an empty date prints today's file with exit code 0. A day with no file gives
// code 1. Anything that is not a real date written as YYYY-MM-DD gives code 2, including
// 2026-02-30, unpadded months and path-like text.
TEST(DeskJournal, PrintsADayAsItWasWritten) {
    FakeFiles files;
    FakeClock clock;
    files.add(day(Today), "2026-03-05 10:00:00 login user=00010101\n");
    files.add(day(QDate(2026, 2, 28)), "2026-02-28 18:30:00 logout user=00010101 reason=exit\n");
    struct Case {
        QString date;
        int exitCode;
        QByteArray output;
        QString error;
    };
    const Case cases[] = {
        {"", 0, "2026-03-05 10:00:00 login user=00010101\n", ""},
        {"2026-02-28", 0, "2026-02-28 18:30:00 logout user=00010101 reason=exit\n", ""},
        {"2026-03-01", 1, "", "no journal for 2026-03-01"},
        {"2026-02-30", 2, "", "not a date: \"2026-02-30\" (write it as YYYY-MM-DD, for example 2026-03-31)"},
        {"28/02/2026", 2, "", "not a date: \"28/02/2026\" (write it as YYYY-MM-DD, for example 2026-03-31)"},
        {"2026-2-28", 2, "", "not a date: \"2026-2-28\" (write it as YYYY-MM-DD, for example 2026-03-31)"},
        {"../../etc/passwd", 2, "",
         "not a date: \"../../etc/passwd\" (write it as YYYY-MM-DD, for example 2026-03-31)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toStdString());
        const JournalPrint printed = printJournal(files, clock, c.date);
        EXPECT_EQ(printed.exitCode, c.exitCode);
        EXPECT_EQ(printed.output.toStdString(), c.output.toStdString());
        EXPECT_EQ(printed.error, c.error);
    }
}

} // namespace
