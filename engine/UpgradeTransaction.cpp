// The firmware download as a transaction around its three steps: a backup of the parameters
// before the restart step, the check of the new application after the enable reply (version,
// parameters, differences from the backup), the restore on the operator's word, the recovery of a
// module left in its boot loader, and the transfer's telemetry.
#include "BackupFiles.h"
#include "ConfigFile.h"
#include "internal/EngineCore.h"
#include "ParamCatalogue.h"
#include "ParamDiff.h"
#include "ParamValues.h"
#include "TextUtil.h"
#include "Texts.h"

#include <ctime>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {
constexpr auto kProgressTextPeriod = std::chrono::milliseconds(200);
} // namespace

void CEngineCore::BeginBackup() {
    upgradePhase = UP_BACKUP;
    backupValues.clear();
    backupPath.clear();
    host.AppendStep(Text(TXT_BACKUP_READING));
    // Three escape attempts at most: a module that does not answer may sit in its boot loader,
    // and is then offered the download without the restart step.
    TransactionLoad(1);
}

void CEngineCore::TransactionLoad(int noPrompt) {
    transactionBatch = true;
    LoadParams(noPrompt);
    transactionBatch = false;
}

bool CEngineCore::TransactionSave() {
    transactionBatch = true;
    const bool started = SaveParams();
    transactionBatch = false;
    return started;
}

bool CEngineCore::WriteBackup() {
    const std::vector<SCmdItem> values = PageValues();
    const SCmdResult* mac = atResults.Find(PT_MID);
    const std::string folder = BackupFolder();
    // The backup holds the keys: a folder and a file only this user can read.
    std::string error = folder.empty() ? std::string("no home folder; set XDG_STATE_HOME") : std::string();
    if (error.empty()) CreatePrivateFolder(folder, error);
    const std::string path =
        error.empty() ? NewBackupPath(folder, mac ? mac->values[0] : std::string(), std::time(nullptr)) : std::string();
    if (error.empty() && CreatePrivateFile(path, error)) {
        // The writer of Export Config, with the backup's path in place of the save dialog.
        const SExportResult written = ExportConfig(values, [&path] { return path; });
        if (written.outcome != EXPORT_WRITTEN) {
            error = written.outcome == EXPORT_FAILED ? written.error : "no values";
            unlink(path.c_str());
        }
    }
    if (!error.empty()) {
        host.AppendStep(TextPrintf(TXT_BACKUP_FAILED, error.c_str()));
        return false;
    }
    backupValues = values;
    backupPath = path;
    download.backupPath = path;
    host.AppendStep(TextPrintf(TXT_BACKUP_WRITTEN, path.c_str()));
    return true;
}

bool CEngineCore::TransferRunning() const {
    return upgradeRunning || ui.IsTimerRunning(kHandshakeTimer);
}

void CEngineCore::AfterBatch(bool complete) {
    // The transaction goes on once the dispatcher is done with the last reply.
    if (upgradePhase != UP_NONE) ui.Post([this, complete] { OnUpgradeBatchDone(complete); });
}

void CEngineCore::OnUpgradeBatchDone(bool complete) {
    switch (upgradePhase) {
    case UP_BACKUP:
        if (!complete) {
            host.AppendStep(Text(TXT_BACKUP_INCOMPLETE));
            EndUpgrade();
        } else if (!WriteBackup()) {
            EndUpgrade();
        } else {
            upgradePhase = UP_DOWNLOAD;
            OnUpgradeStep(0);
        }
        break;
    case UP_DOWNLOAD:
        // The restart request's result: a failed restart leaves no handshake running.
        if (!TransferRunning()) StopUpgrade(TXT_RESTART_STEP_FAILED);
        break;
    case UP_CHECK:
        FinishCheck();
        break;
    case UP_RESTORE:
        upgradePhase = UP_VERIFY;
        TransactionLoad();
        break;
    case UP_VERIFY: {
        const int left = LogDifferencesFromBackup();
        download.restoreVerified = left == 0;
        host.AppendStep(left == 0 ? Text(TXT_RESTORE_VERIFIED)
                                 : TextPrintf(TXT_RESTORE_INCOMPLETE, left));
        EndUpgrade();
        break;
    }
    default:
        break;
    }
}

bool CEngineCore::OnUpgradeEntryFailed() {
    if (upgradePhase == UP_NONE) return false;
    // The read batch that could not enter shows its progress: hidden here, whatever comes next.
    // The controls stay locked until the transaction ends.
    host.StepProgress(host.GetProgressMax());
    switch (upgradePhase) {
    case UP_BACKUP:
        // No answer in the application: a module left in its boot loader (for example by a
        // download broken off in an earlier session) still takes a download without the restart.
        if (host.Ask({Q_RECOVER_UNREACHED})) {
            host.AppendStep(Text(TXT_RECOVER_STARTED));
            upgradePhase = UP_DOWNLOAD;
            OnUpgradeStep(1);
        } else {
            StopUpgrade(TXT_DOWNLOAD_NOT_STARTED);
        }
        return true;
    case UP_CHECK:
        bootLoaderLeft = true;
        host.AppendStep(Text(TXT_APP_NOT_BACK));
        EndUpgrade();
        return true;
    case UP_DOWNLOAD:
        // The restart step's entry: the module never left its application.
        StopUpgrade(TXT_RESTART_STEP_FAILED);
        return true;
    default:
        StopUpgrade(0);
        return true;
    }
}

void CEngineCore::OnUpgradeAborted() {
    if (upgradePhase == UP_NONE) return;
    downloadAborted = true;
    if (upgradePhase == UP_CHECK && configEntered == 1 && linkMode == LM_ENTERING) {
        // The check's entry was given up: the new firmware never answered.
        bootLoaderLeft = true;
        host.AppendStep(Text(TXT_APP_NOT_BACK));
        EndUpgrade();
        return;
    }
    StopUpgrade(TXT_DOWNLOAD_STOPPED);
}

void CEngineCore::StopUpgrade(int causeText) {
    if (upgradePhase == UP_NONE) return;
    if (causeText) host.AppendStep(Text(causeText));
    if (upgradePhase >= UP_WAIT_APP)
        host.AppendStep(Text(TXT_CHECK_UNFINISHED));
    else if (bootLoaderLeft)
        host.AppendStep(Text(TXT_LEFT_IN_BOOT));
    else
        host.AppendStep(Text(TXT_NOTHING_DOWNLOADED));
    // No handshake or transfer of it goes on.
    ui.StopTimer(kHandshakeTimer);
    upgradeRunning = false;
    if (host.IsProgressShown()) host.StepProgress(host.GetProgressMax());
    EndUpgrade();
}

void CEngineCore::EndUpgrade() {
    ui.StopTimer(kAppStartTimer);
    if (upgradePhase != UP_NONE)
        EndDownload(downloadAborted ? JE_ABORTED : download.transferred ? JE_COMPLETE : JE_FAILURES);
    // A backup stays for the download that recovers a broken one; a finished check used it up.
    if (upgradePhase >= UP_CHECK) backupValues.clear();
    const bool ended = upgradePhase != UP_NONE;
    upgradePhase = UP_NONE;
    CloseImage();
    // The controls were held from the request to here.
    if (ended) host.SetJobRunning(false);
}

void CEngineCore::OnTransferBlockDone() {
    const auto now = CTransferTelemetry::Clock::now();
    telemetry.BlockDone(now);
    const bool tenth = telemetry.TenthCrossed();
    if (tenth || now - progressShownAt >= kProgressTextPeriod) {
        progressShownAt = now;
        host.SetProgressText(Text(271) + "\n" + telemetry.ProgressText()); // "Upgrading...." and the figures
    }
    if (tenth) host.AppendLog(telemetry.ProgressText());
}

void CEngineCore::OnImageEnabled() {
    bootLoaderLeft = false;
    host.AppendStep(telemetry.TotalsText());
    upgradePhase = UP_WAIT_APP;
    host.AppendStep(Text(TXT_WAITING_FOR_APP));
    host.SetJobRunning(true); // the controls stay locked until the check has read the module
    ui.StartTimer(kAppStartTimer, timings.appStartMs, [this] {
        ui.StopTimer(kAppStartTimer);
        if (upgradePhase != UP_WAIT_APP) return;
        if (!serial.IsOpen()) {
            StopUpgrade(TXT_DOWNLOAD_PORT_GONE);
            return;
        }
        upgradePhase = UP_CHECK;
        // The new firmware may take a while: the entry keeps trying as the Config Mode says, and
        // an abort of it means the module did not come back.
        TransactionLoad();
    });
}

std::vector<SCmdItem> CEngineCore::RestorableBackup() const {
    // A value no write gives back (a coordinator's node address 0, which its role sets) is
    // neither compared nor restored: its write would be refused and the restore never verified.
    std::vector<SCmdItem> out;
    for (const SCmdItem& v : backupValues)
        if (ValueAccepted(v.type, TrimLineEnds(v.Text()))) out.push_back(v);
    return out;
}

int CEngineCore::LogDifferencesFromBackup() {
    const std::vector<SParamDifference> diffs = CompareParamSets(RestorableBackup(), PageValues());
    if (diffs.empty()) return 0;
    host.AppendStep(TextPrintf(TXT_PARAMS_DIFFER, static_cast<int>(diffs.size())));
    for (const SParamDifference& d : diffs)
        host.AppendStep(TextPrintf(TXT_PARAM_DIFFERENCE, ParamCaption(d.code).c_str(), d.before.c_str(),
                              d.now.c_str()));
    return static_cast<int>(diffs.size());
}

void CEngineCore::FinishCheck() {
    const SCmdResult* version = atResults.Find(PT_SOFT_VERSION);
    download.appBack = true;
    host.AppendStep(TextPrintf(TXT_APP_BACK, version ? TrimLineEnds(version->values[0]).c_str() : ""));
    if (backupValues.empty()) {
        EndUpgrade();
        return;
    }
    const int differing = LogDifferencesFromBackup();
    if (differing == 0) {
        host.AppendStep(TextPrintf(TXT_PARAMS_EQUAL, static_cast<int>(RestorableBackup().size())));
        EndUpgrade();
        return;
    }
    download.differed = true;
    if (host.Ask({Q_RESTORE, differing})) {
        RestoreBackup();
    } else {
        host.AppendStep(TextPrintf(TXT_RESTORE_DECLINED, backupPath.c_str()));
        EndUpgrade();
    }
}

void CEngineCore::RestoreBackup() {
    upgradePhase = UP_RESTORE;
    host.AppendStep(Text(TXT_RESTORING));
    // Through the pages and the save batch: only what differs from the values just read is
    // written, then saved; the read-back that follows verifies it.
    for (const SCmdItem& v : RestorableBackup())
        host.SetParam(v.type, v.Text());
    if (!TransactionSave()) {
        upgradePhase = UP_VERIFY;
        TransactionLoad();
    }
}
