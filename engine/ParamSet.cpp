/*
 * Builds parameter sets from module replies, file results or records, and applies the value rules:
 * which codes are writable, which go into an export, and how a set compares with a module or a
 * file. WritesOver goes through ExportRecords, so a save writes nothing that an export would leave
 * out.
 */
#include "ParamSet.h"

#include "ConfigFile.h"
#include "ParamCatalogue.h"
#include "ParamValues.h"
#include "TextUtil.h"

CParamSet::CParamSet(std::map<int, std::string> v) : values(std::move(v)) {}

CParamSet CParamSet::FromResults(const std::vector<SCmdResult>& results) {
    CParamSet set;
    for (const SCmdResult& r : results)
        if (!r.values.empty() && !set.Has(r.type)) set.values[r.type] = r.values[0];
    return set;
}

CParamSet CParamSet::FromResults(const CResultList& results) {
    CParamSet set;
    for (int i = 0; i < results.Size(); ++i)
        if (!results[i].values.empty() && !set.Has(results[i].type)) set.values[results[i].type] = results[i].values[0];
    return set;
}

CParamSet CParamSet::FromRecords(const std::vector<SCmdItem>& records) {
    CParamSet set;
    for (const SCmdItem& r : records)
        if (!set.Has(r.type)) set.values[r.type] = r.Text();
    return set;
}

std::string CParamSet::Value(int code) const {
    const auto it = values.find(code);
    return it == values.end() ? std::string() : TrimLineEnds(it->second);
}

bool CParamSet::Writable(int code) {
    const SParamInfo* info = FindParam(code);
    return info && info->writePrefix && code >= PT_IPR && code <= PT_TLK;
}

bool CParamSet::PinModeHasInterval(int mode) {
    return mode == 1 || mode == 2 || mode == 5; // ADC, digital in, pulse counting
}

std::vector<SCmdItem> CParamSet::ExportRecords(bool withLinkKey) const {
    std::vector<SCmdItem> out;
    const bool coordinator = Coordinator();
    for (int code : ExportKeyOrder()) {
        // Only values the set holds are exported, in export key order; the link key only when
        // asked, and no node address when this set's node type is coordinator.
        if ((code == PT_TLK && !withLinkKey) || (code == PT_NID && coordinator) || !Writable(code)) continue;
        const auto it = values.find(code);
        if (it != values.end()) out.push_back(MakeValueRecord(code, it->second));
    }
    return out;
}

std::vector<SParamDifference> CParamSet::WritesOver(const CParamSet& module, bool withLinkKey) const {
    CParamSet effective = *this;
    // The module's node type is borrowed so that the coordinator rule still holds when this set
    // has none: a module answering TYP 0 keeps this set's NID out of the writes. The borrowed TYP
    // itself is skipped below, so it is never written.
    if (!Has(PT_TYP) && module.Has(PT_TYP)) effective.Set(PT_TYP, module.Value(PT_TYP));
    std::vector<SParamDifference> out;
    for (const SCmdItem& r : effective.ExportRecords(withLinkKey)) {
        if (r.type == PT_TYP && !Has(PT_TYP)) continue; // borrowed for the rule only
        const std::string want = TrimLineEnds(r.Text());
        const std::string have = module.Value(r.type);
        // A value the module lacks always becomes a write with an empty before; otherwise case is
        // ignored, so a key read as "ab…" and held as "AB…" is no write.
        if (!module.Has(r.type) || !EqualsNoCase(have, want)) out.push_back({r.type, have, want});
    }
    return out;
}

std::vector<SParamDifference> CParamSet::DiffersFromFile(const std::vector<SCmdResult>& file) const {
    std::vector<SParamDifference> out;
    for (const SCmdResult& r : file) {
        if (r.values.empty() || !Writable(r.type)) continue;
        const auto it = values.find(r.type);
        if (it != values.end() && SameParamValue(r.values[0], it->second)) continue;
        // A file value this set lacks is reported with an empty before; both sides are trimmed of
        // line ends.
        out.push_back({r.type, it == values.end() ? std::string() : TrimLineEnds(it->second), TrimLineEnds(r.values[0])});
    }
    return out;
}

bool CParamSet::InModuleRange(int code, const std::string& value) {
    return ValueInModuleRange(code, value);
}

bool CParamSet::Offered(int code, const std::string& value) {
    return ValueAccepted(code, value);
}
