// find and --port auto against simulators at other line settings and in the boot loader.
#include "CliFixture.h"

#include "FaultProfile.h"
#include "PortEnum.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Adds a state directory for each test, simulators at chosen line settings, and child processes
// that hold the machine's ports until TearDown kills them.
class CliFindTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        // Anything the program keeps under the XDG state directory lands inside the test's own
        // dir.
        setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    }
    void TearDown() override {
        // Each holder is killed and reaped, so no lock carries over into the next test.
        for (pid_t pid : holders) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        CliTest::TearDown();
    }
    // The machine's own serial ports held (locked) by another process, so that a search of every
    // port reports them busy at once instead of trying each of their line settings.
    void HoldMachinePorts() {
        std::vector<SSerInfo> list;
        EnumeratePorts(list, false);
        for (const SSerInfo& p : list) {
            // Pseudo-terminals are left free; only other devices are held.
            if (p.devicePath.rfind("/dev/pts/", 0) == 0) continue;
            const pid_t pid = fork();
            if (pid == 0) {
                const int f = open(p.devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
                // A child that cannot open or lock its port exits at once, and that port then
                // simply stays unheld.
                if (f < 0 || flock(f, LOCK_EX) != 0) _exit(1);
                // sleep inherits the open, locked descriptor and keeps it for up to 30 s.
                execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
                _exit(1);
            }
            holders.push_back(pid);
        }
        // Gives the children 100 ms to take their locks before the search starts.
        usleep(100000);
    }
    std::vector<pid_t> holders;
    // A simulator at line (and in its boot loader) as the next COM alias.
    void StartAt(SSimLine line, bool bootLoader = false) {
        SSimOptions o;
        o.portsDir = dir + "/ports";
        // Each simulator takes the alias after those already started, plus its own seed.
        o.aliasNumber = kFirstAlias + int(sims.size());
        o.nodes = 0;
        o.seed = unsigned(sims.size() + 1);
        o.line = line;
        o.startInBootLoader = bootLoader;
        // The fault profile is read from the environment for each simulator.
        ASSERT_TRUE(FaultProfileFromEnvironment(o.faults));
        auto sim = std::make_unique<CSimulator>();
        std::string error;
        ASSERT_TRUE(sim->Start(o, &error)) << error;
        sims.push_back(std::move(sim));
    }
    // The JSON object line of port in out.
    static std::string LineOf(const std::string& out, const std::string& port) {
        const size_t at = out.find("{\"port\":\"" + port + "\"");
        // Empty when the port has no line; otherwise the text up to the next newline, without the
        // newline itself.
        return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
    }
};

TEST_F(CliFindTest, ReportsEachPortWithItsStateAndLineSetting) {
    // {9600, 0, 2} is reported back below as 9600 baud, no parity and 2 stop bits (8N2).
    StartAt({9600, 0, 2});
    StartAt({}, true);
    // COM49 links to a device that does not exist, which gives a port that cannot be searched.
    std::filesystem::create_symlink(dir + "/no-such-device", dir + "/ports/COM49");
    const SCliRun run = Run({"find", "--port", Port(0), "--port", Port(1), "--port", "COM49", "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string config = LineOf(run.out, Port(0));
    EXPECT_TRUE(Has(config, "\"state\":\"configuration\",\"baud\":9600,\"parity\":\"none\",\"stopBits\":2,")) << config;
    EXPECT_TRUE(Has(config, "\"mac\":\"" + Sim(0).LocalParam(PT_MID) + "\"")) << config;
    EXPECT_TRUE(Has(config, "\"version\":\"" + Sim(0).LocalParam(PT_SOFT_VERSION) + "\"")) << config;
    const std::string boot = LineOf(run.out, Port(1));
    EXPECT_TRUE(Has(boot, "\"state\":\"boot-loader\",\"baud\":115200,")) << boot;
    EXPECT_TRUE(Has(boot, "\"mac\":null")) << boot;
    const std::string gone = LineOf(run.out, "COM49");
    EXPECT_TRUE(Has(gone, "\"state\":\"no-answer\",\"baud\":null,\"parity\":null,\"stopBits\":null")) << gone;
    EXPECT_FALSE(Has(gone, "\"detail\":null")) << "why it could not be searched: " << gone;

    const SCliRun text = Run({"find", "--port", Port(0), "-q"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_TRUE(Has(text.out, Port(0))) << text.out;
    EXPECT_TRUE(Has(text.out, "configuration 9600 8N2")) << text.out;

    const SCliRun none = Run({"find", "--port", "COM49", "-q"});
    // A find that reaches no module exits 4.
    EXPECT_EQ(none.exitCode, 4) << none.out;
    EXPECT_EQ(Run({"find", "--port", "nonsense"}).exitCode, 2);
}

TEST_F(CliFindTest, PortAutoUsesTheOnePortWhereAModuleAnswersAtItsSetting) {
    // The machine's own ports are held, so the simulator's port is the only one that can answer.
    HoldMachinePorts();
    StartAt({19200, 0, 0});
    const SCliRun read = Run({"read", "--port", "auto", "--json"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_TRUE(Has(read.out, Sim(0).LocalParam(PT_MID))) << read.out;
    EXPECT_TRUE(Has(read.err, Port(0) + " ")) << "which port was taken: " << read.err;

    StartAt({});
    const SCliRun two = Run({"read", "--port", "auto"});
    // With two answering modules, auto refuses to choose, exits 2 and lists both.
    EXPECT_EQ(two.exitCode, 2);
    EXPECT_TRUE(Has(two.err, Port(0)) && Has(two.err, Port(1))) << "the list: " << two.err;
    // auto given together with another --port is a usage error.
    EXPECT_EQ(Run({"read", "--port", "auto", "--port", Port(0)}).exitCode, 2);
}

} // namespace
