#pragma once

#include "records/SqlLink.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

// One unit of a production station.
struct SUnitRecord {
    long long id = 0;
    std::string time; // UTC, "YYYY-MM-DDThh:mm:ssZ" (records of older versions: local time, no zone)
    std::string station, port, mac, firmwareBefore, firmwareAfter, paramsHash;
    std::string result; // "passed" or "failed"
    std::string reason; // why it failed; "" when it passed
    std::string unitValues; // the recipe's per-unit values, "NID=101;KEY=..."
};

// Where a rule's values come from: the parameter they are unique for, the cursor that remembers
// how far the rule has given out, and the values in the order they are given.
struct SValueSource {
    std::string param;  // "NID": values are unique per parameter, whatever rule gave them
    std::string cursor; // "NID counter 100", "KEY list /path/keys.txt"
    const std::vector<std::string>* values = nullptr;
    const std::unordered_set<std::string>* accepted = nullptr; // the same values, to look up
};

enum EAllocation { ALLOC_OK, ALLOC_EXHAUSTED, ALLOC_ERROR };

// The station records and the values given to units, in an SQLite file (the default) or a
// PostgreSQL database (postgresql://...). Both hold the same schema, made and raised by the same
// migrations. A value is held while its unit is made, written just before the module gets it,
// committed with a passed unit; a unit that fails before its module got the value gives it back.
// A value once written stays with the module's MAC: the module gets it again, no other one does.
// One connection per station; the slots share it under its lock.
class CStationRecords {
  public:
    CStationRecords();
    ~CStationRecords();
    CStationRecords(const CStationRecords&) = delete;
    CStationRecords& operator=(const CStationRecords&) = delete;

    // The records the operator chose: option, else $CALYRA_RECORDS, else
    // $XDG_DATA_HOME/calyra/stations.db (~/.local/share/calyra/stations.db).
    static std::string ChosenAddress(const std::string& option);
    static bool IsServerAddress(const std::string& address);
    // The address with its password hidden, for messages.
    static std::string Shown(const std::string& address);
    // "YYYY-MM-DDThh:mm:ssZ" of now.
    static std::string UtcNow();

    // A station's records (made or raised to this version), or a reader's (nothing changed).
    // False with the operator's message in error.
    bool Open(const std::string& address, bool readOnly, std::string& error);
    // An operator's message about the records: the address and what went wrong.
    std::string Problem(const SSqlError& error) const;

    EAllocation Allocate(const SValueSource& source, const std::string& mac, const std::string& holder,
                         std::string& value, std::string& error);
    // Just before the module is written: holder's values may no longer be given back. False (and
    // nothing may be written) when the records cannot say so, or when a value is no longer
    // holder's (taken back after its lease).
    bool MarkWritten(const std::string& holder, size_t count, std::string& error,
                     bool* takenBack = nullptr);
    // Gives back what holder holds and has not written.
    bool Release(const std::string& holder, std::string& error);
    // Adds the unit: a passed unit's values are committed to it; a failed unit gives back what
    // was not written, in the same transaction. False with error (the unit is not recorded).
    bool Add(SUnitRecord& record, const std::string& holder, std::string& error);
    // At a station's start: what its slots held when it stopped is given back; a unit stopped
    // after its module was written gets a failed record and keeps its values.
    bool Recover(const std::string& station, const std::vector<std::string>& ports, std::string& error);
    // The newest record of mac; found false when there is none.
    bool LastRecordOf(const std::string& mac, SUnitRecord& out, bool& found, std::string& error);
    bool List(std::vector<SUnitRecord>& out, std::string& error);

    static constexpr int kSchemaVersion = 2;
    static std::string Holder(const std::string& station, const std::string& port) { return station + "/" + port; }

  private:
    bool Migrate(int from, SSqlError& error);
    bool InsertUnit(SUnitRecord& r, SSqlError& error);
    bool TakeFromPool(const SValueSource& source, const std::string& mac, const std::string& holder,
                      long long lease, std::string& value, SSqlError& error);
    bool GiveBackHeld(const std::string& where, const std::vector<std::string>& params, SSqlError& error);

    std::mutex lock; // guards link: one transaction at a time from the slots
    std::unique_ptr<ISqlLink> link;
    std::string shown;
    bool server = false;
    int leaseSeconds = 600;
    int waitMs = 10000; // for a database another writer holds
};
