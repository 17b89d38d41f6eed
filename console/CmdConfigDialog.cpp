/*
 * The console page sends a typed command to the port, once or on a timer, and asks for a firmware
 * upgrade of the local device with a chosen image file. The constructor builds the controls, sets
 * the first-start state and wires the signals. LoadSettings and SaveSettings move the box states
 * and the period through an ISettingsStore. Every send and upgrade goes through the IConsoleLink
 * in link; without one nothing is sent. OnSend and OnSendTimer share BuildPayload, and
 * SetJobRunning sets jobRunning, which makes both of them return while it is set.
 */
#include "CmdConfigDialog.h"

#include "CommandPayload.h"
#include "ConsoleLink.h"
#include "MainDlgAccess.h"
#include "SettingsStore.h"
#include "TextUtil.h"
#include "UiText.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <vector>

namespace {
// Without a main dialog the line is dropped.
void Log(const QString& text) {
    if (IMainDlg* main = GetMainDlg()) main->AppendLog(text);
}

// The control id becomes the object name, so each control can be found by its number.
QCheckBox* NewBox(QWidget* parent, int id, const char* english) {
    auto* box = new QCheckBox(UiCaption(CCmdConfigDialog::kTemplateId, id, english), parent);
    box->setObjectName(QString::number(id));
    return box;
}

QPushButton* NewButton(QWidget* parent, int id, const char* english) {
    auto* button = new QPushButton(UiCaption(CCmdConfigDialog::kTemplateId, id, english), parent);
    button->setObjectName(QString::number(id));
    // Buttons are not auto-default, so focus moving to one does not make it the default button.
    button->setAutoDefault(false);
    return button;
}
} // namespace

CCmdConfigDialog::CCmdConfigDialog(QWidget* parent) : QWidget(parent) {
    commandEdit = new QLineEdit(this);
    commandEdit->setObjectName(QString::number(ID_COMMAND));
    hexBox = NewBox(this, ID_HEX, "Hex");
    newLineBox = NewBox(this, ID_NEW_LINE, "New Line");
    sendTimerBox = NewBox(this, ID_SEND_TIMER, "Send Timer");
    periodEdit = new QLineEdit(this);
    periodEdit->setObjectName(QString::number(ID_PERIOD));
    // Typing is limited to digits; SendPeriod clamps whatever value the text gives when the timer
    // starts.
    periodEdit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), periodEdit));
    clearButton = NewButton(this, ID_CLEAR, "Clear");
    sendButton = NewButton(this, ID_SEND, "Send");
    fileEdit = new QLineEdit(this);
    fileEdit->setObjectName(QString::number(ID_FILE));
    // The field is filled only by ChooseImage, after the extension check, so it always matches
    // imagePath.
    fileEdit->setReadOnly(true);
    browseButton = NewButton(this, ID_BROWSE, "Browse");
    upgradeButton = NewButton(this, ID_UPGRADE, "Upgrade");
    restartBox = NewBox(this, ID_RESTART, "Restart the device before upgrade ");

    auto* sendRow = new QHBoxLayout;
    sendRow->addWidget(hexBox);
    sendRow->addWidget(newLineBox);
    sendRow->addWidget(sendTimerBox);
    sendRow->addWidget(periodEdit);
    sendRow->addWidget(new QLabel(UiCaption(kTemplateId, ID_MS_LABEL, "ms"), this));
    sendRow->addStretch(1);
    sendRow->addWidget(clearButton);
    sendRow->addWidget(sendButton);

    auto* upgradeGroup =
        new QGroupBox(UiCaption(kTemplateId, ID_UPGRADE_GROUP, "Upgrade Local Device"), this);
    auto* upgradeGrid = new QGridLayout(upgradeGroup);
    upgradeGrid->addWidget(new QLabel(UiCaption(kTemplateId, ID_FILE_LABEL, "File"), upgradeGroup), 0, 0);
    upgradeGrid->addWidget(fileEdit, 0, 1);
    upgradeGrid->addWidget(browseButton, 0, 2);
    upgradeGrid->addWidget(restartBox, 1, 1);
    upgradeGrid->addWidget(upgradeButton, 1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(commandEdit);
    layout->addLayout(sendRow);
    layout->addWidget(upgradeGroup);
    layout->addStretch(1);

    // The state of a first start without a settings file. The send timer does not run until its
    // box is clicked, so the box starts cleared whatever was stored.
    hexBox->setChecked(true);
    newLineBox->setChecked(true);
    sendTimerBox->setChecked(false);
    restartBox->setChecked(true);
    periodEdit->setText("1000");
    // This runs after the Hex box is set, so the default command appears in hex form.
    ShowDefaultCommand();

    connect(commandEdit, &QLineEdit::returnPressed, this, &CCmdConfigDialog::OnSend);
    connect(sendButton, &QPushButton::clicked, this, &CCmdConfigDialog::OnSend);
    connect(clearButton, &QPushButton::clicked, commandEdit, [this] { commandEdit->setText(QString()); });
    // clicked comes only from the user, so the text is converted only on a click; a setChecked
    // from LoadSettings changes the filter through toggled but leaves the text to
    // ShowDefaultCommand.
    connect(hexBox, &QCheckBox::clicked, this, &CCmdConfigDialog::OnHexClicked);
    // The filter follows the box however it changes (a click, the settings).
    connect(hexBox, &QCheckBox::toggled, this, &CCmdConfigDialog::SetHexFilter);
    connect(sendTimerBox, &QCheckBox::clicked, this, &CCmdConfigDialog::OnSendTimerClicked);
    connect(browseButton, &QPushButton::clicked, this, &CCmdConfigDialog::OnBrowse);
    connect(upgradeButton, &QPushButton::clicked, this, &CCmdConfigDialog::OnUpgrade);
    connect(&sendTimer, &QTimer::timeout, this, &CCmdConfigDialog::OnSendTimer);
    // The setChecked above ran before toggled was connected, so the filter for the starting state
    // is set here.
    SetHexFilter(hexBox->isChecked());
}

void CCmdConfigDialog::LoadSettings(ISettingsStore& store) {
    // Only the boxes are restored: no timer starts and no character filter is set here.
    restartBox->setChecked(store.GetInt("RestartDevice", 1) != 0);
    hexBox->setChecked(store.GetInt("CmdHex", 1) != 0);
    // The stored period is cut to kMaxPeriodText characters before it is shown.
    periodEdit->setText(QString::fromStdString(store.GetText("SendTimer", "1000").substr(0, kMaxPeriodText)));
    // No timer starts here, whatever "SendTimerState" says: the box shows that none runs (and the
    // close writes that state back).
    sendTimerBox->setChecked(false);
    newLineBox->setChecked(store.GetInt("SendNewLine", 1) != 0);
    // Whatever was typed is replaced by the default command, in the form the restored Hex box asks
    // for.
    ShowDefaultCommand();
}

void CCmdConfigDialog::ShowDefaultCommand() {
    // In the form the Hex box asks for, with its character filter, so that Send sends it as is.
    const std::string command = kDefaultCommand;
    const bool hex = hexBox->isChecked();
    commandEdit->setText(QString::fromStdString(
        hex ? BytesToHex(command.data(), static_cast<int>(command.size()), true) : command));
}

void CCmdConfigDialog::SaveSettings(ISettingsStore& store) const {
    // Flags are written as the texts "1" and "0"; LoadSettings reads them back with GetInt, with 1
    // as the default.
    auto flag = [](const QCheckBox* box) { return std::string(box->isChecked() ? "1" : "0"); };
    store.WriteText("RestartDevice", flag(restartBox));
    store.WriteText("CmdHex", flag(hexBox));
    // The period is written as typed, not clamped.
    store.WriteText("SendTimer", periodEdit->text().toStdString());
    // LoadSettings does not read this value back.
    store.WriteText("SendTimerState", flag(sendTimerBox));
    store.WriteText("SendNewLine", flag(newLineBox));
}

int CCmdConfigDialog::IsRawMode() const {
    // Without a link, raw mode reads as 0 and setting it does nothing.
    return link ? link->RawMode() : 0;
}

void CCmdConfigDialog::SetRawMode(int value) {
    if (link) link->SetRawMode(value);
}

void CCmdConfigDialog::SetJobRunning(bool running) {
    jobRunning = running;
    // The command field, the Hex and New Line boxes and the period stay enabled. A running send
    // timer keeps ticking, but each tick returns at once while jobRunning is set.
    for (QWidget* control :
         std::initializer_list<QWidget*>{sendButton, clearButton, sendTimerBox, browseButton, upgradeButton})
        control->setEnabled(!running);
}

bool CCmdConfigDialog::BuildPayload(SCommandPayload& payload) const {
    // Returns true only for PAYLOAD_OK; every other status logs its reason and returns false.
    payload =
        BuildCommandPayload(commandEdit->text().toStdString(), hexBox->isChecked(), newLineBox->isChecked());
    switch (payload.status) {
    case SCommandPayload::PAYLOAD_OK:
        return true;
    case SCommandPayload::PAYLOAD_TOO_LONG:
        Log(QString::fromStdString(FormatText(TXT_COMMAND_TOO_LONG, {std::to_string(payload.limit)})));
        return false;
    case SCommandPayload::PAYLOAD_HEX_INVALID:
        Log(UiText(TXT_HEX_INVALID));
        return false;
    case SCommandPayload::PAYLOAD_LINE_BREAK:
        Log(UiText(TXT_COMMAND_LINE_BREAK));
        return false;
    }
    // A status outside the switch is refused as well.
    return false;
}

void CCmdConfigDialog::OnSend() {
    if (!link || jobRunning) return;
    SCommandPayload payload;
    if (!BuildPayload(payload)) return;
    // Before a manual send, a configuration-state entry that is still looping is told to give up,
    // and raw mode is set so that replies are only logged.
    link->SetAbortEntry();
    link->SetRawMode(1);
    // The sent line is logged only when the send worked and the log pane's "Display packet" switch
    // is on.
    if (link->SendData(payload.buffer.data(), payload.count) && link->DisplayPacket())
        Log("Send:" + QString::fromStdString(payload.shown));
}

void CCmdConfigDialog::OnSendTimer() {
    if (!link || jobRunning) return;
    SCommandPayload payload;
    if (!BuildPayload(payload)) {
        // A command that cannot be sent stays so: stop instead of logging the refusal every tick.
        sendTimer.stop();
        sendTimerBox->setChecked(false);
        return;
    }
    // Unlike OnSend, a tick leaves the abort entry and raw mode alone. A failed send leaves the
    // timer running, so the next tick tries again.
    if (!link->SendData(payload.buffer.data(), payload.count)) return;
    // The timer's line shows what went out, in text mode with the CR LF it appended.
    const std::string shown =
        hexBox->isChecked()
            ? payload.shown
            : std::string(reinterpret_cast<const char*>(payload.buffer.data()), payload.count);
    Log("Send:" + QString::fromStdString(shown));
}

// The validator is created once, owned by this page, and reused; nullptr removes the filter. It
// allows hex digits and spaces.
void CCmdConfigDialog::SetHexFilter(bool on) {
    if (!hexValidator)
        hexValidator = new QRegularExpressionValidator(QRegularExpression("[0-9A-Fa-f ]*"), this);
    commandEdit->setValidator(on ? hexValidator : nullptr);
}

void CCmdConfigDialog::OnHexClicked() {
    const std::string text = commandEdit->text().toStdString();
    if (hexBox->isChecked()) {
        commandEdit->setText(
            QString::fromStdString(BytesToHex(text.data(), static_cast<int>(text.size()), true)));
        return;
    }
    // Text that is not hex (typed before the filter was on) is kept as it stands.
    if (!IsHexText(text)) return;
    const std::string digits = RemoveBlanks(text);
    // The vector is zero-filled and has one byte more than the decoded data. For example, four
    // digits give three bytes: two decoded bytes and a zero that ends the string for fromUtf8. A
    // zero byte in the decoded data also ends the text there.
    std::vector<uint8_t> bytes(digits.size() / 2 + 1);
    HexToBytes(digits.c_str(), static_cast<int>(digits.size()), bytes.data());
    commandEdit->setText(QString::fromUtf8(reinterpret_cast<const char*>(bytes.data())));
}

int CCmdConfigDialog::SendPeriod(const QString& text) {
    // Clamping in long long keeps an oversized value from wrapping and raises anything below
    // kMinSendPeriod to the minimum.
    return static_cast<int>(std::clamp<long long>(DecimalValue(text.toStdString()), kMinSendPeriod, INT_MAX));
}

void CCmdConfigDialog::OnSendTimerClicked() {
    if (!sendTimerBox->isChecked()) {
        sendTimer.stop();
        return;
    }
    // The period is read only here, so editing it has no effect until the box is clicked again.
    // start also restarts a timer that is already running.
    sendTimer.start(SendPeriod(periodEdit->text()));
}

bool CCmdConfigDialog::IsImagePath(const QString& path) {
    // This is a substring test with two exact spellings: "a.bin.txt" passes, while "a.Bin" is
    // refused.
    return path.contains(".bin", Qt::CaseSensitive) || path.contains(".BIN", Qt::CaseSensitive);
}

QString CCmdConfigDialog::BrowseFilter() {
    // With the English captions this gives "Bin Files (*.bin *.BIN);;All Files (*)".
    return UiCaption(kTemplateId, ID_BIN_FILES_TEXT, "Bin Files") + " (*.bin *.BIN);;" +
           UiCaption(kTemplateId, ID_ALL_FILES_TEXT, "All Files") + " (*)";
}

void CCmdConfigDialog::OnBrowse() {
    const QString path = QFileDialog::getOpenFileName(this, QString(), QString(), BrowseFilter());
    // A cancelled dialog returns an empty path and leaves the current image in place.
    if (path.isEmpty()) return;
    ChooseImage(path);
}

void CCmdConfigDialog::ChooseImage(const QString& path) {
    if (!IsImagePath(path)) {
        // The refused path is not kept: Upgrade uses the image the file field shows.
        emit noticeRequested(UiCaption(kTemplateId, ID_FORMAT_ERROR_TEXT, "File Format Error"), QString(), 0);
        return;
    }
    imagePath = path;
    fileEdit->setText(path);
}

void CCmdConfigDialog::OnUpgrade() {
    // Not refused here while a job runs: the engine refuses a second request with its reason.
    if (!link) return;
    // imagePath is still empty if no image has been chosen; the request is passed on as it stands.
    link->UpgradeRequest({imagePath.toStdString(), restartBox->isChecked()});
}
