// The main window's "Apply to nodes...": one parameter set for the whole network, run by the
// fleet dialog through engine jobs; while it runs the window's engine events go to its operations.
#include "CalyraDlg.h"

#include "ChangeTracker.h"
#include "ConfigFile.h"
#include "Engine.h"
#include "FleetDialog.h"
#include "FleetEngineOps.h"
#include "FleetStore.h"
#include "MessageBoxCustom.h"
#include "RemoteDialog.h"

#include <QFile>

void CCalyraDlg::OnApplyToNodes() {
    if (!engine->IsOpen() || fleetOps) return;
    // The pages' changes, or else a parameter set file.
    FleetValues target;
    changes->Refresh();
    for (const SPendingWrite& w : changes->Pending())
        target[w.type] = w.pageValue;
    if (target.empty()) {
        const QString path = chooseFile(false);
        if (path.isEmpty()) return;
        const SParamSet set = ReadParamSet(QFile::encodeName(path).toStdString());
        for (const SParamSetProblem& p : set.problems)
            AppendLog(p.text);
        if (!set.Ok()) {
            for (const SParamSetProblem& p : set.problems)
                if (p.fatal) {
                    ::CustomMessageBox(this, QString::fromStdString(p.text), QString(), MB_STYLE_OK);
                    break;
                }
            return;
        }
        for (const SCmdResult& r : set.values)
            if (!r.values.empty()) target[r.type] = r.values.front();
    }
    fleetOps = std::make_unique<CEngineFleetOps>(*engine);
    fleetOps->SetTimings(fleetTimings.settleMs, fleetTimings.searchMs, fleetTimings.jobLimitMs);
    SetJobRunning(true);
    {
        CFleetDialog dialog(this, *fleetOps, target, FleetFolder());
        if (runFleet)
            runFleet(dialog);
        else {
            dialog.Start();
            dialog.exec();
        }
        // Nothing of the run outlives the dialog: a job still out is aborted.
        if (fleetOps->Busy()) engine->OnJobAbort();
    }
    fleetOps.reset();
    SetJobRunning(false);
}
