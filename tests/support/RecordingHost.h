/*
 * Implements the engine's host interface by storing each request in public fields that a test
 * reads back or presets. Log lines, job results, questions, prompts and raw bytes are appended in
 * arrival order. Parameter values live in a map keyed by code, filled by SetParam and turned back
 * into value records by CollectParamList. Prompts run the optional onPrompt hook and then return
 * promptAnswer. The progress fields act like a bar that hides itself once its position reaches the
 * maximum.
 */
#pragma once

// An engine host that records what the engine asks of the window, for tests and benchmarks.
#include "Engine.h"
#include "ParamCatalogue.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class CRecordingHost : public IEngineHost {
  public:
    std::vector<std::string> log;
    // Keyed by parameter code: SetParam overwrites, so each code holds its last value, and
    // ResetPages empties the whole map.
    std::map<int, std::string> params;
    std::vector<std::vector<std::string>> nodes;
    std::vector<std::string> prompts;
    // Returned by every CustomMessageBox, whatever buttons were asked for.
    int promptAnswer = MB_RESULT_NO;
    std::function<void()> onPrompt; // runs inside the prompt, before it answers
    int configModeIndex = 1;        // Custom: a silent module fails after three attempts
    bool jobRunning = false;
    int progressMax = 100, progressPos = 0;
    bool progressShown = false;
    int ownAddress = -1, endSearches = 0, portClosed = 0;
    std::string softVersion, bootVersion;
    bool linkKeyHidden = false;

    std::vector<SJobResult> results;       // every JobEnded, in order
    std::vector<EEngineQuestion> questions; // every Ask (answered as the prompt is)
    std::vector<SEngineQuestion> asked;     // the same, whole
    std::string raw;                        // RawReceived bytes

    void AppendLog(const std::string& t) override { log.push_back(t); }
    void JobEnded(const SJobResult& r) override { results.push_back(r); }
    void RawReceived(const uint8_t* bytes, int n) override { raw.append(reinterpret_cast<const char*>(bytes), n); }
    bool Ask(const SEngineQuestion& q) override {
        questions.push_back(q.id);
        asked.push_back(q);
        return IEngineHost::Ask(q);
    }
    void ResetPages() override { params.clear(); }
    // Walks params in ascending code order, as std::map keeps it, and keeps only codes the
    // catalogue knows with a write prefix. The link key is dropped while HideLinkKey(true) is in
    // force. Records are appended to list, which is not cleared first.
    void CollectParamList(std::vector<SCmdItem>& list) override {
        for (const auto& [code, value] : params) {
            const SParamInfo* info = FindParam(code);
            if (info && info->writePrefix && !(code == PT_TLK && linkKeyHidden))
                list.push_back(MakeValueRecord(code, value));
        }
    }
    void SetParam(int code, const std::string& v) override { params[code] = v; }
    void HideLinkKey(bool hide) override { linkKeyHidden = hide; }
    void SetSoftVersion(const std::string& t) override { softVersion = t; }
    void SetBootVersion(const std::string& t) override { bootVersion = t; }
    void SetOwnAddress(int a) override { ownAddress = a; }
    void AddNode(const std::string& a, const std::string& s, const std::string& m,
                 const std::string& t) override {
        nodes.push_back({a, s, m, t});
    }
    void EndSearch() override { ++endSearches; }
    void ShowProgress(int) override { progressShown = true; }
    // The low bound is ignored, and the position restarts at 0 with each new range.
    void SetProgressRange(int, int high) override {
        progressMax = high;
        progressPos = 0;
    }
    int GetProgressMax() override { return progressMax; }
    // With a range of 100, StepProgress(100) or any higher value hides the bar, so IsProgressShown
    // turns false.
    void StepProgress(int pos) override {
        progressPos = pos;
        if (pos >= progressMax) progressShown = false;
    }
    bool IsProgressShown() override { return progressShown; }
    // The text is recorded before the hook runs, so onPrompt can already see it in prompts while
    // the question is still open.
    int CustomMessageBox(const std::string& text, int) override {
        prompts.push_back(text);
        if (onPrompt) onPrompt();
        return promptAnswer;
    }
    std::function<void(bool)> onJobRunning; // runs at every change of the job lock
    // The flag is set before the hook runs, so onJobRunning reads the new state.
    void SetJobRunning(bool r) override {
        jobRunning = r;
        if (onJobRunning) onJobRunning(r);
    }
    int ConfigModeIndex() override { return configModeIndex; }
    void PortClosed() override { ++portClosed; }
    std::vector<std::string> progressTexts;
    void SetProgressText(const std::string& t) override { progressTexts.push_back(t); }

    // Matches whole log lines exactly; a line that only contains text does not count.
    bool Logged(const std::string& text) const {
        for (const auto& l : log)
            if (l == text) return true;
        return false;
    }
    // Same exact-line match as Logged, counting repeats.
    int Count(const std::string& text) const {
        int n = 0;
        for (const auto& l : log)
            n += l == text;
        return n;
    }
};
