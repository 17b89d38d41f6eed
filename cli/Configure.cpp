/*
 * Compares a parameter set with the values read from a module, writes the differences and verifies
 * them by reading back. It also turns session outcomes into exit codes and operator messages.
 * Differences and WriteAndVerify both rely on CParamSet's WritesOver against the module's values,
 * so diff reports the codes a write would send. The read-back replaces report.after, and any
 * written value that does not match it afterwards becomes a problem that makes the outcome FAILED.
 */
#include "Configure.h"

#include "CliTexts.h"
#include "ConfigFile.h"
#include "ExitCodes.h"
#include "Messages.h"
#include "ParamSet.h"
#include "PortDoctor.h"
#include "ParamCatalogue.h"
#include "TextUtil.h"
#include "Texts.h"

#include <algorithm>

std::vector<SDifference> Differences(const std::vector<SCmdResult>& set, const std::map<int, std::string>& module) {
    std::vector<SParamDifference> diffs = CParamSet::FromResults(set).WritesOver(CParamSet(module), true);
    // Shown in the order of the codes, as the file's keys are read.
    std::stable_sort(diffs.begin(), diffs.end(), [](const auto& a, const auto& b) { return a.code < b.code; });
    std::vector<SDifference> out;
    for (const SParamDifference& d : diffs)
        out.push_back({d.code, d.before, d.now});
    return out;
}

std::vector<SCmdItem> ExportRecords(const std::map<int, std::string>& values, bool withLinkKey) {
    return CParamSet(values).ExportRecords(withLinkKey);
}

std::vector<SCmdItem> SetRecords(const std::vector<SCmdResult>& set) {
    return CParamSet::FromResults(set).ExportRecords(true);
}

std::vector<int> DifferingCodes(const std::vector<SDifference>& diffs) {
    std::vector<int> codes;
    for (const SDifference& d : diffs)
        codes.push_back(d.code);
    return codes;
}

SWriteReport WriteAndVerify(CSession& session, const std::vector<SCmdResult>& set,
                            const std::map<int, std::string>& before, std::optional<uint16_t> node) {
    // Wraps raw results as a parameter set whose line numbers are all 0.
    SParamSet file;
    file.values = set;
    file.lines.assign(set.size(), 0);
    return WriteAndVerify(session, file, before, node);
}

SWriteReport WriteAndVerify(CSession& session, const SParamSet& file, const std::map<int, std::string>& before,
                            std::optional<uint16_t> node) {
    SWriteReport report;
    const std::vector<SCmdItem> records = SetRecords(file.values);
    // The writes are computed from the exported records against the values read before.
    const std::vector<SParamDifference> writes = CParamSet::FromRecords(records).WritesOver(CParamSet(before), true);
    for (const SParamDifference& d : writes)
        report.written.push_back({d.code, d.before, d.now});
    // after starts as before, so the report holds the module's last known values even when nothing
    // is written.
    report.after = before;
    // With nothing to write, it returns without calling the session.
    if (report.written.empty()) return report;
    // A value the pages do not offer is written only where the module already holds it: never.
    for (const SParamSetProblem& p : file.NotOffered(DifferingCodes(report.written)))
        report.problems.push_back(p.text);
    if (!report.problems.empty()) {
        report.outcome = OUT_FAILED;
        return report;
    }
    std::vector<int> refused;
    report.outcome = node ? session.RemoteWrite(*node, records, refused) : session.Write(records, refused);
    // Only OK and FAILED (some values refused) go on to the read-back; any other outcome returns
    // at once.
    if (report.outcome != OUT_OK && report.outcome != OUT_FAILED) return report;
    const EOutcome readBack = node ? session.RemoteRead(*node, report.after) : session.Read(report.after);
    if (readBack != OUT_OK && readBack != OUT_FAILED) {
        report.outcome = readBack;
        return report;
    }
    for (const SDifference& d : report.written) {
        const auto it = report.after.find(d.code);
        // A code missing from the read-back compares as "". The comparison ignores case after
        // trimming line ends, so a module value "abc\r\n" matches a file value "ABC".
        const std::string now = it == report.after.end() ? std::string() : TrimLineEnds(it->second);
        if (EqualsNoCase(now, d.file)) continue;
        const char* key = FindParam(d.code)->mnemonic;
        // A value the module refused during the write is reported as refused; any other mismatch
        // is reported with both values.
        if (std::find(refused.begin(), refused.end(), d.code) != refused.end())
            report.problems.push_back(TextPrintf(TXT_VALUE_REFUSED, key, d.file.c_str()));
        else
            report.problems.push_back(TextPrintf(TXT_VERIFY_MISMATCH, key, now.c_str(), d.file.c_str()));
    }
    // Any problem, a partly refused write or a partial read-back all end as FAILED.
    if (!report.problems.empty() || report.outcome == OUT_FAILED || readBack == OUT_FAILED)
        report.outcome = OUT_FAILED;
    return report;
}

int ExitCodeOf(EOutcome outcome) {
    switch (outcome) {
    case OUT_OK: return EXIT_OK;
    case OUT_FAILED: return EXIT_REFUSED;
    case OUT_NO_ANSWER: return EXIT_NO_ANSWER;
    case OUT_PORT_GONE: return EXIT_PORT;
    case OUT_INTERRUPTED: return EXIT_INTERRUPTED;
    }
    // Reached for a value that matches no case above.
    return EXIT_REFUSED;
}

std::string LineSettingsText(const SPortOptions& line) {
    // Indexed by the values Parity (0..4) and StopBits (0..2) store; the % keeps each index inside
    // its table. Example: 9600 baud, 8 data bits, parity 0, stop bits 0 give "9600 8N1".
    static const char kParity[] = "NOEMS";
    static const char* const kStop[] = {"1", "1.5", "2"};
    return std::to_string(line.baudRate) + " " + std::to_string(line.dataBits) + kParity[line.parity % 5] +
           kStop[line.stopBits % 3];
}

std::string NoAnswerMessage(const CSession& session) {
    // Anything found holding the device is listed after ": "; when nothing is found, that part is
    // empty.
    const std::vector<SPortHolder> holders = FindPortHolders(session.DevicePath());
    const std::string others = holders.empty() ? std::string() : ": " + HolderList(holders);
    return TextPrintf(TXT_NO_ANSWER_CAUSES, session.PortName().c_str(), session.DevicePath().c_str(),
                      LineSettingsText(session.Options()).c_str(), others.c_str(), session.PortName().c_str());
}

std::string OutcomeMessage(EOutcome outcome, const CSession& session) {
    switch (outcome) {
    case OUT_NO_ANSWER: return NoAnswerMessage(session);
    case OUT_PORT_GONE: return TextPrintf(TXT_PORT_VANISHED, session.DevicePath().c_str());
    case OUT_INTERRUPTED: return Text(TXT_INTERRUPTED);
    default: return {};
    }
}
