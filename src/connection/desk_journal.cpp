/*
 * Writes the journal through the Files service, stamping each line with the Clock's time and
 * picking the day file from its date. fieldValue, line and fileName are pure text builders that
 * write combines. write also tracks whether the folder exists and whether a failure was already
 * reported. login and logout pair up through loggedIn_, removeOldDays prunes day files by the
 * names dayOfFile recognises, and printJournal reads one day's file back for the command line.
 */
#include "connection/desk_journal.h"

#include "platform/clock.h"
#include "platform/files.h"

#include <QRegularExpression>

#include <cstdio>

namespace zentavo {

namespace {

const QString kDayFormat = QStringLiteral("yyyy-MM-dd");
const QString kSuffix = QStringLiteral(".log");

// A value with a blank would split into two fields and an empty one would leave a bare "name=", so
// both are quoted, as are values holding '"', '=' or '\'.
bool needsQuotes(const QString& value) {
    if (value.isEmpty()) return true;
    for (const QChar c : value)
        if (c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('=') || c == QLatin1Char('\\'))
            return true;
    return false;
}

} // namespace

QString journalAmount(double amount) {
    return QString::number(amount, 'f', 2);
}

DeskJournal::DeskJournal(Files& files, Clock& clock, int keepDays)
    : onFailure([](const QString& problem) { std::fprintf(stderr, "zentavo: %s\n", qPrintable(problem)); }),
      files_(files), clock_(clock), keepDays_(keepDays) {}

QString DeskJournal::fileName(const QDate& day) {
    return kFolder + QLatin1Char('/') + day.toString(kDayFormat) + kSuffix;
}

QDate DeskJournal::dayOfFile(const QString& fileName) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})\\.log$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    // A name that fits the pattern but is no calendar day, such as month 13, still gives an
    // invalid QDate through fromString.
    if (!match.hasMatch()) return {};
    return QDate::fromString(match.captured(1), kDayFormat);
}

QString DeskJournal::fieldValue(const QString& value) {
    QString clean;
    clean.reserve(value.size());
    for (const QChar c : value)
        clean.append(c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                             c == QChar::ParagraphSeparator
                         ? QLatin1Char(' ')
                         : c);
    if (!needsQuotes(clean)) return clean;
    // Backslashes are doubled before quotes are escaped, so the backslash added before a '"' is
    // not itself doubled: a"b becomes "a\"b".
    clean.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    clean.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + clean + QLatin1Char('"');
}

QString DeskJournal::line(const QDateTime& at, const QString& event,
                          const std::vector<JournalField>& fields) {
    QString text = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ') + event;
    for (const JournalField& field : fields)
        text += QLatin1Char(' ') + field.name + QLatin1Char('=') + fieldValue(field.value);
    return text + QLatin1Char('\n');
}

bool DeskJournal::write(const QString& event, std::initializer_list<JournalField> fields) {
    return write(event, std::vector<JournalField>(fields));
}

bool DeskJournal::write(const QString& event, const std::vector<JournalField>& fields) {
    const QDateTime now = clock_.now();
    // makeFolder is retried on each write until it succeeds; a failed append clears the flag again
    // below.
    if (!folderMade_) folderMade_ = files_.makeFolder(kFolder);
    // The files service writes each character below 256 as one byte: the line's UTF-8 bytes
    // pass through unchanged, so the journal is UTF-8 whatever the bank's messages hold.
    const bool written =
        files_.appendText(fileName(now.date()), QString::fromLatin1(line(now, event, fields).toUtf8()));
    // failureReported_ is never cleared, so only the first failure in this object's life reaches
    // onFailure, though later lines are still attempted.
    if (!written && !failureReported_) {
        failureReported_ = true;
        if (onFailure)
            onFailure(QStringLiteral("the desk journal %1 cannot be written; the desk goes on without it")
                          .arg(fileName(now.date())));
    }
    // A folder removed while the desk runs is made again at the next line.
    if (!written) folderMade_ = false;
    return written;
}

void DeskJournal::removeOldDays() {
    const QDate today = clock_.now().date();
    // With keepDays 90, today and the 89 days before it stay, and a file 90 days old is removed;
    // names dayOfFile cannot read give an invalid day and are skipped.
    const QDate oldestKept = today.addDays(-(keepDays_ - 1));
    for (const QString& name : files_.filesIn(kFolder)) {
        const QDate day = dayOfFile(name);
        if (day.isValid() && day < oldestKept) files_.remove(kFolder + QLatin1Char('/') + name);
    }
}

void DeskJournal::login(const QString& user, qint16 desk, const QString& vendor, bool privileged) {
    // Any open session is closed first with a logout of reason new_login, so a second login
    // without a logout still leaves a matched pair of lines.
    logout(QStringLiteral("new_login"));
    write(QStringLiteral("login"), {{QStringLiteral("user"), user},
                                    {QStringLiteral("desk"), QString::number(desk)},
                                    {QStringLiteral("vendor"), vendor},
                                    {QStringLiteral("privileged"), journalYesNo(privileged)}});
    loggedIn_ = user;
}

void DeskJournal::logout(const QString& reason) {
    if (loggedIn_.isEmpty()) return;
    write(QStringLiteral("logout"),
          {{QStringLiteral("user"), loggedIn_}, {QStringLiteral("reason"), reason}});
    loggedIn_.clear();
}

JournalPrint printJournal(const Files& files, const Clock& clock, const QString& date) {
    QDate day = clock.now().date();
    if (!date.isEmpty()) {
        day = QDate::fromString(date.trimmed(), kDayFormat);
        // Besides parsing, the trimmed text must be exactly as long as the ten-character pattern.
        if (!day.isValid() || date.trimmed().size() != kDayFormat.size())
            return {2,
                    {},
                    QStringLiteral("not a date: \"%1\" (write it as YYYY-MM-DD, for example 2026-03-31)")
                        .arg(date)};
    }
    const std::optional<QByteArray> content = files.readAll(DeskJournal::fileName(day));
    if (!content) return {1, {}, QStringLiteral("no journal for %1").arg(day.toString(kDayFormat))};
    // The file's bytes are returned unchanged for standard output.
    return {0, *content, {}};
}

} // namespace zentavo
