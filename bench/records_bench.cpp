// Time per unit of the values' allocation with a range of 65,000 values 0 %, 50 % and 99 % used,
// side by side in one run: the allocation before (one insert attempt per value from the range's
// start, in the first versions' table) and now (a cursor and a pool), on an SQLite file and, with
// CALYRA_TEST_PG set (scripts/with-postgres.sh build/bin/records_bench), on PostgreSQL.
// A unit is what a slot does with the records: take a value, mark it written, record the unit.
// Usage: records_bench [units per measurement]
#include "Recipe.h"
#include "StationRecords.h"
#include "records/PostgresLink.h"
#include "records/SqliteLink.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kRange = 65000;

void Check(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "records_bench: %s\n", what.c_str());
    std::exit(1);
}

SUnitRecord Unit(int i, const std::string& value) {
    SUnitRecord r;
    r.time = CStationRecords::UtcNow();
    r.station = "bench";
    r.port = "COM1";
    r.mac = "00124B00BE" + std::to_string(100000 + i);
    r.result = "passed";
    r.unitValues = "NID=" + value;
    return r;
}

// The allocation as the first versions did it: values keyed by the rule's text, the first value
// of the range that no row holds found by trying to insert each in turn.
double OldSqlite(const std::string& path, int used, int units) {
    std::filesystem::remove(path);
    CSqliteLink db;
    SSqlError e;
    Check(db.Open(path, false, 10000, e) && db.PrepareForWriting(e), e.text);
    Check(db.Exec("CREATE TABLE units (id INTEGER PRIMARY KEY, time TEXT NOT NULL, mac TEXT NOT NULL);"
                  "CREATE TABLE allocations (rule TEXT NOT NULL, value TEXT NOT NULL, holder TEXT NOT NULL, "
                  "unit INTEGER, PRIMARY KEY (rule, value));",
                  e),
          e.text);
    Check(db.Exec("BEGIN", e), e.text);
    for (int v = 0; v < used; ++v)
        Check(db.Exec("INSERT INTO allocations VALUES ('NID=counter:1-65000', $1, '', 1)", {std::to_string(1 + v)},
                      nullptr, e),
              e.text);
    Check(db.Exec("COMMIT", e), e.text);
    const auto start = Clock::now();
    for (int u = 0; u < units; ++u) {
        std::string got;
        for (int v = 1; v <= kRange && got.empty(); ++v) {
            SqlRows rows;
            Check(db.Exec("INSERT OR IGNORE INTO allocations VALUES ('NID=counter:1-65000', $1, 'bench/COM1', NULL) "
                          "RETURNING value",
                          {std::to_string(v)}, &rows, e),
                  e.text);
            if (!rows.empty()) got = rows[0][0];
        }
        Check(!got.empty(), "range used up");
        Check(db.Exec("BEGIN IMMEDIATE", e) &&
                  db.Exec("INSERT INTO units (time, mac) VALUES ($1, $2)", {CStationRecords::UtcNow(), "m"}, nullptr, e) &&
                  db.Exec("UPDATE allocations SET unit = last_insert_rowid(), holder = '' WHERE holder = 'bench/COM1' "
                          "AND unit IS NULL",
                          e) &&
                  db.Exec("COMMIT", e),
              e.text);
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / units;
}

// Fills a link's given values as if used units had been made (the cursor where they left it).
void Fill(ISqlLink& link, int used) {
    SSqlError e;
    Check(link.Exec("BEGIN", e), e.text);
    Check(link.Exec("INSERT INTO given_values SELECT 'NID', CAST(v AS TEXT), 'F' || CAST(v AS TEXT), 'committed', '', 0, 1 "
                    "FROM (WITH RECURSIVE n(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM n WHERE v < CAST($1 AS INTEGER)) SELECT v FROM n) s",
                    {std::to_string(used)}, nullptr, e) &&
              link.Exec("INSERT INTO rule_cursors VALUES ('NID counter 1', $1)", {std::to_string(used)}, nullptr, e) &&
              link.Exec("COMMIT", e),
          e.text);
}

double Now(const std::string& address, int used, int units) {
    {
        CStationRecords made;
        std::string error;
        Check(made.Open(address, false, error), error);
    }
    SSqlError e;
    std::unique_ptr<ISqlLink> link;
    if (CStationRecords::IsServerAddress(address)) {
        auto pg = std::make_unique<CPostgresLink>();
        Check(pg->Open(address, false, 10000, e), e.text);
        link = std::move(pg);
    } else {
        auto file = std::make_unique<CSqliteLink>();
        Check(file->Open(address, false, 10000, e), e.text);
        link = std::move(file);
    }
    if (used > 0) Fill(*link, used);
    SUnitRule rule;
    for (int v = 1; v <= kRange; ++v)
        rule.candidates.push_back(std::to_string(v));
    rule.accepted.insert(rule.candidates.begin(), rule.candidates.end());
    CStationRecords records;
    std::string error;
    Check(records.Open(address, false, error), error);
    const auto start = Clock::now();
    for (int u = 0; u < units; ++u) {
        std::string value;
        const SUnitRecord unit = Unit(u, "");
        Check(records.Allocate({"NID", "NID counter 1", &rule.candidates, &rule.accepted}, unit.mac, "bench/COM1", value,
                               error) == ALLOC_OK,
              "allocation: " + error);
        SUnitRecord r = Unit(u, value);
        Check(records.MarkWritten("bench/COM1", 1, error) && records.Add(r, "bench/COM1", error), error);
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / units;
}
} // namespace

int main(int argc, char** argv) {
    const int units = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("calyra-records-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    const char* server = std::getenv("CALYRA_TEST_PG");
    std::printf("allocation per unit, range of %d values, %d units per measurement (ms per unit)\n", kRange, units);
    std::printf("%-6s %14s %14s %14s%s\n", "used", "SQLite before", "SQLite now", "ratio", server ? "     PostgreSQL" : "");
    int round = 0;
    for (int percent : {0, 50, 99}) {
        const int used = kRange * percent / 100;
        const double before = OldSqlite(dir + "/old.db", used, units);
        std::filesystem::remove(dir + "/new.db");
        const double now = Now(dir + "/new.db", used, units);
        std::string pg;
        if (server) {
            const std::string database = "records_bench_" + std::to_string(getpid()) + "_" + std::to_string(++round);
            CPostgresLink admin;
            SSqlError e;
            Check(admin.Open(server, false, 10000, e) && admin.Exec("CREATE DATABASE " + database, e), e.text);
            std::string address = server;
            address.replace(address.find("/postgres?"), 10, "/" + database + "?");
            char text[32];
            std::snprintf(text, sizeof text, "%15.2f", Now(address, used, units) * 1000);
            pg = text;
            admin.Exec("DROP DATABASE " + database + " WITH (FORCE)", e);
        }
        std::printf("%3d %%  %14.2f %14.2f %13.1fx%s\n", percent, before * 1000, now * 1000, before / now, pg.c_str());
        std::fflush(stdout);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
