#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// Planning a change of many modules at once: a local module and the remote nodes it reaches.
// A node hears the local module only while both run with the same channel and PAN ID, and saved
// values take effect at a restart: so network parameters are changed on the nodes first (end
// devices before the routers they talk through), the local module last.

using FleetValues = std::map<int, std::string>; // parameter code -> value text

// Channel, PAN ID, data encryption and the network key: the values a network is made of.
bool IsNetworkParam(int code);
// Whether a run writes code to a module. Never: read-only values, the link key (never read from a
// node, so never verified), and each node's identity (node type and node address: one file
// written to every node would give them all the same address). The local module also keeps its
// serial line settings: the link to this computer hangs on them.
bool FleetWritable(int code, bool local);

struct SFleetNode {
    std::string mac;    // identity across restarts and address changes
    uint16_t address = 0;
    int nodeType = 1;   // 0 coordinator, 1 router, 2 end device
    bool local = false; // the module on the serial line
    FleetValues values; // as read
};

struct SFleetChange {
    int code = 0;
    std::string from, to; // from "" when the node did not give the value
};

struct SNodePlan {
    SFleetNode node;
    FleetValues target;                // what the node must hold afterwards (writable codes only)
    std::vector<SFleetChange> changes; // target against node.values: other parameters, then network ones
    bool networkChange = false;        // a network parameter changes: restart, and the order matters
};

struct SFleetPlan {
    // In order of application: nodes without a network change, then those with one (end devices
    // before routers), then the local module.
    std::vector<SNodePlan> steps;
    // Nodes left out by a selection while the network changes: they would be out of reach.
    std::vector<std::string> stranded;
    bool NetworkChange() const;
};

// Values that differ as a save compares them (line ends trimmed, letter case ignored).
bool FleetValueDiffers(const std::string& a, const std::string& b);
// target's writable values against values, other parameters first, then network ones.
std::vector<SFleetChange> FleetChanges(const FleetValues& values, const FleetValues& target);

// One parameter set for every module. selected: MACs of the nodes to change (empty: all); the
// local module is always part of it.
SFleetPlan MakeFleetPlan(const std::vector<SFleetNode>& nodes, const FleetValues& target,
                         const std::set<std::string>& selected = {});

// Every module back to its snapshot values. Within each rank of the order above the modules go
// in the reverse of runOrder (MACs of the run being undone); the local module still goes last, as
// it would strand every node that has yet to follow it.
SFleetPlan MakeRollbackPlan(const std::vector<SFleetNode>& snapshot, const std::vector<std::string>& runOrder);
