// The main window against the module simulator: open and close, load, save, the retry prompt,
// a vanished port, the packet display and a window thread that never blocks.
#include "SimWindowFixture.h"

#include "BaseConfigDialog.h"
#include "LimitEdit.h"
#include "LocalDialog.h"
#include "ParamCatalogue.h"
#include "TextUtil.h"
#include "WaitDialog.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>

namespace {
// Opens the simulator's port with packet display off (so the log holds the status lines only) and loads.
bool OpenAndLoad(CSimWindowFixture& f) {
    // Packet display is switched off before the port opens, so the log gets only the open, read
    // and write status lines that the callers search for.
    CCalyraDlg& w = f.Window();
    w.Log()->SetDisplayPacket(false);
    if (!f.OpenSimPort()) return false;
    QTest::mouseClick(w.LoadButton(), Qt::LeftButton);
    // The load is started by a click, as an operator would start it. The result is the fixture's
    // wait for the job to end, so a caller gets false both for a port that did not open and for a
    // load that did not finish in time.
    return f.WaitJobEnd();
}
} // namespace

// Each slot builds its own fixture and window, so no simulator values, prompts or log lines carry
// over from one test to the next. QtTest runs each slot that has a matching _data slot once per
// row added there.
class SimWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void openAndCloseShowTheState();
    void loadFillsThePagesAndLogsEveryRead();
    void saveSendsOnlyTheChangedValueThenSave();
    void saveWithNothingChangedSendsNothing();
    void failedReadsArePromptedAndReread_data();
    void failedReadsArePromptedAndReread();
    void vanishedPortIsNoticedAtOnce_data();
    void vanishedPortIsNoticedAtOnce();
    void packetsAreShownAsTextOrHex_data();
    void packetsAreShownAsTextOrHex();
    void windowThreadNeverBlocks();
    void lateVersionReplyLeavesTheOtherFields_data();
    void lateVersionReplyLeavesTheOtherFields();
};

void SimWindowTest::openAndCloseShowTheState() {
    CSimWindowFixture f;
    QVERIFY2(f.SimStarted(), f.SimError().c_str());
    // The window starts only after the simulator check, so the port it opens already exists.
    CCalyraDlg& w = f.Start();
    QVERIFY(f.OpenSimPort());
    QCOMPARE(w.Comm()->OpenButton()->text(), QString("Close Com"));
    // While the port is open, the port, config mode and baud lists are all disabled, so none of
    // them can change under an open port.
    for (QComboBox* list : {w.Comm()->PortList(), w.Comm()->ConfigModeList(), w.Comm()->BaudList()})
        QVERIFY(!list->isEnabled());
    // Each log entry follows a header closed by "]". Matching "]\n" before the message ties the
    // message to the start of an entry, not to text inside another line.
    QVERIFY(f.LogText().contains("]\nOpen COM Success!\n"));
    // The operator can tell which Linux device the port is.
    QVERIFY2(f.LogText().contains("]\n" + CSimWindowFixture::AliasName() + " is " +
                                  QString::fromStdString(f.Sim().SlavePath())),
             qPrintable(f.LogText()));
    // The same button closes the port. The log must end with the close line, so nothing may be
    // logged after the close.
    QTest::mouseClick(w.Comm()->OpenButton(), Qt::LeftButton);
    QVERIFY(!w.Engine().IsOpen());
    QCOMPARE(w.Comm()->OpenButton()->text(), QString("Open Com"));
    QVERIFY(w.Comm()->PortList()->isEnabled() && w.Comm()->ConfigModeList()->isEnabled());
    QVERIFY(f.LogText().endsWith("]\nClose COM Success!\n"));
}

void SimWindowTest::loadFillsThePagesAndLogsEveryRead() {
    CSimWindowFixture f;
    QVERIFY2(f.SimStarted(), f.SimError().c_str());
    // The module's values are set before the window starts, so the load reads them. 4660 and 250
    // are also checked by name below, while 15 is checked only through the loop.
    f.Sim().SetLocalParam(PT_PID, "4660");
    f.Sim().SetLocalParam(PT_CHA, "15");
    f.Sim().SetLocalParam(PT_ITV, "250");
    CCalyraDlg& w = f.Start();
    QVERIFY(OpenAndLoad(f));

    // The network page shows the module's values (of the parameters it delivers for the module's
    // node type).
    for (int code = PT_IPR; code <= PT_ITV; ++code) {
        const SParamInfo* info = FindParam(code);
        if (info->page != PG_NETWORK || !info->writePrefix || f.PageValue(code).empty()) continue;
        QVERIFY2(EqualsNoCase(f.PageValue(code), f.Sim().LocalParam(code)),
                 qPrintable(
                     QString("%1: page %2, module %3")
                         .arg(info->mnemonic, f.PageValue(code).c_str(), f.Sim().LocalParam(code).c_str())));
    }
    QCOMPARE(f.PageValue(PT_PID), std::string("4660"));
    QCOMPARE(f.PageValue(PT_ITV), std::string("250"));

    // One status line per read, in sending order, and nothing failed.
    const QString log = f.LogText();
    // Each search starts where the previous caption was found, so the success lines must appear in
    // LocalLoadOrder's order. The start is the hit itself, not the position after it.
    int at = 0;
    for (int code : LocalLoadOrder()) {
        const QString line = "*Read " + QString::fromStdString(ParamCaption(code)) + " Success!";
        const int found = log.indexOf(line, at);
        QVERIFY2(found >= 0, qPrintable(line));
        at = found;
    }
    QVERIFY(!log.contains("Failed!"));
    QVERIFY(!w.Progress()->isVisible());
    QVERIFY(w.LoadButton()->isEnabled() && w.DeviceTabs()->tabBar()->isEnabled());
}

void SimWindowTest::saveSendsOnlyTheChangedValueThenSave() {
    CSimWindowFixture f;
    QVERIFY2(f.SimStarted(), f.SimError().c_str());
    CCalyraDlg& w = f.Start();
    QVERIFY(OpenAndLoad(f));
    const int savesBefore = f.Sim().SaveCount();
    f.Sim().ClearReceived();
    // The new value always differs from what the module holds: 300 becomes 400, and any other
    // value becomes 300. This guarantees exactly one change for the save to send.
    const std::string changed = f.Sim().LocalParam(PT_ITV) == "300" ? "400" : "300";
    w.NetworkPage()->DataIntervalField()->setText(QString::fromStdString(changed));
    QTest::mouseClick(w.SaveButton(), Qt::LeftButton);
    // The click either shows the progress at once or has already ended its job. A zero wait
    // accepts a save too quick to see.
    QVERIFY(w.IsProgressShown() || f.WaitJobEnd(0));
    QVERIFY(f.WaitJobEnd());
    // Only the changed write and the save command reach the module; none of the unchanged values
    // are sent.
    QCOMPARE(f.Commands(), (std::vector<std::string>{"AT+ITV=" + changed, "AT+SAV"}));
    QCOMPARE(f.Sim().LocalParam(PT_ITV), changed);
    QCOMPARE(f.Sim().SaveCount(), savesBefore + 1);
    QVERIFY(f.LogText().contains("*Write Data Interval Success!"));
    QVERIFY(f.LogText().contains("Save Parameter Success,Please Restart Device to Enable the Parameters!"));

    // The written value now counts as read: a second save sends nothing.
    f.Sim().ClearReceived();
    QTest::mouseClick(w.SaveButton(), Qt::LeftButton);
    // No job is expected, so a fixed 50 ms wait gives any stray command time to arrive before the
    // check.
    QTest::qWait(50);
    QVERIFY(f.Sim().ReceivedCommands().empty());
}

void SimWindowTest::saveWithNothingChangedSendsNothing() {
    CSimWindowFixture f;
    QVERIFY2(f.SimStarted(), f.SimError().c_str());
    CCalyraDlg& w = f.Start();
    QVERIFY(OpenAndLoad(f));
    f.Sim().ClearReceived();
    const QString logBefore = f.LogText();
    QTest::mouseClick(w.SaveButton(), Qt::LeftButton);
    // Right after the click there is no progress and Load is still enabled, which shows that no
    // job started.
    QVERIFY(!w.Progress()->isVisible());
    QVERIFY(w.LoadButton()->isEnabled());
    QTest::qWait(100); // longer than an escape attempt with the fast timings
    QVERIFY(f.Sim().ReceivedCommands().empty());
    // The log is compared whole, so even a single extra status line would fail the test.
    QCOMPARE(f.LogText(), logBefore);
}

void SimWindowTest::failedReadsArePromptedAndReread_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("Yes reads them again") << int(MB_RESULT_YES);
    QTest::newRow("No ends the job") << int(MB_RESULT_NO);
}

void SimWindowTest::failedReadsArePromptedAndReread() {
    QFETCH(int, answer);
    CSimWindowFixture f;
    QVERIFY2(f.SimStarted(), f.SimError().c_str());
    // All three reads fail on the first pass. The prompt comes once for all of them, and exactly
    // three failure lines are expected in both rows.
    const int failing[] = {PT_PID, PT_CHA, PT_ITV};
    for (int code : failing)
        f.Sim().FailReads(code, true);
    f.Sim().SetLocalParam(PT_PID, "4660");
    CCalyraDlg& w = f.Start();
    w.Log()->SetDisplayPacket(false);
    QVERIFY(f.OpenSimPort());

    // The module answers again by the time the operator says Yes.
    CPromptAnswerer prompt(answer, [&] {
        for (int code : failing)
            f.Sim().FailReads(code, false);
        f.Sim().ClearReceived();
    });
    QTest::mouseClick(w.LoadButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(prompt.Answered(), 5000);
    QCOMPARE(prompt.Text(), QString("Some parameters failed to load, whether to re-load these parameters?"));
    QVERIFY(f.WaitJobEnd());
    for (const char* caption : {"PID", "Physical Channel", "Data Interval"})
        QVERIFY(f.LogText().contains(QString("*Read %1 Failed!").arg(caption)));
    QCOMPARE(f.LogText().count(" Failed!"), 3);

    if (answer == MB_RESULT_YES) {
        // Yes rereads only the three failed codes, in load order, and each one now succeeds. That
        // is why the failure count stays at 3.
        QCOMPARE(f.Commands(), (std::vector<std::string>{"AT+PID?", "AT+CHA?", "AT+ITV?"}));
        QCOMPARE(f.PageValue(PT_PID), std::string("4660"));
        QVERIFY(f.LogText().contains("*Read PID Success!"));
    } else {
        // No sends nothing more. PID stays empty on the page even though the module holds 4660.
        QVERIFY(f.Commands().empty());
        QCOMPARE(f.PageValue(PT_PID), std::string());
    }
    QVERIFY(!w.Progress()->isVisible());
    QVERIFY(w.LoadButton()->isEnabled() && w.Comm()->OpenButton()->isEnabled());
}

void SimWindowTest::vanishedPortIsNoticedAtOnce_data() {
    QTest::addColumn<bool>("hangUp"); // else the alias is removed
    QTest::addColumn<bool>("duringLoad");
    // The four rows cross the two ways a port can vanish, a hang-up or a removed alias, with an
    // idle window and with a load running.
    QTest::newRow("hang-up, idle") << true << false;
    QTest::newRow("hang-up during a load") << true << true;
    QTest::newRow("alias removed, idle") << false << false;
    QTest::newRow("alias removed during a load") << false << true;
}

void SimWindowTest::vanishedPortIsNoticedAtOnce() {
    QFETCH(bool, hangUp);
    QFETCH(bool, duringLoad);
    CSimWindowFixture f;
    QVERIFY2(f.SimStarted(), f.SimError().c_str());
    CCalyraDlg& w = f.Start();
    w.Log()->SetDisplayPacket(false);
    QVERIFY(f.OpenSimPort());
    if (duringLoad) {
        // A 20 ms latency keeps the load running. Waiting for the first success line and the shown
        // progress makes sure the port vanishes mid-job.
        f.Sim().SetLatency(20);
        QTest::mouseClick(w.LoadButton(), Qt::LeftButton);
        QTRY_VERIFY(f.LogText().contains("*Read Soft Version Success!"));
        QVERIFY(w.IsProgressShown());
    }
    // The clock starts just before the port vanishes, so the elapsed time measures only how long
    // the window takes to notice.
    QElapsedTimer clock;
    clock.start();
    if (hangUp)
        f.Sim().HangUp();
    else
        QVERIFY(f.RemoveAlias(CSimWindowFixture::kAlias));
    // The wait allows 1000 ms so that a slow notice is reported by the 100 ms check below with its
    // number, not as a timeout.
    QVERIFY(QTest::qWaitFor([&] { return !w.Engine().IsOpen(); }, 1000));
    const qint64 noticed = clock.elapsed();
    qInfo("vanished port noticed after %lld ms", noticed);
    QVERIFY2(noticed < 100, qPrintable(QString::number(noticed))); // a few 20 ms ticks at most
    QCOMPARE(w.Comm()->OpenButton()->text(), QString("Open Com"));
    QVERIFY(w.Comm()->PortList()->isEnabled());
    QVERIFY(f.LogText().contains("has vanished."));
    QVERIFY(f.LogText().endsWith("]\nClose COM Success!\n"));
    // The job ended with the port: no progress, nothing locked.
    QVERIFY(!w.Progress()->isVisible());
    QVERIFY(w.LoadButton()->isEnabled() && w.Comm()->OpenButton()->isEnabled());
    // The vanished entry leaves the COM list with the next refresh.
    QTRY_VERIFY(w.Comm()->PortList()->findText(CSimWindowFixture::AliasName()) < 0);
}

void SimWindowTest::packetsAreShownAsTextOrHex_data() {
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("received");
    // Both rows restart the module and expect the same packet size of 4. Only the way the bytes
    // are shown differs: as typed text in one row and as hex digits in the other.
    QTest::newRow("text") << false << "]\nSend:AT+SRS\n"
                          << "[Recv COM Data,Size(4)]OK\n";
    QTest::newRow("hex") << true << "]\nSend:41542B5352530D0A\n"
                         << "[Recv COM Data,Size(4)]4F4B0D0A\n";
}

void SimWindowTest::packetsAreShownAsTextOrHex() {
    QFETCH(bool, hex);
    QFETCH(QString, sent);
    QFETCH(QString, received);
    CSimWindowFixture f;
    QVERIFY2(f.SimStarted(), f.SimError().c_str());
    CCalyraDlg& w = f.Start();
    w.Log()->SetDisplayPacket(true);
    w.Log()->SetHexShow(hex);
    QVERIFY(f.OpenSimPort());
    QTest::mouseClick(w.RestartButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(f.LogText().contains("Restart Success!"), 3000);
    const QString log = f.LogText();
    QVERIFY2(log.contains(sent), qPrintable(log));
    QVERIFY2(log.contains(received), qPrintable(log));
    // The escape line is checked in both rows, so it appears as text even when hex display is on.
    QVERIFY(log.contains("]\n+++\n"));
}

void SimWindowTest::windowThreadNeverBlocks() {
    // The event loop keeps turning while a load runs against a slow module and while the port
    // is closed in the middle of it.
    CSimWindowFixture f;
    QVERIFY2(f.SimStarted(), f.SimError().c_str());
    f.Sim().SetLatency(15);
    CCalyraDlg& w = f.Start();
    QVERIFY(f.OpenSimPort());
    QElapsedTimer since;
    qint64 longest = 0;
    // The 5 ms timer records the longest gap between its ticks. If the window thread blocks
    // anywhere, that gap grows.
    QTimer beat;
    connect(&beat, &QTimer::timeout, [&] { longest = std::max(longest, since.restart()); });
    since.start();
    beat.start(5);
    QTest::mouseClick(w.LoadButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(f.LogText().contains("*Read PID "), 5000);
    // The clock restarts so the next gap is measured from here, just before the abort and the
    // close. The longest gap is kept, not cleared.
    since.restart();
    QTest::mouseClick(w.Progress()->AbortButton(), Qt::LeftButton);
    QTest::mouseClick(w.Comm()->OpenButton(), Qt::LeftButton);
    QVERIFY(!w.Engine().IsOpen());
    QTest::qWait(50);
    qInfo("longest pause of the event loop: %lld ms", longest);
    // 150 ms is the bound on any single pause, covering the load, the abort and the close.
    QVERIFY2(longest < 150, qPrintable(QString::number(longest)));
}

void SimWindowTest::lateVersionReplyLeavesTheOtherFields_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("No") << int(MB_RESULT_NO);
    QTest::newRow("Yes reads it again") << int(MB_RESULT_YES);
}

// The soft version answered after the reply wait and its quiet guard: the version fields, the
// link key and every other field show what their success lines announce, also while the question
// to read the soft version again is open.
void SimWindowTest::lateVersionReplyLeavesTheOtherFields() {
    QFETCH(int, answer);
    CSimWindowFixture f;
    QVERIFY2(f.SimStarted(), f.SimError().c_str());
    f.Sim().SetLocalParam(PT_TLK, "00112233445566778899AABBCCDDEEFF");
    // Fast timings make the delay computable: replyMs plus lateGuardMs plus 100 puts the VER reply
    // after both the reply wait and its guard.
    const STimings t = STimings::Fast();
    CCalyraDlg& w = f.Start(t);
    w.Log()->SetDisplayPacket(false);
    QVERIFY(f.OpenSimPort());
    f.Sim().DelayCommands("AT+VER", t.replyMs + t.lateGuardMs + 100);
    // The module answers at once again by the time the operator says Yes.
    std::string linkKeyAtPrompt;
    // The callback notes the link key as the page shows it while the question is open. It also
    // removes the delay, so a Yes gets its answer at once.
    CPromptAnswerer prompt(answer, [&] {
        linkKeyAtPrompt = f.PageValue(PT_TLK);
        f.Sim().DelayCommands("AT+VER", 0);
    });
    QTest::mouseClick(w.LoadButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(prompt.Answered(), 8000);
    QVERIFY(f.WaitJobEnd(5000));
    // Only the soft version fails. The boot version, read by a separate command, succeeds.
    QVERIFY(f.LogText().contains("*Read Soft Version Failed!"));
    QVERIFY(f.LogText().contains("*Read Boot Version Success!"));
    const QString versions = w.LocalPage()->VersionText();
    QVERIFY2(versions.contains(QString::fromStdString(f.Sim().LocalParam(PT_BOOT_VERSION))), qPrintable(versions));
    // The soft version only once it was read again.
    QCOMPARE(versions.contains(QString::fromStdString(f.Sim().LocalParam(PT_SOFT_VERSION))),
             answer == MB_RESULT_YES);
    // The link key stays the module's both while the question is open and after the job ends.
    QCOMPARE(linkKeyAtPrompt, f.Sim().LocalParam(PT_TLK));
    QCOMPARE(f.PageValue(PT_TLK), f.Sim().LocalParam(PT_TLK));
    QCOMPARE(f.PageValue(PT_PID), f.Sim().LocalParam(PT_PID));
}

QTEST_MAIN(SimWindowTest)
#include "window_sim_test.moc"
