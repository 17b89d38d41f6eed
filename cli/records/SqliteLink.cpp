#include "SqliteLink.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Makes the records' folder (0700: the records name every unit made) and the file (0600) when
// they are missing; an existing file keeps its mode (a line may share it on purpose).
bool MakePrivate(const std::string& path, SSqlError& error) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty() && !std::filesystem::exists(folder)) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec || chmod(folder.c_str(), 0700) != 0) {
            error = {SQL_READ_ONLY, "cannot create the folder " + folder.string() + ": " +
                                        (ec ? ec.message() : std::string(std::strerror(errno)))};
            return false;
        }
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    if (errno == EEXIST) return true;
    error = {errno == ENOSPC ? SQL_FULL : SQL_READ_ONLY, std::strerror(errno)};
    return false;
}

bool IsBusy(int rc) {
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}
} // namespace

CSqliteLink::~CSqliteLink() {
    if (db) sqlite3_close(db);
}

void CSqliteLink::Fail(int rc, SSqlError& error) const {
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: error.fault = SQL_BUSY; break;
    case SQLITE_FULL: error.fault = SQL_FULL; break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN: error.fault = SQL_READ_ONLY; break;
    default: error.fault = SQL_OTHER;
    }
    error.text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

bool CSqliteLink::Open(const std::string& path, bool readOnly, int busy, SSqlError& error) {
    busyMs = busy;
    if (readOnly) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) {
            error = {SQL_OTHER, std::strerror(errno)};
            return false;
        }
    } else if (!MakePrivate(path, error)) {
        return false;
    }
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_FULLMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        Fail(rc, error);
        return false;
    }
    sqlite3_extended_result_codes(db, 0);
    sqlite3_busy_timeout(db, busyMs);
    return true;
}

bool CSqliteLink::HoldsForeignTables(bool& foreign, SSqlError& error) {
    SqlRows rows;
    if (!Exec("SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'", {}, &rows, error)) return false;
    foreign = !rows.empty() && rows[0][0] != "0";
    return true;
}

bool CSqliteLink::PrepareForWriting(SSqlError& error) {
    // WAL with synchronous NORMAL: a commit is not flushed to the disk on its own (the slots would
    // queue on each other's fsync); a crash of the program loses nothing, a power cut at most the
    // last commits before the next checkpoint, and never corrupts the file. The switch to WAL
    // takes the file alone and is not covered by the busy handler: a station starting beside
    // another one tries again until the busy time-out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyMs);
    for (;;) {
        const int wal = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
        if (wal == SQLITE_OK) return true;
        if (!IsBusy(wal) || std::chrono::steady_clock::now() > deadline) {
            Fail(wal, error);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool CSqliteLink::Exec(const std::string& sql, const std::vector<std::string>& params, SqlRows* rows,
                       SSqlError& error) {
    const char* tail = sql.c_str();
    const char* end = tail + sql.size();
    bool first = true;
    while (tail < end) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, tail, int(end - tail), &stmt, &tail);
        if (rc != SQLITE_OK) {
            Fail(rc, error);
            return false;
        }
        if (!stmt) break; // white space or a comment at the end
        if (first)
            for (size_t i = 0; i < params.size(); ++i) {
                const int index = sqlite3_bind_parameter_index(stmt, ("$" + std::to_string(i + 1)).c_str());
                if (index > 0) sqlite3_bind_text(stmt, index, params[i].data(), int(params[i].size()), SQLITE_TRANSIENT);
            }
        first = false;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (!rows) continue;
            SqlRow row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                row.emplace_back(t ? t : "");
            }
            rows->push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) {
            Fail(rc, error);
            sqlite3_finalize(stmt);
            return false;
        }
        sqlite3_finalize(stmt);
    }
    return true;
}

bool CSqliteLink::SchemaVersion(int& version, SSqlError& error) {
    SqlRows rows;
    if (!Exec("PRAGMA user_version", {}, &rows, error)) return false;
    version = rows.empty() ? 0 : std::atoi(rows[0][0].c_str());
    return true;
}

bool CSqliteLink::SetSchemaVersion(int version, SSqlError& error) {
    return Exec("PRAGMA user_version=" + std::to_string(version), error);
}
