// The typed result of each job: what became of every parameter and command, handed to the host
// when the job ends.
#include "internal/EngineCore.h"
#include "ParamCatalogue.h"
#include "TextUtil.h"

void CEngineCore::BeginResult(EJobKind kind, int node) {
    failNext = PO_REFUSED;
    if (keepResult && jobOpen) {
        keepResult = false;
        return;
    }
    keepResult = false;
    jobResult = SJobResult();
    jobResult.kind = kind;
    jobResult.node = node;
    jobOpen = true;
}

void CEngineCore::NoteOutcome(int result, int code) {
    const EParamOutcome failure = failNext;
    failNext = PO_REFUSED;
    if (!jobOpen || code == 0 || code == PT_UPGRADE_BLOCK || code == PT_UPGRADE_ENABLE) return;
    if (result != 0) {
        const bool command = code >= PT_SAV && code <= PT_NWS;
        jobResult.Set(code, curWrite == 1 || command ? PO_WRITTEN : PO_READ);
    } else {
        jobResult.Set(code, failure);
    }
    if (const SParamResult* done = jobResult.Find(code)) host.ParamDone(*done, jobResult.node);
}

void CEngineCore::NoteReadValue(const SCmdResult& result) {
    if (!jobOpen || result.type == PT_NWS || result.values.empty()) return;
    const SParamResult* entry = jobResult.Find(result.type);
    if (entry && entry->outcome == PO_READ) jobResult.Set(result.type, PO_READ, TrimLineEnds(result.values[0]));
}

void CEngineCore::EndJob(EJobEnd end) {
    if (!jobOpen) return;
    jobOpen = false;
    keepResult = false;
    if (end == JE_COMPLETE)
        for (const SParamResult& p : jobResult.params)
            if (p.outcome != PO_READ && p.outcome != PO_WRITTEN && p.code != PT_NWS) end = JE_FAILURES;
    jobResult.end = end;
    if (end == JE_PORT_GONE || !ui.IsUiThread()) {
        host.JobEnded(jobResult);
        return;
    }
    // The reply being handled reaches its page after its result: the job ends after that.
    const SJobResult ended = jobResult;
    ui.Post([this, ended] {
        // A value applied since the end belongs to the ended job.
        SJobResult result = ended;
        for (SParamResult& p : result.params)
            if (p.outcome == PO_READ && p.value.empty())
                if (const SCmdResult* r = (result.node < 0 ? atResults : apiResults).Find(p.code))
                    p.value = TrimLineEnds(r->values[0]);
        host.JobEnded(result);
    });
}

void CEngineCore::EndDownload(EJobEnd end) {
    SJobResult result;
    result.kind = JOB_DOWNLOAD;
    result.end = end;
    result.download = download;
    ui.Post([this, result] { host.JobEnded(result); });
}
