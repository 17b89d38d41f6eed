/*
 * Drives the survey as a chain of callbacks. Start reads the local module, then searches, and the
 * search callback calls ReadNext. ReadNext reads one found node and calls itself again from that
 * read's callback until the list is used up. Every path ends in End, which hands the result on
 * once.
 */
#include "FleetSurvey.h"

#include "ParamCatalogue.h"

void CFleetSurvey::Start(Done whenDone) {
    done = std::move(whenDone);
    nodes.clear();
    silent.clear();
    found.clear();
    next = 0;
    local = SFleetNode();
    local.local = true;
    local.nodeType = 0;
    ops.Read(local, [this](EFleetOpOutcome o, const FleetValues& v) {
        if (o != FO_OK) return End(o);
        local.values = v;
        local.mac = v.count(PT_MID) ? v.at(PT_MID) : "local";
        if (aborted) return End(FO_INTERRUPTED);
        ops.Search([this](EFleetOpOutcome so, const std::vector<SFleetFound>& f) {
            if (so != FO_OK) return End(so);
            found = f;
            ReadNext();
        });
    });
}

void CFleetSurvey::ReadNext() {
    if (aborted) return End(FO_INTERRUPTED);
    if (next >= found.size()) {
        nodes.push_back(local);
        return End(FO_OK);
    }
    const SFleetFound& f = found[next++];
    if (onProgress) onProgress(int(next - 1), int(found.size()), f.mac);
    SFleetNode n;
    n.mac = f.mac;
    n.address = f.address;
    n.nodeType = f.nodeType;
    ops.Read(n, [this, n](EFleetOpOutcome o, const FleetValues& v) mutable {
        // Only a lost port or an interruption stops the survey; any other failure marks the node
        // silent and the survey goes on to the next one.
        if (o == FO_PORT_GONE || o == FO_INTERRUPTED) return End(o);
        // A node that does not answer its read is still part of the network.
        if (o != FO_OK)
            silent.push_back(n.mac);
        else
            n.values = v;
        nodes.push_back(std::move(n));
        ReadNext();
    });
}

void CFleetSurvey::End(EFleetOpOutcome o) {
    // Moving done out and clearing it before the call makes any later End a no-op, so the front
    // end gets its result once.
    if (!done) return;
    Done d = std::move(done);
    done = nullptr;
    d(o, nodes, silent);
}
