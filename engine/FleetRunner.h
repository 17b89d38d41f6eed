#pragma once

#include "FleetJournal.h"
#include "FleetPlan.h"

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

// How one operation on a module ended.
enum EFleetOpOutcome {
    FO_OK,
    FO_FAILED,      // the module answered, but refused something
    FO_NO_ANSWER,   // no answer (after the operation's own retries)
    FO_PORT_GONE,   // the port vanished: the run stops, its journal lets it resume
    FO_INTERRUPTED, // the operator stopped it: likewise
};

struct SFleetFound {
    std::string mac;
    uint16_t address = 0;
    int nodeType = 1;
};

// What a run needs done to one module at a time. Every operation ends by calling its done
// callback exactly once, at once or later (from the same thread the runner was started on).
class IFleetNodeOps {
  public:
    virtual ~IFleetNodeOps() = default;
    using ReadDone = std::function<void(EFleetOpOutcome, const FleetValues&)>;
    // failed: codes refused or left unanswered; saved: the save was acknowledged.
    using WriteDone = std::function<void(EFleetOpOutcome, const std::vector<int>& failed, bool saved)>;
    using Done = std::function<void(EFleetOpOutcome)>;
    using SearchDone = std::function<void(EFleetOpOutcome, const std::vector<SFleetFound>&)>;

    // Every parameter a read of the module gives.
    virtual void Read(const SFleetNode& who, ReadDone done) = 0;
    // Writes values (all of them, they differ from what the module holds) and saves them.
    virtual void WriteAndSave(const SFleetNode& who, const FleetValues& values, WriteDone done) = 0;
    virtual void Restart(const SFleetNode& who, Done done) = 0;
    // The nodes the local module reaches now.
    virtual void Search(SearchDone done) = 0;
};

// Where a module stands in a run; the last five are final.
enum EFleetNodeState {
    FN_WAITING,
    FN_BUSY,           // being read, written, verified or restarted
    FN_VERIFIED,       // written, saved, read back equal (restarted where the network changed)
    FN_DONE,           // verified (or already right) and found by the search after the change
    FN_FAILED,         // a value refused or read back different: failedCode, why
    FN_NOT_ANSWERING,  // did not answer before the change
    FN_NOT_FOUND,      // not found by the search after the change, not even on the old settings
};

struct SFleetNodeReport {
    SFleetNode node;                   // address as last seen
    EFleetNodeState state = FN_WAITING;
    int failedCode = 0;                // FN_FAILED: the value; PT_SAV for a save
    std::string why;                   // FN_FAILED, FN_NOT_ANSWERING, FN_NOT_FOUND
    std::vector<SFleetChange> written; // what this run wrote (and the module took)
    bool restarted = false;
    bool found = false;
    bool secondPass = false; // tried once more after the search found it
    bool Ok() const { return state == FN_DONE; }
};

struct SFleetRunOptions {
    std::string kind = "write";   // the journal's name of the run ("write", "rollback"), and
                                  // "nodes=MAC,..." after it for a selection
    int retries = 2;              // a read that is not answered is sent again this often
    SResumeState resume;          // of an interrupted run: its verified modules are not written again
    // Settings where nodes that do not answer may also be: for a rollback, those the undone run
    // wrote (its nodes may have moved before it broke off, the local module not).
    FleetValues strayNet;
};

// Runs a plan: per module read, write and save, read back and verify, restart where a network
// parameter changed; then the local module; then a search on the new settings, which must find
// every node. Nodes that did not follow get a retry on the old settings: the local module goes
// back, fetches them and moves again. Every step goes to the journal before the next starts.
class CFleetRunner {
  public:
    CFleetRunner(IFleetNodeOps& ops, const SFleetPlan& plan, SFleetRunOptions options,
                 CFleetJournal* journal = nullptr);

    // Called after every change of a module's state, and once more at the end.
    std::function<void(const SFleetNodeReport&)> onNode;
    std::function<void()> onFinished;

    void Start();
    // Stops after the operation in flight; the journal keeps the run resumable.
    void Abort() { aborted = true; }
    bool Finished() const { return finished; }
    // The run stopped early (aborted, interrupted, port gone): resume it later.
    bool Stopped() const { return stoppedBy != FO_OK; }
    EFleetOpOutcome StoppedBy() const { return stoppedBy; }
    // Every module done (each node verified and found again).
    bool Succeeded() const;
    const std::vector<SFleetNodeReport>& Reports() const { return reports; }
    // Writes to modules that an earlier run had already verified (a resume should need none).
    int Rewrites() const { return rewrites; }
    // Why the journal could not be written; the run stopped there (StoppedBy FO_INTERRUPTED).
    const std::string& JournalError() const { return journalError; }

  private:
    enum ETaskKind { TK_PROBE, TK_NODE, TK_LOCAL_BACK, TK_LOCAL_AGAIN, TK_SEARCH, TK_SEARCH_OLD };
    struct STask {
        STask(ETaskKind k, size_t i = 0) : kind(k), index(i) {}
        ETaskKind kind;
        size_t index = 0; // TK_NODE: into reports
        int sub = 0;
        int tries = 0;
        std::vector<int> doubtful; // writes whose answer said failed: the read-back decides
    };

    void Pump();
    void Step();
    void Finish(EFleetOpOutcome why);
    bool StopsRun(EFleetOpOutcome o);
    void StepNode(STask& t);
    void StepMove(STask& t, const FleetValues& net);
    void StepSearch(STask& t, bool old);
    void StartOp(const std::function<void()>& op) {
        waiting = true;
        op();
    }
    void Journal(EJournalStep step, const std::string& mac, const std::string& detail = {});
    void Set(SFleetNodeReport& r, EFleetNodeState s, const std::string& why = {});
    bool RestartNeeded(const SFleetNodeReport& r) const;
    SFleetNodeReport& Local() { return reports.back(); }

    IFleetNodeOps& ops;
    SFleetRunOptions options;
    CFleetJournal* journal;
    std::vector<SFleetNodeReport> reports; // plan order, the local module last
    std::vector<FleetValues> targets;      // per report
    FleetValues startNet, currentNet; // network values of the local module: at the start, now
    FleetValues visitNet, returnNet; // where the nodes that did not follow are fetched, and back
    std::deque<STask> tasks;
    std::set<std::string> verifiedBefore;
    std::vector<size_t> retrying; // nodes fetched on the old settings

    // The result of the operation in flight.
    EFleetOpOutcome result = FO_OK;
    FleetValues readValues;
    std::vector<int> failedCodes;
    bool saved = false;
    std::vector<SFleetFound> found;

    bool waiting = false, pumping = false, finished = false, aborted = false, retried = false;
    EFleetOpOutcome stoppedBy = FO_OK;
    int rewrites = 0;
    std::string journalError;
};
