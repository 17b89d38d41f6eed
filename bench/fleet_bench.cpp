// A channel and PAN ID change of a whole simulated network through calyra-cli's engine session:
// 50 nodes (half of them end devices, two of those asleep most of the time) at 115200 baud
// line-rate emulation, 5 % of the nodes' replies lost. The run is broken off after a third of the
// nodes and resumed from its journal. Reported side by side: the time per node next to the
// line-rate limit of the bytes its exchanges carried, the nodes stranded (goal 0) and the writes
// of nodes already verified before the break (goal 0).
// Usage: fleet_bench [nodes] [reply loss percent]
#include "FleetOps.h"
#include "FleetRunner.h"
#include "ParamCatalogue.h"
#include "Reporter.h"
#include "Simulator.h"
#include "TextUtil.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;
// The line rate the simulator emulates, and the base of every line-rate limit below: each byte
// counts as 10 bits on the line, so 115200 baud carries 11520 bytes per second.
constexpr unsigned kBaud = 115200;
constexpr int kAlias = 70;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The nodes as the search and their reads give them, and the local module last.
std::vector<SFleetNode> Snapshot(CSession& session) {
    std::vector<SFleetNode> nodes;
    std::vector<SNode> found;
    // Each node the search returns is then read remotely, so the snapshot's time grows with the
    // node count.
    session.Search(found, 300, 20000);
    for (const SNode& f : found) {
        SFleetNode n;
        n.mac = f.mac;
        n.address = static_cast<uint16_t>(DecimalValue(f.address));
        n.nodeType = static_cast<int>(DecimalValue(f.nodeType));
        std::map<int, std::string> v;
        // A failed remote read is only reported; the node still goes into the plan with whatever
        // values came back.
        if (session.RemoteRead(n.address, v) != OUT_OK) std::fprintf(stderr, "node %s: read incomplete\n", f.mac.c_str());
        n.values = FleetValues(v.begin(), v.end());
        nodes.push_back(n);
    }
    // The local module goes last with node type 0; its MAC is the PT_MID value read, or "local"
    // when that read gave none.
    SFleetNode local;
    local.local = true;
    local.nodeType = 0;
    std::map<int, std::string> v;
    session.Read(v);
    local.mac = v.count(PT_MID) ? v.at(PT_MID) : "local";
    local.values = FleetValues(v.begin(), v.end());
    nodes.push_back(local);
    return nodes;
}
} // namespace

int main(int argc, char** argv) {
    const int nodeCount = argc > 1 ? std::atoi(argv[1]) : 50;
    const int loss = argc > 2 ? std::atoi(argv[2]) : 5;
    // mkdtemp replaces the XXXXXX in place with a unique name; the ports subdirectory is both
    // where the simulator puts its alias and, through the environment variable, where the session
    // looks for COM70.
    char pattern[] = "/tmp/calyra-fleet-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string dir = pattern;
    std::filesystem::create_directories(dir + "/ports");
    setenv("CALYRA_PORTS_DIR", (dir + "/ports").c_str(), 1);

    SSimOptions o;
    o.portsDir = dir + "/ports";
    o.aliasNumber = kAlias;
    o.nodes = nodeCount;
    o.lineRateBaud = kBaud;
    o.nwsGapMs = 2;
    o.seed = 7;
    o.shape.endDevices = nodeCount / 2;
    o.shape.sleepy = 2;
    o.shape.sleepMs = 200;
    o.shape.wakeMs = 300;
    o.shape.replyLossPercent = loss;
    CSimulator sim;
    std::string error;
    if (!sim.Start(o, &error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }

    CReporter reporter(true, false);
    SPortOptions line;
    line.port = "COM" + std::to_string(kAlias);
    line.replyMs = 300;
    line.retries = 3;
    CSession session(line, reporter, STimings());
    if (!session.Open(error)) {
        std::fprintf(stderr, "port: %s\n", error.c_str());
        return 1;
    }

    // The snapshot is timed apart from the change; its per-node figure divides by nodeCount + 1 to
    // count the local module.
    const auto snapStart = Clock::now();
    const std::vector<SFleetNode> nodes = Snapshot(session);
    const double snapSeconds = Seconds(Clock::now() - snapStart);
    const SFleetPlan plan = MakeFleetPlan(nodes, {{PT_CHA, "20"}, {PT_PID, "4660"}});
    const std::string journalPath = dir + "/write.journal";

    // The first run, broken off once a third of the nodes are verified.
    const long bytesBefore = sim.LineBytes();
    const auto runStart = Clock::now();
    std::set<std::string> verified;
    {
        CFleetJournal journal;
        journal.Open(journalPath, error);
        CSessionFleetOps ops(session, 3000);
        CFleetRunner runner(ops, plan, SFleetRunOptions{"write", 3, {}, {}}, &journal);
        // Only remote nodes count towards the break; with 50 nodes the run is aborted once 50 / 3
        // = 16 of them are verified.
        runner.onNode = [&](const SFleetNodeReport& r) {
            if (r.state == FN_VERIFIED && !r.node.local) verified.insert(r.node.mac);
            if (int(verified.size()) >= nodeCount / 3) runner.Abort();
        };
        runner.Start();
    }
    // The MACs verified before the break are turned into addresses, because the simulator's
    // received commands name nodes by address.
    const SResumeState state = ResumeStateOf(ReadJournal(journalPath));
    std::set<uint16_t> verifiedAddresses;
    for (const SFleetNode& n : nodes)
        if (state.verified.count(n.mac) && !n.local) verifiedAddresses.insert(n.address);

    // Clearing here leaves only the resume's commands to be searched for writes to already
    // verified nodes.
    sim.ClearReceived();
    // The resume state from the journal is passed in, so the runner starts from where the first
    // run stopped.
    SFleetRunOptions resume{"write", 3, state, {}};
    CFleetJournal journal;
    journal.Open(journalPath, error);
    CSessionFleetOps ops(session, 3000);
    CFleetRunner runner(ops, plan, resume, &journal);
    // Per module: from its first step to its outcome, the time and the bytes its exchanges carried.
    struct SSpan {
        Clock::time_point start;
        long bytes = 0;
        double seconds = 0, limit = 0;
        bool open = false;
    };
    std::map<std::string, SSpan> spans;
    // A span opens at a module's first busy report and closes at its next report that is not busy;
    // the line bytes in between give its limit, e.g. 1152 bytes * 10 / 115200 = 0.1 s.
    runner.onNode = [&](const SFleetNodeReport& r) {
        SSpan& s = spans[r.node.mac];
        if (r.state == FN_BUSY && !s.open) {
            s = {Clock::now(), sim.LineBytes(), 0, 0, true};
        } else if (r.state != FN_BUSY && s.open) {
            s.open = false;
            s.seconds += Seconds(Clock::now() - s.start);
            s.limit += (sim.LineBytes() - s.bytes) * 10.0 / kBaud;
        }
    };
    runner.Start();
    const double runSeconds = Seconds(Clock::now() - runStart);
    const long lineBytes = sim.LineBytes() - bytesBefore;

    // Writes the runner itself counts plus every "API remote write <address> " the simulator
    // received for an address verified before the break.
    int rewrites = runner.Rewrites();
    for (const std::string& c : sim.ReceivedCommands())
        for (uint16_t a : verifiedAddresses)
            if (c.rfind("API remote write " + std::to_string(a) + " ", 0) == 0) ++rewrites;
    // A node is counted as stranded when the simulator lists its address but does not list it as
    // reachable after the change.
    const std::vector<uint16_t> all = sim.NodeAddresses(), reached = sim.ReachableNodes();
    int done = 0, stranded = int(all.size() - reached.size());
    for (const SFleetNodeReport& r : runner.Reports()) {
        done += r.Ok();
        if (!r.Ok())
            std::printf("not done: %s %s (address %u, type %d): state %d, %s\n", r.node.local ? "local" : "node",
                        r.node.mac.c_str(), r.node.address, r.node.nodeType, int(r.state), r.why.c_str());
    }

    // The limit of the whole change and resume; the ratio printed below compares the measured time
    // with it.
    const double limit = lineBytes * 10.0 / kBaud;
    std::printf("fleet_bench: %d nodes (%d end devices, 2 asleep %d of every %d ms), %u baud, %d %% of replies lost\n",
                nodeCount, o.shape.endDevices, o.shape.sleepMs, o.shape.sleepMs + o.shape.wakeMs, kBaud, loss);
    std::printf("snapshot:            %.1f s (%.2f s per node)\n", snapSeconds, snapSeconds / (nodeCount + 1));
    std::printf("change and resume:   %.1f s, %.2f s per module; line-rate limit of its %ld bytes %.2f s per module "
                "(ratio %.1f)\n",
                runSeconds, runSeconds / (nodeCount + 1), lineBytes, limit / (nodeCount + 1), runSeconds / limit);
    std::vector<double> ratios;
    double worst = 0, worstLimit = 0;
    // Spans whose limit is 0 carried no bytes and are left out, which also keeps the ratios
    // finite.
    for (const auto& [mac, span] : spans)
        if (span.limit > 0) {
            ratios.push_back(span.seconds / span.limit);
            if (span.seconds > worst) {
                worst = span.seconds;
                worstLimit = span.limit;
            }
        }
    std::sort(ratios.begin(), ratios.end());
    // After the sort, index size / 2 is the median for an odd count and the upper of the two
    // middle ratios for an even one.
    if (!ratios.empty())
        std::printf("per module resumed:  median %.1f x its line-rate limit; slowest %.2f s (limit %.2f s)\n",
                    ratios[ratios.size() / 2], worst, worstLimit);
    std::printf("broken off after:    %zu verified node(s)\n", verifiedAddresses.size());
    std::printf("modules done:        %d of %zu\n", done, runner.Reports().size());
    std::printf("nodes stranded:      %d (goal 0)\n", stranded);
    std::printf("rewrites on resume:  %d (goal 0)\n", rewrites);
    session.Close();
    sim.Stop();
    std::filesystem::remove_all(dir);
    // The exit status is 1 unless both goals are met, so a script can fail on a stranded node or a
    // rewrite.
    return stranded == 0 && rewrites == 0 ? 0 : 1;
}
