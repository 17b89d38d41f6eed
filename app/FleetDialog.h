#pragma once

#include "FleetJournal.h"
#include "FleetRunner.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class CFleetSurvey;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Numbers of the dialog's texts in the string table; the states a run reports share the
// command line's texts.
enum EFleetDialogText : int {
    TXT_FD_DIFFERENCES = 417, // "%d difference(s)."
    TXT_FD_LOCAL = 540,
    TXT_FD_STATE_UNWRITABLE = 542,
    TXT_FD_DONE = 544,
    TXT_FD_FAILED = 545,
    TXT_FD_NOT_ANSWERING = 546,
    TXT_FD_NOT_FOUND = 547,
    TXT_FD_LINE = 548,
    TXT_FD_SUMMARY = 550,
    TXT_FD_NOTHING_TO_RESUME = 554,
    TXT_FD_APPLY_TO_NODES = 555, // "Apply to nodes..."
    TXT_FD_TITLE = 556,
    TXT_FD_READING = 557,        // "Reading the network: %s"
    TXT_FD_COL_MODULE = 558,
    TXT_FD_COL_CHANGES = 559,
    TXT_FD_COL_STATE = 560,
    TXT_FD_APPLY = 561,
    TXT_FD_ABORT = 562,
    TXT_FD_RESUME = 563,
    TXT_FD_ROLLBACK = 564,
    TXT_FD_WAITING = 565,
    TXT_FD_WORKING = 566,
    TXT_FD_VERIFIED = 567,
    TXT_FD_NOTHING_TO_APPLY = 568,
    TXT_FD_STOPPED = 569, // "The run stopped before its end: Resume ... in %s."
};

// "Apply to nodes...": one parameter set for the local module and every node it reaches. The
// network is read first and the plan shown (each module with its differences); Apply keeps a
// snapshot and runs the plan, the table showing each module's state as it goes, with a progress
// bar and Abort; at the end the report. A run that stopped is taken up by Resume, and Rollback
// writes the snapshot back; before a run of its own both act on the latest run kept. Every operation is an engine job that ends later (IFleetNodeOps): the
// dialog never waits, so the window never freezes. Closing it while a run goes on aborts the run
// after the operation in flight; the journal keeps it resumable.
class CFleetDialog : public QDialog {
    Q_OBJECT
  public:
    enum EPhase { PH_READING, PH_PLANNED, PH_RUNNING, PH_REPORT };

    CFleetDialog(QWidget* owner, IFleetNodeOps& ops, FleetValues target, const std::string& runsFolder);
    ~CFleetDialog() override;

    // Reads the network and shows the plan.
    void Start();
    void Apply();
    void Abort();
    void Resume();
    void Rollback();

    EPhase Phase() const { return phase; }
    const SFleetPlan& Plan() const { return plan; }
    // The run folder of the snapshot ("" before Apply, Resume or Rollback).
    const std::string& Folder() const { return folder; }
    // The last run's reports and how it ended (after the report shows).
    const std::vector<SFleetNodeReport>& Reports() const { return reports; }
    bool Succeeded() const { return succeeded; }
    bool Stopped() const { return stopped; }
    int Rewrites() const { return rewrites; }

    QTreeWidget* Table() const { return table; }
    QProgressBar* ProgressBar() const { return progress; }
    QLabel* Status() const { return status; }
    QPushButton* ApplyButton() const { return applyButton; }
    QPushButton* AbortButton() const { return abortButton; }
    QPushButton* ResumeButton() const { return resumeButton; }
    QPushButton* RollbackButton() const { return rollbackButton; }
    QPushButton* CloseButton() const { return closeButton; }

  signals:
    // Reading ended (plan shown) or a run ended (report shown).
    void phaseChanged(int phase);

  protected:
    void reject() override;

  private:
    void ShowPlan();
    void Run(const SFleetPlan& runPlan, const SFleetRunOptions& options, const char* journalName);
    void ShowNode(const SFleetNodeReport& r);
    void OnRunFinished();
    void SetPhase(EPhase p);
    void UpdateButtons();
    QTreeWidgetItem* RowOf(const std::string& mac);
    // Resume and Rollback before a run of this dialog act on the latest run kept.
    bool TakeUpEarlier();

    IFleetNodeOps& ops;
    FleetValues target;
    std::string runsFolder;
    std::unique_ptr<CFleetSurvey> survey;
    std::unique_ptr<CFleetRunner> runner;
    std::unique_ptr<CFleetJournal> journal;
    std::vector<SFleetNode> nodes;
    SFleetPlan plan;
    std::string folder;
    std::string earlier; // the latest run folder when the dialog started
    bool earlierResumable = false;
    std::vector<SFleetNodeReport> reports;
    EPhase phase = PH_READING;
    bool succeeded = false, stopped = false, closing = false;
    int rewrites = 0;

    QLabel* status = nullptr;
    QTreeWidget* table = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* applyButton = nullptr;
    QPushButton* abortButton = nullptr;
    QPushButton* resumeButton = nullptr;
    QPushButton* rollbackButton = nullptr;
    QPushButton* closeButton = nullptr;
};
