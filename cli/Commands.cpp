// The single-port subcommands: one session on the one --port.
#include "Commands.h"

#include "CliTexts.h"
#include "ConfigFile.h"
#include "Configure.h"
#include "ExitCodes.h"
#include "Json.h"
#include "Messages.h"
#include "Output.h"
#include "ParamCatalogue.h"
#include "Reporter.h"
#include "TextUtil.h"
#include "Texts.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

// Opens the one port of a single-port command; nullptr (message shown) when it cannot.
std::unique_ptr<CSession> OpenSession(const SCliOptions& o, CReporter& reporter, int& exitCode) {
    // An empty list means neither --port nor CALYRA_PORT supplied one, since ParseCommandLine has
    // already tried the environment. Two or more ports are a usage error as well.
    if (o.ports.size() != 1) {
        reporter.Error(o.ports.empty() ? "no --port given and CALYRA_PORT is not set (see calyra-cli " + o.command + " --help)"
                                       : "this command takes one --port");
        exitCode = EXIT_USAGE;
        return nullptr;
    }
    // The port goes into a copy of the line settings, so o itself never changes.
    SPortOptions line = o.line;
    line.port = o.ports[0];
    auto session = std::make_unique<CSession>(line, reporter, STimings());
    std::string error;
    // An open failure is a port error (EXIT_PORT), kept apart from the usage errors above.
    if (!session->Open(error)) {
        reporter.Error(error);
        exitCode = EXIT_PORT;
        return nullptr;
    }
    return session;
}

// The outcome's message, and its exit code.
int Finish(EOutcome outcome, const CSession& session, CReporter& reporter) {
    // Only outcomes that OutcomeMessage gives text for (no answer, port gone, interrupted) print a
    // message here. For OK and FAILED the callers report the details themselves.
    const std::string message = OutcomeMessage(outcome, session);
    if (!message.empty()) reporter.Error(message);
    return ExitCodeOf(outcome);
}

// The parameter set of a write or diff, its problems shown; false on a fatal one.
bool LoadSet(const std::string& path, CReporter& reporter, SParamSet& set) {
    // Fatal problems are shown as errors and the rest as notes. The result is set.Ok(), not
    // whether anything was shown.
    set = ReadParamSet(path);
    for (const SParamSetProblem& p : set.problems) {
        if (p.fatal)
            reporter.Error(p.text);
        else
            reporter.Note(p.text);
    }
    return set.Ok();
}

namespace {


// The status line of every parameter the latest read did not give.
void ReportMissing(const CSession& session, CReporter& reporter) {
    // One error line for each parameter code the session's latest read did not deliver; the
    // parameter's caption stands between texts 227 and 255.
    for (int code : session.MissingReads())
        reporter.Error(Text(227) + ParamCaption(code) + Text(255));
}



// Plain output is the config-file text of the exported records. JSON output is one object with
// port, device, the versions when present, the MAC when PT_MID was read, and the parameters keyed
// by mnemonic. withLinkKey is true for a local read and false for a node.
void PrintValues(const SCliOptions& o, const CSession& session, const std::map<int, std::string>& values,
                 bool withLinkKey) {
    const std::vector<SCmdItem> records = ExportRecords(values, withLinkKey);
    if (!o.json) {
        PrintResult(ConfigFileText(records));
        return;
    }
    std::string out = "{\"port\":" + JsonString(session.PortName()) + ",\"device\":" + JsonString(session.DevicePath());
    // A version appears only when non-empty, with its line ends trimmed.
    if (!session.SoftVersion().empty()) out += ",\"softVersion\":" + JsonString(TrimLineEnds(session.SoftVersion()));
    if (!session.BootVersion().empty()) out += ",\"bootVersion\":" + JsonString(TrimLineEnds(session.BootVersion()));
    if (values.count(PT_MID)) out += ",\"mac\":" + JsonString(values.at(PT_MID));
    out += ",\"parameters\":{";
    bool first = true;
    for (const SCmdItem& r : records) {
        // first keeps commas between members only, never before the first one.
        out += (first ? "" : ",") + JsonString(FindParam(r.type)->mnemonic) + ":" + JsonParamValue(r.type, r.Text());
        first = false;
    }
    PrintResult(out + "}}\n");
}

void PrintDifferences(const SCliOptions& o, const std::vector<SDifference>& diffs) {
    if (o.json) {
        std::string out = "[";
        for (size_t i = 0; i < diffs.size(); ++i) {
            const SDifference& d = diffs[i];
            // A value the module did not give is null, not an empty text.
            out += std::string(i ? "," : "") + "{\"key\":" + JsonString(FindParam(d.code)->mnemonic) +
                   ",\"module\":" + (d.module.empty() ? "null" : JsonParamValue(d.code, d.module)) +
                   ",\"file\":" + JsonParamValue(d.code, d.file) + "}";
        }
        PrintResult(out + "]\n");
        return;
    }
    std::string out;
    for (const SDifference& d : diffs)
        out += std::string(FindParam(d.code)->mnemonic) + "=" + d.module + " -> " + d.file + "\n";
    PrintResult(out);
}

// A node address: decimal, or hexadecimal with 0x.
bool NodeAddress(const std::string& text, uint16_t& node) {
    char* end = nullptr;
    // rfind(prefix, 0) == 0 is a prefix test, so base 16 is used only with 0x or 0X. Example:
    // "0x1F" gives 31, "31" gives 31, and "1F" fails at 'F'.
    const long v = std::strtol(text.c_str(), &end, text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0 ? 16 : 10);
    // An overflow saturates to LONG_MAX, which the range check also rejects.
    if (text.empty() || *end || v < 0 || v > 65535) return false;
    node = static_cast<uint16_t>(v);
    return true;
}

// diff and write of a set against the local module or a node.
int DiffOrWrite(const SCliOptions& o, CReporter& reporter, const std::string& path, bool write,
                std::optional<uint16_t> node) {
    // The set is loaded before the port is opened, so a broken file fails with EXIT_USAGE before
    // the module is touched. The module's current values are read next, then compared, and only
    // then printed (diff) or written.
    SParamSet set;
    if (!LoadSet(path, reporter, set)) return EXIT_USAGE;
    int exitCode = EXIT_OK;
    auto session = OpenSession(o, reporter, exitCode);
    if (!session) return exitCode;
    std::map<int, std::string> before;
    const EOutcome read = node ? session->RemoteRead(*node, before) : session->Read(before);
    if (read != OUT_OK) {
        // For a node, a failed read that returned nothing means the node never answered. It is
        // reported as a silent node with EXIT_NO_ANSWER, not as a list of missing parameters.
        if (node && read == OUT_FAILED && before.empty()) {
            reporter.Error(TextPrintf(TXT_NODE_SILENT, std::to_string(*node).c_str()));
            return EXIT_NO_ANSWER;
        }
        // A partial local read lists what is missing; Finish then turns FAILED into its exit code.
        if (read == OUT_FAILED) ReportMissing(*session, reporter);
        return Finish(read, *session, reporter);
    }
    const std::vector<SDifference> diffs = Differences(set.values, before);
    // Only what a write would change is checked: a value the module holds is never an error.
    const std::vector<SParamSetProblem> notOffered = set.NotOffered(DifferingCodes(diffs));
    for (const SParamSetProblem& p : notOffered)
        reporter.Error(p.text);
    // Any value the set may not offer stops the command before anything is written.
    if (!notOffered.empty()) return EXIT_USAGE;
    if (!write) {
        PrintDifferences(o, diffs);
        reporter.Note(TextPrintf(TXT_DIFFERENCES, int(diffs.size())));
        // diff exits with EXIT_REFUSED whenever a difference exists, so a script can tell whether
        // a write would change something.
        return diffs.empty() ? EXIT_OK : EXIT_REFUSED;
    }
    // Writes the differences, reads them back and gathers each refusal or mismatch as text in
    // report.problems.
    const SWriteReport report = WriteAndVerify(*session, set, before, node);
    for (const std::string& p : report.problems)
        reporter.Error(p);
    // "written" lists the mnemonics of the values sent; "verified" is true only when the outcome
    // is OK.
    if (o.json) {
        std::string out = "{\"written\":[";
        for (size_t i = 0; i < report.written.size(); ++i)
            out += std::string(i ? "," : "") + JsonString(FindParam(report.written[i].code)->mnemonic);
        out += "],\"problems\":[";
        for (size_t i = 0; i < report.problems.size(); ++i)
            out += std::string(i ? "," : "") + JsonString(report.problems[i]);
        PrintResult(out + "],\"verified\":" + (report.outcome == OUT_OK ? "true" : "false") + "}\n");
    }
    // Broken off before the save: what the module now holds, and that it is not kept.
    if ((report.outcome == OUT_INTERRUPTED || report.outcome == OUT_PORT_GONE) && !node &&
        !session->UnsavedWrites().empty()) {
        // Pairs each code the session still holds unsaved with the value written for it. Example:
        // "KEY=19200, KEY2=8". This applies to the local module only, since node must be absent.
        std::string held;
        for (int code : session->UnsavedWrites())
            for (const SDifference& d : report.written)
                if (d.code == code) held += (held.empty() ? "" : ", ") + std::string(FindParam(code)->mnemonic) + "=" + d.file;
        reporter.Error(TextPrintf(TXT_WRITE_NOT_SAVED, held.c_str()));
    }
    // A success note appears only on OK: "no differences" when nothing was written, otherwise the
    // count written.
    if (report.outcome == OUT_OK)
        reporter.Note(report.written.empty() ? Text(TXT_NO_DIFFERENCES)
                                             : TextPrintf(TXT_WRITE_VERIFIED, int(report.written.size())));
    return Finish(report.outcome, *session, reporter);
}

} // namespace

// Values are printed on OK and also on a partial read (FAILED), after the missing-parameter lines,
// so what did come back is still shown.
int RunRead(const SCliOptions& o, CReporter& reporter) {
    int exitCode = EXIT_OK;
    auto session = OpenSession(o, reporter, exitCode);
    if (!session) return exitCode;
    std::map<int, std::string> values;
    const EOutcome outcome = session->Read(values);
    if (outcome == OUT_FAILED) ReportMissing(*session, reporter);
    if (outcome == OUT_OK || outcome == OUT_FAILED) PrintValues(o, *session, values, true);
    return Finish(outcome, *session, reporter);
}

// Exactly one word, the path of the parameter set; with no node given the target is the local
// module.
int RunDiffOrWrite(const SCliOptions& o, CReporter& reporter, bool write) {
    if (o.words.size() != 1) {
        reporter.Error(std::string(write ? "write" : "diff") + " takes one parameter set FILE");
        return EXIT_USAGE;
    }
    return DiffOrWrite(o, reporter, o.words[0], write, std::nullopt);
}

// code is a parameter code. Its catalogue entry supplies the success caption and the failure text.
int RunCommand(const SCliOptions& o, CReporter& reporter, int code) {
    int exitCode = EXIT_OK;
    auto session = OpenSession(o, reporter, exitCode);
    if (!session) return exitCode;
    const EOutcome outcome = session->Command(code);
    if (outcome == OUT_FAILED) reporter.Error(Text(FindParam(code)->failTextId));
    else if (outcome == OUT_OK) reporter.Note(Text(FindParam(code)->captionId));
    if (outcome == OUT_OK && o.json)
        PrintResult("{\"port\":" + JsonString(session->PortName()) + ",\"device\":" +
                    JsonString(session->DevicePath()) + ",\"command\":" + JsonString(o.command) + ",\"done\":true}\n");
    return Finish(outcome, *session, reporter);
}

// o.searchMs comes from --wait, or its default when --wait is absent.
int RunSearch(const SCliOptions& o, CReporter& reporter) {
    int exitCode = EXIT_OK;
    auto session = OpenSession(o, reporter, exitCode);
    if (!session) return exitCode;
    std::vector<SNode> nodes;
    const EOutcome outcome = session->Search(nodes, 1000, o.searchMs);
    // With --json a failed search is the error object, not an empty list.
    const bool jsonError = o.json && outcome != OUT_OK && nodes.empty();
    // The node fields go out through JsonNumberOrString; the MAC is always a JSON string.
    if (o.json && !jsonError) {
        std::string out = "[";
        for (size_t i = 0; i < nodes.size(); ++i)
            out += std::string(i ? "," : "") + "{\"address\":" + JsonNumberOrString(nodes[i].address) +
                   ",\"mac\":" + JsonString(nodes[i].mac) + ",\"type\":" + JsonNumberOrString(nodes[i].nodeType) +
                   ",\"status\":" + JsonNumberOrString(nodes[i].status) + "}";
        PrintResult(out + "]\n");
    } else if (!o.json) {
        // Each row is padded into fixed columns; snprintf cuts any row longer than 255 characters.
        char line[256];
        std::snprintf(line, sizeof line, "%-8s %-18s %-5s %s\n", "ADDRESS", "MAC", "TYPE", "STATUS");
        std::string out = line;
        for (const SNode& n : nodes) {
            std::snprintf(line, sizeof line, "%-8s %-18s %-5s %s\n", n.address.c_str(), n.mac.c_str(),
                          n.nodeType.c_str(), n.status.c_str());
            out += line;
        }
        PrintResult(out);
    }
    // The count note is shown even when the search failed, before Finish adds the outcome's
    // message.
    reporter.Note(TextPrintf(TXT_SEARCH_FOUND, int(nodes.size())));
    return Finish(outcome, *session, reporter);
}

// The first word is the node address and the second the action. diff and write hand over to
// DiffOrWrite with the node; every other action needs exactly two words.
int RunRemote(const SCliOptions& o, CReporter& reporter) {
    uint16_t node = 0;
    if (o.words.size() < 2 || !NodeAddress(o.words[0], node)) {
        reporter.Error("remote takes NODE (0 to 65535, or 0x hex) and read, write FILE, restart or factory");
        return EXIT_USAGE;
    }
    const std::string& action = o.words[1];
    if (action == "write" || action == "diff") {
        if (o.words.size() != 3) {
            reporter.Error("remote NODE " + action + " takes one parameter set FILE");
            return EXIT_USAGE;
        }
        return DiffOrWrite(o, reporter, o.words[2], action == "write", node);
    }
    if (o.words.size() != 2 || (action != "read" && action != "restart" && action != "factory")) {
        reporter.Error("unknown remote action \"" + action + "\" (read, diff FILE, write FILE, restart, factory)");
        return EXIT_USAGE;
    }
    int exitCode = EXIT_OK;
    auto session = OpenSession(o, reporter, exitCode);
    if (!session) return exitCode;
    // A partial node read is still printed, without the link key. Only a read that returned
    // nothing is treated as a silent node.
    if (action == "read") {
        std::map<int, std::string> values;
        const EOutcome outcome = session->RemoteRead(node, values);
        if (outcome == OUT_FAILED && !values.empty()) ReportMissing(*session, reporter);
        if (outcome == OUT_OK || (outcome == OUT_FAILED && !values.empty())) PrintValues(o, *session, values, false);
        if (outcome == OUT_FAILED && values.empty()) {
            reporter.Error(TextPrintf(TXT_NODE_SILENT, o.words[0].c_str()));
            return EXIT_NO_ANSWER;
        }
        return Finish(outcome, *session, reporter);
    }
    // code only selects the catalogue entry whose caption serves as the success note: PT_FAC for
    // factory, PT_SRS for restart.
    const int code = action == "factory" ? PT_FAC : PT_SRS;
    const EOutcome outcome = session->RemoteCommand(node, action == "factory" ? NA_FACTORY : NA_RESTART);
    // For a node command, any FAILED is reported as a silent node with EXIT_NO_ANSWER.
    if (outcome == OUT_FAILED) {
        reporter.Error(TextPrintf(TXT_NODE_SILENT, o.words[0].c_str()));
        return EXIT_NO_ANSWER;
    }
    if (outcome == OUT_OK) reporter.Note(Text(FindParam(code)->captionId));
    if (outcome == OUT_OK && o.json)
        PrintResult("{\"port\":" + JsonString(session->PortName()) + ",\"node\":" + std::to_string(node) +
                    ",\"command\":" + JsonString(action) + ",\"done\":true}\n");
    return Finish(outcome, *session, reporter);
}

// The payload is built and checked before the port is opened, so a text that is too long or bad
// hex fails with EXIT_USAGE and no port is touched.
int RunSend(const SCliOptions& o, CReporter& reporter) {
    if (o.words.size() != 1) {
        reporter.Error("send takes one command TEXT (or --hex HEX)");
        return EXIT_USAGE;
    }
    const SCommandPayload payload = BuildCommandPayload(o.words[0], o.hex, true);
    if (payload.status == SCommandPayload::PAYLOAD_TOO_LONG) {
        reporter.Error(TextPrintf(TXT_COMMAND_TOO_LONG, payload.limit));
        return EXIT_USAGE;
    }
    if (payload.status == SCommandPayload::PAYLOAD_HEX_INVALID) {
        reporter.Error(Text(TXT_HEX_INVALID));
        return EXIT_USAGE;
    }
    int exitCode = EXIT_OK;
    auto session = OpenSession(o, reporter, exitCode);
    if (!session) return exitCode;
    std::string reply;
    // The flag passed is true only when neither --no-enter nor --hex was given.
    const EOutcome outcome = session->Send(payload, !o.noEnter && !o.hex, o.waitMs, reply);
    if (o.json) {
        // Nothing back is the error object.
        if (outcome == OUT_OK || !reply.empty())
            PrintResult("{\"reply\":" + JsonString(reply) + ",\"hex\":" +
                        JsonString(BytesToHex(reply.data(), int(reply.size()), true)) + "}\n");
    } else if (o.hex) {
        // With --hex the reply is always printed as hex, so an empty reply gives just a newline.
        PrintResult(BytesToHex(reply.data(), int(reply.size()), true) + "\n");
    } else if (!reply.empty()) {
        // Plain output is the raw reply, printed only when something came back.
        PrintResult(reply);
    }
    return Finish(outcome, *session, reporter);
}
