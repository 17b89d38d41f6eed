/*
 * Runs a soak test of the engine against a simulated module. Start sets up a per-process temporary
 * ports directory, a simulator on alias 11 and an engine opened at 115200 baud; it must succeed
 * before any Job. Jobs then alternate between loading the parameters (even indexes) and editing
 * one or two values and saving (odd indexes). After each job the log lines and the last typed
 * result are checked against the simulator's values, adding to the hang, failure, ignored-reply,
 * wrong-value, false-success and rewrite figures. The known map carries what the module holds from
 * one job to the next.
 */
#include "Soak.h"

#include "EngineTestAccess.h"
#include "RecordingHost.h"
#include "Simulator.h"
#include "Texts.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;
// The simulator is started on this number and the engine opens the port by the same number, so the
// two must agree.
constexpr int kAlias = 11;

// Values the simulated module accepts, and one it refuses.
struct SEdit {
    int code;
    long min, max;
};
// Ranges are inclusive: Edit draws from min to max, so PT_CHA yields one of the 16 values 11 to
// 26.
constexpr SEdit kEdits[] = {{PT_PID, 0, 65531}, {PT_CHA, 11, 26}, {PT_ITV, 6, 1980}, {PT_STC, 0, 500},
                            {PT_ENP, 0, 255},   {PT_PRD, 0, 65535}, {PT_DT0 + 2, 0, 65535}};

class CSoak {
  public:
    CSoak(const SSoakOptions& o) : options(o), rng(o.seed) {}

    bool Start(std::string& error) {
        // The same directory goes to the simulator as portsDir and into the environment as
        // CALYRA_PORTS_DIR, before the engine is made.
        dir = std::filesystem::temp_directory_path() / ("calyra-soak-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        setenv("CALYRA_PORTS_DIR", dir.c_str(), 1);
        SSimOptions s;
        s.portsDir = dir.string();
        s.aliasNumber = kAlias;
        s.seed = options.seed;
        s.faults = options.faults;
        if (!sim.Start(s, &error)) return false;
        ui.BindToCurrentThread();
        host.configModeIndex = 0; // the default mode: the escape is retried until answered
        // Answers Yes to the first options.retries prompts of a job and No after. With retries 2,
        // prompts 0 and 1 get Yes and the third gets No; Job resets the count.
        host.onPrompt = [this] { host.promptAnswer = promptsThisJob++ < options.retries ? MB_RESULT_YES : MB_RESULT_NO; };
        engine = std::make_unique<CEngine>(host, ui, options.timings);
        if (std::getenv("CALYRA_SOAK_VERBOSE")) engine->SetDisplayPacket(true);
        if (!engine->OpenPort(kAlias, 115200, 8, 0, 0)) {
            error = engine->LastErrorText();
            return false;
        }
        return true;
    }
    // The engine is destroyed before the simulator stops, and the directory is removed last.
    ~CSoak() {
        engine.reset();
        sim.Stop();
        std::filesystem::remove_all(dir);
    }

    void Job(int index, SSoakFigures& f) {
        host.log.clear();
        host.results.clear();
        sim.ClearReceived();
        promptsThisJob = 0;
        // Index 0 loads, so host.params and known are filled before the first save.
        const bool load = index % 2 == 0;
        std::set<int> edited;
        // Taken before the job so CheckSave can tell whether the module saved during it.
        const int savesBefore = sim.SaveCount();
        if (load) {
            engine->LoadParams();
        } else {
            Edit(edited);
            engine->SaveParams();
        }
        ++f.jobs;
        // Waits at most hangMs for the job to end and the pending queue to drain; if not, the job
        // counts as a hang and is aborted.
        const bool ended = ui.PumpUntil([&] { return !host.jobRunning && CEngineTestAccess(*engine).pendingQueue.IsEmpty(); },
                                        options.hangMs);
        ui.PumpFor(5); // the worker leaves the job
        if (!ended) {
            ++f.hangs;
            engine->OnJobAbort();
            ui.PumpFor(50);
        } else {
            ++f.completed;
        }
        bool failures = false;
        for (const std::string& line : host.log) {
            failures |= line.ends_with(Text(255)) || line == Text(218);
            // Only the first 10 characters of the late-reply text are compared, as a prefix of the
            // log line.
            f.ignoredReplies += line.rfind(Text(TXT_LATE_REPLY).substr(0, 10), 0) == 0;
        }
        f.withFailures += failures;
        if (load)
            CheckLoad(f);
        else
            CheckSave(f, edited, savesBefore);
    }

  private:
    void Edit(std::set<int>& edited) {
        const int count = 1 + static_cast<int>(rng() % 2);
        for (int i = 0; i < count; ++i) {
            const SEdit& e = kEdits[rng() % std::size(kEdits)];
            // A parameter not in host.params is not on the page, so it is left unedited.
            if (!host.params.count(e.code)) continue; // its read failed: not on the page
            // One save in ten asks for a channel the module refuses.
            const long v = e.code == PT_CHA && rng() % 10 == 0 ? 99 : e.min + static_cast<long>(rng() % (e.max - e.min + 1));
            host.params[e.code] = std::to_string(v);
            edited.insert(e.code);
        }
    }

    // The code whose status line this is, with its read or write prefix; 0 when none.
    int StatusCode(const std::string& line, const std::string& prefix, const std::string& outcome) const {
        // A status line is prefix, caption, outcome. The caption between them is matched against
        // each code's caption, and the lowest matching code wins.
        if (!line.starts_with(prefix) || !line.ends_with(outcome)) return 0;
        const std::string caption = line.substr(prefix.size(), line.size() - prefix.size() - outcome.size());
        for (int code = PT_SOFT_VERSION; code <= PT_TLK; ++code)
            if (FindParam(code) && ParamCaption(code) == caption) return code;
        return 0;
    }

    void Report(const char* what, int code, const std::string& shown) {
        if (!std::getenv("CALYRA_SOAK_VERBOSE")) return;
        std::fprintf(stderr, "%s: code %d shown '%s' module '%s'\n", what, code, shown.c_str(), sim.LocalParam(code).c_str());
        for (const std::string& l : host.log) std::fprintf(stderr, "   | %s\n", l.c_str());
    }

    void CheckLoad(SSoakFigures& f) {
        for (const auto& [code, value] : host.params)
            if (code != PT_NCD && value != sim.LocalParam(code)) { ++f.wrongValues; Report("wrong", code, value); }
        // Versions are compared only when the host shows one.
        if (!host.softVersion.empty() && host.softVersion != sim.LocalParam(PT_SOFT_VERSION)) ++f.wrongValues;
        if (!host.bootVersion.empty() && host.bootVersion != sim.LocalParam(PT_BOOT_VERSION)) ++f.wrongValues;
        for (const std::string& line : host.log) {
            const int code = StatusCode(line, Text(227), Text(256));
            if (!code) continue;
            const std::string shown = code == PT_SOFT_VERSION   ? host.softVersion
                                      : code == PT_BOOT_VERSION ? host.bootVersion
                                      : host.params.count(code) ? host.params[code]
                                                                : std::string();
            // A line reporting a successful read whose shown value is not the module's counts as a
            // false success.
            if (shown != sim.LocalParam(code)) { ++f.falseSuccesses; Report("false read", code, shown); }
        }
        // The typed result says the same: every value it calls read is the module's.
        if (!host.results.empty())
            for (const SParamResult& p : host.results.back().params)
                if (p.outcome == PO_READ && p.code != PT_NCD && p.value != sim.LocalParam(p.code)) {
                    ++f.falseSuccesses;
                    Report("false read result", p.code, p.value);
                }
        // After a load, known is exactly what the pages hold.
        known.clear();
        for (const auto& [code, value] : host.params)
            known[code] = value;
    }

    void CheckSave(SSoakFigures& f, const std::set<int>& edited, int savesBefore) {
        bool saveReported = false;
        for (const std::string& line : host.log) {
            saveReported |= line == Text(221);
            if (const int code = StatusCode(line, Text(228), Text(256))) {
                // A reported write must match the module, and then counts as known.
                if (host.params[code] != sim.LocalParam(code)) { ++f.falseSuccesses; Report("false write", code, host.params[code]); }
                known[code] = host.params[code];
            }
        }
        // A save reported in the log without the module's save count rising is a false success.
        if (saveReported && sim.SaveCount() == savesBefore) ++f.falseSuccesses;
        if (!host.results.empty())
            for (const SParamResult& p : host.results.back().params) {
                if (p.outcome != PO_WRITTEN) continue;
                // A written PT_SAV is checked by the save count; any other written code by its
                // value.
                if (p.code == PT_SAV ? sim.SaveCount() == savesBefore : p.value != sim.LocalParam(p.code)) {
                    ++f.falseSuccesses;
                    Report("false write result", p.code, p.value);
                }
            }
        // Each AT+<mnemonic>=<value> command for a parameter not edited in this job counts as a
        // rewrite when the value equals what known says the module already held.
        for (const std::string& command : sim.ReceivedCommands()) {
            const size_t eq = command.find('=');
            if (!command.starts_with("AT+") || eq == std::string::npos) continue;
            const SParamInfo* info = FindParamByMnemonic(command.substr(3, eq - 3));
            if (!info || edited.count(info->code)) continue;
            auto k = known.find(info->code);
            if (k != known.end() && k->second == command.substr(eq + 1)) ++f.rewrites;
        }
    }

    SSoakOptions options;
    std::mt19937 rng;
    std::filesystem::path dir;
    CSimulator sim;
    CRecordingHost host;
    CUiDispatcher ui;
    std::unique_ptr<CEngine> engine;
    std::map<int, std::string> known; // what the module is known to hold: read or written with success
    int promptsThisJob = 0;
};
} // namespace

SSoakFigures RunSoak(const SSoakOptions& options, const std::function<void(const SSoakFigures&)>& progress) {
    SSoakFigures f;
    const auto start = Clock::now();
    CSoak soak(options);
    std::string error;
    if (!soak.Start(error)) {
        std::fprintf(stderr, "soak: %s\n", error.c_str());
        // A hang count of -1 marks a run whose setup failed.
        f.hangs = -1;
        return f;
    }
    for (int i = 0; i < options.jobs; ++i) {
        soak.Job(i, f);
        // Elapsed time is updated after every job, so progress always sees current figures.
        f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (progress) progress(f);
    }
    return f;
}
