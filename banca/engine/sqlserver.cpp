/*
 * Makes SQLite behave like SQL Server in the places the engine relies on.
 * registerSqlServerFunctions puts a text collation, LEN and GETDATE on a connection. The collation
 * compares text through compareSqlServerText, which ignores trailing blanks and folds ASCII and
 * Latin-1 capitals while walking UTF-8 code points. parseDateTime and formatDateTime convert
 * between DateTime and its text form. sqliteError turns an SQLite result code and message into a
 * SqlError with a SQL Server number and wording: constraint codes go through constraintError,
 * SQLITE_ERROR goes through plainError's message matching, and every other code is mapped
 * directly.
 */
#include "banca/engine/sqlserver.h"

#include "banca/engine/storage.h"
#include "banca/engine/tsql.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace banca {
namespace {

// One code point of UTF-8 text at i (advanced past it); a byte that starts no valid
// sequence stands for itself.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: below 0x80 one byte, 0xC0..0xDF two, 0xE0..0xEF three,
    // 0xF0..0xF7 four. A continuation byte (0x80..0xBF) or 0xF8 and above gives 0, meaning it
    // starts no sequence.
    const std::size_t len = c < 0x80 ? 1 : c >= 0xF8 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    // An invalid start or a sequence cut off by the end of the text consumes a single byte and
    // returns that byte's value, so a lone 0xE9 returns 0xE9.
    if (len == 1 || len == 0 || i + len > s.size()) {
        ++i;
        return c;
    }
    // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. For C3 A9: 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    char32_t cp = c & (0x7Fu >> len);
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        // A non-continuation byte inside the sequence also falls back to consuming just the lead
        // byte, leaving the rest to be read as new characters.
        if ((b & 0xC0) != 0x80) {
            ++i;
            return c;
        }
        cp = (cp << 6) | (b & 0x3Fu);
    }
    i += len;
    return cp;
}

// Only A..Z and the Latin-1 capitals are lowered, by adding 32. Every other code point is returned
// unchanged, so comparisons are case-insensitive only in those ranges.
char32_t foldCase(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32; // À..Þ except ×
    return c;
}

// Only spaces are trimmed; tabs and other blanks stay and take part in comparisons.
std::string_view withoutTrailingBlanks(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// The SQLite collation callback receives byte pointers with lengths that are not NUL-terminated,
// so it builds string_views from the given counts.
int collationCompare(void*, int n1, const void* p1, int n2, const void* p2) {
    return compareSqlServerText(std::string_view(static_cast<const char*>(p1), static_cast<std::size_t>(n1)),
                                std::string_view(static_cast<const char*>(p2), static_cast<std::size_t>(n2)));
}

void lenFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // Returning without setting a result leaves SQLite's default NULL result, so LEN(NULL) is
    // NULL.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return; // NULL
    const auto* text = sqlite3_value_text(argv[0]);
    // Code points are counted after trailing spaces are trimmed, so "ab  " gives 2. Each invalid
    // byte counts as one character, because nextCodePoint consumes it alone.
    const std::string_view s = withoutTrailingBlanks(
        std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))));
    std::int64_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        nextCodePoint(s, i);
        ++n;
    }
    sqlite3_result_int64(ctx, n);
}

void getdateFunction(sqlite3_context* ctx, int, sqlite3_value**) {
    // The user data is the Clock given to registerSqlServerFunctions. SQLITE_TRANSIENT below makes
    // SQLite copy the text before the local string is destroyed.
    const auto* clock = static_cast<Clock*>(sqlite3_user_data(ctx));
    const std::string text = formatDateTime(clock->now());
    sqlite3_result_text(ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Reads exactly count decimal digits. It returns false past the end or at a non-digit, and value
// may then hold a partial number.
bool readDigits(std::string_view s, std::size_t pos, std::size_t count, int& value) {
    if (pos + count > s.size()) return false;
    value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

// The part of an SQLite message after its prefix ("no such table: X" -> "X"), or nullopt.
std::optional<std::string> after(std::string_view message, std::string_view prefix) {
    if (message.substr(0, prefix.size()) != prefix) return std::nullopt;
    return std::string(message.substr(prefix.size()));
}

// Only a leading "main." schema prefix is removed, so table names in messages appear without it.
std::string stripMain(std::string name) {
    if (name.rfind("main.", 0) == 0) name.erase(0, 5);
    return name;
}

const char* verbText(StatementVerb verb) {
    switch (verb) {
    case StatementVerb::Insert: return "INSERT";
    case StatementVerb::Update: return "UPDATE";
    case StatementVerb::Delete: return "DELETE";
    case StatementVerb::Other: break;
    }
    return "statement";
}

SqlError constraintError(int ext, const std::string& message, StatementVerb verb) {
    const std::string verbWord = verbText(verb);
    // "UNIQUE constraint failed: T.a, T.b", "NOT NULL constraint failed: T.c"
    const auto colon = message.find(": ");
    // The subject is everything after ": ", and the table is the subject up to its first dot. For
    // "NOT NULL constraint failed: T.c" the subject is "T.c", the table "T" and the column "c".
    const std::string subject = colon == std::string::npos ? "" : message.substr(colon + 2);
    const std::string table = subject.substr(0, subject.find('.'));
    switch (ext) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return SqlError(2627, "Violation of PRIMARY KEY constraint 'PK_" + table +
                                  "'. Cannot insert duplicate key in object 'dbo." + table + "'.",
                        14);
    case SQLITE_CONSTRAINT_UNIQUE:
        return SqlError(2627, "Violation of UNIQUE KEY constraint on " + subject +
                                  ". Cannot insert duplicate key in object 'dbo." + table + "'.",
                        14);
    case SQLITE_CONSTRAINT_NOTNULL: {
        const auto dot = subject.find('.');
        const std::string column = dot == std::string::npos ? subject : subject.substr(dot + 1);
        return SqlError(515, "Cannot insert the value NULL into column '" + column + "', table '" + table +
                                 "'; column does not allow nulls. " + verbWord + " fails.",
                        16);
    }
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        // A foreign-key failure on DELETE is reported as a REFERENCE conflict; on other verbs it
        // is a FOREIGN KEY conflict.
        return SqlError(547, "The " + verbWord + " statement conflicted with the " +
                                 (verb == StatementVerb::Delete ? "REFERENCE" : "FOREIGN KEY") + " constraint.",
                        16);
    case SQLITE_CONSTRAINT_CHECK:
        return SqlError(547, "The " + verbWord + " statement conflicted with the CHECK constraint \"" + subject +
                                 "\".",
                        16);
    case SQLITE_CONSTRAINT_DATATYPE:
        return SqlError(245, "Conversion failed: " + message + ".", 16);
    case SQLITE_CONSTRAINT_TRIGGER:
        return SqlError(50000, message, 16);
    default:
        return SqlError(547, "The " + verbWord + " statement conflicted with a constraint: " + message + ".", 16);
    }
}

// Message prefixes are tried in order and the first match wins. Anything unmatched keeps SQLite's
// text under number 50000, severity 16.
SqlError plainError(const std::string& message) {
    if (auto x = after(message, "no such table: ")) return SqlError(208, "Invalid object name '" + stripMain(*x) + "'.", 16);
    if (auto x = after(message, "no such column: ")) return SqlError(207, "Invalid column name '" + *x + "'.", 16);
    if (auto x = after(message, "near \"")) {
        const std::string near = x->substr(0, x->rfind("\": syntax error"));
        return SqlError(102, "Incorrect syntax near '" + near + "'.", 15);
    }
    if (auto x = after(message, "unrecognized token: \"")) {
        // The trailing quote of the unrecognized token is dropped.
        return SqlError(102, "Incorrect syntax near '" + x->substr(0, x->size() - 1) + "'.", 15);
    }
    if (message == "incomplete input") return SqlError(102, "Incorrect syntax near the end of the statement.", 15);
    if (auto x = after(message, "no such function: "))
        return SqlError(195, "'" + *x + "' is not a recognized built-in function name.", 15);
    if (auto x = after(message, "wrong number of arguments to function "))
        return SqlError(174, "The " + x->substr(0, x->find('(')) + " function was given a wrong number of arguments.", 15);
    if (auto x = after(message, "ambiguous column name: ")) return SqlError(209, "Ambiguous column name '" + *x + "'.", 16);
    if (auto x = after(message, "no such collation sequence: ")) return SqlError(448, "Invalid collation '" + *x + "'.", 16);
    if (message.find(" already exists") != std::string::npos) {
        // "table X already exists", "index X already exists"
        const auto b = message.find(' ') + 1;
        const std::string name = message.substr(b, message.find(' ', b) - b);
        return SqlError(2714, "There is already an object named '" + name + "' in the database.", 16);
    }
    if (message.find("values were supplied") != std::string::npos || message.find(" values for ") != std::string::npos)
        return SqlError(213, "Column name or number of supplied values does not match table definition.", 16);
    return SqlError(50000, message, 16);
}

} // namespace

// Returns -1, 0 or 1, comparing folded code points after trailing spaces are trimmed on both
// sides.
int compareSqlServerText(std::string_view a, std::string_view b) {
    a = withoutTrailingBlanks(a);
    b = withoutTrailingBlanks(b);
    // Equal bytes compare equal: the common start is skipped at once (keys share long starts:
    // a date, an agency, a desk), back to the first byte of the character where either text
    // goes on with a continuation byte (such a byte never starts a character).
    std::size_t i = 0;
    const std::size_t common = std::min(a.size(), b.size());
    while (i < common && a[i] == b[i]) ++i;
    // Texts that are byte-identical after trimming are equal without any decoding.
    if (i == a.size() && i == b.size()) return 0;
    auto continuation = [](std::string_view s, std::size_t k) {
        return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80;
    };
    while (i > 0 && (continuation(a, i) || continuation(b, i))) --i;
    std::size_t j = i;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        char32_t x, y;
        // When both bytes are ASCII no decoding is needed and each side advances one byte.
        if ((ca | cb) < 0x80) { // both ASCII
            x = foldCase(ca);
            y = foldCase(cb);
            ++i;
            ++j;
        } else {
            x = foldCase(nextCodePoint(a, i));
            y = foldCase(nextCodePoint(b, j));
        }
        if (x != y) return x < y ? -1 : 1;
    }
    // When one text is a prefix of the other after folding, the shorter one sorts first.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// SQLite keeps the clock pointer as GETDATE's user data and reads it on every call, so the Clock
// must outlive db.
void registerSqlServerFunctions(sqlite3* db, Clock& clock) {
    const std::string collation(tsql::kCollation);
    sqlite3_create_collation_v2(db, collation.c_str(), SQLITE_UTF8, nullptr, collationCompare, nullptr);
    // LEN is marked deterministic because it depends only on its argument. GETDATE reads the
    // clock, so it is not.
    sqlite3_create_function_v2(db, "len", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               lenFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "getdate", 0, SQLITE_UTF8, &clock, getdateFunction, nullptr, nullptr, nullptr);
}

// Accepts "YYYY-MM-DD", optionally followed by " hh:mm" or "Thh:mm", then optionally ":ss", then
// optionally "." with one to three digits. Any other trailing text is rejected.
std::optional<DateTime> parseDateTime(std::string_view s) {
    DateTime t;
    if (s.size() < 10 || s[4] != '-' || s[7] != '-' || !readDigits(s, 0, 4, t.year) || !readDigits(s, 5, 2, t.month) ||
        !readDigits(s, 8, 2, t.day))
        return std::nullopt;
    if (s.size() > 10) {
        if ((s[10] != ' ' && s[10] != 'T') || s.size() < 16 || s[13] != ':' || !readDigits(s, 11, 2, t.hour) ||
            !readDigits(s, 14, 2, t.minute))
            return std::nullopt;
        std::size_t pos = 16;
        if (s.size() > pos) {
            if (s[pos] != ':' || !readDigits(s, pos + 1, 2, t.second)) return std::nullopt;
            pos += 3;
        }
        if (s.size() > pos) {
            // A bare "." and more than three fraction digits are both rejected.
            if (s[pos] != '.' || s.size() == pos + 1 || s.size() > pos + 4) return std::nullopt;
            int fraction = 0;
            const std::size_t digits = s.size() - pos - 1;
            if (!readDigits(s, pos + 1, digits, fraction)) return std::nullopt;
            // The fraction is scaled to milliseconds by the digits it lacks: ".5" becomes 500,
            // ".05" becomes 50.
            for (std::size_t k = digits; k < 3; ++k) fraction *= 10;
            t.millisecond = fraction;
        }
    }
    // Day is checked only against 1..31, whatever the month.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 59)
        return std::nullopt;
    return t;
}

std::string formatDateTime(const DateTime& t) {
    char buf[32];
    // Always writes milliseconds, giving the form "YYYY-MM-DD hh:mm:ss.mmm" that parseDateTime
    // reads back.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.millisecond);
    return buf;
}

SqlError sqliteError(sqlite3* db, int rc, StatementVerb verb) {
    // An rc above 0xFF is already an extended code; otherwise the connection supplies one. The
    // switch uses the low byte, which is the primary code.
    const int ext = rc > 0xFF ? rc : sqlite3_extended_errcode(db);
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    switch (ext & 0xFF) {
    case SQLITE_INTERRUPT:
        return SqlError(kErrorInterrupted, "The statement has been terminated.", 16);
    case SQLITE_BUSY:
        // Only a busy snapshot becomes the deadlock error 1205. Other busy and locked codes become
        // the lock timeout 1222.
        if (ext == SQLITE_BUSY_SNAPSHOT)
            return SqlError(1205, "Transaction was deadlocked on lock resources with another process and has been "
                                  "chosen as the deadlock victim. Rerun the transaction.",
                            13);
        return SqlError(1222, "Lock request time out period exceeded.", 16);
    case SQLITE_LOCKED:
        return SqlError(1222, "Lock request time out period exceeded.", 16);
    case SQLITE_CONSTRAINT:
        return constraintError(ext, message, verb);
    case SQLITE_READONLY:
        return SqlError(3906, "Failed to update database because the database is read-only: " + storageProblem(db, ext),
                        16);
    case SQLITE_FULL: return SqlError(1105, "Could not allocate space: " + storageProblem(db, ext), 17);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return SqlError(824, "The database file failed a consistency check: " + storageProblem(db, ext), 16);
    case SQLITE_IOERR: return SqlError(823, "The operating system returned an error: " + storageProblem(db, ext), 16);
    case SQLITE_CANTOPEN:
    case SQLITE_PERM: return SqlError(5120, "Unable to open the physical file: " + storageProblem(db, ext), 16);
    case SQLITE_ERROR:
        // Generic errors carry their meaning only in the message text, so they are matched by
        // wording.
        return plainError(message);
    default:
        return SqlError(50000, message, 16);
    }
}

// With StatementVerb::Other, constraint messages name the verb as "statement".
SqlError sqliteError(sqlite3* db, int rc) { return sqliteError(db, rc, StatementVerb::Other); }

} // namespace banca
