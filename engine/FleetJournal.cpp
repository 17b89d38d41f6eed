/*
 * Writes and reads the journal of a fleet run, and turns it into what a resume needs. Append makes
 * each entry one text line, "<step> <mac> <detail>", writes it to the descriptor Open opened for
 * appending, and syncs it before it returns. ReadJournal parses the complete lines back into
 * entries, and ResumeStateOf folds those entries into an SResumeState. Both directions use the one
 * kNames table, so a step's text and its enum value stay matched.
 */
#include "FleetJournal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {
// Indexed by EJournalStep, so the names must stay in the enum's order, one per enumerator. Each
// must be a single word, since the reader splits on white space.
const char* const kNames[] = {"begin", "written", "saved", "verified", "restarted", "found", "failed", "end"};

// A detail stays on its line.
std::string OneLineText(const std::string& s) {
    // Newlines, carriage returns and NULs become spaces, so one entry never spans lines or ends
    // early: "timeout\nretry" is stored as "timeout retry".
    std::string out = s;
    for (char& c : out)
        if (c == '\n' || c == '\r' || c == '\0') c = ' ';
    return out;
}
} // namespace

const char* JournalStepName(EJournalStep step) {
    return kNames[step];
}

CFleetJournal::~CFleetJournal() {
    if (fd >= 0) close(fd);
}

bool CFleetJournal::Open(const std::string& path, std::string& error) {
    // Reopening closes the previous descriptor first, so one journal object writes to one file at
    // a time.
    if (fd >= 0) close(fd);
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool CFleetJournal::Append(const SJournalEntry& e) {
    if (fd < 0) {
        lastError = "the journal is not open";
        return false;
    }
    // An empty MAC is written as "-", the marker for the run as a whole, so the line still has the
    // two words the reader requires.
    std::string line = std::string(JournalStepName(e.step)) + " " + (e.mac.empty() ? "-" : OneLineText(e.mac));
    if (!e.detail.empty()) line += " " + OneLineText(e.detail);
    line += "\n";
    // One write of the whole line (O_APPEND): a crash leaves at most this line torn.
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(fd, line.data() + done, line.size() - done);
        // A write interrupted by a signal is retried, and a short write goes on from where it
        // stopped.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            lastError = std::strerror(errno);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // fdatasync puts the line on disk before Append reports success.
    if (fdatasync(fd) != 0) {
        lastError = std::strerror(errno);
        return false;
    }
    return true;
}

std::vector<SJournalEntry> ReadJournal(const std::string& path, std::string* error) {
    std::vector<SJournalEntry> out;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error && errno != ENOENT) *error = path + ": " + std::strerror(errno);
        return out;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = 0;
    // Only text that ends in a newline is taken, so a last line cut off during a write has none
    // and is dropped.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::istringstream line(text.substr(start, end - start));
        std::string name;
        SJournalEntry e;
        // A line without both a step name and a MAC, or with an unknown name, is skipped rather
        // than failing the whole read.
        if (!(line >> name >> e.mac)) continue;
        auto it = std::find(std::begin(kNames), std::end(kNames), name);
        if (it == std::end(kNames)) continue;
        e.step = static_cast<EJournalStep>(it - std::begin(kNames));
        // The rest of the line after its leading white space is the detail, inner spaces included.
        std::getline(line >> std::ws, e.detail);
        out.push_back(std::move(e));
    }
    return out;
}

SResumeState ResumeStateOf(const std::vector<SJournalEntry>& entries) {
    SResumeState s;
    for (const SJournalEntry& e : entries) {
        // order keeps only the first appearance of each MAC, and "-" lines belong to the run, so
        // they are not listed.
        if (e.mac != "-" && std::find(s.order.begin(), s.order.end(), e.mac) == s.order.end())
            s.order.push_back(e.mac);
        switch (e.step) {
        case JS_BEGIN:
            // Only the first JS_BEGIN sets kind and selection; later begin lines leave them
            // unchanged.
            if (s.kind.empty()) {
                std::istringstream words(e.detail);
                std::string word;
                words >> s.kind;
                while (words >> word)
                    if (word.rfind("nodes=", 0) == 0) {
                        // "write nodes=A,B" gives kind "write" and selected {A, B}; empty items
                        // such as those from ",," are dropped.
                        std::istringstream list(word.substr(6));
                        for (std::string mac; std::getline(list, mac, ',');)
                            if (!mac.empty()) s.selected.insert(mac);
                    }
            }
            break;
        case JS_WRITTEN:
            s.written[e.mac].push_back(e.detail);
            break;
        case JS_VERIFIED:
            s.verified.insert(e.mac);
            break;
        case JS_RESTARTED:
            s.restarted.insert(e.mac);
            break;
        case JS_END:
            s.ended = true;
            break;
        default:
            break;
        }
    }
    return s;
}
