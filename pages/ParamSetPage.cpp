/*
 * Binds a page to its parameter set and provides the helpers by which a page's store function
 * copies control states into it. GetParamList filters the set's export down to this page's given
 * codes.
 */
#include "ParamSetPage.h"

#include "TextUtil.h"

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

CParamSetPage::CParamSetPage(EPage page, CParamSet* valueSet)
    : values(valueSet ? *valueSet : ownValues), page(page) {}

void CParamSetPage::GetParamList(std::vector<SCmdItem>& list) {
    for (const SCmdItem& record : values.ExportRecords(GivesLinkKey())) {
        const SParamInfo* info = FindParam(record.type);
        // The set exports every page's records in file order; only this page's codes that Gives
        // accepts are appended.
        if (info && info->page == page && Gives(record.type)) list.push_back(record);
    }
}

void CParamSetPage::StoreOnEveryChange(QWidget* page, const std::function<void()>& store) {
    // Only children existing at this call are hooked, and both signals fire on programmatic
    // changes too.
    for (QComboBox* list : page->findChildren<QComboBox*>())
        QObject::connect(list, &QComboBox::currentIndexChanged, page, store);
    for (QLineEdit* field : page->findChildren<QLineEdit*>())
        QObject::connect(field, &QLineEdit::textChanged, page, store);
}

void CParamSetPage::StoreSelection(int code, const QComboBox* list, int offset) {
    if (list->currentIndex() < 0)
        values.Erase(code);
    else
        values.Set(code, std::to_string(list->currentIndex() + offset));
}

void CParamSetPage::StoreTrimmedText(int code, const QLineEdit* field) {
    const std::string text = TrimLineEnds(field->text().toStdString());
    if (text.empty())
        values.Erase(code);
    else
        values.Set(code, text);
}
