#pragma once

#include "CmdItem.h"
#include "JobResult.h"
#include "Messages.h"

#include <cstdint>

#include <string>
#include <vector>

// How the engine answers its front end, always on the window thread: events (log lines, values
// read, nodes found, progress, the end of a job with its result, raw bytes received), the
// questions it asks, and the window's own views and locks. The defaults do nothing (a question's
// default asks CustomMessageBox with its text), so a headless front end or a test overrides only
// what it needs.
class IEngineHost {
public:
    virtual ~IEngineHost() = default;

    // ---- Events ----
    virtual void AppendLog(const std::string& /*text*/) {}
    // A step of a firmware download the operator follows (backup, handshake, end of the
    // transfer, the check and the restore): a log line like any other unless overridden.
    virtual void AppendStep(const std::string& text) { AppendLog(text); }
    // A job has ended, after its last value reached SetParam: what it did, per parameter.
    virtual void JobEnded(const SJobResult& /*result*/) {}
    // Bytes received in raw mode (the console, a raw send), as they came.
    virtual void RawReceived(const uint8_t* /*bytes*/, int /*count*/) {}

    // ---- Questions ----
    // Yes (true) or no to one of the engine's questions.
    virtual bool Ask(const SEngineQuestion& question) {
        return CustomMessageBox(question.Text(), MB_STYLE_YESNO) == MB_RESULT_YES;
    }

    // Parameter pages (network, advanced, IO, encryption).
    virtual void ResetPages() {}
    // GetParamList of the four pages in the order network, advanced, IO, encryption.
    virtual void CollectParamList(std::vector<SCmdItem>& /*list*/) {}
    // A value read (or imported) for a parameter code (6..18, 20..40): the pages show it.
    virtual void SetParam(int /*code*/, const std::string& /*value*/) {}
    virtual void SetPinCaptions(bool /*numbered*/) {}
    virtual void EnableSleepSettings(bool /*enable*/) {}
    virtual void HideLinkKey(bool /*hide*/) {}

    // Device views.
    virtual void SetSoftVersion(const std::string& /*text*/) {}
    virtual void SetBootVersion(const std::string& /*text*/) {}
    virtual void SetOwnAddress(int /*address*/) {}
    virtual void AddNode(const std::string& /*address*/, const std::string& /*status*/,
                         const std::string& /*mac*/, const std::string& /*nodeType*/) {}
    virtual void EndSearch() {}
    virtual void StopAutoSearch() {}
    virtual void RememberNewAddress(const std::string& /*address*/) {}

    // Progress dialog.
    virtual void SetProgressText(const std::string& /*text*/) {}
    virtual void ShowProgress(int /*showCommand*/) {}
    virtual void SetProgressRange(int /*low*/, int /*high*/) {}
    virtual int GetProgressMax() { return 100; }
    virtual void StepProgress(int /*position*/) {}
    virtual bool IsProgressShown() { return false; }

    // The window's message box: returns 6 (Yes) or 7. The engine asks through Ask.
    virtual int CustomMessageBox(const std::string& /*text*/, int /*style*/) { return 7; }
    virtual void SetJobRunning(bool /*running*/) {}
    // Index of the Config Mode list (0 Default).
    virtual int ConfigModeIndex() { return 0; }

    // Parameter set files (remote page menu).
    virtual void ImportConfig() {}
    virtual void ExportConfig() {}

    // The port was closed by the engine (vanished device); the window shows the closed state.
    virtual void PortClosed() {}
};
