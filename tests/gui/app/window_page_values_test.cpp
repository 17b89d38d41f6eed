// The window's parameter set and its four pages, against the module simulator: after a load, an
// operator's edit of each kind of control, a file with a value the pages refuse and a clear, the
// set holds what the controls show; a save writes the set's values that the pages give, no more.
#include "E2eWait.h"
#include "SimWindowFixture.h"

#include "AdvConfigDialog.h"
#include "BaseConfigDialog.h"
#include "EncryptConfigDialog.h"
#include "IOConfigDialog.h"
#include "LimitEdit.h"
#include "ParamCatalogue.h"
#include "ParamSet.h"
#include "TextUtil.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QtTest>

#include <algorithm>

namespace {

std::vector<IParamPage*> Pages(CCalyraDlg& w) {
    return {w.NetworkPage(), w.AdvancedPage(), w.IoPage(), w.EncryptPage()};
}

// What a code's controls show, as the operator reads it; "" for an empty field or a list without a
// selection. An address shows its mode's item, or its field for an assigned address.
QString ControlText(const std::vector<QWidget*>& controls) {
    auto* list = qobject_cast<QComboBox*>(controls.front());
    auto* field = qobject_cast<QLineEdit*>(controls.back());
    if (list && field) return list->currentIndex() == 1 ? field->text() : list->currentText();
    return list ? list->currentText() : field->text();
}

// Every code whose controls show something else than the set's value would show.
QStringList Disagreements(CCalyraDlg& w) {
    QStringList out;
    const CParamSet& values = w.PageValues();
    for (int code = PT_IPR; code <= PT_TLK; ++code)
        for (IParamPage* page : Pages(w)) {
            const std::vector<QWidget*> controls = page->ControlsOf(code);
            if (controls.empty()) continue;
            const QString fromSet = values.Has(code) ? page->ShownText(code, values.Value(code)) : QString();
            const QString shown = ControlText(controls);
            if (fromSet != shown)
                out << QString("%1: set '%2', controls '%3'").arg(FindParam(code)->mnemonic, fromSet, shown);
        }
    return out;
}

bool WaitJobEnd(CSimWindowFixture& f) {
    CCalyraDlg& w = f.Window();
    return RunEventLoopUntil([&] { return !w.IsProgressShown() && w.Comm()->OpenButton()->isEnabled(); },
                             5000);
}

bool Click(CSimWindowFixture& f, QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    return WaitJobEnd(f);
}

// The operator replacing a field's text.
void Retype(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

} // namespace

class WindowPageValuesTest : public QObject {
    Q_OBJECT
  private slots:
    void loadEditsAndSaveGoThroughTheSet();
    void refusedFileValueAndClearLeaveTheSetAsShown();
};

void WindowPageValuesTest::loadEditsAndSaveGoThroughTheSet() {
    CSimWindowFixture f;
    QVERIFY2(f.SimStarted(), f.SimError().c_str());
    // An end device in Timer Sleep with a random PAN ID and pin D4 reading digital input.
    const std::pair<int, const char*> module[] = {{PT_TYP, "2"},  {PT_NID, "4321"},  {PT_PID, "65535"},
                                                  {PT_CHA, "20"}, {PT_SLE, "1"},     {PT_STC, "300"},
                                                  {PT_WTC, "30"}, {PT_DM0 + 4, "2"}, {PT_DT0 + 4, "55"}};
    for (const auto& [code, value] : module)
        f.Sim().SetLocalParam(code, value);
    CCalyraDlg& w = f.Start();
    w.Log()->SetDisplayPacket(false);
    QVERIFY(f.OpenSimPort());
    QVERIFY(Click(f, w.LoadButton()));

    // The set holds what the module answered, and the controls show it.
    const CParamSet& values = w.PageValues();
    for (int code : LocalLoadOrder()) {
        if (code == PT_SOFT_VERSION || code == PT_BOOT_VERSION) continue;
        QVERIFY2(EqualsNoCase(values.Value(code), f.Sim().LocalParam(code)),
                 qPrintable(QString("%1: set '%2', module '%3'")
                                .arg(FindParam(code)->mnemonic, values.Value(code).c_str(),
                                     f.Sim().LocalParam(code).c_str())));
    }
    QVERIFY2(Disagreements(w).isEmpty(), qPrintable(Disagreements(w).join('\n')));

    // The operator's edits, one of each kind of control, each kept in the set at once.
    CBaseConfigDialog* net = w.NetworkPage();
    QTest::keyClick(net->ChannelList(), Qt::Key_Down); // a list
    QCOMPARE(values.Value(PT_CHA), std::string("21"));
    Retype(net->DataIntervalField(), "40"); // a number field
    QCOMPARE(values.Value(PT_ITV), std::string("40"));
    QTest::keyClick(net->PanIdModeList(), Qt::Key_Down); // an address: Assign, then its value
    QVERIFY(!net->PanIdField()->isHidden());
    Retype(net->PanIdField(), "8738");
    QCOMPARE(values.Value(PT_PID), std::string("8738"));
    QTest::keyClick(w.IoPage()->WorkModeList(4), Qt::Key_End); // a pin mode: pulse counting
    QCOMPARE(values.Value(PT_DM0 + 4), std::string("5"));
    QVERIFY(!w.IoPage()->IntervalField(4)->isHidden());
    // A sleep time edited, then hidden by the sleep mode: the set keeps it, a save does not give it.
    Retype(w.AdvancedPage()->SleepTimeField(), "400");
    QTest::keyClick(w.AdvancedPage()->SleepModeList(), Qt::Key_Home); // No Sleep
    QCOMPARE(values.Value(PT_STC), std::string("400"));
    QVERIFY(w.AdvancedPage()->SleepTimeField()->isHidden());
    QVERIFY2(Disagreements(w).isEmpty(), qPrintable(Disagreements(w).join('\n')));

    // What a save writes: the set's values the pages give that differ from the module.
    std::vector<SCmdItem> given;
    w.CollectParamList(given);
    QVERIFY(std::none_of(given.begin(), given.end(), [](const SCmdItem& r) { return r.type == PT_STC; }));
    f.Sim().ClearReceived();
    QVERIFY(Click(f, w.SaveButton()));
    QCOMPARE(f.Commands(), (std::vector<std::string>{"AT+CHA=21", "AT+ITV=40", "AT+PID=8738", "AT+SLE=0",
                                                     "AT+DM4=5", "AT+SAV"}));
    for (const SCmdItem& r : given)
        QVERIFY2(EqualsNoCase(f.Sim().LocalParam(r.type), r.Text()), FindParam(r.type)->mnemonic);
    QCOMPARE(f.Sim().LocalParam(PT_STC), std::string("300"));
}

void WindowPageValuesTest::refusedFileValueAndClearLeaveTheSetAsShown() {
    CWindowFixture f;
    CCalyraDlg& w = f.Start();
    const QString path = f.WorkDir() + "/set.ini";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[CONFIG]\nIPR=5\nCHA=30\nTYP=1\nNID=77\nMOD=1\nDM2=1\nDT2=9\nDM4=1\nSEC=1\n"
               "KEY=00112233445566778899AABBCCDDEEFF\n");
    file.close();
    w.SetFileChooser([&](bool) { return path; });
    {
        CPromptAnswerer ok(MB_RESULT_NO);
        QTest::mouseClick(w.ImportButton(), Qt::LeftButton);
        QVERIFY(ok.Answered());
    }
    // The channel 30 is refused and logged; pin D4 has no ADC: neither is held nor shown.
    QVERIFY(f.LogText().contains("Invalid Physical Channel!"));
    const CParamSet& values = w.PageValues();
    QVERIFY(!values.Has(PT_CHA) && !values.Has(PT_DM0 + 4));
    QCOMPARE(w.NetworkPage()->ChannelList()->currentIndex(), -1);
    QCOMPARE(w.IoPage()->WorkModeList(4)->currentIndex(), -1);
    QCOMPARE(values.Value(PT_NID), std::string("77"));
    QCOMPARE(values.Value(PT_DT0 + 2), std::string("9"));
    QVERIFY2(Disagreements(w).isEmpty(), qPrintable(Disagreements(w).join('\n')));
    std::vector<SCmdItem> given;
    w.CollectParamList(given);
    QStringList records;
    for (const SCmdItem& r : given)
        records << QString("%1=%2").arg(FindParam(r.type)->mnemonic, r.Text().c_str());
    QCOMPARE(records, (QStringList{"IPR=5", "TYP=1", "NID=77", "MOD=1", "DM2=1", "DT2=9", "SEC=1",
                                   "KEY=00112233445566778899AABBCCDDEEFF"}));

    // A clear empties the set and the controls together.
    w.ResetPages();
    QVERIFY(values.Empty());
    QVERIFY2(Disagreements(w).isEmpty(), qPrintable(Disagreements(w).join('\n')));
    QCOMPARE(w.NetworkPage()->NodeTypeList()->currentIndex(), -1);
    QCOMPARE(w.EncryptPage()->NetworkKeyField()->text(), QString());
}

QTEST_MAIN(WindowPageValuesTest)
#include "window_page_values_test.moc"
