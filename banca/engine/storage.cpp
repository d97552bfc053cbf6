/*
 * Turns SQLite failures on the database files into operator messages that name the file and a
 * remedy, and runs the checks and the copy built on them. openExisting opens a file read-write
 * without creating it, after refusing a zero-length file; runCheck runs quick_check or
 * integrity_check on that connection and collects the rows that are not 'ok'. checkIntegrity and
 * verifyDatabaseAtStart use this pair. backupDatabase copies through SQLite's online backup into
 * dest plus '.part', checks the copy and renames it. storageProblem maps a result code by its
 * primary part to a message, and cannotOpen narrows a failed open down by looking at the file
 * system.
 */
#include "banca/engine/storage.h"

#include "banca/engine/sqlserver.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

namespace banca {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRestore =
    "restore the latest backup (see \"Backup and restore\" in the README); `zentavo-banca check` lists the damage";

// sqlite3_close_v2 defers the actual close while statements of the handle remain unfinalized.
struct Closer {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

// A bare file name has an empty parent, so '.' is named instead. Example: 'DB.sqlite' gives '.',
// '/data/DB.sqlite' gives '/data'.
std::string folderOf(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

std::string nameOf(const std::string& path) { return fs::path(path).filename().string(); }

bool writable(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

// The errno values that mean permission, as opposed to a missing file or a failing disk.
bool deniedErrno(int e) { return e == EACCES || e == EPERM || e == EROFS; }

std::string readOnlyAdvice(const std::string& path) {
    const std::string name = nameOf(path);
    return "Give the user running zentavo-banca write permission on the file, on its folder " + folderOf(path) +
           " and on " + name + "-wal and " + name + "-shm beside it (the server writes its journal there), then "
           "start the server again.";
}

// Tries causes in order and the first match wins: the path is a folder, its folder is missing, the
// file is missing, writing is denied, else a general message with strerror when an errno is known.
// File system queries that fail count as false through ec.
std::string cannotOpen(const std::string& path, int systemErrno) {
    std::error_code ec;
    const std::string folder = folderOf(path);
    if (fs::is_directory(path, ec))
        return path + " is a folder, not a database file. Move it away and put the database file there (restore "
                      "the latest backup, see \"Backup and restore\" in the README), then start the server again.";
    if (!fs::is_directory(folder, ec))
        return "the folder " + folder + " of " + path + " does not exist. Create it, or start the server with the "
               "right --data folder.";
    if (!fs::exists(path, ec))
        return "there is no database file " + path + ". Restore it from the latest backup (see \"Backup and "
               "restore\" in the README), or start the server with the right --data folder.";
    if (deniedErrno(systemErrno) || !writable(folder) || !writable(path))
        return "cannot open " + path + " for writing: the file or its folder " + folder + " is read-only. " +
               readOnlyAdvice(path);
    return "cannot open " + path + (systemErrno ? std::string(": ") + std::strerror(systemErrno) : std::string()) +
           ". Check that it is a database file of the server and that the user running zentavo-banca may read and "
           "write it and its folder " + folder + ".";
}

std::string damaged(const std::string& path, const std::vector<std::string>& problems) {
    std::string listed;
    // At most three problems are listed. Example: five problems give the first three followed by
    // '; ...'.
    for (std::size_t i = 0; i < problems.size() && i < 3; ++i) listed += (i ? "; " : "") + problems[i];
    if (problems.size() > 3) listed += "; ...";
    return path + " is damaged (" + listed + "). Stop the server, keep the damaged file aside and " + kRestore + ".";
}

// quick_check or integrity_check on an open connection: the problems found.
std::vector<std::string> runCheck(sqlite3* db, const std::string& path, IntegrityCheck how) {
    const char* sql = how == IntegrityCheck::Quick ? "PRAGMA quick_check(20)" : "PRAGMA integrity_check(100)";
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw, sqlite3_finalize);
    if (rc != SQLITE_OK) {
        const int code = sqlite3_extended_errcode(db);
        // A prepare that fails with a corruption code is reported as damage; any other code gets
        // storageProblem's message.
        if ((code & 0xff) == SQLITE_CORRUPT) throw StorageError(damaged(path, {sqlite3_errmsg(db)}));
        throw StorageError(storageProblem(path, code, sqlite3_system_errno(db)));
    }
    std::vector<std::string> problems;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
        const std::string line = text ? text : "";
        // A sound database yields a single 'ok' row; every other row is one problem.
        if (line != "ok") problems.push_back(line);
    }
    if (rc != SQLITE_DONE) {
        const int code = sqlite3_extended_errcode(db);
        // A failure that is not about the file or the disk is passed on with SQLite's message
        // alone.
        if (!isStorageCode(code)) throw StorageError(path + ": " + sqlite3_errmsg(db));
        // So damaged that the check itself stops: say what it met.
        if ((code & 0xff) == SQLITE_CORRUPT) throw StorageError(damaged(path, {sqlite3_errmsg(db)}));
        throw StorageError(storageProblem(path, code, sqlite3_system_errno(db)));
    }
    return problems;
}

// Opens an existing database file for reading and writing, never creating it.
Connection openExisting(const std::string& path) {
    std::error_code ec;
    // Checked before opening so a missing file gets the missing-file wording, through cannotOpen
    // with ENOENT.
    if (!fs::exists(path, ec)) throw StorageError(cannotOpen(path, ENOENT));
    refuseEmptyDatabase(path);
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
    Connection db(raw);
    // sqlite3_open_v2 can hand back a handle even when it fails; Connection owns it, so it is
    // closed when the exception leaves.
    if (rc != SQLITE_OK) throw StorageError(storageProblem(path, rc, raw ? sqlite3_system_errno(raw) : 0));
    // Waits up to 10 seconds for a lock held by a running server before giving up.
    sqlite3_busy_timeout(db.get(), 10000);
    static Clock clock; // getdate() is never called by the checks
    // Registered so the checks have the SQLSERVER collation and functions the schema may name.
    registerSqlServerFunctions(db.get(), clock);
    return db;
}

} // namespace

bool isStorageCode(int rc) {
    // Masks to the primary code, so extended codes such as an I/O write error count as well.
    switch (rc & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_FULL:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_PERM: return true;
    default: return false;
    }
}

std::string storageProblem(const std::string& path, int rc, int systemErrno) {
    const std::string folder = folderOf(path);
    switch (rc & 0xff) {
    case SQLITE_READONLY:
        return "cannot write " + path + ": the file or its folder " + folder + " is read-only, so no change can be "
               "saved. " + readOnlyAdvice(path);
    case SQLITE_FULL:
        return "cannot write " + path + ": the disk is full. The change that failed was not saved. Free space on the "
               "disk that holds " + folder + ", then try again.";
    case SQLITE_CORRUPT:
        return path + " is damaged. Stop the server, keep the damaged file aside and " + kRestore + ".";
    case SQLITE_NOTADB:
        return path + " is not a database file of the server (or its first page is damaged). If it was put there by "
               "mistake, move it away; otherwise " + kRestore + ".";
    case SQLITE_CANTOPEN: return cannotOpen(path, systemErrno);
    case SQLITE_PERM: return "access to " + path + " was refused. " + readOnlyAdvice(path);
    case SQLITE_IOERR:
        // An I/O error whose errno means no space or quota reads as a full disk, and one meaning
        // permission reads as read-only. Each recursion passes errno 0 and hits a non-IOERR case,
        // so it ends.
        if (systemErrno == ENOSPC || systemErrno == EDQUOT) return storageProblem(path, SQLITE_FULL, 0);
        if (deniedErrno(systemErrno)) return storageProblem(path, SQLITE_READONLY, 0);
        return "input/output error on " + path + " (" + sqlite3_errstr(rc) +
               (systemErrno ? std::string(", ") + std::strerror(systemErrno) : std::string()) +
               "): the disk or its file system failed. The change that failed was not saved. Check the disk (the "
               "system log, free space), then try again.";
    default: return path + ": " + sqlite3_errstr(rc);
    }
}

std::string storageProblem(sqlite3* db, int rc) {
    // An in-memory or temporary database has an empty file name and is called 'the database'.
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    const std::string path = file && *file ? file : "the database";
    return storageProblem(path, rc, db ? sqlite3_system_errno(db) : 0);
}

void prepareDataFolder(const std::string& dir) {
    std::error_code ec;
    // A path that exists but is not a folder is refused before any attempt to create it.
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec))
        throw StorageError("the data folder " + dir + " is not a folder. Start the server with --data naming a "
                           "folder (it is created when missing).");
    // create_directories also makes missing parent folders; ec carries the reason into the
    // message.
    if (!fs::exists(dir, ec) && !fs::create_directories(dir, ec))
        throw StorageError("cannot create the data folder " + dir + ": " + ec.message() +
                           ". Create it, or start the server with --data naming a folder its user may write in.");
    if (!writable(dir))
        throw StorageError("the data folder " + dir + " is read-only: the server writes its database files and "
                           "their journals (<NAME>.sqlite-wal, <NAME>.sqlite-shm) there. Give the user running "
                           "zentavo-banca write permission on it, then start the server again.");
}

void refuseEmptyDatabase(const std::string& path) {
    std::error_code ec;
    // Only an existing regular file of exactly zero bytes; !ec keeps a failed size query from
    // counting as empty.
    if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == 0 && !ec)
        throw StorageError(path + " is empty (0 bytes): it holds no database. If the house's data were in it, "
                                  "restore the latest backup (see \"Backup and restore\" in the README); to start "
                                  "with a new, empty database, delete the file and start the server again.");
}

std::vector<std::string> checkIntegrity(const std::string& path, IntegrityCheck how) {
    // The connection stays open through runCheck and closes when db leaves scope.
    const Connection db = openExisting(path);
    return runCheck(db.get(), path, how);
}

void verifyDatabaseAtStart(const std::string& path) {
    const Connection db = openExisting(path);
    // SQLite opens a file it may not write read-only without a word; say so now, not at the first sale.
    if (sqlite3_db_readonly(db.get(), "main") == 1) throw StorageError(storageProblem(path, SQLITE_READONLY, 0));
    // Only the quick check runs at start; any problem row stops the start, with up to three
    // problems listed.
    const std::vector<std::string> problems = runCheck(db.get(), path, IntegrityCheck::Quick);
    if (!problems.empty()) throw StorageError(damaged(path, problems));
}

void backupDatabase(const std::string& source, const std::string& dest) {
    std::error_code ec;
    // An existing dest is refused, so an earlier backup is never overwritten.
    if (fs::exists(dest, ec))
        throw StorageError(dest + " exists already. Give the backup a new or empty folder (for example one named "
                                  "after the date).");
    const Connection from = openExisting(source);
    const std::string part = dest + ".part";
    // A '.part' left by an earlier failed backup is removed so the copy starts from a new file.
    fs::remove(part, ec);
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(part.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                             nullptr);
    Connection to(raw);
    // Closes the partial copy, deletes it, then throws. Every failure after the open goes through
    // it; the first argument is the connection whose error is read, source or copy.
    auto fail = [&](sqlite3* db, const std::string& file, int code) {
        const std::string message = isStorageCode(code) ? storageProblem(file, code, sqlite3_system_errno(db))
                                                        : file + ": " + sqlite3_errmsg(db);
        to.reset();
        fs::remove(part, ec);
        throw StorageError("backup of " + source + " failed: " + message);
    };
    if (rc != SQLITE_OK) fail(raw, part, rc);
    {
        sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
        if (!backup) fail(to.get(), part, sqlite3_extended_errcode(to.get()));
        // Every page in one step: one read transaction on the source, so the copy is one moment
        // of it; writers of a database in WAL mode go on meanwhile.
        do {
            rc = sqlite3_backup_step(backup, -1);
            // Busy or locked: wait 20 ms and step again. SQLITE_OK also loops, since pages remain;
            // the loop ends at SQLITE_DONE or any other error.
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
        sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE) {
            const int code = sqlite3_extended_errcode(to.get());
            // The copy is blamed only when its error is a storage code; otherwise the source's
            // error is reported, since fail throws and the second call runs only then.
            if (isStorageCode(code)) fail(to.get(), part, code);
            fail(from.get(), source, sqlite3_extended_errcode(from.get()));
        }
    }
    // The copy stands alone: no journal files beside it.
    rc = sqlite3_exec(to.get(), "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(to.get(), part, sqlite3_extended_errcode(to.get()));
    // Closed before checking, so the check opens the finished file.
    to.reset();
    const std::vector<std::string> problems = checkIntegrity(part, IntegrityCheck::Quick);
    if (!problems.empty()) {
        fs::remove(part, ec);
        throw StorageError("backup of " + source + " failed: the copy does not check: " + problems.front());
    }
    // Renamed only after the check passes, so dest only ever appears as a checked copy.
    fs::rename(part, dest, ec);
    if (ec) {
        fs::remove(part, ec);
        throw StorageError("backup of " + source + " failed: cannot name the copy " + dest + ": " + ec.message());
    }
}

std::vector<std::string> databaseFiles(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code ec;
    // A folder that cannot be read gives an empty list, because ec takes the error.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const fs::path& p = entry.path();
        // The '-wal' and '-shm' journals beside each file have other extensions and are left out.
        if (p.extension() == ".sqlite" && !p.stem().empty() && entry.is_regular_file(ec)) files.push_back(p.string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace banca
