#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

// The journal of a run over many modules: one line per step, appended and synced before the next
// step starts, so that after a crash, a vanished port or Ctrl+C it tells what each module went
// through. A line is "<step> <MAC> <detail>"; a torn last line (the crash came while writing it)
// is not taken.
enum EJournalStep {
    JS_BEGIN,      // detail: the run's kind, "write" or "rollback", and "nodes=MAC,MAC" for a selection
    JS_WRITTEN,    // detail: "CHA=15"
    JS_SAVED,
    JS_VERIFIED,   // every written value read back equal
    JS_RESTARTED,
    JS_FOUND,      // found by a search after the change
    JS_FAILED,     // detail: what failed and why
    JS_END,        // detail: "ok" or "failed"
};

struct SJournalEntry {
    EJournalStep step = JS_BEGIN;
    std::string mac; // "-" for the run as a whole
    std::string detail;
};

class CFleetJournal {
  public:
    CFleetJournal() = default;
    ~CFleetJournal();
    CFleetJournal(const CFleetJournal&) = delete;
    CFleetJournal& operator=(const CFleetJournal&) = delete;

    // Opens (or creates, mode 0600) the journal for appending.
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return fd >= 0; }
    // One line, on disk when this returns true.
    bool Append(const SJournalEntry& entry);
    const std::string& LastError() const { return lastError; }

  private:
    int fd = -1;
    std::string lastError;
};

const char* JournalStepName(EJournalStep step);
// Every complete line of a journal; empty when there is none. error gets why a journal that is
// there cannot be read.
std::vector<SJournalEntry> ReadJournal(const std::string& path, std::string* error = nullptr);

// What a journal says about each module, for a resume.
struct SResumeState {
    std::string kind;               // of the first JS_BEGIN
    std::set<std::string> selected; // its selection of nodes (empty: all)
    bool ended = false;             // the run came to its end
    std::set<std::string> verified; // MACs whose values were verified: never written again
    std::set<std::string> restarted;
    std::map<std::string, std::vector<std::string>> written; // per MAC: "CHA=15", ...
    std::vector<std::string> order; // MACs in the order the run first touched them
};
SResumeState ResumeStateOf(const std::vector<SJournalEntry>& entries);
