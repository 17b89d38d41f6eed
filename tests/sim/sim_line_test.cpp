// The module's line settings: only a program at the same rate, parity and stop bits reaches it;
// anything else is noise both ways. And a module powered up in its boot loader.

#include "ModuleLine.h"
#include "ParamCatalogue.h"
#include "SerialLine.h"
#include "SimTestPort.h"

#include <termios.h>

namespace {

// The program's side sets the port as CSerial does.
void SetLine(int fd, unsigned baud, int parity, int stopBits) {
    // Starts from the port's current termios, and ApplyLineSettings sets rate, 8 data bits, parity
    // and stop bits on it. An ASSERT failing inside this void helper returns only from the helper,
    // not from the test.
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    ApplyLineSettings(SLineSettings{baud, 8, parity, stopBits}, t);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
}

bool HasOk(const std::string& text) {
    return text.find("OK") != std::string::npos;
}

struct SLineCase {
    const char* name;
    SSimLine module;
    unsigned baud;
    int parity, stopBits;
    bool answers;
};

class SimLineTest : public SimTest, public ::testing::WithParamInterface<SLineCase> {
  protected:
    // The empty SetUp replaces the base fixture's SetUp, and each test starts the simulator itself
    // through StartWith with its own options.
    void SetUp() override {}
};

TEST_P(SimLineTest, AnswersOnlyAtItsOwnSettings) {
    const SLineCase& c = GetParam();
    SSimOptions o;
    o.line = c.module;
    StartWith(o);
    SetLine(port.Fd(), c.baud, c.parity, c.stopBits);
    port.Write("+++");
    // A module that should answer gets up to 2000 ms to send OK. One that should not is watched
    // for only 300 ms.
    const std::string reply = port.ReadUntil(HasOk, c.answers ? 2000 : 300);
    EXPECT_EQ(HasOk(reply), c.answers) << reply;
    EXPECT_EQ(sim.InConfigState(), c.answers);
    const std::vector<std::string> log = sim.ReceivedCommands();
    // Exactly one entry is logged either way: "+++" when the settings match, and the same bytes
    // prefixed "noise: " when they do not.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], c.answers ? "+++" : "noise: +++");
}

// Parity is 0 none, 1 odd and 2 even, as the case names show. An empty module line accepts any
// setting, here 300 baud, odd parity and two stop bits.
INSTANTIATE_TEST_SUITE_P(
    Settings, SimLineTest,
    ::testing::Values(SLineCase{"Same", {9600, 0, 0}, 9600, 0, 0, true},
                      SLineCase{"OtherRate", {9600, 0, 0}, 115200, 0, 0, false},
                      SLineCase{"OtherStopBits", {9600, 0, 0}, 9600, 0, 2, false},
                      SLineCase{"TwoStopBits", {57600, 0, 2}, 57600, 0, 2, true},
                      // A pseudo-terminal drops PARENB; parity is read from the checking and odd flags.
                      SLineCase{"EvenParity", {19200, 2, 0}, 19200, 2, 0, true},
                      SLineCase{"OddForEven", {19200, 2, 0}, 19200, 1, 0, false},
                      SLineCase{"NoneForOdd", {19200, 1, 0}, 19200, 0, 0, false},
                      SLineCase{"AnySettingWithoutALine", {}, 300, 1, 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

class SimLineStateTest : public SimTest {
  protected:
    void SetUp() override {}
};

TEST_F(SimLineStateTest, RepliesSentAfterTheProgramChangedSettingsArriveAsNoise) {
    SSimOptions o;
    o.line = {9600, 0, 0};
    // The 150 ms latency delays the module's OK, so it is sent only after the program has moved to
    // 115200.
    o.latencyMs = 150;
    StartWith(o);
    SetLine(port.Fd(), 9600, 0, 0);
    port.Write("+++");
    port.ReadFor(40); // the module has taken "+++"; its "OK" is still to come
    SetLine(port.Fd(), 115200, 0, 0);
    const std::string reply = port.ReadFor(400);
    // Four bytes still arrive, as many as "OK\r\n", but at the wrong rate they are garbled.
    EXPECT_EQ(reply.size(), 4u) << "as many bytes as \"OK\\r\\n\"";
    EXPECT_FALSE(HasOk(reply));
    EXPECT_TRUE(sim.InConfigState()) << "the module understood the escape";
}

TEST_F(SimLineStateTest, ModuleValuesFollowItsLine) {
    SSimOptions o;
    o.line = {9600, 2, 2};
    StartWith(o);
    // The module reports its own codes for the line, not the settings' numbers: even parity, given
    // as 2 here, reads back as "1".
    EXPECT_EQ(sim.LocalParam(PT_IPR), "5");
    EXPECT_EQ(sim.LocalParam(PT_PAR), "1") << "the module counts even as 1";
    EXPECT_EQ(sim.LocalParam(PT_STO), "1");
}

TEST_F(SimLineStateTest, StartsInItsBootLoaderAndStaysThereAcrossPowerCycles) {
    SSimOptions o;
    o.startInBootLoader = true;
    o.line = {38400, 0, 0};
    StartWith(o);
    SetLine(port.Fd(), 38400, 0, 0);
    EXPECT_TRUE(sim.InBootLoader());
    port.Write("+++");
    EXPECT_EQ(port.ReadFor(200), "") << "the boot loader ignores the escape";
    // PowerCycle does not take the module out of its boot loader.
    sim.PowerCycle();
    EXPECT_TRUE(sim.InBootLoader());
    SApiResult r{};
    // The reply's command is the request's 0x044D with its top bit set: 0x044D | 0x8000 = 0x844D.
    // The simulator logs this frame as the boot handshake.
    ASSERT_TRUE(Exchange(Frame(0x044D, {0x02}), r));
    EXPECT_EQ(r.command, 0x844D);
    EXPECT_EQ(sim.ReceivedCommands().back(), "BOOT handshake");
}

} // namespace
