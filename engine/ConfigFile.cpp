/*
 * Writes and reads parameter values as mnemonic keys in the CONFIG section of a profile file.
 * ExportConfig writes a file and ConfigFileText builds the same text in memory. ReadConfigFile and
 * ImportConfig read leniently: they drop values with line breaks and empty values and keep
 * everything else. ReadParamSet reads strictly: it records a problem with a line number for each
 * unknown, repeated, ignored or out-of-range key, and returns the accepted values in code order.
 * SParamSet::NotOffered later checks those values against a list of codes.
 */
#include "ConfigFile.h"

#include "ParamCatalogue.h"
#include "ParamValues.h"
#include "ProfileFile.h"
#include "TextUtil.h"
#include "Texts.h"

#include <algorithm>

namespace {
constexpr const char* kSection = "CONFIG";
constexpr std::size_t kValueBuffer = 260; // 259 characters of a value and the terminator

// The key lines of value records, in record order.
std::vector<std::pair<std::string, std::string>> ExportKeys(const std::vector<SCmdItem>& values) {
    std::vector<std::pair<std::string, std::string>> keys;
    for (const SCmdItem& item : values) {
        // Records whose type has no mnemonic are skipped, so there can be fewer keys than records.
        if (MnemonicCode(item.type) == -1) continue; // versions, search: no key
        keys.emplace_back(FindParam(item.type)->mnemonic, item.Text());
    }
    return keys;
}
} // namespace

// A cancelled export has an empty message, so nothing is reported.
std::string SExportResult::Message() const {
    switch (outcome) {
    case EXPORT_EMPTY:
        return Text(266);
    case EXPORT_WRITTEN:
        return Text(212);
    case EXPORT_FAILED:
        return FormatText(TXT_EXPORT_FAILED, {error});
    case EXPORT_CANCELLED:
        break;
    }
    return std::string();
}

SExportResult ExportConfig(const std::vector<SCmdItem>& values,
                           const std::function<std::string()>& choosePath) {
    SExportResult result;
    // Empty values are reported before any path is asked for.
    if (values.empty()) {
        result.outcome = EXPORT_EMPTY;
        return result;
    }
    // A missing chooser counts as a cancel.
    result.path = choosePath ? choosePath() : std::string();
    if (result.path.empty()) {
        result.outcome = EXPORT_CANCELLED;
        return result;
    }
    CProfileFile file(result.path);
    if (file.WriteTexts(kSection, ExportKeys(values))) {
        result.outcome = EXPORT_WRITTEN;
    } else {
        result.outcome = EXPORT_FAILED;
        result.error = file.LastError();
    }
    return result;
}

std::vector<SCmdResult> ReadConfigFile(const std::string& path, std::vector<std::string>* messages) {
    std::string error;
    // A read error is reported, but any keys that were returned are still used.
    const auto keys = CProfileFile(path).ReadSection(kSection, kValueBuffer, &error);
    if (!error.empty() && messages) messages->push_back(FormatText(TXT_IMPORT_FAILED, {error}));
    std::vector<SCmdResult> out;
    // Results come in code order, not file order, and only codes PT_IPR to PT_KEY are read. For
    // each code the first key that matches, ignoring case, decides; later duplicates are skipped.
    for (int code = PT_IPR; code <= PT_KEY; ++code) {
        const SParamInfo* info = FindParam(code);
        if (!info || !info->mnemonic) continue;
        for (const auto& [key, value] : keys) {
            if (!EqualsNoCase(key, info->mnemonic)) continue;
            if (HasLineBreak(value)) {
                if (messages) messages->push_back(FormatText(TXT_VALUE_LINE_BREAK, {ParamCaption(code)}));
            } else if (!value.empty()) {
                out.push_back(SCmdResult{code, {value}});
            }
            break;
        }
    }
    return out;
}

bool ImportConfig(const std::string& path, const std::function<void()>& reset,
                  const std::function<void(const SCmdResult&)>& apply, std::vector<std::string>* messages) {
    // Read before the reset: the pages are cleared in every case, but the file is read once.
    const std::vector<SCmdResult> results = ReadConfigFile(path, messages);
    // The reset runs even when nothing is read, so a file without values leaves the pages cleared
    // and the call returns false.
    if (reset) reset();
    for (const SCmdResult& r : results)
        if (apply) apply(r);
    return !results.empty();
}

const std::vector<int>& ExportKeyOrder() {
    // One static list is built on the first call and returned by reference.
    static const std::vector<int> order = {PT_IPR, PT_PAR, PT_STO, PT_UFC, PT_ECH, PT_DBL, PT_TYP,
                                           PT_AST, PT_CHA, PT_ITV, PT_PID, PT_TID, PT_NID, PT_MOD,
                                           PT_SLE, PT_STC, PT_WTC, PT_ENP, PT_PRD, PT_CDA, 28, 33,
                                           29, 34, 30, 35, 31, 36, 32, 37, PT_SEC, PT_KEY, PT_TLK};
    return order;
}

std::string ConfigFileText(const std::vector<SCmdItem>& values) {
    return CProfileFile::WithKeys(std::string(), kSection, ExportKeys(values));
}

bool SParamSet::Ok() const {
    // Problems built with false as their third value, such as repeated or ignored keys, do not
    // make the set fail.
    for (const SParamSetProblem& p : problems)
        if (p.fatal) return false;
    return true;
}

std::vector<SParamSetProblem> SParamSet::NotOffered(const std::vector<int>& codes) const {
    std::vector<SParamSetProblem> out;
    for (size_t i = 0; i < values.size(); ++i) {
        const int code = values[i].type;
        // values and lines are filled together in ReadParamSet, so index i gives the file line of
        // each value.
        if (std::find(codes.begin(), codes.end(), code) == codes.end() || ValueAccepted(code, values[i].values[0]))
            continue;
        const std::string key = FindParam(code)->mnemonic;
        std::string text = TextPrintf(TXT_VALUE_OUT_OF_RANGE, path.c_str(), lines[i], key.c_str(),
                                      values[i].values[0].c_str(), AcceptedValuesText(code).c_str());
        // A set that is no file of its own has no place to name.
        if (path.empty() && text.find(key + "=") != std::string::npos) text = text.substr(text.find(key + "="));
        out.push_back({lines[i], text});
    }
    return out;
}

SParamSet ReadParamSet(const std::string& path) {
    SParamSet set;
    set.path = path;
    std::vector<SProfileEntry> entries;
    bool found = false;
    std::string error;
    if (!CProfileFile(path).ReadEntries(kSection, entries, found, error, kValueBuffer)) {
        set.problems.push_back({0, TextPrintf(TXT_FILE_UNREADABLE, path.c_str(), error.c_str())});
        return set;
    }
    std::vector<std::pair<int, const SProfileEntry*>> known; // code, entry
    for (const SProfileEntry& e : entries) {
        // The key is upper-cased before the lookup, and a code outside PT_IPR to PT_TLK counts as
        // unknown.
        const SParamInfo* info = FindParamByMnemonic(UpperCase(e.key));
        if (!info || info->code < PT_IPR || info->code > PT_TLK) {
            set.problems.push_back(
                {e.line, TextPrintf(TXT_UNKNOWN_PARAMETER, path.c_str(), e.line, e.key.c_str())});
            continue;
        }
        // The first entry of a code wins. A key is recorded as known before the ignored check, so
        // a repeated ignored key is reported as repeated.
        const bool twice = std::any_of(known.begin(), known.end(), [&](const auto& k) { return k.first == info->code; });
        if (twice) {
            set.problems.push_back(
                {e.line, TextPrintf(TXT_PARAMETER_TWICE, path.c_str(), e.line, e.key.c_str()), false});
            continue;
        }
        known.emplace_back(info->code, &e);
        if (!info->writePrefix || info->code == PT_TLK) {
            set.problems.push_back(
                {e.line, TextPrintf(TXT_PARAMETER_IGNORED, path.c_str(), e.line, e.key.c_str()), false});
            continue;
        }
        // An out-of-range value stays in known, so the file still counts as a parameter set, but
        // the value is left out below.
        if (!ValueInModuleRange(info->code, e.value)) {
            set.problems.push_back({e.line, TextPrintf(TXT_VALUE_OUT_OF_RANGE, path.c_str(), e.line,
                                                   info->mnemonic, e.value.c_str(),
                                                   AcceptedValuesText(info->code).c_str())});
        }
    }
    // With no CONFIG section or no known key, this problem is put first and no values are
    // returned.
    if (!found || known.empty()) {
        set.problems.insert(set.problems.begin(), {0, TextPrintf(TXT_NOT_A_PARAMETER_SET, path.c_str())});
        return set;
    }
    // Sorting by code gives values and lines in code order, whatever order the file used.
    std::sort(known.begin(), known.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [code, entry] : known) {
        const SParamInfo* info = FindParam(code);
        if (!info->writePrefix || code == PT_TLK || !ValueInModuleRange(code, entry->value)) continue;
        set.values.push_back(SCmdResult{code, {entry->value}});
        set.lines.push_back(entry->line);
    }
    return set;
}
