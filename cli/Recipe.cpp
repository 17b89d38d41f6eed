/*
 * Reads a recipe file and turns it into an SRecipe. ReadRecipe takes the parameter set path, the
 * firmware image and the station from [RECIPE], then checks the set and the image. It then turns
 * each [RULES] entry into an SUnitRule through RuleValues, which either expands a counter range or
 * reads a list file through ReadListFile. Every value is checked with ValueAccepted. Problems are
 * collected instead of stopping at the first one, so the operator sees all of them, and the result
 * is true only when none were found.
 */
#include "Recipe.h"

#include "CliTexts.h"
#include "Commands.h"
#include "ConfigFile.h"
#include "ParamCatalogue.h"
#include "ParamValues.h"
#include "ProfileFile.h"
#include "TextUtil.h"
#include "Texts.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The limit is checked twice: against the size fstat reports, and against the bytes actually read,
// because the file can grow in between.
constexpr int kListLimitMb = 64;

// Empty and absolute paths come back unchanged. Recipe "/r/a.ini" with "ids.txt" gives
// "/r/ids.txt"; a recipe with no folder part gives a path relative to the working directory.
std::string Beside(const std::string& recipe, const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    return (std::filesystem::path(recipe).parent_path() / path).string();
}

// Drops "\r" as well, so lines of a CRLF file split by getline come out clean. A blank string
// gives "".
std::string Trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The text of a list file; "" on success, else what is wrong. A FIFO or a device would block or
// never end: only a regular file of a bounded size is read (opened without blocking first).
std::string ReadListFile(const std::string& file, std::string& text) {
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return TextPrintf(TXT_FILE_UNREADABLE, file.c_str(), std::strerror(errno));
    struct stat st {};
    std::string why;
    if (fstat(fd, &st) != 0) why = TextPrintf(TXT_FILE_UNREADABLE, file.c_str(), std::strerror(errno));
    else if (!S_ISREG(st.st_mode)) why = TextPrintf(TXT_LIST_NOT_REGULAR, file.c_str());
    else if (st.st_size > off_t(kListLimitMb) * 1024 * 1024) why = TextPrintf(TXT_LIST_TOO_LARGE, file.c_str(), kListLimitMb);
    // The loop runs only while no problem has been found, and it retries a read interrupted by
    // EINTR. A read of 0 bytes marks the end of the file.
    for (char buf[65536]; why.empty();) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) why = TextPrintf(TXT_FILE_UNREADABLE, file.c_str(), std::strerror(errno));
        if (n <= 0) break;
        text.append(buf, size_t(n));
        // Also catches a file that grew after the fstat check, stopping after at most one extra
        // buffer.
        if (text.size() > size_t(kListLimitMb) * 1024 * 1024) why = TextPrintf(TXT_LIST_TOO_LARGE, file.c_str(), kListLimitMb);
    }
    close(fd);
    return why;
}

// The candidates of one rule text and the key of its cursor; "" on success, else what is wrong.
std::string RuleValues(const std::string& recipe, int code, const std::string& text, std::vector<std::string>& out,
                       std::string& cursor) {
    const std::string param = FindParam(code)->mnemonic;
    if (text.rfind("counter:", 0) == 0) {
        // Only two non-empty, all-digit ends pass, so signs, spaces and a missing end are all
        // rejected.
        const std::vector<std::string> ends = SplitString(text.substr(8), "-");
        if (ends.size() != 2 || ends[0].empty() || ends[1].empty() ||
            ends[0].find_first_not_of("0123456789") != std::string::npos ||
            ends[1].find_first_not_of("0123456789") != std::string::npos)
            return "\"" + text + "\" is no counter range FIRST-LAST";
        const long long first = DecimalValue(ends[0]), last = DecimalValue(ends[1]);
        if (first > last) return "\"" + text + "\": FIRST is above LAST";
        // Ranges of one parameter that start alike share their cursor (100-102, 0100-0199).
        cursor = param + " counter " + std::to_string(first);
        // Values are written without leading zeros: "0100-0102" gives 100, 101 and 102. The first
        // value that is not accepted rejects the whole rule.
        for (long long v = first; v <= last; ++v) {
            if (!ValueAccepted(code, std::to_string(v)))
                return "\"" + text + "\": " + std::to_string(v) + " is out of range (" + AcceptedValuesText(code) + ")";
            out.push_back(std::to_string(v));
        }
        return {};
    }
    if (text.rfind("list:", 0) == 0) {
        // The text after "list:" is trimmed and then resolved against the recipe's folder.
        const std::string file = Beside(recipe, Trimmed(text.substr(5)));
        std::string content;
        if (const std::string why = ReadListFile(file, content); !why.empty()) return why;
        std::error_code ec;
        // The canonical path lets two spellings of one file share a cursor. When it cannot be
        // formed, the resolved path is used instead.
        const std::filesystem::path absolute = std::filesystem::weakly_canonical(file, ec);
        cursor = param + " list " + (ec ? file : absolute.string());
        std::istringstream in(content);
        std::string line;
        // Blank and comment lines are counted too, so a reported number is the file's real line.
        for (int number = 1; std::getline(in, line); ++number) {
            line = Trimmed(line);
            if (line.empty() || line[0] == '#') continue;
            if (!ValueAccepted(code, line))
                return TextPrintf(TXT_VALUE_OUT_OF_RANGE, file.c_str(), number, FindParam(code)->mnemonic,
                              line.c_str(), AcceptedValuesText(code).c_str());
            out.push_back(line);
        }
        // A file of only blank and "#" lines is an error, because the rule would have nothing to
        // give out.
        if (out.empty()) return file + " holds no value";
        return {};
    }
    return "\"" + text + "\" is no rule (counter:FIRST-LAST or list:FILE)";
}
} // namespace

bool ReadRecipe(const std::string& path, SRecipe& recipe, std::vector<std::string>& problems) {
    recipe.path = path;
    const auto problem = [&](const std::string& text) {
        problems.push_back(TextPrintf(TXT_RECIPE_PROBLEM, path.c_str(), text.c_str()));
    };
    CProfileFile file(path);
    std::vector<SProfileEntry> entries;
    bool found = false;
    std::string error;
    // Only a failed read of the file stops here. A missing section is recorded and reading goes
    // on, so later problems are reported too.
    if (!file.ReadEntries("RECIPE", entries, found, error)) {
        problem(error);
        return false;
    }
    if (!found) problem("no [RECIPE] section");
    std::string setPath;
    for (const SProfileEntry& e : entries) {
        // Keys match regardless of case. A repeated key overwrites the earlier one.
        if (EqualsNoCase(e.key, "ParamSet")) setPath = Beside(path, e.value);
        else if (EqualsNoCase(e.key, "Firmware")) recipe.firmware = Beside(path, e.value);
        else if (EqualsNoCase(e.key, "Station")) recipe.station = e.value;
        else problem("line " + std::to_string(e.line) + ": unknown key \"" + e.key + "\"");
    }
    if (setPath.empty()) {
        problem("no ParamSet= in [RECIPE]");
    } else {
        const SParamSet set = ReadParamSet(setPath);
        // Problems of the set that are not fatal are left out of the recipe's problems.
        for (const SParamSetProblem& p : set.problems)
            if (p.fatal) problems.push_back(p.text);
        recipe.set = set.values;
    }
    if (!recipe.firmware.empty())
        if (const std::string why = ImageProblem(recipe.firmware); !why.empty()) problems.push_back(why);

    file.ReadEntries("RULES", entries, found, error);
    for (const SProfileEntry& e : entries) {
        // The key is upper-cased first, so "nid" finds NID. Parameters without a write prefix are
        // refused.
        const SParamInfo* info = FindParamByMnemonic(UpperCase(e.key));
        if (!info || !info->writePrefix) {
            problem("line " + std::to_string(e.line) + ": \"" + e.key + "\" is no parameter that can be written");
            continue;
        }
        SUnitRule rule;
        rule.code = info->code;
        rule.name = std::string(info->mnemonic) + "=" + e.value;
        if (const std::string why = RuleValues(path, info->code, e.value, rule.candidates, rule.cursor); !why.empty()) {
            problem("line " + std::to_string(e.line) + ": " + why);
        } else {
            // A rule whose values failed is not added, so every stored rule has at least one
            // candidate.
            rule.accepted.insert(rule.candidates.begin(), rule.candidates.end());
            recipe.rules.push_back(std::move(rule));
        }
    }
    return problems.empty();
}
