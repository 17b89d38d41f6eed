#pragma once

// Internal to the engine: front ends include Engine.h only.

#include "Engine.h"

#include "CmdQueue.h"
#include "CmdResult.h"
#include "Messages.h"
#include "PendingWrites.h"
#include "ReplyEvent.h"
#include "Serial.h"
#include "Timings.h"
#include "TransferTelemetry.h"
#include "UiDispatcher.h"
#include "tamsil.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The engine behind CEngine's face (Engine.h): the serial port, the command queues and buffers,
// the command worker, the receive dispatcher, the batches, the remote requests and the firmware
// upgrade, with every state word. Only engine/*.cpp and the tests' support reach it; front ends
// see Engine.h alone. engine/README.md draws the threads and who owns which state and lock.
// Operations marked (UI) run on the window thread.
class CEngineCore : private ISerialOwner {
  public:
    CEngineCore(IEngineHost& host, CUiDispatcher& ui, STimings timings);
    ~CEngineCore() override;
    CEngineCore(const CEngineCore&) = delete;
    CEngineCore& operator=(const CEngineCore&) = delete;

    // The face's constants, by their short names inside the engine.
    using EUpgradePhase = CEngine::EUpgradePhase;
    using enum CEngine::EUpgradePhase;
    static constexpr long long kMaxImageBytes = CEngine::kMaxImageBytes;
    static constexpr int kPagesLocal = CEngine::kPagesLocal;
    static constexpr int kPagesNone = CEngine::kPagesNone;
    static constexpr int kPagesFile = CEngine::kPagesFile;
    static constexpr int kHandshakeTimer = CEngine::kHandshakeTimer;
    static constexpr int kAppStartTimer = CEngine::kAppStartTimer;

    // The face's calls (Engine.h says what each does).
    bool OpenPort(unsigned portNumber, unsigned baudRate, int dataBits, int parity, int stopBits);
    bool OpenPortDevice(const std::string& devicePath, unsigned baudRate, int dataBits, int parity, int stopBits);
    void ClosePort();
    bool IsOpen() const { return serial.IsOpen(); }
    void PortVanished();
    const std::string& LastErrorText() const { return serial.LastErrorText(); }
    const std::string& DevicePath() const { return serial.DevicePath(); }
    const std::string& LowLatencyNote() const { return serial.LowLatencyNote(); }

    void LoadParams(int noPrompt = 0);
    bool SaveParams();
    void RestartModule();
    void FactoryReset();
    void OnJobAbort();

    int OnNodeAction(int action, long value);
    int OnPageAction(int nodeTypeIndex);
    void ApplyResult(const SCmdResult& result);

    bool SendData(const uint8_t* bytes, int count);
    void SetAbortEntry() { abortEntry = 1; }
    int RawMode() const { return rawMode.load(); }
    void SetRawMode(int value) { rawMode = value; }
    bool SendRaw(const uint8_t* bytes, int count, bool enter);
    void RequestUpgrade(const SUpgradeRequest& request);
    bool UpgradeInProgress() const;

    const CResultList& LastReadValues(bool remote) const { return remote ? apiResults : atResults; }
    int PagesNode() const { return pagesNode; }
    void PagesImported(bool holdsValues) { pagesNode = holdsValues ? kPagesFile : kPagesNone; }
    EUpgradePhase UpgradePhase() const { return static_cast<EUpgradePhase>(upgradePhase.load()); }
    const CTransferTelemetry& Telemetry() const { return telemetry; }
    const std::string& BackupPath() const { return backupPath; }
    const SDownloadResult& Download() const { return download; }

    bool DisplayPacket() const { return displayPacket.load() != 0; }
    void SetDisplayPacket(bool on) { displayPacket = on ? 1 : 0; }
    bool HexShow() const { return hexShow.load() != 0; }
    void SetHexShow(bool on) { hexShow = on ? 1 : 0; }

    const STimings& Timings() const { return timings; }

  private:
    friend class CEngineTestAccess; // tests/support/EngineTestAccess.h, for tests only

    // ---- Port and its event thread (Engine.cpp) ----
    void OnSerialNotify(int message, long lParam) override;
    // Runs fn on the window thread and waits; dropped when the port closes.
    void SendToUi(const std::function<void()>& fn);
    int SendToUiValue(const std::function<int()>& fn);

    // ---- Worker and configuration-state entry (Engine.cpp; worker thread) ----
    void PostWorker(int message, int wParam = 0, int lParam = 0);
    void CommandWorker();
    void StopWorker();
    // Starts the worker on the port just opened.
    bool StartOnOpenPort(unsigned baudRate, int dataBits, int parity, int stopBits);
    bool IntoAtMode(int mode, int noPrompt);
    bool SendCmd(const uint8_t* bytes, int count);
    // SendCmd whose wait also ends when an abort was counted after abortMark.
    bool SendCmdMarked(const uint8_t* bytes, int count, unsigned abortMark);
    bool WriteEscape();
    // Waits until nothing was received for ms (at most four times ms while bytes keep coming),
    // counted from the last byte received, or with fromNow from now at the earliest; false when
    // an abort since abortMark or a close ended the wait.
    bool WaitQuietLine(int ms, unsigned abortMark, bool fromNow = false);
    // A bare "OK" answers the record: a write, "AT+SAV", "AT+FAC", "AT+SRS".
    static bool AnsweredByBareOk(const SCmdItem& record);
    void OnEnterFailed(int wParam); // WM_ENTER_FAILED (UI)
    // A builder of a job: held while it fills pendingQueue for a new job (see jobLock).
    std::unique_lock<std::recursive_mutex> BeginJobBuild();

    // ---- Receive dispatcher (Dispatcher.cpp; UI) ----
    int OnCommRxChar(); // WM_COMM_RXCHAR
    // What OnCommRxChar does with the bytes it read (at most 4096): log, buffer, recognise and
    // hand on. Tests and the fuzz target feed chunks here directly.
    int DispatchChunk(const uint8_t* chunk, int n);
    void DispatchAt(const uint8_t* chunk, int n);
    void DispatchApi(const uint8_t* chunk, int n);
    void DispatchUpgrade(const uint8_t* chunk, int n);
    // Completes the worker's wait after a reply's result handler ran: only the wait that was in
    // flight when the chunk arrived (see CReplyEvent::Generation).
    void AnswerWait() { replyEvent.SetIfCurrent(rxGeneration); }
    // "[Recv COM Data,Size(n)]" and the bytes as text or hex (the handshake is logged the same way).
    void LogReceivedPacket(const uint8_t* bytes, int n);

    // ---- Batches and the result handler (Batches.cpp; UI) ----
    int OnCmdResult(int result, int code); // WM_CMD_RESULT
    bool StartBatch(); // port open? (else the log says so); leaves raw mode
    void QueueText(const char* text, int type, int isWrite);
    void QueueModuleCommand(const char* text, int code);
    void ClearQueues();
    void ShowJobProgress(int textId);
    std::vector<SCmdItem> PageValues();
    std::string GetPageValue(int code);
    // Logs each page value that holds a line break or a NUL (it is never written), with the
    // parameter's caption; true when there was one.
    bool LogUnwritable(const std::vector<SCmdItem>& values);
    // The page values a save writes against the stored results (PendingWrites), after the
    // unwritable ones are logged; the stored values compared are trimmed in place.
    std::vector<SPendingWrite> WritesAgainst(CResultList& results, const std::vector<SCmdItem>& values);
    void RememberWrittenValue(const SCmdItem& record);
    void UpdateRemoteNodeAddress(const SCmdItem& record);
    void QueueSaveForRetry();

    // ---- Job results (JobResults.cpp; UI) ----
    // A job begins: its result starts empty (a factory reset's read-back keeps the reset's).
    void BeginResult(EJobKind kind, int node = -1);
    // The outcome of a command's result (result 0 failed: failNext says how).
    void NoteOutcome(int result, int code);
    // A value read for the running job.
    void NoteReadValue(const SCmdResult& result);
    // The job ends: JobEnded goes to the host once the reply being handled has reached the pages.
    void EndJob(EJobEnd end);
    // The download ended (EndUpgrade): its JOB_DOWNLOAD result.
    void EndDownload(EJobEnd end);
    // The worker entered the configuration state for a raw command: it writes the bytes.
    void SendRawAfterEntry(unsigned job);

    // ---- Replies to pages (ApplyReplies.cpp; UI, ReportStatus also on the worker) ----
    int ReportStatus(const SCmdItem& record, int result);

    // ---- Remote requests (RemoteRequests.cpp; UI) ----
    void BuildRemoteRead(uint16_t node);
    void BuildRemoteWrite(uint16_t node);
    void BuildRemoteRestart(uint16_t node);
    void BuildRemoteFactory(uint16_t node);
    int MakeRemoteWriteFrame(uint16_t node, const SCmdItem& value, SCmdItem& out);
    // Remote request frame of a code into out (length set); the frame length or -1.
    int BuildRemoteFrame(uint16_t node, int code, const uint8_t* value, int count, SCmdItem& out);
    void QueueRemoteCommand(uint16_t node, int code);
    // A remote reply frame answers the command in flight: its parameter and node are the ones
    // asked for.
    bool AnswersRemoteCommand(const uint8_t* frame, int length, int type);
    // "0x3BFE PID": node and mnemonic of a reply frame, for the log.
    static std::string DescribeRemoteReply(const uint8_t* frame, int length);

    // ---- Firmware upgrade (Upgrade.cpp; UI) ----
    void OnUpgradeStep(int step); // WM_UPGRADE_STEP
    void OnHandshakeTimer();      // timer 4
    int BuildBlockFrame(bool first, SCmdItem& record);
    void OnUpgradeReply(const SApiResult& reply);
    void CloseImage();
    // The open image can be downloaded whole: a regular file of 1 to kMaxImageBytes bytes; else
    // the log says why.
    bool CheckImageSize(const std::string& path);

    // ---- Firmware download as a transaction (UpgradeTransaction.cpp; UI) ----
    // Around the three steps: with the restart step, a backup of the parameters first; after the
    // enable reply, the wait for the new application, its version and parameters read and compared
    // with the backup, and on the operator's word a restore that writes, saves and reads back.
    void BeginBackup();
    bool WriteBackup();
    bool TransferRunning() const; // handshake or transfer running
    void AfterBatch(bool complete);         // a batch has ended (complete: without failures)
    void OnUpgradeBatchDone(bool complete); // ... and its last value has reached its page
    bool OnUpgradeEntryFailed();            // true when the transaction took the failure
    void OnUpgradeAborted();
    // Ends the transaction before its own end: the cause line (0: none), what the module now
    // holds, and the controls unlocked.
    void StopUpgrade(int causeText);
    // The transaction's own batches: not another command that stops it.
    void TransactionLoad(int noPrompt = 0);
    bool TransactionSave();
    // A batch's end unlocks the controls, unless it was a step of the download transaction,
    // which holds them from the request to its end (EndUpgrade).
    void ReleaseJobLock();
    void OnImageEnabled();
    void OnTransferBlockDone();
    void FinishCheck();
    void RestoreBackup();
    // The backup's values that a write can give back.
    std::vector<SCmdItem> RestorableBackup() const;
    // Logs the differences of those from the page values; their number.
    int LogDifferencesFromBackup();
    void EndUpgrade();

    // ---- Logging (any thread; marshalled to the window thread) ----
    void AppendLog(const std::string& text);

    // ---- State ----
    // Set at construction, constant after.
    const STimings timings;
    IEngineHost& host;
    CUiDispatcher& ui;
    // The port: opened and closed on the window thread; written by the worker and the window
    // (its writers are serialised inside CSerial).
    CSerial serial;

    // The documented engine words, shared by the window thread and the worker without a lock:
    // each is one aligned word and no decision needs two of them read together. curType and
    // curWrite are set by the worker inside replyEvent.BeginCommand, under the event's lock.
    std::atomic<int> linkMode{LM_IDLE};
    std::atomic<int> curType{0};
    std::atomic<int> curWrite{0};
    std::atomic<int> configEntered{0};
    std::atomic<int> okCount{0};
    std::atomic<int> abortEntry{0};
    std::atomic<int> displayPacket{0};
    std::atomic<int> hexShow{0};
    std::atomic<int> rawMode{0}; // the console's raw-mode flag

    // Who an answer may belong to. commandSerial counts the commands the worker wrote (the AT
    // text buffered for an earlier one is dropped); answersOwed counts "+++" and "AT+API" written
    // and not yet answered with "OK" (an "OK" beyond them answers nothing); lineUnsettled says an
    // answer may still be due to something earlier (an abort, a time-out, a new port), so the
    // next escape waits for a quiet line first; lastRxNs is when the dispatcher last read bytes.
    // Atomic words like the ones above.
    std::atomic<unsigned> commandSerial{0};
    std::atomic<int> answersOwed{0};
    std::atomic<bool> lineUnsettled{true};
    std::atomic<bool> afterAbort{false}; // the next escape waits the late guard, not the escape guard
    std::atomic<long long> lastRxNs{0};

    // The single-command hand-over between the worker (reset, wait) and the dispatcher (set).
    CReplyEvent replyEvent;
    // Queues: each locks itself (never two at once); the worker's take and a builder's fill
    // of a new job are kept apart by jobLock.
    CCmdQueue pendingQueue, sentQueue, failedQueue;

    // Window thread only (dispatcher, builders, result handler): no lock.
    SRecvBuffer atBuffer{};
    SRecvBuffer apiBuffer{};
    SRecvBuffer upgradeBuffer{};
    CResultList atResults, apiResults;
    unsigned atBufferCommand = 0; // commandSerial when atBuffer's text began
    unsigned rxGeneration = 0;    // replyEvent's generation when the chunk being dispatched arrived
    // Empties atBuffer. A partial line at its end (other than the "OK" or "ERROR" that ended a
    // reply) goes with the rest of that line still to come: its tail ("K" of an "OK" cut in two)
    // must never read as text of a reply of its own.
    void DiscardAtText();
    void AppendAtText(const uint8_t* chunk, int n);
    bool skipAtLine = false;
    // A read that got no answer in time may still be answered after the quiet guard: the module
    // answers in order, so the first complete reply after it is its answer when it can be (a
    // version text while the other version read is in flight). owedRead is the type of that read
    // (0: none), cleared by the next complete reply and by a job's entry; owedDroppedAt is the
    // command that dropped a reply as owed: its own time-out leaves nothing owed.
    std::atomic<int> owedRead{0};
    unsigned owedDroppedAt = 0;
    void NoteUnanswered(int type);
    // Drops the first complete reply of atBuffer when it is the owed read's answer; true if so.
    bool DropOwedReply();
    // The reply text is a whole answer to a read of type (0: none).
    static bool AnswersRead(std::string_view reply, int type);
    // An answer dropped as late answers code: unanswered in the running job, it is now late.
    void NoteLate(int code);
    uint16_t remoteNode = 0;
    // Whose values the pages hold (see PagesNode).
    int pagesNode = kPagesNone;
    // A node's save while the pages hold another module's values goes on only when the front end
    // says yes; a no is logged.
    bool SaveIntoNodeAllowed(uint16_t node);
    // Firmware upgrade state (window thread only).
    std::FILE* imageFile = nullptr;
    uint32_t blockAddress = 0;
    uint32_t handshakeCount = 0;
    bool upgradeRunning = false; // see UpgradeInProgress

    // The running job's result (window thread only). failNext: what a failed result means, set
    // by who delivers it (a time-out, a garbled reply); an answered error by default.
    SJobResult jobResult;
    bool jobOpen = false;
    bool keepResult = false; // a factory reset's read-back goes on in the reset's result
    EParamOutcome failNext = PO_REFUSED;
    SDownloadResult download;
    bool downloadAborted = false;
    // A raw command's bytes, written by the worker once the module entered (under jobLock).
    std::vector<uint8_t> rawPayload;

    // The download transaction (UpgradeTransaction.cpp; window thread only, upgradePhase is read
    // from any thread).
    std::atomic<int> upgradePhase{UP_NONE};
    std::vector<SCmdItem> backupValues; // the page values read before the download
    std::string backupPath;             // where they were written
    // The boot loader took over and no image was enabled since: the module answers only the
    // handshake, and the next download needs no restart step.
    bool bootLoaderLeft = false;
    bool transactionBatch = false; // the transaction starts a batch of its own
    CTransferTelemetry telemetry;
    long imageBytes = 0; // bytes of the image that will be sent (at most the boot loader's area)
    CTransferTelemetry::Clock::time_point progressShownAt{};
    unsigned lineBaud = 0;       // of the open port, for the telemetry
    double lineBitsPerChar = 10; // start, data, parity and stop bits

    // The worker thread and its message queue.
    struct SWorkerMsg {
        int message, wParam, lParam;
        unsigned job; // WM_CMD_START: the job the records queued with it belong to
    };
    // Every batch that fills pendingQueue for a new job first takes jobLock and counts jobSerial
    // up; the worker takes each record under the same lock and only while jobSerial is still the
    // job it entered for. So the records of a new job never go out inside the previous job (in its
    // link mode, without the new job's entry), and a start superseded by a newer one is skipped.
    std::recursive_mutex jobLock;
    std::atomic<unsigned> jobSerial{0};
    std::mutex workerLock; // guards workerQueue
    std::condition_variable workerWake;
    std::deque<SWorkerMsg> workerQueue;
    std::thread worker;                  // started by OpenPort, joined by ClosePort
    std::atomic<bool> workerDone{true};  // set by the worker as it ends
    std::atomic<bool> closing{false};    // ClosePort began: window work queued from now is dropped
};
