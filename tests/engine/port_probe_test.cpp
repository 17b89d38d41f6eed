// Finding the module: simulators at other line settings and states behind COM aliases, probed
// in parallel; each found with its setting and state, nothing but probes on any line, the
// remembered setting tried first, a port that vanishes ending only its own probe, busy and
// permission refusals explained.

#include "FoundLines.h"
#include "ModuleLine.h"
#include "ParamCatalogue.h"
#include "PortProbe.h"
#include "Serial.h"
#include "Simulator.h"
#include "HolderProcess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Shortened waits, with room for a loaded machine and the rough profile.
const SProbeTimings kFast{200, 150, 400, 1000, 30};

// Each test gets a folder named after the process id and the test. CALYRA_PORTS_DIR and
// XDG_STATE_HOME point into it, so the COM aliases and the remembered found-lines file stay inside
// it.
class PortProbeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("calyra-probe-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        setenv("CALYRA_PORTS_DIR", dir.c_str(), 1);
        setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        // The fault profile read from the environment is passed to every simulator this fixture
        // starts.
        ASSERT_TRUE(FaultProfileFromEnvironment(faults));
    }
    void TearDown() override {
        // The simulators are destroyed before their folder is removed.
        sims.clear();
        std::filesystem::remove_all(dir);
    }
    // A simulator behind COM<alias>; its target.
    SProbeTarget Start(int alias, SSimLine line, bool bootLoader = false) {
        // Zero nodes means the simulator has only its local module. The alias number becomes the
        // COM name in the ports folder.
        SSimOptions o;
        o.portsDir = dir.string();
        o.aliasNumber = alias;
        o.nodes = 0;
        o.line = line;
        o.startInBootLoader = bootLoader;
        o.faults = faults;
        sims.push_back(std::make_unique<CSimulator>());
        std::string error;
        // EXPECT rather than ASSERT, because this helper returns a value; if start-up fails, the
        // test goes on and fails on the target it gets back.
        EXPECT_TRUE(sims.back()->Start(o, &error)) << error;
        return Target(alias, sims.back()->SlavePath());
    }
    // Builds a probe target named COM followed by the alias number, for any device path, so bare
    // pseudo-terminals can be probed without a simulator.
    static SProbeTarget Target(int alias, const std::string& device) {
        SProbeTarget t;
        t.portNumber = static_cast<unsigned>(alias);
        t.port = "COM" + std::to_string(alias);
        t.device = device;
        return t;
    }

    std::filesystem::path dir;
    SFaultProfile faults;
    std::vector<std::unique_ptr<CSimulator>> sims;
};

// What a probe may send, as the simulator logs it (at other settings: as noise).
bool OnlyProbes(std::string entry) {
    // An entry passes if it is exactly one of these probe names.
    static const char* const kProbes[] = {"+++", "AT+MID?", "AT+VER", "AT+BTL", "BOOT handshake"};
    for (const char* p : kProbes)
        if (entry == p) return true;
    // Anything else passes only if it starts with "noise: ", which is how a probe sent at another
    // line setting appears in the simulator's log.
    if (entry.rfind("noise: ", 0) != 0) return false;
    entry.erase(0, 7);
    static const char* const kPieces[] = {"+++", "AT+MID?\\x0D\\x0A", "AT+VER\\x0D\\x0A", "AT+BTL\\x0D\\x0A",
                                          "\\xFE\\x01M\\x04\\x02J"};
    // Repeatedly strips any listed piece from the front until none matches, and accepts the entry
    // only if nothing is left. For example "+++" followed by the escaped AT+VER piece leaves an
    // empty string, so it passes. Any other byte leaves a remainder, so it fails.
    for (bool cut = true; cut && !entry.empty();) {
        cut = false;
        for (const char* p : kPieces)
            if (entry.rfind(p, 0) == 0) {
                entry.erase(0, std::strlen(p));
                cut = true;
            }
    }
    return entry.empty();
}

TEST_F(PortProbeTest, FindsEachModuleWithItsSettingAndStateAndSendsOnlyProbes) {
    struct SCase {
        SSimLine line;
        bool bootLoader;
        EProbeState state;
    };
    const std::vector<SCase> cases = {
        {{115200, 0, 0}, false, PROBE_CONFIGURATION},
        {{9600, 0, 2}, false, PROBE_CONFIGURATION},
        {{300, 0, 0}, false, PROBE_CONFIGURATION},
        {{38400, 0, 0}, true, PROBE_BOOT_LOADER},
        {{}, true, PROBE_BOOT_LOADER}, // no line: the boot loader answers at the first setting
    };
    std::vector<SProbeTarget> targets;
    // Starts one simulator per case, on COM20 to COM24.
    for (size_t i = 0; i < cases.size(); ++i)
        targets.push_back(Start(static_cast<int>(20 + i), cases[i].line, cases[i].bootLoader));
    // Sets a fixed MID on the first simulator, so the last check can compare out[0] with a known
    // value.
    sims[0]->SetLocalParam(PT_MID, "00124B0001020304");

    std::vector<std::string> reported;
    // The callback records each port when its probe ends. The count must equal the number of
    // targets, so no port is reported twice or missed.
    const std::vector<SProbeOutcome> out =
        ProbePorts(targets, nullptr, kFast, [&](const SProbeOutcome& o) { reported.push_back(o.target.port); });
    ASSERT_EQ(out.size(), targets.size());
    EXPECT_EQ(reported.size(), targets.size()) << "every port reported as it ends";
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(targets[i].port);
        const SProbeOutcome& o = out[i];
        EXPECT_EQ(o.state, cases[i].state) << o.detail;
        // A case without a line setting expects the default SModuleLine.
        const SModuleLine want = cases[i].line.baud ? SModuleLine{cases[i].line.baud, cases[i].line.parity,
                                                                  cases[i].line.stopBits}
                                                    : SModuleLine{};
        EXPECT_EQ(LineText(o.line), LineText(want));
        if (cases[i].state == PROBE_CONFIGURATION) {
            EXPECT_EQ(o.mac, sims[i]->LocalParam(PT_MID));
            EXPECT_EQ(o.softVersion, sims[i]->LocalParam(PT_SOFT_VERSION));
            EXPECT_EQ(o.bootVersion, sims[i]->LocalParam(PT_BOOT_VERSION));
        } else {
            EXPECT_TRUE(sims[i]->InBootLoader());
        }
        // Probing must never make a module save, and must send nothing but probes.
        EXPECT_EQ(sims[i]->SaveCount(), 0);
        for (const std::string& entry : sims[i]->ReceivedCommands())
            EXPECT_TRUE(OnlyProbes(entry)) << entry;
    }
    EXPECT_EQ(out[0].mac, "00124B0001020304");
}

TEST_F(PortProbeTest, NothingBehindThePortIsNoAnswer) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    char name[64];
    ASSERT_EQ(ptsname_r(master, name, sizeof name), 0);
    std::filesystem::create_symlink(name, dir / "COM30");
    // The first rates of every framing: those with parity a pseudo-terminal cannot carry.
    std::vector<SModuleLine> order;
    // Keeps only the 115200 entries of the probe order. The pseudo-terminal refuses parity, so
    // only the two framings without parity are actually tried.
    for (const SModuleLine& line : ProbeOrder())
        if (line.baud == 115200) order.push_back(line);
    // The device here is the pseudo-terminal's own path, not the COM link.
    const SProbeOutcome o = ProbePort(Target(30, name), order, kFast);
    close(master);
    close(slave);
    EXPECT_EQ(o.state, PROBE_NO_ANSWER);
    EXPECT_EQ(o.settingsTried, 2) << "8N1 and 8N2; the driver refuses parity";
    EXPECT_NE(o.detail.find("COM30"), std::string::npos) << o.detail;
}

TEST_F(PortProbeTest, RemembersWhereEachAdapterWasFoundAndTriesThatFirst) {
    const SProbeTarget t = Start(21, {4800, 0, 2});
    CFoundLines memory;
    memory.Load();
    // The first probe passes the memory, so that 4800 8N2, found after more than ten settings, is
    // stored in it.
    std::vector<SProbeOutcome> out = ProbePorts({t}, &memory, kFast);
    ASSERT_EQ(out[0].state, PROBE_CONFIGURATION);
    EXPECT_GT(out[0].settingsTried, 10);

    // A second instance loaded from the file finds the same device. The probe then tries the
    // stored setting first and needs exactly one try.
    CFoundLines again; // from the file
    again.Load();
    ASSERT_TRUE(again.Find(t.device));
    EXPECT_EQ(LineText(*again.Find(t.device)), "4800 8N2");
    EXPECT_EQ(again.Path(), (dir / "state/calyra/found-lines").string());
    out = ProbePorts({t}, &again, kFast);
    ASSERT_EQ(out[0].state, PROBE_CONFIGURATION);
    EXPECT_EQ(out[0].settingsTried, 1);
}

TEST_F(PortProbeTest, APortThatVanishesEndsOnlyItsOwnProbe) {
    const SProbeTarget leaving = Start(22, {300, 0, 2});
    const SProbeTarget staying = Start(23, {1200, 0, 2});
    // Hangs up the first simulator 300 ms into the probe. That port must end with "went away"
    // while the other is still found at 1200 8N2.
    std::thread unplug([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sims[0]->HangUp();
    });
    const std::vector<SProbeOutcome> out = ProbePorts({leaving, staying}, nullptr, kFast);
    unplug.join();
    EXPECT_EQ(out[0].state, PROBE_NO_ANSWER);
    EXPECT_NE(out[0].detail.find("went away"), std::string::npos) << out[0].detail;
    EXPECT_EQ(out[1].state, PROBE_CONFIGURATION);
    EXPECT_EQ(LineText(out[1].line), "1200 8N2");
}

TEST_F(PortProbeTest, TwoNamesOfOneDeviceAreSearchedOnce) {
    const SProbeTarget t = Start(26, {});
    // COM27 is a link to the same device. Both names must report configuration, yet at most three
    // "+++" escapes may reach the device, so it is entered only once.
    std::filesystem::create_symlink(t.device, dir / "COM27");
    const std::vector<SProbeOutcome> out = ProbePorts({t, Target(27, (dir / "COM27").string())}, nullptr, kFast);
    for (const SProbeOutcome& o : out)
        EXPECT_EQ(o.state, PROBE_CONFIGURATION) << o.target.port << " " << o.detail;
    EXPECT_EQ(out[1].target.port, "COM27");
    int escapes = 0;
    for (const std::string& c : sims[0]->ReceivedCommands())
        escapes += c == "+++";
    EXPECT_LE(escapes, 3) << "one entry";
}

TEST_F(PortProbeTest, ABusyPortNamesItsHolder) {
    const SProbeTarget t = Start(24, {});
    // The holder process keeps the device open. The short sleep gives it time to do so before the
    // probe.
    SHolderProcess holder(t.device);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The probe must report busy, name the holder's PID in both holders and detail, and send
    // nothing to the device.
    const SProbeOutcome o = ProbePort(t, ProbeOrder(), kFast);
    EXPECT_EQ(o.state, PROBE_BUSY);
    EXPECT_NE(o.holders.find("PID " + std::to_string(holder.pid)), std::string::npos) << o.holders;
    EXPECT_NE(o.detail.find(std::to_string(holder.pid)), std::string::npos) << o.detail;
    EXPECT_TRUE(sims[0]->ReceivedCommands().empty());
}

TEST_F(PortProbeTest, APortThatMayNotBeOpenedSaysHowToGetAccess) {
    // A terminal only root may open, probed by a process that runs as nobody.
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    char name[64];
    ASSERT_EQ(ptsname_r(master, name, sizeof name), 0);
    // When the test runs as root, the terminal is handed to root, and the child then switches to
    // uid and gid 65534. It exits with code 3 if it cannot switch.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(name, 0, 0), 0);
    }
    ASSERT_EQ(chmod(name, 0600), 0);
    std::filesystem::create_symlink(name, dir / "COM25");
    // The pipe carries the child's state name and detail back to the parent, where the checks run.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        const SProbeOutcome o = ProbePort(Target(25, name), ProbeOrder(), kFast);
        const std::string report = std::string(ProbeStateName(o.state)) + "\n" + o.detail;
        (void)!write(pipeFds[1], report.data(), report.size());
        _exit(0);
    }
    close(pipeFds[1]);
    std::string report;
    char buffer[1024];
    // Reads until the child's end of the pipe closes, so the whole report arrives before the
    // checks.
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    close(slave);
    // The first line is the state name. Anything after it is the detail, which must not be empty.
    EXPECT_EQ(report.substr(0, report.find('\n')), "no-permission") << report;
    EXPECT_GT(report.size(), std::string("no-permission\n").size()) << "with the fix";
}

TEST(ModuleLine, EveryCatalogueSettingOnceTheLikelyOnesFirst) {
    // The remembered setting 2400 8E2 comes first, then the two common ones. The full order holds
    // each of the 60 combinations once, and each round trips through the module's values.
    const std::vector<SModuleLine> order = ProbeOrder(SModuleLine{2400, 2, 2});
    ASSERT_EQ(order.size(), 60u) << "10 rates, 3 parities, 2 stop bits";
    EXPECT_EQ(LineText(order[0]), "2400 8E2");
    EXPECT_EQ(LineText(order[1]), "115200 8N1");
    EXPECT_EQ(LineText(order[2]), "9600 8N1");
    for (size_t i = 0; i < order.size(); ++i) {
        SModuleLineValues v;
        ASSERT_TRUE(ModuleValuesOfLine(order[i], v)) << LineText(order[i]);
        EXPECT_EQ(LineOfModuleValues(v), order[i]) << "round trip";
        // Compares each entry with every earlier one, so a setting listed twice fails and is
        // named.
        for (size_t k = 0; k < i; ++k)
            EXPECT_FALSE(order[k] == order[i]) << LineText(order[i]) << " twice";
    }
    // A remembered rate outside the catalogue adds nothing: the order still has 60 entries and
    // starts at 115200 8N1.
    EXPECT_EQ(ProbeOrder(SModuleLine{14400, 0, 0}).size(), 60u) << "a remembered line the module cannot have";
    EXPECT_EQ(LineText(ProbeOrder(SModuleLine{14400, 0, 0})[0]), "115200 8N1");
    SModuleLineValues v{5, 1, 1};
    EXPECT_EQ(LineText(*LineOfModuleValues(v)), "9600 8E2") << "PAR 1 is even";
    // A rate value with no line gives an empty result.
    EXPECT_FALSE(LineOfModuleValues(SModuleLineValues{10, 0, 0}));
}

TEST(FoundLines, SkipsLinesThatDoNotParse) {
    const std::string path = std::filesystem::temp_directory_path() / ("calyra-found-" + std::to_string(getpid()));
    {
        // Each line holds the rate, parity, stop bits and a device path, and the path may contain
        // spaces. The line "garbage", the line without a path and the 14400 rate must all be
        // skipped.
        std::ofstream(path) << "9600 0 2 /dev/serial/by-id/usb-Some Adapter-if00\n"
                               "garbage\n"
                               "14400 0 0 /dev/ttyUSB1\n"
                               "115200 1 0\n";
    }
    CFoundLines lines(path);
    lines.Load();
    ASSERT_TRUE(lines.Find("/dev/serial/by-id/usb-Some Adapter-if00"));
    EXPECT_EQ(LineText(*lines.Find("/dev/serial/by-id/usb-Some Adapter-if00")), "9600 8N2");
    EXPECT_FALSE(lines.Find("/dev/ttyUSB1")) << "a rate the module cannot have";
    std::filesystem::remove(path);
}

} // namespace
