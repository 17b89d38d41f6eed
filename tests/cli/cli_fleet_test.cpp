// calyra-cli fleet against a simulated network of end devices and routers: the change of channel
// and PAN ID, a refusing node, an interrupted run and its resume, the rollback, and why the order
// matters.
#include "CliFixture.h"
#include "FleetJournal.h"
#include "TextUtil.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {
// Drives the fleet subcommands diff, write, resume, rollback and snapshot against a simulated
// network started by StartNetwork. StartNetwork first records each node's parameters PT_IPR
// through PT_KEY in original, so a later rollback can be compared value by value. Fleet adds the
// serial port, timing options and -q to a subcommand. The interrupt tests pass the same options to
// Start, so they can send SIGINT mid-run and collect the exit code with Wait. A write keeps a run
// folder under the state home that SetUp points into the test folder; RunFolder finds it, and
// ReadJournal with ResumeStateOf reads its write.journal.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Index of the first received line that starts with prefix; -1 when none.
int FirstLine(const std::vector<std::string>& lines, const std::string& prefix) {
    // rfind from position 0 can only match at the start, so this is a prefix test that does not
    // scan the rest of the line.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) return int(i);
    return -1;
}

unsigned Mode(const fs::path& p) {
    // When stat fails, st stays zeroed, so a missing path yields 0 and fails the mode expectations
    // instead of reading leftover bits.
    struct stat st {};
    stat(p.c_str(), &st);
    // The mask keeps only the permission bits, so a directory with mode 040700 gives 0700.
    return st.st_mode & 0777;
}

// Every write here moves the network to these values, and the rollback tests expect it back on
// channel 11 and PAN ID 65535, so channel and PAN ID are real changes.
const char* kNewNetwork = "[CONFIG]\nCHA=20\nPID=4660\nITV=40\n";

class CliFleetTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        // Run folders then land under dir/state/calyra/networks, where RunFolder and the exists
        // checks look; the last argument 1 replaces any value the test process inherited.
        setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    }
    // One simulator with nodes remote nodes, the first endDevices of them end devices.
    void StartNetwork(int nodes, int endDevices, SNetworkShape shape = {}) {
        SSimOptions o;
        o.nodes = nodes;
        o.nwsGapMs = 2;
        // A fixed seed keeps the simulated network the same from run to run.
        o.seed = 3;
        // The endDevices argument overrides whatever the caller's shape held.
        shape.endDevices = endDevices;
        o.shape = shape;
        StartSim(o);
        // Refilled on each start, so original always describes the current simulator; the inner
        // loop relies on PT_IPR through PT_KEY being consecutive integer codes.
        original.clear();
        for (uint16_t n : Sim().NodeAddresses())
            for (int code = PT_IPR; code <= PT_KEY; ++code)
                original[n][code] = Sim().RemoteParam(n, code);
    }
    SCliRun Fleet(std::vector<std::string> args) {
        // Callers give only the subcommand and its arguments; the fixed options are appended after
        // them.
        args.insert(args.begin(), "fleet");
        for (const char* a : {"--port", "COM40", "--timeout", "400", "--wait", "1500", "-q"})
            args.push_back(a);
        return Run(args);
    }
    std::string RunFolder() const {
        // Returns the first entry, which is the run folder because each test makes at most one
        // fleet run; an empty folder gives an empty string, and a missing one makes
        // directory_iterator throw.
        for (const fs::directory_entry& e : fs::directory_iterator(dir + "/state/calyra/networks"))
            return e.path().string();
        return {};
    }
    void ExpectAllOn(const std::string& channel, const std::string& pan) {
        for (uint16_t n : Sim().NodeAddresses()) {
            EXPECT_EQ(Sim().RemoteParam(n, PT_CHA), channel) << n;
            EXPECT_EQ(Sim().RemoteParam(n, PT_PID), pan) << n;
        }
        EXPECT_EQ(Sim().LocalParam(PT_CHA), channel);
        EXPECT_EQ(Sim().LocalParam(PT_PID), pan);
        // Reachability is checked apart from the stored values: each node must also be found again
        // from the local module.
        EXPECT_EQ(Sim().ReachableNodes().size(), Sim().NodeAddresses().size());
    }
    std::map<uint16_t, std::map<int, std::string>> original;
};
} // namespace

TEST_F(CliFleetTest, ChannelAndPanChangeOfEndDevicesAndRoutersFindsEveryNodeAgain) {
    StartNetwork(4, 2);
    const std::vector<uint16_t> nodes = Sim().NodeAddresses(); // two end devices, then two routers
    const std::string set = WriteFile("net.ini", kNewNetwork);

    // diff exits 1 while module and file disagree, here CHA 11 against 20, and must leave no run
    // folder behind.
    const SCliRun diff = Fleet({"diff", set, "--json"});
    EXPECT_EQ(diff.exitCode, 1) << diff.err;
    EXPECT_TRUE(Has(diff.out, "{\"key\":\"CHA\",\"module\":\"11\",\"file\":\"20\"}")) << diff.out;
    EXPECT_FALSE(fs::exists(dir + "/state/calyra/networks")) << "a diff keeps nothing";

    // Cleared so the order check below sees only the write's commands.
    Sim().ClearReceived();
    const SCliRun write = Fleet({"write", set, "--json"});
    ASSERT_EQ(write.exitCode, 0) << write.err << write.out;
    EXPECT_TRUE(Has(write.out, "\"ok\":true")) << write.out;
    ExpectAllOn("20", "4660");
    for (uint16_t n : nodes)
        EXPECT_EQ(Sim().RemoteParam(n, PT_ITV), "40");

    // End devices restart before routers, the local module after every node.
    const std::vector<std::string> lines = Sim().ReceivedCommands();
    // nodes[1] is the last end device and nodes[2] the first router, so ed < router means every
    // end device restarted before any router; a missing router restart gives -1 and fails too.
    const int ed = FirstLine(lines, "API remote command " + std::to_string(nodes[1]) + " SRS");
    const int router = FirstLine(lines, "API remote command " + std::to_string(nodes[2]) + " SRS");
    const int local = FirstLine(lines, "AT+SRS");
    ASSERT_GE(ed, 0);
    EXPECT_LT(ed, router);
    // The last router must restart before the local module; moved earlier, the local module would
    // lose the nodes still on the old settings.
    EXPECT_LT(FirstLine(lines, "API remote command " + std::to_string(nodes[3]) + " SRS"), local);

    // The snapshot: a private folder, one private parameter set file per module.
    const std::string folder = RunFolder();
    EXPECT_EQ(Mode(folder), 0700u);
    int files = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        EXPECT_EQ(Mode(e.path()), 0600u) << e.path();
        // The bool adds 0 or 1; target.ini holds the written target, not a snapshot.
        files += e.path().extension() == ".ini" && e.path().filename() != "target.ini";
    }
    // Five snapshots: the four nodes plus the local module.
    EXPECT_EQ(files, 5);
    // An ended journal means resume has nothing left to do.
    EXPECT_TRUE(ResumeStateOf(ReadJournal(folder + "/write.journal")).ended);
}

TEST_F(CliFleetTest, RefusingNodeIsReportedNotCountedDone) {
    SNetworkShape shape;
    shape.refusals = {{3, PT_CHA}};
    StartNetwork(3, 1, shape);
    // The node this test expects to turn down CHA.
    const uint16_t refuser = Sim().NodeAddresses()[2];
    // A network change for some of the nodes would leave the others behind: refused, nothing sent.
    Sim().ClearReceived();
    const SCliRun partial = Fleet({"write", WriteFile("net.ini", kNewNetwork), "--nodes", std::to_string(refuser)});
    // Exit 2: the command is refused before any remote write and before a run folder is made.
    EXPECT_EQ(partial.exitCode, 2) << partial.err;
    EXPECT_TRUE(Has(partial.err, "would stay on the old one")) << partial.err;
    EXPECT_EQ(FirstLine(Sim().ReceivedCommands(), "API remote write"), -1);
    EXPECT_FALSE(fs::exists(dir + "/state/calyra/networks"));

    const SCliRun write = Fleet({"write", WriteFile("net.ini", kNewNetwork), "--json"});
    EXPECT_EQ(write.exitCode, 1) << write.err;
    // The refuser is reported with state failed and the key it refused, and the whole run ends
    // with ok false and exit 1.
    EXPECT_TRUE(Has(write.out, "\"address\":" + std::to_string(refuser) + ",\"local\":false,\"type\":1,\"state\":\"failed\"")) << write.out;
    EXPECT_TRUE(Has(write.out, "\"failed\":\"CHA\"")) << write.out;
    EXPECT_TRUE(Has(write.out, "\"ok\":false")) << write.out;
    EXPECT_EQ(Sim().RemoteParam(refuser, PT_CHA), "11");
    // The PAN ID it took was put back: at its next restart it is not half on the new network.
    EXPECT_EQ(Sim().RemoteParam(refuser, PT_PID), original[refuser][PT_PID]);
    // The others moved and were found again.
    EXPECT_EQ(Sim().ReachableNodes().size(), 2u);
}

TEST_F(CliFleetTest, InterruptedRunResumesWithoutWritingVerifiedNodesAgainAndRollsBack) {
    StartNetwork(4, 2);
    const std::vector<uint16_t> nodes = Sim().NodeAddresses();
    // Ctrl+C once the first node has restarted onto the new settings.
    const int pid = Start({"fleet", "write", WriteFile("net.ini", kNewNetwork), "--port", "COM40", "--timeout", "400",
                           "--wait", "1500", "-q"});
    // Waits at most 30 s, in 5 ms steps, for the first node's restart; past the deadline SIGINT is
    // sent anyway and the journal assertions fail.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const std::string firstRestart = "API remote command " + std::to_string(nodes[0]) + " SRS";
    while (FirstLine(Sim().ReceivedCommands(), firstRestart) < 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(pid, SIGINT);
    const SCliRun broken = Wait(pid);
    // 130 is 128 plus SIGINT's 2, the exit code of a run ended by Ctrl+C.
    ASSERT_EQ(broken.exitCode, 130) << broken.err;
    const SResumeState state = ResumeStateOf(ReadJournal(RunFolder() + "/write.journal"));
    ASSERT_FALSE(state.ended);
    // At least one node must be verified, otherwise resume would have nothing to skip and the test
    // would prove nothing.
    ASSERT_FALSE(state.verified.empty());

    Sim().ClearReceived();
    const SCliRun resumed = Fleet({"resume", "--json"});
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err << resumed.out;
    EXPECT_TRUE(Has(resumed.out, "\"rewrites\":0")) << resumed.out;
    ExpectAllOn("20", "4660");
    EXPECT_EQ(FirstLine(Sim().ReceivedCommands(), "API remote write " + std::to_string(nodes[0]) + " "), -1)
        << "the node verified before the interruption is not written again";
    EXPECT_EQ(Fleet({"resume"}).exitCode, 0); // nothing left to resume

    // The rollback writes every snapshot value back: read back and compared.
    const SCliRun back = Fleet({"rollback", "--json"});
    ASSERT_EQ(back.exitCode, 0) << back.err << back.out;
    // The network started on channel 11 and PAN 65535, so these values show a full rollback.
    ExpectAllOn("11", "65535");
    for (uint16_t n : nodes)
        for (int code = PT_IPR; code <= PT_KEY; ++code)
            EXPECT_EQ(Sim().RemoteParam(n, code), original[n][code]) << n << " " << code;
}

TEST_F(CliFleetTest, RollbackOfABrokenOffRunFetchesTheNodesThatHadMoved) {
    StartNetwork(3, 1);
    const std::vector<uint16_t> nodes = Sim().NodeAddresses();
    const int pid = Start({"fleet", "write", WriteFile("net.ini", kNewNetwork), "--port", "COM40", "--timeout", "400",
                           "--wait", "1500", "-q"});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const std::string restart = "API remote command " + std::to_string(nodes[0]) + " SRS";
    while (FirstLine(Sim().ReceivedCommands(), restart) < 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(pid, SIGINT);
    ASSERT_EQ(Wait(pid).exitCode, 130);
    // Fewer reachable nodes than nodes shows a node already moved to the new settings, so the
    // rollback has to reach it there.
    ASSERT_LT(Sim().ReachableNodes().size(), nodes.size()) << "a node had moved ahead";

    const SCliRun back = Fleet({"rollback", "--json"});
    ASSERT_EQ(back.exitCode, 0) << back.err << back.out;
    ExpectAllOn("11", "65535");
    for (uint16_t n : nodes)
        for (int code = PT_IPR; code <= PT_KEY; ++code)
            EXPECT_EQ(Sim().RemoteParam(n, code), original[n][code]) << n << " " << code;
}

TEST_F(CliFleetTest, LocalModuleMovedFirstStrandsTheNetwork) {
    StartNetwork(3, 1);
    // What the order prevents: the local module alone on the new settings reaches no node.
    ASSERT_EQ(Run({"write", WriteFile("local.ini", "[CONFIG]\nCHA=20\nPID=4660\n"), "--port", "COM40", "-q"}).exitCode, 0);
    ASSERT_EQ(Run({"restart", "--port", "COM40", "-q"}).exitCode, 0);
    EXPECT_TRUE(Sim().ReachableNodes().empty());
    const SCliRun snapshot = Fleet({"snapshot", "--json"});
    EXPECT_EQ(snapshot.exitCode, 0) << snapshot.err;
    // snapshot still succeeds, listing only the local module's entry.
    EXPECT_TRUE(Has(snapshot.out, "\"nodes\":[{\"mac\":")) << snapshot.out;
    EXPECT_FALSE(Has(snapshot.out, "\"local\":false")) << "no node is reached: " << snapshot.out;
}

TEST_F(CliFleetTest, SleepingAndLossyNodesFollowToo) {
    SNetworkShape shape;
    shape.sleepy = 1;
    shape.sleepMs = 150;
    shape.wakeMs = 150;
    shape.replyLossPercent = 5;
    StartNetwork(3, 1, shape);
    // With one sleeping node and 5 percent reply loss, the write must still succeed given
    // --retries 3.
    const SCliRun write = Fleet({"write", WriteFile("net.ini", kNewNetwork), "--retries", "3", "--json"});
    ASSERT_EQ(write.exitCode, 0) << write.err << write.out;
    ExpectAllOn("20", "4660");
}
