#pragma once

#include "CmdItem.h"
#include "FleetRunner.h"
#include "JobResult.h"

#include <QObject>
#include <QTimer>

#include <string>
#include <vector>

class CEngine;

// The operations of a run over many modules, done as the window's engine jobs: each starts a job
// and returns; the job's end (JobEnded, which the window hands on while a run is on) ends the
// operation, on the window thread, after the event that ended it has been handled. The window
// never waits, so it never freezes.
class CEngineFleetOps : public QObject, public IFleetNodeOps {
    Q_OBJECT
  public:
    explicit CEngineFleetOps(CEngine& engine, QObject* parent = nullptr);

    void Read(const SFleetNode& who, ReadDone done) override;
    void WriteAndSave(const SFleetNode& who, const FleetValues& values, WriteDone done) override;
    void Restart(const SFleetNode& who, Done done) override;
    void Search(SearchDone done) override;

    // The search's records come one by one after its command: it ends settleMs after the last
    // one, at the latest maxMs after its command. A job not ended after jobLimitMs is aborted.
    void SetTimings(int settleMs, int maxMs, int jobLimitMs);
    // How often failed reads or writes of one job are sent again (the engine's question).
    void SetRetries(int n) { retries = n; }

    // ---- What the window hands on while a run is on ----
    void JobEnded(const SJobResult& result);
    void JobStarted() { jobStarted = true; }
    void NodeFound(const std::string& address, const std::string& status, const std::string& mac,
                   const std::string& nodeType);
    bool Ask(const SEngineQuestion& question);
    // The values the running write hands the engine (instead of the pages').
    void CollectParamList(std::vector<SCmdItem>& list) const { list.insert(list.end(), toWrite.begin(), toWrite.end()); }
    // An operation waits for its job.
    bool Busy() const { return pending != OP_NONE; }

  private:
    enum EOp { OP_NONE, OP_READ, OP_WRITE, OP_RESTART, OP_SEARCH, OP_SETTLE };
    void Begin(EOp op);
    void EndOp(EFleetOpOutcome o, const SJobResult& result);
    void WriteNow(const SFleetNode& who, const FleetValues& values, WriteDone done);
    void EndSearch();

    CEngine& engine;
    EOp pending = OP_NONE;
    SFleetNode node;
    ReadDone readDone;
    WriteDone writeDone;
    Done commandDone;
    SearchDone searchDone;
    std::vector<SCmdItem> toWrite;
    std::vector<SFleetFound> found;
    // A write compares with the module's last read in the engine: the module read last.
    std::string lastRead;
    bool jobStarted = false;
    int retries = 1, retriesLeft = 0;
    int settleMs = 300, maxMs = 5000, jobLimitMs = 120000;
    QTimer settle, searchLimit, jobLimit;
};
