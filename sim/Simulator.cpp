/*
 * Emulates a serial radio module on a pseudo-terminal. A worker thread waits on the pty master and
 * an eventfd, passes incoming bytes through a state machine (transparent, config, API, boot
 * loader) and schedules replies on an output queue paced to the line rate. Bytes go from Run to
 * Dispatch, which hands them to the handler for the current state; each handler returns how many
 * it consumed, so when a state change happens partway through a buffer, the next state's handler
 * gets the rest. Protocol state shares one mutex, which the worker holds except while blocked in
 * ppoll. Start must come before Stop or HangUp, and Wake interrupts the worker's wait.
 */
#include "Simulator.h"

#include "AtCommands.h"
#include "ModuleLine.h"
#include "ParamCatalogue.h"
#include "SerialSpeed.h"
#include "TextUtil.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono;
using Clock = COutputQueue::Clock;

namespace {
// Set as the local module's soft version on every Start; replaced by a text carrying an image
// digest once a downloaded image is enabled.
constexpr const char* kSoftVersion = "V1.6 R7730 2021-06-18";
constexpr const char* kSoftRelease = "V1.6 R7730"; // of a downloaded image, before its digest
constexpr const char* kBootVersion = "BL V1.2 2020-03-15";
// Three characters long; the handlers hard-code that length where an escape is found.
constexpr const char kEscape[] = "+++";
// The boot loader's handshake, recognised outside API mode too: the module may have been
// powered up straight into its boot loader.
const std::string kHandshake = {'\xFE', '\x01', '\x4D', '\x04', '\x02', '\x4A'};
constexpr size_t kMaxLine = 256;            // longer command lines are refused with "ERROR"
constexpr milliseconds kFrameBreakOff{200}; // a frame still incomplete after this pause is dropped
// A restart request whose payload is exactly this one byte sends the module into its boot loader
// instead of a normal restart.
constexpr uint8_t kRestartIntoBootLoader = 0x02;

// Keeps the last bytes of text that may start a pattern of the given length.
void KeepTail(std::string& text, size_t patternLength) {
    if (text.size() >= patternLength) text.erase(0, text.size() - (patternLength - 1));
}
} // namespace

// All protocol state is reset under the lock before the pty is opened, so every run starts in
// transparent mode with a fresh network and output queue built from the same seed. On a later
// failure, the pty and alias are undone in reverse order.
bool CSimulator::Start(const SSimOptions& o, std::string* error) {
    if (worker.joinable()) {
        if (error) *error = "the simulator is already running";
        return false;
    }
    std::lock_guard g(lock);
    options = o;
    // A negative node count is clamped to zero remote nodes.
    network = std::make_unique<CSimNetwork>(o.nodes < 0 ? 0 : o.nodes, o.seed, o.shape);
    network->Local().SetLasting(PT_SOFT_VERSION, kSoftVersion);
    network->Local().SetLasting(PT_BOOT_VERSION, kBootVersion);
    output = std::make_unique<COutputQueue>(o.seed);
    output->SetLatency(o.latencyMs);
    output->SetLineRate(o.lineRateBaud);
    ApplyFaults(o.faults);
    boot = CBootLoader();
    cutter.Clear();
    state = ST_TRANSPARENT;
    escapeMode = ESC_TWO_CHUNKS;
    tail.clear();
    line.clear();
    lineOverflow = false;
    failingReads.clear();
    keptValues.clear();
    mutedPrefixes.clear();
    delayedPrefixes.clear();
    received.clear();
    saveCount = 0;
    bytesReceived = 0;
    stopRequested = hangUpRequested = hungUp = false;
    aliasPath.clear();
    bootStuck = false;
    // A baud of 0 means no line check (LineMatches then always passes). Otherwise the module's
    // saved line parameters mirror the required settings, but only if ModuleValuesOfLine accepts
    // the combination.
    if (o.line.baud != 0) {
        SModuleLineValues v;
        if (ModuleValuesOfLine({o.line.baud, o.line.parity, o.line.stopBits}, v)) {
            network->Local().SetLasting(PT_IPR, std::to_string(v.ipr));
            network->Local().SetLasting(PT_PAR, std::to_string(v.par));
            network->Local().SetLasting(PT_STO, std::to_string(v.sto));
        }
    }
    if (o.startInBootLoader) {
        EnterBootLoader();
        // bootStuck makes PowerCycle keep the boot loader until a download is enabled.
        bootStuck = true;
    }

    if (!pty.Open(error)) return false;
    slavePath = pty.SlavePath();
    // An alias is made only when both a directory and a positive number are given; failing to make
    // it closes the pty again.
    if (!o.portsDir.empty() && o.aliasNumber > 0 &&
        !CreatePortAlias(o.portsDir, o.aliasNumber, slavePath, &aliasPath, error)) {
        pty.Close();
        return false;
    }
    // Non-blocking, so the drain read in Run never stalls the worker.
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        if (error) *error = "eventfd failed";
        RemovePortAlias(aliasPath, slavePath);
        pty.Close();
        return false;
    }
    // The worker starts last, once all state is ready; it takes the lock itself.
    worker = std::thread(&CSimulator::Run, this);
    return true;
}

// Builds a network and an output queue from the default options, so inspection calls made before
// Start have objects to read.
CSimulator::CSimulator()
    : network(std::make_unique<CSimNetwork>(SSimOptions{}.nodes, SSimOptions{}.seed)),
      output(std::make_unique<COutputQueue>(SSimOptions{}.seed)) {}

// The join happens without the lock, because the worker needs the lock to see stopRequested. The
// fds are closed only after the join, so the worker never uses a closed descriptor.
void CSimulator::Stop() {
    if (!worker.joinable()) return;
    Locked([this] { stopRequested = true; });
    worker.join();
    std::lock_guard g(lock);
    pty.Close();
    RemovePortAlias(aliasPath, slavePath);
    close(wakeFd);
    wakeFd = -1;
}

void CSimulator::Wake() {
    // Before Start or after Stop the fd is -1, and nothing is written.
    if (wakeFd < 0) return;
    uint64_t one = 1;
    // Adding 1 to the eventfd counter makes it readable, which ends the worker's ppoll.
    [[maybe_unused]] ssize_t r = write(wakeFd, &one, sizeof one);
}

void CSimulator::Run() {
    // The line's pacing waits are a few byte times long: the kernel's default slack of 50 us on
    // each wake-up would stretch every block exchange of a download by a tenth of a millisecond.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::unique_lock g(lock);
    while (!stopRequested) {
        // The hang-up runs once: it closes the pty, drops queued output and the alias. hungUp
        // stays set, so later passes poll only the eventfd. The notify releases the waiter in
        // HangUp.
        if (hangUpRequested && !hungUp) {
            pty.Close();
            output->Clear();
            RemovePortAlias(aliasPath, slavePath);
            hungUp = true;
            hungUpChanged.notify_all();
        }
        int master = hungUp ? -1 : pty.Master();
        Clock::time_point now = Clock::now();
        // Output due now is written. It is garbled while the terminal's settings differ from the
        // required line, as a receiver at the wrong settings would see it.
        if (master >= 0 && output->NextDue()) {
            output->SetGarbled(!LineMatches());
            output->WriteDue(master, now);
        }
        // ppoll: a wait to the microsecond, as the line-rate pacing needs (a byte at 115200 baud
        // takes 87 us; poll's milliseconds would stretch every reply).
        timespec timeout{};
        const timespec* timeoutPtr = nullptr;
        std::optional<Clock::time_point> next = output->NextDue();
        // Without a due item, or while the queue waits for room in the pty (then POLLOUT ends the
        // wait), ppoll gets no timeout and waits for input or a Wake. For example, a reply due in
        // 1.5 ms gives tv_sec 0 and tv_nsec 1'500'000.
        if (master >= 0 && next && !output->WaitingForRoom()) {
            const long long ns = std::max<long long>(0, duration_cast<nanoseconds>(*next - now).count());
            timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            timeoutPtr = &timeout;
        }
        pollfd fds[2] = {{wakeFd, POLLIN, 0},
                         {master, static_cast<short>(POLLIN | (output->WaitingForRoom() ? POLLOUT : 0)), 0}};
        // The lock is released for the wait so that setters on other threads can run. When hung
        // up, only the eventfd is polled (nfds 1).
        g.unlock();
        int r = ppoll(fds, master >= 0 ? 2 : 1, timeoutPtr, nullptr);
        g.lock();
        // A timeout or an interrupted wait goes back to the top to write whatever has become due.
        if (r <= 0) continue;
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            // Draining the counter stops the eventfd staying readable and spinning the loop.
            [[maybe_unused]] ssize_t n = read(wakeFd, &count, sizeof count);
        }
        if (master >= 0 && (fds[1].revents & POLLIN)) {
            uint8_t buf[4096];
            ssize_t n = read(master, buf, sizeof buf);
            // Bytes at other settings are noise that the module's receiver does not take in.
            const bool matches = n > 0 && LineMatches();
            if (matches && output->LineRate() > 0) {
                // The bytes reach the module at the line rate too (10 bits a byte): what they
                // cause goes out only once the last of them would have arrived. (One timed
                // wake-up per exchange, the reply's, instead of a sleep here as well.)
                const auto lineTime = std::chrono::nanoseconds(n * 10'000'000'000LL / output->LineRate());
                inLineFreeAt = std::max(Clock::now(), inLineFreeAt) + lineTime;
            }
            if (n > 0) {
                // Noise counts towards the line total as well.
                bytesReceived += n;
                if (matches)
                    Dispatch(buf, static_cast<size_t>(n));
                else
                    OnNoise(buf, static_cast<size_t>(n));
            }
        }
    }
}

// ---- protocol (lock held) ----

bool CSimulator::LineMatches() const {
    // Compares the slave's termios with the required line. Parity is encoded as 0 none, -1 mark or
    // space (CMSPAR), 1 odd, 2 even. A failing tcgetattr counts as a mismatch, and a failing baud
    // read gives 0, which never equals a non-zero required baud.
    const SSimLine& want = options.line;
    if (want.baud == 0) return true;
    termios t{};
    if (tcgetattr(pty.Slave(), &t) != 0) return false;
    unsigned baud = 0;
    if (ReadBaudRate(pty.Slave(), baud) != 0) baud = 0;
    if (baud != want.baud) return false;
    if (bool(t.c_cflag & CSTOPB) != (want.stopBits != 0)) return false;
    // Parity counts as in use when either input checking or parity generation is set.
    const bool checked = (t.c_iflag & INPCK) || (t.c_cflag & PARENB);
    const int parity = !checked ? 0 : (t.c_cflag & CMSPAR) ? -1 : (t.c_cflag & PARODD) ? 1 : 2;
    return parity == want.parity;
}

void CSimulator::OnNoise(const uint8_t* bytes, size_t n) {
    // Bytes sampled at the wrong rate or framing: nothing the module could act on, and whatever
    // it had begun to receive is spoilt.
    std::string text = "noise: ";
    // Printable bytes are logged as they are, all others as \xNN.
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        text += b >= 0x20 && b < 0x7F ? std::string(1, static_cast<char>(b)) : Format("\\x%02X", b);
    }
    Log(text);
    // Clearing these means a pattern, line or frame begun before the noise can never be completed
    // by later bytes.
    tail.clear();
    line.clear();
    cutter.Clear();
}

// Loops until every byte is consumed. A handler may return 0 only after changing state; otherwise
// this would never end.
void CSimulator::Dispatch(const uint8_t* bytes, size_t n) {
    while (n > 0) {
        size_t used = 0;
        switch (state) {
        case ST_TRANSPARENT:
            used = OnTransparent(bytes, n);
            break;
        case ST_CONFIG:
            used = OnConfig(bytes, n);
            break;
        case ST_API:
        case ST_BOOT:
            used = OnFrames(bytes, n);
            break;
        }
        bytes += used;
        n -= used;
    }
}

// Searches the kept tail plus the new bytes; the earlier of escape and handshake wins, and the
// escape is ignored in ESC_SILENT. Example: tail "++", new bytes "+ab": seen is "+++ab", esc 0,
// end 3, so 1 byte is returned and "ab" goes to the config handler.
size_t CSimulator::OnTransparent(const uint8_t* bytes, size_t n) {
    // Transparent data would go over the air; the simulator has no peer for it and drops it,
    // watching only for the escape sequence and the boot loader handshake.
    size_t fromTail = tail.size();
    std::string seen = tail + std::string(reinterpret_cast<const char*>(bytes), n);
    size_t esc = escapeMode == ESC_SILENT ? std::string::npos : seen.find(kEscape);
    size_t hs = seen.find(kHandshake);
    size_t first = std::min(esc, hs);
    if (first == std::string::npos) {
        tail = seen;
        KeepTail(tail, kHandshake.size());
        return n;
    }
    // end is an index into seen; subtracting the tail length turns it into a count of new bytes
    // consumed.
    size_t end = first + (first == esc ? 3 : kHandshake.size());
    tail.clear();
    if (first == esc) {
        Log(kEscape);
        OnEscape(true);
    } else {
        Log("BOOT handshake");
        EnterBootLoader();
        ReplyFrame(SC_HANDSHAKE_REPLY, {BS_OK});
    }
    // The state has changed, so a return of 0 (pattern inside the kept tail) still progresses.
    return end > fromTail ? end - fromTail : 0;
}

// Works character by character. CR or LF ends a line, and empty lines are skipped, so CRLF runs
// one command. When a command leaves config state, i + 1 is returned so the rest goes to the next
// state's handler.
size_t CSimulator::OnConfig(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        char c = static_cast<char>(bytes[i]);
        if (c == '\r' || c == '\n') {
            // An overlong line is logged with its first 32 characters and answered with ERROR at
            // its line end, not run.
            if (lineOverflow) {
                Log(line + "...");
                Reply("ERROR\r\n");
                lineOverflow = false;
                line.clear();
                continue;
            }
            if (line.empty()) continue;
            std::string complete;
            complete.swap(line);
            Log(complete);
            OnLine(complete);
            if (state != ST_CONFIG) return i + 1;
            continue;
        }
        if (lineOverflow) continue;
        line += c;
        // Checked at every character, so "AT+++" also counts as an escape and drops the "AT". The
        // escape is answered without resetting config state (OnEscape(false)).
        if (line.ends_with(kEscape)) {
            line.clear();
            Log(kEscape);
            OnEscape(false);
        } else if (line.ends_with(kHandshake)) {
            line.clear();
            Log("BOOT handshake");
            EnterBootLoader();
            ReplyFrame(SC_HANDSHAKE_REPLY, {BS_OK});
            // Returning here hands the bytes after the handshake to the frame handler.
            return i + 1;
        } else if (line.size() > kMaxLine) {
            lineOverflow = true; // keep the start for the log, drop the rest up to the line end
            line.resize(32);
        }
    }
    return n;
}

size_t CSimulator::OnFrames(const uint8_t* bytes, size_t n) {
    Clock::time_point now = Clock::now();
    // A partial frame left over from a silence longer than kFrameBreakOff is discarded before the
    // new bytes are added.
    if (cutter.HoldsPartialFrame() && now - lastFrameByte > kFrameBreakOff) cutter.Clear();
    lastFrameByte = now;
    cutter.Feed(bytes, n);
    SSimFrame f;
    std::string stray;
    for (;;) {
        CFrameCutter::EEvent ev = cutter.Next(f, stray);
        if (ev == CFrameCutter::CUT_NONE) break;
        if (ev == CFrameCutter::CUT_BAD) {
            Log("API bad frame");
        } else if (ev == CFrameCutter::CUT_FRAME) {
            tail.clear();
            OnFrame(f);
        } else if (state == ST_API && escapeMode != ESC_SILENT) {
            tail += stray;
            size_t esc = tail.find(kEscape);
            if (esc == std::string::npos) {
                KeepTail(tail, 3);
                continue;
            }
            std::string after = tail.substr(esc + 3);
            tail.clear();
            Log(kEscape);
            OnEscape(true);
            Bytes rest(after.begin(), after.end());
            Bytes more = cutter.TakeRest();
            rest.insert(rest.end(), more.begin(), more.end());
            Dispatch(rest.data(), rest.size());
            break;
        }
        // A frame such as a restart may have left API and boot state; the bytes still buffered in
        // the cutter are then handed to the new state's handler.
        if (state != ST_API && state != ST_BOOT) {
            Bytes rest = cutter.TakeRest();
            Dispatch(rest.data(), rest.size());
            break;
        }
    }
    return n;
}

void CSimulator::OnEscape(bool entering) {
    // Only an escape that enters config resets the line being typed.
    if (entering) {
        state = ST_CONFIG;
        line.clear();
        lineOverflow = false;
    }
    switch (escapeMode) {
    case ESC_TWO_CHUNKS:
        Reply("OK\r\n");
        // The repeated "OK" comes after the reader has had time to act on the first.
        if (doubleOk) Reply("OK\r\n", 3 + output->Random(15));
        break;
    case ESC_ONE_CHUNK:
        Reply("OK\r\nOK\r\n");
        break;
    case ESC_SINGLE_OK:
        // A repeated escape inside config state gets no answer in this mode.
        if (entering) Reply("OK\r\n");
        break;
    case ESC_SILENT:
        break;
    }
}

// Prefix matching ignores case, because both sides are upper-cased. A muted command is not run and
// gets no answer; it is already logged by OnConfig.
void CSimulator::OnLine(const std::string& text) {
    const std::string upper = UpperCase(text);
    for (const std::string& prefix : mutedPrefixes)
        if (upper.rfind(prefix, 0) == 0) return;
    SAtContext ctx{network->Local(), failingReads, saveCount, keptValues};
    SAtOutcome out = RunAtCommand(text, ctx);
    int delayMs = 0;
    for (const auto& [prefix, ms] : delayedPrefixes)
        if (upper.rfind(prefix, 0) == 0) delayMs = ms;
    if (!out.reply.empty()) Reply(out.reply, delayMs);
    switch (out.after) {
    case AT_STAY:
        break;
    case AT_TO_API:
        state = ST_API;
        cutter.Clear();
        tail.clear();
        break;
    case AT_RESTART:
        RestartLocal();
        break;
    case AT_SEARCH: {
        std::vector<std::string> records = network->SearchRecords();
        for (size_t k = 0; k < records.size(); ++k)
            Reply(records[k], static_cast<int>(k) * options.nwsGapMs);
        break;
    }
    }
}

void CSimulator::OnFrame(const SSimFrame& f) {
    // In the boot loader, only handshake, block and enable frames get answers; any other frame is
    // logged and ignored.
    if (state == ST_BOOT) {
        switch (f.command) {
        case SC_HANDSHAKE:
            Log("BOOT handshake");
            ReplyFrame(SC_HANDSHAKE_REPLY, {BS_OK});
            return;
        case SC_BLOCK_WRITE:
            // The block number is read little-endian from the first two payload bytes.
            Log(f.payload.size() >= 2 ? "BOOT block " + std::to_string(f.payload[0] | (f.payload[1] << 8))
                                      : "BOOT block");
            ReplyFrame(SC_BLOCK_REPLY, {boot.WriteBlock(f.payload)});
            return;
        case SC_ENABLE: {
            Log("BOOT enable");
            uint8_t status = boot.Enable();
            ReplyFrame(SC_ENABLE_REPLY, {status});
            if (status == BS_OK) {
                bootStuck = false;
                StartNewImage();
            }
            return;
        }
        default:
            Log(Format("BOOT frame 0x%04X", f.command));
            return;
        }
    }
    switch (f.command) {
    case SC_REMOTE_REQUEST: {
        // A lost reply is not sent, but the request has still had its effect. A local restart
        // happens after the reply is scheduled.
        CSimNetwork::SRequestOutcome out = network->HandleRequest(f.payload);
        Log(out.logLine);
        if (!out.reply.empty() && !out.lost) ReplyFrame(SC_REMOTE_REPLY, out.reply, out.delayMs);
        if (out.localRestarted) RestartLocal();
        return;
    }
    case SC_RESTART_REQUEST:
        Log("API restart " + BytesToHex(f.payload.data(), static_cast<int>(f.payload.size()), false));
        // The reply is scheduled before the restart happens.
        ReplyFrame(SC_RESTART_REPLY, {0});
        if (f.payload.size() == 1 && f.payload[0] == kRestartIntoBootLoader) {
            network->Local().Restart(true);
            EnterBootLoader();
        } else {
            RestartLocal();
        }
        return;
    case SC_HANDSHAKE:
        Log("BOOT handshake");
        EnterBootLoader();
        ReplyFrame(SC_HANDSHAKE_REPLY, {BS_OK});
        return;
    default:
        Log(Format("API frame 0x%04X", f.command));
        return;
    }
}

void CSimulator::EnterBootLoader() {
    // Begin runs only on entering from another state, so a repeated handshake does not reset a
    // download in progress.
    if (state != ST_BOOT) boot.Begin();
    state = ST_BOOT;
    cutter.Clear();
    tail.clear();
    line.clear();
}

void CSimulator::StartNewImage() {
    // The version text follows the image: an FNV-1a digest of its bytes after the release.
    uint32_t digest = 2166136261u;
    for (uint8_t b : boot.Image())
        digest = (digest ^ b) * 16777619u;
    network->Local().SetLasting(PT_SOFT_VERSION, Format("%s #%08X", kSoftRelease, digest));
    // A factory reset, when the options ask for one, comes before the restart, so the restart
    // starts from default parameters.
    if (options.imageResetsParams) network->Local().Factory();
    RestartLocal();
}

void CSimulator::RestartLocal() {
    network->Local().Restart(true);
    // Returns to transparent mode and drops any half-received input.
    state = ST_TRANSPARENT;
    cutter.Clear();
    tail.clear();
    line.clear();
}

COutputQueue::Clock::time_point CSimulator::ReplyTime() const {
    const Clock::time_point now = Clock::now();
    // With pacing on, a reply cannot start before the bytes that caused it have finished arriving.
    return output->LineRate() > 0 ? std::max(now, inLineFreeAt) : now;
}

void CSimulator::Reply(const std::string& text, int delayMs) {
    output->Schedule(Bytes(text.begin(), text.end()), false, delayMs, ReplyTime());
}

void CSimulator::ReplyFrame(uint16_t command, const Bytes& payload, int delayMs) {
    output->Schedule(BuildSimFrame(command, payload), true, delayMs, ReplyTime());
}

void CSimulator::Log(std::string text) {
    // The log grows until ClearReceived is called.
    received.push_back(std::move(text));
}

// ---- faults and inspection ----

void CSimulator::SetEscapeMode(EEscape mode) {
    Locked([&] { escapeMode = mode; });
}
void CSimulator::SetLatency(int ms) {
    Locked([&] { output->SetLatency(ms); });
}
void CSimulator::SetChunking(int maxBytes) {
    Locked([&] { output->SetChunking(maxBytes); });
}
void CSimulator::DropReplies(int n) {
    Locked([&] { output->DropReplies(n); });
}
void CSimulator::CorruptChecksums(int n) {
    Locked([&] { output->CorruptChecksums(n); });
}
void CSimulator::SetGarbage(bool on) {
    Locked([&] { output->SetGarbage(on); });
}
void CSimulator::SetFaultProfile(const SFaultProfile& profile) {
    Locked([&] { ApplyFaults(profile); });
}
void CSimulator::ApplyFaults(const SFaultProfile& p) {
    // Called from Start and from SetFaultProfile, each with the lock held.
    output->SetChunking(p.chunkMax);
    output->SetLate(p.lateEvery, p.lateMs);
    output->SetStrayStarts(p.strayStarts);
    doubleOk = p.doubleOk;
}
void CSimulator::SetLineRate(unsigned baud) {
    Locked([&] { output->SetLineRate(baud); });
}
void CSimulator::SetNodeStatus(uint16_t node, int status) {
    Locked([&] { network->SetStatus(node, status); });
}
void CSimulator::SetNodeReplyLoss(uint16_t node, int percent) {
    Locked([&] { network->SetReplyLoss(node, percent); });
}
void CSimulator::SetNodeRefuses(uint16_t node, int code, bool refuse) {
    Locked([&] { network->SetRefused(node, code, refuse); });
}
void CSimulator::SetNodeSleep(uint16_t node, int sleepMs, int wakeMs) {
    Locked([&] { network->SetSleep(node, sleepMs, wakeMs); });
}
void CSimulator::SetImageResetsParams(bool on) {
    Locked([&] { options.imageResetsParams = on; });
}

void CSimulator::PowerCycle() {
    Locked([&] {
        output->Clear();
        // The boot loader keeps control while the flash holds no enabled image of the last download.
        if (state == ST_BOOT && (bootStuck || (!boot.Image().empty() && !boot.Enabled()))) {
            network->Local().Restart(true);
            cutter.Clear();
            tail.clear();
            return;
        }
        RestartLocal();
    });
}

void CSimulator::SetNwsGap(int ms) {
    // A negative gap is stored as 0.
    Locked([&] { options.nwsGapMs = ms < 0 ? 0 : ms; });
}
void CSimulator::FailReads(int code, bool fail) {
    Locked([&] {
        if (fail)
            failingReads.insert(code);
        else
            failingReads.erase(code);
    });
}

void CSimulator::KeepValue(int code, bool keep) {
    Locked([&] {
        if (keep)
            keptValues.insert(code);
        else
            keptValues.erase(code);
    });
}

void CSimulator::SetLocalParam(int code, const std::string& value) {
    std::lock_guard g(lock);
    CSimModule& m = network->Local();
    // The MAC and the network address have their own setters, and the address text is parsed as
    // decimal; every other code is stored as a lasting value.
    if (code == PT_MID)
        m.SetMac(value);
    else if (code == PT_NCD)
        m.SetAddress(static_cast<uint16_t>(DecimalValue(value)));
    else
        m.SetLasting(code, value);
}

void CSimulator::SetRemoteParam(uint16_t node, int code, const std::string& value) {
    std::lock_guard g(lock);
    // FindAny reaches nodes out of reach too; an unknown address is ignored.
    if (CSimModule* m = network->FindAny(node)) m->SetLasting(code, value);
}

void CSimulator::ProgramKilled() {
    std::lock_guard g(lock);
    pty.ClearExclusive();
}

void CSimulator::HangUp() {
    std::unique_lock g(lock);
    // Does nothing when not running or already hung up. wait_for releases the lock so the worker
    // can do the hang-up, and gives up after two seconds.
    if (!worker.joinable() || hungUp) return;
    hangUpRequested = true;
    Wake();
    hungUpChanged.wait_for(g, seconds(2), [this] { return hungUp; });
}

std::string CSimulator::LocalParam(int code) const {
    std::lock_guard g(lock);
    return network->Local().Read(code);
}

std::string CSimulator::RemoteParam(uint16_t node, int code) const {
    std::lock_guard g(lock);
    const CSimModule* m = network->FindAny(node);
    // An unknown node reads as an empty string.
    return m ? m->Read(code) : std::string();
}

std::vector<uint16_t> CSimulator::NodeAddresses() const {
    std::lock_guard g(lock);
    return network->RemoteAddresses();
}

std::vector<uint16_t> CSimulator::ReachableNodes() const {
    std::lock_guard g(lock);
    return network->ReachableAddresses();
}

uint16_t CSimulator::LocalAddress() const {
    std::lock_guard g(lock);
    return network->Local().Address();
}

std::vector<std::string> CSimulator::ReceivedCommands() const {
    std::lock_guard g(lock);
    return received;
}

void CSimulator::ClearReceived() {
    std::lock_guard g(lock);
    received.clear();
}

bool CSimulator::InConfigState() const {
    std::lock_guard g(lock);
    return state == ST_CONFIG;
}

bool CSimulator::InApiMode() const {
    std::lock_guard g(lock);
    return state == ST_API;
}

bool CSimulator::InBootLoader() const {
    std::lock_guard g(lock);
    return state == ST_BOOT;
}

int CSimulator::SaveCount() const {
    std::lock_guard g(lock);
    return saveCount;
}

std::vector<uint8_t> CSimulator::FlashImage() const {
    std::lock_guard g(lock);
    return boot.Image();
}

bool CSimulator::ImageEnabled() const {
    std::lock_guard g(lock);
    return boot.Enabled();
}

int CSimulator::BlocksReceived() const {
    std::lock_guard g(lock);
    return boot.Blocks();
}

long CSimulator::LineBytes() const {
    std::lock_guard g(lock);
    // Counts both directions, noise included.
    return bytesReceived + output->BytesWritten();
}

void CSimulator::DelayCommands(const std::string& prefix, int ms) {
    // Prefixes are stored upper-cased, matching OnLine's comparison. A delay of 0 or less removes
    // the prefix.
    const std::string upper = UpperCase(prefix);
    Locked([&] {
        if (ms > 0)
            delayedPrefixes[upper] = ms;
        else
            delayedPrefixes.erase(upper);
    });
}

void CSimulator::MuteCommands(const std::string& prefix, bool mute) {
    // Stored upper-cased, like the delayed prefixes; removing a prefix that is not muted has no
    // effect.
    const std::string upper = UpperCase(prefix);
    Locked([&] {
        if (mute)
            mutedPrefixes.insert(upper);
        else
            mutedPrefixes.erase(upper);
    });
}
