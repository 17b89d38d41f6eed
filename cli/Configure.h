#pragma once

#include "CmdResult.h"
#include "ConfigFile.h"
#include "Session.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// What the single-port commands and the provision slots share: differences between a parameter
// set and a module, the write with its verify, and what an outcome means for the exit code.

struct SDifference {
    int code;
    std::string module; // "" when the module gave no value
    std::string file;
};

// The values of the set that a write would change on the module (the parameter-set model's rule:
// line ends trimmed, letter case ignored, no node address for a coordinator), by code.
std::vector<SDifference> Differences(const std::vector<SCmdResult>& set, const std::map<int, std::string>& module);

// Value records of read values in the order of an exported file (the link key only when asked;
// a coordinator's node address never, as the network page leaves it out).
std::vector<SCmdItem> ExportRecords(const std::map<int, std::string>& values, bool withLinkKey);

// Value records of a parameter set in the order of an exported file: the order in which the
// window's pages hand their values to a save (the node type before the node address).
std::vector<SCmdItem> SetRecords(const std::vector<SCmdResult>& set);

struct SWriteReport {
    EOutcome outcome = OUT_OK;
    std::vector<SDifference> written;    // what was to be written
    std::vector<std::string> problems;   // refused values and verify mismatches, as messages
    std::map<int, std::string> after;    // the values read back
};

// The codes of diffs.
std::vector<int> DifferingCodes(const std::vector<SDifference>& diffs);

// Writes the differences of the file's set against before (the module's values just read),
// saves, reads back and checks every written value. A differing value the pages do not offer is
// a problem and nothing is written. node: a remote module instead of the local one.
SWriteReport WriteAndVerify(CSession& session, const SParamSet& file, const std::map<int, std::string>& before,
                            std::optional<uint16_t> node);
// The same for a set that is no file of its own (a recipe's set with the unit's values).
SWriteReport WriteAndVerify(CSession& session, const std::vector<SCmdResult>& set,
                            const std::map<int, std::string>& before, std::optional<uint16_t> node);

// The exit code of an outcome, and the message that goes with it ("" for OUT_OK).
int ExitCodeOf(EOutcome outcome);
std::string OutcomeMessage(EOutcome outcome, const CSession& session);
// No answer from the module: the port, its device and line settings, and the likely causes
// (line settings, another reader with its PID, a module waiting in its boot loader).
std::string NoAnswerMessage(const CSession& session);
// "115200 8N1".
std::string LineSettingsText(const SPortOptions& line);
