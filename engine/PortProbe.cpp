#include "PortProbe.h"

#include "AtReplyParser.h"
#include "FoundLines.h"
#include "MessageNumbers.h"
#include "Messages.h"
#include "ParamCatalogue.h"
#include "PortDoctor.h"
#include "PortEnum.h"
#include "PortNames.h"
#include "PortPinning.h"
#include "Serial.h"
#include "Texts.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {
constexpr char kEscape[] = "+++";
constexpr size_t kOkReplyBytes = 4; // "OK\r\n"
// The boot loader's handshake and the command of its answer.
constexpr uint8_t kHandshake[] = {0xFE, 0x01, 0x4D, 0x04, 0x02, 0x4A};
constexpr uint16_t kHandshakeReply = 0x844D;
constexpr size_t kHandshakeReplyBytes = 6;
constexpr int kEntryAttempts = 3;
// The longest answer of an identification read ("+MID:" and 16 digits, a version text), with echo.
constexpr size_t kLongestReadReply = 64; // the entry's rule without a prompt: three "+++" at most

// A port read from the probing thread, woken by the port's notifications.
class CProbeLine : public ISerialOwner {
  public:
    ~CProbeLine() override {
        serial.SetOwner(nullptr);
        serial.Close();
    }
    CSerial serial;
    std::string text; // what arrived since the last Send
    bool gone = false;

    void OnSerialNotify(int message, long) override {
        if (message != WM_COMM_RXCHAR && message != WM_COMM_GONE) return;
        std::lock_guard g(lock);
        ++events;
        if (message == WM_COMM_GONE) goneSeen = true;
        wake.notify_all();
    }

    // Sets the line; false when the driver refuses it (gone tells whether the port went away).
    bool Set(const SModuleLine& line) {
        if (serial.Configure(line.baud, 8, line.parity, line.stopBits)) return true;
        gone = Vanished();
        return false;
    }

    // Discards everything queued and what arrived, then writes. False when not all was written.
    bool Send(const void* bytes, int size) {
        text.clear();
        const int written = serial.PurgeAndWrite(bytes, size);
        if (written < 0) gone = true;
        return written == size;
    }

    // Reads until done(text) or the deadline; false on time-out or when the port went away.
    template <class Done> bool WaitFor(Done done, Clock::time_point deadline) {
        for (;;) {
            if (!Drain()) return false;
            if (done(text)) return true;
            std::unique_lock g(lock);
            if (goneSeen) {
                gone = true;
                return false;
            }
            const unsigned long seen = events;
            if (!wake.wait_until(g, deadline, [&] { return events != seen || goneSeen; })) {
                g.unlock();
                return Drain() && done(text);
            }
        }
    }

    // Waits until nothing arrived for quietMs, at most twice that.
    void Quiet(int quietMs) {
        const Clock::time_point end = Clock::now() + milliseconds(2 * quietMs);
        while (Clock::now() < end) {
            const size_t before = text.size();
            WaitFor([&](const std::string& t) { return t.size() != before; },
                    std::min(end, Clock::now() + milliseconds(quietMs)));
            if (gone || text.size() == before) return;
        }
    }

  private:
    bool Vanished() {
        std::lock_guard g(lock);
        return goneSeen;
    }
    bool Drain() {
        char buffer[4096];
        for (;;) {
            const int n = serial.Read(buffer, sizeof buffer, 0);
            if (n < 0) {
                gone = true;
                return false;
            }
            if (n == 0) return true;
            text.append(buffer, static_cast<size_t>(n));
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    unsigned long events = 0;
    bool goneSeen = false;
};

// The time the line needs for bytes at line, rounded up to the millisecond.
int LineMs(size_t bytes, const SModuleLine& line) {
    return static_cast<int>((bytes * BitsPerByte(line) * 1000 + line.baud - 1) / line.baud);
}

Clock::time_point After(int ms) {
    return Clock::now() + milliseconds(ms);
}

// Chunks holding "OK" since the last look: the entry counts one per read, as the engine does.
bool HasOk(const std::string& text) {
    return text.find("OK") != std::string::npos;
}

// A complete, well-formed handshake answer anywhere in text.
bool HoldsHandshakeReply(const std::string& text) {
    for (size_t i = 0; i + 4 < text.size(); ++i) {
        if (static_cast<uint8_t>(text[i]) != 0xFE) continue;
        const size_t length = static_cast<uint8_t>(text[i + 1]);
        if (i + 4 + length >= text.size()) continue;
        uint8_t sum = 0;
        for (size_t k = i + 1; k < i + 4 + length; ++k)
            sum ^= static_cast<uint8_t>(text[k]);
        const uint16_t command =
            static_cast<uint16_t>(static_cast<uint8_t>(text[i + 2]) | static_cast<uint8_t>(text[i + 3]) << 8);
        if (sum == static_cast<uint8_t>(text[i + 4 + length]) && command == kHandshakeReply) return true;
    }
    return false;
}

// One read command of the catalogue at line; its value, or "" when it got none in time.
std::string ReadValue(CProbeLine& port, int code, const SModuleLine& line, const SProbeTimings& timings) {
    const std::string command = std::string(FindParam(code)->readCmd) + "\r\n";
    if (!port.Send(command.data(), static_cast<int>(command.size()))) return {};
    const SParseState state{code, 0};
    SCmdResult result;
    int outcome = REPLY_INCOMPLETE;
    port.WaitFor(
        [&](const std::string& text) {
            std::string_view rest = text;
            // A late "OK" of the escape is no answer to this read.
            while (const int stale = StaleReplyLength(rest, state))
                rest.remove_prefix(static_cast<size_t>(stale));
            result = SCmdResult{};
            outcome = ParseReadReply(rest, state, result);
            return outcome != REPLY_INCOMPLETE;
        },
        After(timings.replyMs + LineMs(command.size() + kLongestReadReply, line)));
    return outcome == REPLY_DONE && !result.values.empty() ? result.values.front() : std::string();
}

// "+++" at line: true when the module answered it and was entered by the entry's rules.
bool Escape(CProbeLine& port, const SModuleLine& line, const SProbeTimings& timings) {
    if (!port.Send(kEscape, 3)) return false;
    if (!port.WaitFor(HasOk, After(LineMs(3 + kOkReplyBytes, line) + timings.answerMs))) return false;
    // Answered: this is the module's line. The entry wants two "OK", each in a chunk of its own.
    int okCount = 1;
    port.text.clear();
    port.Quiet(timings.guardMs / 4 + 1); // a second "OK" of the same "+++" counts too
    if (HasOk(port.text)) ++okCount;
    for (int attempt = 1; okCount < 2 && attempt < kEntryAttempts && !port.gone; ++attempt)
        if (port.Send(kEscape, 3) && port.WaitFor(HasOk, After(timings.entryMs))) ++okCount;
    return !port.gone;
}

bool Handshake(CProbeLine& port, const SModuleLine& line, const SProbeTimings& timings) {
    if (!port.Send(kHandshake, sizeof kHandshake)) return false;
    return port.WaitFor(HoldsHandshakeReply,
                        After(LineMs(sizeof kHandshake + kHandshakeReplyBytes + 1, line) + timings.bootAnswerMs));
}

void Vanished(SProbeOutcome& out) {
    out.state = PROBE_NO_ANSWER;
    out.detail = FormatText(TXT_FIND_PORT_GONE, {out.target.port + " (" + out.target.device + ")"});
}
} // namespace

const char* ProbeStateName(EProbeState state) {
    switch (state) {
    case PROBE_CONFIGURATION:
        return "configuration";
    case PROBE_BOOT_LOADER:
        return "boot-loader";
    case PROBE_BUSY:
        return "busy";
    case PROBE_NO_PERMISSION:
        return "no-permission";
    case PROBE_NO_ANSWER:
        break;
    }
    return "no-answer";
}

std::vector<SProbeTarget> ProbeTargets(const std::vector<SSerInfo>& ports) {
    std::vector<SProbeTarget> targets;
    for (const SSerInfo& p : ports) {
        SProbeTarget t;
        t.port = ListName(p);
        t.portNumber = PortNumberOfName(t.port);
        t.device = p.devicePath;
        t.adapter = p.description;
        t.byId = SerialByIdLink(p.devicePath);
        targets.push_back(std::move(t));
    }
    return targets;
}

SProbeOutcome ProbePort(const SProbeTarget& target, const std::vector<SModuleLine>& order,
                        const SProbeTimings& timings, const std::atomic<bool>* cancel) {
    SProbeOutcome out;
    out.target = target;
    CProbeLine port;
    const SModuleLine first = order.empty() ? SModuleLine{} : order.front();
    const bool opened = target.device.empty()
                            ? port.serial.Open(target.portNumber, first.baud, 8, first.parity, first.stopBits)
                            : port.serial.OpenDevice(target.device, first.baud, 8, first.parity, first.stopBits);
    if (!opened) {
        const int err = port.serial.LastError();
        out.detail = port.serial.LastErrorText();
        if (err == EBUSY || err == EWOULDBLOCK) {
            out.state = PROBE_BUSY;
            out.holders = HolderList(FindPortHolders(target.device));
        } else if (err == EACCES || err == EPERM) {
            out.state = PROBE_NO_PERMISSION;
        }
        return out;
    }
    port.serial.SetOwner(&port);
    auto cancelled = [&] { return cancel && cancel->load(); };

    // The escape at every line: a module in its application answers at its own line only.
    for (const SModuleLine& line : order) {
        if (cancelled()) return out;
        if (!port.Set(line)) {
            if (port.gone) break;
            continue; // a line this driver cannot carry (a pseudo-terminal has no parity)
        }
        ++out.settingsTried;
        if (!Escape(port, line, timings)) {
            if (port.gone) break;
            continue;
        }
        out.state = PROBE_CONFIGURATION;
        out.line = line;
        port.Quiet(timings.guardMs);
        out.mac = ReadValue(port, PT_MID, line, timings);
        out.softVersion = ReadValue(port, PT_SOFT_VERSION, line, timings);
        out.bootVersion = ReadValue(port, PT_BOOT_VERSION, line, timings);
        if (port.gone) Vanished(out); // what was learnt is kept for the report
        return out;
    }
    if (port.gone) {
        Vanished(out);
        return out;
    }
    // Nobody answered the escape at any line, so the handshake cannot throw a running module into
    // its boot loader: it goes out now, at every line again.
    for (const SModuleLine& line : order) {
        if (cancelled()) return out;
        if (!port.Set(line)) {
            if (port.gone) break;
            continue;
        }
        if (Handshake(port, line, timings)) {
            out.state = PROBE_BOOT_LOADER;
            out.line = line;
            return out;
        }
        if (port.gone) break;
    }
    if (port.gone)
        Vanished(out);
    else
        out.detail = FormatText(TXT_FIND_NO_MODULE, {target.port, std::to_string(out.settingsTried)});
    return out;
}

std::vector<SProbeOutcome> ProbePorts(const std::vector<SProbeTarget>& targets, CFoundLines* memory,
                                      const SProbeTimings& timings,
                                      const std::function<void(const SProbeOutcome&)>& onOutcome,
                                      const std::atomic<bool>* cancel) {
    std::vector<SProbeOutcome> outcomes(targets.size());
    // Two names of one device (an alias beside the device's own number) are searched once: a
    // second probe would find the port held by the first.
    std::vector<size_t> sameAs(targets.size());
    std::vector<std::string> devices;
    for (size_t i = 0; i < targets.size(); ++i) {
        std::error_code ec;
        std::string real = std::filesystem::canonical(targets[i].device, ec).string();
        if (ec) real = targets[i].device;
        sameAs[i] = i;
        for (size_t k = 0; k < i; ++k)
            if (devices[k] == real && !real.empty()) {
                sameAs[i] = sameAs[k];
                break;
            }
        devices.push_back(real);
    }
    std::vector<std::vector<SModuleLine>> orders;
    for (const SProbeTarget& t : targets)
        orders.push_back(ProbeOrder(memory ? memory->Find(AdapterKey(t)) : std::nullopt));
    std::mutex reportLock;
    std::vector<std::thread> threads;
    for (size_t i = 0; i < targets.size(); ++i) {
        if (sameAs[i] != i) continue;
        threads.emplace_back([&, i] {
            const SProbeOutcome o = ProbePort(targets[i], orders[i], timings, cancel);
            std::lock_guard g(reportLock);
            for (size_t k = i; k < targets.size(); ++k) {
                if (sameAs[k] != i) continue;
                outcomes[k] = o;
                outcomes[k].target = targets[k];
                if (onOutcome) onOutcome(outcomes[k]);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    if (memory) {
        bool changed = false;
        for (const SProbeOutcome& o : outcomes)
            if (o.Found()) {
                memory->Remember(AdapterKey(o.target), o.line);
                changed = true;
            }
        if (changed) memory->Save();
    }
    return outcomes;
}
