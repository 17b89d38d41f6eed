#pragma once

#include "CmdItem.h"
#include "CmdResult.h"
#include "ParamCatalogue.h"
#include "ParamDiff.h"
#include "PendingWrites.h"

#include <map>
#include <string>
#include <vector>

// A set of parameter values by ParamType code: what a module answered, what a file holds, or
// what the pages show. The rules of which values go to a module live here once, for the window,
// import and export, calyra-cli and the tests.
class CParamSet {
  public:
    CParamSet() = default;
    explicit CParamSet(std::map<int, std::string> values);
    // The first value of each code (a file's keys, or a module's replies).
    static CParamSet FromResults(const std::vector<SCmdResult>& results);
    static CParamSet FromResults(const CResultList& results);
    static CParamSet FromRecords(const std::vector<SCmdItem>& records);

    bool Has(int code) const { return values.count(code) != 0; }
    // The value with line ends trimmed; "" when the set has none.
    std::string Value(int code) const;
    void Set(int code, const std::string& value) { values[code] = value; }
    void Erase(int code) { values.erase(code); }
    void Clear() { values.clear(); }
    bool Empty() const { return values.empty(); }
    const std::map<int, std::string>& Values() const { return values; }

    // ---- Rules ----
    // A write command exists for code (the link key included).
    static bool Writable(int code);
    // The node type is coordinator: its node address is fixed and never written.
    bool Coordinator() const { return Value(PT_TYP) == "0"; }
    // A pin mode with a sampling interval (ADC, digital in, pulse counting).
    static bool PinModeHasInterval(int mode);

    // Value records in the order of an exported file (the order the pages hand values to a save):
    // every writable value held, without the node address of a coordinator, and without the link
    // key unless withLinkKey (a node's link key is never read).
    std::vector<SCmdItem> ExportRecords(bool withLinkKey) const;
    // What a save of this set writes over the module's values: the export records whose value
    // differs from the module's (line ends trimmed, letter case ignored), in export order. The
    // node type that decides the coordinator rule is this set's, else the module's.
    std::vector<SParamDifference> WritesOver(const CParamSet& module, bool withLinkKey) const;
    // The values of records that differ from what was last read (the window's marks, a save).
    static std::vector<SPendingWrite> PendingOver(const std::vector<SCmdItem>& records, const CResultList& lastRead) {
        return PendingWrites(records, lastRead);
    }
    // The writable values of file that this set lacks or holds otherwise (as a save compares),
    // in the file's order: before is this set's value, now the file's.
    std::vector<SParamDifference> DiffersFromFile(const std::vector<SCmdResult>& file) const;
    // A value a module can hold (a file value the pages' lists cannot show is still one).
    static bool InModuleRange(int code, const std::string& value);
    // A value the pages offer for code.
    static bool Offered(int code, const std::string& value);

  private:
    std::map<int, std::string> values;
};
