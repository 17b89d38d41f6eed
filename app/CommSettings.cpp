/*
 * Builds the group box for the serial line settings: the port list, the configuration mode, the
 * baud rate, data bits, stop bits and parity lists, and the pin, find and open buttons. The
 * selections are turned into SLineSettings. Each port entry keeps its device, adapter label and
 * identity in item data roles; UpdatePorts rebuilds the list only when the names change, and it
 * keeps the selected adapter by its identity. The mode decides which line lists can be edited: any
 * mode other than custom forces fixed line values, and all choices lock while the port is open.
 * ApplyFoundLine selects a port and line found by a search.
 */
#include "CommSettings.h"

#include "TextUtil.h"
#include "UiText.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QAbstractItemView>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <algorithm>
#include <climits>

namespace {
constexpr int kTemplate = 102;
// Order matters: a mode other than custom picks the last entry, and ApplyFoundLine looks a rate up
// by its text, so a rate that is not listed leaves no selection.
const QStringList kBaudRates = {"300",  "600",   "1200",  "2400",  "4800",
                                "9600", "19200", "38400", "57600", "115200"};
const QStringList kDataBits = {"5", "6", "7", "8"};
// Settings passes the index, not the text, as stopBits: 0 is "1", 1 is "1.5", 2 is "2".
const QStringList kStopBits = {"1", "1.5", "2"};
// As with stop bits, the index is the parity value passed on.
const QStringList kParities = {"None", "Odd", "Even", "Mark", "Space"};

QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->addItems(items);
    return list;
}

// Returns the first match ignoring case, so "com3" finds "COM3", or -1 when there is none.
int IndexOfNoCase(const QStringList& names, const QString& name) {
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}
bool ContainsNoCase(const QStringList& names, const QString& name) {
    return IndexOfNoCase(names, name) >= 0;
}

// The open list shows each COM name with its adapter and device; the entry's text stays the
// COM name, which the port number is taken from.
class CPortItemDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only the drawn text gets the label, after three spaces; the item text stays the bare name,
    // which currentText and PortNumberOf rely on.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString label = index.data(CCommSettings::ROLE_LABEL).toString();
        if (!label.isEmpty()) option->text += "   " + label;
    }
};
} // namespace

CCommSettings::CCommSettings(QWidget* parent)
    : QGroupBox(UiCaption(kTemplate, 1047, "Communication Setting"), parent) {
    portList = MakeList(this, "comList", {});
    portList->setMinimumContentsLength(6);
    modeList = MakeList(this, "configModeList", {UiText(149), UiText(150)});
    baudList = MakeList(this, "baudList", kBaudRates);
    dataBitsList = MakeList(this, "dataBitsList", kDataBits);
    stopBitsList = MakeList(this, "stopBitsList", kStopBits);
    parityList = MakeList(this, "parityList", kParities);
    openButton = new QPushButton(UiCaption(kTemplate, 1005, "Open COM"), this);
    openButton->setObjectName("openButton");
    // The delegate is parented to the list, which owns it.
    portList->setItemDelegate(new CPortItemDelegate(portList));
    portList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    pinButton = new QPushButton(UiText(TXT_PIN_BUTTON), this);
    pinButton->setObjectName("pinButton");
    pinButton->setToolTip(UiText(TXT_PIN_TOOLTIP));
    // Without this, the button would become the default button while it has focus, and Enter would
    // press it.
    pinButton->setAutoDefault(false);
    connect(pinButton, &QPushButton::clicked, this, &CCommSettings::pinRequested);
    findButton = new QPushButton(UiText(TXT_FIND), this);
    findButton->setObjectName("findButton");
    findButton->setToolTip(UiText(TXT_FIND_TITLE));
    findButton->setAutoDefault(false);
    connect(findButton, &QPushButton::clicked, this, &CCommSettings::findRequested);

    auto* layout = new QHBoxLayout(this);
    // Caption ids with fallback texts; the & marks the mnemonic, and the order matches the lists
    // below.
    const std::pair<int, const char*> labels[] = {{1048, "&COM"},       {1049, "Config &Mode"},
                                                  {1050, "&Baudrate"},  {1051, "&Data Bits"},
                                                  {1052, "S&top Bits"}, {1053, "&Parity Bit"}};
    QComboBox* lists[] = {portList, modeList, baudList, dataBitsList, stopBitsList, parityList};
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel(UiCaption(kTemplate, labels[i].first, labels[i].second), this);
        label->setBuddy(lists[i]);
        layout->addWidget(label);
        layout->addWidget(lists[i]);
        // Puts the pin and find buttons right after the COM list.
        if (i == 0) {
            layout->addWidget(pinButton);
            layout->addWidget(findButton);
        }
    }
    layout->addStretch(1);
    layout->addWidget(openButton);

    // Called directly because the items were added before the connection, so no index change
    // signal will set the initial line values.
    ApplyConfigMode(MODE_DEFAULT);
    connect(modeList, &QComboBox::currentIndexChanged, this, &CCommSettings::ApplyConfigMode);
    connect(portList, &QComboBox::currentIndexChanged, this, &CCommSettings::ShowCurrentTooltip);
}

QString CCommSettings::CurrentDevice() const {
    return portList->currentData(ROLE_DEVICE).toString();
}

QString CCommSettings::CurrentName() const {
    return portList->currentText();
}

// The adapter label is preferred; without one the device stored as the item's tooltip is shown.
// The tip is set only when it changes.
void CCommSettings::ShowCurrentTooltip() {
    const QString label = portList->currentData(ROLE_LABEL).toString();
    const QString tip = label.isEmpty() ? portList->currentData(Qt::ToolTipRole).toString() : label;
    if (portList->toolTip() != tip) portList->setToolTip(tip);
}

// Skips the first three characters: "COM12" gives 12. A name shorter than four characters, or a
// value that is zero, negative or above UINT_MAX, gives 0.
unsigned CCommSettings::PortNumberOf(const QString& name) {
    if (name.size() < 4) return 0;
    const long long value = DecimalValue(name.mid(3).toStdString());
    return value > 0 && value <= UINT_MAX ? static_cast<unsigned>(value) : 0;
}

SLineSettings CCommSettings::Settings() const {
    SLineSettings s;
    const QString name = portList->currentText();
    // A name starting with '/' is used as a device path, and the port number keeps its default.
    if (name.startsWith('/'))
        s.device = name.toStdString();
    else
        s.portNumber = PortNumberOf(name);
    s.baudRate = static_cast<unsigned>(DecimalValue(baudList->currentText().toStdString()));
    s.dataBits = static_cast<int>(DecimalValue(dataBitsList->currentText().toStdString()));
    // Stop bits and parity are passed as list indexes, not as texts.
    s.stopBits = stopBitsList->currentIndex();
    s.parity = parityList->currentIndex();
    return s;
}

int CCommSettings::ConfigModeIndex() const {
    return modeList->currentIndex();
}

void CCommSettings::SetConfigMode(int index) {
    modeList->setCurrentIndex(index);
    ApplyConfigMode(index);
}

void CCommSettings::ApplyConfigMode(int index) {
    if (index != MODE_CUSTOM) {
        // Default mode: the module's factory line settings.
        baudList->setCurrentIndex(baudList->count() - 1);
        dataBitsList->setCurrentIndex(dataBitsList->count() - 1);
        stopBitsList->setCurrentIndex(0);
        parityList->setCurrentIndex(0);
    }
    UpdateEnabled();
}

void CCommSettings::SetPortOpen(bool open) {
    portOpen = open;
    UpdateEnabled();
}

void CCommSettings::UpdateEnabled() {
    // The line lists can be edited only while the port is closed and the mode is custom.
    const bool lineSettings = !portOpen && modeList->currentIndex() == MODE_CUSTOM;
    portList->setEnabled(!portOpen);
    modeList->setEnabled(!portOpen);
    // The search opens every port: not while this one is open.
    findButton->setEnabled(!portOpen);
    for (QComboBox* list : {baudList, dataBitsList, stopBitsList, parityList})
        list->setEnabled(lineSettings);
}

// Each tooltip is stored as the item's device; a name without a tooltip gets an empty one, and the
// label and identity stay empty.
bool CCommSettings::UpdatePorts(const QStringList& names, const QStringList& tooltips) {
    QList<SPortItem> ports;
    for (int i = 0; i < names.size(); ++i)
        ports.append({names[i], i < tooltips.size() ? tooltips[i] : QString(), QString(), QString()});
    return UpdatePorts(ports);
}

bool CCommSettings::UpdatePorts(const QList<SPortItem>& ports) {
    QStringList names;
    for (const SPortItem& p : ports)
        names << p.name;
    // Rebuilds only when the count changes or a present name is missing from the new list,
    // ignoring case. The same names in another order keep the list, and the roles below are
    // matched by name.
    bool rebuild = portList->count() != names.size();
    for (int i = 0; !rebuild && i < portList->count(); ++i)
        rebuild = !ContainsNoCase(names, portList->itemText(i));
    if (rebuild) {
        // The adapter that was selected stays selected under whatever number it has now.
        const QString selected = portList->currentData(ROLE_IDENTITY).toString();
        portList->clear();
        portList->addItems(names);
        // Falls back to the first entry when there is no identity or no match; with duplicate
        // identities, the last one wins.
        int keep = 0;
        for (int i = 0; i < ports.size() && !selected.isEmpty(); ++i)
            if (ports[i].identity == selected) keep = i;
        if (!names.isEmpty()) portList->setCurrentIndex(keep);
    }
    // Runs even without a rebuild; setItemData is called only for values that differ, so unchanged
    // entries are left alone.
    for (int i = 0; i < portList->count(); ++i) {
        const int at = IndexOfNoCase(names, portList->itemText(i));
        const SPortItem item = at >= 0 ? ports[at] : SPortItem{};
        const std::pair<int, QString> roles[] = {{Qt::ToolTipRole, item.device},
                                                 {ROLE_DEVICE, item.device},
                                                 {ROLE_LABEL, item.label},
                                                 {ROLE_IDENTITY, item.identity}};
        for (const auto& [role, value] : roles)
            if (portList->itemData(i, role).toString() != value) portList->setItemData(i, value, role);
    }
    // The open list is as wide as its longest entry with its label.
    int widest = 0;
    for (const SPortItem& p : ports)
        widest = std::max(widest, portList->fontMetrics().horizontalAdvance(p.name + "   " + p.label));
    // The extra pixels leave room beyond the measured text.
    portList->view()->setMinimumWidth(widest + 32);
    ShowCurrentTooltip();
    return rebuild;
}

bool CCommSettings::ApplyFoundLine(const QString& name, unsigned baud, int parity, int stopBits) {
    // Matches the whole name, ignoring case; when the port is not listed, nothing is changed.
    const int at = portList->findText(name, Qt::MatchFixedString);
    if (at < 0) return false;
    portList->setCurrentIndex(at);
    // Switching to custom mode keeps the forced line values from replacing the ones set below.
    SetConfigMode(MODE_CUSTOM);
    // A rate that is not listed sets index -1 and clears the selection; the return value reports
    // this, but the port and mode are already changed by then.
    baudList->setCurrentIndex(baudList->findText(QString::number(baud)));
    dataBitsList->setCurrentIndex(dataBitsList->findText("8"));
    // Both are indexes in the lists' order, as Settings reads them back.
    stopBitsList->setCurrentIndex(stopBits);
    parityList->setCurrentIndex(parity);
    return baudList->currentIndex() >= 0;
}

// Reads the list back from its item data in list order, the reverse of UpdatePorts.
QList<SPortItem> CCommSettings::Ports() const {
    QList<SPortItem> ports;
    for (int i = 0; i < portList->count(); ++i)
        ports.append({portList->itemText(i), portList->itemData(i, ROLE_DEVICE).toString(),
                      portList->itemData(i, ROLE_LABEL).toString(), portList->itemData(i, ROLE_IDENTITY).toString()});
    return ports;
}

// names and devices are parallel lists. An empty port list gives false, and a selected name
// missing from names gives true. A name still present but now on a different device than the
// opened one also gives true, unless the opened device is empty or has no entry.
bool CCommSettings::OpenPortVanished(const QStringList& names, const QStringList& devices,
                                     const QString& openedDevice) const {
    if (portList->count() == 0) return false;
    const int at = IndexOfNoCase(names, portList->currentText());
    if (at < 0) return true;
    return !openedDevice.isEmpty() && at < devices.size() && devices[at] != openedDevice;
}
