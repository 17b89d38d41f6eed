/*
 * Builds the network settings page: serial line lists on the left, and on the right three address
 * rows of a mode list plus a number field, then the MAC address and the data interval. Loaded
 * values enter through SetParam, which finds the code in kSetters and calls the matching setter.
 * That setter fills its control and, for the node type and the addresses, sets the visibility or
 * enabled state of the controls that depend on it. After every change StoreValues writes all
 * controls back into the set. CodeControls maps a code to its list, field and offset for
 * ControlsOf and ShownText.
 */
#include "BaseConfigDialog.h"

#include "LimitEdit.h"
#include "PageValues.h"
#include "ParamCatalogue.h"
#include "ParseDecimal.h"
#include "UiText.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {
constexpr int kChannelOffset = 11; // the channel list shows 11..26; its AT value is index + 11
// Address value tied to mode item 0: StoreAddress writes it for index 0, and ShowAddress selects
// index 0 when it arrives.
constexpr int kAddressRandom = 65535;

// Keeps a hidden value field's place, so the column does not move when a mode changes.
void KeepPlaceWhenHidden(QWidget* w) {
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
}

// One row of the SetParam dispatch table: a code and the member setter that takes its text.
struct SSetter {
    int code;
    void (CBaseConfigDialog::*set)(const std::string&);
};
// Codes not listed here are ignored by SetParam, which stops at the first match.
const SSetter kSetters[] = {
    {PT_IPR, &CBaseConfigDialog::SetBaudrate},    {PT_PAR, &CBaseConfigDialog::SetParity},
    {PT_STO, &CBaseConfigDialog::SetStopBits},    {PT_UFC, &CBaseConfigDialog::SetFlowControl},
    {PT_DBL, &CBaseConfigDialog::SetDebugLevel},  {PT_ECH, &CBaseConfigDialog::SetEchoCommand},
    {PT_AST, &CBaseConfigDialog::SetAutoJoin},    {PT_CHA, &CBaseConfigDialog::SetChannel},
    {PT_MID, &CBaseConfigDialog::SetMacAddress},  {PT_TID, &CBaseConfigDialog::SetTransAddress},
    {PT_PID, &CBaseConfigDialog::SetPanId},       {PT_TYP, &CBaseConfigDialog::SetNodeType},
    {PT_NID, &CBaseConfigDialog::SetNodeAddress}, {PT_ITV, &CBaseConfigDialog::SetDataInterval},
};
} // namespace

CBaseConfigDialog::CBaseConfigDialog(QWidget* parent, CParamSet* valueSet)
    : QWidget(parent), CParamSetPage(PG_NETWORK, valueSet) {
    BuildControls();
    // All three value fields start hidden (item 0 selected); the node type rule is not applied
    // here, so the node address controls start enabled although Coordinator is selected.
    ApplyModeRule(panIdMode, panIdValue);
    ApplyModeRule(nodeAddressMode, nodeAddressValue);
    ApplyModeRule(transAddressMode, transAddressValue);
    // The first StoreValues fills the set from the start state; only then is it registered for
    // later changes.
    StoreValues();
    StoreOnEveryChange(this, [this] { StoreValues(); });
}

void CBaseConfigDialog::BuildControls() {
    baudrateList = new QComboBox(this);
    baudrateList->addItems(
        {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"});
    parityList = MakeList(this, {177, 179, 178}); // None, Even, Odd: index 1 is Even
    stopBitsList = MakeList(this, {180, 181});
    flowControlList = MakeList(this, {260, 261});
    debugLevelList = new QComboBox(this);
    debugLevelList->addItems({"0", "1", "2"});
    echoList = MakeList(this, {182, 183});
    nodeTypeList = MakeList(this, {186, 187, 188});
    // There are 16 items, and index i holds channel i + 11, e.g. channel 15 at index 4;
    // kChannelOffset bridges the two when selecting and storing.
    channelList = new QComboBox(this);
    for (int channel = 11; channel <= 26; ++channel)
        channelList->addItem(QString::number(channel));
    autoJoinList = MakeList(this, {191, 192});
    panIdMode = MakeList(this, {184, 185});
    nodeAddressMode = MakeList(this, {189, 190});
    transAddressMode = MakeList(this, {262, 263});

    // Typing bounds differ per address: the node address starts at 1, node and trans addresses end
    // at 65527, and the PAN ID ends at 65531.
    panIdValue = MakeNumberField(this, PT_PID, 0, 65531);
    // Starting text of the PAN ID field, stored only once its mode list is at index 1.
    panIdValue->setText("0");
    nodeAddressValue = MakeNumberField(this, PT_NID, 1, 65527);
    transAddressValue = MakeNumberField(this, PT_TID, 0, 65527);
    dataInterval = MakeNumberField(this, PT_ITV, 6, 1980);
    // Read-only, so in the shown code only SetMacAddress and ClearParams change its text.
    macAddress = new QLineEdit(this);
    macAddress->setReadOnly(true);
    for (QWidget* w : {static_cast<QWidget*>(panIdValue), static_cast<QWidget*>(nodeAddressValue),
                       static_cast<QWidget*>(transAddressValue)}) {
        KeepPlaceWhenHidden(w);
    }

    // Each caption goes through UiCaption with the page's template id and its English text,
    // parented to the page.
    const auto label = [this](int id, const char* english) {
        return new QLabel(UiCaption(kTemplateId, id, english), this);
    };

    auto* left = new QGridLayout;
    const std::pair<QLabel*, QComboBox*> leftRows[] = {
        {label(ID_BAUDRATE_LABEL, "COM Buadrate"), baudrateList},
        {label(ID_PARITY_LABEL, "Parity Bit"), parityList},
        {label(ID_STOP_BITS_LABEL, "Stop Bits"), stopBitsList},
        {label(ID_FLOW_CONTROL_LABEL, "Hardware Flow Control"), flowControlList},
        {label(ID_DEBUG_LEVEL_LABEL, "Debug Level"), debugLevelList},
        {label(ID_ECHO_LABEL, "Echo AT Command"), echoList},
        {label(ID_NODE_TYPE_LABEL, "Node Type"), nodeTypeList},
        {label(ID_CHANNEL_LABEL, "Physical Channel"), channelList},
        {label(ID_AUTO_JOIN_LABEL, "Auto Join Network After Reset"), autoJoinList},
    };
    int row = 0;
    for (const auto& [caption, list] : leftRows) {
        left->addWidget(caption, row, 0);
        left->addWidget(list, row, 1);
        ++row;
    }
    // The stretch row after the last list keeps the rows packed at the top.
    left->setRowStretch(row, 1);

    auto* right = new QGridLayout;
    const std::tuple<QLabel*, QComboBox*, QLineEdit*> addressRows[] = {
        {label(ID_PAN_ID_LABEL, "PAN ID"), panIdMode, panIdValue},
        {label(ID_NODE_ADDRESS_LABEL, "Node Address"), nodeAddressMode, nodeAddressValue},
        {label(ID_TRANS_ADDRESS_LABEL, "Trans Address"), transAddressMode, transAddressValue},
    };
    row = 0;
    for (const auto& [caption, mode, value] : addressRows) {
        right->addWidget(caption, row, 0);
        right->addWidget(mode, row, 1);
        right->addWidget(value, row, 2);
        ++row;
    }
    // The long captions of the MAC address and the data interval run under the mode lists; every
    // value field lines up in the last column, wide enough for the 16 characters of a MAC address.
    right->addWidget(label(ID_MAC_ADDRESS_LABEL, "MAC Address"), row, 0, 1, 2);
    right->addWidget(macAddress, row++, 2);
    right->addWidget(label(ID_DATA_INTERVAL_LABEL, "Data Interval(6-1980,Default:20 ms)"), row, 0, 1, 2);
    right->addWidget(dataInterval, row++, 2);
    right->setColumnMinimumWidth(2, macAddress->fontMetrics().horizontalAdvance("0123456789ABCDEF") + 16);
    right->setRowStretch(row, 1);

    auto* columns = new QHBoxLayout(this);
    columns->addLayout(left);
    columns->addSpacing(16);
    columns->addLayout(right, 1);

    // activated is emitted only for a user's choice, so code that changes these lists calls the
    // rule itself or sets the visibility directly, as SetNodeType and ShowAddress do.
    connect(panIdMode, &QComboBox::activated, this, [this] { ApplyModeRule(panIdMode, panIdValue); });
    connect(nodeAddressMode, &QComboBox::activated, this,
            [this] { ApplyModeRule(nodeAddressMode, nodeAddressValue); });
    connect(transAddressMode, &QComboBox::activated, this,
            [this] { ApplyModeRule(transAddressMode, transAddressValue); });
    connect(nodeTypeList, &QComboBox::activated, this, &CBaseConfigDialog::ApplyNodeTypeRule);
}

void CBaseConfigDialog::ApplyModeRule(const QComboBox* mode, QWidget* value) {
    // A cleared list (-1) leaves the field's visibility as it was; index 1 shows the field and
    // index 0 hides it.
    if (mode->currentIndex() < 0) return;
    value->setVisible(mode->currentIndex() == 1);
}

void CBaseConfigDialog::ApplyNodeTypeRule() {
    // Index 0 is the coordinator. Listeners get the index through nodeTypeChanged each time this
    // runs, whether from a user's choice or from SetNodeType.
    const int index = nodeTypeList->currentIndex();
    // A coordinator always has the node address 0: nothing to choose.
    nodeAddressMode->setEnabled(index != 0);
    nodeAddressValue->setEnabled(index != 0);
    emit nodeTypeChanged(index);
}

// ---------------------------------------------------------------------------------------------
// Setters

void CBaseConfigDialog::SetParam(int code, const std::string& value) {
    for (const SSetter& s : kSetters)
        if (s.code == code) return (this->*s.set)(value);
}

void CBaseConfigDialog::SetBaudrate(const std::string& value) {
    SelectListValue(baudrateList, PT_IPR, value);
}
void CBaseConfigDialog::SetParity(const std::string& value) {
    SelectListValue(parityList, PT_PAR, value);
}
void CBaseConfigDialog::SetStopBits(const std::string& value) {
    SelectListValue(stopBitsList, PT_STO, value);
}
void CBaseConfigDialog::SetFlowControl(const std::string& value) {
    SelectListValue(flowControlList, PT_UFC, value);
}
void CBaseConfigDialog::SetDebugLevel(const std::string& value) {
    SelectListValue(debugLevelList, PT_DBL, value);
}
void CBaseConfigDialog::SetEchoCommand(const std::string& value) {
    SelectListValue(echoList, PT_ECH, value);
}
void CBaseConfigDialog::SetAutoJoin(const std::string& value) {
    SelectListValue(autoJoinList, PT_AST, value);
}
void CBaseConfigDialog::SetChannel(const std::string& value) {
    SelectListValue(channelList, PT_CHA, value, kChannelOffset);
}

void CBaseConfigDialog::SetMacAddress(const std::string& value) {
    // Only a text of exactly 16 characters is taken; any other length is logged, and the field
    // keeps its old text.
    if (value.size() != 16) {
        LogInvalidValue(PT_MID);
        return;
    }
    macAddress->setText(QString::fromStdString(value));
}

void CBaseConfigDialog::SetNodeType(const std::string& value) {
    if (SelectListValue(nodeTypeList, PT_TYP, value)) ApplyNodeTypeRule();
}

void CBaseConfigDialog::SetDataInterval(const std::string& value) {
    SetFieldValue(dataInterval, PT_ITV, value, 6, 1980);
}

// Returns the address, or -1 after logging when the parsed number lies outside 0..65535, e.g.
// 70000. Callers treat a negative result as no value.
int CBaseConfigDialog::ParseAddress(int code, const std::string& text) {
    const int address = ParseDecimal(text);
    if (address < 0 || address > 65535) {
        LogInvalidValue(code);
        return -1;
    }
    return address;
}

void CBaseConfigDialog::ShowAddress(QComboBox* mode, QLineEdit* value, int address) {
    // A module value is shown as it is, also outside the field's own typing bounds.
    const bool random = address == kAddressRandom;
    mode->setCurrentIndex(random ? 0 : 1);
    value->setVisible(!random);
    if (!random) value->setText(QString::number(address));
}

void CBaseConfigDialog::SetPanId(const std::string& value) {
    const int address = ParseAddress(PT_PID, value);
    if (address >= 0) ShowAddress(panIdMode, panIdValue, address);
}

void CBaseConfigDialog::SetTransAddress(const std::string& value) {
    const int address = ParseAddress(PT_TID, value);
    if (address >= 0) ShowAddress(transAddressMode, transAddressValue, address);
}

void CBaseConfigDialog::SetNodeAddress(const std::string& value) {
    const int address = ParseAddress(PT_NID, value);
    if (address < 0) return;
    // With a coordinator selected the value is still validated, but the field is set to 0 and the
    // mode list stays as it is.
    if (nodeTypeList->currentIndex() == 0)
        nodeAddressValue->setText("0"); // a coordinator's own address
    else
        ShowAddress(nodeAddressMode, nodeAddressValue, address);
}

// ---------------------------------------------------------------------------------------------
// Values out

void CBaseConfigDialog::StoreAddress(int code, const QComboBox* mode, const QLineEdit* value) {
    // Index 0 stores 65535, index 1 stores the field text as typed, without trimming, and -1
    // removes the code from the set.
    if (mode->currentIndex() == 0)
        values.Set(code, std::to_string(kAddressRandom));
    else if (mode->currentIndex() == 1)
        values.Set(code, value->text().toStdString());
    else
        values.Erase(code);
}

void CBaseConfigDialog::StoreValues() {
    StoreSelection(PT_IPR, baudrateList);
    StoreSelection(PT_PAR, parityList);
    StoreSelection(PT_STO, stopBitsList);
    StoreSelection(PT_UFC, flowControlList);
    StoreSelection(PT_ECH, echoList);
    StoreSelection(PT_DBL, debugLevelList);
    StoreSelection(PT_TYP, nodeTypeList);
    StoreSelection(PT_AST, autoJoinList);
    StoreSelection(PT_CHA, channelList, kChannelOffset);
    StoreTrimmedText(PT_ITV, dataInterval);
    StoreAddress(PT_PID, panIdMode, panIdValue);
    StoreAddress(PT_TID, transAddressMode, transAddressValue);
    StoreAddress(PT_NID, nodeAddressMode, nodeAddressValue);
    // An empty MAC field, as after ClearParams, removes PT_MID from the set.
    if (macAddress->text().isEmpty())
        values.Erase(PT_MID);
    else
        values.Set(PT_MID, macAddress->text().toStdString());
}

bool CBaseConfigDialog::Gives(int code) const {
    // PT_NID counts only while PT_TYP is in the set; all other codes always count.
    return code != PT_NID || values.Has(PT_TYP);
}

void CBaseConfigDialog::ClearParams() {
    // The mode lists are cleared without ApplyModeRule, which ignores -1 anyway, so the value
    // fields keep their current visibility.
    for (QComboBox* list :
         {baudrateList, parityList, stopBitsList, flowControlList, debugLevelList, echoList, nodeTypeList,
          channelList, autoJoinList, panIdMode, nodeAddressMode, transAddressMode})
        list->setCurrentIndex(-1);
    for (QLineEdit* field :
         {static_cast<QLineEdit*>(dataInterval), macAddress, static_cast<QLineEdit*>(nodeAddressValue),
          static_cast<QLineEdit*>(panIdValue), static_cast<QLineEdit*>(transAddressValue)})
        field->clear();
    StoreValues(); // the page's codes leave the set
}

// ---------------------------------------------------------------------------------------------
// Controls of a code

CBaseConfigDialog::SCodeControls CBaseConfigDialog::CodeControls(int code) const {
    // Address codes give both their mode list and their value field, and the channel carries
    // kChannelOffset. The MAC address and the data interval have only a field, and an unknown code
    // gives an empty entry.
    switch (code) {
    case PT_IPR: return {baudrateList};
    case PT_PAR: return {parityList};
    case PT_STO: return {stopBitsList};
    case PT_UFC: return {flowControlList};
    case PT_DBL: return {debugLevelList};
    case PT_ECH: return {echoList};
    case PT_AST: return {autoJoinList};
    case PT_CHA: return {channelList, nullptr, kChannelOffset};
    case PT_MID: return {nullptr, macAddress};
    case PT_TID: return {transAddressMode, transAddressValue};
    case PT_PID: return {panIdMode, panIdValue};
    case PT_TYP: return {nodeTypeList};
    case PT_NID: return {nodeAddressMode, nodeAddressValue};
    case PT_ITV: return {nullptr, dataInterval};
    default: return {};
    }
}

std::vector<QWidget*> CBaseConfigDialog::ControlsOf(int code) const {
    const SCodeControls c = CodeControls(code);
    std::vector<QWidget*> out;
    // The list comes first, then the field; an unknown code gives an empty vector.
    if (c.list) out.push_back(c.list);
    if (c.field) out.push_back(c.field);
    return out;
}

QString CBaseConfigDialog::ShownText(int code, const std::string& value) const {
    const SCodeControls c = CodeControls(code);
    if (c.list && c.field) // an address: Random or Broadcast, else the number
        return ParseDecimal(value) == kAddressRandom ? c.list->itemText(0) : QString::fromStdString(value);
    // Lists turn the value into an item's text, the channel through its offset, e.g. 15 into the
    // item at index 4; fields show the value unchanged.
    if (c.list) return ListItemText(c.list, value, c.offset);
    return QString::fromStdString(value);
}
