/*
 * Decides what an interrupted fleet run needs next from its folder, and builds the plan for it.
 * Both functions read the snapshot first and return FR_NO_SNAPSHOT without it. The write journal's
 * order of touched MACs sets the rollback order. The target file supplies either the values a
 * write needs or the settings a stray node may be on.
 */
#include "FleetRecovery.h"

#include "FleetStore.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {
SResumeState JournalState(const std::string& folder, const char* name) {
    return ResumeStateOf(ReadJournal((fs::path(folder) / name).string()));
}
} // namespace

EFleetRecovery PrepareResume(const std::string& folder, SFleetRecovery& out, std::string& error) {
    std::vector<SFleetNode> snapshot;
    if (!ReadSnapshot(folder, snapshot, error)) return FR_NO_SNAPSHOT;
    const SResumeState back = JournalState(folder, kFleetRollbackJournal);
    const SResumeState forth = JournalState(folder, kFleetWriteJournal);
    out = SFleetRecovery();
    // An unfinished rollback takes precedence over an unfinished write and is resumed even when
    // the write journal has no end either.
    if (!back.kind.empty() && !back.ended) {
        out.options.kind = "rollback";
        out.options.resume = back;
        std::string none;
        ReadTargetFile(folder, out.options.strayNet, none); // none: a snapshot without a write
        out.plan = MakeRollbackPlan(snapshot, forth.order);
        out.journalName = kFleetRollbackJournal;
        return FR_READY;
    }
    // When no write has begun, or the write reached its end, there is nothing to resume.
    if (forth.kind.empty() || forth.ended) return FR_NOTHING;
    FleetValues target;
    if (!ReadTargetFile(folder, target, error)) return FR_NO_SNAPSHOT;
    out.options.kind = "write";
    out.options.resume = forth;
    out.plan = MakeFleetPlan(snapshot, target, forth.selected);
    out.journalName = kFleetWriteJournal;
    return FR_READY;
}

EFleetRecovery PrepareRollback(const std::string& folder, SFleetRecovery& out, std::string& error) {
    std::vector<SFleetNode> snapshot;
    if (!ReadSnapshot(folder, snapshot, error)) return FR_NO_SNAPSHOT;
    const SResumeState forth = JournalState(folder, kFleetWriteJournal);
    const std::string journal = (fs::path(folder) / kFleetRollbackJournal).string();
    SResumeState back = ResumeStateOf(ReadJournal(journal));
    // A finished rollback journal is deleted and its state cleared, so the new rollback starts
    // from the first step; an unfinished one is resumed.
    if (back.ended) {
        std::error_code ec;
        fs::remove(journal, ec);
        back = SResumeState();
    }
    out = SFleetRecovery();
    out.options.kind = "rollback";
    out.options.resume = back;
    // Nodes the write moved before it broke off are fetched on its settings.
    std::string none;
    ReadTargetFile(folder, out.options.strayNet, none);
    out.plan = MakeRollbackPlan(snapshot, forth.order);
    out.journalName = kFleetRollbackJournal;
    return FR_READY;
}
