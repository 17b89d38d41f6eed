// The communication settings: Config Mode rules, the port number of a COM name, and the COM list
// refresh (rebuilt only when the set of names changed; vanished open port).
#include "CommSettings.h"

#include <QComboBox>
#include <QPushButton>
#include <QtTest>

// Qt Test runs each private slot as a test. A slot with a matching _data slot runs once for each
// row added there, and QFETCH reads that row's columns.
class CommSettingsTest : public QObject {
    Q_OBJECT
  private slots:
    void startsInDefaultMode();
    void customEnablesAndDefaultResets();
    void openPortFreezesAllLists();
    void settingsGiveThePortItsValues();
    void portNumberOfName_data();
    void portNumberOfName();
    void refreshRebuildsOnlyOnChange_data();
    void refreshRebuildsOnlyOnChange();
    void tooltipShowsTheDevice();
    void openPortVanishes_data();
    void openPortVanishes();
};

namespace {
// Collects the texts of a combo box's entries in order, so a whole list can be compared with one
// QCOMPARE.
QStringList Items(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}
// True only when all four line lists accept input. LineSettingsDisabled is not its negation: a mix
// of enabled and disabled lists makes both false.
bool LineSettingsEnabled(const CCommSettings& c) {
    return c.BaudList()->isEnabled() && c.DataBitsList()->isEnabled() && c.StopBitsList()->isEnabled() &&
           c.ParityList()->isEnabled();
}
bool LineSettingsDisabled(const CCommSettings& c) {
    return !c.BaudList()->isEnabled() && !c.DataBitsList()->isEnabled() && !c.StopBitsList()->isEnabled() &&
           !c.ParityList()->isEnabled();
}
} // namespace

void CommSettingsTest::startsInDefaultMode() {
    CCommSettings comm;
    // Index 0 of the mode list is Default, which is also the mode a fresh object starts in.
    QCOMPARE(Items(comm.ConfigModeList()), QStringList({"Default", "Custom"}));
    QCOMPARE(comm.ConfigModeIndex(), 0);
    // Default mode shows 115200 8N1 with the line lists disabled, so the line can't be edited
    // until Custom is chosen.
    QCOMPARE(comm.BaudList()->currentText(), QString("115200"));
    QCOMPARE(comm.DataBitsList()->currentText(), QString("8"));
    QCOMPARE(comm.StopBitsList()->currentText(), QString("1"));
    QCOMPARE(comm.ParityList()->currentText(), QString("None"));
    QVERIFY(LineSettingsDisabled(comm));
    QVERIFY(comm.PortList()->isEnabled());
    QCOMPARE(comm.OpenButton()->text(), QString("Open COM"));
    QCOMPARE(Items(comm.StopBitsList()), QStringList({"1", "1.5", "2"}));
    QCOMPARE(Items(comm.ParityList()), QStringList({"None", "Odd", "Even", "Mark", "Space"}));
    // Ten baud rates, the lowest first.
    QCOMPARE(comm.BaudList()->count(), 10);
    QCOMPARE(comm.BaudList()->itemText(0), QString("300"));
}

void CommSettingsTest::customEnablesAndDefaultResets() {
    CCommSettings comm;
    // Setting the combo's index directly, as a user would, is enough to enable the lists;
    // SetConfigMode does not have to be called.
    comm.ConfigModeList()->setCurrentIndex(CCommSettings::MODE_CUSTOM);
    QVERIFY(LineSettingsEnabled(comm));
    comm.BaudList()->setCurrentText("9600");
    comm.DataBitsList()->setCurrentText("7");
    comm.StopBitsList()->setCurrentIndex(2);
    comm.ParityList()->setCurrentIndex(3);
    // Going back to Default resets the edited values. Settings reports stop bits and parity as
    // list indexes, so 0 means "1" and "None".
    comm.ConfigModeList()->setCurrentIndex(CCommSettings::MODE_DEFAULT);
    QVERIFY(LineSettingsDisabled(comm));
    const SLineSettings s = comm.Settings();
    QCOMPARE(s.baudRate, 115200u);
    QCOMPARE(s.dataBits, 8);
    QCOMPARE(s.stopBits, 0);
    QCOMPARE(s.parity, 0);
}

// An open port freezes the port, mode and line lists in any mode. Closing it re-enables them
// according to the mode, so in Default the line lists stay disabled after a close, as the last
// three steps check.
void CommSettingsTest::openPortFreezesAllLists() {
    CCommSettings comm;
    comm.SetConfigMode(CCommSettings::MODE_CUSTOM);
    comm.SetPortOpen(true);
    QVERIFY(!comm.PortList()->isEnabled());
    QVERIFY(!comm.ConfigModeList()->isEnabled());
    QVERIFY(LineSettingsDisabled(comm));
    comm.SetPortOpen(false);
    QVERIFY(comm.PortList()->isEnabled() && comm.ConfigModeList()->isEnabled());
    QVERIFY(LineSettingsEnabled(comm));
    comm.SetConfigMode(CCommSettings::MODE_DEFAULT);
    comm.SetPortOpen(true);
    comm.SetPortOpen(false);
    QVERIFY(LineSettingsDisabled(comm));
}

void CommSettingsTest::settingsGiveThePortItsValues() {
    CCommSettings comm;
    // Names and devices pair by position.
    comm.UpdatePorts({"COM12", "COM3"}, {"/dev/ttyUSB0", "/dev/ttyS2"});
    comm.SetConfigMode(CCommSettings::MODE_CUSTOM);
    // Index 0 of each list is its lowest choice, 300 baud and 5 data bits. Stop bits index 1
    // ("1.5") and parity index 4 ("Space") come back as those indexes, while the data bits come
    // back as the number itself.
    comm.BaudList()->setCurrentIndex(0);
    comm.DataBitsList()->setCurrentIndex(0);
    comm.StopBitsList()->setCurrentIndex(1);
    comm.ParityList()->setCurrentIndex(4);
    const SLineSettings s = comm.Settings();
    QCOMPARE(s.portNumber, 12u);
    QCOMPARE(s.baudRate, 300u);
    QCOMPARE(s.dataBits, 5);
    QCOMPARE(s.stopBits, 1);
    QCOMPARE(s.parity, 4);
    // A COM name yields its number and leaves device empty.
    QVERIFY(s.device.empty());

    // A serial device without a COM number is listed, and opened, by its path.
    comm.UpdatePorts({"COM12", "/dev/ttyAMA0"}, {"/dev/ttyUSB0", "/dev/ttyAMA0"});
    comm.PortList()->setCurrentIndex(comm.PortList()->findText("/dev/ttyAMA0"));
    const SLineSettings path = comm.Settings();
    // A name without a COM number gives portNumber 0 and carries its path in device instead.
    QCOMPARE(path.portNumber, 0u);
    QCOMPARE(QString::fromStdString(path.device), QString("/dev/ttyAMA0"));
}

// A name that isn't "COM" followed by a non-negative number that fits an unsigned gives 0.
void CommSettingsTest::portNumberOfName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<unsigned>("number");
    QTest::newRow("COM3") << "COM3" << 3u;
    QTest::newRow("COM12") << "COM12" << 12u;
    QTest::newRow("COM1024") << "COM1024" << 1024u;
    QTest::newRow("empty") << "" << 0u;
    QTest::newRow("short") << "COM" << 0u;
    QTest::newRow("no digits") << "COMx" << 0u;
    QTest::newRow("negative") << "COM-4" << 0u;
    // More digits than an unsigned can hold gives 0, not a wrapped value.
    QTest::newRow("huge") << "COM99999999999999999999" << 0u;
}

void CommSettingsTest::portNumberOfName() {
    QFETCH(QString, name);
    QFETCH(unsigned, number);
    QCOMPARE(CCommSettings::PortNumberOf(name), number);
}

// Each row fills the list from before, selects its last entry, then refreshes to after. rebuilt is
// what the refresh returns, and selected is the current text expected afterwards.
void CommSettingsTest::refreshRebuildsOnlyOnChange_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("rebuilt");
    QTest::addColumn<QString>("selected"); // the user selected the last entry before the refresh
    // Names compare as a set, ignoring order and letter case. These three rows keep the list and
    // the user's choice, COM3.
    QTest::newRow("same set") << QStringList{"COM1", "COM3"} << QStringList{"COM1", "COM3"} << false
                              << "COM3";
    QTest::newRow("same set other order")
        << QStringList{"COM1", "COM3"} << QStringList{"COM3", "COM1"} << false << "COM3";
    QTest::newRow("same set other case")
        << QStringList{"COM1", "COM3"} << QStringList{"com1", "Com3"} << false << "COM3";
    // Any change to the set rebuilds the list. In these rows the selection ends on COM1, the first
    // entry, even where COM34 had been chosen.
    QTest::newRow("adapter added") << QStringList{"COM1"} << QStringList{"COM1", "COM34"} << true << "COM1";
    QTest::newRow("adapter removed") << QStringList{"COM1", "COM34"} << QStringList{"COM1"} << true << "COM1";
    QTest::newRow("adapter swapped") << QStringList{"COM1", "COM34"} << QStringList{"COM1", "COM35"} << true
                                     << "COM1";
    // An empty result is still a change, and it leaves no current text.
    QTest::newRow("all gone") << QStringList{"COM1"} << QStringList{} << true << "";
}

void CommSettingsTest::refreshRebuildsOnlyOnChange() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(bool, rebuilt);
    QFETCH(QString, selected);
    CCommSettings comm;
    // The first fill of an empty list counts as a change and selects index 0.
    QCOMPARE(comm.UpdatePorts(before, {}), true);
    QCOMPARE(comm.PortList()->currentIndex(), 0);
    // Choosing a non-default entry lets the unchanged rows show that a refresh leaves the user's
    // choice alone.
    comm.PortList()->setCurrentIndex(comm.PortList()->count() - 1);
    QCOMPARE(comm.UpdatePorts(after, {}), rebuilt);
    QCOMPARE(comm.PortList()->currentText(), selected);
    // Items are checked only after a rebuild. An unchanged refresh keeps the old texts, whose
    // order and case may differ from after.
    if (rebuilt) QCOMPARE(Items(comm.PortList()), after);
}

// Each entry's tooltip is the device at its position, and the combo's own tooltip follows the
// current entry.
void CommSettingsTest::tooltipShowsTheDevice() {
    CCommSettings comm;
    comm.UpdatePorts({"COM1", "COM34"}, {"/tmp/ports/COM1 -> /dev/pts/4", "/dev/ttyUSB1"});
    QCOMPARE(comm.PortList()->itemData(1, Qt::ToolTipRole).toString(), QString("/dev/ttyUSB1"));
    QCOMPARE(comm.PortList()->toolTip(), QString("/tmp/ports/COM1 -> /dev/pts/4"));
    comm.PortList()->setCurrentIndex(1);
    QCOMPARE(comm.PortList()->toolTip(), QString("/dev/ttyUSB1"));
    // Same names, another device behind COM34: the tooltip follows without a rebuild.
    QCOMPARE(comm.UpdatePorts({"COM1", "COM34"}, {"/dev/pts/4", "/dev/ttyUSB2"}), false);
    QCOMPARE(comm.PortList()->toolTip(), QString("/dev/ttyUSB2"));
}

// Each row refreshes with now and devices, and vanished is the expected answer for the open COM7,
// recorded at open as "/dev/pts/3".
void CommSettingsTest::openPortVanishes_data() {
    QTest::addColumn<QStringList>("now");
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<bool>("vanished");
    QTest::newRow("still there") << QStringList{"COM2", "COM7"} << QStringList{"/dev/ttyS1", "/dev/pts/3"}
                                 << false;
    // Case is ignored here, as in the refresh.
    QTest::newRow("other case") << QStringList{"com7"} << QStringList{"/dev/pts/3"} << false;
    QTest::newRow("gone") << QStringList{"COM2"} << QStringList{"/dev/ttyS1"} << true;
    // An empty list also means the open port is gone.
    QTest::newRow("no ports") << QStringList{} << QStringList{} << true;
    // The alias COM7 went away and a fixed device took its number, or the alias points elsewhere.
    QTest::newRow("same name, other device")
        << QStringList{"COM2", "COM7"} << QStringList{"/dev/ttyS1", "/dev/ttyS6"} << true;
}

void CommSettingsTest::openPortVanishes() {
    QFETCH(QStringList, now);
    QFETCH(QStringList, devices);
    QFETCH(bool, vanished);
    CCommSettings comm;
    // No devices are given here; the device to compare with is passed to OpenPortVanished.
    comm.UpdatePorts({"COM2", "COM7"}, {});
    comm.PortList()->setCurrentIndex(1);
    comm.SetPortOpen(true);
    QCOMPARE(comm.OpenPortVanished(now, devices, "/dev/pts/3"), vanished);
    // An object with no open port never reports a vanished one, whatever the lists.
    CCommSettings empty;
    QVERIFY(!empty.OpenPortVanished(now, devices, "/dev/pts/3"));
}

QTEST_MAIN(CommSettingsTest)
#include "window_commsettings_test.moc"
