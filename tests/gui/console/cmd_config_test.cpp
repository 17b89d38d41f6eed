// The command console page: what a command puts on the line (text, New Line, hex), the bounds of the
// send buffer, the hex toggle, the send timer, the image choice, the upgrade request and the settings.
#include "CmdConfigDialog.h"
#include "CommandPayload.h"
#include "ConsoleLink.h"
#include "SettingsStore.h"
#include "StandInMainDlg.h"
#include "Texts.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <climits>
#include <map>
#include <utility>
#include <vector>

namespace {
// Records what the page asks of the engine.
class CRecordingLink : public IConsoleLink {
  public:
    // Each call stores exactly count bytes as one entry, so sent shows every send separately. The
    // return value is whatever sendSucceeds says.
    bool SendData(const uint8_t* bytes, int count) override {
        sent << QByteArray(reinterpret_cast<const char*>(bytes), count);
        return sendSucceeds;
    }
    bool DisplayPacket() const override { return displayPacket; }
    // The abort flag is set to 1, not counted, so tests can see whether it was set at least once
    // but not how many times.
    void SetAbortEntry() override { abortEntry = 1; }
    int RawMode() const override { return rawMode; }
    void SetRawMode(int value) override { rawMode = value; }
    // Each request is recorded as its path followed by ",1" or ",0" for the restart flag. An empty
    // path therefore records as ",1".
    void UpgradeRequest(const SUpgradeRequest& r) override {
        upgrades << QString::fromStdString(r.path) + (r.restart ? ",1" : ",0");
    }

    QList<QByteArray> sent;
    QStringList upgrades;
    bool sendSucceeds = true;
    bool displayPacket = true;
    int abortEntry = 0;
    int rawMode = 0;
};

class CMapStore : public ISettingsStore {
  public:
    // std::stoi reads the stored text, and text that is not a number makes it throw. The tests
    // store only digits under keys read as numbers.
    int GetInt(const std::string& key, int def) override {
        auto it = values.find(key);
        return it == values.end() ? def : std::stoi(it->second);
    }
    std::string GetText(const std::string& key, const std::string& def) override {
        auto it = values.find(key);
        return it == values.end() ? def : it->second;
    }
    // Writes go to a separate list, not to values. This keeps their order and any repeats visible,
    // and leaves later reads unchanged.
    void WriteText(const std::string& key, const std::string& value) override {
        writes.emplace_back(key, value);
    }

    std::map<std::string, std::string> values;
    std::vector<std::pair<std::string, std::string>> writes;
};

// A page with a recording link, its boxes set as given.
struct SConsole {
    // The command is set after the two boxes, so whatever changing the boxes does to the field, it
    // ends up holding the command as given.
    SConsole(const QString& command, bool hex, bool newLine) {
        page.SetLink(&link);
        page.HexBox()->setChecked(hex);
        page.NewLineBox()->setChecked(newLine);
        page.CommandEdit()->setText(command);
    }
    // The page is declared last, so it is built after the link and main it uses and destroyed
    // before them. main's log holds the lines the page logs.
    CStandInMainDlg main;
    CRecordingLink link;
    CCmdConfigDialog page;
};

// The refusal text carries its limit in a %d placeholder. Substituting the number lets the test
// compare whole lines.
QString TooLong(int limit) {
    return QString::fromStdString(Text(TXT_COMMAND_TOO_LONG)).replace("%d", QString::number(limit));
}
QString HexInvalid() {
    return QString::fromStdString(Text(TXT_HEX_INVALID));
}
QString LineBreak() {
    return QString::fromStdString(Text(TXT_COMMAND_LINE_BREAK));
}
// Builds n hex digits from "A5" pairs plus a final "A" when n is odd. For example, Digits(5) is
// "A5A5A", and Digits(510) is 255 pairs, which decode to 255 bytes of 0xA5.
QString Digits(int n) {
    return QString("A5").repeated(n / 2) + (n % 2 ? "A" : "");
}
} // namespace

class CmdConfigTest : public QObject {
    Q_OBJECT
  private slots:
    void firstStartState();
    void send_data();
    void send();
    void hugeCommandsRefusedByTheBuilder();
    void failedSendLogsNothing();
    void enterInCommandFieldSends();
    void timerSendsWhatSendSends_data();
    void timerSendsWhatSendSends();
    void timerStopsOnRefusedCommand();
    void sendPeriod_data();
    void sendPeriod();
    void sendTimerBox();
    void hexToggle_data();
    void hexToggle();
    void hexFilterFollowsTheBox();
    void imagePath_data();
    void imagePath();
    void refusedImageKeepsChoice();
    void browseFilter();
    void upgradeRequest();
    void loadSettings();
    void saveSettingsOrder();
};

void CmdConfigTest::firstStartState() {
    CCmdConfigDialog page;
    CMapStore empty;
    // An empty store makes every setting fall back to its default, as on a first start.
    page.LoadSettings(empty);
    QVERIFY(page.HexBox()->isChecked() && page.NewLineBox()->isChecked() && page.RestartBox()->isChecked());
    QCOMPARE(page.PeriodEdit()->text(), QString("1000"));
    // The escape in the form the ticked Hex box asks for, with its filter; the timer box shows
    // that no timer runs.
    QCOMPARE(page.CommandEdit()->text(), QString("2B 2B 2B"));
    // The ticked Hex box filters input, so a typed "g" is dropped and the field keeps the escape
    // unchanged.
    QTest::keyClicks(page.CommandEdit(), "g");
    QCOMPARE(page.CommandEdit()->text(), QString("2B 2B 2B"));
    QVERIFY(!page.SendTimerBox()->isChecked());
    QVERIFY(!page.IsSendTimerActive());
    QVERIFY(page.FileEdit()->isReadOnly());
}

void CmdConfigTest::send_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<bool>("newLine");
    QTest::addColumn<bool>("displayPacket");
    QTest::addColumn<QByteArray>("bytes"); // empty and no log: refused
    QTest::addColumn<QString>("log");
    // In text mode New Line appends CR LF to the bytes sent. The log line shows the command
    // without the line ending, and only while packet display is on.
    QTest::newRow("text with New Line")
        << "AT+VER?" << false << true << true << QByteArray("AT+VER?\r\n") << "Send:AT+VER?";
    QTest::newRow("text without New Line")
        << "+++" << false << false << true << QByteArray("+++") << "Send:+++";
    QTest::newRow("display packet off") << "AT" << false << true << false << QByteArray("AT\r\n") << "";
    // In hex mode blanks are removed and New Line adds nothing. The log shows the digits without
    // blanks.
    QTest::newRow("hex with blanks, New Line ignored")
        << "2B 2B 2B" << true << true << true << QByteArray("+++") << "Send:2B2B2B";
    // An odd final digit is dropped from the bytes sent ("414" sends one byte), but the log shows
    // all the digits as typed.
    QTest::newRow("hex odd digit count") << "414" << true << false << true << QByteArray("A") << "Send:414";
    QTest::newRow("hex lower case") << "fe 0a" << true << false << true << QByteArray("\xfe\x0a", 2)
                                    << "Send:fe0a";
    QTest::newRow("hex invalid refused") << "+++" << true << false << true << QByteArray() << HexInvalid();
    QTest::newRow("hex tab refused") << "41\t42" << true << false << true << QByteArray() << HexInvalid();
    // A line break of its own would start a second command: only New Line ends a text command.
    QTest::newRow("text with a carriage return refused")
        << "AT+SRS\rAT+FAC" << false << true << true << QByteArray() << LineBreak();
    QTest::newRow("text with a line feed refused")
        << "AT+SRS\nAT+FAC" << false << false << true << QByteArray() << LineBreak();
    QTest::newRow("hex CR LF is raw bytes") << "0D 0A" << true << false << true << QByteArray("\r\n")
                                          << "Send:0D0A";
    // The text limit is 255 bytes, or 253 with New Line, since CR LF takes two. The refusal
    // message names the limit that applies.
    QTest::newRow("text 255 fits") << QString(255, 'x') << false << false << false << QByteArray(255, 'x')
                                   << "";
    QTest::newRow("text 256 refused")
        << QString(256, 'x') << false << false << true << QByteArray() << TooLong(255);
    QTest::newRow("text 253 with New Line fits")
        << QString(253, 'x') << false << true << false << QByteArray(253, 'x') + "\r\n"
        << "";
    QTest::newRow("text 254 with New Line refused")
        << QString(254, 'x') << false << true << true << QByteArray() << TooLong(253);
    // é is two bytes in UTF-8, so 130 characters make 260 bytes. This is refused against 255,
    // which shows the limit counts bytes, not characters.
    QTest::newRow("long multibyte text refused") // 130 characters, 260 bytes
        << QString::fromUtf8("é").repeated(130) << false << false << true << QByteArray() << TooLong(255);
    QTest::newRow("hex 510 digits fit")
        << Digits(510) << true << false << false << QByteArray(255, '\xa5') << "";
    // The replace adds 255 blanks, giving 765 characters. It still fits, because only the 510
    // digits count against the hex limit.
    QTest::newRow("hex blanks do not count")
        << Digits(510).replace("A5", "A5 ") << true << false << false << QByteArray(255, '\xa5') << "";
    QTest::newRow("hex 511 digits refused")
        << Digits(511) << true << false << true << QByteArray() << TooLong(510);
    QTest::newRow("hex 4000 digits refused")
        << Digits(4000) << true << false << true << QByteArray() << TooLong(510);
}

void CmdConfigTest::send() {
    QFETCH(QString, command);
    QFETCH(bool, hex);
    QFETCH(bool, newLine);
    QFETCH(bool, displayPacket);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, log);
    SConsole c(command, hex, newLine);
    c.link.displayPacket = displayPacket;
    // Raising the field's length limit and setting the command again lets a command longer than
    // the field's own limit reach the send path whole.
    c.page.CommandEdit()->setMaxLength(32767);
    c.page.CommandEdit()->setText(command);
    QTest::mouseClick(c.page.SendButton(), Qt::LeftButton);
    // By the data table's rule, empty expected bytes means the command was refused.
    const bool refused = bytes.isEmpty();
    QCOMPARE(c.link.sent.size(), refused ? 0 : 1);
    if (!refused) QCOMPARE(c.link.sent[0], bytes);
    QCOMPARE(c.main.log, log.isEmpty() ? QStringList{} : QStringList{log});
    // A send from the button enters raw mode and sets the entry abort. A refused command leaves
    // both untouched.
    QCOMPARE(c.link.rawMode, refused ? 0 : 1);
    QCOMPARE(c.link.abortEntry, refused ? 0 : 1);
}

// Commands far beyond the buffer are refused before anything is copied into it.
void CmdConfigTest::hugeCommandsRefusedByTheBuilder() {
    // A refused payload reports its status with a count of 0, both for a 100000-character text and
    // for 100000 hex digits.
    const SCommandPayload p = BuildCommandPayload(std::string(100000, 'x'), false, true);
    QCOMPARE(int(p.status), int(SCommandPayload::PAYLOAD_TOO_LONG));
    QCOMPARE(p.count, 0);
    const SCommandPayload h = BuildCommandPayload(std::string(100000, 'a'), true, false);
    QCOMPARE(int(h.status), int(SCommandPayload::PAYLOAD_TOO_LONG));
    QCOMPARE(h.count, 0);
    // The string is built with its length, so the zero byte stays inside it. The builder refuses
    // that zero byte as a line break.
    const SCommandPayload n = BuildCommandPayload(std::string("AT\0AT+FAC", 9), false, true);
    QCOMPARE(int(n.status), int(SCommandPayload::PAYLOAD_LINE_BREAK));
    QCOMPARE(n.count, 0);
}

void CmdConfigTest::failedSendLogsNothing() {
    SConsole c("AT", false, false);
    c.link.sendSucceeds = false; // the engine logs why (port closed)
    // Both the button's send and the timer's send reach the link, but when sending fails neither
    // one writes a log line.
    c.page.OnSend();
    c.page.OnSendTimer();
    QCOMPARE(c.link.sent.size(), 2);
    QVERIFY(c.main.log.isEmpty());
}

void CmdConfigTest::enterInCommandFieldSends() {
    SConsole c("AT", false, true);
    // Return in the command field sends the command, so exactly one send is recorded.
    QTest::keyClick(c.page.CommandEdit(), Qt::Key_Return);
    QCOMPARE(c.link.sent, QList<QByteArray>{"AT\r\n"});
    QTest::keyClick(c.page.PeriodEdit(), Qt::Key_Return); // Enter elsewhere does nothing
    QCOMPARE(c.link.sent.size(), 1);
}

void CmdConfigTest::timerSendsWhatSendSends_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<bool>("newLine");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("log");
    // The timer's log line includes the CR LF, unlike the button's. In hex mode it shows the
    // digits without blanks.
    QTest::newRow("text with New Line, CR LF in the line")
        << "AT" << false << true << QByteArray("AT\r\n") << "Send:AT\r\n";
    QTest::newRow("hex sends bytes, not digits")
        << "2B 2B 2B" << true << true << QByteArray("+++") << "Send:2B2B2B";
}

// The timer line is written whatever the display switch says; raw mode and entry abort are left.
void CmdConfigTest::timerSendsWhatSendSends() {
    QFETCH(QString, command);
    QFETCH(bool, hex);
    QFETCH(bool, newLine);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, log);
    SConsole c(command, hex, newLine);
    // Packet display is off, yet the timer still logs its line.
    c.link.displayPacket = false;
    c.page.OnSendTimer();
    QCOMPARE(c.link.sent, QList<QByteArray>{bytes});
    QCOMPARE(c.main.log, QStringList{log});
    QCOMPARE(c.link.rawMode, 0);
    QCOMPARE(c.link.abortEntry, 0);

    // A period of "0" is raised to the 100 ms floor. Unticking the box first makes the click below
    // turn the timer on whatever state the box was in.
    c.page.PeriodEdit()->setText("0");
    c.page.SendTimerBox()->setChecked(false);
    c.page.SendTimerBox()->click(); // on: the real timer, 100 ms
    QVERIFY(c.page.SendTimerBox()->isChecked());
    // A second send can come only from the real timer firing, because OnSendTimer above sent once.
    QTRY_VERIFY_WITH_TIMEOUT(c.link.sent.size() >= 2, 2000);
    QCOMPARE(c.link.sent.last(), bytes);
    c.page.SendTimerBox()->click();
    QVERIFY(!c.page.IsSendTimerActive());
}

void CmdConfigTest::timerStopsOnRefusedCommand() {
    SConsole c("+++", true, false); // not hex
    c.page.SendTimerBox()->setChecked(false);
    c.page.SendTimerBox()->click();
    QVERIFY(c.page.IsSendTimerActive());
    // A tick that finds the command refused stops the timer, unticks the box, sends nothing and
    // logs the refusal.
    c.page.OnSendTimer();
    QVERIFY(!c.page.IsSendTimerActive());
    QVERIFY(!c.page.SendTimerBox()->isChecked());
    QVERIFY(c.link.sent.isEmpty());
    QCOMPARE(c.main.log, QStringList{HexInvalid()});
}

void CmdConfigTest::sendPeriod_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("period");
    // Periods below 100, including zero and empty text, become 100. Text beyond the int range is
    // capped at INT_MAX rather than refused.
    QTest::newRow("below floor") << "20" << 100;
    QTest::newRow("zero") << "0" << 100;
    QTest::newRow("empty") << "" << 100;
    QTest::newRow("floor") << "100" << 100;
    QTest::newRow("above floor") << "250" << 250;
    QTest::newRow("beyond int range") << "99999999999999999999" << INT_MAX;
}

void CmdConfigTest::sendPeriod() {
    QFETCH(QString, text);
    QFETCH(int, period);
    QCOMPARE(CCmdConfigDialog::SendPeriod(text), period);
}

void CmdConfigTest::sendTimerBox() {
    SConsole c("AT", false, false);
    c.page.SendTimerBox()->setChecked(false);
    c.page.PeriodEdit()->setText("20");
    c.page.SendTimerBox()->click();
    QVERIFY(c.page.IsSendTimerActive());
    QCOMPARE(c.page.SendTimerInterval(), 100);
    c.page.PeriodEdit()->setText("5000"); // takes effect at the next click only
    QCOMPARE(c.page.SendTimerInterval(), 100);
    c.page.SendTimerBox()->click();
    QVERIFY(!c.page.IsSendTimerActive());
    c.page.SendTimerBox()->click();
    QCOMPARE(c.page.SendTimerInterval(), 5000);
}

void CmdConfigTest::hexToggle_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hexText");
    QTest::addColumn<QString>("typedHex"); // the field's text when Hex is cleared
    QTest::addColumn<QString>("back");
    // Ticking Hex turns the text into spaced byte pairs. Unticking parses the digits back: an odd
    // final digit is dropped ("414" gives "A"), and a zero byte ends the text ("41 00 42" gives
    // "A").
    QTest::newRow("AT round trip") << "AT"
                                   << "41 54"
                                   << "41 54"
                                   << "AT";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << "";
    QTest::newRow("multibyte round trip") << QString::fromUtf8("é+") << "C3 A9 2B"
                                          << "C3 A9 2B" << QString::fromUtf8("é+");
    QTest::newRow("odd digit dropped") << "A"
                                       << "41"
                                       << "414"
                                       << "A";
    QTest::newRow("zero byte ends the text") << "A"
                                             << "41"
                                             << "41 00 42"
                                             << "A";
}

void CmdConfigTest::hexToggle() {
    QFETCH(QString, text);
    QFETCH(QString, hexText);
    QFETCH(QString, typedHex);
    QFETCH(QString, back);
    SConsole c(text, false, false);
    // The first click converts the text to hex. The field is then replaced with the typed hex
    // digits, and the second click converts those back.
    c.page.HexBox()->click();
    QCOMPARE(c.page.CommandEdit()->text(), hexText);
    c.page.CommandEdit()->setText(typedHex);
    c.page.HexBox()->click();
    QCOMPARE(c.page.CommandEdit()->text(), back);
}

// The filter follows the Hex box: on from the start while it is ticked, off once it is cleared.
void CmdConfigTest::hexFilterFollowsTheBox() {
    SConsole c("", true, false);
    // The filter keeps hex digits and blanks and drops other characters, so "4g1 zF" becomes "41
    // F".
    QTest::keyClicks(c.page.CommandEdit(), "4g1 zF");
    QCOMPARE(c.page.CommandEdit()->text(), QString("41 F"));
    c.page.HexBox()->click(); // cleared: filter off
    c.page.CommandEdit()->clear();
    QTest::keyClicks(c.page.CommandEdit(), "g+");
    QCOMPARE(c.page.CommandEdit()->text(), QString("g+"));
    c.page.HexBox()->click(); // checked: filter on again
    c.page.CommandEdit()->clear();
    QTest::keyClicks(c.page.CommandEdit(), "g7");
    QCOMPARE(c.page.CommandEdit()->text(), QString("7"));
}

void CmdConfigTest::imagePath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");
    // A path is accepted when ".bin" or ".BIN" appears anywhere in it, so "a.bin.txt" passes.
    // Mixed case such as ".Bin" is refused.
    QTest::newRow("lower") << "/home/op/image.bin" << true;
    QTest::newRow("upper") << "/home/op/image.BIN" << true;
    QTest::newRow("mixed case refused") << "/home/op/image.Bin" << false;
    QTest::newRow("anywhere in the path") << "/home/op/a.bin.txt" << true;
    QTest::newRow("no extension") << "/home/op/firmware" << false;
}

void CmdConfigTest::imagePath() {
    QFETCH(QString, path);
    QFETCH(bool, accepted);
    QCOMPARE(CCmdConfigDialog::IsImagePath(path), accepted);
    SConsole c("", false, false);
    // A refused path raises one notice with the text "File Format Error", an empty second argument
    // and 0 as the third, and leaves the file field empty.
    QSignalSpy notices(&c.page, &CCmdConfigDialog::noticeRequested);
    c.page.ChooseImage(path);
    QCOMPARE(c.page.FileEdit()->text(), accepted ? path : QString());
    QCOMPARE(notices.count(), accepted ? 0 : 1);
    if (!accepted) {
        QCOMPARE(notices[0][0].toString(), QString("File Format Error"));
        QCOMPARE(notices[0][1].toString(), QString());
        QCOMPARE(notices[0][2].toInt(), 0);
    }
}

void CmdConfigTest::refusedImageKeepsChoice() {
    SConsole c("", false, false);
    // The refused .txt choice leaves the earlier .bin as the image and in the field. The upgrade
    // then uses it, with the Restart box still ticked from the start.
    c.page.ChooseImage("/fw/good.bin");
    c.page.ChooseImage("/fw/notes.txt");
    QCOMPARE(c.page.ImagePath(), QString("/fw/good.bin"));
    QCOMPARE(c.page.FileEdit()->text(), QString("/fw/good.bin"));
    QTest::mouseClick(c.page.UpgradeButton(), Qt::LeftButton);
    QCOMPARE(c.link.upgrades, QStringList{"/fw/good.bin,1"});
}

void CmdConfigTest::browseFilter() {
    // The filter string holds two Qt file filters separated by ";;": the Bin filter first and All
    // Files second.
    const QStringList filters = CCmdConfigDialog::BrowseFilter().split(";;");
    QCOMPARE(filters.size(), 2);
    QVERIFY(filters[0].startsWith("Bin Files"));
    QVERIFY(filters[0].contains("*.bin") && filters[0].contains("*.BIN"));
    QVERIFY(filters[1].startsWith("All Files"));
}

void CmdConfigTest::upgradeRequest() {
    SConsole c("", false, false);
    // With no image chosen the request is still made, with an empty path. A comma inside a path is
    // passed through as it stands.
    QTest::mouseClick(c.page.UpgradeButton(), Qt::LeftButton); // nothing chosen: the engine reports it
    c.page.ChooseImage("/fw/a,b.bin");
    c.page.RestartBox()->setChecked(false);
    QTest::mouseClick(c.page.UpgradeButton(), Qt::LeftButton);
    QCOMPARE(c.link.upgrades, (QStringList{",1", "/fw/a,b.bin,0"}));
}

void CmdConfigTest::loadSettings() {
    CCmdConfigDialog page;
    CMapStore store;
    // The stored period is 2000 characters long, and loading cuts it to kMaxPeriodText characters.
    store.values = {{"RestartDevice", "0"},
                    {"CmdHex", "0"},
                    {"SendNewLine", "1"},
                    {"SendTimerState", "1"},
                    {"SendTimer", std::string(2000, '7')}};
    page.LoadSettings(store);
    QVERIFY(!page.RestartBox()->isChecked());
    QVERIFY(!page.HexBox()->isChecked());
    QVERIFY(page.NewLineBox()->isChecked());
    // A stored state starts no timer, and the box shows that none runs.
    QVERIFY(!page.SendTimerBox()->isChecked());
    QVERIFY(!page.IsSendTimerActive());
    // With CmdHex 0, the escape appears as "+++" instead of the "2B 2B 2B" shown at a first start
    // with Hex ticked.
    QCOMPARE(page.CommandEdit()->text(), QString("+++")); // text mode: the escape as typed
    QCOMPARE(page.PeriodEdit()->text().size(), CCmdConfigDialog::kMaxPeriodText);
}

void CmdConfigTest::saveSettingsOrder() {
    CCmdConfigDialog page;
    page.RestartBox()->setChecked(false);
    page.NewLineBox()->setChecked(false);
    page.PeriodEdit()->setText("250");
    CMapStore store;
    // Writes follow a fixed order: RestartDevice, CmdHex, SendTimer, SendTimerState, SendNewLine.
    // CmdHex is 1 because a new page starts with Hex ticked, and SendTimerState is 0 because no
    // timer runs.
    page.SaveSettings(store);
    using KV = std::pair<std::string, std::string>;
    const std::vector<KV> expected{{"RestartDevice", "0"},
                                   {"CmdHex", "1"},
                                   {"SendTimer", "250"},
                                   {"SendTimerState", "0"},
                                   {"SendNewLine", "0"}};
    // The writes are compared as a sequence, so a change in their order fails the test, not only a
    // change in their values.
    QVERIFY(store.writes == expected);
}

QTEST_MAIN(CmdConfigTest)
#include "cmd_config_test.moc"
