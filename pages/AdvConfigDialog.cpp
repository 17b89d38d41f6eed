/*
 * Builds the advanced settings page and keeps its parameter set in step with its controls. Codes
 * arrive through SetParam, which writes each value into the matching list or number field. Every
 * later change runs StoreValues, which writes the page's codes back into the set. ValueFields
 * pairs each numeric code with its field and bounds, and SetParam, StoreValues, ClearParams and
 * ControlsOf all walk it. The sleep time and wake-up time, with their labels, are visible only
 * while the sleep mode list is at index kTimerSleep, so ApplySleepRule runs again after every path
 * that changes that list.
 */
#include "AdvConfigDialog.h"

#include "LimitEdit.h"
#include "PageValues.h"
#include "ParamCatalogue.h"
#include "UiText.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Index of the sleep mode list at which the two sleep times are shown; any other index, including
// -1 after ClearParams, hides them.
constexpr int kTimerSleep = 1;
} // namespace

CAdvConfigDialog::CAdvConfigDialog(QWidget* parent, CParamSet* valueSet)
    : QWidget(parent), CParamSetPage(PG_ADVANCED, valueSet) {
    // The order matters: the rules and ValueFields read control pointers that stay null until
    // BuildControls has run, and the first StoreValues fills the set before StoreOnEveryChange is
    // given it for later changes.
    BuildControls();
    ApplySleepRule();
    StoreValues();
    StoreOnEveryChange(this, [this] { StoreValues(); });
}

// Built afresh on each call from the current pointers, so it is only meaningful after
// BuildControls. SetParam passes min and max to SetFieldValue for a loaded value, e.g. 5 and 65
// for the wake-up time.
std::array<CAdvConfigDialog::SValueField, 5> CAdvConfigDialog::ValueFields() const {
    return {{{PT_STC, sleepTime, 0, 500},
             {PT_WTC, wakeupTime, 5, 65},
             {PT_ENP, endpoint, 0, 255},
             {PT_PRD, profile, 0, 65535},
             {PT_CDA, cluster, 0, 65535}}};
}

void CAdvConfigDialog::BuildControls() {
    applyModeList = MakeList(this, {193, 194, 195});
    sleepModeList = MakeList(this, {196, 197, 198});
    // The sleep times are checked only when they come from a module or a file, not when typed.
    sleepTime = MakeNumberField(this, PT_STC);
    wakeupTime = MakeNumberField(this, PT_WTC);
    sleepTimeLabel = new QLabel(UiCaption(kTemplateId, ID_SLEEP_TIME_LABEL, "Sleep(0-500)"), this);
    wakeupTimeLabel = new QLabel(UiCaption(kTemplateId, ID_WAKEUP_TIME_LABEL, "Wake Up(5-65)"), this);

    auto* group =
        new QGroupBox(UiCaption(kTemplateId, ID_APPLICATION_GROUP, "Application of Parameter"), this);
    endpoint = MakeNumberField(group, PT_ENP, 0, 255);
    profile = MakeNumberField(group, PT_PRD, 0, 65535);
    cluster = MakeNumberField(group, PT_CDA, 0, 65535);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(UiCaption(kTemplateId, ID_APPLY_MODE_LABEL, "Apply Mode"), this), 0, 0);
    top->addWidget(applyModeList, 0, 1);
    top->addWidget(new QLabel(UiCaption(kTemplateId, ID_SLEEP_MODE_LABEL, "Sleep Mode"), this), 1, 0);
    top->addWidget(sleepModeList, 1, 1);
    top->addWidget(sleepTimeLabel, 2, 0);
    top->addWidget(sleepTime, 2, 1);
    top->addWidget(wakeupTimeLabel, 2, 2);
    top->addWidget(wakeupTime, 2, 3);
    // Column 4 takes all spare width, so the sleep columns stay packed at the left.
    top->setColumnStretch(4, 1);
    for (QWidget* w :
         std::initializer_list<QWidget*>{sleepTime, wakeupTime, sleepTimeLabel, wakeupTimeLabel}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true); // the group below stays in place
        w->setSizePolicy(policy);
    }

    auto* descriptors = new QGridLayout(group);
    const std::pair<int, const char*> captions[] = {
        {ID_ENDPOINT_LABEL, "Endpoint Descriptor(0-255)"},
        {ID_PROFILE_LABEL, "Configuration Descriptor(0-65535)"},
        {ID_CLUSTER_LABEL, "Cluster ID(0-65535)"},
    };
    // Index-aligned with captions: row 0 holds the endpoint, row 1 the profile and row 2 the
    // cluster.
    CLimitEdit* const fields[] = {endpoint, profile, cluster};
    for (int row = 0; row < 3; ++row) {
        descriptors->addWidget(
            new QLabel(UiCaption(kTemplateId, captions[row].first, captions[row].second), group), row, 0);
        descriptors->addWidget(fields[row], row, 1);
    }
    descriptors->setColumnStretch(2, 1);

    auto* page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addSpacing(8);
    page->addWidget(group);
    page->addStretch(1);

    // activated is emitted only for a user's choice, not for setCurrentIndex, so code that sets
    // the list calls ApplySleepRule itself, as SetSleepMode and ClearParams do.
    connect(sleepModeList, &QComboBox::activated, this, &CAdvConfigDialog::ApplySleepRule);
}

void CAdvConfigDialog::ApplySleepRule() {
    const bool timer = sleepModeList->currentIndex() == kTimerSleep;
    for (QWidget* w : std::initializer_list<QWidget*>{sleepTime, wakeupTime, sleepTimeLabel, wakeupTimeLabel})
        w->setVisible(timer);
}

// Gives reads this enabled state, so a disabled time field stops PT_STC or PT_WTC from counting.
void CAdvConfigDialog::EnableSleepSettings(bool enable) {
    sleepModeList->setEnabled(enable);
    sleepTime->setEnabled(enable);
    wakeupTime->setEnabled(enable);
}

void CAdvConfigDialog::SetParam(int code, const std::string& value) {
    // The two lists are handled apart; any other code is looked up in ValueFields, and a code
    // found nowhere is ignored.
    if (code == PT_MOD) return SetApplyMode(value);
    if (code == PT_SLE) return SetSleepMode(value);
    for (const SValueField& f : ValueFields())
        if (f.code == code) SetFieldValue(f.field, f.code, value, f.min, f.max);
}

void CAdvConfigDialog::SetApplyMode(const std::string& value) {
    SelectListValue(applyModeList, PT_MOD, value);
}

void CAdvConfigDialog::SetSleepMode(const std::string& value) {
    // The rule reruns only when the value selected an item.
    if (SelectListValue(sleepModeList, PT_SLE, value)) ApplySleepRule();
}

// Each of these setters goes through SetParam, so the bounds in ValueFields apply to them too.
void CAdvConfigDialog::SetSleepTime(const std::string& value) {
    SetParam(PT_STC, value);
}
void CAdvConfigDialog::SetWakeupTime(const std::string& value) {
    SetParam(PT_WTC, value);
}
void CAdvConfigDialog::SetEndpoint(const std::string& value) {
    SetParam(PT_ENP, value);
}
void CAdvConfigDialog::SetProfileId(const std::string& value) {
    SetParam(PT_PRD, value);
}
void CAdvConfigDialog::SetClusterId(const std::string& value) {
    SetParam(PT_CDA, value);
}

void CAdvConfigDialog::StoreValues() {
    StoreSelection(PT_MOD, applyModeList);
    StoreSelection(PT_SLE, sleepModeList); // given also while disabled
    for (const SValueField& f : ValueFields())
        StoreTrimmedText(f.code, f.field);
}

bool CAdvConfigDialog::Gives(int code) const {
    if (code == PT_STC) return IsShownAndEnabled(sleepTime, this);
    if (code == PT_WTC) return IsShownAndEnabled(wakeupTime, this);
    // Every code other than the two sleep times always counts.
    return true;
}

void CAdvConfigDialog::ClearParams() {
    // An empty page: no value of the last load or import may stay behind to be saved, and the
    // sleep times follow the sleep mode list, which has no selection now.
    applyModeList->setCurrentIndex(-1);
    sleepModeList->setCurrentIndex(-1);
    for (const SValueField& f : ValueFields())
        f.field->clear();
    ApplySleepRule();
    StoreValues(); // the page's codes leave the set
}

// An unknown code yields an empty vector.
std::vector<QWidget*> CAdvConfigDialog::ControlsOf(int code) const {
    if (code == PT_MOD) return {applyModeList};
    if (code == PT_SLE) return {sleepModeList};
    for (const SValueField& f : ValueFields())
        if (f.code == code) return {f.field};
    return {};
}

// The lists turn a stored value into an item's caption; number fields show the value as it came.
QString CAdvConfigDialog::ShownText(int code, const std::string& value) const {
    if (code == PT_MOD) return ListItemText(applyModeList, value);
    if (code == PT_SLE) return ListItemText(sleepModeList, value);
    return QString::fromStdString(value);
}
