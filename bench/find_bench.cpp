// Time to find the module with the port probe on 1, 4 and 8 ports at once, each port a simulator
// with the line rate of its own setting: at the first setting tried (115200 8N1) and at the last
// setting a pseudo-terminal can carry (300 8N2, the 20th of the 60; the 40 settings with parity
// are refused by a pseudo-terminal's driver at once), next to the sum of the line-rate limits of
// the probes sent. Also a module in its boot loader at 300 8N2, found only after every escape.
// The estimate for a real UART whose module sits at the very last setting (300 8O2) adds the
// escape of the 40 parity settings at their answer waits and line times.
// Usage: find_bench [rounds]
#include "ModuleLine.h"
#include "PortProbe.h"
#include "Simulator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kFirstAlias = 70;
constexpr size_t kEscapeBytes = 3;
constexpr size_t kHandshakeBytes = 6; // the handshake frame, and its answer's length too

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The line time of bytes at line (its real framing), in seconds.
double LineSeconds(double bytes, const SModuleLine& line) {
    return bytes * BitsPerByte(line) / line.baud;
}

struct SRun {
    double seconds = 0, lineLimit = 0;
    bool allFound = true;
};

// N simulators at line, probed together; the time until every one was found.
SRun FindOn(int ports, const SModuleLine& line, bool bootLoader, const std::string& dir) {
    std::vector<std::unique_ptr<CSimulator>> sims;
    std::vector<SProbeTarget> targets;
    for (int i = 0; i < ports; ++i) {
        SSimOptions o;
        o.portsDir = dir;
        o.aliasNumber = kFirstAlias + i;
        o.nodes = 0;
        o.line = {line.baud, line.parity, line.stopBits};
        o.lineRateBaud = line.baud;
        o.startInBootLoader = bootLoader;
        sims.push_back(std::make_unique<CSimulator>());
        std::string error;
        if (!sims.back()->Start(o, &error)) {
            std::fprintf(stderr, "find_bench: %s\n", error.c_str());
            std::exit(1);
        }
        SProbeTarget t;
        t.portNumber = static_cast<unsigned>(o.aliasNumber);
        t.port = "COM" + std::to_string(o.aliasNumber);
        t.device = sims.back()->SlavePath();
        targets.push_back(t);
    }
    const Clock::time_point start = Clock::now();
    const std::vector<SProbeOutcome> out = ProbePorts(targets, nullptr);
    SRun run;
    run.seconds = Seconds(Clock::now() - start);
    // The line-rate limit of one port's probes (the ports run side by side): what must cross the
    // line at the least, each piece at the setting it was sent at. Settings with parity are
    // refused by the driver and send nothing.
    const std::vector<SModuleLine> order = ProbeOrder();
    for (int pass = 0; pass < (bootLoader ? 2 : 1); ++pass)
        for (const SModuleLine& tried : order) {
            if (tried == line) break;
            if (tried.parity == 0) run.lineLimit += LineSeconds(pass ? kHandshakeBytes : kEscapeBytes, tried);
        }
    const SProbeOutcome& o = out.front();
    double bytes = 0;
    if (bootLoader) {
        bytes = kEscapeBytes + kHandshakeBytes + 6; // the ignored escape, the handshake and its answer
    } else {
        const std::string ok = "\r\nOK\r\n";
        bytes = 2 * (kEscapeBytes + 4) + std::string("AT+MID?\r\n+MID:").size() + o.mac.size() + ok.size() +
                std::string("AT+VER\r\n").size() + o.softVersion.size() + ok.size() +
                std::string("AT+BTL\r\n").size() + o.bootVersion.size() + ok.size();
    }
    run.lineLimit += LineSeconds(bytes, line);
    for (const SProbeOutcome& r : out)
        run.allFound &= r.state == (bootLoader ? PROBE_BOOT_LOADER : PROBE_CONFIGURATION) && r.line == line &&
                        (bootLoader || (!r.mac.empty() && !r.softVersion.empty() && !r.bootVersion.empty()));
    return run;
}

// What a real UART adds for the 40 settings with parity before 300 8O2: an escape each, its line
// time and the answer wait.
double ParityEscapes(const SModuleLine& last) {
    const SProbeTimings timings;
    double seconds = 0;
    for (const SModuleLine& tried : ProbeOrder()) {
        if (tried == last) break;
        if (tried.parity == 0) continue;
        seconds += LineSeconds(kEscapeBytes + 4, tried) + timings.answerMs / 1000.0;
    }
    return seconds;
}
} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string dir = std::filesystem::temp_directory_path() / ("calyra-find-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    setenv("CALYRA_PORTS_DIR", dir.c_str(), 1);

    struct SCase {
        const char* name;
        SModuleLine line;
        bool bootLoader;
    };
    const SCase cases[] = {{"first setting, 115200 8N1", {115200, 0, 0}, false},
                           {"last pty setting, 300 8N2", {300, 0, 2}, false},
                           {"boot loader at 300 8N2", {300, 0, 2}, true}};
    std::printf("port probe, default waits, simulators at the line rate of their setting, best of %d\n", rounds);
    std::printf("%-28s %5s %10s %16s %8s %14s\n", "module at", "ports", "seconds", "line-rate sum s", "ratio",
                "vs 1 port");
    for (const SCase& c : cases) {
        double one = 0;
        for (int ports : {1, 4, 8}) {
            SRun best;
            best.seconds = 1e9;
            for (int r = 0; r < rounds; ++r) {
                const SRun run = FindOn(ports, c.line, c.bootLoader, dir);
                if (!run.allFound) std::printf("  (a module was not found in round %d)\n", r + 1);
                if (run.seconds < best.seconds) best = run;
            }
            if (ports == 1) one = best.seconds;
            std::printf("%-28s %5d %10.3f %16.3f %8.2f %14.2f\n", c.name, ports, best.seconds, best.lineLimit,
                        best.seconds / best.lineLimit, best.seconds / one);
        }
    }
    std::printf("a real UART, module at the last setting 300 8O2: add %.3f s for the 40 escapes with parity\n",
                ParityEscapes({300, 1, 2}));
    std::filesystem::remove_all(dir);
    return 0;
}
