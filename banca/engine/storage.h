#pragma once
// The database files on disk: what an operator is told when one cannot be used, the checks at
// start and on demand, and the online copy.
//
// Every message names the file and says what to do: a read-only file or folder, a full disk,
// an empty, damaged or foreign file, a path that is a folder.

#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace banca {

// A database file that cannot be used; what() is the whole message for the operator.
struct StorageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// True for the SQLite result codes that are a condition of the file or the disk (read-only,
// full, damaged, not a database, cannot open, input/output error, permission), extended or not.
bool isStorageCode(int rc);

// The file's problem and the remedy, for a storage code rc met on the file at path;
// systemErrno is the operating system's error behind it (0 when unknown).
std::string storageProblem(const std::string& path, int rc, int systemErrno = 0);

// The same for a failure on an open connection (its main database's file, its last OS error).
std::string storageProblem(sqlite3* db, int rc);

// The data folder: created when missing; a path that is not a folder, or a folder the server
// cannot write in, throws StorageError.
void prepareDataFolder(const std::string& dir);

// An existing file of length zero is no database: it throws StorageError instead of letting
// SQLite take it for a new, empty one (the house's data would silently be replaced).
void refuseEmptyDatabase(const std::string& path);

enum class IntegrityCheck { Quick, Full };

// Opens the file (never creating it) with the SQLSERVER collation and runs SQLite's
// quick_check or integrity_check; returns the problems found, none when it is sound.
// Throws StorageError when the file cannot be opened or read at all.
std::vector<std::string> checkIntegrity(const std::string& path, IntegrityCheck how);

// At start: the file opens for writing (not read-only), its folder takes the journal files,
// and the quick check finds nothing. Throws StorageError with the message.
void verifyDatabaseAtStart(const std::string& path);

// A consistent copy of the database at source, taken while servers keep working on it
// (SQLite's online backup), written to dest, which must not exist yet. The copy is written
// under a temporary name, checked, and renamed into place.
void backupDatabase(const std::string& source, const std::string& dest);

// The database files of a data folder (<NAME>.sqlite), sorted.
std::vector<std::string> databaseFiles(const std::string& dir);

} // namespace banca
