#pragma once

#include "FleetRunner.h"
#include "Session.h"

#include <string>

// The operations of a run over many modules, done through one session on the local module's
// port: each operation is one of the session's jobs, ended before the call returns.
class CSessionFleetOps : public IFleetNodeOps {
  public:
    CSessionFleetOps(CSession& session, int searchMs) : session(session), searchMs(searchMs) {}

    void Read(const SFleetNode& who, ReadDone done) override;
    void WriteAndSave(const SFleetNode& who, const FleetValues& values, WriteDone done) override;
    void Restart(const SFleetNode& who, Done done) override;
    void Search(SearchDone done) override;

    // Bytes are not counted here; operations are, for the report.
    int Operations() const { return operations; }

  private:
    CSession& session;
    int searchMs;
    int operations = 0;
    // A write compares with the module's last read in the engine: the module read last.
    std::string lastRead;
};

EFleetOpOutcome FleetOutcome(EOutcome o);
