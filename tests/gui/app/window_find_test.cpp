// "Find": the table fills as ports are searched; Use sets the line found and opens the port; a
// module in its boot loader is offered the download without the restart step; closing the dialog
// mid-search returns at once.
#include "CmdConfigDialog.h"
#include "FindDialog.h"
#include "ParamCatalogue.h"
#include "PortProbe.h"
#include "Simulator.h"
#include "Texts.h"
#include "WindowFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include <QElapsedTimer>

namespace {
// Each test adds 0, 1 or 2 to this number, so the three simulators use different COM names.
constexpr int kAlias = 202;

// A simulator at line behind COM<alias> of the fixture's ports folder.
bool StartSim(CSimulator& sim, CWindowFixture& f, int alias, SSimLine line, bool bootLoader) {
    SSimOptions o;
    o.portsDir = f.PortsDir().toStdString();
    o.aliasNumber = alias;
    o.nodes = 0;
    o.line = line;
    o.startInBootLoader = bootLoader;
    std::string error;
    // The fault profile is read from the environment first. If that fails, the simulator is not
    // started and the caller's QVERIFY fails.
    return FaultProfileFromEnvironment(o.faults, &error) && sim.Start(o, &error);
}

QString CellText(const CFindDialog& d, int row, int column) {
    // Returns an empty string for a cell the table has not filled.
    const QTableWidgetItem* item = d.Table()->item(row, column);
    return item ? item->text() : QString();
}

// Runs the dialog until the row of port has ended, selects it and presses button (nullptr:
// the dialog is closed instead). The other ports of the machine are still being searched.
CCalyraDlg::FindRunner PressWhenFound(const QString& port, QPushButton* (CFindDialog::*button)() const,
                                      QStringList* rowTexts) {
    // The lambda holds port, button and rowTexts by value. rowTexts is a pointer, so the caller's
    // list is filled. It returns Rejected if the port has no row or its row doesn't end within 15
    // s.
    return [=](CFindDialog& d) {
        d.Start();
        d.show();
        const int row = d.RowOf(port.toStdString());
        if (row < 0 || !QTest::qWaitFor([&] { return d.Ended(row); }, 15000)) return int(QDialog::Rejected);
        // Every cell of the row, then the button state as the last entry; the tests read that
        // state at index 5.
        for (int c = 0; c < d.Table()->columnCount(); ++c)
            *rowTexts << CellText(d, row, c);
        d.Table()->selectRow(row);
        // Calls the member function pointer, so one runner serves both Use and Download.
        QPushButton* b = (d.*button)();
        *rowTexts << (b->isEnabled() ? "enabled" : "disabled");
        // Only an enabled button is clicked, and the dialog's result is then returned to the
        // window.
        if (b->isEnabled()) QTest::mouseClick(b, Qt::LeftButton);
        return d.result();
    };
}
} // namespace

class FindWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void useSetsTheLineFoundAndOpensThePort();
    void aBootLoaderIsOfferedTheDownloadWithoutRestart();
    void closingTheDialogMidSearchReturnsAtOnce();
};

void FindWindowTest::useSetsTheLineFoundAndOpensThePort() {
    CWindowFixture f;
    CSimulator sim;
    // The line the simulator answers at, shown in the table as "9600 8N2".
    QVERIFY(StartSim(sim, f, kAlias, {9600, 0, 2}, false));
    CCalyraDlg& w = f.Start();
    const QString port = QString("COM%1").arg(kAlias);
    QVERIFY(f.SelectPort(port));
    QVERIFY(w.Comm()->FindButton()->isEnabled());
    QStringList row;
    w.SetFindRunner(PressWhenFound(port, &CFindDialog::UseButton, &row));
    QTest::mouseClick(w.Comm()->FindButton(), Qt::LeftButton);

    // Columns as collected: 1 is what answered, 2 the line, 3 and 4 the module's MID and software
    // version as the simulator holds them.
    QCOMPARE(row.value(1), QString::fromStdString(Text(TXT_FIND_CONFIGURATION)));
    QCOMPARE(row.value(2), QString("9600 8N2"));
    QCOMPARE(row.value(3), QString::fromStdString(sim.LocalParam(PT_MID)));
    QCOMPARE(row.value(4), QString::fromStdString(sim.LocalParam(PT_SOFT_VERSION)));
    QCOMPARE(row.value(5), QString("enabled"));
    // Use opened the port with the line found and switched to Custom, so the lists keep that line.
    QVERIFY(w.Engine().IsOpen());
    QCOMPARE(w.Comm()->PortList()->currentText(), port);
    QCOMPARE(w.Comm()->BaudList()->currentText(), QString("9600"));
    QCOMPARE(w.Comm()->StopBitsList()->currentText(), QString("2"));
    QCOMPARE(w.Comm()->ParityList()->currentIndex(), 0);
    QCOMPARE(w.Comm()->ConfigModeIndex(), int(CCommSettings::MODE_CUSTOM));
    QVERIFY2(!w.Comm()->FindButton()->isEnabled(), "not while the port is open");
    QVERIFY(f.LogText().contains(QString::fromStdString(FormatText(TXT_FIND_USED, {port.toStdString(), "9600 8N2"}))));
    // The line is the one the module answers at: a load works.
    QTest::mouseClick(w.LoadButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !w.IsProgressShown() && w.Comm()->OpenButton()->isEnabled(); }, 8000));
    QVERIFY(f.LogText().contains("Success"));
    w.Engine().ClosePort();
    sim.Stop();
}

void FindWindowTest::aBootLoaderIsOfferedTheDownloadWithoutRestart() {
    CWindowFixture f;
    CSimulator sim;
    QVERIFY(StartSim(sim, f, kAlias + 1, {57600, 0, 0}, true));
    CCalyraDlg& w = f.Start();
    const QString port = QString("COM%1").arg(kAlias + 1);
    QVERIFY(f.SelectPort(port));
    // Restart is checked first, so the test shows that Download clears it for a module already in
    // its boot loader.
    w.ConsolePage()->RestartBox()->setChecked(true);
    QStringList row;
    w.SetFindRunner(PressWhenFound(port, &CFindDialog::DownloadButton, &row));
    QTest::mouseClick(w.Comm()->FindButton(), Qt::LeftButton);

    QCOMPARE(row.value(1), QString::fromStdString(Text(TXT_FIND_BOOT_LOADER)));
    QCOMPARE(row.value(2), QString("57600 8N1"));
    QCOMPARE(row.value(5), QString("enabled"));
    QVERIFY(w.Engine().IsOpen());
    QCOMPARE(w.Comm()->BaudList()->currentText(), QString("57600"));
    QVERIFY(!w.ConsolePage()->RestartBox()->isChecked());
    // Download also brings the console page to the front.
    QCOMPARE(w.ConfigTabs()->currentWidget(), static_cast<QWidget*>(w.ConsolePage()));
    QVERIFY2(sim.InBootLoader(), "only the handshake reached it");
    w.Engine().ClosePort();
    sim.Stop();
}

void FindWindowTest::closingTheDialogMidSearchReturnsAtOnce() {
    CWindowFixture f;
    CSimulator sim;
    // A 300-baud line is tried late, so after 300 ms the dialog is expected to still be searching.
    QVERIFY(StartSim(sim, f, kAlias + 2, {300, 0, 2}, false)); // far down the list
    CCalyraDlg& w = f.Start();
    QVERIFY(f.SelectPort(QString("COM%1").arg(kAlias + 2)));
    QElapsedTimer timer;
    bool searching = false;
    w.SetFindRunner([&](CFindDialog& d) {
        d.Start();
        d.show();
        QTest::qWait(300);
        searching = d.Searching() && d.Status()->text() == QString::fromStdString(Text(TXT_FIND_SEARCHING));
        // The timer starts just before reject, so it measures how long the click on Find takes to
        // return once the dialog is closed.
        timer.start();
        d.reject();
        return d.result();
    });
    QTest::mouseClick(w.Comm()->FindButton(), Qt::LeftButton);
    QVERIFY(searching);
    // Closing must return within 2 s and leave the port closed.
    QVERIFY2(timer.elapsed() < 2000, std::to_string(timer.elapsed()).c_str());
    QVERIFY(!w.Engine().IsOpen());
    sim.Stop();
}

QTEST_MAIN(FindWindowTest)
#include "window_find_test.moc"
