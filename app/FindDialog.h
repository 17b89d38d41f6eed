#pragma once

#include "PortProbe.h"

#include <QDialog>

#include <atomic>
#include <thread>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

// "Find": the ports searched for the module all at once, in a table that fills as each port ends
// (port and adapter, outcome, line setting, MAC, version). "Use" takes the selected module's
// port and line setting; for a module in its boot loader "Download Firmware" does, to download
// without the restart step. The search runs on threads of its own and is cancelled when the
// dialog closes.
class CFindDialog : public QDialog {
    Q_OBJECT
  public:
    enum EChoice { CHOICE_NONE, CHOICE_USE, CHOICE_DOWNLOAD };

    CFindDialog(QWidget* owner, std::vector<SProbeTarget> targets, const SProbeTimings& timings = {});
    ~CFindDialog() override;

    // Starts a search (when none runs).
    void Start();
    bool Searching() const { return worker.joinable() && !finished; }
    // The row's port has been searched to its end.
    bool Ended(int row) const { return row >= 0 && size_t(row) < ended.size() && ended[size_t(row)]; }
    // The row of a port name, -1 when none.
    int RowOf(const std::string& port) const;
    // The outcome of each row, in the order of the targets.
    const std::vector<SProbeOutcome>& Outcomes() const { return outcomes; }
    // What the operator chose and for which outcome (valid after Use or Download).
    EChoice Choice() const { return choice; }
    const SProbeOutcome& Chosen() const { return chosen; }

    QTableWidget* Table() const { return table; }
    QPushButton* UseButton() const { return useButton; }
    QPushButton* DownloadButton() const { return downloadButton; }
    QPushButton* AgainButton() const { return againButton; }
    QLabel* Status() const { return status; }

  signals:
    void searchFinished();

  private:
    void ShowOutcome(int row, const SProbeOutcome& outcome);
    void OnFinished();
    void UpdateButtons();
    void Choose(EChoice c);
    void StopSearch();

    std::vector<SProbeTarget> targets;
    SProbeTimings timings;
    std::vector<SProbeOutcome> outcomes;
    std::vector<bool> ended;
    std::thread worker;
    std::atomic<bool> cancel{false};
    bool finished = true;
    EChoice choice = CHOICE_NONE;
    SProbeOutcome chosen;

    QTableWidget* table = nullptr;
    QLabel* status = nullptr;
    QPushButton* useButton = nullptr;
    QPushButton* downloadButton = nullptr;
    QPushButton* againButton = nullptr;
    QPushButton* closeButton = nullptr;
};
