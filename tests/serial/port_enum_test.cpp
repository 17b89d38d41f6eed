/*
 * Tests how serial ports are listed and watched: EnumeratePorts against COM aliases that point at
 * pseudo-terminals (live, dangling, numbered like a fixed device, or held by another program), the
 * sysfs discovery against the main discovery, CPortWatcher's change reports, and CPortList, which
 * re-reads the system only after a change. SPty supplies the terminals and CPortsFolder the
 * aliases, so no serial hardware is needed. The last test fixes which bare device names count as
 * serial ports.
 */
#include "PortDiscovery.h"
#include "PortEnum.h"
#include "PortNames.h"
#include "SerialTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/file.h>

namespace {

// Matches on the name the list shows (ListName), not on portName, and returns nullptr when no
// entry matches. The pointer points into list, so it is valid only while list is unchanged.
const SSerInfo* FindListed(const std::vector<SSerInfo>& list, const std::string& listName) {
    for (const SSerInfo& info : list)
        if (ListName(info) == listName) return &info;
    return nullptr;
}

// Counts the entries with that shown name. It proves that an alias given a fixed device's number
// is listed once, not twice.
int CountListed(const std::vector<SSerInfo>& list, const std::string& listName) {
    return int(
        std::count_if(list.begin(), list.end(), [&](const SSerInfo& i) { return ListName(i) == listName; }));
}

TEST(PortEnumeration, ListsLiveAliasesWithTheirDeviceAndSkipsDanglingOnes) {
    CPortsFolder folder;
    SPty first, second;
    folder.Alias(200, first.path);
    // This alias points at a path that does not exist, so it is dangling and must not be listed.
    folder.Alias(201, "/dev/pts/no-such-terminal");
    folder.Alias(33, second.path); // takes the number of ttyUSB0
    std::vector<SSerInfo> list;
    std::string error;
    ASSERT_TRUE(EnumeratePorts(list, false, &error)) << error;
    EXPECT_EQ(error, "");

    const SSerInfo* alias = FindListed(list, "COM200");
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->portName, "COM200");
    EXPECT_EQ(alias->devicePath, first.path);
    EXPECT_EQ(alias->description, "Pseudo-terminal [" + first.path + "]");
    EXPECT_EQ(alias->friendlyName, alias->description + " (COM200)");
    EXPECT_FALSE(alias->isUsb);
    EXPECT_EQ(FindListed(list, "COM201"), nullptr);
    // Exactly one COM33 must be listed, and it must be the alias's pseudo-terminal.
    ASSERT_EQ(CountListed(list, "COM33"), 1);
    EXPECT_EQ(FindListed(list, "COM33")->devicePath, second.path);

    // Entries are ordered by the number after "COM", and substr(3) skips those three letters.
    // COM33 sorts before COM200 by number, while text order would put "COM200" first because '2' <
    // '3'.
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](const SSerInfo& a, const SSerInfo& b) {
        return std::stoi(a.portName.substr(3)) < std::stoi(b.portName.substr(3));
    }));
    // Every entry shows its portName unchanged, and its description includes the device path.
    for (const SSerInfo& info : list) {
        EXPECT_EQ(ListName(info), info.portName);
        EXPECT_NE(info.description.find(info.devicePath), std::string::npos)
            << "the operator sees the device";
    }
}

TEST(PortEnumeration, OnlyOpenableLeavesOutAPortThatIsHeld) {
    CPortsFolder folder;
    SPty held, free;
    folder.Alias(200, held.path);
    folder.Alias(201, free.path);
    // Another program holds the port as a serial program does: open and locked.
    const int holder = open(held.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // LOCK_NB makes flock fail at once rather than wait if the lock is taken, so the lock is
    // surely in place before enumerating.
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    std::vector<SSerInfo> list;
    // With true, only openable ports are listed, so the held COM200 drops out while COM201 stays.
    // With false, COM200 is listed again.
    EnumeratePorts(list, true);
    EXPECT_EQ(FindListed(list, "COM200"), nullptr);
    EXPECT_NE(FindListed(list, "COM201"), nullptr);
    EnumeratePorts(list, false);
    EXPECT_NE(FindListed(list, "COM200"), nullptr);
    close(holder);
}

TEST(PortEnumeration, SysfsFallbackFindsWhatTheMainDiscoveryFinds) {
    std::vector<SFoundPort> main, fallback;
    std::string error;
    ASSERT_TRUE(DiscoverPorts(main, &error)) << error;
    ASSERT_TRUE(DiscoverPortsSysfs(fallback, &error)) << error;
    // Reduces each result to sorted (number, device path plus " usb" for USB) pairs, so list order
    // and other fields do not affect the comparison.
    auto key = [](const std::vector<SFoundPort>& ports) {
        std::vector<std::pair<unsigned, std::string>> k;
        for (const SFoundPort& p : ports)
            k.emplace_back(p.number, p.info.devicePath + (p.info.isUsb ? " usb" : ""));
        std::sort(k.begin(), k.end());
        return k;
    };
    EXPECT_EQ(key(main), key(fallback));
}

TEST(PortWatcher, NoticesAliasesComingAndGoingButNotOtherTerminals) {
    CPortsFolder folder;
    auto target = std::make_unique<SPty>();
    CPortWatcher watcher;
    // The first call reports a change even with nothing new. Each later call reports only what
    // happened since the previous call, so two calls in a row give true, then false.
    EXPECT_TRUE(watcher.Changed()) << "the first call";
    EXPECT_FALSE(watcher.Changed());

    folder.Alias(200, target->path);
    EXPECT_TRUE(watcher.Changed()) << "new alias";
    EXPECT_FALSE(watcher.Changed());

    { SPty unrelated; }
    EXPECT_FALSE(watcher.Changed()) << "another program's terminal";

    // Closing the aliased terminal counts as a change, even though the alias link itself stays in
    // the folder.
    target.reset();
    EXPECT_TRUE(watcher.Changed()) << "the aliased terminal closed";
    EXPECT_FALSE(watcher.Changed());

    folder.Remove(200);
    EXPECT_TRUE(watcher.Changed()) << "removed alias";
    EXPECT_FALSE(watcher.Changed());
}

TEST(PortWatcher, FollowsAPortsFolderThatAppearsLater) {
    CPortsFolder parent;
    const std::string later = parent.path + "/ports";
    // The watcher is created before the folder exists. It must notice first the folder's creation
    // and then a link made inside it.
    setenv("CALYRA_PORTS_DIR", later.c_str(), 1);
    CPortWatcher watcher;
    EXPECT_TRUE(watcher.Changed());
    EXPECT_FALSE(watcher.Changed());
    ASSERT_EQ(mkdir(later.c_str(), 0700), 0);
    EXPECT_TRUE(watcher.Changed()) << "the folder appeared";
    SPty pty;
    ASSERT_EQ(symlink(pty.path.c_str(), (later + "/COM7").c_str()), 0);
    EXPECT_TRUE(watcher.Changed()) << "an alias in it";
    EXPECT_FALSE(watcher.Changed());
}

TEST(PortList, ReadsTheSystemOnlyAfterAChange) {
    CPortsFolder folder;
    SPty pty;
    CPortList ports;
    EXPECT_EQ(FindListed(ports.Get(), "COM200"), nullptr);
    // Reads counts how often the system was actually read. The first Get makes one read.
    EXPECT_EQ(ports.Reads(), 1u);

    // The 10000 unchanged calls are timed only for the printed and recorded figure. The check is
    // that Reads stays at 1.
    constexpr int kCalls = 10000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i)
        ports.Get();
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kCalls;
    std::printf("[ timing ] CPortList::Get without a change: %.2f us per call\n", us);
    RecordProperty("get_us_per_call", std::to_string(us));
    EXPECT_EQ(ports.Reads(), 1u) << "nothing changed: no re-read";

    folder.Alias(200, pty.path);
    std::string error;
    // After the alias appears, Get re-reads without being told (Reads becomes 2). Invalidate then
    // forces a third read with nothing changed.
    EXPECT_NE(FindListed(ports.Get(&error), "COM200"), nullptr);
    EXPECT_EQ(error, "");
    EXPECT_EQ(ports.Reads(), 2u);
    ports.Invalidate();
    const auto read = std::chrono::steady_clock::now();
    ports.Get();
    std::printf("[ timing ] CPortList::Get re-reading the system: %.0f us\n",
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - read).count());
    EXPECT_EQ(ports.Reads(), 3u);
}

} // namespace

// Serial devices that no fixed rule numbers are ports too; virtual terminals and the like are not.
TEST(PortNames, SerialDevicesWithoutANumber) {
    // Each name here carries a number or a known serial prefix. The second list holds virtual
    // consoles, bare prefixes without a number, a pts path and the empty name.
    for (const char* name : {"ttyAMA0", "ttymxc3", "ttyXRUSB1", "ttyGS0", "rfcomm0", "ttyS4", "ttyUSB0"})
        EXPECT_TRUE(SerialDeviceName(name)) << name;
    for (const char* name : {"tty", "tty1", "tty63", "console", "ptmx", "ttyprintk", "rfcomm", "pts/3", ""})
        EXPECT_FALSE(SerialDeviceName(name)) << name;
}
