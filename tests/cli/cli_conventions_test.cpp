// calyra-cli as a command-line tool: options, arguments, the default port, JSON, the exit codes
// of output and port problems, and how ports are named, listed and checked.
#include "CliFixture.h"
#include "CliTexts.h"
#include "PortArgument.h"
#include "StationRecords.h"
#include "TextUtil.h"
#include "Texts.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <termios.h>
#include <unistd.h>

namespace {
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Sets an environment variable for the programs a test starts, and puts it back.
class CScopedEnv {
  public:
    CScopedEnv(const char* name, const std::string& value) : name(name) {
        if (const char* old = std::getenv(name)) saved = old, had = true;
        setenv(name, value.c_str(), 1);
    }
    ~CScopedEnv() { had ? setenv(name, saved.c_str(), 1) : unsetenv(name); }

  private:
    const char* name;
    std::string saved;
    bool had = false;
};
} // namespace

// One table: the arguments, the exit code, what standard output and standard error hold
// ("" for the output: nothing at all).
TEST_F(CliTest, CommandLineConventions) {
    StartSims(1);
    const std::string p = Port();
    const std::string missing = WriteFile("placeholder", ""); // any existing file
    const std::string image = WriteFile("app.bin", std::string(640, 'a'));
    const std::string set = WriteFile("set.ini", "[CONFIG]\nPID=4660\n");
    const std::string recipe = WriteFile("line.ini", "[RECIPE]\nParamSet=" + set + "\n");
    const std::string node = std::to_string(Sim().NodeAddresses().at(0));
    struct SCase {
        std::vector<std::string> args;
        bool envPort; // CALYRA_PORT names the simulator
        int exitCode;
        std::string out; // part of standard output; "" = empty
        std::string err; // part of standard error; "" = anything
    };
    const SCase cases[] = {
        {{"--version"}, false, 0, "calyra-cli ", ""},
        {{"-V"}, false, 0, "calyra-cli ", ""},
        {{"read", "extra", "--port", p}, false, 2, "", "read takes no argument: \"extra\""},
        {{"restart", "--port", p, "now"}, false, 2, "", "restart takes no argument: \"now\""},
        {{"write", "a.ini", "b.ini", "--port", p}, false, 2, "", "write takes FILE: \"b.ini\""},
        {{"read", "--frob", "--port", p}, false, 2, "", "unknown option --frob"},
        {{"read", "-x", "--port", p}, false, 2, "", "unknown option -x"},
        {{"read", "--port"}, false, 2, "", "missing value for --port"},
        {{"read", "--baud", "fast", "--port", p}, false, 2, "", "bad value for --baud: \"fast\""},
        // Grouped short options, a value attached to its option.
        {{"restart", "-qp" + p}, false, 0, "", ""},
        {{"-qv", "restart", "-p", p, "--json"}, false, 0, "\"command\":\"restart\",\"done\":true", ""},
        // "--" ends the options: "--json" is the file name here.
        {{"diff", "--port", p, "-q", "--", "--json"}, false, 2, "", "--json"},
        // The default port of the environment; --port wins over it.
        {{"restart", "-q"}, true, 0, "", ""},
        {{"restart", "-q", "--port", "COM999"}, true, 3, "", "COM999"},
        {{"restart", "-q"}, false, 2, "", "CALYRA_PORT"},
        // JSON: numbers as numbers, keys and hex values as texts; an error as an object.
        {{"read", "--port", p, "-q", "--json"}, false, 0, "\"PID\":65535,", ""},
        {{"read", "--port", p, "-q", "--json"}, false, 0, "\"KEY\":\"", ""},
        {{"factory", "--port", p, "-q", "--json"}, false, 0, "\"command\":\"factory\",\"done\":true", ""},
        {{"remote", node, "restart", "--port", p, "-q", "--json"}, false, 0,
         "\"node\":" + node + ",\"command\":\"restart\",\"done\":true}", ""},
        {{"flash", image, "--port", p, "-q", "--json"}, false, 0, "\"image\":\"" + image + "\"", ""},
        {{"provision", recipe, "--port", p, "--units", "1", "--records", dir + "/st.db", "-q", "--json"}, false, 0,
         "\"units\":1,\"passed\":1,\"failed\":0", ""},
        {{"read", "--port", "COM999", "--json"}, false, 3, "{\"error\":\"No such port COM999", "No such port"},
        {{"read", "--frob", "--json"}, false, 2, "{\"error\":\"unknown option --frob\",\"exitCode\":2}", "--frob"},
        {{"flash", missing, "--port", p, "--json"}, false, 2, "\"exitCode\":2}", "empty"},
        {{"ports", "--json"}, false, 0, "\"port\":\"" + p + "\"", ""},
        {{"help", "read", "write"}, false, 2, "", "help takes [COMMAND]"},
    };
    for (const SCase& c : cases) {
        std::string joined;
        for (const std::string& a : c.args)
            joined += a + " ";
        std::unique_ptr<CScopedEnv> env;
        if (c.envPort) env = std::make_unique<CScopedEnv>("CALYRA_PORT", p);
        const SCliRun run = Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << joined << "\n" << run.err;
        if (c.out.empty())
            EXPECT_EQ(run.out, "") << joined;
        else
            EXPECT_TRUE(Has(run.out, c.out)) << joined << "\n" << run.out;
        EXPECT_TRUE(Has(run.err, c.err)) << joined << "\n" << run.err;
    }
}

// A serial device without a COM number (a pseudo-terminal, /dev/ttyAMA0, /dev/rfcomm0) is a
// port like any other, named by its path.
TEST_F(CliTest, ADevicePathWithoutAComNumberWorks) {
    CSimulator sim;
    SSimOptions o;
    std::string error;
    ASSERT_TRUE(sim.Start(o, &error)) << error;
    const std::string device = sim.SlavePath();
    const SCliRun run = Run({"read", "--port", device, "-q", "--json"});
    sim.Stop();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "{\"port\":\"" + device + "\"")) << run.out;
}

// A name that does not resolve says what was meant and what exists, never falls back silently.
TEST_F(CliTest, NamesThatDoNotResolveSayWhatWasMeantAndWhatExists) {
    StartSims(1);
    std::filesystem::create_symlink("/dev/pts/no-such-terminal", dir + "/ports/COM45");
    struct SCase {
        std::string port, expected;
    };
    const SCase cases[] = {
        // A stale link: the link and its target, not the fixed device of COM45.
        {"COM45", dir + "/ports/COM45 -> /dev/pts/no-such-terminal"},
        {"com999", "/dev/ttyACM934"},
        {dir + "/no-such-tty", dir + "/no-such-tty"},
    };
    for (const SCase& c : cases) {
        const SCliRun run = Run({"read", "--port", c.port});
        EXPECT_EQ(run.exitCode, 3) << c.port;
        EXPECT_TRUE(Has(run.err, "No such port " + c.port + ": " + c.expected + " does not exist")) << run.err;
        EXPECT_TRUE(Has(run.err, Port() + " (" + Sim().SlavePath() + ")")) << run.err;
    }
    // Without a link the number's fixed device is used, and the operator is told which.
    SPortTarget target;
    std::string error;
    const bool found = ResolvePortArgument("COM2", target, error);
    if (found) {
        EXPECT_EQ(target.device, "/dev/ttyS1");
        EXPECT_EQ(target.note, TextPrintf(TXT_PORT_FIXED_DEVICE, "COM2", (dir + "/ports").c_str(), "/dev/ttyS1"));
    } else {
        EXPECT_TRUE(Has(error, "/dev/ttyS1")) << error;
    }
}

// Listing ports asks /proc who holds a port: it never opens one, so a holder's line settings stay.
TEST_F(CliTest, ListingPortsLeavesAHeldPortAlone) {
    StartSims(1);
    const int held = open(Sim().SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    termios t {};
    ASSERT_EQ(tcgetattr(held, &t), 0);
    cfsetspeed(&t, B57600);
    ASSERT_EQ(tcsetattr(held, TCSANOW, &t), 0);
    const SCliRun run = Run({"ports", "--json"});
    ASSERT_EQ(tcgetattr(held, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B57600));
    close(held);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "\"device\":\"" + Sim().SlavePath() + "\"")) << run.out;
    EXPECT_TRUE(Has(run.out, "\"inUse\":true")) << run.out;
}

// A result that does not reach standard output is a failure.
TEST_F(CliTest, AResultLostOnAFullDiskFails) {
    StartSims(1);
    const std::string db = dir + "/records.db";
    {
        CStationRecords records;
        std::string error;
        ASSERT_TRUE(records.Open(db, false, error)) << error;
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"read", "--port", Port(), "-q"},
                                                 {"--version"}, {"ports"}, {"records", "--csv", "--records", db}}) {
        const SCliRun run = Run(args, "/dev/full");
        EXPECT_EQ(run.exitCode, 5) << args[0];
        EXPECT_TRUE(Has(run.err, "could not be written to standard output")) << run.err;
    }
}

// A slot port that can never open, or two slots on one device, stop provision before it starts.
TEST_F(CliTest, ProvisionRefusesMissingAndSharedPortsBeforeStarting) {
    StartSims(1);
    const std::string set = WriteFile("set.ini", "[CONFIG]\nPID=4660\n");
    const std::string recipe = WriteFile("line.ini", "[RECIPE]\nParamSet=" + set + "\n");
    const std::string db = dir + "/st.db";
    struct SCase {
        std::vector<std::string> ports;
        int exitCode;
        std::string err;
    };
    const SCase cases[] = {
        {{"COM99"}, 3, "No such port COM99"},
        {{Port(), Port()}, 2, "same device " + Sim().SlavePath()},
        {{Port(), Sim().SlavePath()}, 2, "same device"},
    };
    for (const SCase& c : cases) {
        std::vector<std::string> args = {"provision", recipe, "--units", "1", "--records", db};
        for (const std::string& port : c.ports) {
            args.push_back("--port");
            args.push_back(port);
        }
        const SCliRun run = Run(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_TRUE(Has(run.err, c.err)) << run.err;
    }
    EXPECT_TRUE(Sim().ReceivedCommands().empty());
}

// A silent module: the message holds the likely causes, the program that holds the port and
// where to look next.
TEST_F(CliTest, NoAnswerSaysTheLikelyCauses) {
    StartSims(1);
    Sim().SetEscapeMode(CSimulator::ESC_SILENT);
    const int reader = open(Sim().SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const SCliRun run = Run({"read", "--port", Port(), "--baud", "9600"});
    close(reader);
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_TRUE(Has(run.err, "No answer from the module on " + Port() + " (" + Sim().SlavePath() + ", 9600 8N1)"))
        << run.err;
    EXPECT_TRUE(Has(run.err, "--baud")) << run.err;
    EXPECT_TRUE(Has(run.err, "PID " + std::to_string(getpid()))) << run.err;
    EXPECT_TRUE(Has(run.err, "calyra-cli flash IMAGE --port " + Port())) << run.err;
    EXPECT_TRUE(Has(run.err, "calyra-cli find")) << run.err;
}

// A write broken off before its save says which values the module holds in its RAM only.
TEST_F(CliTest, AnInterruptedWriteSaysWhatTheModuleHolds) {
    StartSims(1);
    const std::string set = WriteFile("set.ini", "[CONFIG]\nPID=4660\nCHA=15\n");
    Sim().SetLatency(60);
    const int pid = Start({"write", set, "--port", Port(), "-q"});
    bool written = false;
    for (int i = 0; i < 3000 && !written; ++i) {
        for (const std::string& c : Sim().ReceivedCommands())
            written = written || c == "AT+PID=4660";
        usleep(5000);
    }
    ASSERT_TRUE(written);
    kill(pid, SIGINT);
    const SCliRun run = Wait(pid);
    EXPECT_EQ(run.exitCode, 130) << run.err;
    for (const std::string& c : Sim().ReceivedCommands())
        ASSERT_NE(c, "AT+SAV") << "the save was sent before the interrupt: the test's timing is off";
    EXPECT_TRUE(Has(run.err, TextPrintf(TXT_WRITE_NOT_SAVED, "PID=4660, CHA=15").substr(0, 40))) << run.err;
    EXPECT_TRUE(Has(run.err, "CHA=15")) << run.err; // answered before the interrupt
}

// --log holds each line once: a failed read that the engine logged is not logged again as the
// program's own message (it still shows on standard error).
TEST_F(CliTest, TheLogHoldsEachLineOnce) {
    StartSims(1);
    Sim().SetLatency(40);
    const std::string log = dir + "/run.log";
    const int pid = Start({"read", "--port", Port(), "--retries", "0", "--timeout", "300", "--log", log, "-q"});
    bool reading = false;
    for (int i = 0; i < 2000 && !reading; ++i) {
        int reads = 0;
        for (const std::string& c : Sim().ReceivedCommands())
            reads += c.rfind("AT+", 0) == 0 && c.back() == '?';
        reading = reads >= 3; // in the configuration state, reading
        usleep(2000);
    }
    ASSERT_TRUE(reading);
    Sim().DropReplies(1); // one of the reads goes unanswered
    const SCliRun run = Wait(pid);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string text = Slurp(log);
    std::map<std::string, int> failures;
    for (size_t at = text.find(" Failed!"); at != std::string::npos; at = text.find(" Failed!", at + 1)) {
        const size_t begin = text.rfind('*', at);
        ++failures[text.substr(begin, at - begin)];
    }
    ASSERT_FALSE(failures.empty()) << text;
    for (const auto& [line, count] : failures) {
        EXPECT_EQ(count, 1) << line << "\n" << text;
        EXPECT_TRUE(Has(run.err, line)) << run.err;
    }
}
