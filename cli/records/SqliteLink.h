#pragma once

#include "SqlLink.h"

struct sqlite3;

// The records in an SQLite file: WAL, so readers never wait for the writer; a busy time-out, so
// several stations on one file take turns.
class CSqliteLink : public ISqlLink {
  public:
    ~CSqliteLink() override;
    // readOnly: the file must exist and is never changed. A station's file (and its folder) is
    // made private to the user when it is created.
    bool Open(const std::string& path, bool readOnly, int busyMs, SSqlError& error);
    // Switches the file to WAL (once its version was checked: a newer file is left as it is).
    bool PrepareForWriting(SSqlError& error) override;
    // Tables of another program in a file that holds none of ours.
    bool HoldsForeignTables(bool& foreign, SSqlError& error);

    bool Exec(const std::string& sql, const std::vector<std::string>& params, SqlRows* rows,
              SSqlError& error) override;
    using ISqlLink::Exec;
    bool BeginWrite(SSqlError& error) override { return Exec("BEGIN IMMEDIATE", error); }
    bool LockSchema(SSqlError&) override { return true; } // BEGIN IMMEDIATE is lock enough
    bool SchemaVersion(int& version, SSqlError& error) override;
    bool SetSchemaVersion(int version, SSqlError& error) override;
    const char* IdentityKey() const override { return "INTEGER PRIMARY KEY"; }
    const char* ForUpdate() const override { return ""; }
    const char* Position() const override { return "instr"; }

  private:
    void Fail(int rc, SSqlError& error) const;
    sqlite3* db = nullptr;
    int busyMs = 10000;
};
