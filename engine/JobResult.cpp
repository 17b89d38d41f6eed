/*
 * Finds and updates a job's per-parameter entries by code with linear scans. The first outcome
 * fixes an entry's place, and later outcomes for that code overwrite it in place. Also renders
 * each engine question in the active language.
 */
#include "JobResult.h"

#include "TextUtil.h"
#include "Texts.h"

const SParamResult* SJobResult::Find(int code) const {
    for (const SParamResult& p : params)
        if (p.code == code) return &p;
    return nullptr;
}

void SJobResult::Set(int code, EParamOutcome outcome, const std::string& value) {
    for (SParamResult& p : params)
        if (p.code == code) {
            p.outcome = outcome;
            // An empty value keeps the one already held, so a failed retry after a read keeps the
            // value read.
            if (!value.empty()) p.value = value;
            return;
        }
    params.push_back(SParamResult{code, outcome, value, node});
}

bool SJobResult::Succeeded(int code) const {
    const SParamResult* p = Find(code);
    return p && (p->outcome == PO_READ || p->outcome == PO_WRITTEN);
}

std::string SEngineQuestion::Text() const {
    switch (id) {
    case Q_RETRY_READS: return ::Text(209);
    case Q_RETRY_WRITES: return ::Text(210);
    case Q_RECOVER: return ::Text(TXT_RECOVER_PROMPT);
    case Q_RECOVER_UNREACHED: return ::Text(TXT_RECOVER_UNREACHED_PROMPT);
    case Q_RESTORE: return TextPrintf(TXT_RESTORE_PROMPT, count);
    case Q_SAVE_OTHER_VALUES: {
        // What is not known shows as a dash.
        const std::string theMac = mac.empty() ? "-" : mac, target = std::to_string(node);
        // A negative valuesOf means the pages hold the local module's values, named by its port;
        // otherwise by the node address they came from.
        if (valuesOf < 0)
            return FillNumbered(::Text(TXT_SAVE_LOCAL_TO_NODE), {port.empty() ? "-" : port, theMac, target});
        return FillNumbered(::Text(TXT_SAVE_NODE_TO_NODE), {std::to_string(valuesOf), theMac, target});
    }
    }
    return {};
}
