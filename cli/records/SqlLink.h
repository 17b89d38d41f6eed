#pragma once

#include <string>
#include <vector>

// What went wrong with a statement, in the terms an operator acts on.
enum ESqlFault {
    SQL_OK,
    SQL_BUSY,      // another writer holds the database longer than the busy time-out
    SQL_FULL,      // the disk or the quota is full
    SQL_READ_ONLY, // the file, the folder or the database user may not write
    SQL_LOST,      // the server went away
    SQL_OTHER,
};

struct SSqlError {
    ESqlFault fault = SQL_OK;
    std::string text; // the database's own words
};

using SqlRow = std::vector<std::string>; // NULL reads as ""
using SqlRows = std::vector<SqlRow>;

// One connection to the records database: the statements of the records are written once, with
// $1, $2, ... parameters (each first used in that order), and run on SQLite or PostgreSQL.
class ISqlLink {
  public:
    virtual ~ISqlLink() = default;
    virtual bool Exec(const std::string& sql, const std::vector<std::string>& params, SqlRows* rows,
                      SSqlError& error) = 0;
    bool Exec(const std::string& sql, SSqlError& error) { return Exec(sql, {}, nullptr, error); }
    // A write transaction that holds the database's write lock from its start (so two stations
    // never both read a counter before either writes it).
    virtual bool BeginWrite(SSqlError& error) = 0;
    // Readies a database that passed its version check for a station's writes.
    virtual bool PrepareForWriting(SSqlError&) { return true; }
    // The lock of the schema's migrations, taken before their transaction and given up after it
    // (so the transaction sees what the station before it committed).
    virtual bool LockSchema(SSqlError& error) = 0;
    virtual void UnlockSchema() {}
    // The schema version the database holds; 0 when it holds none of ours.
    virtual bool SchemaVersion(int& version, SSqlError& error) = 0;
    virtual bool SetSchemaVersion(int version, SSqlError& error) = 0;
    // The dialect's words: an identity primary key, " FOR UPDATE" for a row read before its write.
    virtual const char* IdentityKey() const = 0;
    virtual const char* ForUpdate() const = 0;
    virtual const char* Position() const = 0; // instr / strpos
    void Rollback() {
        SSqlError ignored;
        Exec("ROLLBACK", ignored);
    }
};
