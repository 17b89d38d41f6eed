#pragma once

#include "EngineHost.h"
#include "JobResult.h"
#include "Timings.h"

#include <cstdint>
#include <memory>
#include <string>

class CEngineCore;
class CResultList;
class CTransferTelemetry;
class CUiDispatcher;
struct SCmdResult;

// The device command engine: the serial port, the command queues and buffers, the command
// worker, the receive dispatcher, the batches, the remote requests and the firmware upgrade.
// A front end (the window, a command line) owns one per port and drives it through the public
// operations below; the engine answers through IEngineHost (log lines, pages, progress, prompts)
// and runs window work through CUiDispatcher. This header is the engine's whole face: its state
// and steps live in the core behind it. engine/README.md draws the threads and who owns which
// state and lock. Operations marked (UI) run on the window thread.
class CEngine {
  public:
    CEngine(IEngineHost& host, CUiDispatcher& ui, STimings timings = STimings());
    ~CEngine();
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    // ---- Port (UI) ----
    // Opens the port and starts the worker. On failure the port is closed again and
    // LastErrorText() says why.
    bool OpenPort(unsigned portNumber, unsigned baudRate, int dataBits, int parity, int stopBits);
    // The same for a device path (a serial device with or without a COM number).
    bool OpenPortDevice(const std::string& devicePath, unsigned baudRate, int dataBits, int parity, int stopBits);
    // Stops the worker in the documented order, then closes the port. Never hangs on a worker
    // waiting for the window thread: window work keeps running while it joins.
    void ClosePort();
    bool IsOpen() const;
    // The open port vanished (hang-up or removed alias): abort the job, close, log, tell the host.
    void PortVanished();
    // Why the last OpenPort failed, as an operator can act on it.
    const std::string& LastErrorText() const;
    // The Linux device behind the open (or last tried) port.
    const std::string& DevicePath() const;
    // What the port did for low latency at the last open ("" when the driver offers nothing).
    const std::string& LowLatencyNote() const;

    // ---- Batches of the local module (UI) ----
    // noPrompt 1: the entry gives up after three attempts whatever the Config Mode says.
    void LoadParams(int noPrompt = 0);
    // True when a job was started (something differed from the values read).
    bool SaveParams();
    void RestartModule();
    void FactoryReset();
    // WM_JOB_ABORT: the progress dialog's Abort.
    void OnJobAbort();

    // ---- Remote device page and network page (UI) ----
    // WM_NODE_ACTION: search, read, write, restart, factory of a node; import, export. 0, or 2
    // when the port is closed, 3 when a save of another module's values into a node was declined.
    int OnNodeAction(int action, long value);
    // WM_PAGE_ACTION: the node type chosen on the network page.
    int OnPageAction(int nodeTypeIndex);
    // A value for the pages and views as if read from the module (import of a parameter set).
    void ApplyResult(const SCmdResult& result);

    // ---- Console page and firmware upgrade (UI) ----
    // Raw write without a reply wait; false when not all bytes went out (the log says why).
    bool SendData(const uint8_t* bytes, int count);
    // An entry into the configuration state still looping for an earlier job gives up.
    void SetAbortEntry();
    // The console's raw mode: received bytes are only logged.
    int RawMode() const;
    void SetRawMode(int value);
    // Raw command: with enter, the module is first put into its configuration state (as a job
    // does, the Config Mode deciding after three attempts); then the bytes go out in raw mode and
    // what comes back arrives as RawReceived events. The job ends (JOB_RAW) once the bytes were
    // written, or with JE_NO_ENTRY. False when nothing could be started (the log says why).
    bool SendRaw(const uint8_t* bytes, int count, bool enter);
    // The firmware download of an image, with or without the restart step. Refused while an
    // upgrade runs, and for an image that cannot go whole (empty, or over kMaxImageBytes). It
    // ends with a JOB_DOWNLOAD result.
    void RequestUpgrade(const SUpgradeRequest& request);
    // From a request to the enable reply, an abort, a failed entry or restart, a close, or the
    // start of another job: the restart, the handshake or the transfer runs.
    bool UpgradeInProgress() const;
    // The largest image the boot loader's area takes: 3743 blocks of 64 bytes.
    static constexpr long long kMaxImageBytes = 239552;

    // ---- What the module last answered (UI; read-only) ----
    // The values the last reads stored, which the next write compares with: the local module's
    // (the local load and save; SaveParams writes what differs from them), or with remote the
    // node's (the remote read; its remote write compares with them). The window marks the page
    // values that differ from them and lists what a save would send. Valid until the next
    // reply or load changes them; read on the window thread only.
    const CResultList& LastReadValues(bool remote) const;
    // Whose values the pages hold: kPagesLocal after a local load, the node address after a
    // remote read, kPagesFile after an import, kPagesNone before any load or after a file that
    // was no parameter set. Set by the loads before they empty the pages. A node's save of
    // another module's values asks Q_SAVE_OTHER_VALUES first; a file's are written on purpose.
    static constexpr int kPagesLocal = -1;
    static constexpr int kPagesNone = -2;
    static constexpr int kPagesFile = -3;
    int PagesNode() const;
    // An import has filled the pages with a file's values (holdsValues), or found no parameter
    // set in the file.
    void PagesImported(bool holdsValues);
    // Where the download transaction is (any thread): UP_NONE when none runs.
    enum EUpgradePhase { UP_NONE, UP_BACKUP, UP_DOWNLOAD, UP_WAIT_APP, UP_CHECK, UP_RESTORE, UP_VERIFY };
    EUpgradePhase UpgradePhase() const;
    // The figures of the running or latest transfer.
    const CTransferTelemetry& Telemetry() const;
    // The parameter set file of the latest backup before a download ("" when none was written).
    const std::string& BackupPath() const;
    // How far the running or latest download came (the JOB_DOWNLOAD result as it stands).
    const SDownloadResult& Download() const;

    // ---- Packet display switches of the log pane (any thread) ----
    bool DisplayPacket() const;
    void SetDisplayPacket(bool on);
    bool HexShow() const;
    void SetHexShow(bool on);

    // The engine's timers in the front end's CUiDispatcher: timer 4, the upgrade handshake, and
    // timer 6, the one-shot wait for the new application after the enable reply.
    static constexpr int kHandshakeTimer = 4;
    static constexpr int kAppStartTimer = 6;

    // The waits this engine was given.
    const STimings& Timings() const;

    // Developer trace to stderr.
    static void DebugTrace(const char* prefix, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  private:
    friend class CEngineTestAccess; // tests/support/EngineTestAccess.h, for tests only
    std::unique_ptr<CEngineCore> core;
};
