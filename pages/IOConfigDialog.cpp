/*
 * Builds the IO page, one group per pin, and keeps each pin's work mode and interval codes in the
 * parameter set. SetParam looks a code up in the catalogue to find its pin and routes it to
 * SetWorkMode or SetInterval. Changes to the lists and fields then trigger StoreValues through the
 * hooks set in the constructor. ApplyIntervalRule shows or hides a pin's interval by its selected
 * mode, and Gives reads that visibility so a hidden interval is left out of GetParamList.
 */
#include "IOConfigDialog.h"

#include "LimitEdit.h"
#include "PageValues.h"
#include "ParamCatalogue.h"
#include "ParamSet.h"
#include "ParseDecimal.h"
#include "UiText.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// The string of each work mode value.
constexpr int kModeText[] = {199, 200, 201, 202, 203, 204};
// The modes a pin's list offers and which of them sample at an interval are the parameter-set
// model's: D4 and D3 have pulse counting and no ADC; D2, D1 and D0 have ADC and no pulse counting.
bool HasInterval(int mode) {
    return CParamSet::PinModeHasInterval(mode);
}

constexpr const char* kPinCaption[] = {"Pin D0", "Pin D1", "Pin D2", "Pin D3", "Pin D4"};

bool IsPin(int io) {
    return io >= 0 && io < CIOConfigDialog::kPinCount;
}
} // namespace

CIOConfigDialog::CIOConfigDialog(QWidget* parent, CParamSet* valueSet)
    : QWidget(parent), CParamSetPage(PG_IO, valueSet) {
    auto* column = new QVBoxLayout(this);
    for (int io = kPinCount - 1; io >= 0; --io)
        column->addWidget(BuildPin(io));
    column->addStretch(1);
    // Runs after all groups exist, so each pin starts with the interval visibility of its item 0.
    for (int io = 0; io < kPinCount; ++io)
        ApplyIntervalRule(io);
    StoreValues();
    StoreOnEveryChange(this, [this] { StoreValues(); });
}

QGroupBox* CIOConfigDialog::BuildPin(int io) {
    SPin& pin = pins[io];
    pin.group = new QGroupBox(UiCaption(kTemplateId, ID_PIN_GROUP + io, kPinCaption[io]), this);
    pin.mode = new QComboBox(pin.group);
    // Only modes the parameter set offers for this pin become items, each carrying its mode value
    // as data, so an item's index need not equal its mode.
    for (int mode = WM_DISABLED; mode <= WM_PULSE_COUNT; ++mode)
        if (CParamSet::Offered(PT_DM0 + io, std::to_string(mode))) pin.mode->addItem(UiText(kModeText[mode]), mode);
    pin.mode->setCurrentIndex(0);
    pin.interval = MakeNumberField(pin.group, PT_DT0 + io, 0, 65535);
    pin.interval->setText("0");
    pin.intervalLabel =
        new QLabel(UiCaption(kTemplateId, ID_INTERVAL_LABEL, "Interval(0-65535)sec"), pin.group);
    // Keeping the size of a hidden interval stops the row's mode list and stretch from shifting
    // when the rule hides it.
    for (QWidget* w : std::initializer_list<QWidget*>{pin.interval, pin.intervalLabel}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }

    auto* row = new QGridLayout(pin.group);
    row->addWidget(new QLabel(UiCaption(kTemplateId, ID_WORK_MODE_LABEL, "Work Mode"), pin.group), 0, 0);
    row->addWidget(pin.mode, 0, 1);
    row->setColumnStretch(2, 1);
    row->addWidget(pin.intervalLabel, 0, 3);
    row->addWidget(pin.interval, 0, 4);
    // activated fires only for the operator's choice; a selection made by SetWorkMode runs the
    // rule itself.
    connect(pin.mode, &QComboBox::activated, this, [this, io] { ApplyIntervalRule(io); });
    return pin.group;
}

void CIOConfigDialog::ApplyIntervalRule(int io) {
    const SPin& pin = pins[io];
    // Without a selection the visibility is left as it is; ClearParams hides the interval itself.
    if (pin.mode->currentIndex() < 0) return;
    const bool shown = HasInterval(pin.mode->currentData().toInt());
    pin.interval->setVisible(shown);
    pin.intervalLabel->setVisible(shown);
}

void CIOConfigDialog::SetParam(int code, const std::string& value) {
    const SParamInfo* info = FindParam(code);
    if (!info || info->page != PG_IO) return;
    // Work mode codes come before the interval codes, so the code's position against PT_DT0 picks
    // the setter and the catalogue's IO index picks the pin.
    if (code < PT_DT0)
        SetWorkMode(info->ioIndex, value);
    else
        SetInterval(info->ioIndex, value);
}

void CIOConfigDialog::SetWorkMode(int io, const std::string& value) {
    if (!IsPin(io)) return;
    const int mode = ParseDecimal(value);
    // The range check uses the whole enum, not the pin's list; a value in range that the pin lacks
    // is handled by findData below.
    if (mode < WM_DISABLED || mode > WM_PULSE_COUNT) {
        LogInvalidValue(PT_DM0 + io);
        return;
    }
    // A mode this pin does not have leaves the list without a selection.
    pins[io].mode->setCurrentIndex(pins[io].mode->findData(mode));
    // Every pin is re-evaluated, not only io.
    for (int pin = kPinCount - 1; pin >= 0; --pin)
        ApplyIntervalRule(pin);
}

void CIOConfigDialog::SetInterval(int io, const std::string& value) {
    if (!IsPin(io)) return;
    const int seconds = ParseDecimal(value);
    if (seconds < 0 || seconds > 65535) {
        LogInvalidValue(PT_DT0 + io);
        return;
    }
    // The parsed number is shown, not the received text.
    pins[io].interval->setText(QString::number(seconds));
}

void CIOConfigDialog::StoreValues() {
    for (int io = 0; io < kPinCount; ++io) {
        const SPin& pin = pins[io];
        // A pin without a mode drops both its codes. Otherwise the interval is kept even while
        // hidden, and Gives decides at export.
        if (pin.mode->currentIndex() < 0) {
            values.Erase(PT_DM0 + io);
            values.Erase(PT_DT0 + io);
            continue;
        }
        values.Set(PT_DM0 + io, std::to_string(pin.mode->currentData().toInt()));
        values.Set(PT_DT0 + io, pin.interval->text().toStdString()); // as it stands, also empty
    }
}

bool CIOConfigDialog::Gives(int code) const {
    const SParamInfo* info = FindParam(code);
    // Any code below PT_DT0 is always given; an interval is given only when its field is neither
    // hidden nor disabled within the page.
    return code < PT_DT0 ||
           (info && IsPin(info->ioIndex) && IsShownAndEnabled(pins[info->ioIndex].interval, this));
}

void CIOConfigDialog::ClearParams() {
    // A pin without a work mode has no interval to show or save until a mode is set.
    for (SPin& pin : pins) {
        pin.mode->setCurrentIndex(-1);
        pin.interval->clear();
        pin.interval->hide();
        pin.intervalLabel->hide();
    }
    StoreValues(); // the page's codes leave the set
}

void CIOConfigDialog::SetPinCaptions(bool numbered, int languageIndex) {
    if (!numbered) {
        // An empty first stored caption means the captions were never numbered, so there is
        // nothing to restore.
        if (storedCaptions[0].isEmpty()) return;
        for (int io = 0; io < kPinCount; ++io)
            pins[io].group->setTitle(storedCaptions[io]);
        return;
    }
    // The template captions are saved only on the first numbering, so numbering twice still
    // restores the originals.
    if (storedCaptions[0].isEmpty())
        for (int io = 0; io < kPinCount; ++io)
            storedCaptions[io] = pins[io].group->title();
    // Numbered from the top: the top group (IO index 4) is number 1.
    for (int io = 0; io < kPinCount; ++io) {
        // IO index 4 gets number 1 and IO index 0 gets number 5.
        const int number = kPinCount - io;
        QString caption;
        if (languageIndex == 0)
            caption = QString::fromUtf8("IO%1配置").arg(number);
        else if (languageIndex == 1)
            caption = QString("Pin D%1").arg(number);
        pins[io].group->setTitle(caption);
    }
}

std::vector<QWidget*> CIOConfigDialog::ControlsOf(int code) const {
    const SParamInfo* info = FindParam(code);
    if (!info || info->page != PG_IO || !IsPin(info->ioIndex)) return {};
    const SPin& pin = pins[info->ioIndex];
    if (code < PT_DT0) return {pin.mode};
    return {pin.interval};
}

QString CIOConfigDialog::ShownText(int code, const std::string& value) const {
    const int mode = ParseDecimal(value);
    // Work modes by their own texts, also one the pin's list does not offer.
    if (code >= PT_DM0 && code < PT_DT0 && mode >= WM_DISABLED && mode <= WM_PULSE_COUNT)
        return UiText(kModeText[mode]);
    return QString::fromStdString(value);
}
