#pragma once
// SQL Server behaviour on a SQLite connection: text comparison, the few built-in functions
// statements use, dates, and the error an SQLite failure becomes.

#include "banca/engine/engine.h"

#include <optional>
#include <string>
#include <string_view>

namespace banca {

// SQL Server's default text comparison: case-insensitive (ASCII and Latin-1: á = Á, ñ = Ñ),
// accent-sensitive, trailing blanks ignored. Compares UTF-8; bytes that are not valid UTF-8
// count as Latin-1 characters.
int compareSqlServerText(std::string_view a, std::string_view b);

// Registers the SQLSERVER collation and the functions len(x) (characters without trailing
// blanks) and getdate() (the server clock as 'yyyy-mm-dd hh:mm:ss.mmm').
void registerSqlServerFunctions(sqlite3* db, Clock& clock);

// "yyyy-mm-dd", "yyyy-mm-dd hh:mm[:ss[.fff]]" (or with 'T').
std::optional<DateTime> parseDateTime(std::string_view text);
std::string formatDateTime(const DateTime& t); // yyyy-mm-dd hh:mm:ss.mmm

// What the failing statement was doing, for the wording of constraint errors.
enum class StatementVerb { Other, Insert, Update, Delete };
SqlError sqliteError(sqlite3* db, int rc, StatementVerb verb);

} // namespace banca
