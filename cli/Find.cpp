// find and --port auto: the engine's port probe over the ports of this machine.
#include "Find.h"

#include "Commands.h"
#include "ExitCodes.h"
#include "FoundLines.h"
#include "Json.h"
#include "PortArgument.h"
#include "PortEnum.h"
#include "PortNames.h"
#include "PortPinning.h"
#include "PortProbe.h"
#include "Reporter.h"
#include "Session.h"

#include <cstdio>
#include <mutex>

namespace {
// The word that, given alone as --port (or with no --port at all), makes the targets every port of
// the machine instead of named ones.
constexpr const char* kAuto = "auto";

// The targets: every port of the machine, or each --port as given.
bool Targets(const SCliOptions& o, CReporter& reporter, std::vector<SProbeTarget>& targets) {
    std::vector<SSerInfo> list;
    std::string error;
    // A failed enumeration is reported but does not stop the search: the list may stay empty, and
    // then only adapter descriptions are missing from named targets.
    if (!EnumeratePorts(list, false, &error)) reporter.Error(error);
    targets.clear();
    if (o.ports.empty() || (o.ports.size() == 1 && o.ports[0] == kAuto)) {
        targets = ProbeTargets(list);
        return true;
    }
    for (const std::string& argument : o.ports) {
        SPortTarget port;
        // A named port whose argument resolves is taken as resolved. Otherwise the name's port
        // number decides: 0 means the argument names no port and the whole find is a usage error.
        // A nonzero number still yields a target from that number, so its probe can report why it
        // could not be searched.
        if (!ResolvePortArgument(argument, port, error)) {
            // A COM name whose link went stale is a port that cannot be searched, reported as
            // such; anything else names no port at all.
            const unsigned number = PortNumberOfName(argument);
            if (number == 0) {
                reporter.Error(error);
                return false;
            }
            port.name = PortNameOf(number);
            port.device = ResolvePortPath(number);
        }
        SProbeTarget t;
        t.port = port.name;
        t.portNumber = PortNumberOfName(port.name);
        t.device = port.device;
        t.byId = SerialByIdLink(t.device);
        // The adapter description is taken from the enumerated entry whose list name equals the
        // target's name; with several equal names the last one wins.
        for (const SSerInfo& p : list)
            if (ListName(p) == t.port) t.adapter = p.description;
        targets.push_back(t);
    }
    return true;
}

// Absent values become JSON null rather than 0 or "", so a reader can tell "not found" from a real
// value.
std::string JsonNumberOrNull(bool present, unsigned long n) {
    return present ? std::to_string(n) : "null";
}

std::string JsonTextOrNull(const std::string& text) {
    return text.empty() ? "null" : JsonString(text);
}

// One JSON object per port. Baud, parity and stop bits are null unless the module was found;
// stopBits maps the flag to 2 when set and to 1 otherwise.
std::string JsonLine(const SProbeOutcome& r) {
    const bool found = r.Found();
    return std::string("{\"port\":") + JsonString(r.target.port) + ",\"device\":" + JsonString(r.target.device) +
           ",\"byId\":" + JsonTextOrNull(r.target.byId) + ",\"adapter\":" + JsonTextOrNull(r.target.adapter) +
           ",\"state\":" + JsonString(ProbeStateName(r.state)) +
           ",\"baud\":" + JsonNumberOrNull(found, r.line.baud) +
           ",\"parity\":" + (found ? JsonString(ParityName(r.line.parity)) : "null") +
           ",\"stopBits\":" + JsonNumberOrNull(found, r.line.stopBits ? 2 : 1) + ",\"mac\":" + JsonTextOrNull(r.mac) +
           ",\"version\":" + JsonTextOrNull(r.softVersion) + ",\"bootVersion\":" + JsonTextOrNull(r.bootVersion) +
           ",\"holders\":" + JsonTextOrNull(r.holders) + ",\"detail\":" + JsonTextOrNull(r.detail) + "}";
}

std::string TextLine(const SProbeOutcome& r) {
    // Fixed-width columns keep the lines aligned across ports; snprintf cuts anything beyond 511
    // characters rather than overrunning the buffer.
    char line[512];
    std::snprintf(line, sizeof line, "%-8s %-20s %-13s %-12s %-16s %s", r.target.port.c_str(),
                  r.target.device.c_str(), ProbeStateName(r.state), r.Found() ? LineText(r.line).c_str() : "-",
                  r.mac.empty() ? "-" : r.mac.c_str(), r.softVersion.empty() ? "-" : r.softVersion.c_str());
    return line;
}

std::vector<SProbeOutcome> Probe(const std::vector<SProbeTarget>& targets, CReporter& reporter,
                                 const std::function<void(const SProbeOutcome&)>& onOutcome) {
    // Line settings remembered from earlier finds are loaded and handed to the probe together with
    // the default timings.
    CFoundLines memory;
    memory.Load();
    reporter.Note(targets.size() == 1 ? "searching " + targets[0].port + " for the module ..."
                                      : "searching " + std::to_string(targets.size()) + " ports for the module ...");
    // The interrupt flag goes to the probe so that Ctrl+C can end it early.
    return ProbePorts(targets, &memory, SProbeTimings{}, onOutcome, &g_interrupted);
}
} // namespace

int RunFind(const SCliOptions& o, CReporter& reporter) {
    std::vector<SProbeTarget> targets;
    if (!Targets(o, reporter, targets)) return EXIT_USAGE;
    // The lock keeps each printed line and its note whole. The flush makes each port's result
    // appear as soon as that port ends, not when the whole probe ends.
    std::mutex printLock;
    const std::vector<SProbeOutcome> outcomes = Probe(targets, reporter, [&](const SProbeOutcome& r) {
        std::lock_guard g(printLock);
        std::printf("%s\n", (o.json ? JsonLine(r) : TextLine(r)).c_str());
        std::fflush(stdout);
        // Why a port could not be searched is for people: standard error.
        if (!r.Found() && !r.detail.empty() && !o.json) reporter.Note(r.target.port + ": " + r.detail);
    });
    // An interrupt wins over any result: even with a module found, the exit is 130.
    if (g_interrupted) return EXIT_INTERRUPTED;
    // One answering port is enough for exit 0; with none, exit 4.
    for (const SProbeOutcome& r : outcomes)
        if (r.Found()) return EXIT_OK;
    return EXIT_NO_ANSWER;
}

int ResolveAutoPort(SCliOptions& o, CReporter& reporter) {
    bool hasAuto = false;
    for (const std::string& p : o.ports)
        hasAuto |= p == kAuto;
    // find handles auto through Targets itself, and without auto nothing needs resolving.
    if (!hasAuto || o.command == "find") return EXIT_OK;
    if (o.ports.size() != 1) {
        reporter.Error("--port auto stands for the one port where a module answers: give it alone");
        return EXIT_USAGE;
    }
    std::vector<SProbeTarget> targets;
    // The result is not checked: with ports being exactly {"auto"}, Targets takes the enumeration
    // branch, which returns true.
    Targets(o, reporter, targets);
    // No per-port callback: nothing is printed while the probe runs, only the choice or the error
    // afterwards.
    const std::vector<SProbeOutcome> outcomes = Probe(targets, reporter, {});
    if (g_interrupted) return EXIT_INTERRUPTED;
    std::vector<const SProbeOutcome*> found;
    for (const SProbeOutcome& r : outcomes)
        if (r.Found()) found.push_back(&r);
    // Exactly one answering port is required. None gives exit 4, while several give exit 2 with
    // each candidate's text line listed, since the operator must pick one.
    if (found.size() != 1) {
        std::string list;
        for (const SProbeOutcome* r : found)
            list += "\n  " + TextLine(*r);
        reporter.Error(found.empty() ? "--port auto: no module answered on any port (see calyra-cli find)"
                                     : "--port auto: modules answer on " + std::to_string(found.size()) +
                                           " ports; name one with --port:" + list);
        return found.empty() ? EXIT_NO_ANSWER : EXIT_USAGE;
    }
    const SProbeOutcome& r = *found.front();
    // The options are rewritten so the command that follows opens the found port with the probed
    // line. Data bits are set to 8, because the probe result carries only baud, parity and stop
    // bits; for example, 115200 with even parity and one stop bit becomes 115200 8E1.
    o.ports = {r.target.port};
    o.line.baudRate = r.line.baud;
    o.line.dataBits = 8;
    o.line.parity = r.line.parity;
    o.line.stopBits = r.line.stopBits;
    reporter.Note("--port auto: " + r.target.port + " (" + r.target.device + ") at " + LineText(r.line) + ", " +
                  ProbeStateName(r.state));
    return EXIT_OK;
}
