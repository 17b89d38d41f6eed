/*
 * Adapts a session to the fleet runner's operations: each operation makes one synchronous session
 * call (local or remote by the node's flag) and calls its done callback before returning, with the
 * outcome mapped to the fleet's outcomes. operations counts the calls made. lastRead holds the MAC
 * of the node read last, and a write to any other node first reads that node again. Each write,
 * restart and search clears lastRead, so the next write always needs a fresh read first.
 */
#include "FleetOps.h"

#include "CmdItem.h"
#include "Messages.h"
#include "ParamCatalogue.h"
#include "TextUtil.h"

// Outcomes outside the listed five map to FO_FAILED.
EFleetOpOutcome FleetOutcome(EOutcome o) {
    switch (o) {
    case OUT_OK:
        return FO_OK;
    case OUT_FAILED:
        return FO_FAILED;
    case OUT_NO_ANSWER:
        return FO_NO_ANSWER;
    case OUT_PORT_GONE:
        return FO_PORT_GONE;
    case OUT_INTERRUPTED:
        return FO_INTERRUPTED;
    }
    return FO_FAILED;
}

void CSessionFleetOps::Read(const SFleetNode& who, ReadDone done) {
    ++operations;
    std::map<int, std::string> values;
    EOutcome o = who.local ? session.Read(values) : session.RemoteRead(who.address, values);
    lastRead = who.mac;
    // A node that answered nothing is out of reach, not a node that refused.
    if (o == OUT_FAILED && values.empty()) o = OUT_NO_ANSWER;
    FleetValues out(values.begin(), values.end());
    done(FleetOutcome(o), out);
}

void CSessionFleetOps::WriteAndSave(const SFleetNode& who, const FleetValues& values, WriteDone done) {
    // The node written must be the one read just before. Otherwise it is read now (one more
    // operation), and a failed read ends the write as FO_NO_ANSWER with no failed codes and
    // nothing saved.
    if (lastRead != who.mac) {
        bool ok = false;
        Read(who, [&](EFleetOpOutcome o, const FleetValues&) { ok = o == FO_OK; });
        if (!ok) return done(FO_NO_ANSWER, {}, false);
    }
    ++operations;
    lastRead.clear();
    std::vector<SCmdItem> list;
    // Records are built in the map's order, so codes go out in ascending order.
    for (const auto& [code, value] : values)
        list.push_back(MakeValueRecord(code, value));
    std::vector<int> failed;
    const EOutcome o = who.local ? session.Write(list, failed) : session.RemoteWrite(who.address, list, failed);
    done(FleetOutcome(o), failed, o == OUT_OK);
}

void CSessionFleetOps::Restart(const SFleetNode& who, Done done) {
    ++operations;
    lastRead.clear();
    // The local module restarts through the PT_SRS command, a remote one through the NA_RESTART
    // network command.
    const EOutcome o = who.local ? session.Command(PT_SRS) : session.RemoteCommand(who.address, NA_RESTART);
    done(FleetOutcome(o));
}

void CSessionFleetOps::Search(SearchDone done) {
    ++operations;
    lastRead.clear();
    std::vector<SNode> nodes;
    const EOutcome o = session.Search(nodes, 300, searchMs);
    std::vector<SFleetFound> found;
    for (const SNode& n : nodes) {
        // Only nodes that answered normally count as found.
        if (DecimalValue(n.status) != 0) continue;
        found.push_back({n.mac, static_cast<uint16_t>(DecimalValue(n.address)), static_cast<int>(DecimalValue(n.nodeType))});
    }
    done(FleetOutcome(o), found);
}
