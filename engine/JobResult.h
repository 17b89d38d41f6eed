#pragma once

#include <string>
#include <vector>

// What a job did, what the engine asks, and what a front end hands it: the typed half of the
// engine's face. Front ends decide on these, never on log lines.

enum EJobKind {
    JOB_LOAD,           // read every parameter of the local module
    JOB_SAVE,           // write what differs, then save
    JOB_COMMAND,        // restart or factory reset of the local module (a factory reset reads back)
    JOB_SEARCH,         // the module's own address and the network search
    JOB_REMOTE_READ,
    JOB_REMOTE_WRITE,
    JOB_REMOTE_COMMAND, // restart or factory reset of a node
    JOB_DOWNLOAD,       // the firmware download with its backup, check and restore
    JOB_RAW,            // one raw command (with the entry into the configuration state)
};

// How the job as a whole ended.
enum EJobEnd {
    JE_COMPLETE,  // every command answered as asked
    JE_FAILURES,  // some commands failed after the retries the front end allowed
    JE_NO_ENTRY,  // the module did not enter the configuration state
    JE_ABORTED,   // the operator (or a broken transfer) aborted it
    JE_PORT_GONE, // the port vanished
};

// What became of one parameter (or command) of a job.
enum EParamOutcome {
    PO_READ,      // a value was read
    PO_WRITTEN,   // the module took the write (or the command)
    PO_REFUSED,   // the module answered with an error
    PO_FAILED,    // the answer was garbled, or the command could not be sent
    PO_NO_ANSWER, // no answer within the reply time (after the retries)
    PO_LATE,      // the answer came after its time was up; it changed nothing
};

struct SParamResult {
    int code = 0;
    EParamOutcome outcome = PO_NO_ANSWER;
    std::string value; // the value read, or the value written ("" for a command)
    int node = -1;     // the node of a remote job; -1 for the local module
};

// The firmware download: how far it came.
struct SDownloadResult {
    bool handshakeAnswered = false; // the boot loader answered
    bool transferred = false;       // every block written and the image enabled
    bool appBack = false;           // the new firmware answered and its parameters were read
    bool differed = false;          // parameters differed from the backup (the restore was asked)
    bool restoreVerified = false;   // they were restored and read back equal
    std::string backupPath;         // the backup taken before the download ("" without one)
};

struct SJobResult {
    EJobKind kind = JOB_LOAD;
    EJobEnd end = JE_COMPLETE;
    int node = -1; // the node of a remote job; -1 for the local module
    // One entry per parameter or command, in the order they were first answered; a retried one
    // keeps its last outcome.
    std::vector<SParamResult> params;
    SDownloadResult download; // JOB_DOWNLOAD only

    // The entry of code, nullptr when the job had none.
    const SParamResult* Find(int code) const;
    // Sets the outcome of code (a retry replaces the earlier one); value kept when empty.
    void Set(int code, EParamOutcome outcome, const std::string& value = std::string());
    // True when code was read or written.
    bool Succeeded(int code) const;
};

// The engine's questions: the front end answers yes (true) or no.
enum EEngineQuestion {
    Q_RETRY_READS,       // some reads failed: send them again?
    Q_RETRY_WRITES,      // some writes failed: send them again (and save)?
    Q_RECOVER,           // a download was broken off: download without the restart step?
    Q_RECOVER_UNREACHED, // the application does not answer: download without the restart step?
    Q_RESTORE,           // after a download, count parameters differ from the backup: restore them?
    Q_SAVE_OTHER_VALUES, // a node's save while the pages hold another module's values: write them?
};

struct SEngineQuestion {
    EEngineQuestion id = Q_RETRY_READS;
    int count = 0; // Q_RESTORE: how many parameters differ
    // Q_SAVE_OTHER_VALUES: the node the save writes into, whose values the pages hold (-1 the
    // local module's, else a node address), and that module's port and MAC as far as known.
    int node = -1;
    int valuesOf = -1;
    std::string port{}, mac{};
    // The operator's text of the question in the active language.
    std::string Text() const;
};

// A firmware download as asked: the image, and whether the module is first restarted from its
// application into its boot loader (with a backup of its parameters before).
struct SUpgradeRequest {
    std::string path;
    bool restart = false;
};
