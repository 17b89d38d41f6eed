// The run's step machine over a simulated network, without a line: each operation is done on
// the network model at once, so the order, the retry on the old settings, the resume and the
// rollback are checked step by step.

#include "FleetRunner.h"
#include "ParamCatalogue.h"
#include "ParamRules.h"
#include "SimNetwork.h"
#include "TextUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {
Bytes RequestBytes(uint16_t node, int code, const std::string* value) {
    const char* letters = FindParam(code)->mnemonic;
    Bytes b = {static_cast<uint8_t>(node & 0xFF), static_cast<uint8_t>(node >> 8), 0x07, 0x01};
    for (int i = 0; i < 3; ++i)
        b.push_back(static_cast<uint8_t>(letters[i]));
    if (!value) return b;
    if (FindRule(code)->kind == VK_KEY) {
        Bytes key(value->size() / 2 + 1);
        HexToBytes(value->c_str(), static_cast<int>(value->size()), key.data());
        key.resize(value->size() / 2);
        b.insert(b.end(), key.rbegin(), key.rend()); // last key byte first, as on the line
    } else {
        const long long v = DecimalValue(*value);
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v & 0xFF));
    }
    return b;
}

// The operations on the network model, each ended at once. Counts the writes per module and
// can stop the run after a number of operations, as Ctrl+C would.
class CModelOps : public IFleetNodeOps {
  public:
    explicit CModelOps(CSimNetwork& n) : net(n) {}

    void Read(const SFleetNode& who, ReadDone done) override {
        if (Stop()) return done(FO_INTERRUPTED, {});
        const CSimModule* m = who.local ? &net.Local() : net.Find(who.address);
        if (!m) return done(FO_NO_ANSWER, {});
        FleetValues v;
        for (int code = PT_IPR; code <= (who.local ? PT_TLK : PT_KEY); ++code)
            if (code != PT_NCD) v[code] = m->Read(code);
        done(FO_OK, v);
    }
    void WriteAndSave(const SFleetNode& who, const FleetValues& values, WriteDone done) override {
        if (Stop()) return done(FO_INTERRUPTED, {}, false);
        ++writes[who.mac];
        // As the engine does: every write, then the save, whatever failed.
        std::vector<int> failed;
        for (const auto& [code, value] : values)
            if (Status(who, code, &value) != RS_OK || loseWriteAnswers.count(who.mac)) failed.push_back(code);
        const bool saved = Status(who, PT_SAV, nullptr) == RS_OK;
        done(failed.empty() && saved ? FO_OK : FO_FAILED, failed, failed.empty() && saved);
    }
    void Restart(const SFleetNode& who, Done done) override {
        if (Stop()) return done(FO_INTERRUPTED);
        ++restarts[who.mac];
        if (ignoreRestart.erase(who.mac)) return done(FO_OK); // answered, but it did not restart
        done(Status(who, PT_SRS, nullptr) == RS_OK ? FO_OK : FO_NO_ANSWER);
    }
    void Search(SearchDone done) override {
        if (Stop()) return done(FO_INTERRUPTED, {});
        ++searches;
        std::vector<SFleetFound> found;
        for (uint16_t a : net.ReachableAddresses())
            found.push_back({net.Find(a)->Mac(), a, net.Find(a)->NodeType()});
        done(FO_OK, found);
    }

    CSimNetwork& net;
    std::map<std::string, int> writes, restarts;
    std::set<std::string> ignoreRestart;
    std::set<std::string> loseWriteAnswers; // the writes are done, their answers lost
    int searches = 0;
    int opsLeft = -1; // -1: never stop

  private:
    bool Stop() { return opsLeft >= 0 && opsLeft-- == 0; }
    int Status(const SFleetNode& who, int code, const std::string* value) {
        const CSimNetwork::SRequestOutcome out = net.HandleRequest(RequestBytes(who.local ? 0 : who.address, code, value));
        return out.reply.size() > 6 ? out.reply[6] : -1;
    }
};

// The nodes as a snapshot reads them.
std::vector<SFleetNode> Snapshot(CSimNetwork& net) {
    std::vector<SFleetNode> nodes;
    CModelOps ops(net);
    auto add = [&](const CSimModule& m, bool local) {
        SFleetNode n;
        n.mac = m.Mac();
        n.address = m.Address();
        n.nodeType = m.NodeType();
        n.local = local;
        ops.Read(n, [&](EFleetOpOutcome, const FleetValues& v) { n.values = v; });
        nodes.push_back(n);
    };
    for (uint16_t a : net.ReachableAddresses())
        add(*net.Find(a), false);
    add(net.Local(), true);
    return nodes;
}

const FleetValues kNewNetwork = {{PT_CHA, "20"}, {PT_PID, "4660"}, {PT_ITV, "40"}};

void ExpectAllOn(CSimNetwork& net, const std::vector<SFleetNode>& nodes, const std::string& channel,
                 const std::string& pan) {
    for (const SFleetNode& n : nodes) {
        const CSimModule* m = n.local ? &net.Local() : net.FindAny(n.address);
        ASSERT_TRUE(m) << n.mac;
        EXPECT_EQ(m->Read(PT_CHA), channel) << n.mac;
        EXPECT_EQ(m->Read(PT_PID), pan) << n.mac;
    }
    EXPECT_EQ(net.ReachableAddresses().size(), nodes.size() - 1);
}

class FleetRunnerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/calyra-journal-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs plan to its end with a journal in the test folder.
    std::unique_ptr<CFleetRunner> Run(CModelOps& ops, const SFleetPlan& plan, SFleetRunOptions o = {}) {
        journal = std::make_unique<CFleetJournal>();
        std::string error;
        EXPECT_TRUE(journal->Open(dir + "/" + o.kind + ".journal", error)) << error;
        auto runner = std::make_unique<CFleetRunner>(ops, plan, std::move(o), journal.get());
        runner->Start();
        EXPECT_TRUE(runner->Finished());
        return runner;
    }
    std::string dir;
    std::unique_ptr<CFleetJournal> journal;
};
} // namespace

TEST_F(FleetRunnerTest, ChannelAndPanChangeMovesEveryNodeAndFindsItAgain) {
    SNetworkShape shape;
    shape.endDevices = 3;
    CSimNetwork net(6, 11, shape);
    const std::vector<SFleetNode> nodes = Snapshot(net);
    CModelOps ops(net);
    const auto runner = Run(ops, MakeFleetPlan(nodes, kNewNetwork));
    EXPECT_TRUE(runner->Succeeded());
    for (const SFleetNodeReport& r : runner->Reports()) {
        EXPECT_EQ(r.state, FN_DONE) << r.node.mac << " " << r.why;
        EXPECT_EQ(ops.writes[r.node.mac], 1) << r.node.mac;
        EXPECT_EQ(ops.restarts[r.node.mac], 1) << r.node.mac;
    }
    ExpectAllOn(net, nodes, "20", "4660");
    for (const SFleetNode& n : nodes)
        if (!n.local) {
            EXPECT_EQ(net.FindAny(n.address)->Read(PT_ITV), "40");
        }
    EXPECT_EQ(ops.searches, 1);
    const SResumeState s = ResumeStateOf(ReadJournal(dir + "/write.journal"));
    EXPECT_TRUE(s.ended);
    EXPECT_EQ(s.verified.size(), nodes.size());
    // End devices were moved before the routers.
    EXPECT_EQ(net.FindAny(runner->Reports()[0].node.address)->NodeType(), 2);
    EXPECT_EQ(net.FindAny(runner->Reports()[3].node.address)->NodeType(), 1);
}

TEST_F(FleetRunnerTest, RefusingNodeIsReportedAndLeftOnItsNetwork) {
    SNetworkShape shape;
    shape.refusals = {{2, PT_CHA}};
    CSimNetwork net(3, 4, shape);
    const std::vector<SFleetNode> nodes = Snapshot(net);
    const uint16_t refuser = net.RemoteAddresses()[1];
    CModelOps ops(net);
    ops.loseWriteAnswers.insert(nodes[0].mac); // done, but its answers are lost: not a refusal
    const auto runner = Run(ops, MakeFleetPlan(nodes, kNewNetwork));
    EXPECT_FALSE(runner->Succeeded());
    int done = 0;
    for (const SFleetNodeReport& r : runner->Reports()) {
        if (r.node.address == refuser && !r.node.local) {
            EXPECT_EQ(r.state, FN_FAILED);
            EXPECT_EQ(r.failedCode, PT_CHA);
            EXPECT_NE(r.why.find("CHA"), std::string::npos) << r.why;
            EXPECT_EQ(ops.restarts[r.node.mac], 0); // nothing restarted
        } else {
            EXPECT_EQ(r.state, FN_DONE) << r.node.mac << " " << r.why;
            done += r.state == FN_DONE;
        }
    }
    EXPECT_EQ(done, 3);
    EXPECT_EQ(net.ReachableAddresses().size(), 2u);
    // What it took and saved (the PAN ID, the interval) was put back: a restart leaves it whole
    // on its old network, not on half of the new one.
    CSimModule* m = net.FindAny(refuser);
    m->Restart(false);
    EXPECT_EQ(m->Read(PT_CHA), "11");
    EXPECT_EQ(m->Read(PT_PID), nodes[1].values.at(PT_PID));
    EXPECT_EQ(m->Read(PT_ITV), "20");
}

TEST_F(FleetRunnerTest, NodeThatDidNotFollowIsFetchedOnTheOldSettings) {
    CSimNetwork net(3, 8);
    const std::vector<SFleetNode> nodes = Snapshot(net);
    CModelOps ops(net);
    ops.ignoreRestart.insert(nodes[1].mac);
    const auto runner = Run(ops, MakeFleetPlan(nodes, kNewNetwork));
    EXPECT_TRUE(runner->Succeeded());
    for (const SFleetNodeReport& r : runner->Reports())
        EXPECT_EQ(r.state, FN_DONE) << r.node.mac << " " << r.why;
    EXPECT_EQ(ops.writes[nodes[1].mac], 1); // its values were saved: only restarted again
    EXPECT_EQ(ops.restarts[nodes[1].mac], 2);
    EXPECT_EQ(ops.restarts[net.Local().Mac()], 3); // moved, back, moved again
    EXPECT_EQ(ops.searches, 3);
    ExpectAllOn(net, nodes, "20", "4660");
}

TEST_F(FleetRunnerTest, InterruptedRunResumesWithoutWritingVerifiedNodesAgain) {
    SNetworkShape shape;
    shape.endDevices = 2;
    CSimNetwork net(4, 2, shape);
    const std::vector<SFleetNode> nodes = Snapshot(net);
    const SFleetPlan plan = MakeFleetPlan(nodes, kNewNetwork);
    // Stop at each point of the run in turn: after the probe and each module's read, write,
    // read-back and restart, and resume from what the journal says.
    for (int stopAfter = 1; stopAfter < 22; stopAfter += 3) {
        CSimNetwork fresh(4, 2, shape);
        CModelOps first(fresh);
        first.opsLeft = stopAfter;
        const auto broken = Run(first, plan);
        ASSERT_TRUE(broken->Stopped());
        const SResumeState state = ResumeStateOf(ReadJournal(dir + "/write.journal"));
        ASSERT_FALSE(state.ended);

        CModelOps second(fresh);
        SFleetRunOptions o;
        o.resume = state;
        const auto resumed = Run(second, plan, o);
        EXPECT_TRUE(resumed->Succeeded()) << stopAfter;
        EXPECT_EQ(resumed->Rewrites(), 0) << stopAfter;
        for (const std::string& mac : state.verified)
            EXPECT_EQ(second.writes[mac], 0) << stopAfter << " " << mac;
        ExpectAllOn(fresh, nodes, "20", "4660");
        std::filesystem::remove(dir + "/write.journal");
    }
}

TEST_F(FleetRunnerTest, RollbackRestoresEverySnapshotValue) {
    SNetworkShape shape;
    shape.endDevices = 2;
    CSimNetwork net(4, 6, shape);
    const std::vector<SFleetNode> snapshot = Snapshot(net);
    CModelOps ops(net);
    FleetValues target = kNewNetwork;
    target[PT_KEY] = "0F0E0D0C0B0A09080706050403020100";
    target[PT_SEC] = "1";
    ASSERT_TRUE(Run(ops, MakeFleetPlan(snapshot, target))->Succeeded());

    SFleetRunOptions o;
    o.kind = "rollback";
    const auto back = Run(ops, MakeRollbackPlan(snapshot, ResumeStateOf(ReadJournal(dir + "/write.journal")).order), o);
    EXPECT_TRUE(back->Succeeded());
    const std::vector<SFleetNode> now = Snapshot(net);
    ASSERT_EQ(now.size(), snapshot.size());
    for (size_t i = 0; i < now.size(); ++i)
        EXPECT_EQ(now[i].values, snapshot[i].values) << now[i].mac;
}

TEST_F(FleetRunnerTest, RollbackFetchesNodesThatMovedBeforeTheRunBrokeOff) {
    // The write broke off after two nodes had moved and before the local module followed: they
    // are out of its reach, on the settings of the undone run.
    SNetworkShape shape;
    shape.endDevices = 2;
    CSimNetwork net(4, 9, shape);
    const std::vector<SFleetNode> snapshot = Snapshot(net);
    CModelOps first(net);
    first.opsLeft = 1 + 2 * 4; // the probe, then two nodes read, written, read back, restarted
    const auto broken = Run(first, MakeFleetPlan(snapshot, kNewNetwork));
    ASSERT_TRUE(broken->Stopped());
    ASSERT_EQ(net.ReachableAddresses().size(), 2u);

    CModelOps ops(net);
    SFleetRunOptions o;
    o.kind = "rollback";
    o.strayNet = kNewNetwork;
    const auto back = Run(ops, MakeRollbackPlan(snapshot, ResumeStateOf(ReadJournal(dir + "/write.journal")).order), o);
    EXPECT_TRUE(back->Succeeded());
    for (const SFleetNodeReport& r : back->Reports())
        EXPECT_EQ(r.state, FN_DONE) << r.node.mac << " " << r.why;
    EXPECT_EQ(net.ReachableAddresses().size(), 4u);
    const std::vector<SFleetNode> now = Snapshot(net);
    ASSERT_EQ(now.size(), snapshot.size());
    for (size_t i = 0; i < now.size(); ++i)
        EXPECT_EQ(now[i].values, snapshot[i].values) << now[i].mac;
}

TEST_F(FleetRunnerTest, LocalModuleMovedFirstStrandsTheNodes) {
    // What the order prevents: the local module moved first reaches no node any more, and a run
    // from there finds every node unanswering and has to fetch them from the old settings.
    CSimNetwork net(3, 5);
    const std::vector<SFleetNode> nodes = Snapshot(net);
    CModelOps ops(net);
    ops.WriteAndSave(nodes.back(), {{PT_CHA, "20"}, {PT_PID, "4660"}}, [](EFleetOpOutcome, const std::vector<int>&, bool) {});
    ops.Restart(nodes.back(), [](EFleetOpOutcome) {});
    EXPECT_TRUE(net.ReachableAddresses().empty());
    for (const SFleetNode& n : nodes)
        if (!n.local) {
            ops.Read(n, [](EFleetOpOutcome o, const FleetValues&) { EXPECT_EQ(o, FO_NO_ANSWER); });
        }
}

TEST_F(FleetRunnerTest, RunStopsWhenItsJournalCannotBeWritten) {
    CSimNetwork net(2, 1);
    const std::vector<SFleetNode> nodes = Snapshot(net);
    CModelOps ops(net);
    CFleetJournal full;
    std::string error;
    ASSERT_TRUE(full.Open("/dev/full", error)) << error;
    CFleetRunner runner(ops, MakeFleetPlan(nodes, kNewNetwork), {}, &full);
    runner.Start();
    EXPECT_TRUE(runner.Finished());
    EXPECT_TRUE(runner.Stopped());
    EXPECT_FALSE(runner.JournalError().empty());
    EXPECT_TRUE(ops.writes.empty()) << "nothing is written that could not be resumed";
}
