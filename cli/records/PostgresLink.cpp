/*
 * Runs the records' statements on PostgreSQL through libpq. Open connects with a ten-second
 * time-out and drops server notices. It then sets the session's lock wait, the UTC time zone and,
 * for readers, read-only transactions. Exec turns each result into rows of strings, or into an
 * SSqlError whose fault comes from the SQLSTATE. Migrations across stations are serialised by one
 * advisory lock, and the schema version is kept as a single row of calyra_schema.
 */
#include "PostgresLink.h"

#include <libpq-fe.h>

#include <cstdlib>

namespace {
// The lock on the schema's migrations: any number, the same for every station.
constexpr const char* kSchemaLock = "SELECT pg_advisory_lock(7283001)";
// pg_advisory_lock is a session lock: it waits while another station migrates, and it stays held
// until this unlock or until the connection ends.
constexpr const char* kSchemaUnlock = "SELECT pg_advisory_unlock(7283001)";

std::string Trimmed(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// Read-only transaction and missing privilege map to read-only, disk full and configuration limit
// to full, and lock time-out, serialization failure, deadlock and cancel to busy. Any code of
// class 08 or starting with 57P counts as lost.
ESqlFault FaultOf(const std::string& state) {
    if (state == "25006" || state == "42501") return SQL_READ_ONLY;
    if (state == "53100" || state == "53400") return SQL_FULL;
    if (state == "55P03" || state == "40001" || state == "40P01" || state == "57014") return SQL_BUSY;
    if (state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0) return SQL_LOST;
    return SQL_OTHER;
}
} // namespace

CPostgresLink::~CPostgresLink() {
    if (conn) PQfinish(conn);
}

bool CPostgresLink::Open(const std::string& address, bool readOnly, int waitMs, SSqlError& error) {
    // The address is expanded in place of dbname and overrides the defaults before it.
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"10", "calyra-cli", address.c_str(), nullptr};
    // The last argument makes libpq parse dbname as a connection string or URI, so a
    // connect_timeout in the address replaces the 10 seconds.
    conn = PQconnectdbParams(keys, values, 1);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        error = {SQL_LOST, conn ? Trimmed(PQerrorMessage(conn)) : "out of memory"};
        return false;
    }
    // Notices, such as those of CREATE TABLE IF NOT EXISTS, are dropped rather than printed on
    // standard error.
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    // A lock another station holds longer than this fails the statement instead of freezing the
    // slot; the same wait as SQLite's busy time-out.
    std::string setup = "SET lock_timeout = " + std::to_string(waitMs) + "; SET TIME ZONE 'UTC';";
    if (readOnly) setup += "SET default_transaction_read_only = on;";
    return Exec(setup, error);
}

bool CPostgresLink::Exec(const std::string& sql, const std::vector<std::string>& params, SqlRows* rows,
                         SSqlError& error) {
    std::vector<const char*> values;
    for (const std::string& p : params)
        values.push_back(p.c_str());
    // PQexec is taken when there are no parameters because it accepts several statements in one
    // string. PQexecParams runs one statement and sends the parameters as text, with their types
    // left to the server.
    PGresult* result = params.empty() ? PQexec(conn, sql.c_str())
                                      : PQexecParams(conn, sql.c_str(), int(values.size()), nullptr,
                                                     values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        // A dropped connection is SQL_LOST whatever the SQLSTATE says.
        error.fault = PQstatus(conn) != CONNECTION_OK ? SQL_LOST : FaultOf(state ? state : "");
        error.text = Trimmed(result ? PQresultErrorMessage(result) : PQerrorMessage(conn));
        if (error.text.empty()) error.text = Trimmed(PQerrorMessage(conn));
        PQclear(result);
        return false;
    }
    if (rows)
        for (int r = 0; r < PQntuples(result); ++r) {
            SqlRow row;
            for (int c = 0; c < PQnfields(result); ++c)
                row.emplace_back(PQgetvalue(result, r, c));
            rows->push_back(std::move(row));
        }
    PQclear(result);
    return true;
}

bool CPostgresLink::LockSchema(SSqlError& error) {
    return Exec(kSchemaLock, error);
}

void CPostgresLink::UnlockSchema() {
    SSqlError ignored;
    Exec(kSchemaUnlock, ignored);
}

bool CPostgresLink::SchemaVersion(int& version, SSqlError& error) {
    SqlRows rows;
    if (!Exec("SELECT to_regclass('calyra_schema') IS NOT NULL", {}, &rows, error)) return false;
    version = 0;
    // to_regclass is NULL for a missing table and reads as "", so only "t" means that
    // calyra_schema exists.
    if (rows.empty() || rows[0][0] != "t") return true;
    rows.clear();
    if (!Exec("SELECT max(version) FROM calyra_schema", {}, &rows, error)) return false;
    // max over an empty table is NULL, which reads as "" and becomes 0.
    if (!rows.empty()) version = std::atoi(rows[0][0].c_str());
    return true;
}

bool CPostgresLink::SetSchemaVersion(int version, SSqlError& error) {
    // The version is written into the text so that the three statements run through PQexec; the
    // DELETE keeps a single row.
    return Exec("CREATE TABLE IF NOT EXISTS calyra_schema (version INTEGER NOT NULL);"
                "DELETE FROM calyra_schema; INSERT INTO calyra_schema VALUES (" +
                    std::to_string(version) + ");",
                error);
}
