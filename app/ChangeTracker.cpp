/*
 * Keeps the pages' change marks in step with two comparisons: the page values against the values
 * last read from the module the pages belong to (the pending writes), and, while a file is being
 * compared, the page values against that file's values. Edits in watched lists and fields call
 * Schedule, which merges a burst of changes into one Refresh once the event loop runs. Refresh
 * rebuilds the pending list, gathers every mark kind and tooltip per control, sets them all, and
 * emits pendingChanged. Compare keeps only writable file values and refreshes at once, so the
 * count it returns is current.
 */
#include "ChangeTracker.h"

#include "ChangeMark.h"
#include "ParamCatalogue.h"
#include "ParamPage.h"
#include "ParamSet.h"
#include "Texts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <map>

CChangeTracker::CChangeTracker(std::vector<IParamPage*> pages, LastReadValues lastRead, QObject* parent)
    : QObject(parent), pages(std::move(pages)), lastRead(std::move(lastRead)) {}

// Finds nested combo boxes and line edits too; watching a page twice only doubles the Schedule
// calls, which the flag absorbs.
void CChangeTracker::Watch(QWidget* page) {
    for (QComboBox* list : page->findChildren<QComboBox*>())
        connect(list, &QComboBox::currentIndexChanged, this, &CChangeTracker::Schedule);
    for (QLineEdit* field : page->findChildren<QLineEdit*>())
        connect(field, &QLineEdit::textChanged, this, &CChangeTracker::Schedule);
}

void CChangeTracker::Schedule() {
    if (scheduled) return;
    scheduled = true;
    // The tracker is the timer's context, so the call is dropped if the tracker is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        // A direct Refresh in the meantime clears the flag, so this queued look is skipped rather
        // than repeated.
        if (scheduled) Refresh();
    });
}

std::vector<QWidget*> CChangeTracker::ControlsOf(int code) const {
    // The first page that has controls for the code wins; the result is empty when no page shows
    // it.
    for (IParamPage* page : pages) {
        std::vector<QWidget*> controls = page->ControlsOf(code);
        if (!controls.empty()) return controls;
    }
    return {};
}

QString CChangeTracker::Shown(int code, const std::string& value) const {
    // Formats the value as the owning page would show it, for example a list's item text; a code
    // no page shows keeps its raw text.
    for (IParamPage* page : pages)
        if (!page->ControlsOf(code).empty()) return page->ShownText(code, value);
    return QString::fromStdString(value);
}

std::vector<SCmdItem> CChangeTracker::PageValues() const {
    std::vector<SCmdItem> values;
    for (IParamPage* page : pages)
        page->GetParamList(values);
    return values;
}

void CChangeTracker::Refresh() {
    // Cleared first so that a look already queued by Schedule does nothing.
    scheduled = false;
    const std::vector<SCmdItem> values = PageValues();
    pending = CParamSet::PendingOver(values, lastRead());

    // For each control, the OR of its mark kinds and its tooltip lines; a control that is both
    // pending and different from the file gets both.
    std::map<QWidget*, std::pair<int, QStringList>> marks;
    const auto mark = [&](int code, int kind, const QString& tip) {
        for (QWidget* control : ControlsOf(code)) {
            marks[control].first |= kind;
            marks[control].second << tip;
        }
    };
    for (const SPendingWrite& change : pending) {
        const QString tip = QString::fromStdString(
            change.moduleRead
                ? FormatText(TXT_MODULE_VALUE_TIP, {Shown(change.type, change.moduleValue).toStdString()})
                : Text(TXT_NOT_READ_TIP));
        mark(change.type, MARK_PENDING, tip);
    }
    // A value the pages do not give (a hidden or switched-off field) differs from the file's.
    const std::vector<SParamDifference> fromFile = CParamSet::FromRecords(values).DiffersFromFile(fileValues);
    fileDifferences = static_cast<int>(fromFile.size());
    for (const SParamDifference& d : fromFile)
        mark(d.code, MARK_FILE,
             QString::fromStdString(FormatText(TXT_FILE_VALUE_TIP, {Shown(d.code, d.now).toStdString()})));

    // Every control of every code in this range is set, and those without a mark get MARK_NONE, so
    // marks left from an earlier look disappear.
    for (int code = PT_IPR; code <= PT_TLK; ++code)
        for (QWidget* control : ControlsOf(code)) {
            const auto it = marks.find(control);
            if (it == marks.end())
                SetChangeMarks(control, MARK_NONE, QString());
            else
                SetChangeMarks(control, it->second.first, it->second.second.join('\n'));
        }
    emit pendingChanged(PendingCount());
}

std::vector<CChangeTracker::SRow> CChangeTracker::PendingRows() const {
    return Rows(pending);
}

// Computed fresh against the given values; the stored pending list and the marks are left
// unchanged.
std::vector<CChangeTracker::SRow> CChangeTracker::PendingRows(const CResultList& against) const {
    return Rows(PendingWrites(PageValues(), against));
}

std::vector<CChangeTracker::SRow> CChangeTracker::Rows(const std::vector<SPendingWrite>& writes) const {
    std::vector<SRow> rows;
    for (const SPendingWrite& change : writes)
        rows.push_back({QString::fromStdString(ParamCaption(change.type)),
                        change.moduleRead ? Shown(change.type, change.moduleValue)
                                          : QString::fromStdString(Text(TXT_NOT_READ)),
                        Shown(change.type, change.pageValue)});
    return rows;
}

// Takes the list by value so the kept entries can be moved out; codes without a write prefix or
// without a value are dropped.
int CChangeTracker::Compare(std::vector<SCmdResult> values) {
    fileValues.clear();
    for (SCmdResult& r : values) {
        const SParamInfo* info = FindParam(r.type);
        if (info && info->writePrefix && !r.values.empty()) fileValues.push_back(std::move(r));
    }
    Refresh();
    return fileDifferences;
}

void CChangeTracker::EndComparison() {
    // No new look is needed when nothing was being compared; otherwise the marks are cleared at
    // the next look instead of now.
    if (fileValues.empty()) return;
    fileValues.clear();
    Schedule();
}
