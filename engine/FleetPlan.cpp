/*
 * Builds the order in which a fleet change, or its rollback, is applied. PlanFor narrows the
 * wanted values to those each module may take and compares them with what it holds. Rank puts each
 * node plan into one of four groups, and Order sorts by group while keeping the incoming order
 * within a group. MakeFleetPlan and MakeRollbackPlan both end with that sort, so the local module
 * comes last in either.
 */
#include "FleetPlan.h"

#include "ParamCatalogue.h"
#include "TextUtil.h"

#include <algorithm>

namespace {
// Order of application: 0 no network change, 1 end devices, 2 routers (and a remote
// coordinator), 3 the local module.
int Rank(const SNodePlan& p) {
    // The local module ranks last even when it has no change of its own.
    if (p.node.local) return 3;
    if (!p.networkChange) return 0;
    // Among nodes with a network change, type 2 ranks 1, and every other type ranks 2.
    return p.node.nodeType == 2 ? 1 : 2;
}

SNodePlan PlanFor(const SFleetNode& node, const FleetValues& wanted) {
    SNodePlan p;
    p.node = node;
    for (const auto& [code, value] : wanted)
        if (FleetWritable(code, node.local)) p.target[code] = value;
    p.changes = FleetChanges(node.values, p.target);
    for (const SFleetChange& c : p.changes)
        p.networkChange = p.networkChange || IsNetworkParam(c.code);
    return p;
}

void Order(std::vector<SNodePlan>& steps) {
    // stable_sort keeps the caller's order among plans of equal rank, and the reverse run order
    // that MakeRollbackPlan sets up rests on that.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const SNodePlan& a, const SNodePlan& b) { return Rank(a) < Rank(b); });
}
} // namespace

bool IsNetworkParam(int code) {
    return code == PT_CHA || code == PT_PID || code == PT_SEC || code == PT_KEY;
}

bool FleetWritable(int code, bool local) {
    const SParamInfo* p = FindParam(code);
    // A parameter without a write prefix or without a mnemonic cannot be written.
    if (!p || !p->writePrefix || !p->mnemonic) return false;
    if (code == PT_TYP || code == PT_NID || code == PT_TLK) return false;
    if (local && (code == PT_IPR || code == PT_PAR || code == PT_STO || code == PT_UFC)) return false;
    return true;
}

bool SFleetPlan::NetworkChange() const {
    for (const SNodePlan& p : steps)
        if (p.networkChange) return true;
    return false;
}

bool FleetValueDiffers(const std::string& a, const std::string& b) {
    // "0F\r\n" against "0f" counts as equal: line ends are trimmed first, then letter case is
    // ignored.
    return !EqualsNoCase(TrimLineEnds(a), TrimLineEnds(b));
}

std::vector<SFleetChange> FleetChanges(const FleetValues& values, const FleetValues& target) {
    std::vector<SFleetChange> other, network;
    for (const auto& [code, to] : target) {
        auto it = values.find(code);
        const std::string from = it == values.end() ? std::string() : it->second;
        // A code missing from values is always a change, with from left empty.
        if (it != values.end() && !FleetValueDiffers(from, to)) continue;
        (IsNetworkParam(code) ? network : other).push_back({code, from, to});
    }
    // Network changes come after the others, and each group keeps the map's ascending code order.
    other.insert(other.end(), network.begin(), network.end());
    return other;
}

SFleetPlan MakeFleetPlan(const std::vector<SFleetNode>& nodes, const FleetValues& target,
                         const std::set<std::string>& selected) {
    SFleetPlan plan;
    for (const SFleetNode& n : nodes) {
        SNodePlan p = PlanFor(n, target);
        // An unselected remote node gets no step; it is only noted as stranded when its own plan
        // would change a network parameter.
        if (!n.local && !selected.empty() && !selected.count(n.mac)) {
            if (p.networkChange) plan.stranded.push_back(n.mac);
            continue;
        }
        plan.steps.push_back(std::move(p));
    }
    // A node left out is stranded only when the network itself moves.
    bool moves = false;
    for (const SNodePlan& p : plan.steps)
        moves = moves || (p.node.local && p.networkChange);
    // The stranded list is kept only when the local module itself changes a network parameter.
    if (!moves) plan.stranded.clear();
    Order(plan.steps);
    return plan;
}

SFleetPlan MakeRollbackPlan(const std::vector<SFleetNode>& snapshot, const std::vector<std::string>& runOrder) {
    std::vector<SFleetNode> nodes = snapshot;
    auto position = [&](const SFleetNode& n) {
        auto it = std::find(runOrder.begin(), runOrder.end(), n.mac);
        return it == runOrder.end() ? -1 : static_cast<int>(it - runOrder.begin());
    };
    // Sorting by descending position puts the last-touched MAC first. Nodes absent from runOrder
    // get -1, so they fall behind every listed one.
    std::stable_sort(nodes.begin(), nodes.end(),
                     [&](const SFleetNode& a, const SFleetNode& b) { return position(a) > position(b); });
    SFleetPlan plan;
    for (const SFleetNode& n : nodes) {
        // What the node holds now is not known until it is read: every snapshot value is a
        // possible change, and each counts as a network change where it is a network parameter.
        SNodePlan p = PlanFor(n, n.values);
        // PlanFor compared the snapshot with itself, so changes is empty and networkChange false;
        // the flag is therefore set here from the target alone.
        for (const auto& [code, value] : p.target) {
            p.networkChange = p.networkChange || IsNetworkParam(code);
        }
        plan.steps.push_back(std::move(p));
    }
    Order(plan.steps);
    return plan;
}
