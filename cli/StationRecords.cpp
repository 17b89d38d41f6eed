#include "StationRecords.h"

#include "CliTexts.h"
#include "Texts.h"
#include "records/PostgresLink.h"
#include "records/SqliteLink.h"

#include <cstdlib>
#include <ctime>
#include <map>

namespace {
// The migrations, in order: migration n raises a database from version n-1 to n. {id} is the
// dialect's identity key, {pos} its function that finds a text in a text.
const std::vector<std::vector<const char*>> kMigrations = {
    {R"(CREATE TABLE IF NOT EXISTS units (
        id {id},
        time TEXT NOT NULL,
        station TEXT NOT NULL,
        port TEXT NOT NULL,
        mac TEXT NOT NULL,
        firmware_before TEXT NOT NULL,
        firmware_after TEXT NOT NULL,
        params_hash TEXT NOT NULL,
        result TEXT NOT NULL,
        reason TEXT NOT NULL,
        unit_values TEXT NOT NULL))",
     R"(CREATE TABLE IF NOT EXISTS allocations (
        rule TEXT NOT NULL,
        value TEXT NOT NULL,
        holder TEXT NOT NULL,
        unit INTEGER,
        PRIMARY KEY (rule, value)))"},
    // Values unique per parameter (not per rule text), bound to the module's MAC; given-back
    // values in a pool; a cursor per rule, so a value costs the same however many were given.
    {R"(CREATE TABLE given_values (
        param TEXT NOT NULL,
        value TEXT NOT NULL,
        mac TEXT NOT NULL,
        state TEXT NOT NULL,
        holder TEXT NOT NULL,
        lease_until BIGINT NOT NULL,
        unit BIGINT NOT NULL,
        PRIMARY KEY (param, value)))",
     "CREATE INDEX given_values_mac ON given_values (param, mac)",
     "CREATE INDEX given_values_holder ON given_values (holder)",
     "CREATE INDEX given_values_lease ON given_values (state, lease_until)",
     R"(CREATE TABLE returned_values (
        param TEXT NOT NULL,
        value TEXT NOT NULL,
        PRIMARY KEY (param, value)))",
     "CREATE TABLE rule_cursors (rule TEXT PRIMARY KEY, next_index BIGINT NOT NULL)",
     "CREATE INDEX units_mac ON units (mac)",
     // A value the old keying gave twice stays with its first unit.
     R"(INSERT INTO given_values
        SELECT substr(a.rule, 1, {pos}(a.rule, '=') - 1), a.value, coalesce(u.mac, ''),
               CASE WHEN a.unit IS NULL THEN 'held' ELSE 'committed' END, a.holder, 0, coalesce(a.unit, 0)
        FROM allocations a LEFT JOIN units u ON u.id = a.unit
        WHERE {pos}(a.rule, '=') > 1 ORDER BY a.unit IS NULL, a.unit
        ON CONFLICT DO NOTHING)",
     "DROP TABLE allocations"},
};

std::string Dialect(std::string sql, const ISqlLink& link) {
    for (const auto& [word, with] : {std::pair<std::string, std::string>{"{id}", link.IdentityKey()},
                                     std::pair<std::string, std::string>{"{pos}", link.Position()}})
        for (size_t at; (at = sql.find(word)) != std::string::npos;)
            sql.replace(at, word.size(), with);
    return sql;
}

const char* kUnitColumns = "id, time, station, port, mac, firmware_before, firmware_after, params_hash, result, "
                           "reason, unit_values";

SUnitRecord UnitOf(const SqlRow& row) {
    SUnitRecord r;
    r.id = std::atoll(row[0].c_str());
    r.time = row[1];
    r.station = row[2];
    r.port = row[3];
    r.mac = row[4];
    r.firmwareBefore = row[5];
    r.firmwareAfter = row[6];
    r.paramsHash = row[7];
    r.result = row[8];
    r.reason = row[9];
    r.unitValues = row[10];
    return r;
}

std::string Number(long long n) {
    return std::to_string(n);
}
} // namespace

CStationRecords::CStationRecords() {
    if (const char* lease = std::getenv("CALYRA_RECORDS_LEASE"); lease && std::atoi(lease) > 0)
        leaseSeconds = std::atoi(lease);
    if (const char* wait = std::getenv("CALYRA_RECORDS_WAIT"); wait && std::atoi(wait) > 0) waitMs = std::atoi(wait);
}

CStationRecords::~CStationRecords() = default;

std::string CStationRecords::ChosenAddress(const std::string& option) {
    if (!option.empty()) return option;
    if (const char* env = std::getenv("CALYRA_RECORDS"); env && *env) return env;
    std::string base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/')
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = std::string(h) + "/.local/share";
    else
        base = ".";
    return base + "/calyra/stations.db";
}

bool CStationRecords::IsServerAddress(const std::string& address) {
    return address.rfind("postgresql://", 0) == 0 || address.rfind("postgres://", 0) == 0;
}

std::string CStationRecords::Shown(const std::string& address) {
    if (!IsServerAddress(address)) return address;
    // postgresql://user:secret@host/db -> postgresql://user:***@host/db
    const size_t scheme = address.find("://") + 3;
    const size_t at = address.find('@', scheme);
    const size_t colon = address.find(':', scheme);
    std::string shownAddress = address;
    if (at != std::string::npos && colon != std::string::npos && colon < at)
        shownAddress = address.substr(0, colon + 1) + "***" + address.substr(at);
    if (const size_t pw = shownAddress.find("password="); pw != std::string::npos) {
        const size_t end = shownAddress.find('&', pw);
        shownAddress = shownAddress.substr(0, pw + 9) + "***" + (end == std::string::npos ? "" : shownAddress.substr(end));
    }
    return shownAddress;
}

std::string CStationRecords::UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string CStationRecords::Problem(const SSqlError& error) const {
    std::string why;
    switch (error.fault) {
    case SQL_BUSY: why = TextPrintf(TXT_RECORDS_BUSY, error.text.c_str()); break;
    case SQL_FULL: why = TextPrintf(TXT_RECORDS_FULL, error.text.c_str()); break;
    case SQL_READ_ONLY: why = TextPrintf(TXT_RECORDS_READ_ONLY, error.text.c_str()); break;
    case SQL_LOST: why = TextPrintf(TXT_RECORDS_LOST, error.text.c_str()); break;
    default: why = error.text;
    }
    return TextPrintf(server ? TXT_RECORDS_DB_PROBLEM : TXT_RECORDS_PROBLEM, shown.c_str(), why.c_str());
}

bool CStationRecords::Open(const std::string& address, bool readOnly, std::string& error) {
    std::lock_guard g(lock);
    server = IsServerAddress(address);
    shown = Shown(address);
    SSqlError sql;
    if (server) {
        auto pg = std::make_unique<CPostgresLink>();
        if (!pg->Open(address, readOnly, waitMs, sql)) {
            error = TextPrintf(TXT_RECORDS_DB_PROBLEM, shown.c_str(), TextPrintf(TXT_RECORDS_UNREACHABLE, sql.text.c_str()).c_str());
            return false;
        }
        link = std::move(pg);
    } else {
        // A mistyped server address or a URI is never made into a file of that name.
        if (address.empty() || address.find("://") != std::string::npos || address.rfind("file:", 0) == 0 ||
            address.rfind("postgres", 0) == 0) {
            error = TextPrintf(TXT_RECORDS_NOT_A_FILE, address.c_str());
            return false;
        }
        auto file = std::make_unique<CSqliteLink>();
        if (!file->Open(address, readOnly, waitMs, sql)) {
            error = Problem(sql);
            return false;
        }
        // Version and tables read in one transaction: a station making its tables beside this one
        // is seen with both or with neither.
        int version = 0;
        bool foreign = false;
        if (file->Exec("BEGIN", sql) && file->SchemaVersion(version, sql) && version == 0 &&
            file->HoldsForeignTables(foreign, sql) && foreign) {
            file->Rollback();
            error = TextPrintf(TXT_RECORDS_PROBLEM, shown.c_str(), Text(TXT_RECORDS_FOREIGN).c_str());
            return false;
        }
        file->Rollback();
        if (sql.fault != SQL_OK) {
            error = Problem(sql);
            return false;
        }
        link = std::move(file);
    }
    int version = 0;
    if (!link->SchemaVersion(version, sql)) {
        error = Problem(sql);
        return false;
    }
    if (version > kSchemaVersion) {
        sql.text = TextPrintf(TXT_RECORDS_NEWER, version, kSchemaVersion);
        error = Problem(sql);
        return false;
    }
    if (readOnly) {
        if (version == 0) {
            sql.text = Text(TXT_RECORDS_NONE);
            error = Problem(sql);
            return false;
        }
        return true;
    }
    if (!link->PrepareForWriting(sql) || (version < kSchemaVersion && !Migrate(version, sql))) {
        error = Problem(sql);
        return false;
    }
    return true;
}

bool CStationRecords::Migrate(int from, SSqlError& error) {
    if (!link->LockSchema(error)) return false;
    int version = from;
    // Another station may have raised it meanwhile: the version is read again under the lock.
    bool ok = link->BeginWrite(error) && link->SchemaVersion(version, error);
    if (ok && version > kSchemaVersion) {
        error = {SQL_OTHER, TextPrintf(TXT_RECORDS_NEWER, version, kSchemaVersion)};
        ok = false;
    }
    for (int next = version + 1; ok && next <= kSchemaVersion; ++next)
        for (const char* statement : kMigrations[size_t(next - 1)])
            if (!(ok = link->Exec(Dialect(statement, *link), error))) break;
    if (ok && version < kSchemaVersion) ok = link->SetSchemaVersion(kSchemaVersion, error);
    ok = ok && link->Exec("COMMIT", error);
    if (!ok) link->Rollback();
    link->UnlockSchema();
    return ok;
}

bool CStationRecords::TakeFromPool(const SValueSource& source, const std::string& mac, const std::string& holder,
                                   long long lease, std::string& value, SSqlError& error) {
    SqlRows pool;
    if (!link->Exec("SELECT value FROM returned_values WHERE param = $1 ORDER BY value", {source.param}, &pool, error))
        return false;
    for (const SqlRow& row : pool) {
        if (!source.accepted->count(row[0])) continue;
        SqlRows taken;
        if (!link->Exec("DELETE FROM returned_values WHERE param = $1 AND value = $2 RETURNING value",
                        {source.param, row[0]}, &taken, error))
            return false;
        if (taken.empty()) continue;
        taken.clear();
        if (!link->Exec("INSERT INTO given_values VALUES ($1, $2, $3, 'held', $4, $5, 0) ON CONFLICT DO NOTHING "
                        "RETURNING value",
                        {source.param, row[0], mac, holder, Number(lease)}, &taken, error))
            return false;
        if (!taken.empty()) {
            value = row[0];
            return true;
        }
    }
    return true;
}

EAllocation CStationRecords::Allocate(const SValueSource& source, const std::string& mac, const std::string& holder,
                                      std::string& value, std::string& error) {
    std::lock_guard g(lock);
    value.clear();
    const long long now = std::time(nullptr), lease = now + leaseSeconds;
    SSqlError sql;
    const auto fail = [&] {
        link->Rollback();
        error = Problem(sql);
        return ALLOC_ERROR;
    };
    if (!link->BeginWrite(sql)) return fail();
    SqlRows rows;
    // The module had a value before: it gets it again.
    if (!mac.empty()) {
        if (!link->Exec("SELECT value FROM given_values WHERE param = $1 AND mac = $2", {source.param, mac}, &rows, sql))
            return fail();
        if (!rows.empty()) {
            value = rows[0][0];
            if (!link->Exec("UPDATE given_values SET holder = $1, lease_until = $2 WHERE param = $3 AND value = $4",
                            {holder, Number(lease), source.param, value}, nullptr, sql) ||
                !link->Exec("COMMIT", sql))
                return fail();
            return ALLOC_OK;
        }
    }
    // Values held past their lease by a station that stopped are given back first.
    if (!GiveBackHeld("param = $1 AND state = 'held' AND lease_until < $2", {source.param, Number(now)}, sql) ||
        !TakeFromPool(source, mac, holder, lease, value, sql))
        return fail();
    if (value.empty()) {
        rows.clear();
        if (!link->Exec("INSERT INTO rule_cursors VALUES ($1, 0) ON CONFLICT DO NOTHING", {source.cursor}, nullptr, sql) ||
            !link->Exec(std::string("SELECT next_index FROM rule_cursors WHERE rule = $1") + link->ForUpdate(),
                        {source.cursor}, &rows, sql) ||
            rows.empty())
            return fail();
        // A value another rule of the parameter gave is passed over, once: the cursor moves on.
        size_t next = size_t(std::atoll(rows[0][0].c_str()));
        for (; next < source.values->size() && value.empty(); ++next) {
            SqlRows taken;
            const std::string& candidate = (*source.values)[next];
            if (!link->Exec("INSERT INTO given_values VALUES ($1, $2, $3, 'held', $4, $5, 0) ON CONFLICT DO NOTHING "
                            "RETURNING value",
                            {source.param, candidate, mac, holder, Number(lease)}, &taken, sql))
                return fail();
            if (!taken.empty()) value = candidate;
        }
        if (!link->Exec("UPDATE rule_cursors SET next_index = $1 WHERE rule = $2", {Number((long long)next), source.cursor},
                        nullptr, sql))
            return fail();
    }
    if (!link->Exec("COMMIT", sql)) return fail();
    return value.empty() ? ALLOC_EXHAUSTED : ALLOC_OK;
}

bool CStationRecords::GiveBackHeld(const std::string& where, const std::vector<std::string>& params, SSqlError& error) {
    return link->Exec("INSERT INTO returned_values SELECT param, value FROM given_values WHERE " + where +
                          " ON CONFLICT DO NOTHING",
                      params, nullptr, error) &&
           link->Exec("DELETE FROM given_values WHERE " + where, params, nullptr, error);
}

bool CStationRecords::MarkWritten(const std::string& holder, size_t count, std::string& error, bool* takenBack) {
    std::lock_guard g(lock);
    SSqlError sql;
    SqlRows rows;
    bool ok = link->BeginWrite(sql) &&
              link->Exec("UPDATE given_values SET state = 'written', lease_until = 0 WHERE holder = $1 AND state = 'held'",
                         {holder}, nullptr, sql) &&
              link->Exec("SELECT count(*) FROM given_values WHERE holder = $1", {holder}, &rows, sql);
    if (ok && (rows.empty() || std::atoll(rows[0][0].c_str()) != (long long)count)) {
        link->Rollback();
        error = Text(TXT_VALUES_TAKEN_BACK);
        if (takenBack) *takenBack = true;
        return false;
    }
    if (ok && link->Exec("COMMIT", sql)) return true;
    link->Rollback();
    error = Problem(sql);
    return false;
}

bool CStationRecords::Release(const std::string& holder, std::string& error) {
    std::lock_guard g(lock);
    SSqlError sql;
    if (link->BeginWrite(sql) && GiveBackHeld("holder = $1 AND state = 'held'", {holder}, sql) &&
        link->Exec("UPDATE given_values SET holder = '' WHERE holder = $1", {holder}, nullptr, sql) &&
        link->Exec("COMMIT", sql))
        return true;
    link->Rollback();
    error = Problem(sql);
    return false;
}

bool CStationRecords::InsertUnit(SUnitRecord& r, SSqlError& error) {
    SqlRows rows;
    if (!link->Exec("INSERT INTO units (time, station, port, mac, firmware_before, firmware_after, params_hash, result, "
                    "reason, unit_values) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) RETURNING id",
                    {r.time, r.station, r.port, r.mac, r.firmwareBefore, r.firmwareAfter, r.paramsHash, r.result,
                     r.reason, r.unitValues},
                    &rows, error))
        return false;
    r.id = rows.empty() ? 0 : std::atoll(rows[0][0].c_str());
    return true;
}

bool CStationRecords::Add(SUnitRecord& r, const std::string& holder, std::string& error) {
    std::lock_guard g(lock);
    SSqlError sql;
    const bool passed = r.result == "passed";
    bool ok = link->BeginWrite(sql) && InsertUnit(r, sql);
    if (ok && !passed) ok = GiveBackHeld("holder = $1 AND state = 'held'", {holder}, sql);
    if (ok)
        ok = link->Exec(passed ? "UPDATE given_values SET state = 'committed', holder = '', unit = $1 WHERE holder = $2"
                               : "UPDATE given_values SET holder = '', unit = $1 WHERE holder = $2",
                        {Number(r.id), holder}, nullptr, sql);
    if (ok && link->Exec("COMMIT", sql)) return true;
    link->Rollback();
    r.id = 0;
    error = Problem(sql);
    return false;
}

bool CStationRecords::Recover(const std::string& station, const std::vector<std::string>& ports, std::string& error) {
    std::lock_guard g(lock);
    SSqlError sql;
    bool ok = link->BeginWrite(sql);
    for (size_t p = 0; ok && p < ports.size(); ++p) {
        const std::string holder = Holder(station, ports[p]);
        SqlRows written;
        ok = GiveBackHeld("holder = $1 AND state = 'held'", {holder}, sql) &&
             link->Exec("SELECT mac, param, value FROM given_values WHERE holder = $1 AND state = 'written' ORDER BY mac",
                        {holder}, &written, sql);
        // The module may hold these values: its unit is recorded as failed, the values stay its.
        std::map<std::string, std::string> byMac;
        for (const SqlRow& row : written)
            byMac[row[0]] += (byMac[row[0]].empty() ? "" : ";") + row[1] + "=" + row[2];
        for (auto it = byMac.begin(); ok && it != byMac.end(); ++it) {
            SUnitRecord unit;
            unit.time = UtcNow();
            unit.station = station;
            unit.port = ports[p];
            unit.mac = it->first;
            unit.result = "failed";
            unit.reason = Text(TXT_UNIT_INTERRUPTED);
            unit.unitValues = it->second;
            ok = InsertUnit(unit, sql) &&
                 link->Exec("UPDATE given_values SET unit = $1 WHERE holder = $2 AND mac = $3",
                            {Number(unit.id), holder, it->first}, nullptr, sql);
        }
        ok = ok && link->Exec("UPDATE given_values SET holder = '' WHERE holder = $1", {holder}, nullptr, sql);
    }
    if (ok && link->Exec("COMMIT", sql)) return true;
    link->Rollback();
    error = Problem(sql);
    return false;
}

bool CStationRecords::LastRecordOf(const std::string& mac, SUnitRecord& out, bool& found, std::string& error) {
    std::lock_guard g(lock);
    SSqlError sql;
    SqlRows rows;
    if (!link->Exec(std::string("SELECT ") + kUnitColumns + " FROM units WHERE mac = $1 ORDER BY id DESC LIMIT 1",
                    {mac}, &rows, sql)) {
        error = Problem(sql);
        return false;
    }
    found = !rows.empty();
    if (found) out = UnitOf(rows[0]);
    return true;
}

bool CStationRecords::List(std::vector<SUnitRecord>& out, std::string& error) {
    std::lock_guard g(lock);
    SSqlError sql;
    SqlRows rows;
    if (!link->Exec(std::string("SELECT ") + kUnitColumns + " FROM units ORDER BY id", {}, &rows, sql)) {
        error = Problem(sql);
        return false;
    }
    for (const SqlRow& row : rows)
        out.push_back(UnitOf(row));
    return true;
}
