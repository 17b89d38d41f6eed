// "Apply to nodes..." against a simulated network of end devices and routers: a channel and PAN ID
// change through the window's dialog leaves every node verified and found again, with the window
// locked but never waiting; a run aborted half-way and its dialog closed is resumed by the next
// dialog without writing its verified nodes again, and the rollback puts every node back.
#include "SimWindowFixture.h"

#include "E2eWait.h"

#include "BaseConfigDialog.h"
#include "ChangeTracker.h"
#include "LocalDialog.h"
#include "FleetDialog.h"
#include "ParamCatalogue.h"
#include "RemoteDialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QTreeWidget>
#include <QtTest>

#include <set>

namespace {
const char* kNewNetwork = "[CONFIG]\nCHA=20\nPID=4660\n";

// A run's phase reached, as long as the dialog's table keeps changing (a rough line is slow).
bool WaitPhase(CFleetDialog& d, CFleetDialog::EPhase phase) {
    auto progress = [&d] {
        long sum = d.ProgressBar()->value();
        for (int i = 0; i < d.Table()->topLevelItemCount(); ++i)
            sum += qHash(d.Table()->topLevelItem(i)->text(2));
        return sum;
    };
    return RunEventLoopWhileAdvancing([&] { return d.Phase() == phase; }, progress, 20000);
}

QString WriteSet(const CSimWindowFixture& f) {
    const QString path = f.WorkDir() + "/network.ini";
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(kNewNetwork);
    return path;
}

// Two end devices, then routers.
SNetworkShape MixedNetwork() {
    SNetworkShape shape;
    shape.endDevices = 2;
    return shape;
}

void ExpectAllOn(CSimWindowFixture& f, const std::string& channel, const std::string& pan) {
    for (uint16_t n : f.Sim().NodeAddresses()) {
        QCOMPARE(f.Sim().RemoteParam(n, PT_CHA), channel);
        QCOMPARE(f.Sim().RemoteParam(n, PT_PID), pan);
    }
    QCOMPARE(f.Sim().LocalParam(PT_CHA), channel);
    QCOMPARE(f.Sim().LocalParam(PT_PID), pan);
    QCOMPARE(f.Sim().ReachableNodes().size(), f.Sim().NodeAddresses().size());
}

void ExpectEveryNodeDone(const CFleetDialog& d, size_t modules) {
    QVERIFY(d.Succeeded());
    QCOMPARE(d.Reports().size(), modules);
    for (const SFleetNodeReport& r : d.Reports())
        QVERIFY2(r.state == FN_DONE, (r.node.mac + ": " + r.why).c_str());
}

// Opens the simulator's port on the remote device page, with the set file as the file chosen.
bool Prepare(CSimWindowFixture& f) {
    CCalyraDlg& w = f.Start();
    w.Log()->SetDisplayPacket(false);
    const QString set = WriteSet(f);
    w.SetFileChooser([set](bool) { return set; });
    w.SetFleetTimings({60, 3000, 30000});
    if (!f.OpenSimPort()) return false;
    w.DeviceTabs()->setCurrentWidget(w.RemotePage());
    return true;
}
} // namespace

class WindowFleetTest : public QObject {
    Q_OBJECT
  private slots:
    void channelAndPanChangeLeavesEveryNodeFoundAgain();
    void abortedRunResumesWithoutRewritesAndRollsBack_data();
    void abortedRunResumesWithoutRewritesAndRollsBack();
    void pagesChangesArePlannedAndClosingWritesNothing();
    void vanishedPortStopsTheRunAndFreesTheWindow();
};

void WindowFleetTest::channelAndPanChangeLeavesEveryNodeFoundAgain() {
    CSimWindowFixture f(4, MixedNetwork());
    QVERIFY2(f.SimStarted(), f.SimError().c_str());
    QVERIFY(Prepare(f));
    CCalyraDlg& w = f.Window();
    const std::string oldChannel = f.Sim().LocalParam(PT_CHA);
    bool ran = false;
    w.SetFleetRunner([&](CFleetDialog& d) {
        d.Start();
        // Locked while the dialog is open: nothing else may send on the line.
        QVERIFY(!w.RemotePage()->ApplyButton()->isEnabled());
        QVERIFY(!w.Comm()->OpenButton()->isEnabled());
        QVERIFY(!w.LoadButton()->isEnabled());
        QVERIFY(WaitPhase(d, CFleetDialog::PH_PLANNED));
        // The plan: every node, then the local module last, each with its channel change.
        QCOMPARE(d.Table()->topLevelItemCount(), 5);
        for (int i = 0; i < 5; ++i)
            QVERIFY2(d.Table()->topLevelItem(i)->text(1).contains("CHA " + QString::fromStdString(oldChannel)),
                     qPrintable(d.Table()->topLevelItem(i)->text(1)));
        QVERIFY(d.Plan().steps.back().node.local);
        QVERIFY(d.ApplyButton()->isEnabled());
        QVERIFY(!d.CloseButton()->isEnabled() || d.Phase() == CFleetDialog::PH_PLANNED);
        d.Apply();
        QCOMPARE(d.Phase(), CFleetDialog::PH_RUNNING);
        QVERIFY(!d.CloseButton()->isEnabled());
        QVERIFY(d.AbortButton()->isEnabled());
        QVERIFY(WaitPhase(d, CFleetDialog::PH_REPORT));
        ExpectEveryNodeDone(d, 5);
        QCOMPARE(d.ProgressBar()->value(), d.ProgressBar()->maximum());
        QVERIFY(d.RollbackButton()->isEnabled());
        QVERIFY(!d.ResumeButton()->isEnabled());
        QVERIFY(QFile::exists(QString::fromStdString(d.Folder() + "/write.journal")));
        ran = true;
    });
    QTest::mouseClick(w.RemotePage()->ApplyButton(), Qt::LeftButton);
    QVERIFY(ran);
    ExpectAllOn(f, "20", "4660");
    // The window is free again.
    QVERIFY(w.RemotePage()->ApplyButton()->isEnabled());
    QVERIFY(w.Comm()->OpenButton()->isEnabled());
}

void WindowFleetTest::abortedRunResumesWithoutRewritesAndRollsBack_data() {
    QTest::addColumn<bool>("closeDialog");
    QTest::newRow("Abort") << false;
    // Escape while the run goes: the dialog stays until the operation in flight has ended.
    QTest::newRow("dialog closed") << true;
}

void WindowFleetTest::abortedRunResumesWithoutRewritesAndRollsBack() {
    QFETCH(bool, closeDialog);
    CSimWindowFixture f(4, MixedNetwork());
    QVERIFY2(f.SimStarted(), f.SimError().c_str());
    QVERIFY(Prepare(f));
    CCalyraDlg& w = f.Window();
    const std::string oldChannel = f.Sim().LocalParam(PT_CHA), oldPan = f.Sim().LocalParam(PT_PID);
    std::set<uint16_t> verified;
    bool aborted = false;
    w.SetFleetRunner([&](CFleetDialog& d) {
        d.show();
        d.Start();
        QVERIFY(WaitPhase(d, CFleetDialog::PH_PLANNED));
        QVERIFY(!d.ResumeButton()->isEnabled()); // no run kept yet
        QVERIFY(!d.RollbackButton()->isEnabled());
        d.Apply();
        // Abort once the first module has settled.
        QVERIFY(RunEventLoopUntil([&] { return d.ProgressBar()->value() >= 1; }, 20000));
        if (closeDialog) {
            QTest::keyClick(&d, Qt::Key_Escape);
            QVERIFY(d.isVisible());
        } else {
            QTest::mouseClick(d.AbortButton(), Qt::LeftButton);
        }
        QVERIFY(WaitPhase(d, CFleetDialog::PH_REPORT));
        QCOMPARE(d.isHidden(), closeDialog);
        QVERIFY(d.Stopped());
        QVERIFY(!d.Succeeded());
        QVERIFY(d.ResumeButton()->isEnabled());
        for (const SFleetNodeReport& r : d.Reports())
            if (!r.node.local && r.state == FN_VERIFIED) verified.insert(r.node.address);
        QVERIFY(!verified.empty());
        QVERIFY(f.Sim().ReachableNodes().size() < f.Sim().NodeAddresses().size()); // half-way indeed
        aborted = true;
    });
    w.OnApplyToNodes();
    QVERIFY(aborted);

    // The dialog was closed: a new one takes the run up from its journal.
    f.Sim().ClearReceived();
    bool resumed = false;
    w.SetFleetRunner([&](CFleetDialog& d) {
        d.Start();
        QVERIFY(WaitPhase(d, CFleetDialog::PH_PLANNED));
        QVERIFY(d.ResumeButton()->isEnabled());
        QTest::mouseClick(d.ResumeButton(), Qt::LeftButton);
        QVERIFY(WaitPhase(d, CFleetDialog::PH_REPORT));
        ExpectEveryNodeDone(d, 5);
        QCOMPARE(d.Rewrites(), 0);
        for (const std::string& c : f.Sim().ReceivedCommands())
            for (uint16_t n : verified)
                QVERIFY2(c.rfind("API remote write " + std::to_string(n) + " ", 0) != 0, c.c_str());
        ExpectAllOn(f, "20", "4660");

        QTest::mouseClick(d.RollbackButton(), Qt::LeftButton);
        QVERIFY(WaitPhase(d, CFleetDialog::PH_REPORT));
        ExpectEveryNodeDone(d, 5);
        resumed = true;
    });
    w.OnApplyToNodes();
    QVERIFY(resumed);
    ExpectAllOn(f, oldChannel, oldPan);
}

void WindowFleetTest::pagesChangesArePlannedAndClosingWritesNothing() {
    CSimWindowFixture f(3);
    QVERIFY2(f.SimStarted(), f.SimError().c_str());
    QVERIFY(Prepare(f));
    CCalyraDlg& w = f.Window();
    w.DeviceTabs()->setCurrentWidget(w.LocalPage());
    QTest::mouseClick(w.LoadButton(), Qt::LeftButton);
    QVERIFY(f.WaitJobEnd(20000));
    const std::string oldChannel = f.Sim().LocalParam(PT_CHA);
    QComboBox* channel = w.NetworkPage()->ChannelList();
    channel->setCurrentIndex(channel->findText(oldChannel == "20" ? "21" : "20"));
    const std::string wanted = channel->currentText().toStdString();
    w.DeviceTabs()->setCurrentWidget(w.RemotePage());
    f.Sim().ClearReceived();
    bool ran = false;
    w.SetFleetRunner([&](CFleetDialog& d) {
        d.Start();
        QVERIFY(WaitPhase(d, CFleetDialog::PH_PLANNED));
        // The pages' one change, for every module: no file was asked for.
        QCOMPARE(d.Table()->topLevelItemCount(), 4);
        for (const SNodePlan& step : d.Plan().steps) {
            QCOMPARE(step.changes.size(), size_t(1));
            QCOMPARE(step.changes[0].code, int(PT_CHA));
            QCOMPARE(step.changes[0].to, wanted);
        }
        QTest::mouseClick(d.CloseButton(), Qt::LeftButton);
        ran = d.isHidden() && d.Folder().empty();
    });
    w.OnApplyToNodes();
    QVERIFY(ran);
    // Read, never written; the pages still hold the edit, which is still pending.
    for (const std::string& c : f.Commands())
        QVERIFY2(c.rfind("API remote write", 0) != 0 && c.find('=') == std::string::npos && c != "AT+SAV", c.c_str());
    QCOMPARE(f.Sim().LocalParam(PT_CHA), oldChannel);
    QCOMPARE(f.PageValue(PT_CHA), wanted);
    QCOMPARE(w.Changes()->PendingCount(), 1);
}

void WindowFleetTest::vanishedPortStopsTheRunAndFreesTheWindow() {
    CSimWindowFixture f(3, MixedNetwork());
    QVERIFY2(f.SimStarted(), f.SimError().c_str());
    QVERIFY(Prepare(f));
    CCalyraDlg& w = f.Window();
    bool ran = false;
    w.SetFleetRunner([&](CFleetDialog& d) {
        d.Start();
        QVERIFY(WaitPhase(d, CFleetDialog::PH_PLANNED));
        d.Apply();
        QVERIFY(RunEventLoopUntil([&] { return d.ProgressBar()->value() >= 1; }, 20000));
        f.Sim().HangUp();
        QVERIFY(RunEventLoopUntil([&] { return d.Phase() == CFleetDialog::PH_REPORT; }, 5000));
        QVERIFY(d.Stopped());
        QVERIFY(!d.Succeeded());
        QVERIFY(d.CloseButton()->isEnabled());
        QVERIFY(d.Status()->text().contains(QString::fromStdString(d.Folder())));
        // Resume on a closed port stops at once instead of waiting.
        QTest::mouseClick(d.ResumeButton(), Qt::LeftButton);
        QVERIFY(RunEventLoopUntil([&] { return d.Phase() == CFleetDialog::PH_REPORT; }, 2000));
        QVERIFY(d.Stopped());
        ran = true;
    });
    w.OnApplyToNodes();
    QVERIFY(ran);
    QVERIFY(!w.Engine().IsOpen());
    QVERIFY(w.Comm()->OpenButton()->isEnabled());
}

QTEST_MAIN(WindowFleetTest)
#include "window_fleet_test.moc"
