/*
 * Runs a read, write-and-save, restart or search on the local module or a network node by starting
 * an engine job and finishing when the window forwards that job's end to JobEnded. pending names
 * the operation in progress, and the matching stored callback receives its outcome; jobLimit
 * aborts a job that never ends. Every outcome is delivered through a zero-delay timer, so a
 * callback runs after the current event and may itself start the next operation. A write depends
 * on lastRead: when the module was not the last one read, a read runs first and then the write.
 */
#include "FleetEngineOps.h"

#include "Engine.h"
#include "Messages.h"
#include "ParamCatalogue.h"
#include "TextUtil.h"

namespace {
EFleetOpOutcome OutcomeOf(EJobEnd end) {
    switch (end) {
    case JE_COMPLETE:
        return FO_OK;
    case JE_FAILURES:
        return FO_FAILED;
    case JE_NO_ENTRY:
        return FO_NO_ANSWER;
    case JE_ABORTED:
        return FO_INTERRUPTED;
    case JE_PORT_GONE:
        return FO_PORT_GONE;
    }
    return FO_FAILED;
}

// The values a read gave (codes IPR to TLK, the node's network address and empty values left
// out), and whether one it asked for is missing.
FleetValues ValuesRead(const SJobResult& r, bool& missing) {
    FleetValues out;
    missing = false;
    for (const SParamResult& p : r.params) {
        // Codes outside the range, and the node address, are neither returned nor counted as
        // missing. A code in range that was not read, or was read empty, sets missing: two codes
        // read and one refused give two values and missing true.
        if (p.code < PT_IPR || p.code > PT_TLK || p.code == PT_NCD) continue;
        if (p.outcome == PO_READ && !p.value.empty())
            out[p.code] = p.value;
        else
            missing = true;
    }
    return out;
}
} // namespace

CEngineFleetOps::CEngineFleetOps(CEngine& e, QObject* parent) : QObject(parent), engine(e) {
    for (QTimer* t : {&settle, &searchLimit, &jobLimit})
        t->setSingleShot(true);
    // Both the quiet period after the last search record and the overall search cap end the
    // search; EndSearch ignores a timeout outside the settle phase.
    connect(&settle, &QTimer::timeout, this, [this] { EndSearch(); });
    connect(&searchLimit, &QTimer::timeout, this, [this] { EndSearch(); });
    connect(&jobLimit, &QTimer::timeout, this, [this] {
        // A job that never ends: aborted, its end (JE_ABORTED) ends the operation.
        if (pending != OP_NONE && pending != OP_SETTLE) engine.OnJobAbort();
    });
}

void CEngineFleetOps::SetTimings(int settle_, int max_, int limit) {
    settleMs = settle_;
    maxMs = max_;
    jobLimitMs = limit;
}

// Each operation starts with a fresh retry budget and with jobStarted cleared, so a JobStarted
// call during the engine call that follows shows whether a job began; the job limit counts from
// here.
void CEngineFleetOps::Begin(EOp op) {
    pending = op;
    jobStarted = false;
    retriesLeft = retries;
    jobLimit.start(jobLimitMs);
}

void CEngineFleetOps::Read(const SFleetNode& who, ReadDone done) {
    node = who;
    readDone = std::move(done);
    // lastRead is set before the port check and is kept whatever the read's outcome.
    lastRead = who.mac;
    // With the port closed no job starts; EndOp finds pending at OP_NONE and picks the read branch
    // because readDone is set.
    if (!engine.IsOpen()) return EndOp(FO_PORT_GONE, SJobResult());
    Begin(OP_READ);
    if (who.local)
        engine.LoadParams(1);
    else
        engine.OnNodeAction(NA_READ, who.address);
}

void CEngineFleetOps::WriteAndSave(const SFleetNode& who, const FleetValues& values, WriteDone done) {
    // lastRead compares MACs, so a different node, or any write, restart or search since the read,
    // forces a fresh read first.
    if (lastRead == who.mac) return WriteNow(who, values, std::move(done));
    // The engine writes what differs from the module's last read: read it first.
    Read(who, [this, who, values, done](EFleetOpOutcome o, const FleetValues&) {
        // The read's values are discarded. Outcomes other than a lost port or an interruption are
        // reported as no answer, with no failed codes.
        if (o == FO_PORT_GONE || o == FO_INTERRUPTED) return done(o, {}, false);
        if (o != FO_OK) return done(FO_NO_ANSWER, {}, false);
        WriteNow(who, values, done);
    });
}

void CEngineFleetOps::WriteNow(const SFleetNode& who, const FleetValues& values, WriteDone done) {
    node = who;
    writeDone = std::move(done);
    // After a write, the engine's last read no longer matches the module, so the next write to it
    // reads again.
    lastRead.clear();
    toWrite.clear();
    for (const auto& [code, value] : values)
        toWrite.push_back(MakeValueRecord(code, value));
    if (!engine.IsOpen()) return EndOp(FO_PORT_GONE, SJobResult());
    // For a remote node, jobStarted turns true only when the window forwards JobStarted during
    // OnNodeAction; for the local module it is what SaveParams returns.
    Begin(OP_WRITE);
    if (who.local)
        jobStarted = engine.SaveParams();
    else
        engine.OnNodeAction(NA_WRITE, who.address); // starts a job when something differs
    // Nothing differed from the values read: no job, nothing to wait for.
    if (!jobStarted) {
        SJobResult none;
        none.end = JE_COMPLETE;
        EndOp(FO_OK, none);
    }
}

void CEngineFleetOps::Restart(const SFleetNode& who, Done done) {
    node = who;
    commandDone = std::move(done);
    lastRead.clear();
    if (!engine.IsOpen()) return EndOp(FO_PORT_GONE, SJobResult());
    Begin(OP_RESTART);
    if (who.local)
        engine.RestartModule();
    else
        engine.OnNodeAction(NA_RESTART, who.address);
}

void CEngineFleetOps::Search(SearchDone done) {
    searchDone = std::move(done);
    lastRead.clear();
    found.clear();
    if (!engine.IsOpen()) return EndOp(FO_PORT_GONE, SJobResult());
    Begin(OP_SEARCH);
    engine.OnNodeAction(NA_SEARCH, 0);
}

void CEngineFleetOps::NodeFound(const std::string& address, const std::string& status, const std::string& mac,
                                const std::string& nodeType) {
    // Records that arrive while no search runs are ignored.
    if (pending != OP_SEARCH && pending != OP_SETTLE) return;
    // Only nodes that answered normally count as found.
    if (DecimalValue(TrimLineEnds(status)) == 0)
        found.push_back({TrimLineEnds(mac), static_cast<uint16_t>(DecimalValue(TrimLineEnds(address))),
                         static_cast<int>(DecimalValue(TrimLineEnds(nodeType)))});
    // Each record in the settle phase restarts the quiet period: with settleMs 300, records at 0,
    // 200 and 400 ms end the search at 700 ms, unless searchLimit fires first.
    if (pending == OP_SETTLE) settle.start(settleMs);
}

void CEngineFleetOps::EndSearch() {
    // Both timers are stopped because either one may be the one that ends the search.
    if (pending != OP_SETTLE) return;
    settle.stop();
    searchLimit.stop();
    SJobResult done;
    done.end = JE_COMPLETE;
    EndOp(FO_OK, done);
}

bool CEngineFleetOps::Ask(const SEngineQuestion& question) {
    if (question.id != Q_RETRY_READS && question.id != Q_RETRY_WRITES) return false;
    // With retries 1, the first retry question of an operation is answered yes and the second no;
    // other questions return false and are left to the window.
    if (retriesLeft <= 0) return false;
    --retriesLeft;
    return true;
}

void CEngineFleetOps::JobEnded(const SJobResult& result) {
    if (pending == OP_NONE || pending == OP_SETTLE) return;
    jobLimit.stop();
    EFleetOpOutcome o = OutcomeOf(result.end);
    // Only a search whose PT_NWS result succeeded waits for records; any other search ends here
    // with what was found so far.
    if (pending == OP_SEARCH) {
        // The module entered, but its own address or the search went unanswered: an empty network.
        if (o == FO_FAILED) o = FO_OK;
        if (o == FO_OK && result.Succeeded(PT_NWS)) {
            // The records come after the command's end.
            pending = OP_SETTLE;
            settle.start(settleMs);
            searchLimit.start(maxMs);
            return;
        }
    }
    EndOp(o, result);
}

void CEngineFleetOps::EndOp(EFleetOpOutcome o, const SJobResult& result) {
    // pending is cleared before the callback is scheduled, so the callback can start the next
    // operation. With op at OP_NONE (port closed before Begin), the branch follows whichever
    // callback is set: read before write, write before restart, otherwise search.
    const EOp op = pending;
    pending = OP_NONE;
    jobLimit.stop();
    // The runner goes on once the engine has finished with the event that ended this job.
    switch (op == OP_NONE ? (readDone ? OP_READ : writeDone ? OP_WRITE : commandDone ? OP_RESTART : OP_SEARCH) : op) {
    case OP_READ: {
        bool missing = false;
        const FleetValues values = ValuesRead(result, missing);
        // A read that lost any requested value fails even though its job completed.
        if (o == FO_OK && missing) o = FO_FAILED;
        // A module that answered nothing is out of reach, not a module that refused.
        if (o == FO_FAILED && values.empty()) o = FO_NO_ANSWER;
        // The callback is moved out and cleared before it is deferred, so a callback that starts
        // another read stores its own readDone.
        ReadDone done = std::move(readDone);
        readDone = nullptr;
        QTimer::singleShot(0, this, [done, o, values] { done(o, values); });
        return;
    }
    case OP_WRITE: {
        std::vector<int> failed;
        // A code absent from the result is not counted as failed; only a present result not marked
        // written is.
        for (const SCmdItem& item : toWrite)
            if (const SParamResult* p = result.Find(item.type); p && p->outcome != PO_WRITTEN) failed.push_back(item.type);
        const bool local = node.local;
        const bool wasJob = jobStarted;
        toWrite.clear();
        // An ok or failed outcome is checked again. For the local module after a started job, the
        // save (PT_SAV) must also have succeeded: every value written but no successful save gives
        // FO_FAILED. The third callback argument is true only for FO_OK.
        if (o == FO_OK || o == FO_FAILED)
            o = failed.empty() && o == FO_OK && (!local || !wasJob || result.Succeeded(PT_SAV)) ? FO_OK : FO_FAILED;
        WriteDone done = std::move(writeDone);
        writeDone = nullptr;
        QTimer::singleShot(0, this, [done, o, failed] { done(o, failed, o == FO_OK); });
        return;
    }
    case OP_RESTART: {
        // Restart success follows PT_SRS alone: a failed job whose PT_SRS succeeded counts as OK,
        // and a completed job without it as failed. No answer, an interruption and a lost port
        // pass unchanged.
        if ((o == FO_OK || o == FO_FAILED) && !result.Succeeded(PT_SRS)) o = FO_FAILED;
        else if (o == FO_FAILED) o = FO_OK;
        Done done = std::move(commandDone);
        commandDone = nullptr;
        QTimer::singleShot(0, this, [done, o] { done(o); });
        return;
    }
    default: {
        SearchDone done = std::move(searchDone);
        searchDone = nullptr;
        const std::vector<SFleetFound> f = found;
        QTimer::singleShot(0, this, [done, o, f] { done(o, f); });
        return;
    }
    }
}
