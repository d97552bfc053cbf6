#pragma once
// The desk journal: one line per event the desk takes part in (logins and logouts, every
// ticket submitted and how it ended, payments, cancellations, duplications, reconnections, the
// bank's messages read), so that an agency can settle a dispute from its own desk ("was ticket
// 17 printed at 10:05?"). One file a day, named by the terminal's own date, under the folder of
// drive C:
//
//     C:/journal/2026-12-13.log
//     2026-12-13 10:05:12 submission ticket=17 serial=4821 total=150.00 outcome=recorded
//     2026-12-13 10:05:13 submission ticket=17 serial=4821 total=150.00 outcome=printed
//
// A line is a timestamp, an event name and key=value fields; an empty value, or one with
// blanks, '"', '=' or '\', is quoted ("...", with \" and \\ inside), and line breaks and other
// control characters become blanks, so one event is always one line. Each line is appended
// and the file closed at once: a crash loses nothing already written. The journal never stops
// the desk: a line that cannot be written is reported once (onFailure) and the desk goes on.
// Passwords and login codes never go into it: no event has a field for them (the login line
// says only whether the login was privileged).

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <vector>

namespace zentavo {

class Clock;
class Files;

struct JournalField {
    QString name;
    QString value;
};

// A field value: amounts with two decimals and '.', whatever the regional format.
QString journalAmount(double amount);
inline QString journalYesNo(bool yes) {
    return yes ? QStringLiteral("yes") : QStringLiteral("no");
}

class DeskJournal {
public:
    static constexpr int kDefaultKeepDays = 90;
    inline static const QString kFolder = QStringLiteral("C:/journal");

    DeskJournal(Files& files, Clock& clock, int keepDays = kDefaultKeepDays);

    // Appends one line stamped with the clock's date and time; false when it was not written.
    bool write(const QString& event, std::initializer_list<JournalField> fields);
    bool write(const QString& event, const std::vector<JournalField>& fields);

    // Removes the day files older than the days kept (today and keepDays - 1 days before it
    // stay); other files in the folder are left alone. Run at start.
    void removeOldDays();

    // The login and logout lines. logout writes only when a login was written and not yet
    // closed, so every way the session ends can call it.
    void login(const QString& user, qint16 desk, const QString& vendor, bool privileged);
    void logout(const QString& reason);

    // Told once, at the first line that cannot be written (default: standard error).
    std::function<void(const QString& problem)> onFailure;

    int keepDays() const { return keepDays_; }

    static QString fileName(const QDate& day);
    // The day of a journal file name ("2026-12-13.log"); invalid for other names.
    static QDate dayOfFile(const QString& fileName);
    static QString line(const QDateTime& at, const QString& event, const std::vector<JournalField>& fields);
    static QString fieldValue(const QString& value);

private:
    Files& files_;
    Clock& clock_;
    int keepDays_;
    bool folderMade_ = false;
    bool failureReported_ = false;
    QString loggedIn_;
};

// `zentavo --journal [DATE]`: the day's journal (today by the clock when `date` is empty, else
// a YYYY-MM-DD date) as it was written, or the problem.
struct JournalPrint {
    int exitCode = 0;  // 0 printed, 1 no journal that day, 2 a bad date
    QByteArray output; // for standard output
    QString error;     // for standard error
};
JournalPrint printJournal(const Files& files, const Clock& clock, const QString& date);

} // namespace zentavo
