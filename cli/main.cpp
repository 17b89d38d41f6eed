// calyra-cli: the configuration engine for scripts and production stations.
#include "CalyraVersion.h"
#include "CliOptions.h"
#include "Commands.h"
#include "ExitCodes.h"
#include "Find.h"
#include "Help.h"
#include "Json.h"
#include "Output.h"
#include "ParamCatalogue.h"
#include "Reporter.h"
#include "Session.h"

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {
// Installed for SIGINT and SIGTERM by main; it only sets g_interrupted and returns, so the process
// goes on running after the signal.
void OnInterrupt(int) {
    g_interrupted = true;
}
} // namespace

namespace {
// Maps the command word to its runner: diff and write share one runner that is told by its flag
// whether to write, and restart and factory share RunCommand with their parameter. A word that
// matches none gives EXIT_USAGE.
int RunCommandOf(const SCliOptions& o, CReporter& reporter) {
    const std::string& c = o.command;
    if (c == "ports") return RunPorts(o, reporter);
    if (c == "find") return RunFind(o, reporter);
    if (c == "read") return RunRead(o, reporter);
    if (c == "diff") return RunDiffOrWrite(o, reporter, false);
    if (c == "write") return RunDiffOrWrite(o, reporter, true);
    if (c == "restart") return RunCommand(o, reporter, PT_SRS);
    if (c == "factory") return RunCommand(o, reporter, PT_FAC);
    if (c == "search") return RunSearch(o, reporter);
    if (c == "remote") return RunRemote(o, reporter);
    if (c == "flash") return RunFlash(o, reporter);
    if (c == "send") return RunSend(o, reporter);
    if (c == "provision") return RunProvision(o, reporter);
    if (c == "records") return RunRecords(o, reporter);
    if (c == "fleet") return RunFleet(o, reporter);
    return EXIT_USAGE;
}

// With --json a failure is a JSON object on standard output too, so a program reading the
// output learns why (the exit code stays the command's).
std::string JsonError(const std::vector<std::string>& messages, int exitCode) {
    // The messages are joined by newlines into one error text, so {"a","b"} with code 3 gives an
    // error of a, newline, b and an exitCode of 3.
    std::string text;
    for (const std::string& m : messages)
        text += (text.empty() ? "" : "\n") + m;
    return "{\"error\":" + JsonString(text) + ",\"exitCode\":" + std::to_string(exitCode) + "}\n";
}

// A usage error before the reporter exists: on standard error, and as JSON with --json.
int UsageError(const std::string& text, bool json) {
    std::fprintf(stderr, "calyra-cli: %s\n(see calyra-cli --help)\n", text.c_str());
    if (json) PrintResult(JsonError({text}, EXIT_USAGE));
    // The flush's own error is dropped because the exit code is already EXIT_USAGE.
    std::string ignored;
    FlushResult(ignored);
    return EXIT_USAGE;
}

// The result reached standard output, or the command fails: a result lost on a full disk is
// no success.
int Finished(int code, CReporter& reporter) {
    std::string error;
    if (FlushResult(error)) return code;
    reporter.Error("the result could not be written to standard output: " + error);
    // Only a success turns into EXIT_OUTPUT; a command that already failed keeps its own code.
    return code == EXIT_OK ? EXIT_OUTPUT : code;
}

bool JsonAsked(int argc, char** argv) {
    // Scans the raw arguments because parsing failed and o may not be filled; a --json after -- is
    // a command's word, not the option.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        if (std::strcmp(argv[i], "--json") == 0) return true;
    return false;
}
} // namespace

int main(int argc, char** argv) {
    SCliOptions o;
    std::string error;
    if (!ParseCommandLine(argc, argv, o, error)) return UsageError(error, JsonAsked(argc, argv));
    CReporter reporter(o.quiet, o.verbose);
    if (o.version) {
        PrintResult("calyra-cli " CALYRA_VERSION "\n");
        return Finished(EXIT_OK, reporter);
    }
    if (o.help || o.command.empty() || o.command == "help") {
        // "help read" and "read --help" both give the topic read.
        const std::string topic = o.command == "help" && !o.words.empty() ? o.words[0] : o.command;
        // With no command and no --help, the text is a usage hint on standard error with
        // EXIT_USAGE, not a result.
        if (o.command.empty() && !o.help) {
            std::fputs(HelpText(topic), stderr);
            return EXIT_USAGE;
        }
        PrintResult(HelpText(topic));
        return Finished(EXIT_OK, reporter);
    }
    if (!IsCommand(o.command)) return UsageError("unknown command \"" + o.command + "\"", o.json);
    if (!o.logPath.empty() && !reporter.OpenLog(o.logPath, error)) {
        reporter.Error("cannot open the log file " + o.logPath + ": " + error);
        if (o.json) PrintResult(JsonError(reporter.Errors(), EXIT_USAGE));
        return Finished(EXIT_USAGE, reporter);
    }
    // Handlers are set only once the command is going to run. The zeroed action sets no
    // SA_RESTART, so a blocking call interrupted by the signal returns with EINTR.
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // With SIGPIPE ignored, a reader that went away makes writes fail instead of ending the
    // process, so the failure can reach Finished.
    std::signal(SIGPIPE, SIG_IGN);

    int code = ResolveAutoPort(o, reporter);
    if (code == EXIT_OK) code = RunCommandOf(o, reporter);
    // A command that printed its own result is left as it is; otherwise the errors the reporter
    // gathered become the JSON.
    if (o.json && code != EXIT_OK && !ResultPrinted()) PrintResult(JsonError(reporter.Errors(), code));
    return Finished(code, reporter);
}
