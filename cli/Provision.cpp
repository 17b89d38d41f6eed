// provision RECIPE: a production station with one slot per --port, each on its own thread with
// its own engine, and records of every unit.
#include "CliTexts.h"
#include "Commands.h"
#include "ConfigFile.h"
#include "Configure.h"
#include "ExitCodes.h"
#include "Json.h"
#include "Output.h"
#include "PortArgument.h"
#include "PortDoctor.h"
#include "ParamCatalogue.h"
#include "Recipe.h"
#include "Reporter.h"
#include "RecordsOutput.h"
#include "StationRecords.h"
#include "TextUtil.h"
#include "Texts.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {
// How long a module may take to answer again after its firmware was enabled.
constexpr int kRebootTries = 10;

// FNV-1a, 64 bits: a fingerprint of the parameters written, to tell sets apart in the records
// (no protection is asked of it; a hash library would add a dependency for five lines).
std::string Fingerprint(const std::string& text) {
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, h);
    return buf;
}

struct SStation {
    const SCliOptions& options;
    const SRecipe& recipe;
    CStationRecords& records;
    CReporter& reporter;
    std::string name;
    std::atomic<int> passed{0}, failed{0};
    std::atomic<bool> recordsFailed{false}; // a slot stopped because its records could not be written
};

class CSlot {
  public:
    CSlot(SStation& station, std::string port) : station(station), port(std::move(port)) {}
    void Run();

  private:
    // One unit on the module just read; returns the record. Sets stop when the slot cannot go
    // on (its records cannot be written).
    SUnitRecord Provision(CSession& session, const std::map<int, std::string>& before);
    bool ReadAgain(CSession& session, std::map<int, std::string>& values);
    // A module this station recorded as passed that still holds the recipe's values.
    bool DoneBefore(const std::map<int, std::string>& values);
    void Stop(const std::string& why);

    SStation& station;
    std::string port;
    bool stop = false;
};

void CSlot::Stop(const std::string& why) {
    stop = true;
    station.recordsFailed = true;
    station.reporter.Error(TextPrintf(TXT_SLOT_STOPPED, port.c_str(), why.c_str()));
}

bool CSlot::ReadAgain(CSession& session, std::map<int, std::string>& values) {
    for (int i = 0; i < kRebootTries && !g_interrupted; ++i) {
        const EOutcome outcome = session.Read(values);
        if (outcome == OUT_OK) return true;
        if (outcome == OUT_PORT_GONE) return false;
        session.Idle(station.options.pollMs);
    }
    return false;
}

bool CSlot::DoneBefore(const std::map<int, std::string>& values) {
    const std::string mac = values.count(PT_MID) ? values.at(PT_MID) : std::string();
    SUnitRecord last;
    bool found = false;
    std::string error;
    if (mac.empty() || !station.records.LastRecordOf(mac, last, found, error) || !found || last.result != "passed")
        return false;
    const auto holds = [&](int code, const std::string& want) {
        const auto have = values.find(code);
        return have == values.end() || have->second.empty() || EqualsNoCase(have->second, want);
    };
    for (const SCmdResult& r : station.recipe.set)
        if (!r.values.empty() && !holds(r.type, r.values[0])) return false;
    for (const std::string& pair : SplitString(last.unitValues, ";")) {
        const size_t eq = pair.find('=');
        const SParamInfo* info = eq == std::string::npos ? nullptr : FindParamByMnemonic(pair.substr(0, eq));
        if (info && !holds(info->code, pair.substr(eq + 1))) return false;
    }
    return true;
}

SUnitRecord CSlot::Provision(CSession& session, const std::map<int, std::string>& read) {
    SUnitRecord unit;
    unit.station = station.name;
    unit.port = port;
    unit.mac = read.count(PT_MID) ? read.at(PT_MID) : std::string();
    unit.firmwareBefore = TrimLineEnds(session.SoftVersion());
    const std::string holder = CStationRecords::Holder(station.name, port);
    std::map<int, std::string> before = read;

    // The unit's own values from the rules (the values it had before, if the module was here).
    std::vector<SCmdResult> set = station.recipe.set;
    std::string unitValues;
    size_t held = 0;
    for (const SUnitRule& rule : station.recipe.rules) {
        const char* mnemonic = FindParam(rule.code)->mnemonic;
        std::string value, error;
        const EAllocation got = station.records.Allocate({mnemonic, rule.cursor, &rule.candidates, &rule.accepted},
                                                         unit.mac, holder, value, error);
        if (got == ALLOC_ERROR) {
            unit.reason = error;
            Stop(error);
            break;
        }
        if (got == ALLOC_EXHAUSTED) {
            unit.reason = TextPrintf(TXT_RULE_EXHAUSTED, mnemonic);
            break;
        }
        ++held;
        unitValues += std::string(unitValues.empty() ? "" : ";") + mnemonic + "=" + value;
        bool replaced = false;
        for (SCmdResult& r : set)
            if (r.type == rule.code) {
                r.values = {value};
                replaced = true;
            }
        if (!replaced) set.push_back(SCmdResult{rule.code, {value}});
    }
    unit.unitValues = unitValues;
    unit.paramsHash = Fingerprint(ConfigFileText(SetRecords(set)));

    if (unit.reason.empty() && !station.recipe.firmware.empty()) {
        // The recipe's set is written after the download: what the new firmware reset is
        // restored from the backup only with --restore.
        SFlashCheck check;
        const EOutcome flashed = session.Flash(station.recipe.firmware, true, station.options.handshakeMs, check);
        if (flashed != OUT_OK) {
            unit.reason = flashed == OUT_NO_ANSWER ? Text(TXT_BOOT_SILENT) : Text(TXT_FLASH_FAILED);
        } else if (!check.appBack) {
            unit.reason = Text(TXT_APP_NOT_BACK);
        } else if (!session.IsOpen() || !ReadAgain(session, before)) {
            unit.reason = TextPrintf(TXT_NO_ANSWER, session.PortName().c_str());
        }
    }
    // From here on the module may save the values: the records say so first, or nothing is
    // written (a value the module may hold is never given to another).
    if (unit.reason.empty()) {
        std::string error;
        bool takenBack = false;
        if (!station.records.MarkWritten(holder, held, error, &takenBack)) {
            unit.reason = error;
            if (!takenBack) Stop(error); // a lease lost fails this unit only
        }
    }
    if (unit.reason.empty()) {
        const SWriteReport report = WriteAndVerify(session, set, before, std::nullopt);
        if (report.outcome != OUT_OK) {
            unit.reason = !report.problems.empty() ? report.problems[0] : OutcomeMessage(report.outcome, session);
            if (unit.reason.empty()) unit.reason = Text(TXT_FAILED);
        }
        // The record names the unit's values only when the module holds them (a coordinator's
        // node address, for one, is never written).
        for (const SUnitRule& rule : station.recipe.rules) {
            if (!unit.reason.empty()) break;
            const auto want = std::find_if(set.begin(), set.end(), [&](const SCmdResult& r) { return r.type == rule.code; });
            const auto have = report.after.find(rule.code);
            const std::string now = have == report.after.end() ? std::string() : have->second;
            if (want != set.end() && !EqualsNoCase(now, want->values[0]))
                unit.reason = TextPrintf(TXT_VERIFY_MISMATCH, FindParam(rule.code)->mnemonic, now.c_str(),
                                     want->values[0].c_str());
        }
    }
    unit.firmwareAfter = TrimLineEnds(session.SoftVersion());
    unit.result = unit.reason.empty() ? "passed" : "failed";
    unit.time = CStationRecords::UtcNow();
    // A failed unit gives back what its module never got, in the transaction of its record.
    std::string error;
    if (!station.records.Add(unit, holder, error)) {
        // Not recorded: not passed, and this slot makes no more units.
        if (unit.reason.empty()) unit.reason = TextPrintf(TXT_NOT_RECORDED, error.c_str());
        unit.result = "failed";
        Stop(error);
        std::string ignored;
        station.records.Release(holder, ignored);
    }
    return unit;
}

void CSlot::Run() {
    const SCliOptions& o = station.options;
    SPortOptions line = o.line;
    line.port = port;
    CSession session(line, station.reporter, STimings());
    session.SetShowProgress(false);
    std::string lastMac;
    int units = 0;
    bool announced = false, openFailed = false, first = true;
    while (!g_interrupted && !stop && (o.units == 0 || units < o.units)) {
        if (!session.IsOpen()) {
            std::string error;
            if (!session.Open(error)) {
                // The adapter may be unplugged between units: look again later, say it once.
                if (!openFailed) station.reporter.Error(error);
                openFailed = true;
                session.Idle(o.pollMs);
                continue;
            }
            openFailed = false;
        }
        if (!announced) station.reporter.Note(TextPrintf(TXT_WAITING_FOR_MODULE, port.c_str()));
        announced = true;
        std::map<int, std::string> values;
        session.SetGiveUpOnSilence(true);
        const EOutcome outcome = session.Read(values);
        session.SetGiveUpOnSilence(false);
        if (outcome == OUT_INTERRUPTED) break;
        if (outcome == OUT_PORT_GONE || !session.IsOpen()) {
            session.Close();
            lastMac.clear();
            continue;
        }
        const std::string mac = values.count(PT_MID) ? values.at(PT_MID) : std::string();
        if (outcome != OUT_OK) lastMac.clear(); // the module was pulled: the next one is new
        if (outcome != OUT_OK || mac == lastMac) {
            // No module yet, or the last one is still attached.
            session.Idle(o.pollMs);
            continue;
        }
        // A station started again finds the unit it finished still in the slot.
        if (first && DoneBefore(values)) {
            first = false;
            lastMac = mac;
            station.reporter.Note(TextPrintf(TXT_ALREADY_PROVISIONED, port.c_str(), mac.c_str()));
            continue;
        }
        first = false;
        const SUnitRecord unit = Provision(session, values);
        ++units;
        (unit.reason.empty() ? station.passed : station.failed)++;
        station.reporter.Note(TextPrintf(TXT_UNIT_LINE, port.c_str(), unit.mac.c_str(),
                                     Text(unit.reason.empty() ? TXT_PASSED : TXT_FAILED).c_str(),
                                     unit.reason.c_str()));
        lastMac = mac;
        announced = false;
    }
    session.Close();
}

// Every slot's port names a device that exists and that this user may open, and no two slots
// share one (they would write one module): else waiting for the slots would never end, or two
// slots would fight over one module. 0, or the exit code with the message shown.
int CheckSlotPorts(const std::vector<std::string>& ports, CReporter& reporter) {
    std::vector<SPortTarget> targets;
    for (const std::string& port : ports) {
        SPortTarget target;
        std::string error;
        if (!ResolvePortArgument(port, target, error)) {
            reporter.Error(error);
            return EXIT_PORT;
        }
        if (access(target.real.c_str(), R_OK | W_OK) != 0) {
            reporter.Error(DiagnoseOpenFailure(errno, target.device));
            return EXIT_PORT;
        }
        for (size_t i = 0; i < targets.size(); ++i)
            if (targets[i].real == target.real) {
                reporter.Error("--port " + ports[i] + " and --port " + port + " are the same device " + target.real +
                               ": give each slot its own port");
                return EXIT_USAGE;
            }
        targets.push_back(target);
    }
    return 0;
}

std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !*name) return "station";
    return name;
}
} // namespace

int RunProvision(const SCliOptions& o, CReporter& reporter) {
    if (o.words.size() != 1) {
        reporter.Error("provision takes one RECIPE");
        return EXIT_USAGE;
    }
    if (o.ports.empty()) {
        reporter.Error("provision needs at least one --port (one per slot)");
        return EXIT_USAGE;
    }
    SRecipe recipe;
    std::vector<std::string> problems;
    if (!ReadRecipe(o.words[0], recipe, problems)) {
        for (const std::string& p : problems)
            reporter.Error(p);
        return EXIT_USAGE;
    }
    CStationRecords records;
    std::string error;
    if (!records.Open(CStationRecords::ChosenAddress(o.recordsPath), false, error)) {
        reporter.Error(error);
        return EXIT_RECORDS;
    }
    // Every refusal comes before a slot starts: the recipe, the records, then the ports.
    if (const int refused = CheckSlotPorts(o.ports, reporter)) return refused;
    SStation station{o, recipe, records, reporter,
                     !o.station.empty() ? o.station : !recipe.station.empty() ? recipe.station : HostName()};
    // What this station's slots held when it stopped last is given back (or recorded, if the
    // module may have it) before any slot takes a value.
    if (!records.Recover(station.name, o.ports, error)) {
        reporter.Error(error);
        return EXIT_RECORDS;
    }
    std::vector<std::thread> threads;
    for (const std::string& port : o.ports)
        threads.emplace_back([&station, port] { CSlot(station, port).Run(); });
    for (std::thread& t : threads)
        t.join();
    const int passed = station.passed, failed = station.failed;
    if (o.json)
        PrintResult("{\"station\":" + JsonString(station.name) + ",\"units\":" + std::to_string(passed + failed) +
                    ",\"passed\":" + std::to_string(passed) + ",\"failed\":" + std::to_string(failed) +
                    ",\"interrupted\":" + (g_interrupted ? "true" : "false") + "}\n");
    else
        PrintResult(TextPrintf(TXT_STATION_SUMMARY, station.name.c_str(), passed + failed, passed, failed) + "\n");
    if (g_interrupted) return EXIT_INTERRUPTED;
    if (station.recordsFailed) return EXIT_RECORDS;
    return failed ? EXIT_REFUSED : EXIT_OK;
}

int RunRecords(const SCliOptions& o, CReporter& reporter) {
    CStationRecords records;
    std::string error;
    std::vector<SUnitRecord> list;
    // Listing opens read-only: the file or the database is never changed by it.
    if (!records.Open(CStationRecords::ChosenAddress(o.recordsPath), true, error) || !records.List(list, error)) {
        reporter.Error(error);
        return EXIT_RECORDS;
    }
    const std::string text = o.summary ? SummaryText(list, o.csv, o.json) : RecordsText(list, o.csv, o.json);
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        reporter.Error(TextPrintf(TXT_OUTPUT_FAILED, std::strerror(errno)));
        return EXIT_OUTPUT;
    }
    return EXIT_OK;
}
