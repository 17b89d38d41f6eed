#pragma once

#include "ModuleLine.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

struct SSerInfo;

// Finding the module: on a port, every line setting the module can be set to, the likely ones
// first, gets the escape "+++"; the first setting answered is entered by the entry's rules (two
// "OK") and the module's MAC and versions are read. When no setting answers, the boot loader's
// handshake goes out at each setting. Nothing else is sent: no write, save, factory reset,
// restart, API switch, block or enable frame. A module found is left in its configuration state,
// its parameters untouched.

enum EProbeState { PROBE_CONFIGURATION, PROBE_BOOT_LOADER, PROBE_BUSY, PROBE_NO_PERMISSION, PROBE_NO_ANSWER };
// "configuration", "boot-loader", "busy", "no-permission", "no-answer".
const char* ProbeStateName(EProbeState state);

struct SProbeTarget {
    unsigned portNumber = 0; // 0: a device without a COM number, opened by its path
    std::string port;    // "COM34"
    std::string device;  // "/dev/ttyUSB0"
    std::string adapter; // the adapter's description
    std::string byId;    // its link in /dev/serial/by-id; "" when none
};

// The name an adapter's line is remembered by: its by-id link, else its device.
inline std::string AdapterKey(const SProbeTarget& t) {
    return t.byId.empty() ? t.device : t.byId;
}

// Every port of the list as a target, with its by-id link.
std::vector<SProbeTarget> ProbeTargets(const std::vector<SSerInfo>& ports);

struct SProbeOutcome {
    SProbeTarget target;
    EProbeState state = PROBE_NO_ANSWER;
    SModuleLine line; // configuration and boot-loader: where it answered
    std::string mac, softVersion, bootVersion;
    // The operator's text: busy and no-permission the port doctor's cause and fix; no-answer why.
    std::string detail;
    std::string holders; // busy: "PID 123 (minicom ...)", "" when not visible
    int settingsTried = 0;
    bool Found() const { return state == PROBE_CONFIGURATION || state == PROBE_BOOT_LOADER; }
};

// The waits of a probe. A setting is given the line time of the exchange and the answer wait.
struct SProbeTimings {
    int answerMs = 60;     // "+++" unanswered for this long beyond its line time: nobody at this setting
    int bootAnswerMs = 60; // the same for the boot loader's handshake, which is answered at once
    int entryMs = 500;     // each further "+++" of the entry
    int replyMs = 1000;    // an identification read
    int guardMs = 100;     // a quiet line after the entry, before the first read
};

// Probes one port through the lines of order, from this thread. cancel (may be null) ends the
// probe between settings with PROBE_NO_ANSWER.
SProbeOutcome ProbePort(const SProbeTarget& target, const std::vector<SModuleLine>& order,
                        const SProbeTimings& timings = {}, const std::atomic<bool>* cancel = nullptr);

class CFoundLines;

// Probes every target in parallel, one thread each, each with ProbeOrder of the line remembered
// for its adapter (memory may be null). onOutcome (may be empty) is called as each port ends, from
// that port's thread, one call at a time. The lines found are remembered and saved. The outcomes
// come back in the order of targets.
std::vector<SProbeOutcome> ProbePorts(const std::vector<SProbeTarget>& targets, CFoundLines* memory,
                                      const SProbeTimings& timings = {},
                                      const std::function<void(const SProbeOutcome&)>& onOutcome = {},
                                      const std::atomic<bool>* cancel = nullptr);
