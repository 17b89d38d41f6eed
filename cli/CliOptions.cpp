/*
 * Turns argv into an SCliOptions with getopt_long and a table of long options. Each numeric value
 * is checked against its own range, and the parity and stop-bit names become small indices. Words
 * that are not options are collected in order: the first becomes the command and the rest become
 * its words, which are then checked against a table of word counts per command. Help and version
 * skip that count check. When no port was given and the command talks to a module, CALYRA_PORT
 * supplies one. Every failure returns false with a ready message in error.
 */
#include "CliOptions.h"

#include "TextUtil.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <getopt.h>

namespace {
// Accepts the text only if strtol used all of it, reported no overflow through errno, and the
// value lies in [min, max]; out stays untouched on failure. Example: "12x" stops at 'x', so *end
// is nonzero and it fails; "" fails even though strtol returns 0 for it.
bool Number(const std::string& text, long min, long max, long& out) {
    char* end = nullptr;
    // strtol only sets errno on overflow, so a stale value left by an earlier call would reject a
    // good number.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || errno || v < min || v > max) return false;
    out = v;
    return true;
}

// Matches a whole name case-insensitively, or a single letter against each name's first letter,
// and stores the name's index: none=0, odd=1, even=2, mark=3, space=4. Example: "E" matches "even"
// by its initial and gives 2. LineSettingsText reads the same order through "NOEMS".
bool Parity(const std::string& text, int& out) {
    static const char* kNames[] = {"none", "odd", "even", "mark", "space"};
    for (int i = 0; i < 5; ++i)
        if (EqualsNoCase(text, kNames[i]) || (text.size() == 1 && EqualsNoCase(text, std::string(1, kNames[i][0])))) {
            out = i;
            return true;
        }
    return false;
}

// Stores 0, 1 or 2 for "1", "1.5" or "2", the order kStop uses in LineSettingsText; only these
// exact texts pass, so "2.0" fails.
bool StopBits(const std::string& text, int& out) {
    if (text == "1") out = 0;
    else if (text == "1.5") out = 1;
    else if (text == "2") out = 2;
    else return false;
    return true;
}
} // namespace

namespace {
// Codes start at 256 so they cannot clash with any character code, or with 1, '?' and ':', which
// getopt_long returns for words, unknown options and missing values.
enum ELongOnly : int {
    OPT_JSON = 256, OPT_CSV, OPT_HEX, OPT_NO_RESTART, OPT_NO_ENTER, OPT_RESTORE, OPT_VERSION,
    OPT_DATA_BITS, OPT_PARITY, OPT_STOP_BITS, OPT_TIMEOUT, OPT_RETRIES, OPT_WAIT, OPT_HANDSHAKE_WAIT,
    OPT_UNITS, OPT_POLL, OPT_LOG, OPT_RECORDS, OPT_STATION, OPT_NODES, OPT_SUMMARY,
};

// getopt_long needs the all-null last entry; OptionName skips it through its name test.
const option kOptions[] = {
    {"port", required_argument, nullptr, 'p'},
    {"baud", required_argument, nullptr, 'b'},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OPT_VERSION},
    {"json", no_argument, nullptr, OPT_JSON},
    {"csv", no_argument, nullptr, OPT_CSV},
    {"hex", no_argument, nullptr, OPT_HEX},
    {"no-restart", no_argument, nullptr, OPT_NO_RESTART},
    {"no-enter", no_argument, nullptr, OPT_NO_ENTER},
    {"restore", no_argument, nullptr, OPT_RESTORE},
    {"data-bits", required_argument, nullptr, OPT_DATA_BITS},
    {"parity", required_argument, nullptr, OPT_PARITY},
    {"stop-bits", required_argument, nullptr, OPT_STOP_BITS},
    {"timeout", required_argument, nullptr, OPT_TIMEOUT},
    {"retries", required_argument, nullptr, OPT_RETRIES},
    {"wait", required_argument, nullptr, OPT_WAIT},
    {"handshake-wait", required_argument, nullptr, OPT_HANDSHAKE_WAIT},
    {"units", required_argument, nullptr, OPT_UNITS},
    {"poll", required_argument, nullptr, OPT_POLL},
    {"log", required_argument, nullptr, OPT_LOG},
    {"records", required_argument, nullptr, OPT_RECORDS},
    {"station", required_argument, nullptr, OPT_STATION},
    {"nodes", required_argument, nullptr, OPT_NODES},
    {"summary", no_argument, nullptr, OPT_SUMMARY},
    {nullptr, 0, nullptr, 0},
};

// How many words (after the command) each command takes.
struct SArity {
    const char* command;
    // Inclusive bounds on the count of words after the command.
    size_t min, max;
    const char* words; // for the message
};
// A command that is not listed here gets no count check in ParseCommandLine.
const SArity kArity[] = {
    {"ports", 0, 0, ""},          {"read", 0, 0, ""},           {"diff", 1, 1, "FILE"},
    {"write", 1, 1, "FILE"},      {"restart", 0, 0, ""},        {"factory", 0, 0, ""},
    {"search", 0, 0, ""},         {"remote", 2, 3, "NODE ACTION [FILE]"},
    {"flash", 1, 1, "IMAGE"},     {"send", 1, 1, "TEXT"},       {"provision", 1, 1, "RECIPE"},
    {"records", 0, 0, ""},        {"help", 0, 1, "[COMMAND]"},
    {"fleet", 1, 2, "ACTION [FILE]"}, {"find", 0, 0, ""},
};

// The option's name for messages: its long name (every option has one).
std::string OptionName(int code) {
    // Example: code 'p' finds "port" and gives "--port". A code with no entry here, such as 'V',
    // falls back to "-V".
    for (const option& o : kOptions)
        if (o.name && o.val == code) return std::string("--") + o.name;
    return std::string("-") + char(code);
}
} // namespace

// An empty command (no words at all) is false, so CALYRA_PORT is not read when there is no
// command.
bool TakesPort(const std::string& command) {
    return command != "ports" && command != "find" && command != "records" && command != "help" &&
           !command.empty();
}

bool ParseCommandLine(int argc, char** argv, SCliOptions& o, std::string& error) {
    std::vector<std::string> words;
    // Under glibc, zero rather than 1 makes getopt reinitialise fully, so a second call does not
    // reuse state from an earlier scan.
    optind = 0; // a full new scan
    opterr = 0; // the messages are ours
    for (;;) {
        // "-": words come back in order as code 1, so options stand anywhere even under
        // POSIXLY_CORRECT; ":": a missing value is told apart from an unknown option.
        const int c = getopt_long(argc, argv, "-:p:b:qvhV", kOptions, nullptr);
        // -1 comes at the end of the options or at "--"; whatever remains from optind on is
        // appended to words below.
        if (c == -1) break;
        // optarg is null for options without a value, so value is then "".
        const std::string value = optarg ? optarg : "";
        // For ':' the option that lacks its value is in optopt, so the message names that option
        // and not ':'.
        const std::string name = OptionName(c == ':' ? optopt : c);
        long n = 0;
        // Example: "--baud 9600x" sets error to: bad value for --baud: "9600x" (50 to 4000000). n
        // is assigned only when the check passes.
        const auto number = [&](long min, long max) {
            if (Number(value, min, max, n)) return true;
            error = "bad value for " + name + ": \"" + value + "\" (" + std::to_string(min) + " to " +
                    std::to_string(max) + ")";
            return false;
        };
        switch (c) {
        case '?': {
            // An unknown long option leaves optopt 0 and stands just before optind.
            const std::string written = argv[optind - 1];
            // A short option such as "-x" gives "unknown option -x"; a long one is cut at '=', so
            // "--colour=red" gives "unknown option --colour".
            error = "unknown option " + (optopt ? std::string("-") + char(optopt) : written.substr(0, written.find('=')));
            return false;
        }
        case ':':
            error = "missing value for " + name;
            return false;
        // With "-" in the optstring, every non-option word arrives here as code 1 with the word in
        // optarg.
        case 1: words.push_back(value); break;
        // Each --port is appended; single-port commands later demand exactly one.
        case 'p': o.ports.push_back(value); break;
        case 'b':
            if (!number(50, 4000000)) return false;
            o.line.baudRate = unsigned(n);
            break;
        case 'q': o.quiet = true; break;
        case 'v': o.verbose = true; break;
        case 'h': o.help = true; break;
        case 'V':
        case OPT_VERSION: o.version = true; break;
        case OPT_JSON: o.json = true; break;
        case OPT_CSV: o.csv = true; break;
        case OPT_HEX: o.hex = true; break;
        case OPT_NO_RESTART: o.noRestart = true; break;
        case OPT_NO_ENTER: o.noEnter = true; break;
        case OPT_RESTORE: o.line.restore = true; break;
        case OPT_DATA_BITS:
            if (!number(5, 8)) return false;
            o.line.dataBits = int(n);
            break;
        case OPT_PARITY:
            if (!Parity(value, o.line.parity)) {
                error = "bad value for --parity: \"" + value + "\" (none, odd, even, mark or space)";
                return false;
            }
            break;
        case OPT_STOP_BITS:
            if (!StopBits(value, o.line.stopBits)) {
                error = "bad value for --stop-bits: \"" + value + "\" (1, 1.5 or 2)";
                return false;
            }
            break;
        case OPT_TIMEOUT:
            if (!number(10, 600000)) return false;
            o.line.replyMs = int(n);
            break;
        case OPT_RETRIES:
            if (!number(0, 100)) return false;
            o.line.retries = int(n);
            break;
        case OPT_WAIT:
            if (!number(1, 600000)) return false;
            // One --wait sets both the send quiet time and the search wait, whichever command
            // runs.
            o.waitMs = o.searchMs = int(n);
            break;
        case OPT_HANDSHAKE_WAIT:
            if (!number(100, 600000)) return false;
            o.handshakeMs = int(n);
            break;
        case OPT_UNITS:
            if (!number(0, 1000000)) return false;
            o.units = int(n);
            break;
        case OPT_POLL:
            if (!number(10, 600000)) return false;
            o.pollMs = int(n);
            break;
        case OPT_LOG: o.logPath = value; break;
        case OPT_RECORDS: o.recordsPath = value; break;
        case OPT_STATION: o.station = value; break;
        case OPT_NODES: o.nodes = value; break;
        case OPT_SUMMARY: o.summary = true; break;
        // Any code that getopt_long returns and no case above handles.
        default:
            error = "unknown option " + OptionName(c);
            return false;
        }
    }
    for (int i = optind; i < argc; ++i)
        words.push_back(argv[i]);
    // With no words the command stays empty; it then matches no arity entry and TakesPort is
    // false.
    if (!words.empty()) {
        o.command = words[0];
        o.words.assign(words.begin() + 1, words.end());
    }
    // Help and version return before the word counts are checked, so a command that lacks its FILE
    // still reaches them.
    if (o.help || o.version) return true;
    for (const SArity& a : kArity) {
        if (o.command != a.command) continue;
        // The message quotes the first extra word, at index max. Example: "diff a b" has max 1, so
        // it reads: diff takes FILE: "b" is one too many. "read x" reads: read takes no argument:
        // "x" is one too many.
        if (o.words.size() > a.max) {
            error = o.command + (a.max ? " takes " + std::string(a.words) : std::string(" takes no argument")) +
                    ": \"" + o.words[a.max] + "\" is one too many";
            return false;
        }
        // Example: "remote 5" gives "remote takes NODE ACTION [FILE]".
        if (o.words.size() < a.min) {
            error = o.command + " takes " + a.words;
            return false;
        }
    }
    // The default port of the environment, for the commands that talk to a module.
    if (o.ports.empty() && TakesPort(o.command))
        if (const char* port = std::getenv("CALYRA_PORT"); port && *port) o.ports.push_back(port);
    return true;
}
