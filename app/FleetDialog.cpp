/*
 * Drives one parameter set onto the local module and the nodes it reaches, as a dialog in four
 * phases. Start surveys the network through CFleetSurvey (reading), turns what it read into a plan
 * with MakeFleetPlan and shows it (planned). Apply writes a snapshot folder, and Run, shared with
 * Resume and Rollback, opens a journal there and starts a CFleetRunner (running), whose per-node
 * reports update the rows and the progress bar until OnRunFinished shows the summary (report).
 * Every phase change goes through SetPhase, which refreshes the buttons and emits phaseChanged;
 * survey and runner report back through callbacks.
 */
#include "FleetDialog.h"

#include "FleetRecovery.h"
#include "FleetStore.h"
#include "FleetSurvey.h"
#include "ParamCatalogue.h"
#include "Texts.h"
#include "UiText.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <ctime>
#include <filesystem>

namespace {
// Column indexes, in the order of the header labels.
enum { COL_MODULE, COL_CHANGES, COL_STATE };

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A parameter's mnemonic from the catalogue, or its decimal code when it is not listed or has no
// mnemonic.
std::string Mnemonic(int code) {
    const SParamInfo* p = FindParam(code);
    return p && p->mnemonic ? p->mnemonic : std::to_string(code);
}

// The local node shows as the local text, any other as its MAC with its address in brackets, e.g.
// address 7 gives "<mac> (7)".
std::string Who(const SFleetNode& n) {
    return n.local ? Text(TXT_FD_LOCAL) : n.mac + " (" + std::to_string(n.address) + ")";
}

// Changes joined with commas, each as mnemonic, old value, arrow, new value; no changes give an
// empty string.
std::string ChangesText(const std::vector<SFleetChange>& changes) {
    std::string out;
    for (const SFleetChange& c : changes)
        out += (out.empty() ? "" : ", ") + Mnemonic(c.code) + " " + c.from + " \u2192 " + c.to;
    return out;
}

std::string StateText(const SFleetNodeReport& r) {
    switch (r.state) {
    case FN_WAITING:
        return Text(TXT_FD_WAITING);
    case FN_BUSY:
        return Text(TXT_FD_WORKING);
    case FN_VERIFIED:
        return Text(TXT_FD_VERIFIED);
    case FN_DONE:
        return Text(TXT_FD_DONE);
    case FN_FAILED:
        return TextPrintf(TXT_FD_FAILED, r.why.c_str());
    case FN_NOT_ANSWERING:
        return Text(TXT_FD_NOT_ANSWERING);
    case FN_NOT_FOUND:
        return Text(TXT_FD_NOT_FOUND);
    }
    // A state not listed gives an empty text.
    return {};
}

// Every state but waiting and busy counts as settled for the progress bar.
bool Settled(EFleetNodeState s) {
    return s != FN_WAITING && s != FN_BUSY;
}
} // namespace

// Nothing is read here; Start reads the network.
CFleetDialog::CFleetDialog(QWidget* owner, IFleetNodeOps& o, FleetValues t, const std::string& runs)
    : QDialog(owner), ops(o), target(std::move(t)), runsFolder(runs) {
    setWindowTitle(UiText(TXT_FD_TITLE));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    status = new QLabel(this);
    status->setWordWrap(true);
    layout->addWidget(status);
    table = new QTreeWidget(this);
    table->setRootIsDecorated(false);
    table->setColumnCount(3);
    table->setHeaderLabels({UiText(TXT_FD_COL_MODULE), UiText(TXT_FD_COL_CHANGES), UiText(TXT_FD_COL_STATE)});
    table->header()->setSectionResizeMode(COL_CHANGES, QHeaderView::Stretch);
    table->setMinimumSize(720, 260);
    layout->addWidget(table);
    progress = new QProgressBar(this);
    layout->addWidget(progress);
    auto* buttons = new QHBoxLayout;
    applyButton = new QPushButton(UiText(TXT_FD_APPLY), this);
    abortButton = new QPushButton(UiText(TXT_FD_ABORT), this);
    resumeButton = new QPushButton(UiText(TXT_FD_RESUME), this);
    rollbackButton = new QPushButton(UiText(TXT_FD_ROLLBACK), this);
    closeButton = new QPushButton(UiText(TXT_CLOSE), this);
    buttons->addWidget(applyButton);
    buttons->addWidget(abortButton);
    buttons->addWidget(resumeButton);
    buttons->addWidget(rollbackButton);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
    connect(applyButton, &QPushButton::clicked, this, [this] { Apply(); });
    connect(abortButton, &QPushButton::clicked, this, [this] { Abort(); });
    connect(resumeButton, &QPushButton::clicked, this, [this] { Resume(); });
    connect(rollbackButton, &QPushButton::clicked, this, [this] { Rollback(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { reject(); });
    UpdateButtons();
}

CFleetDialog::~CFleetDialog() = default;

void CFleetDialog::SetPhase(EPhase p) {
    phase = p;
    UpdateButtons();
    emit phaseChanged(p);
}

void CFleetDialog::UpdateButtons() {
    // Apply needs a fresh plan, planned with no run folder yet, that changes at least one module;
    // Abort works only while reading or running, and Close only when neither.
    const bool busy = phase == PH_READING || phase == PH_RUNNING;
    bool anyChange = false;
    for (const SNodePlan& s : plan.steps)
        anyChange = anyChange || !s.changes.empty();
    const bool fresh = phase == PH_PLANNED && folder.empty();
    applyButton->setEnabled(fresh && anyChange);
    abortButton->setEnabled(busy);
    // Before a run of its own, the dialog takes up the latest run kept (one broken off by a closed
    // window or a vanished port, or one to undo).
    resumeButton->setEnabled((phase == PH_REPORT && stopped) || (fresh && earlierResumable));
    // Rollback follows a run of this dialog in the report, or the earlier run folder before any
    // run.
    rollbackButton->setEnabled((phase == PH_REPORT && !folder.empty()) || (fresh && !earlier.empty()));
    closeButton->setEnabled(!busy);
}

void CFleetDialog::Start() {
    // The latest run kept is looked up once, when reading starts; the recovery PrepareResume fills
    // is thrown away, only whether it is ready matters.
    earlier = LatestRunFolder(runsFolder);
    SFleetRecovery unused;
    std::string error;
    earlierResumable = !earlier.empty() && PrepareResume(earlier, unused, error) == FR_READY;
    SetPhase(PH_READING);
    table->clear();
    status->setText(Q(TextPrintf(TXT_FD_READING, "")));
    progress->setRange(0, 0); // how many nodes there are is not known before the search
    survey = std::make_unique<CFleetSurvey>(ops);
    // The range is set on every report because the node count is only known as the search goes.
    survey->onProgress = [this](int position, int count, const std::string& mac) {
        progress->setRange(0, count);
        progress->setValue(position);
        status->setText(Q(TextPrintf(TXT_FD_READING, mac.c_str())));
    };
    // A failed survey leaves an empty plan in the planned phase, so Apply stays disabled, and
    // reports that the local module does not answer. In either case, a close asked for while
    // reading takes effect here.
    survey->Start([this](EFleetOpOutcome o, const std::vector<SFleetNode>& read, const std::vector<std::string>&) {
        nodes = read;
        progress->setRange(0, 1);
        progress->setValue(o == FO_OK ? 1 : 0);
        if (o != FO_OK) {
            status->setText(Q(FormatText(TXT_FD_LINE, {Text(TXT_FD_LOCAL), Text(TXT_FD_NOT_ANSWERING)})));
            plan = SFleetPlan();
            SetPhase(PH_PLANNED);
            if (closing) done(QDialog::Rejected);
            return;
        }
        plan = MakeFleetPlan(nodes, target);
        ShowPlan();
        if (closing) done(QDialog::Rejected);
    });
}

// Each plan step becomes a row, its MAC kept under Qt::UserRole for RowOf; the status counts
// changes over all modules, e.g. 3 and 1 give 4.
void CFleetDialog::ShowPlan() {
    table->clear();
    int count = 0;
    for (const SNodePlan& s : plan.steps) {
        auto* row = new QTreeWidgetItem(table);
        row->setText(COL_MODULE, Q(Who(s.node)));
        row->setText(COL_CHANGES, Q(ChangesText(s.changes)));
        row->setData(COL_MODULE, Qt::UserRole, Q(s.node.mac));
        count += int(s.changes.size());
    }
    for (int c : {COL_MODULE, COL_STATE})
        table->resizeColumnToContents(c);
    status->setText(count ? Q(TextPrintf(TXT_FD_DIFFERENCES, count)) : UiText(TXT_FD_NOTHING_TO_APPLY));
    SetPhase(PH_PLANNED);
}

// Finds a row by the MAC stored in it; null when no row holds it.
QTreeWidgetItem* CFleetDialog::RowOf(const std::string& mac) {
    for (int i = 0; i < table->topLevelItemCount(); ++i)
        if (table->topLevelItem(i)->data(COL_MODULE, Qt::UserRole).toString() == Q(mac)) return table->topLevelItem(i);
    return nullptr;
}

void CFleetDialog::Apply() {
    // Only from a fresh plan with nodes read; once the run folder is set, another call does
    // nothing.
    if (phase != PH_PLANNED || !folder.empty() || nodes.empty()) return;
    // The snapshot first, every module's values with the parameter set the run writes: nothing
    // is written before the run could be rolled back and resumed.
    const SFleetNode& local = nodes.back();
    const std::string pan = local.values.count(PT_PID) ? local.values.at(PT_PID) : "";
    std::string path, error;
    bool kept = CreateRunFolder(runsFolder, pan, std::time(nullptr), path, error);
    // Each write runs only while every earlier one succeeded, so the first failure stops the rest
    // and its error is shown; folder stays empty then, and Apply can be tried again.
    for (size_t i = 0; kept && i < nodes.size(); ++i)
        kept = WriteNodeFile(path, nodes[i], error);
    if (kept) kept = WriteTargetFile(path, target, error);
    if (!kept) {
        status->setText(Q(TextPrintf(TXT_FD_STATE_UNWRITABLE, error.c_str())));
        return;
    }
    folder = path;
    SFleetRunOptions options;
    options.kind = "write";
    Run(plan, options, kFleetWriteJournal);
}

// In the planned phase with no run of its own the dialog adopts the earlier folder, which stays
// set afterwards, so Apply is no longer enabled. Reading and running give false.
bool CFleetDialog::TakeUpEarlier() {
    if (phase == PH_PLANNED && folder.empty() && !earlier.empty()) folder = earlier;
    return (phase == PH_REPORT || phase == PH_PLANNED) && !folder.empty();
}

void CFleetDialog::Resume() {
    if (!TakeUpEarlier()) return;
    SFleetRecovery r;
    std::string error;
    // A missing snapshot shows the error, nothing to resume names the folder, and only a ready
    // recovery runs its plan, options and journal.
    switch (PrepareResume(folder, r, error)) {
    case FR_NO_SNAPSHOT:
        status->setText(Q(TextPrintf(TXT_FD_STATE_UNWRITABLE, error.c_str())));
        return;
    case FR_NOTHING:
        status->setText(Q(TextPrintf(TXT_FD_NOTHING_TO_RESUME, folder.c_str())));
        return;
    case FR_READY:
        break;
    }
    Run(r.plan, r.options, r.journalName);
}

void CFleetDialog::Rollback() {
    if (!TakeUpEarlier()) return;
    SFleetRecovery r;
    std::string error;
    // Any result but ready shows the error text.
    if (PrepareRollback(folder, r, error) != FR_READY) {
        status->setText(Q(TextPrintf(TXT_FD_STATE_UNWRITABLE, error.c_str())));
        return;
    }
    Run(r.plan, r.options, r.journalName);
}

void CFleetDialog::Abort() {
    // Each abort goes only to the job of the current phase; its end arrives through that job's
    // completion callback.
    if (survey && phase == PH_READING) survey->Abort();
    if (runner && phase == PH_RUNNING) runner->Abort();
}

void CFleetDialog::Run(const SFleetPlan& runPlan, const SFleetRunOptions& options, const char* journalName) {
    // A fresh journal per run, opened in the run folder under the run's journal name; when it
    // cannot open, the phase stays as it was and nothing runs.
    journal = std::make_unique<CFleetJournal>();
    std::string error;
    if (!journal->Open((std::filesystem::path(folder) / journalName).string(), error)) {
        status->setText(Q(TextPrintf(TXT_FD_STATE_UNWRITABLE, error.c_str())));
        return;
    }
    // The table as this run goes: its modules in its order, each with what it changes.
    table->clear();
    for (const SNodePlan& s : runPlan.steps) {
        auto* row = new QTreeWidgetItem(table);
        row->setText(COL_MODULE, Q(Who(s.node)));
        row->setText(COL_CHANGES, Q(ChangesText(s.changes)));
        row->setText(COL_STATE, UiText(TXT_FD_WAITING));
        row->setData(COL_MODULE, Qt::UserRole, Q(s.node.mac));
    }
    progress->setRange(0, int(runPlan.steps.size()));
    progress->setValue(0);
    status->setText(UiText(549)); // "Changing the network"
    // Reset before the run so the buttons and Stopped reflect only this run.
    succeeded = stopped = false;
    SetPhase(PH_RUNNING);
    // The runner writes to the journal the dialog owns.
    runner = std::make_unique<CFleetRunner>(ops, runPlan, options, journal.get());
    runner->onNode = [this](const SFleetNodeReport& r) { ShowNode(r); };
    runner->onFinished = [this] { OnRunFinished(); };
    runner->Start();
}

void CFleetDialog::ShowNode(const SFleetNodeReport& r) {
    if (QTreeWidgetItem* row = RowOf(r.node.mac)) {
        row->setText(COL_MODULE, Q(Who(r.node))); // its address as last seen
        row->setText(COL_STATE, Q(StateText(r)));
    }
    // Progress is recounted from all the runner's reports each time, e.g. two done, one failed and
    // two waiting give 3.
    int settled = 0;
    for (const SFleetNodeReport& each : runner->Reports())
        settled += Settled(each.state);
    progress->setValue(settled);
}

void CFleetDialog::OnRunFinished() {
    // The results are copied out of the runner, and every row is shown once more with its final
    // report.
    reports = runner->Reports();
    succeeded = runner->Succeeded();
    stopped = runner->Stopped();
    rewrites = runner->Rewrites();
    for (const SFleetNodeReport& r : reports)
        ShowNode(r);
    int ok = 0;
    for (const SFleetNodeReport& r : reports)
        ok += r.Ok();
    progress->setValue(progress->maximum());
    std::string text = TextPrintf(TXT_FD_SUMMARY, ok, int(reports.size()), folder.c_str());
    // A journal error is reported ahead of the stopped note; only one of them is added.
    if (!runner->JournalError().empty())
        text += "\n" + TextPrintf(TXT_FD_STATE_UNWRITABLE, runner->JournalError().c_str());
    else if (stopped)
        text += "\n" + TextPrintf(TXT_FD_STOPPED, folder.c_str());
    status->setText(Q(text));
    SetPhase(PH_REPORT);
    // A close asked for during the run takes effect now that it has ended.
    if (closing) done(QDialog::Rejected);
}

void CFleetDialog::reject() {
    // Never torn down under an operation in flight: the run stops after it, its journal kept.
    if (phase == PH_READING || phase == PH_RUNNING) {
        closing = true;
        Abort();
        return;
    }
    QDialog::reject();
}
