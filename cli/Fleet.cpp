// calyra-cli fleet: a whole network changed through its local module, with a snapshot first, a
// journal of every step, resume and rollback.
#include "Commands.h"

#include "CliTexts.h"
#include "ConfigFile.h"
#include "Configure.h"
#include "ExitCodes.h"
#include "FleetOps.h"
#include "FleetRecovery.h"
#include "FleetTexts.h"
#include "FleetStore.h"
#include "Json.h"
#include "ParamCatalogue.h"
#include "Reporter.h"
#include "TextUtil.h"
#include "Texts.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// The catalogue's mnemonic for the code, or the code in decimal when the catalogue has no entry or
// no mnemonic.
std::string Mnemonic(int code) {
    const SParamInfo* p = FindParam(code);
    return p && p->mnemonic ? p->mnemonic : std::to_string(code);
}

std::string Who(const SFleetNode& n) {
    return n.local ? Text(TXT_FLEET_LOCAL) : n.mac + " (" + std::to_string(n.address) + ")";
}

// The local module and every node a search finds, each read whole. silent: nodes found that did
// not answer their read.
EOutcome ReadNetwork(CSession& session, CReporter& reporter, int searchMs, std::vector<SFleetNode>& nodes,
                     std::vector<std::string>& silent) {
    // The local read comes first, and its failure ends everything. Search results with a nonzero
    // status are only listed as silent. A found node whose remote read fails is kept with no
    // values and also listed as silent. Only a lost port or an interrupt ends the loop early.
    nodes.clear();
    std::map<int, std::string> values;
    EOutcome o = session.Read(values);
    if (o != OUT_OK) return o;
    SFleetNode local;
    local.local = true;
    local.nodeType = 0;
    // The local module is keyed by its PT_MID value, or "local" when the read gave none.
    local.mac = values.count(PT_MID) ? values.at(PT_MID) : "local";
    local.values = FleetValues(values.begin(), values.end());
    std::vector<SNode> found;
    o = session.Search(found, 300, searchMs);
    if (o != OUT_OK) return o;
    int position = 0;
    for (const SNode& f : found) {
        reporter.Progress(Text(TXT_FLEET_READING), position++, int(found.size()), f.mac);
        if (DecimalValue(f.status) != 0) {
            silent.push_back(f.mac);
            continue; // the search itself says it is not reached
        }
        SFleetNode n;
        n.mac = f.mac;
        // Address and node type arrive as decimal text from the search and are narrowed here;
        // address goes to 16 bits.
        n.address = static_cast<uint16_t>(DecimalValue(f.address));
        n.nodeType = static_cast<int>(DecimalValue(f.nodeType));
        std::map<int, std::string> v;
        const EOutcome r = session.RemoteRead(n.address, v);
        if (r == OUT_PORT_GONE || r == OUT_INTERRUPTED) return r;
        // A node that does not answer its read is still part of the network: a run tries it
        // again, in its place in the order, instead of leaving it behind.
        if (r != OUT_OK) silent.push_back(f.mac);
        else n.values = FleetValues(v.begin(), v.end());
        nodes.push_back(std::move(n));
    }
    reporter.EndProgress();
    // The local module goes last; KeepSnapshot relies on nodes.back() being the local one.
    nodes.push_back(std::move(local));
    return OUT_OK;
}

// Takes a snapshot into a new run folder; "" (message shown) when it cannot be kept.
std::string KeepSnapshot(const std::vector<SFleetNode>& nodes, CReporter& reporter) {
    // The PAN is taken from the local module's PT_PID value ("" when absent) and, with the current
    // time, names the new run folder.
    const SFleetNode& local = nodes.back();
    const std::string pan = local.values.count(PT_PID) ? local.values.at(PT_PID) : "";
    std::string folder, error;
    if (!CreateRunFolder(FleetFolder(), pan, std::time(nullptr), folder, error)) {
        reporter.Error(TextPrintf(TXT_FLEET_STATE_UNWRITABLE, error.c_str()));
        return {};
    }
    // Each node's values go to its own file in the folder; the first write that fails stops the
    // snapshot and returns "".
    for (const SFleetNode& n : nodes)
        if (!WriteNodeFile(folder, n, error)) {
            reporter.Error(TextPrintf(TXT_FLEET_STATE_UNWRITABLE, error.c_str()));
            return {};
        }
    return folder;
}

// --nodes A,B,...: MACs or addresses of nodes in nodes; false (message shown) for one that is not.
bool Selection(const std::string& list, const std::vector<SFleetNode>& nodes, std::set<std::string>& macs,
               CReporter& reporter) {
    // Items are trimmed of line ends and empty ones are skipped. Each item must match a remote
    // node by MAC (case ignored) or by decimal address; the local module is never selectable. The
    // set drops duplicates, so "3,3" selects one node.
    for (const std::string& item : SplitString(list, ",")) {
        const std::string want = TrimLineEnds(item);
        if (want.empty()) continue;
        bool hit = false;
        for (const SFleetNode& n : nodes)
            if (!n.local && (EqualsNoCase(n.mac, want) || std::to_string(n.address) == want)) {
                macs.insert(n.mac);
                hit = true;
            }
        if (!hit) {
            reporter.Error(TextPrintf(TXT_FLEET_NO_SUCH_NODE, want.c_str()));
            return false;
        }
    }
    return true;
}

// The machine-readable state names used in JSON; every other state, waiting and busy included,
// reads as "pending".
const char* StateName(EFleetNodeState s) {
    switch (s) {
    case FN_DONE:
        return "done";
    case FN_VERIFIED:
        return "verified";
    case FN_FAILED:
        return "failed";
    case FN_NOT_ANSWERING:
        return "not-answering";
    case FN_NOT_FOUND:
        return "not-found";
    default:
        return "pending";
    }
}

// Human-readable state texts. A failure carries its reason; states without a text of their own,
// such as verified, fall back to the JSON name.
std::string StateText(const SFleetNodeReport& r) {
    switch (r.state) {
    case FN_DONE:
        return Text(TXT_FLEET_DONE);
    case FN_FAILED:
        return TextPrintf(TXT_FLEET_FAILED, r.why.c_str());
    case FN_NOT_ANSWERING:
        return Text(TXT_FLEET_NOT_ANSWERING);
    case FN_NOT_FOUND:
        return Text(TXT_FLEET_NOT_FOUND);
    default:
        return StateName(r.state);
    }
}

void PrintReport(const SCliOptions& o, const std::string& folder, const CFleetRunner& runner) {
    const auto& reports = runner.Reports();
    if (o.json) {
        std::string out = "{\"folder\":" + JsonString(folder) + ",\"ok\":" + (runner.Succeeded() ? "true" : "false") +
                          ",\"stopped\":" + (runner.Stopped() ? "true" : "false") +
                          ",\"rewrites\":" + std::to_string(runner.Rewrites()) + ",\"nodes\":[";
        for (size_t i = 0; i < reports.size(); ++i) {
            const SFleetNodeReport& r = reports[i];
            out += std::string(i ? "," : "") + "{\"mac\":" + JsonString(r.node.mac) +
                   ",\"address\":" + std::to_string(r.node.address) + ",\"local\":" + (r.node.local ? "true" : "false") +
                   ",\"type\":" + std::to_string(r.node.nodeType) + ",\"state\":" + JsonString(StateName(r.state)) +
                   ",\"found\":" + (r.found ? "true" : "false") + ",\"restarted\":" + (r.restarted ? "true" : "false");
            // A failedCode of 0 means no value failed, so the key is left out.
            if (r.failedCode) out += ",\"failed\":" + JsonString(Mnemonic(r.failedCode));
            if (!r.why.empty()) out += ",\"why\":" + JsonString(r.why);
            out += ",\"written\":{";
            // Written values are keyed by mnemonic with the new value as text, in the order the
            // report lists them.
            for (size_t k = 0; k < r.written.size(); ++k)
                out += std::string(k ? "," : "") + JsonString(Mnemonic(r.written[k].code)) + ":" +
                       JsonString(r.written[k].to);
            out += "}}";
        }
        std::printf("%s]}\n", out.c_str());
        return;
    }
    for (const SFleetNodeReport& r : reports)
        std::printf("%s\n", TextPrintf(TXT_FLEET_NODE_LINE, Who(r.node).c_str(), StateText(r).c_str()).c_str());
}

// Runs plan with its journal in folder and reports; the exit code.
int Run(const SCliOptions& o, CReporter& reporter, CSession& session, const std::string& folder,
        const SFleetPlan& plan, SFleetRunOptions options, const char* journalName) {
    // The journal is opened before anything is sent. If it cannot be opened, the run does not
    // start and the exit is 2.
    CFleetJournal journal;
    std::string error;
    if (!journal.Open((fs::path(folder) / journalName).string(), error)) {
        reporter.Error(TextPrintf(TXT_FLEET_STATE_UNWRITABLE, error.c_str()));
        return EXIT_USAGE;
    }
    CSessionFleetOps ops(session, o.searchMs);
    // The retry count comes from the same line options as the other commands.
    options.retries = o.line.retries;
    CFleetRunner runner(ops, plan, options, &journal);
    // Progress counts the reports that are settled, meaning neither waiting nor busy. For example,
    // 3 settled out of 5 shows 3/5 with the module that just reported.
    runner.onNode = [&](const SFleetNodeReport& r) {
        int settled = 0;
        for (const SFleetNodeReport& each : runner.Reports())
            settled += each.state != FN_WAITING && each.state != FN_BUSY;
        reporter.Progress(Text(TXT_FLEET_RUNNING), settled, int(runner.Reports().size()), Who(r.node));
    };
    runner.Start();
    reporter.EndProgress();
    // The report, summary and exit code follow once Start returns.
    PrintReport(o, folder, runner);
    int done = 0;
    for (const SFleetNodeReport& r : runner.Reports())
        done += r.Ok();
    reporter.Note(TextPrintf(TXT_FLEET_SUMMARY, done, int(runner.Reports().size()), folder.c_str()));
    // A journal that could not be kept up to date makes the exit 1 even after a clean run, since
    // resume and rollback depend on it.
    if (!runner.JournalError().empty()) {
        reporter.Error(TextPrintf(TXT_FLEET_STATE_UNWRITABLE, runner.JournalError().c_str()));
        return EXIT_REFUSED;
    }
    // A lost port gives exit 3 and an interrupt gives 130. Any other stop, or none, gives 0 only
    // if the runner reports success, otherwise 1.
    switch (runner.StoppedBy()) {
    case FO_PORT_GONE:
        reporter.Error(OutcomeMessage(OUT_PORT_GONE, session));
        return EXIT_PORT;
    case FO_INTERRUPTED:
        reporter.Error(Text(TXT_INTERRUPTED));
        return EXIT_INTERRUPTED;
    default:
        return runner.Succeeded() ? EXIT_OK : EXIT_REFUSED;
    }
}

int Snapshot(const SCliOptions& o, CReporter& reporter, CSession& session) {
    std::vector<SFleetNode> nodes;
    std::vector<std::string> silent;
    const EOutcome read = ReadNetwork(session, reporter, o.searchMs, nodes, silent);
    // A failed network read is handed to Finish for its message and exit code; no folder is
    // created.
    if (read != OUT_OK) return Finish(read, session, reporter);
    const std::string folder = KeepSnapshot(nodes, reporter);
    if (folder.empty()) return EXIT_USAGE;
    // Silent nodes are reported only once the snapshot is kept, and any of them makes the exit 1
    // even though the folder exists.
    for (const std::string& mac : silent)
        reporter.Error(TextPrintf(TXT_NODE_SILENT, mac.c_str()));
    if (o.json) {
        std::string out = "{\"folder\":" + JsonString(folder) + ",\"nodes\":[";
        for (size_t i = 0; i < nodes.size(); ++i)
            out += std::string(i ? "," : "") + "{\"mac\":" + JsonString(nodes[i].mac) +
                   ",\"address\":" + std::to_string(nodes[i].address) +
                   ",\"local\":" + (nodes[i].local ? "true" : "false") + ",\"type\":" + std::to_string(nodes[i].nodeType) +
                   ",\"file\":" + JsonString(NodeFileName(nodes[i])) + "}";
        out += "],\"silent\":[";
        for (size_t i = 0; i < silent.size(); ++i)
            out += std::string(i ? "," : "") + JsonString(silent[i]);
        std::printf("%s]}\n", out.c_str());
    } else {
        std::printf("%s\n", folder.c_str());
    }
    reporter.Note(TextPrintf(TXT_FLEET_SNAPSHOT, int(nodes.size()), folder.c_str()));
    return silent.empty() ? EXIT_OK : EXIT_REFUSED;
}

int DiffOrWrite(const SCliOptions& o, CReporter& reporter, CSession& session, const std::string& path, bool write) {
    SParamSet set;
    if (!LoadSet(path, reporter, set)) return EXIT_USAGE;
    FleetValues target;
    // The target holds each code's first value; entries without a value are left out.
    for (const SCmdResult& r : set.values)
        if (!r.values.empty()) target[r.type] = r.values.front();
    std::vector<SFleetNode> nodes;
    std::vector<std::string> silent;
    const EOutcome read = ReadNetwork(session, reporter, o.searchMs, nodes, silent);
    if (read != OUT_OK) return Finish(read, session, reporter);
    for (const std::string& mac : silent)
        reporter.Error(TextPrintf(TXT_NODE_SILENT, mac.c_str()));
    std::set<std::string> selected;
    // --nodes is resolved against the network just read. Any name that matches no node aborts with
    // exit 2 before a plan is made.
    if (!o.nodes.empty() && !Selection(o.nodes, nodes, selected, reporter)) return EXIT_USAGE;
    const SFleetPlan plan = MakeFleetPlan(nodes, target, selected);
    // If the plan would strand any nodes, their MACs are listed and nothing is written, for write
    // as well as diff.
    if (!plan.stranded.empty()) {
        std::string list;
        for (const std::string& mac : plan.stranded)
            list += (list.empty() ? "" : ", ") + mac;
        reporter.Error(TextPrintf(TXT_FLEET_WOULD_STRAND, list.c_str()));
        return EXIT_USAGE;
    }
    // diff exits like diff(1): 0 when no value would change, 1 when any would. For example, plans
    // with 2 and 1 changes give a count of 3 and exit 1.
    if (!write) {
        int count = 0;
        std::string out = "[";
        for (const SNodePlan& p : plan.steps) {
            count += int(p.changes.size());
            if (o.json) {
                // The output holding only "[" means this is the first object, so no comma is put
                // before it.
                out += std::string(out.size() > 1 ? "," : "") + "{\"mac\":" + JsonString(p.node.mac) +
                       ",\"address\":" + std::to_string(p.node.address) + ",\"local\":" + (p.node.local ? "true" : "false") +
                       ",\"restart\":" + (p.networkChange ? "true" : "false") + ",\"changes\":[";
                for (size_t k = 0; k < p.changes.size(); ++k)
                    out += std::string(k ? "," : "") + "{\"key\":" + JsonString(Mnemonic(p.changes[k].code)) +
                           ",\"module\":" + JsonString(p.changes[k].from) + ",\"file\":" + JsonString(p.changes[k].to) + "}";
                out += "]}";
                continue;
            }
            std::printf("%s\n", Who(p.node).c_str());
            for (const SFleetChange& c : p.changes)
                std::printf("  %s=%s -> %s\n", Mnemonic(c.code).c_str(), c.from.c_str(), c.to.c_str());
        }
        if (o.json) std::printf("%s]\n", out.c_str());
        reporter.Note(TextPrintf(TXT_DIFFERENCES, count));
        return count == 0 ? EXIT_OK : EXIT_REFUSED;
    }
    // A write keeps a fresh snapshot and the target file before the run starts; either failing
    // gives exit 2 with nothing written.
    const std::string folder = KeepSnapshot(nodes, reporter);
    std::string error;
    if (folder.empty()) return EXIT_USAGE;
    if (!WriteTargetFile(folder, target, error)) {
        reporter.Error(TextPrintf(TXT_FLEET_STATE_UNWRITABLE, error.c_str()));
        return EXIT_USAGE;
    }
    SFleetRunOptions options;
    // The run's kind is "write", or for a selection, for example "write nodes=MAC1,MAC2", with the
    // MACs in the set's sorted order.
    options.kind = "write";
    if (!selected.empty()) {
        std::string list;
        for (const std::string& mac : selected)
            list += (list.empty() ? "" : ",") + mac;
        options.kind += " nodes=" + list;
    }
    const int code = Run(o, reporter, session, folder, plan, options, kFleetWriteJournal);
    // A node the search reported as not reached was left out of the run.
    for (const std::string& mac : silent)
        if (std::none_of(nodes.begin(), nodes.end(), [&](const SFleetNode& n) { return n.mac == mac; }))
            return code == EXIT_OK ? EXIT_REFUSED : code;
    return code;
}

// A run folder named on the command line, or the newest; "" (message shown) when there is none.
std::string RunFolder(const SCliOptions& o, size_t word, CReporter& reporter) {
    // word is the index of an optional folder argument. resume passes the word count, so it always
    // takes the newest run folder.
    const std::string folder = o.words.size() > word ? o.words[word] : LatestRunFolder(FleetFolder());
    if (folder.empty() || !fs::is_directory(folder)) {
        reporter.Error(TextPrintf(TXT_FLEET_NO_SNAPSHOT, folder.empty() ? FleetFolder().c_str() : folder.c_str()));
        return {};
    }
    return folder;
}

int Recover(const SCliOptions& o, CReporter& reporter, CSession& session, const std::string& folder, bool resume) {
    SFleetRecovery r;
    std::string error;
    // FR_NO_SNAPSHOT gives exit 2 and FR_NOTHING gives exit 0 with a note; otherwise the prepared
    // plan runs with the journal name the recovery chose.
    const EFleetRecovery got = resume ? PrepareResume(folder, r, error) : PrepareRollback(folder, r, error);
    if (got == FR_NO_SNAPSHOT) {
        reporter.Error(TextPrintf(TXT_FLEET_NO_SNAPSHOT, error.c_str()));
        return EXIT_USAGE;
    }
    if (got == FR_NOTHING) {
        reporter.Note(TextPrintf(TXT_FLEET_NOTHING_TO_RESUME, folder.c_str()));
        return EXIT_OK;
    }
    return Run(o, reporter, session, folder, r.plan, r.options, r.journalName);
}
} // namespace

int RunFleet(const SCliOptions& o, CReporter& reporter) {
    const std::string action = o.words.empty() ? "" : o.words[0];
    const bool takesFile = action == "diff" || action == "write";
    // Accepted forms: diff or write with exactly one FILE, snapshot or resume with no further
    // word, rollback with at most one SNAPSHOT. For example, "fleet resume X" is a usage error.
    if ((takesFile && o.words.size() != 2) || (!takesFile && action != "rollback" && o.words.size() != 1) ||
        (action == "rollback" && o.words.size() > 2) ||
        (!takesFile && action != "snapshot" && action != "resume" && action != "rollback")) {
        reporter.Error("fleet takes snapshot, diff FILE, write FILE, resume or rollback [SNAPSHOT]");
        return EXIT_USAGE;
    }
    if (!o.nodes.empty() && !takesFile) {
        reporter.Error("--nodes goes with fleet diff and fleet write");
        return EXIT_USAGE;
    }
    std::string folder;
    // The run folder is resolved before the port is opened, so a missing snapshot ends with exit 2
    // without touching the module.
    if (action == "resume" || action == "rollback") {
        folder = RunFolder(o, action == "rollback" ? 1 : o.words.size(), reporter);
        if (folder.empty()) return EXIT_USAGE;
    }
    int exitCode = EXIT_OK;
    auto session = OpenSession(o, reporter, exitCode);
    // The session's own progress is switched off only when a session was opened; a failed open
    // returns the exit code OpenSession set.
    if (session) session->SetShowProgress(false); // the run shows its own, per module
    if (!session) return exitCode;
    if (action == "snapshot") return Snapshot(o, reporter, *session);
    if (takesFile) return DiffOrWrite(o, reporter, *session, o.words[1], action == "write");
    return Recover(o, reporter, *session, folder, action == "resume");
}
