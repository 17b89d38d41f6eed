/*
 * Builds the node page: radios choosing manual or automatic search, a Search button with a repeat
 * period in minutes, a three-column node list, and an Apply button. A search is requested through
 * nodeAction(NA_SEARCH) and lasts kSearchSeconds, counted down on the Search button by
 * countdownTimer; AddNode fills rows as answers arrive, and EndSearch restores the controls.
 * Automatic mode rearms autoTimer at the chosen period so searches repeat. Context-menu commands
 * emit nodeAction with the selected row's address. A restart applies an address change stored
 * earlier by RememberNewAddress, and a factory reset removes the row. SetJobRunning locks the
 * controls while a job runs.
 */
#include "RemoteDialog.h"

#include "Messages.h"
#include "TextUtil.h"
#include "UiText.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {
// Repeat periods of the automatic search, in minutes.
const char* const kFrequencies[] = {"2", "3", "5", "8", "10"};

// Returns the cell's text as a std::string, so it can be compared with the engine's string values.
std::string CellText(const QTreeWidgetItem* row, int column) {
    return row->text(column).toStdString();
}
} // namespace

// Starts in manual mode with the first period selected; the OnModeClicked call at the end brings
// the controls in line with that.
CRemoteDialog::CRemoteDialog(QWidget* parent) : QWidget(parent) {
    autoRadio = new QRadioButton(UiCaption(kTemplateId, ID_AUTO_SEARCH, "Auto Search"), this);
    manualRadio = new QRadioButton(UiCaption(kTemplateId, ID_MANUAL_SEARCH, "Manual Search"), this);
    searchButton = new QPushButton(UiCaption(kTemplateId, ID_SEARCH, "Search"), this);
    freqList = new QComboBox(this);
    for (const char* f : kFrequencies)
        freqList->addItem(QString::fromLatin1(f));
    freqList->setCurrentIndex(0);
    manualRadio->setChecked(true);

    nodeList = new QTreeWidget(this);
    nodeList->setObjectName(QString::number(ID_NODE_LIST));
    nodeList->setRootIsDecorated(false);
    nodeList->setSelectionBehavior(QAbstractItemView::SelectRows);
    nodeList->setSelectionMode(QAbstractItemView::SingleSelection);
    nodeList->setHeaderLabels({UiText(174), UiText(175), UiText(176)});
    nodeList->header()->setSectionsMovable(true);
    nodeList->setColumnWidth(COL_NAME, 80);
    nodeList->setColumnWidth(COL_ADDRESS, 80);
    nodeList->setColumnWidth(COL_MAC, 150);
    // Never narrower than the caption in the active language and font.
    for (int col : {COL_NAME, COL_ADDRESS, COL_MAC})
        nodeList->setColumnWidth(col, std::max(nodeList->columnWidth(col), nodeList->header()->sectionSizeHint(col)));
    nodeList->setContextMenuPolicy(Qt::CustomContextMenu);
    BuildContextMenu();

    // Two rows, so that the device column stays narrow enough for a 1280-pixel screen.
    auto* modes = new QHBoxLayout;
    modes->addWidget(autoRadio);
    modes->addWidget(manualRadio);
    modes->addStretch(1);
    auto* controls = new QHBoxLayout;
    controls->addWidget(searchButton);
    controls->addWidget(new QLabel(UiCaption(kTemplateId, ID_FREQ_LABEL, "Freq"), this));
    controls->addWidget(freqList);
    controls->addWidget(new QLabel(UiCaption(kTemplateId, ID_MINUTE_LABEL, "Minute"), this));
    controls->addStretch(1);
    // A row of its own under the list: beside Search it would widen the device column.
    applyButton = new QPushButton(UiText(555), this); // "Apply to nodes..."
    auto* actions = new QHBoxLayout;
    actions->addWidget(applyButton);
    actions->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(modes);
    layout->addLayout(controls);
    layout->addWidget(nodeList, 1);
    layout->addLayout(actions);

    connect(autoRadio, &QRadioButton::clicked, this, &CRemoteDialog::OnModeClicked);
    connect(manualRadio, &QRadioButton::clicked, this, &CRemoteDialog::OnModeClicked);
    connect(searchButton, &QPushButton::clicked, this, &CRemoteDialog::OnSearchClicked);
    connect(applyButton, &QPushButton::clicked, this, &CRemoteDialog::applyToNodes);
    connect(&autoTimer, &QTimer::timeout, this, &CRemoteDialog::StartAutoSearch);
    connect(&countdownTimer, &QTimer::timeout, this, &CRemoteDialog::CountdownTick);
    connect(nodeList, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { OpenContextMenu(pos); });

    // The manual radio is checked at this point, so this only enables Search and stops both
    // timers; no search is emitted on construction.
    OnModeClicked();
}

void CRemoteDialog::BuildContextMenu() {
    contextMenu = new QMenu(this);
    // Each action carries its id as data and is routed to RunMenuCommand, which can also be called
    // directly.
    auto add = [this](int id, const char* english) {
        QAction* action = contextMenu->addAction(UiCaption(kMenuId, id, english));
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { RunMenuCommand(id); });
    };
    add(IDM_LOAD, "Load params");
    add(IDM_SAVE, "Save params");
    contextMenu->addSeparator();
    add(IDM_RESTART, "Restart");
    add(IDM_FACTORY, "Factory");
    contextMenu->addSeparator();
    add(IDM_IMPORT, "Import Config");
    add(IDM_EXPORT, "Export Config");
}

int CRemoteDialog::SearchMode() const {
    return autoRadio->isChecked() ? MODE_AUTO : MODE_MANUAL;
}

void CRemoteDialog::SetRadiosEnabled(bool on) {
    autoRadio->setEnabled(on);
    manualRadio->setEnabled(on);
}

void CRemoteDialog::SetJobRunning(bool running) {
    jobRunning = running;
    if (running) contextMenu->close();
    UpdateSearchControls();
}

// Search is enabled only when idle and in manual mode; Apply and the radios follow idleness alone.
void CRemoteDialog::UpdateSearchControls() {
    const bool idle = !jobRunning && !IsSearching();
    searchButton->setEnabled(idle && SearchMode() == MODE_MANUAL);
    applyButton->setEnabled(idle);
    SetRadiosEnabled(idle);
}

// Switching to automatic mode searches at once rather than waiting a full period. Search's enabled
// state follows the mode here without checking jobRunning.
void CRemoteDialog::OnModeClicked() {
    const bool manual = SearchMode() == MODE_MANUAL;
    searchButton->setEnabled(manual);
    if (manual) {
        autoTimer.stop();
        countdownTimer.stop();
    } else {
        StartAutoSearch();
    }
}

// Calling start on a running QTimer restarts its interval, so the first tick comes a full
// tickPeriod after this call.
void CRemoteDialog::BeginCountdown() {
    // A search started while another one counts down gets its full time.
    countdown = 0;
    countdownTimer.start(tickPeriod);
}

void CRemoteDialog::StartAutoSearch() {
    if (jobRunning) return; // the timer stays armed: the next period searches
    autoTimer.stop();
    countdownTimer.stop();
    // The text is parsed as a decimal number of minutes. The product with minuteLength is clamped
    // to 0..INT_MAX because QTimer takes an int interval.
    const long long minutes = DecimalValue(freqList->currentText().toStdString());
    autoTimer.start(static_cast<int>(std::clamp<long long>(minutes * minuteLength, 0, INT_MAX)));
    SetRadiosEnabled(false);
    // Rows from the previous search are dropped, so AddNode's MAC check only sees nodes found by
    // this search.
    nodeList->clear();
    BeginCountdown();
    emit nodeAction(NA_SEARCH, 0);
}

// Search and Apply are disabled directly, because the search has not started yet and
// UpdateSearchControls would not know it.
void CRemoteDialog::OnSearchClicked() {
    if (jobRunning) return;
    nodeList->clear();
    searchButton->setEnabled(false);
    applyButton->setEnabled(false);
    SetRadiosEnabled(false);
    BeginCountdown();
    emit nodeAction(NA_SEARCH, 0);
}

// One tick per tickPeriod. If kSearchSeconds were 10, the button would read "7s" after three
// ticks, and the tenth tick would end the search.
void CRemoteDialog::CountdownTick() {
    ++countdown;
    const int remaining = kSearchSeconds - countdown;
    searchButton->setText(QString::fromStdString(Format("%ds", remaining)));
    if (remaining <= 0) EndSearch();
}

// Only the countdown stops; autoTimer keeps running, so automatic mode searches again at the next
// period.
void CRemoteDialog::EndSearch() {
    countdownTimer.stop();
    UpdateSearchControls();
    searchButton->setText(UiText(257));
    countdown = 0;
}

void CRemoteDialog::StopAutoSearch() {
    autoTimer.stop();
}

// Maps status codes 0..5 to six fixed texts. An empty result for any other value is how AddNode
// rejects an unknown status.
QString CRemoteDialog::StatusText(long long status) {
    static const char* const texts[] = {"正常",           "未进入网络",           "网络中不存在该地址",
                                        "对方设备未回应", "对方设备未开启此管脚", "无效的值"};
    if (status < 0 || status > 5) return {};
    return QString::fromUtf8(texts[status]);
}

// Maps node types 0..2 to three fixed texts; any other value gives an empty result, which AddNode
// uses to reject the node.
QString CRemoteDialog::NodeTypeText(long long nodeType) {
    static const char* const texts[] = {"协调器", "路由设备", "终端设备"};
    if (nodeType < 0 || nodeType > 2) return {};
    return QString::fromUtf8(texts[nodeType]);
}

// Rejects the local module's own address, an unknown status or node type, and a MAC already listed
// (compared case-insensitively). Rows are named Device1, Device2 and so on from the current row
// count; status and type are checked but not shown.
void CRemoteDialog::AddNode(const std::string& address, const std::string& status, const std::string& mac,
                            const std::string& nodeType) {
    if (DecimalValue(address) == ownAddress) return;
    if (StatusText(DecimalValue(status)).isEmpty()) return;
    if (NodeTypeText(DecimalValue(nodeType)).isEmpty()) return;
    for (int i = 0; i < nodeList->topLevelItemCount(); ++i)
        if (EqualsNoCase(CellText(nodeList->topLevelItem(i), COL_MAC), mac)) return;
    const int rows = nodeList->topLevelItemCount();
    auto* row = new QTreeWidgetItem;
    row->setText(COL_NAME, QString::fromStdString(Format("Device%d", rows + 1)));
    row->setText(COL_ADDRESS, QString::fromStdString(address));
    row->setText(COL_MAC, QString::fromStdString(mac));
    nodeList->addTopLevelItem(row);
}

QTreeWidgetItem* CRemoteDialog::MarkedRow() const {
    return nodeList->currentItem();
}

// A null row gives address 0, so a menu command without a selection is emitted with address 0.
long CRemoteDialog::RowAddress(const QTreeWidgetItem* row) const {
    return row ? static_cast<long>(DecimalValue(CellText(row, COL_ADDRESS))) : 0;
}

// Keyed by the selected row's current address text; a later change for the same address replaces
// the earlier one, so only the latest survives. Without a selection nothing is stored.
void CRemoteDialog::RememberNewAddress(const std::string& newAddress) {
    const QTreeWidgetItem* row = MarkedRow();
    if (!row) return;
    const std::string key = CellText(row, COL_ADDRESS);
    for (auto& change : addressChanges)
        if (EqualsNoCase(change.first, key)) {
            change.second = newAddress;
            return;
        }
    addressChanges.emplace_back(key, newAddress);
}

// A click on empty space, or any click during a job, opens no menu. Otherwise the row under the
// cursor becomes current, so RunMenuCommand acts on it.
bool CRemoteDialog::OpenContextMenu(const QPoint& pos) {
    QTreeWidgetItem* row = nodeList->itemAt(pos);
    if (!row || jobRunning) return false;
    nodeList->setCurrentItem(row);
    contextMenu->popup(nodeList->viewport()->mapToGlobal(pos));
    return true;
}

void CRemoteDialog::RunMenuCommand(int itemId) {
    if (jobRunning) return;
    QTreeWidgetItem* row = MarkedRow();
    const long address = RowAddress(row);
    // The window handles the action synchronously and may call back into the page meanwhile,
    // so a row is found again by its index and address text before it is changed.
    const int rowIndex = row ? nodeList->indexOfTopLevelItem(row) : -1;
    const QString addressText = row ? row->text(COL_ADDRESS) : QString();
    switch (itemId) {
    case IDM_LOAD:
        emit nodeAction(NA_READ, address);
        break;
    case IDM_SAVE:
        emit nodeAction(NA_WRITE, address);
        break;
    case IDM_RESTART:
        emit nodeAction(NA_RESTART, address);
        if (row) ApplyRestartToRow(rowIndex, addressText);
        break;
    case IDM_FACTORY:
        emit nodeAction(NA_FACTORY, address);
        // The row is deleted only if the same index still shows the same address after the
        // synchronous handling.
        if (QTreeWidgetItem* same = nodeList->topLevelItem(rowIndex);
            same && same->text(COL_ADDRESS) == addressText)
            delete same;
        break;
    case IDM_IMPORT:
        emit nodeAction(NA_IMPORT, 0);
        break;
    case IDM_EXPORT:
        emit nodeAction(NA_EXPORT, 0);
        break;
    default:
        break;
    }
}

// Without a stored change for this address the row stays as it is. A new address equal to
// kRandomAddress removes the row; any other new address replaces the address cell.
void CRemoteDialog::ApplyRestartToRow(int rowIndex, const QString& addressText) {
    const std::string key = addressText.toStdString();
    auto change = std::find_if(addressChanges.begin(), addressChanges.end(),
                               [&key](const auto& c) { return EqualsNoCase(c.first, key); });
    if (change == addressChanges.end()) return;
    const std::string newAddress = change->second;
    // The restart consumes the change whatever it was, so a later module that happens to carry the
    // old address is never renamed or removed by it.
    addressChanges.erase(change);
    QTreeWidgetItem* row = nodeList->topLevelItem(rowIndex);
    // The index and address text must still match the row the command was issued for; otherwise
    // the list changed meanwhile and the row is left alone.
    if (!row || row->text(COL_ADDRESS) != addressText) return;
    if (DecimalValue(newAddress) == kRandomAddress)
        delete row;
    else
        row->setText(COL_ADDRESS, QString::fromStdString(newAddress));
}
