// calyra-sim: a simulated module on a pseudo-terminal, for running Calyra without hardware.

#include "CalyraVersion.h"
#include "ModuleLine.h"
#include "ParamCatalogue.h"
#include "Simulator.h"
#include "TextUtil.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
const char* kUsage = R"(Usage: calyra-sim [options]

Simulates a ZigBee module on a pseudo-terminal: transparent state, "+++" into the
configuration state, AT reads and writes of every parameter, network search, "AT+API"
into API frames with remote requests to a simulated network, and the boot loader for
firmware downloads. Prints the slave device path; runs until SIGINT or SIGTERM.

Options:
  --alias COM<n>     create the symbolic link COM<n> to the slave in the ports folder
                     (n may also be given alone); removed again on exit
  --ports-dir DIR    the ports folder for the alias; default: $CALYRA_PORTS_DIR, else
                     $XDG_CONFIG_HOME/calyra/ports (~/.config/calyra/ports)
  --nodes N          remote nodes in the simulated network (default 3); a node hears the
                     local module only while both last restarted with the same channel
                     and PAN ID
  --end-devices N    the first N nodes are end devices, the others routers (default:
                     routers and end devices alternate, the first a router)
  --sleepy N         the first N end devices sleep: a request waits for their wake window
  --sleep-ms MS      how long a sleeping node sleeps (default 800)
  --wake-ms MS       how long it then stays awake (default 200)
  --reply-loss P     every remote node loses P percent of its replies (it still acts on
                     the request) (default 0)
  --refuse N:MNE     node N (1 = the first) refuses every write of the parameter MNE
                     (for example 2:CHA); may be given more than once
  --latency MS       delay before every reply (default 0)
  --line-rate BAUD   send and take bytes no faster than BAUD allows, 10 bits per byte (default off)
  --chunk N          send replies in random pieces of 1..N bytes (default whole)
  --faults PROFILE   the faults of a real line on every reply:
                       clean      none (default)
                       split      replies in random pieces of 1..3 bytes
                       late       about one reply in 8 comes --late-ms late
                       stray      noise before frames with stray 0xFE start bytes and
                                  plausible length bytes
                       double-ok  the "OK" of every "+++" comes twice
                       rough      split, stray and double-ok together
                       hostile    rough and late together
  --late-ms MS       how late the late replies come (default 900)
  --escape MODE      how "+++" is answered: two (default: "OK" per "+++", so two
                     attempts give two separate chunks), one ("OK\r\nOK\r\n" in one
                     chunk), single (only the "+++" that enters is answered), silent
  --baud N           the module's line: only a program that set the port to this rate
                     (and the parity and stop bits below) reaches it; other settings
                     give noise both ways, as on a real UART (default: any setting)
  --parity P         none (default), even or odd, with --baud
  --stop-bits N      1 (default) or 2, with --baud
  --boot-loader yes|no
                     start in the boot loader, as a module whose download broke off:
                     it answers only the boot loader's frames (default no)
  --nws-gap MS       pause between network search records (default 5)
  --seed N           seed of node addresses, MACs and random pieces (default 1)
  --soft-version T   the text "AT+VER" answers (default contains the model "R7730")
  --image-resets-params yes|no
                     a downloaded image, once enabled, brings back the factory values
                     (default no); its version text always follows the image
  --help             this text
  --version          the version

Calyra lists every symbolic link named COM<n> in its ports folder as the port COM<n>:
the folder is $CALYRA_PORTS_DIR when that is set, else $XDG_CONFIG_HOME/calyra/ports.
Start the simulator with the same folder, for example
  CALYRA_PORTS_DIR=/tmp/ports calyra-sim --alias COM1 --nodes 3 &
  CALYRA_PORTS_DIR=/tmp/ports calyra
and open COM1 in Calyra (any baud rate unless --baud is given).
)";

// Accepts only a whole decimal text from min to max and leaves out untouched otherwise: an empty
// text fails on the first test, "12x" fails because end stops at 'x', and a text too long for a
// long is clamped by strtol to LONG_MAX or LONG_MIN, which lies outside every range main passes.
bool ParseNumber(const char* text, long min, long max, long& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < min || v > max) return false;
    out = v;
    return true;
}

// Follows the order the usage text gives for Calyra's ports folder, so both sides find the same
// folder; with none of the three variables set it returns "", which in SSimOptions means no alias
// is created.
std::string DefaultPortsDir() {
    if (const char* d = std::getenv("CALYRA_PORTS_DIR"); d && *d) return d;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/calyra/ports";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config/calyra/ports";
    return {};
}

// Exit code 2 is the one every option or start-up failure returns from main; the message goes to
// standard error so standard output keeps only the slave and alias lines.
int Fail(const std::string& message) {
    std::fprintf(stderr, "calyra-sim: %s\n(see calyra-sim --help)\n", message.c_str());
    return 2;
}
} // namespace

// Parses every option into SSimOptions and a few values applied after Start, checks the options
// that depend on each other, starts the simulator and then blocks until a stop signal arrives.
int main(int argc, char** argv) {
    SSimOptions o;
    std::string softVersion;
    // -1 means not given; both are applied only after the loop, so --chunk and --late-ms override
    // the fault profile's values whichever order they and --faults come in.
    int chunk = -1;
    int lateMs = -1;
    CSimulator::EEscape escape = CSimulator::ESC_TWO_CHUNKS;
    // Every option but --help and --version takes exactly one value, so each pass consumes two
    // arguments.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--version" || a == "-V") {
            std::puts("calyra-sim " CALYRA_VERSION);
            return 0;
        }
        // Checked before the option's name is known, so an unknown last argument with no value is
        // reported as a missing value rather than as a bad option.
        if (i + 1 >= argc) return Fail("missing value for " + a + " or unknown option");
        const char* v = argv[++i];
        long n = 0;
        if (a == "--alias") {
            // strncasecmp makes the prefix case-insensitive: "COM7", "com7" and "7" all give 7.
            const char* digits = strncasecmp(v, "COM", 3) == 0 ? v + 3 : v;
            if (!ParseNumber(digits, 1, 255, n)) return Fail("--alias takes COM<n> with n from 1 to 255");
            o.aliasNumber = static_cast<int>(n);
        } else if (a == "--ports-dir") {
            o.portsDir = v;
        } else if (a == "--nodes" && ParseNumber(v, 0, 200, n)) {
            o.nodes = static_cast<int>(n);
        } else if (a == "--end-devices" && ParseNumber(v, 0, 200, n)) {
            o.shape.endDevices = static_cast<int>(n);
        } else if (a == "--sleepy" && ParseNumber(v, 0, 200, n)) {
            o.shape.sleepy = static_cast<int>(n);
        } else if (a == "--sleep-ms" && ParseNumber(v, 0, 60000, n)) {
            o.shape.sleepMs = static_cast<int>(n);
        } else if (a == "--wake-ms" && ParseNumber(v, 1, 60000, n)) {
            o.shape.wakeMs = static_cast<int>(n);
        } else if (a == "--reply-loss" && ParseNumber(v, 0, 100, n)) {
            o.shape.replyLossPercent = static_cast<int>(n);
        } else if (a == "--refuse") {
            const std::string arg = v;
            const size_t colon = arg.find(':');
            // "2:cha" is upper-cased to "CHA" before the lookup; a text without a colon gives a
            // null parameter and fails below.
            const SParamInfo* p =
                colon == std::string::npos ? nullptr : FindParamByMnemonic(UpperCase(arg.substr(colon + 1)));
            // Only a parameter with a write prefix can be refused; the node's upper bound against
            // --nodes is checked after the loop because --nodes may come later.
            if (!p || !p->writePrefix || !ParseNumber(arg.substr(0, colon).c_str(), 1, 200, n))
                return Fail("--refuse takes N:MNE, a node number from 1 and a writable parameter, for example 2:CHA");
            o.shape.refusals.emplace_back(static_cast<int>(n), p->code);
        } else if (a == "--latency" && ParseNumber(v, 0, 60000, n)) {
            o.latencyMs = static_cast<int>(n);
        } else if (a == "--line-rate" && ParseNumber(v, 0, 4000000, n)) {
            o.lineRateBaud = static_cast<unsigned>(n);
        } else if (a == "--chunk" && ParseNumber(v, 0, 4096, n)) {
            chunk = static_cast<int>(n);
        } else if (a == "--faults") {
            // On failure the known names are joined as "a, b, c" into the message.
            if (!FaultProfileByName(v, o.faults)) {
                std::string names;
                for (const std::string& name : FaultProfileNames())
                    names += (names.empty() ? "" : ", ") + name;
                return Fail("--faults takes one of " + names);
            }
        } else if (a == "--late-ms" && ParseNumber(v, 0, 600000, n)) {
            lateMs = static_cast<int>(n);
        } else if (a == "--nws-gap" && ParseNumber(v, 0, 60000, n)) {
            o.nwsGapMs = static_cast<int>(n);
        } else if (a == "--seed" && ParseNumber(v, 0, 0x7FFFFFFF, n)) {
            o.seed = static_cast<unsigned>(n);
        } else if (a == "--image-resets-params") {
            const std::string m = v;
            if (m != "yes" && m != "no") return Fail("--image-resets-params takes yes or no");
            o.imageResetsParams = m == "yes";
        } else if (a == "--baud") {
            // The result is discarded; only whether the module can be set to this rate, together
            // with the parity and stop bits parsed so far, matters.
            SModuleLineValues unused;
            if (!ParseNumber(v, 1, 4000000, n) ||
                !ModuleValuesOfLine({static_cast<unsigned>(n), o.line.parity, o.line.stopBits}, unused))
                return Fail("--baud takes a rate a module can be set to: 300, 600, 1200, 2400, 4800, 9600, "
                            "19200, 38400, 57600 or 115200");
            o.line.baud = static_cast<unsigned>(n);
        } else if (a == "--parity") {
            const std::string m = v;
            if (m != "none" && m != "odd" && m != "even") return Fail("--parity takes none, even or odd");
            // The encoding of SSimLine: none 0, odd 1, even 2.
            o.line.parity = m == "odd" ? 1 : m == "even" ? 2 : 0;
        } else if (a == "--stop-bits") {
            const std::string m = v;
            if (m != "1" && m != "2") return Fail("--stop-bits takes 1 or 2");
            // The encoding of SSimLine: one stop bit is 0, two are 2.
            o.line.stopBits = m == "2" ? 2 : 0;
        } else if (a == "--boot-loader") {
            const std::string m = v;
            if (m != "yes" && m != "no") return Fail("--boot-loader takes yes or no");
            o.startInBootLoader = m == "yes";
        } else if (a == "--soft-version") {
            softVersion = v;
        } else if (a == "--escape") {
            std::string m = v;
            if (m == "two")
                escape = CSimulator::ESC_TWO_CHUNKS;
            else if (m == "one")
                escape = CSimulator::ESC_ONE_CHUNK;
            else if (m == "single")
                escape = CSimulator::ESC_SINGLE_OK;
            else if (m == "silent")
                escape = CSimulator::ESC_SILENT;
            else
                return Fail("--escape takes two, one, single or silent");
        } else {
            return Fail("bad option or value: " + a + " " + v);
        }
    }
    // Node numbers count from 1, so with --nodes 3 the node 3 passes and the node 4 fails.
    for (const auto& [node, code] : o.shape.refusals)
        if (node > o.nodes) return Fail("--refuse names node " + std::to_string(node) + ", but there are only --nodes " +
                                        std::to_string(o.nodes));
    // Only an alias needs the folder; an explicit --ports-dir is kept as given.
    if (o.aliasNumber && o.portsDir.empty()) o.portsDir = DefaultPortsDir();
    // With baud 0 every setting reaches the module, so a parity or stop bit setting would have no
    // effect and is refused instead.
    if (o.line.baud == 0 && (o.line.parity != 0 || o.line.stopBits != 0))
        return Fail("--parity and --stop-bits need --baud");
    if (chunk >= 0) o.faults.chunkMax = chunk;
    if (lateMs >= 0) o.faults.lateMs = lateMs;

    // The simulator's thread inherits this mask, so only sigwait below sees the signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // Must run before Start creates the thread so the mask is inherited; SIGHUP is awaited too, so
    // closing the terminal also ends in Stop.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    CSimulator sim;
    std::string error;
    // Start's error text, such as a failing pseudo-terminal or alias, is reported with exit code
    // 2.
    if (!sim.Start(o, &error)) return Fail(error);
    // Set after Start because Start resets every fault except its options' fault profile, which
    // would undo an earlier setting.
    sim.SetEscapeMode(escape);
    // Code 4 is the version text; SetLocalParam stores it as if saved, so it survives the module's
    // restarts.
    if (!softVersion.empty()) sim.SetLocalParam(4, softVersion);
    std::printf("calyra-sim: slave %s\n", sim.SlavePath().c_str());
    if (!sim.AliasPath().empty())
        std::printf("calyra-sim: alias %s -> %s\n", sim.AliasPath().c_str(), sim.SlavePath().c_str());
    if (o.line.baud != 0)
        std::printf("calyra-sim: line %s\n", LineText({o.line.baud, o.line.parity, o.line.stopBits}).c_str());
    if (o.startInBootLoader) std::printf("calyra-sim: in its boot loader\n");
    std::printf("calyra-sim: %d remote nodes; stop with Ctrl+C\n", o.nodes);
    // A parent reading through a pipe gets the slave and alias lines now rather than at exit.
    std::fflush(stdout);

    int sig = 0;
    // Returns on SIGINT, SIGTERM or SIGHUP alike; which one arrived is not used.
    sigwait(&stopSignals, &sig);
    // Joins the thread, closes the pseudo-terminal and removes the alias before the exit message.
    sim.Stop();
    std::printf("calyra-sim: stopped\n");
    return 0;
}
