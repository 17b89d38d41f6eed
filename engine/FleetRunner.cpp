#include "FleetRunner.h"

#include "ParamCatalogue.h"
#include "TextUtil.h"

#include <algorithm>

namespace {
FleetValues NetworkOf(const FleetValues& values) {
    FleetValues net;
    for (const auto& [code, value] : values)
        if (IsNetworkParam(code)) net[code] = value;
    return net;
}

// A code of a that b holds differently.
bool NetDiffers(const FleetValues& a, const FleetValues& b) {
    for (const auto& [code, value] : a) {
        auto it = b.find(code);
        if (it != b.end() && FleetValueDiffers(it->second, value)) return true;
    }
    return false;
}

FleetValues AsValues(const std::vector<SFleetChange>& changes) {
    FleetValues v;
    for (const SFleetChange& c : changes)
        v[c.code] = c.to;
    return v;
}

std::string Mnemonic(int code) {
    const SParamInfo* p = FindParam(code);
    return p && p->mnemonic ? p->mnemonic : std::to_string(code);
}
} // namespace

CFleetRunner::CFleetRunner(IFleetNodeOps& o, const SFleetPlan& plan, SFleetRunOptions opts, CFleetJournal* j)
    : ops(o), options(std::move(opts)), journal(j) {
    // Nodes in plan order, the local module last whatever the plan says.
    for (int pass = 0; pass < 2; ++pass)
        for (const SNodePlan& p : plan.steps)
            if (p.node.local == (pass == 1)) {
                SFleetNodeReport r;
                r.node = p.node;
                reports.push_back(r);
                targets.push_back(p.target);
            }
    verifiedBefore = options.resume.verified;
}

bool CFleetRunner::Succeeded() const {
    if (!finished || Stopped() || reports.empty()) return false;
    return std::all_of(reports.begin(), reports.end(), [](const SFleetNodeReport& r) { return r.Ok(); });
}

void CFleetRunner::Start() {
    if (reports.empty() || !reports.back().node.local) {
        finished = true;
        if (onFinished) onFinished();
        return;
    }
    Journal(JS_BEGIN, "-", options.kind);
    tasks.push_back({TK_PROBE});
    for (size_t i = 0; i < reports.size(); ++i)
        tasks.push_back({TK_NODE, i});
    tasks.push_back({TK_SEARCH});
    Pump();
}

void CFleetRunner::Pump() {
    // Operations may end at once, inside the call: a loop instead of a recursion per step.
    if (pumping) return;
    pumping = true;
    while (!waiting && !finished)
        Step();
    pumping = false;
}

void CFleetRunner::Journal(EJournalStep step, const std::string& mac, const std::string& detail) {
    if (!journal) return;
    // A run that cannot journal its steps could not be resumed: it stops after this one.
    if (!journal->Append({step, mac, detail})) {
        if (journalError.empty()) journalError = journal->LastError();
        aborted = true;
    }
}

void CFleetRunner::Set(SFleetNodeReport& r, EFleetNodeState s, const std::string& why) {
    r.state = s;
    if (!why.empty()) r.why = why;
    if (onNode) onNode(r);
}

bool CFleetRunner::StopsRun(EFleetOpOutcome o) {
    return o == FO_PORT_GONE || o == FO_INTERRUPTED;
}

void CFleetRunner::Finish(EFleetOpOutcome why) {
    finished = true;
    stoppedBy = why;
    tasks.clear();
    if (why == FO_OK) {
        // The local module is not searched for: it is done once verified. A node is done once
        // verified and found.
        if (Local().state == FN_VERIFIED) Set(Local(), FN_DONE);
        for (SFleetNodeReport& r : reports)
            if (!r.node.local && r.state == FN_VERIFIED && r.found) Set(r, FN_DONE);
        Journal(JS_END, "-", Succeeded() ? "ok" : "failed");
    }
    if (onFinished) onFinished();
}

bool CFleetRunner::RestartNeeded(const SFleetNodeReport& r) const {
    const size_t i = static_cast<size_t>(&r - reports.data());
    if (NetDiffers(NetworkOf(targets[i]), currentNet)) return true;
    // The local module's read shows what it holds, not what it runs with: network values an
    // earlier run wrote to it take effect only at the restart that run did not get to.
    if (!r.node.local || options.resume.restarted.count(r.node.mac)) return false;
    auto written = options.resume.written.find(r.node.mac);
    if (written == options.resume.written.end()) return false;
    for (const std::string& w : written->second) {
        const SParamInfo* p = FindParamByMnemonic(w.substr(0, w.find('=')));
        if (p && IsNetworkParam(p->code)) return true;
    }
    return false;
}

void CFleetRunner::Step() {
    if (aborted) return Finish(FO_INTERRUPTED);
    if (tasks.empty()) return Finish(FO_OK);
    STask& t = tasks.front();
    switch (t.kind) {
    case TK_PROBE:
        // Where the local module is now: the network the nodes it reaches are on.
        if (t.sub == 0) {
            t.sub = 1;
            return StartOp([this] {
                ops.Read(Local().node, [this](EFleetOpOutcome o, const FleetValues& v) {
                    result = o;
                    readValues = v;
                    waiting = false;
                    Pump();
                });
            });
        }
        if (StopsRun(result)) return Finish(result);
        if (result != FO_OK) {
            Set(Local(), FN_NOT_ANSWERING, "the local module does not answer");
            for (SFleetNodeReport& r : reports)
                if (!r.node.local) Set(r, FN_NOT_ANSWERING, "not tried: the local module does not answer");
            tasks.clear();
            return;
        }
        startNet = currentNet = NetworkOf(readValues);
        tasks.pop_front();
        return;
    case TK_NODE:
        return StepNode(t);
    case TK_LOCAL_BACK:
        return StepMove(t, visitNet);
    case TK_LOCAL_AGAIN:
        return StepMove(t, returnNet);
    case TK_SEARCH:
        return StepSearch(t, false);
    case TK_SEARCH_OLD:
        return StepSearch(t, true);
    }
}

void CFleetRunner::StepNode(STask& t) {
    SFleetNodeReport& r = reports[t.index];
    const FleetValues& target = targets[t.index];
    const std::string& mac = r.node.mac;
    auto read = [this, &r] {
        StartOp([this, &r] {
            ops.Read(r.node, [this](EFleetOpOutcome o, const FleetValues& v) {
                result = o;
                readValues = v;
                waiting = false;
                Pump();
            });
        });
    };
    auto restart = [this, &r, &t] {
        t.sub = 4;
        StartOp([this, &r] {
            ops.Restart(r.node, [this](EFleetOpOutcome o) {
                result = o;
                waiting = false;
                Pump();
            });
        });
    };
    switch (t.sub) {
    case 0:
        // Restarted by an earlier run: on the new settings already, out of reach until the
        // local module follows. The search tells whether it made it.
        if (!retried && options.resume.restarted.count(mac) && verifiedBefore.count(mac) && !r.node.local) {
            r.restarted = true;
            Set(r, FN_VERIFIED);
            tasks.pop_front();
            return;
        }
        Set(r, FN_BUSY);
        t.sub = 1;
        return read();
    case 1: { // read before writing
        if (StopsRun(result)) return Finish(result);
        if (result != FO_OK) {
            if (t.tries++ < options.retries) return read();
            Set(r, FN_NOT_ANSWERING, "no answer to a read");
            tasks.pop_front();
            return;
        }
        std::vector<SFleetChange> changes = FleetChanges(readValues, target);
        if (changes.empty()) {
            Set(r, FN_VERIFIED);
            if (RestartNeeded(r)) return restart();
            tasks.pop_front();
            return;
        }
        if (verifiedBefore.count(mac)) ++rewrites;
        r.written = changes;
        t.sub = 2;
        t.tries = 0;
        return StartOp([this, &r, changes] {
            ops.WriteAndSave(r.node, AsValues(changes),
                             [this](EFleetOpOutcome o, const std::vector<int>& failed, bool wasSaved) {
                                 result = o;
                                 failedCodes = failed;
                                 saved = wasSaved;
                                 waiting = false;
                                 Pump();
                             });
        });
    }
    case 2: { // written and saved
        if (StopsRun(result)) return Finish(result);
        // A write reported failed may have been done with its answer lost: the read-back tells a
        // refusal from a lost answer. Nothing is restarted unless every value reads back right.
        t.doubtful = failedCodes;
        if (result != FO_OK && t.doubtful.empty()) {
            for (const SFleetChange& c : r.written)
                t.doubtful.push_back(c.code);
            t.doubtful.push_back(PT_SAV);
        }
        for (const SFleetChange& c : r.written)
            if (std::find(t.doubtful.begin(), t.doubtful.end(), c.code) == t.doubtful.end())
                Journal(JS_WRITTEN, mac, Mnemonic(c.code) + "=" + c.to);
        if (saved && result == FO_OK) Journal(JS_SAVED, mac);
        t.sub = 3;
        return read();
    }
    case 3: { // read back and compare
        if (StopsRun(result)) return Finish(result);
        if (result != FO_OK) {
            if (t.tries++ < options.retries) return read();
            Set(r, FN_NOT_ANSWERING, "no answer to the read-back");
            tasks.pop_front();
            return;
        }
        for (const auto& [code, value] : target) {
            auto it = readValues.find(code);
            const std::string got = it == readValues.end() ? std::string() : it->second;
            if (!FleetValueDiffers(got, value)) continue;
            r.failedCode = code;
            const bool reported = std::find(t.doubtful.begin(), t.doubtful.end(), code) != t.doubtful.end();
            const std::string why = Mnemonic(code) + (reported ? ": refused or not answered"
                                                              : ": read back \"" + got + "\", not \"" + value + "\"");
            std::vector<SFleetChange> taken;
            bool networkTaken = false;
            for (const SFleetChange& c : r.written)
                if (c.code != code && !FleetValueDiffers(readValues[c.code], c.to)) {
                    taken.push_back(c);
                    networkTaken = networkTaken || IsNetworkParam(c.code);
                }
            r.written = taken;
            Journal(JS_FAILED, mac, why);
            Set(r, FN_FAILED, why);
            if (!networkTaken) {
                tasks.pop_front();
                return;
            }
            // The module saved what it took: half a network change would strand it at its next
            // restart. What it took goes back.
            FleetValues undo;
            for (const SFleetChange& c : taken)
                undo[c.code] = c.from;
            t.sub = 5;
            return StartOp([this, &r, undo] {
                ops.WriteAndSave(r.node, undo, [this](EFleetOpOutcome o, const std::vector<int>& failed, bool) {
                    result = o;
                    failedCodes = failed;
                    waiting = false;
                    Pump();
                });
            });
        }
        for (int code : t.doubtful)
            for (const SFleetChange& c : r.written)
                if (c.code == code) Journal(JS_WRITTEN, mac, Mnemonic(code) + "=" + c.to);
        Journal(JS_VERIFIED, mac);
        verifiedBefore.insert(mac);
        Set(r, FN_VERIFIED);
        if (RestartNeeded(r)) return restart();
        tasks.pop_front();
        return;
    }
    case 5: // the values of a failed node put back
        if (StopsRun(result)) return Finish(result);
        if (result == FO_OK && failedCodes.empty()) {
            for (const SFleetChange& c : r.written)
                Journal(JS_WRITTEN, mac, Mnemonic(c.code) + "=" + c.from);
            r.written.clear();
            Set(r, FN_FAILED, r.why + "; the values it took were put back");
        } else {
            Set(r, FN_FAILED, r.why + "; putting back the values it took failed: do not restart it");
        }
        tasks.pop_front();
        return;
    case 4: // restarted
        if (StopsRun(result)) return Finish(result);
        // A restart whose answer was lost has most likely been done: the search tells.
        if (result == FO_OK) Journal(JS_RESTARTED, mac);
        r.restarted = true;
        if (r.node.local) currentNet = NetworkOf(target);
        Set(r, FN_VERIFIED);
        tasks.pop_front();
        return;
    }
}

void CFleetRunner::StepMove(STask& t, const FleetValues& net) {
    // The local module onto net (network values only), for the retry on the old settings.
    SFleetNodeReport& local = Local();
    if (t.sub == 0) {
        t.sub = 1;
        return StartOp([this, &local, net] {
            ops.WriteAndSave(local.node, net, [this](EFleetOpOutcome o, const std::vector<int>& failed, bool s) {
                result = o;
                failedCodes = failed;
                saved = s;
                waiting = false;
                Pump();
            });
        });
    }
    if (t.sub == 1) {
        if (StopsRun(result)) return Finish(result);
        if (result != FO_OK || !failedCodes.empty() || !saved) {
            // The local module cannot move: what is left stays as the search found it.
            Set(local, FN_FAILED, "the local module did not take the network settings");
            tasks.clear();
            return;
        }
        t.sub = 2;
        return StartOp([this, &local] {
            ops.Restart(local.node, [this](EFleetOpOutcome o) {
                result = o;
                waiting = false;
                Pump();
            });
        });
    }
    if (StopsRun(result)) return Finish(result);
    Journal(JS_RESTARTED, local.node.mac, t.kind == TK_LOCAL_BACK ? "to fetch nodes" : "new settings");
    currentNet = net;
    tasks.pop_front();
}

void CFleetRunner::StepSearch(STask& t, bool old) {
    if (t.sub == 0) {
        t.sub = 1;
        return StartOp([this] {
            ops.Search([this](EFleetOpOutcome o, const std::vector<SFleetFound>& f) {
                result = o;
                found = f;
                waiting = false;
                Pump();
            });
        });
    }
    if (StopsRun(result)) return Finish(result);
    tasks.pop_front();
    auto seen = [this](SFleetNodeReport& r) {
        for (const SFleetFound& f : found)
            if (EqualsNoCase(f.mac, r.node.mac)) {
                r.node.address = f.address;
                return true;
            }
        return false;
    };
    if (old) {
        // On the old settings: fetch the nodes that stayed behind, then move again.
        std::vector<STask> again;
        for (size_t i : retrying)
            if (seen(reports[i])) again.push_back({TK_NODE, i});
        for (auto it = again.rbegin(); it != again.rend(); ++it)
            tasks.push_front(*it);
        tasks.insert(tasks.begin() + static_cast<long>(again.size()), {STask{TK_LOCAL_AGAIN}, STask{TK_SEARCH}});
        return;
    }
    retrying.clear();
    for (size_t i = 0; i + 1 < reports.size(); ++i) {
        SFleetNodeReport& r = reports[i];
        if (r.state == FN_FAILED || r.state == FN_DONE) continue;
        if (!seen(r)) {
            retrying.push_back(i);
            if (r.state == FN_VERIFIED) Set(r, FN_NOT_FOUND, "not found after the change");
            continue;
        }
        r.found = true;
        Journal(JS_FOUND, r.node.mac);
        if (r.state == FN_VERIFIED || verifiedBefore.count(r.node.mac)) {
            Set(r, FN_DONE);
        } else if (!r.secondPass) {
            // It did not answer before, but it is here now (it had moved already, or it lost
            // replies): once more, on the settings it is found on.
            r.secondPass = true;
            tasks.push_back({TK_NODE, i});
        }
    }
    // Nodes that did not follow (not found, or not answering before the change) get a retry on
    // the old settings, once, when the local module has moved.
    // A node may also have gone ahead to settings the local module never had: those of the run a
    // rollback undoes, when that run broke off before the local module followed.
    visitNet = NetDiffers(startNet, currentNet) ? startNet : NetworkOf(options.strayNet);
    if (!retrying.empty() && !retried && !visitNet.empty() && NetDiffers(visitNet, currentNet)) {
        retried = true;
        returnNet = currentNet;
        tasks.push_back({TK_LOCAL_BACK});
        tasks.push_back({TK_SEARCH_OLD});
    }
}
