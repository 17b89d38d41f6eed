// restart, factory, search, remote, flash and send against the simulator.
#include "CliFixture.h"
#include "CliTexts.h"
#include "TextUtil.h"
#include "Texts.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Checks for a substring. An empty part always matches, so an empty expectation accepts any text.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
// Counts whole-line matches only. This tells one sent command apart from a repeated one or one
// carrying extra text.
int Count(const std::vector<std::string>& lines, const std::string& line) {
    return int(std::count(lines.begin(), lines.end(), line));
}
} // namespace

TEST_F(CliTest, RestartAndFactoryResetTheModule) {
    StartSims(1);
    // PID is moved away from the value the simulator holds after AT+FAC, so the 65535 checked
    // below shows the factory reset really changed it.
    Sim().SetLocalParam(PT_PID, "4660");
    EXPECT_EQ(Run({"restart", "--port", Port(), "-q"}).exitCode, 0);
    // Exactly one AT+SRS is expected; a repeated restart would count two.
    EXPECT_EQ(Count(Sim().ReceivedCommands(), "AT+SRS"), 1);
    EXPECT_FALSE(Sim().InConfigState()) << "a restart leaves the configuration state";
    // Run without -q; only the exit code and the module's state are checked.
    const SCliRun factory = Run({"factory", "--port", Port()});
    EXPECT_EQ(factory.exitCode, 0) << factory.err;
    EXPECT_EQ(Count(Sim().ReceivedCommands(), "AT+FAC"), 1);
    EXPECT_EQ(Sim().LocalParam(PT_PID), "65535");
}

TEST_F(CliTest, SearchListsTheNodesAndRemoteReadsAndWritesOne) {
    StartSims(1);
    const SCliRun search = Run({"search", "--port", Port(), "--json", "-q"});
    ASSERT_EQ(search.exitCode, 0) << search.err;
    const std::vector<uint16_t> nodes = Sim().NodeAddresses();
    // The per-node checks below depend on the simulator from StartSims(1) carrying exactly two
    // nodes.
    ASSERT_EQ(nodes.size(), 2u);
    for (uint16_t n : nodes)
        EXPECT_TRUE(Has(search.out, "{\"address\":" + std::to_string(n) + ",\"mac\":\"")) << search.out;
    // Has needs only one occurrence, so this passes when at least one node ends with type 1 and
    // status 0.
    EXPECT_TRUE(Has(search.out, ",\"type\":1,\"status\":0}")) << search.out;

    const std::string node = std::to_string(nodes[1]);
    // Only the second node gets ITV=33, so reading it back proves the remote read reached that
    // node and not the first one or the local module.
    Sim().SetRemoteParam(nodes[1], PT_ITV, "33");
    const SCliRun read = Run({"remote", node, "read", "--port", Port(), "-q"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    // The newlines on both sides make this a whole-line match, so ITV=330 would not pass.
    EXPECT_TRUE(Has(read.out, "\nITV=33\n")) << read.out;
    EXPECT_FALSE(Has(read.out, "TLK=")) << "a node's link key is not read";

    const std::string set = WriteFile("node.ini", "[CONFIG]\nITV=40\nCHA=20\n");
    const SCliRun write = Run({"remote", node, "write", set, "--port", Port(), "-q", "--json"});
    EXPECT_EQ(write.exitCode, 0) << write.err;
    // The whole JSON is compared. The keys come out as CHA then ITV, not in the file's
    // ITV-then-CHA order.
    EXPECT_EQ(write.out, "{\"written\":[\"CHA\",\"ITV\"],\"problems\":[],\"verified\":true}\n");
    EXPECT_EQ(Sim().RemoteParam(nodes[1], PT_ITV), "40");
    // The simulator records the save sent to the node through the API; exactly one is expected.
    EXPECT_EQ(Count(Sim().ReceivedCommands(), "API remote command " + node + " SAV"), 1);

    // No node answers this address. With --retries 0 the missing reply ends the run quickly with
    // exit 4.
    const SCliRun unknown = Run({"remote", "4321", "read", "--port", Port(), "--retries", "0"});
    EXPECT_EQ(unknown.exitCode, 4);
    EXPECT_TRUE(Has(unknown.err, TextPrintf(413, "4321")));
}

TEST_F(CliTest, FlashDownloadsTheImageAndRefusesBadImagesBeforeSending) {
    StartSims(1);
    std::string image(1000, '\0');
    // Byte i is i*7 cut to 8 bits; for example, byte 40 is 280 - 256 = 24. The pattern repeats
    // only every 256 bytes, so a block shifted by less than that shows up.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = char(i * 7);
    const std::string path = WriteFile("app.bin", image);
    const SCliRun flash = Run({"flash", path, "--port", Port(), "-q"});
    ASSERT_EQ(flash.exitCode, 0) << flash.err;
    const std::vector<uint8_t> flashed = Sim().FlashImage();
    // The flash may hold more than the image, so only the image's length is compared.
    ASSERT_GE(flashed.size(), image.size());
    // Bytes are compared as unsigned, because char may be signed and i*7 gives values above 127.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flashed.begin(),
                           [](char a, uint8_t b) { return uint8_t(a) == b; }));
    EXPECT_TRUE(Sim().ImageEnabled());

    // Cleared so the check after the refused images sees only what they sent.
    Sim().ClearReceived();
    const std::string empty = WriteFile("empty.bin", "");
    // One byte over the limit named in the message, while largest is exactly at it.
    const std::string large = WriteFile("large.bin", std::string(239553, 'x'));
    const std::string largest = WriteFile("largest.bin", std::string(239552, 'x'));
    struct SCase {
        std::string path, message;
    };
    // none.bin is never written, which covers a file that cannot be read. Every case must exit 2
    // before anything is sent.
    for (const SCase& c : {SCase{empty, "is empty"}, SCase{large, "is too large: 239553 bytes, at most 239552"},
                           SCase{dir + "/none.bin", "cannot be read"}}) {
        const SCliRun run = Run({"flash", c.path, "--port", Port()});
        EXPECT_EQ(run.exitCode, 2) << c.path;
        EXPECT_TRUE(Has(run.err, c.message)) << run.err;
    }
    EXPECT_TRUE(Sim().ReceivedCommands().empty()) << "nothing is sent for a refused image";
    // The largest image that fits is not refused; a boot loader that never answers is no answer.
    Sim().DropReplies(1000000);
    // Every reply is dropped, so the largest image must pass the size check and reach the
    // handshake. Exit 4 shows that the silence stopped it, not the size. --no-restart and
    // --handshake-wait keep the silent run short.
    const SCliRun silent = Run({"flash", largest, "--port", Port(), "--no-restart", "--handshake-wait", "300"});
    EXPECT_EQ(silent.exitCode, 4);
    EXPECT_TRUE(Has(silent.err, Text(406))) << silent.err;
}

// An image that brings back the factory values: the backup and the check say what changed;
// without --restore the values stay reset and the command that restores them is named, with it
// they are written back and verified.
TEST_F(CliTest, FlashChecksTheNewFirmwareAgainstTheBackupAndRestoresOnRequest) {
    StartSims(1);
    // The flashed image resets the parameters, so the check after the flash finds a difference.
    Sim().SetImageResetsParams(true);
    const std::string path = WriteFile("app.bin", std::string(640, 'a'));
    // Two passes, first without and then with --restore. PID is set again each time because the
    // first pass leaves it at 65535.
    for (const bool restore : {false, true}) {
        Sim().SetLocalParam(PT_TYP, "1");
        Sim().SetLocalParam(PT_PID, "4660");
        std::vector<std::string> args = {"flash", path, "--port", Port()};
        if (restore) args.push_back("--restore");
        const SCliRun run = Run(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // Exactly one difference is expected, the one for PID, even though TYP is set too.
        EXPECT_TRUE(Has(run.err, TextPrintf(TXT_PARAMS_DIFFER, 1))) << run.err;
        EXPECT_TRUE(Has(run.err, TextPrintf(TXT_PARAM_DIFFERENCE, "PID", "4660", "65535"))) << run.err;
        // Only the first 20 characters of the text are matched.
        EXPECT_TRUE(Has(run.err, Text(TXT_APP_BACK).substr(0, 20))) << run.err;
        const size_t backup = run.err.find("backed up to ");
        ASSERT_NE(backup, std::string::npos) << run.err;
        // The path starts after the 13 characters of "backed up to " and ends at that line's
        // newline.
        const std::string file = run.err.substr(backup + 13, run.err.find('\n', backup) - backup - 13);
        EXPECT_TRUE(Has(Slurp(file), "PID=4660")) << file;
        // The backup holds the keys: readable by this user alone.
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(stat(std::filesystem::path(file).parent_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // rfind at position 0 is a prefix test: the file must sit under dir/state/calyra/backups/.
        EXPECT_EQ(file.rfind(dir + "/state/calyra/backups/", 0), 0u) << file;
        // With --restore, PID is written back to 4660; without it, PID keeps the image's 65535.
        EXPECT_EQ(Sim().LocalParam(PT_PID), restore ? "4660" : "65535");
        EXPECT_EQ(Has(run.err, Text(TXT_RESTORE_VERIFIED)), restore) << run.err;
        // The command that restores the values is named only when no restore was done.
        EXPECT_EQ(Has(run.err, "calyra-cli write " + file + " --port " + Port()), !restore) << run.err;
    }
}

// A download broken off by Ctrl+C leaves the module in its boot loader, silent in its application:
// the next flash goes on without the restart step and fills the boot loader with the image.
TEST_F(CliTest, FlashAfterAnInterruptedOneDownloadsWithoutTheRestartStep) {
    StartSims(1);
    // 12800 bytes (64 * 200), so 20 received blocks arrive before the download ends.
    std::string image(64 * 200, '\0');
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = char(i * 13);
    const std::string path = WriteFile("app.bin", image);
    const int pid = Start({"flash", path, "--port", Port()});
    // Polls every 10 ms, for at most about 10 s in total.
    for (int i = 0; i < 1000 && Sim().BlocksReceived() < 20; ++i)
        usleep(10000);
    ASSERT_GE(Sim().BlocksReceived(), 20);
    // SIGINT, as Ctrl+C sends. Exit 130 is 128 plus signal number 2.
    kill(pid, SIGINT);
    const SCliRun interrupted = Wait(pid);
    EXPECT_EQ(interrupted.exitCode, 130);
    // The second flash only exercises the recovery path if the module is still in its boot loader.
    ASSERT_TRUE(Sim().InBootLoader());
    // The module runs no firmware now: said, with the command that recovers it.
    EXPECT_TRUE(Has(interrupted.err, TextPrintf(TXT_FLASH_BROKEN_OFF, path.c_str(), Port().c_str()))) << interrupted.err;

    const SCliRun again = Run({"flash", path, "--port", Port()});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(Has(again.err, Text(TXT_RECOVER_STARTED))) << again.err;
    const std::vector<uint8_t> flashed = Sim().FlashImage();
    ASSERT_GE(flashed.size(), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flashed.begin(),
                           [](char a, uint8_t b) { return uint8_t(a) == b; }));
    EXPECT_FALSE(Sim().InBootLoader());
}

TEST_F(CliTest, SendPrintsTheRawReply) {
    StartSims(1);
    const SCliRun text = Run({"send", "AT+VER", "--port", Port(), "-q"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    // The exact raw reply: the version, CRLF, then OK and CRLF, with nothing added or trimmed.
    EXPECT_EQ(text.out, Sim().LocalParam(PT_SOFT_VERSION) + "\r\nOK\r\n");
    // The boot loader handshake in hex is answered in every state.
    const SCliRun hex = Run({"send", "--hex", "FE 01 4D 04 02 4A", "--port", Port(), "-q"});
    EXPECT_EQ(hex.exitCode, 0) << hex.err;
    // The handshake answer (0x844D); a noisy line may put stray bytes before it.
    EXPECT_NE(hex.out.find("FE 01 4D 84"), std::string::npos) << hex.out;
    // FG is not a hex byte, so the argument is refused as a usage error.
    EXPECT_EQ(Run({"send", "--hex", "FG", "--port", Port()}).exitCode, 2);
}
