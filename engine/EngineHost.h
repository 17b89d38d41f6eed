#pragma once

#include "CmdItem.h"
#include "JobResult.h"
#include "Messages.h"

#include <cstdint>

#include <string>
#include <vector>

// How the engine answers its front end, always on the window thread. The defaults do nothing,
// so a headless front end or a test overrides only what it needs.

// What happened: log lines, values read, nodes found, progress, the end of a job with its result,
// raw bytes received.
class IEngineEvents {
public:
    virtual ~IEngineEvents() = default;

    virtual void AppendLog(const std::string& /*text*/) {}
    // A step of a firmware download the operator follows (backup, handshake, end of the
    // transfer, the check and the restore): a log line like any other unless overridden.
    virtual void AppendStep(const std::string& text) { AppendLog(text); }
    // A job has ended, after its last value reached SetParam: what it did, per parameter.
    virtual void JobEnded(const SJobResult& /*result*/) {}
    // A parameter or command of the running job has its outcome (a value read reaches SetParam
    // after it): a front end can act before the whole job has ended.
    virtual void ParamDone(const SParamResult& /*result*/, int /*node*/) {}
    // Bytes received in raw mode (the console, a raw send), as they came.
    virtual void RawReceived(const uint8_t* /*bytes*/, int /*count*/) {}
    // A value read (or imported) for a parameter code (6..18, 20..40): the pages show it.
    virtual void SetParam(int /*code*/, const std::string& /*value*/) {}
    virtual void SetSoftVersion(const std::string& /*text*/) {}
    virtual void SetBootVersion(const std::string& /*text*/) {}
    virtual void SetOwnAddress(int /*address*/) {}
    // A node found by the search, and the end of the search.
    virtual void AddNode(const std::string& /*address*/, const std::string& /*status*/,
                         const std::string& /*mac*/, const std::string& /*nodeType*/) {}
    virtual void EndSearch() {}
    // Progress of a job.
    virtual void SetProgressText(const std::string& /*text*/) {}
    virtual void ShowProgress(int /*showCommand*/) {}
    virtual void SetProgressRange(int /*low*/, int /*high*/) {}
    virtual void StepProgress(int /*position*/) {}
    // A job holds the controls (true) or has let them go.
    virtual void SetJobRunning(bool /*running*/) {}
    // The port was closed by the engine (vanished device).
    virtual void PortClosed() {}
};

// What the engine asks: its questions, whether to go on entering, the values a save writes, and
// the progress shown.
class IEngineQuestions {
public:
    virtual ~IEngineQuestions() = default;

    // Yes (true) or no to one of the engine's questions.
    virtual bool Ask(const SEngineQuestion& /*question*/) { return false; }
    // Index of the Config Mode list (0 Default: go on entering after three attempts).
    virtual int ConfigModeIndex() { return 0; }
    // The values a save writes: GetParamList of the four pages in the order network, advanced,
    // IO, encryption (or a script's values).
    virtual void CollectParamList(std::vector<SCmdItem>& /*list*/) {}
    virtual int GetProgressMax() { return 100; }
    virtual bool IsProgressShown() { return false; }
};

// The window as the engine's host: the events, the questions (asked through its message box
// unless overridden), and the window's own views, which a headless front end leaves alone.
class IEngineHost : public IEngineEvents, public IEngineQuestions {
public:
    bool Ask(const SEngineQuestion& question) override {
        return CustomMessageBox(question.Text(), MB_STYLE_YESNO) == MB_RESULT_YES;
    }
    // The window's message box: returns 6 (Yes) or 7.
    virtual int CustomMessageBox(const std::string& /*text*/, int /*style*/) { return 7; }

    // Parameter pages (network, advanced, IO, encryption).
    virtual void ResetPages() {}
    virtual void SetPinCaptions(bool /*numbered*/) {}
    virtual void EnableSleepSettings(bool /*enable*/) {}
    virtual void HideLinkKey(bool /*hide*/) {}
    // Device views.
    virtual void StopAutoSearch() {}
    virtual void RememberNewAddress(const std::string& /*address*/) {}
    // Parameter set files (remote page menu).
    virtual void ImportConfig() {}
    virtual void ExportConfig() {}
};
