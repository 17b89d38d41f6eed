#include "Session.h"

#include "CliTexts.h"
#include "ConfigFile.h"
#include "Messages.h"
#include "ParamCatalogue.h"
#include "PortArgument.h"
#include "PortNames.h"
#include "Reporter.h"
#include "TextUtil.h"
#include "Texts.h"

#include <algorithm>

std::atomic<bool> g_interrupted{false};

std::vector<int> LocalReadCodes() {
    std::vector<int> codes;
    for (int code : LocalLoadOrder())
        if (code >= PT_IPR) codes.push_back(code);
    return codes;
}

std::vector<int> RemoteReadCodes() {
    // A node's parameters from the baud rate to the network key; its network address reaches no
    // value (it is the local module's own address view).
    std::vector<int> codes;
    for (int code = PT_IPR; code <= PT_KEY; ++code)
        if (code != PT_NCD) codes.push_back(code);
    return codes;
}

namespace {
// The engine's own time-outs end every job; this only bounds a wait that nothing would end.
constexpr int kJobLimitMs = 30 * 60 * 1000;
// After Ctrl+C: how long the aborted job may take to hand over what it did.
constexpr int kAbortResultMs = 500;
} // namespace

CSession::CSession(const SPortOptions& options, CReporter& reporter, STimings timings)
    : options(options), reporter(reporter) {
    ui.BindToCurrentThread();
    timings.replyMs = options.replyMs;
    IEngineHost& host = *this; // private base: converted here, where it is accessible
    engine = std::make_unique<CEngine>(host, ui, timings);
}

CSession::~CSession() {
    Close();
}

bool CSession::Open(std::string& error) {
    SPortTarget target;
    if (!ResolvePortArgument(options.port, target, error)) return false;
    portName = target.name;
    if (!target.note.empty()) reporter.Note(target.note);
    if (!engine->OpenPortDevice(target.device, options.baudRate, options.dataBits, options.parity, options.stopBits)) {
        error = engine->LastErrorText();
        return false;
    }
    devicePath = engine->DevicePath();
    vanished = false;
    return true;
}

void CSession::Close() {
    if (engine && engine->IsOpen()) engine->ClosePort();
}

// ---------------------------------------------------------------------------------------------
// Host

void CSession::AppendLog(const std::string& text) {
    reporter.Log(portName, text, false);
}

void CSession::AppendStep(const std::string& text) {
    // The download's steps speak to the operator as they happen; the reads' lines and the
    // transfer's figures are progress.
    reporter.Log(portName, text, flashing && showProgress);
}

void CSession::JobEnded(const SJobResult& result) {
    if (result.kind == JOB_DOWNLOAD) {
        downloadEnded = true;
        return;
    }
    lastResult = result;
    ++jobEnds;
}

void CSession::ParamDone(const SParamResult& result, int /*node*/) {
    if (giveUpOnSilence && result.outcome == PO_NO_ANSWER) silenced = true;
}

void CSession::SetProgressText(const std::string& text) {
    // The first line names the job; what follows (a download's figures) goes after the bar.
    const size_t end = text.find('\n');
    progressLabel = text.substr(0, end);
    progressDetail = end == std::string::npos ? std::string() : text.substr(end + 1);
    for (char& c : progressDetail)
        if (c == '\n') c = ' ';
}

void CSession::CollectParamList(std::vector<SCmdItem>& list) {
    if (!writing) {
        // A download's backup, check and restore go through the pages as the window's do.
        const std::vector<SCmdItem> records = pages.ExportRecords(!linkKeyHidden);
        list.insert(list.end(), records.begin(), records.end());
        return;
    }
    for (const SCmdItem& item : toWrite)
        if (!(item.type == PT_TLK && linkKeyHidden)) list.push_back(item);
}

void CSession::AddNode(const std::string& address, const std::string& status, const std::string& mac,
                       const std::string& nodeType) {
    nodes.push_back({TrimLineEnds(address), TrimLineEnds(status), TrimLineEnds(mac), TrimLineEnds(nodeType)});
}

void CSession::SetProgressRange(int /*low*/, int high) {
    progressMax = high;
    progressShown = true;
    StepProgress(0);
}

void CSession::StepProgress(int position) {
    if (showProgress) reporter.Progress(progressLabel, position, progressMax, progressDetail);
    if (position >= progressMax) progressShown = false;
}

bool CSession::Ask(const SEngineQuestion& question) {
    switch (question.id) {
    case Q_RETRY_READS:
    case Q_RETRY_WRITES:
        // Answered from --retries.
        if (retriesLeft > 0 && !g_interrupted) {
            --retriesLeft;
            return true;
        }
        return false;
    case Q_RECOVER:
    case Q_RECOVER_UNREACHED:
        // A module left in its boot loader, or silent in its application (it may be in its boot
        // loader), is downloaded to without the restart step: with no boot loader either, the
        // handshake goes unanswered and the download gives up.
        return true;
    case Q_RESTORE:
        flashDiffered = true;
        return options.restore && !g_interrupted;
    case Q_SAVE_OTHER_VALUES:
        // Every write reads its module first, so the values it is compared with are that
        // module's; asked anyway, they belong to another one, and a write would skip what
        // happens to equal them: nothing is written, and the write fails.
        otherValuesDeclined = true;
        return false;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Waiting

void CSession::BeginJob() {
    retriesLeft = options.retries;
    progressLabel.clear();
    progressDetail.clear();
    lastResult = SJobResult();
    jobStarted = false;
    silenced = false;
}

bool CSession::Pump(const std::function<bool()>& done, int timeoutMs) {
    return ui.PumpUntil([&] { return done() || g_interrupted || vanished; }, timeoutMs) && done();
}

EOutcome CSession::Wait(int mark) {
    Pump([&] { return jobEnds != mark || silenced; }, kJobLimitMs);
    if (showProgress) reporter.EndProgress();
    if (vanished) return OUT_PORT_GONE;
    if (silenced && jobEnds == mark && !g_interrupted) {
        // Nothing answered: the module is gone. The rest of the job would wait out every command.
        engine->OnJobAbort();
        ui.PumpUntil([&] { return jobEnds != mark || vanished; }, kAbortResultMs);
        return OUT_NO_ANSWER;
    }
    if (g_interrupted) {
        engine->OnJobAbort();
        // The aborted job's result: what it did before the abort.
        ui.PumpUntil([&] { return jobEnds != mark || vanished; }, kAbortResultMs);
        return OUT_INTERRUPTED;
    }
    if (jobEnds == mark) return OUT_NO_ANSWER;
    switch (lastResult.end) {
    case JE_COMPLETE: return OUT_OK;
    case JE_FAILURES: return OUT_FAILED;
    case JE_NO_ENTRY: return OUT_NO_ANSWER;
    case JE_ABORTED: return OUT_INTERRUPTED;
    case JE_PORT_GONE: return OUT_PORT_GONE;
    }
    return OUT_FAILED;
}

void CSession::Idle(int ms) {
    Pump([] { return false; }, ms);
}

std::map<int, std::string> CSession::ReadValues() const {
    std::map<int, std::string> out;
    for (const SParamResult& p : lastResult.params)
        if (p.outcome == PO_READ && p.code >= PT_IPR && p.code <= PT_TLK && p.code != PT_NCD && !p.value.empty())
            out[p.code] = p.value;
    return out;
}

std::vector<int> CSession::MissingReads() const {
    std::vector<int> missing;
    for (const SParamResult& p : lastResult.params)
        // A node's network address is no value of its set (it reaches only the own address view).
        if (p.code >= PT_IPR && p.code <= PT_TLK && p.code != PT_NCD && (p.outcome != PO_READ || p.value.empty()))
            missing.push_back(p.code);
    return missing;
}

std::vector<int> CSession::FailedWrites(const std::vector<SCmdItem>& list) const {
    std::vector<int> failed;
    for (const SCmdItem& item : list)
        if (const SParamResult* p = lastResult.Find(item.type); p && p->outcome != PO_WRITTEN) failed.push_back(item.type);
    return failed;
}

// ---------------------------------------------------------------------------------------------
// Local module

EOutcome CSession::Read(std::map<int, std::string>& out) {
    BeginJob();
    const int mark = Mark();
    engine->LoadParams();
    EOutcome outcome = Wait(mark);
    out = ReadValues();
    if (outcome == OUT_OK && !MissingReads().empty()) outcome = OUT_FAILED;
    return outcome;
}

EOutcome CSession::Write(const std::vector<SCmdItem>& list, std::vector<int>& failed) {
    BeginJob();
    toWrite = list;
    writing = true;
    const int mark = Mark();
    const bool started = engine->SaveParams();
    const EOutcome outcome = started ? Wait(mark) : OUT_OK;
    writing = false;
    toWrite.clear();
    failed = started ? FailedWrites(list) : std::vector<int>();
    // Broken off before its save: what was written sits in the module's RAM only.
    unsaved.clear();
    if (started && jobEnds != mark && outcome != OUT_OK && outcome != OUT_FAILED && !lastResult.Succeeded(PT_SAV))
        for (const SCmdItem& item : list)
            if (const SParamResult* p = lastResult.Find(item.type); p && p->outcome == PO_WRITTEN)
                unsaved.push_back(item.type);
    if (outcome != OUT_OK && outcome != OUT_FAILED) return outcome;
    return failed.empty() && (!started || lastResult.Succeeded(PT_SAV)) ? OUT_OK : OUT_FAILED;
}

EOutcome CSession::Command(int code) {
    BeginJob();
    const int mark = Mark();
    if (code == PT_FAC)
        engine->FactoryReset();
    else
        engine->RestartModule();
    const EOutcome outcome = Wait(mark);
    if (outcome != OUT_OK && outcome != OUT_FAILED) return outcome;
    // A factory reset's read-back may miss a value: the reset itself is what was asked.
    return lastResult.Succeeded(code) ? OUT_OK : OUT_FAILED;
}

// ---------------------------------------------------------------------------------------------
// Network and remote modules

EOutcome CSession::Search(std::vector<SNode>& out, int settleMs, int maxMs) {
    BeginJob();
    nodes.clear();
    const int mark = Mark();
    engine->OnNodeAction(NA_SEARCH, 0);
    EOutcome outcome = Wait(mark);
    // The module entered, but its own address or the search went unanswered: no node answered,
    // an empty network.
    if (outcome == OUT_FAILED) outcome = OUT_OK;
    if (outcome == OUT_OK && lastResult.Succeeded(PT_NWS)) {
        // The first record ends the search command; the others arrive one by one after it.
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            const size_t seen = nodes.size();
            const int left = maxMs - int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count());
            if (left <= 0 || !Pump([&] { return nodes.size() != seen; }, std::min(settleMs, left))) break;
        }
        if (vanished) outcome = OUT_PORT_GONE;
    }
    out = nodes;
    return outcome;
}

EOutcome CSession::RemoteRead(uint16_t node, std::map<int, std::string>& out) {
    BeginJob();
    const int mark = Mark();
    engine->OnNodeAction(NA_READ, node);
    EOutcome outcome = Wait(mark);
    out = ReadValues();
    if (outcome == OUT_OK && !MissingReads().empty()) outcome = OUT_FAILED;
    return outcome;
}

EOutcome CSession::RemoteWrite(uint16_t node, const std::vector<SCmdItem>& list, std::vector<int>& failed) {
    BeginJob();
    toWrite = list;
    writing = true;
    otherValuesDeclined = false;
    const int mark = Mark();
    engine->OnNodeAction(NA_WRITE, node);
    // Nothing differed from the node's values last read: no job.
    const EOutcome outcome = jobStarted ? Wait(mark) : OUT_OK;
    writing = false;
    toWrite.clear();
    if (otherValuesDeclined) {
        failed.clear();
        for (const SCmdItem& item : list)
            failed.push_back(item.type);
        return OUT_FAILED;
    }
    failed = jobStarted ? FailedWrites(list) : std::vector<int>();
    if (outcome != OUT_OK && outcome != OUT_FAILED) return outcome;
    return failed.empty() && outcome == OUT_OK ? OUT_OK : OUT_FAILED;
}

EOutcome CSession::RemoteCommand(uint16_t node, int action) {
    BeginJob();
    const int mark = Mark();
    engine->OnNodeAction(action, node);
    const EOutcome outcome = Wait(mark);
    if (outcome != OUT_OK && outcome != OUT_FAILED) return outcome;
    return lastResult.Succeeded(action == NA_FACTORY ? PT_FAC : PT_SRS) ? OUT_OK : OUT_FAILED;
}

// ---------------------------------------------------------------------------------------------
// Firmware and raw commands

EOutcome CSession::Flash(const std::string& image, bool restart, int handshakeMs, SFlashCheck& check) {
    BeginJob();
    progressLabel = Text(271);
    flashing = true;
    flashDiffered = false;
    downloadEnded = false;
    check = SFlashCheck();
    engine->RequestUpgrade({image, restart});
    const SDownloadResult& download = engine->Download();
    // The backup's reads end by themselves; a module silent in its application is then
    // downloaded to without the restart step, so its failed entry does not end the download.
    Pump([&] { return engine->UpgradePhase() != CEngine::UP_BACKUP; }, kJobLimitMs);
    // Without a transaction left (the backup was not written, the restart's entry failed, the
    // transfer broke off) the download is over.
    const auto ended = [&] { return download.transferred || downloadEnded; };
    // The restart into the boot loader and the first handshake answer, then the blocks.
    const bool answered = Pump([&] { return download.handshakeAnswered || ended(); }, handshakeMs);
    if (answered) Pump(ended, kJobLimitMs);
    EOutcome outcome = OUT_OK;
    if (vanished)
        outcome = OUT_PORT_GONE;
    else if (g_interrupted)
        outcome = OUT_INTERRUPTED;
    else if (!answered || !download.handshakeAnswered)
        outcome = OUT_NO_ANSWER;
    else if (!download.transferred)
        outcome = OUT_FAILED;
    if (showProgress) reporter.EndProgress();
    check.leftInBootLoader = outcome != OUT_OK && download.handshakeAnswered && !download.transferred;
    if (outcome == OUT_OK) {
        // The check of the new firmware (and the restore) ends the transaction; the engine's
        // own waits end it when the module stays silent.
        Pump([&] { return downloadEnded; }, kJobLimitMs);
        if (vanished) outcome = OUT_PORT_GONE;
        else if (g_interrupted) outcome = OUT_INTERRUPTED;
        check.appBack = download.appBack && downloadEnded;
        check.differed = flashDiffered;
        check.restoreVerified = download.restoreVerified;
        check.backupPath = restart ? download.backupPath : std::string();
    }
    flashing = false;
    // A handshake that nobody answers would go on forever: closing the port stops it.
    if (outcome != OUT_OK) Close();
    return outcome;
}

EOutcome CSession::Send(const SCommandPayload& payload, bool enter, int waitMs, std::string& reply) {
    BeginJob();
    rawReply.clear();
    const int mark = Mark();
    if (!engine->SendRaw(payload.buffer.data(), payload.count, enter)) return vanished ? OUT_PORT_GONE : OUT_FAILED;
    EOutcome outcome = Wait(mark);
    if (outcome == OUT_OK) {
        // The reply: whatever arrives until the line is quiet for waitMs after the last byte.
        for (;;) {
            const size_t before = rawReply.size();
            if (!Pump([&] { return rawReply.size() != before; }, waitMs)) break;
        }
        reply = rawReply;
        if (vanished) outcome = OUT_PORT_GONE;
        else if (g_interrupted) outcome = OUT_INTERRUPTED;
        else if (reply.empty()) outcome = OUT_NO_ANSWER;
    }
    engine->SetRawMode(0);
    return outcome;
}
