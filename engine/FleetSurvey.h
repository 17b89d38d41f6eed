#pragma once

#include "FleetRunner.h"

#include <functional>
#include <string>
#include <vector>

// Reads a whole network through IFleetNodeOps, one operation at a time: the local module, a
// search, then every node found, each read whole. For front ends whose operations end later (the
// window): the result comes through done once. Nodes the search reports as not reached, and nodes
// that do not answer their read, are named in silent; the latter stay in nodes (without values),
// so that a run tries them again in their place.
class CFleetSurvey {
  public:
    explicit CFleetSurvey(IFleetNodeOps& ops) : ops(ops) {}
    using Done = std::function<void(EFleetOpOutcome, const std::vector<SFleetNode>& nodes,
                                    const std::vector<std::string>& silent)>;
    // Called before each node's read: position, count, MAC.
    std::function<void(int, int, const std::string&)> onProgress;

    void Start(Done whenDone);
    // Stops after the operation in flight, ending with FO_INTERRUPTED.
    void Abort() { aborted = true; }

  private:
    void ReadNext();
    void End(EFleetOpOutcome o);

    IFleetNodeOps& ops;
    Done done;
    std::vector<SFleetFound> found;
    std::vector<SFleetNode> nodes;
    std::vector<std::string> silent;
    SFleetNode local;
    size_t next = 0;
    bool aborted = false;
};
