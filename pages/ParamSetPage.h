#pragma once

#include "ParamCatalogue.h"
#include "ParamPage.h"
#include "ParamSet.h"

#include <functional>

class QComboBox;
class QLineEdit;

// A parameter page over a parameter set, the one store of the values the page holds (in the
// window, one set shared by the four pages). A value the page accepts is shown in its controls,
// and after every change of a control (a value shown, an operator's edit, a clear) the page's
// store function keeps in the set what the controls show. A save, the change marks and the
// change list read the set; no one reads a value from a control.
class CParamSetPage : public IParamPage {
  public:
    // valueSet: the set to display and edit; nullptr gives the page a set of its own.
    CParamSetPage(EPage page, CParamSet* valueSet);

    // The set's value records of this page, in the order of an exported file (also the order of a
    // save), that the page gives now (Gives; the set's own coordinator and link key rules).
    void GetParamList(std::vector<SCmdItem>& list) final;
    // The set the page shows.
    const CParamSet& Values() const { return values; }

  protected:
    // Whether the page gives code's value now (a hidden or switched-off control gives none).
    virtual bool Gives(int /*code*/) const { return true; }
    // Whether the link key is given (a node's link key is never read).
    virtual bool GivesLinkKey() const { return false; }
    // Calls store after every change of a list or a field of the page.
    static void StoreOnEveryChange(QWidget* page, const std::function<void()>& store);
    // The selected index + offset in decimal; without a selection the code leaves the set.
    void StoreSelection(int code, const QComboBox* list, int offset = 0);
    // The field text with carriage returns and line feeds removed from both ends; an empty text
    // leaves the code out of the set.
    void StoreTrimmedText(int code, const QLineEdit* field);

    CParamSet& values;

  private:
    const EPage page;
    CParamSet ownValues;
};
