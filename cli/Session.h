#pragma once

#include "CommandPayload.h"
#include "Engine.h"
#include "EngineHost.h"
#include "JobResult.h"
#include "ParamSet.h"
#include "UiDispatcher.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CReporter;

// The port and line the operator chose, and how the engine's questions are answered.
struct SPortOptions {
    std::string port; // as given: COM<n>, a device path or a /dev/serial/by-id link
    unsigned baudRate = 115200;
    int dataBits = 8;
    int parity = 0;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int stopBits = 0; // 0 one, 1 one and a half, 2 two
    int replyMs = 6000;
    int retries = 1;  // how often failed reads or writes are sent again (the engine's question)
    bool restore = false; // after a download: write back what the new firmware changed
};

// How a job ended.
enum EOutcome {
    OUT_OK,
    OUT_FAILED,      // some commands failed (refused or unanswered after the retries)
    OUT_NO_ANSWER,   // the module did not enter the configuration state, or the boot loader is silent
    OUT_PORT_GONE,   // the port vanished
    OUT_INTERRUPTED, // Ctrl+C
};

// What the check after a download found (the download itself is the EOutcome).
struct SFlashCheck {
    bool appBack = false;        // the new firmware answered and its parameters were read
    bool differed = false;       // parameters differed from the backup (the restore was offered)
    bool restoreVerified = false; // they were restored and read back equal
    std::string backupPath;      // the backup taken before the download ("" without the restart step)
    bool leftInBootLoader = false; // the boot loader answered, but the download did not finish
};

struct SNode {
    std::string address, status, mac, nodeType;
};

// The parameters a read of the local module or of a node gives values of (what the engine's
// loads ask for; MissingReads tells what a read did not give).
std::vector<int> LocalReadCodes();
std::vector<int> RemoteReadCodes();

// Set by the SIGINT handler; every wait gives up when it turns true.
extern std::atomic<bool> g_interrupted;

// One engine on one port, driven from the calling thread (which becomes the engine's window
// thread): the host answers what the engine asks from the options and never blocks on a
// question. Every operation runs one of the engine's batches and waits for its end.
class CSession : private IEngineHost {
  public:
    CSession(const SPortOptions& options, CReporter& reporter, STimings timings);
    ~CSession() override;
    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;

    // Opens the port; false with the operator's message in error.
    bool Open(std::string& error);
    void Close();
    const std::string& PortName() const { return portName; }
    const std::string& DevicePath() const { return devicePath; }
    const SPortOptions& Options() const { return options; }
    // Quiet sessions show no progress (provision slots run side by side).
    void SetShowProgress(bool on) { showProgress = on; }
    // A job gives up at the first command nothing answered (OUT_NO_ANSWER): a slot polling for
    // its module starts over with the entry at once when the module was pulled.
    void SetGiveUpOnSilence(bool on) { giveUpOnSilence = on; }

    bool IsOpen() const { return engine->IsOpen(); }
    // Lets the engine run for ms (or until Ctrl+C) without a job: a pause that still takes input.
    void Idle(int ms);

    // Reads every parameter of the local module: values by code, the versions.
    EOutcome Read(std::map<int, std::string>& values);
    const std::string& SoftVersion() const { return softVersion; }
    const std::string& BootVersion() const { return bootVersion; }
    // Writes the values that differ from the last Read, then saves. failed: codes the module
    // refused or did not answer.
    EOutcome Write(const std::vector<SCmdItem>& values, std::vector<int>& failed);
    // After a Write that ended before its save: the codes the module took into its RAM only.
    const std::vector<int>& UnsavedWrites() const { return unsaved; }
    // Restart (PT_SRS) or factory reset (PT_FAC, which the engine follows with a read).
    EOutcome Command(int code);
    EOutcome Search(std::vector<SNode>& nodes, int settleMs, int maxMs);
    EOutcome RemoteRead(uint16_t node, std::map<int, std::string>& values);
    EOutcome RemoteWrite(uint16_t node, const std::vector<SCmdItem>& values, std::vector<int>& failed);
    EOutcome RemoteCommand(uint16_t node, int action); // NA_RESTART, NA_FACTORY
    // The firmware download as a whole: with restart, a backup of the parameters and the restart
    // into the boot loader first; after the transfer the check of the new firmware against the
    // backup (and the restore, with options.restore). A module silent in its application, or
    // left in its boot loader, is downloaded to without the restart step.
    EOutcome Flash(const std::string& image, bool restart, int handshakeMs, SFlashCheck& check);
    // One raw command; enter: "+++" first. The bytes that came back within waitMs of the last byte.
    EOutcome Send(const SCommandPayload& payload, bool enter, int waitMs, std::string& reply);

    // The typed result of the latest job (JobEnded), for callers that act per parameter.
    const SJobResult& LastResult() const { return lastResult; }
    // The parameters the latest read asked for and got no value of (refused, unanswered, empty).
    std::vector<int> MissingReads() const;

  private:
    // IEngineHost: events
    void AppendLog(const std::string& text) override;
    void AppendStep(const std::string& text) override;
    void JobEnded(const SJobResult& result) override;
    void ParamDone(const SParamResult& result, int node) override;
    void RawReceived(const uint8_t* bytes, int count) override { rawReply.append(reinterpret_cast<const char*>(bytes), count); }
    void SetSoftVersion(const std::string& text) override { softVersion = text; }
    void SetBootVersion(const std::string& text) override { bootVersion = text; }
    void AddNode(const std::string& address, const std::string& status, const std::string& mac,
                 const std::string& nodeType) override;
    void SetProgressText(const std::string& text) override;
    void SetProgressRange(int low, int high) override;
    int GetProgressMax() override { return progressMax; }
    void StepProgress(int position) override;
    bool IsProgressShown() override { return progressShown; }
    void SetJobRunning(bool running) override { jobStarted = jobStarted || running; }
    void PortClosed() override { vanished = true; }
    // IEngineHost: questions and what the pages hold
    bool Ask(const SEngineQuestion& question) override;
    void CollectParamList(std::vector<SCmdItem>& list) override;
    void ResetPages() override { pages.Clear(); }
    void SetParam(int code, const std::string& value) override { pages.Set(code, value); }
    void HideLinkKey(bool hide) override { linkKeyHidden = hide; }
    int ConfigModeIndex() override { return 1; } // Custom: give up after three attempts

    // Runs the engine until the job begun after mark ends (its JobEnded), the port vanishes or
    // Ctrl+C; the outcome of its end.
    int Mark() const { return jobEnds; }
    EOutcome Wait(int mark);
    bool Pump(const std::function<bool()>& done, int timeoutMs);
    void BeginJob();
    // The values the latest read gave (codes IPR to TLK, empty values left out).
    std::map<int, std::string> ReadValues() const;
    // The records of list whose write the latest job did not get through.
    std::vector<int> FailedWrites(const std::vector<SCmdItem>& list) const;

    SPortOptions options;
    CReporter& reporter;
    CUiDispatcher ui;
    std::unique_ptr<CEngine> engine;
    std::string portName, devicePath;
    bool showProgress = true;

    // Host state, touched only on this thread (the engine calls the host on its window thread).
    // What the pages would hold: the values a write hands over, and what a download's backup
    // and restore go through.
    CParamSet pages;
    std::vector<SCmdItem> toWrite;
    std::vector<int> unsaved;
    bool writing = false;
    bool giveUpOnSilence = false, silenced = false;
    bool flashing = false;
    bool flashDiffered = false; // the check asked for the restore
    bool otherValuesDeclined = false; // a node's write was asked to take another module's values
    SJobResult lastResult;
    bool downloadEnded = false;
    std::string rawReply;
    std::vector<SNode> nodes;
    std::string softVersion, bootVersion, progressLabel, progressDetail;
    bool linkKeyHidden = false, progressShown = false, vanished = false, jobStarted = false;
    int progressMax = 100;
    int jobEnds = 0, retriesLeft = 0;
};
