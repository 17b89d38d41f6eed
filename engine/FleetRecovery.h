#pragma once

#include "FleetRunner.h"

#include <string>

// How a run kept in a run folder (FleetStore.h) is taken up again: the journal it goes on in, its
// plan and the options that keep verified modules from being written again. One set of rules for
// every front end.
constexpr const char* kFleetWriteJournal = "write.journal";
constexpr const char* kFleetRollbackJournal = "rollback.journal";

struct SFleetRecovery {
    SFleetPlan plan;
    SFleetRunOptions options;
    const char* journalName = kFleetWriteJournal;
};

enum EFleetRecovery {
    FR_READY,       // plan, options and journal set
    FR_NOTHING,     // the last run has ended: nothing to resume
    FR_NO_SNAPSHOT, // the folder holds no readable snapshot (or target): error says why
};

// Resume: an unfinished rollback comes before the write it undoes; else the unfinished write.
EFleetRecovery PrepareResume(const std::string& folder, SFleetRecovery& out, std::string& error);
// Rollback: every module back to its snapshot, in the reverse order. A rollback broken off is
// taken up where it stopped; one that ended starts over (its journal is removed).
EFleetRecovery PrepareRollback(const std::string& folder, SFleetRecovery& out, std::string& error);
