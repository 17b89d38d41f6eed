/*
 * Probes a list of ports for the module on a worker thread and fills one table row per target as
 * each probe's outcome comes back. Start resets the outcomes and the per-row ended flags, puts a
 * searching placeholder in every row and starts the thread, which runs ProbePorts with the shared
 * cancel flag. Each outcome, and the final end, is posted back to the dialog's thread, where
 * ShowOutcome fills a row and OnFinished joins the thread and shows the count. Use and Download
 * follow the selected row's ended state, and Choose records the choice and accepts.
 */
#include "FindDialog.h"

#include "FoundLines.h"
#include "Texts.h"
#include "UiText.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Column indexes in the order of the header labels set in the constructor; COL_COUNT is the number
// of columns.
enum EColumn { COL_PORT, COL_OUTCOME, COL_LINE, COL_MAC, COL_VERSION, COL_COUNT };

// PROBE_NO_ANSWER, and any state not listed, falls through to the no-answer text.
QString OutcomeText(EProbeState state) {
    switch (state) {
    case PROBE_CONFIGURATION:
        return UiText(TXT_FIND_CONFIGURATION);
    case PROBE_BOOT_LOADER:
        return UiText(TXT_FIND_BOOT_LOADER);
    case PROBE_BUSY:
        return UiText(TXT_FIND_BUSY);
    case PROBE_NO_PERMISSION:
        return UiText(TXT_FIND_NO_PERMISSION);
    case PROBE_NO_ANSWER:
        break;
    }
    return UiText(TXT_FIND_NO_ANSWER);
}

// Cells are selectable but not editable; the tooltip is set only when one is given.
QTableWidgetItem* Cell(const QString& text, const QString& tip = {}) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (!tip.isEmpty()) item->setToolTip(tip);
    return item;
}

// The port name, then three spaces and the adapter when there is one; an empty adapter leaves just
// the port.
QString PortCell(const SProbeTarget& t) {
    return QString::fromStdString(t.port + (t.adapter.empty() ? "" : "   " + t.adapter));
}
} // namespace

CFindDialog::CFindDialog(QWidget* owner, std::vector<SProbeTarget> list, const SProbeTimings& t)
    : QDialog(owner), targets(std::move(list)), timings(t) {
    setObjectName("findDialog");
    setWindowTitle(UiText(TXT_FIND_TITLE));
    // Rows are sized to the targets here; Start fills their cells.
    table = new QTableWidget(static_cast<int>(targets.size()), COL_COUNT, this);
    table->setObjectName("findTable");
    table->setHorizontalHeaderLabels({UiText(TXT_FIND_COL_PORT), UiText(TXT_FIND_COL_OUTCOME),
                                      UiText(TXT_FIND_COL_LINE), UiText(TXT_FIND_COL_MAC),
                                      UiText(TXT_FIND_COL_VERSION)});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    status = new QLabel(this);
    status->setObjectName("findStatus");
    useButton = new QPushButton(UiText(TXT_FIND_USE), this);
    useButton->setObjectName("findUse");
    downloadButton = new QPushButton(UiText(TXT_FIND_DOWNLOAD), this);
    downloadButton->setObjectName("findDownload");
    againButton = new QPushButton(UiText(TXT_FIND_AGAIN), this);
    againButton->setObjectName("findAgain");
    closeButton = new QPushButton(UiText(TXT_CLOSE), this);
    closeButton->setObjectName("findClose");
    for (QPushButton* b : {useButton, downloadButton, againButton, closeButton})
        b->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status, 1);
    for (QPushButton* b : {useButton, downloadButton, againButton, closeButton})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table, 1);
    layout->addLayout(buttons);
    resize(900, 320);

    connect(useButton, &QPushButton::clicked, this, [this] { Choose(CHOICE_USE); });
    connect(downloadButton, &QPushButton::clicked, this, [this] { Choose(CHOICE_DOWNLOAD); });
    connect(againButton, &QPushButton::clicked, this, &CFindDialog::Start);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(table, &QTableWidget::itemSelectionChanged, this, &CFindDialog::UpdateButtons);
    // A double-click acts as Use only on a row that has ended in configuration mode; Choose then
    // takes the selected row.
    connect(table, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        if (row >= 0 && row < int(outcomes.size()) && ended[size_t(row)] &&
            outcomes[size_t(row)].state == PROBE_CONFIGURATION)
            Choose(CHOICE_USE);
    });
    // However the dialog closes, the search is cancelled and its thread waited for.
    connect(this, &QDialog::finished, this, [this] { StopSearch(); });
    UpdateButtons();
}

// The worker's lambdas use this, so the thread must end before the members are destroyed.
CFindDialog::~CFindDialog() {
    StopSearch();
}

// ProbePorts is handed a pointer to cancel, so setting it asks the probes to stop; join then
// blocks until the thread returns.
void CFindDialog::StopSearch() {
    cancel = true;
    if (worker.joinable()) worker.join();
}

void CFindDialog::Start() {
    if (Searching()) return;
    // Joins any thread left from an earlier search before a new one is assigned; assigning to a
    // joinable std::thread ends the program.
    StopSearch();
    cancel = false;
    finished = false;
    // One outcome and one ended flag per target, each outcome carrying its target even before its
    // probe ends.
    outcomes.assign(targets.size(), SProbeOutcome{});
    ended.assign(targets.size(), false);
    for (size_t row = 0; row < targets.size(); ++row) {
        outcomes[row].target = targets[row];
        table->setItem(int(row), COL_PORT, Cell(PortCell(targets[row]), QString::fromStdString(targets[row].device)));
        table->setItem(int(row), COL_OUTCOME, Cell(UiText(TXT_FIND_SEARCHING)));
        for (int c = COL_LINE; c < COL_COUNT; ++c)
            table->setItem(int(row), c, Cell(QString()));
    }
    status->setText(UiText(TXT_FIND_SEARCHING));
    UpdateButtons();
    // The window thread only shows results: each port's outcome is handed over as it ends.
    worker = std::thread([this] {
        // The found-line memory is loaded on the worker, not the window thread, and passed to
        // ProbePorts.
        CFoundLines memory;
        memory.Load();
        ProbePorts(
            targets, &memory, timings,
            [this](const SProbeOutcome& o) {
                // The outcome is captured by value, as the reference is only good during the
                // callback. The first not-yet-ended row with that port takes it, so two targets
                // sharing a port name fill in turn.
                QMetaObject::invokeMethod(this, [this, o] {
                    for (size_t row = 0; row < targets.size(); ++row)
                        if (targets[row].port == o.target.port && !ended[row]) {
                            ShowOutcome(int(row), o);
                            break;
                        }
                });
            },
            &cancel);
        // Posted last, after ProbePorts returns, so the join in OnFinished waits at most for the
        // thread's return.
        QMetaObject::invokeMethod(this, [this] { OnFinished(); });
    });
}

int CFindDialog::RowOf(const std::string& port) const {
    for (size_t row = 0; row < targets.size(); ++row)
        if (targets[row].port == port) return int(row);
    return -1;
}

void CFindDialog::ShowOutcome(int row, const SProbeOutcome& o) {
    outcomes[size_t(row)] = o;
    ended[size_t(row)] = true;
    // The outcome's tooltip is its detail, with the holders on a second line when there are any.
    const QString detail = QString::fromStdString(o.detail + (o.holders.empty() ? "" : "\n" + o.holders));
    table->setItem(row, COL_OUTCOME, Cell(OutcomeText(o.state), detail));
    // The line setting shows only for a found module; the version cell's tooltip is the boot
    // version.
    table->setItem(row, COL_LINE, Cell(o.Found() ? QString::fromStdString(LineText(o.line)) : QString()));
    table->setItem(row, COL_MAC, Cell(QString::fromStdString(o.mac)));
    table->setItem(row, COL_VERSION,
                   Cell(QString::fromStdString(o.softVersion), QString::fromStdString(o.bootVersion)));
    // The first module found is selected, so that Use takes it at once.
    if (o.Found() && table->selectionModel()->selectedRows().isEmpty()) table->selectRow(row);
    UpdateButtons();
}

void CFindDialog::OnFinished() {
    // finished is set only after the join, so Searching stays true until the thread is gone. The
    // summary counts every target and those found, e.g. 4 ports with 1 module give 4 and 1.
    if (worker.joinable()) worker.join();
    finished = true;
    int found = 0;
    for (const SProbeOutcome& o : outcomes)
        found += o.Found() ? 1 : 0;
    status->setText(QString::fromStdString(
        FormatText(TXT_FIND_DONE, {std::to_string(outcomes.size()), std::to_string(found)})));
    UpdateButtons();
    emit searchFinished();
}

void CFindDialog::UpdateButtons() {
    // Use needs a selected row that has ended in configuration state, Download one that ended in
    // the boot loader; Again is enabled only while no search runs.
    const QModelIndexList rows = table->selectionModel() ? table->selectionModel()->selectedRows() : QModelIndexList{};
    const int row = rows.isEmpty() ? -1 : rows.front().row();
    const bool ready = row >= 0 && row < int(outcomes.size()) && ended[size_t(row)];
    useButton->setEnabled(ready && outcomes[size_t(row)].state == PROBE_CONFIGURATION);
    downloadButton->setEnabled(ready && outcomes[size_t(row)].state == PROBE_BOOT_LOADER);
    againButton->setEnabled(!Searching());
}

void CFindDialog::Choose(EChoice c) {
    // Checked again here because a double-click calls this too; chosen keeps a copy of the outcome
    // for Chosen after the dialog closes.
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    const size_t row = size_t(rows.front().row());
    if (row >= outcomes.size() || !ended[row]) return;
    choice = c;
    chosen = outcomes[row];
    accept();
}
