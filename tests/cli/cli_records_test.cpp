// Station records and the values given to units, on an SQLite file and on a PostgreSQL server
// (the Postgres cases run when CALYRA_TEST_PG names a server: scripts/with-postgres.sh starts a
// throwaway one, ctest's cli_records_postgresql does so).
#include "CliFixture.h"
#include "StationRecords.h"
#include "records/PostgresLink.h"
#include "records/SqliteLink.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Field index of an RFC 4180 line.
std::string Field(const std::string& csvLine, size_t index) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < csvLine.size(); ++i) {
        const char c = csvLine[i];
        if (quoted && c == '"' && i + 1 < csvLine.size() && csvLine[i + 1] == '"') fields.back() += csvLine[++i];
        else if (c == '"') quoted = !quoted;
        else if (c == ',' && !quoted) fields.emplace_back();
        else fields.back() += c;
    }
    return index < fields.size() ? fields[index] : std::string();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}
} // namespace

class RecordsTest : public CliTest, public ::testing::WithParamInterface<std::string> {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        unsetenv("CALYRA_RECORDS");
        if (GetParam() == "SQLite") {
            address = dir + "/st.db";
            return;
        }
        const char* server = std::getenv("CALYRA_TEST_PG");
        if (!server || !*server) GTEST_SKIP() << "no PostgreSQL server (CALYRA_TEST_PG); scripts/with-postgres.sh starts one";
        static int serial = 0;
        database = "calyra_t" + std::to_string(getpid()) + "_" + std::to_string(++serial);
        Sql(server, "CREATE DATABASE " + database);
        address = server;
        address.replace(address.find("/postgres?"), 10, "/" + database + "?");
    }
    void TearDown() override {
        CliTest::TearDown();
        if (!database.empty()) Sql(std::getenv("CALYRA_TEST_PG"), "DROP DATABASE " + database + " WITH (FORCE)");
    }
    // Runs sql on the records (or the server's address), returns the rows.
    SqlRows Sql(const std::string& where, const std::string& sql) {
        SSqlError error;
        SqlRows rows;
        if (CStationRecords::IsServerAddress(where)) {
            CPostgresLink pg;
            EXPECT_TRUE(pg.Open(where, false, 10000, error) && pg.Exec(sql, {}, &rows, error)) << error.text;
        } else {
            CSqliteLink file;
            EXPECT_TRUE(file.Open(where, false, 10000, error) && file.Exec(sql, {}, &rows, error)) << error.text;
        }
        return rows;
    }
    SqlRows Sql(const std::string& sql) { return Sql(address, sql); }

    std::string Recipe(const std::string& rules, const std::string& set = "PID=4660\n") {
        WriteFile("base.ini", "[CONFIG]\n" + set);
        return WriteFile("r" + std::to_string(++recipes) + ".ini",
                         "[RECIPE]\nParamSet=base.ini\nStation=line-1\n[RULES]\n" + rules);
    }
    SCliRun Provision(const std::string& recipe, std::vector<int> slots, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"provision", recipe, "--units", "1", "--records", address, "--poll", "50"};
        for (int s : slots) {
            args.push_back("--port");
            args.push_back(Port(s));
        }
        args.insert(args.end(), more.begin(), more.end());
        return Run(args);
    }
    // The records as CSV lines, the header first.
    std::vector<std::string> Listed() {
        const SCliRun run = Run({"records", "--csv", "--records", address});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return Lines(run.out);
    }
    // Waits until the output of process pid holds part count times.
    bool WaitFor(int pid, const std::string& part, size_t count = 1, int ms = 20000) {
        for (int i = 0; i < ms / 20; ++i) {
            if (Count(Slurp(outputs[pid] + ".err"), part) >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::string address, database;
    int recipes = 0;
};

INSTANTIATE_TEST_SUITE_P(Backends, RecordsTest, ::testing::Values("SQLite", "Postgres"),
                         [](const auto& info) { return info.param; });

// Values are unique per parameter and value, whatever the rule's text: ranges that overlap or
// are written with leading zeros never give a value twice.
TEST_P(RecordsTest, ValuesAreUniquePerParameterWhateverTheRuleSaysThem) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"NID=counter:100-102\n", "100"}, {"NID=counter:100-110\n", "101"}, {"NID=counter:0100-0102\n", "102"},
        {"NID=counter:99-101\n", "99"}};
    StartSims(int(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const SCliRun run = Provision(Recipe(cases[i].first), {int(i)});
        ASSERT_EQ(run.exitCode, 0) << cases[i].first << run.err;
        EXPECT_EQ(Sim(int(i)).LocalParam(PT_NID), cases[i].second) << cases[i].first;
    }
    const auto lines = Listed();
    ASSERT_EQ(lines.size(), cases.size() + 1);
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(Field(lines[i], 8), "passed") << lines[i];
    // The range is used up: the next module is refused, not given a value twice.
    StartSims(1);
    const SCliRun full = Provision(Recipe("NID=counter:0100-0102\n"), {int(cases.size())});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_NE(full.err.find("No free value left for NID"), std::string::npos) << full.err;
}

// A value is given back only while no module may hold it: a unit that failed after its write
// keeps its values (its module gets them again), one that failed before gives them back.
TEST_P(RecordsTest, AFailedUnitGivesBackOnlyWhatItsModuleNeverGot) {
    StartSims(4);
    WriteFile("keys.txt", "00112233445566778899AABBCCDDEEFF\n");
    const std::string keyed = Recipe("NID=counter:100-199\nKEY=list:keys.txt\n", "PID=4660\nCHA=20\n");
    ASSERT_EQ(Provision(keyed, {0}).exitCode, 0);
    EXPECT_EQ(Sim(0).LocalParam(PT_NID), "100");
    // Sim 1: NID 101 taken, the list has no key left: nothing written, 101 given back.
    const SCliRun exhausted = Provision(keyed, {1});
    EXPECT_EQ(exhausted.exitCode, 1);
    EXPECT_TRUE(Writes(Sim(1)).empty());
    // Sim 2 keeps no channel: NID written and saved, then the verify fails. 101 is its for good.
    Sim(2).KeepValue(PT_CHA, true);
    const std::string plain = Recipe("NID=counter:100-199\n", "PID=4660\nCHA=20\n");
    const SCliRun refused = Provision(plain, {2});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(Sim(2).LocalParam(PT_NID), "101");
    // The next module gets neither 100 nor 101.
    ASSERT_EQ(Provision(plain, {3}).exitCode, 0);
    EXPECT_EQ(Sim(3).LocalParam(PT_NID), "102");
    // Sim 2 mended comes back: it gets its 101 again.
    Sim(2).KeepValue(PT_CHA, false);
    Sim(2).SetLocalParam(PT_NID, "7");
    ASSERT_EQ(Provision(plain, {2}).exitCode, 0);
    EXPECT_EQ(Sim(2).LocalParam(PT_NID), "101");
    const auto lines = Listed();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(Field(lines[2], 8), "failed");
    EXPECT_EQ(Field(lines[2], 10), "NID=101") << "the failed unit names what it held";
    EXPECT_EQ(Field(lines[3], 10), "NID=101");
    EXPECT_EQ(Field(lines[5], 4), Sim(2).LocalParam(PT_MID));
    EXPECT_EQ(Field(lines[5], 10), "NID=101");
    // Times are UTC and say so.
    EXPECT_EQ(Field(lines[1], 1).size(), 20u);
    EXPECT_EQ(Field(lines[1], 1).back(), 'Z');
}

// A station started again finds its last unit still in the slot: it is not provisioned twice.
TEST_P(RecordsTest, AModuleProvisionedBeforeIsNotProvisionedAgain) {
    StartSims(1);
    const std::string recipe = Recipe("NID=counter:100-199\n");
    ASSERT_EQ(Provision(recipe, {0}).exitCode, 0);
    const int pid = Start({"provision", recipe, "--port", Port(0), "--records", address, "--poll", "50"});
    EXPECT_TRUE(WaitFor(pid, "provisioned before"));
    kill(pid, SIGINT);
    const SCliRun run = Wait(pid);
    EXPECT_EQ(run.out, "Station line-1: 0 unit(s), 0 passed, 0 failed.\n") << run.err;
    EXPECT_EQ(Sim(0).SaveCount(), 1);
    EXPECT_EQ(Listed().size(), 2u);
}

// A database the records cannot write stops the slot with the reason before the module is
// written; nothing is reported passed and no value is said to be used up.
TEST_P(RecordsTest, RecordsThatCannotBeWrittenStopTheSlotBeforeTheModuleIsWritten) {
    StartSims(1);
    const std::string recipe = Recipe("NID=counter:100-199\n");
    ASSERT_EQ(Run({"records", "--records", address}).exitCode, 6) << "nothing there yet";
    Sim(0).SetEscapeMode(CSimulator::ESC_SILENT); // no module yet
    setenv("CALYRA_RECORDS_WAIT", "300", 1);
    const int pid = Start({"provision", recipe, "--port", Port(0), "--records", address, "--poll", "50"});
    ASSERT_TRUE(WaitFor(pid, "waiting for a module"));
    // Another writer holds the records while the module arrives.
    SSqlError error;
    std::unique_ptr<ISqlLink> holder;
    if (GetParam() == "SQLite") {
        auto file = std::make_unique<CSqliteLink>();
        ASSERT_TRUE(file->Open(address, false, 1000, error));
        holder = std::move(file);
        ASSERT_TRUE(holder->BeginWrite(error)) << error.text;
    } else {
        auto pg = std::make_unique<CPostgresLink>();
        ASSERT_TRUE(pg->Open(address, false, 1000, error));
        holder = std::move(pg);
        ASSERT_TRUE(holder->Exec("BEGIN; LOCK TABLE given_values IN EXCLUSIVE MODE", error)) << error.text;
    }
    Sim(0).SetEscapeMode(CSimulator::ESC_TWO_CHUNKS);
    const SCliRun run = Wait(pid);
    unsetenv("CALYRA_RECORDS_WAIT");
    holder->Rollback();
    EXPECT_EQ(run.exitCode, 6) << run.err;
    EXPECT_NE(run.err.find("the slot stops"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("locked too long"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(CStationRecords::Shown(address)), std::string::npos) << "the records named: " << run.err;
    EXPECT_EQ(run.err.find("No free value"), std::string::npos) << run.err;
    EXPECT_TRUE(Writes(Sim(0)).empty());
    EXPECT_EQ(run.out, "Station line-1: 1 unit(s), 0 passed, 1 failed.\n");
}

// records reads either backend as a table, CSV, JSON and a summary per station; it never
// changes what it lists, and says so when standard output cannot be written.
TEST_P(RecordsTest, RecordsListsAndSumsUpWithoutChangingAnything) {
    StartSims(3);
    Sim(2).KeepValue(PT_NID, true);
    ASSERT_EQ(Provision(Recipe("NID=counter:100-199\n"), {0, 1, 2}).exitCode, 1);
    const SCliRun json = Run({"records", "--json", "--records", address});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.out.rfind("[{\"id\":1,\"time\":\"", 0), 0u) << json.out;
    for (const char* key : {"\"firmwareBefore\":", "\"unitValues\":\"NID=", "\"paramsHash\":"})
        EXPECT_NE(json.out.find(key), std::string::npos) << key;
    const SCliRun summary = Run({"records", "--summary", "--json", "--records", address});
    ASSERT_EQ(summary.exitCode, 0) << summary.err;
    EXPECT_EQ(summary.out.rfind("[{\"station\":\"line-1\",\"units\":3,\"passed\":2,\"failed\":1,\"failedByReason\":{"
                                "\"Verify failed: NID",
                                0),
              0u)
        << summary.out;
    EXPECT_NE(summary.out.find("\"unitsPerHour\":"), std::string::npos);
    const SCliRun table = Run({"records", "--summary", "--records", address});
    EXPECT_NE(table.out.find("line-1                 3       2       1"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("        1 x Verify failed: NID"), std::string::npos) << table.out;
    // Listing makes no change: the database's own counters stay as they were.
    const SqlRows before = Sql("SELECT count(*) FROM given_values");
    EXPECT_EQ(Run({"records", "--records", address}).exitCode, 0);
    EXPECT_EQ(Sql("SELECT count(*) FROM given_values"), before);
}

// Stations starting at the same moment on a new database both start: one makes the tables, the
// other waits for it.
TEST_P(RecordsTest, StationsStartingTogetherOnANewDatabaseBothStart) {
    const std::string recipe = Recipe("NID=counter:100-199\n");
    // Two slots with no module in them yet: each station starts and waits.
    StartSims(2);
    Sim(0).SetEscapeMode(CSimulator::ESC_SILENT);
    Sim(1).SetEscapeMode(CSimulator::ESC_SILENT);
    for (int round = 0; round < 6; ++round) {
        std::string where = address;
        if (GetParam() == "SQLite") {
            where = dir + "/new" + std::to_string(round) + ".db";
        } else if (round > 0) {
            Sql(std::getenv("CALYRA_TEST_PG"), "CREATE DATABASE " + database + "_" + std::to_string(round));
            where.replace(where.find("/" + database + "?"), database.size() + 2, "/" + database + "_" + std::to_string(round) + "?");
        }
        int pids[2];
        for (int i = 0; i < 2; ++i)
            pids[i] = Start({"provision", recipe, "--port", Port(i), "--records", where, "--poll", "20"});
        for (int pid : pids) {
            // Started: the slot waits for its module; or stopped with an error.
            for (int i = 0; i < 500 && Slurp(outputs[pid] + ".err").empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            kill(pid, SIGINT);
            const SCliRun run = Wait(pid);
            EXPECT_EQ(run.exitCode, 130) << "round " << round << ": " << run.err;
        }
        if (GetParam() == "Postgres" && round > 0)
            Sql(std::getenv("CALYRA_TEST_PG"), "DROP DATABASE " + database + "_" + std::to_string(round) + " WITH (FORCE)");
    }
}

// A database of a newer program is refused, by the station and by records, and left as it is.
TEST_P(RecordsTest, ADatabaseOfANewerProgramIsRefusedUntouched) {
    StartSims(1);
    const std::string recipe = Recipe("NID=counter:100-199\n");
    ASSERT_EQ(Provision(recipe, {0}).exitCode, 0);
    if (GetParam() == "SQLite")
        Sql("PRAGMA user_version=9; PRAGMA journal_mode=DELETE");
    else
        Sql("UPDATE calyra_schema SET version = 9");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"records", "--records", address},
                                                 {"provision", recipe, "--port", Port(0), "--records", address}}) {
        const SCliRun run = Run(args);
        EXPECT_EQ(run.exitCode, 6) << args[0];
        EXPECT_NE(run.err.find("made by a newer calyra-cli (schema 9, this one knows 2)"), std::string::npos) << run.err;
    }
    if (GetParam() == "SQLite") {
        EXPECT_EQ(Sql("PRAGMA journal_mode")[0][0], "delete");
    }
    EXPECT_EQ(Sim(0).SaveCount(), 1);
}

// The faults a station finds in its records address at start, each named with what to do.
TEST_F(CliTest, RecordsAddressesThatCannotServeAreRefusedClearly) {
    WriteFile("base.ini", "[CONFIG]\nPID=4660\n");
    const std::string recipe = WriteFile("r.ini", "[RECIPE]\nParamSet=base.ini\n[RULES]\nNID=counter:1-9\n");
    // Another program's SQLite file.
    {
        CSqliteLink other;
        SSqlError error;
        ASSERT_TRUE(other.Open(dir + "/other.db", false, 1000, error));
        ASSERT_TRUE(other.Exec("CREATE TABLE notes (text TEXT)", error));
    }
    const std::string otherBefore = Slurp(dir + "/other.db");
    const struct {
        std::string address, message;
    } cases[] = {
        {"postgresq://host/db", "is neither a file path nor a postgresql:// address"},
        {"postgresql:///none?host=" + dir + "/nowhere&connect_timeout=2", "cannot connect ("},
        {dir + "/other.db", "holds tables of another program"},
        {dir + "/missing.db", "No such file"},
    };
    for (const auto& c : cases) {
        const SCliRun listed = Run({"records", "--records", c.address});
        EXPECT_EQ(listed.exitCode, 6) << c.address;
        EXPECT_NE(listed.err.find(c.message), std::string::npos) << c.address << ": " << listed.err;
    }
    for (const auto& c : {cases[0], cases[1], cases[2]}) {
        setenv("CALYRA_RECORDS", c.address.c_str(), 1);
        const SCliRun run = Run({"provision", recipe, "--port", "COM99"});
        unsetenv("CALYRA_RECORDS");
        EXPECT_EQ(run.exitCode, 6) << c.address;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.address << ": " << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists("postgresq:")) << "a mistyped server address made a folder";
    EXPECT_FALSE(std::filesystem::exists(dir + "/missing.db"));
    EXPECT_EQ(Slurp(dir + "/other.db"), otherBefore) << "another program's file was changed";
}

// A station's records file is private: 0600 in a 0700 folder.
TEST_F(CliTest, ANewRecordsFileIsPrivate) {
    StartSims(1);
    WriteFile("base.ini", "[CONFIG]\nPID=4660\n");
    const std::string recipe = WriteFile("r.ini", "[RECIPE]\nParamSet=base.ini\n[RULES]\nNID=counter:1-9\n");
    ASSERT_EQ(Run({"provision", recipe, "--port", Port(), "--units", "1"}).exitCode, 0);
    struct stat file {}, folder {};
    ASSERT_EQ(stat((dir + "/data/calyra/stations.db").c_str(), &file), 0);
    ASSERT_EQ(stat((dir + "/data/calyra").c_str(), &folder), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    // Output that cannot be written is an error, not a success.
    for (const char* form : {"", "--csv", "--json", "--summary"}) {
        const std::string command = std::string(CALYRA_CLI) + " records " + form + " >/dev/full 2>" + dir + "/full.err";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5) << form;
        EXPECT_NE(Slurp(dir + "/full.err").find("Cannot write the output: No space left on device"), std::string::npos)
            << form;
    }
}

// A list file must be a regular file of a sane size: a FIFO or a device is refused at once.
TEST_F(CliTest, ListFilesThatAreNoRegularFilesAreRefused) {
    WriteFile("base.ini", "[CONFIG]\nPID=4660\n");
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    for (const std::string& list : {dir + "/fifo", std::string("/dev/zero")}) {
        const std::string recipe = WriteFile("r.ini", "[RECIPE]\nParamSet=base.ini\n[RULES]\nKEY=list:" + list + "\n");
        const SCliRun run = Run({"provision", recipe, "--port", "COM99", "--records", dir + "/st.db"});
        EXPECT_EQ(run.exitCode, 2) << list;
        EXPECT_NE(run.err.find(list + " is not a regular file"), std::string::npos) << run.err;
    }
}

// Two stations of three slots on one database and one range, three modules per slot (the test
// swaps a slot's module when the slot told its unit). One station is killed mid-run and started
// again: every module ends with its own value, every unit is recorded, nothing stays held.
TEST_P(RecordsTest, TwoStationsShareOneRangeAndACrashedOneLosesNothing) {
    constexpr int kSlots = 3, kModules = 3;
    StartSims(2 * kSlots);
    // Routers: a coordinator's node address is set by its role and never written.
    for (int i = 0; i < 2 * kSlots; ++i)
        Sim(i).SetLocalParam(PT_TYP, "1");
    const std::string recipe = Recipe("NID=counter:100-199\n");
    const auto start = [&](int station) {
        std::vector<std::string> args = {"provision", recipe, "--records", address, "--poll", "30",
                                         "--station", "st" + std::to_string(station)};
        for (int s = 0; s < kSlots; ++s) {
            args.push_back("--port");
            args.push_back(Port(station * kSlots + s));
        }
        return Start(args);
    };
    int pids[2] = {start(0), start(1)};
    std::map<std::string, std::string> nidOf; // MAC -> the NID its module ended with
    std::vector<int> made(2 * kSlots, 0);
    std::vector<size_t> seen(2 * kSlots, 0);
    bool killed = false;
    const auto swap = [&](int slot) {
        const std::string mac = Sim(slot).LocalParam(PT_MID);
        nidOf[mac] = Sim(slot).LocalParam(PT_NID);
        ++made[slot];
        // A new module: the factory's node address, then its own MAC (by which the slot sees it).
        Sim(slot).SetLocalParam(PT_NID, "65535");
        Sim(slot).SetLocalParam(PT_MID, mac.substr(0, 8) + "FF" + std::to_string(slot) + std::to_string(made[slot]) + "0000");
    };
    for (int round = 0; round < 3000; ++round) {
        bool done = true;
        for (int slot = 0; slot < 2 * kSlots; ++slot) {
            const int pid = pids[slot / kSlots];
            // A unit told, or (after the restart) one found finished before the kill.
            const std::string err = Slurp(outputs[pid] + ".err");
            const size_t told = Count(err, Port(slot) + ": unit ") + Count(err, Port(slot) + ": module ");
            if (told > seen[slot] && made[slot] < kModules) {
                seen[slot] = told;
                swap(slot);
            }
            done = done && made[slot] >= kModules;
        }
        // Station 1 is killed once its slots are under way, and started again.
        if (!killed && made[kSlots] + made[kSlots + 1] + made[kSlots + 2] >= 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(37));
            kill(pids[1], SIGKILL);
            Wait(pids[1]);
            for (int s = kSlots; s < 2 * kSlots; ++s)
                Sim(s).ProgramKilled();
            killed = true;
            pids[1] = start(1);
            std::fill(seen.begin() + kSlots, seen.end(), 0);
        }
        if (done) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string told;
    for (int pid : pids) {
        kill(pid, SIGINT);
        const SCliRun run = Wait(pid);
        EXPECT_EQ(run.exitCode, 130) << run.err;
        told += run.err;
    }
    for (int slot = 0; slot < 2 * kSlots; ++slot)
        ASSERT_EQ(made[slot], kModules) << Port(slot) << "\n" << told;
    // No value on two modules.
    std::set<std::string> nids;
    for (const auto& [mac, nid] : nidOf) {
        EXPECT_NE(nid, "65535") << mac << " was never written";
        EXPECT_TRUE(nids.insert(nid).second) << "NID " << nid << " on two modules";
    }
    // Every module recorded as passed with the value it holds; no value held by nobody.
    std::map<std::string, std::string> passed;
    for (const SqlRow& row : Sql("SELECT mac, unit_values FROM units WHERE result = 'passed'"))
        passed[row[0]] = row[1];
    for (const auto& [mac, nid] : nidOf)
        EXPECT_EQ(passed[mac], "NID=" + nid) << mac;
    EXPECT_EQ(Sql("SELECT count(*) FROM given_values WHERE state = 'held'")[0][0], "0");
    EXPECT_EQ(Sql("SELECT count(*) FROM given_values WHERE holder <> ''")[0][0], "0");
}

// A station killed while its module was being written: started again, it records the unit as
// failed with the values its module may hold, gives back what was only held, and never gives
// the written value to another module. What another station held is given back after its lease.
TEST_P(RecordsTest, AStationStartedAgainSettlesWhatItsSlotsHeld) {
    StartSims(2);
    // Routers: a coordinator's node address is set by its role and never written.
    Sim(0).SetLocalParam(PT_TYP, "1");
    Sim(1).SetLocalParam(PT_TYP, "1");
    const std::string recipe = Recipe("NID=counter:100-199\n");
    ASSERT_EQ(Provision(recipe, {0}).exitCode, 0); // makes the tables; NID 100
    // What a SIGKILL leaves: COM41 was writing 101 into a module with MAC ...AA, and held 102 for
    // a unit not yet written.
    const std::string holder = "line-1/" + Port(1);
    Sql("INSERT INTO given_values VALUES ('NID', '101', '00124B00000000AA', 'written', '" + holder + "', 0, 0)");
    Sql("INSERT INTO given_values VALUES ('NID', '102', '', 'held', '" + holder + "', 0, 0)");
    // Another station's value held past its lease: given back to whoever needs one.
    Sql("INSERT INTO given_values VALUES ('NID', '103', '', 'held', 'other/COM9', 0, 0)");
    Sql("UPDATE rule_cursors SET next_index = 4");
    ASSERT_EQ(Provision(recipe, {1}).exitCode, 0);
    EXPECT_EQ(Sim(1).LocalParam(PT_NID), "102") << "the held value is given back, the written one is not";
    const auto lines = Listed();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(Field(lines[2], 4), "00124B00000000AA");
    EXPECT_EQ(Field(lines[2], 8), "failed");
    EXPECT_EQ(Field(lines[2], 9), "The station stopped during this unit; its values stay with the module.");
    EXPECT_EQ(Field(lines[2], 10), "NID=101");
    // That module comes back: it gets its 101.
    Sim(0).SetLocalParam(PT_MID, "00124B00000000AA");
    ASSERT_EQ(Provision(recipe, {0}).exitCode, 0);
    EXPECT_EQ(Sim(0).LocalParam(PT_NID), "101");
    EXPECT_EQ(Sql("SELECT count(*) FROM given_values WHERE state = 'held' OR holder <> ''")[0][0], "0");
}

// A records file of the first versions is raised in place: its units stay, a value it gave
// (twice, under two rule texts) stays with its first unit and is never given again.
TEST_F(CliTest, ARecordsFileOfTheFirstVersionsIsRaisedKeepingItsUnits) {
    StartSims(1);
    const std::string db = dir + "/old.db";
    {
        CSqliteLink old;
        SSqlError e;
        ASSERT_TRUE(old.Open(db, false, 1000, e));
        ASSERT_TRUE(old.Exec(R"(PRAGMA journal_mode=WAL;
            CREATE TABLE units (id INTEGER PRIMARY KEY, time TEXT NOT NULL, station TEXT NOT NULL, port TEXT NOT NULL,
              mac TEXT NOT NULL, firmware_before TEXT NOT NULL, firmware_after TEXT NOT NULL, params_hash TEXT NOT NULL,
              result TEXT NOT NULL, reason TEXT NOT NULL, unit_values TEXT NOT NULL);
            CREATE TABLE allocations (rule TEXT NOT NULL, value TEXT NOT NULL, holder TEXT NOT NULL, unit INTEGER,
              PRIMARY KEY (rule, value));
            INSERT INTO units VALUES (1, '2026-01-02 03:04:05', 's', 'COM1', '00124B0000000001', '1.0', '1.0', 'h',
              'passed', '', 'NID=100');
            INSERT INTO units VALUES (2, '2026-01-02 03:05:05', 's', 'COM1', '00124B0000000002', '1.0', '1.0', 'h',
              'passed', '', 'NID=100');
            INSERT INTO allocations VALUES ('NID=counter:100-102', '100', '', 1);
            INSERT INTO allocations VALUES ('NID=counter:100-110', '100', '', 2);
            INSERT INTO allocations VALUES ('NID=counter:100-110', '101', '', 2);
            INSERT INTO allocations VALUES ('NID=counter:100-110', '102', 's/COM1', NULL);
            PRAGMA user_version=1;)",
                             e))
            << e.text;
    }
    WriteFile("base.ini", "[CONFIG]\nPID=4660\n");
    const std::string recipe = WriteFile("r.ini", "[RECIPE]\nParamSet=base.ini\n[RULES]\nNID=counter:100-110\n");
    const SCliRun run = Run({"provision", recipe, "--port", Port(), "--units", "1", "--records", db});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Sim().LocalParam(PT_NID), "102") << "100 and 101 were given; the held 102 is free again";
    const SCliRun listed = Run({"records", "--csv", "--records", db});
    const auto lines = Lines(listed.out);
    ASSERT_EQ(lines.size(), 4u) << listed.out;
    EXPECT_EQ(Field(lines[1], 1), "2026-01-02 03:04:05");
    CSqliteLink raised;
    SSqlError e;
    SqlRows rows;
    ASSERT_TRUE(raised.Open(db, true, 1000, e) &&
                raised.Exec("SELECT value, mac, unit FROM given_values WHERE value IN ('100', '101') ORDER BY value", {},
                            &rows, e));
    EXPECT_EQ(rows, (SqlRows{{"100", "00124B0000000001", "1"}, {"101", "00124B0000000002", "2"}}));
}

// The server's faults: the connection lost mid-run stops the slot with the reason before its
// module is written; a user that may only read is refused at the start.
TEST_P(RecordsTest, ServerFaultsStopTheSlotBeforeItsModuleIsWritten) {
    if (GetParam() != "Postgres") GTEST_SKIP() << "a server's faults";
    StartSims(1);
    const std::string recipe = Recipe("NID=counter:100-199\n");
    {
        CStationRecords made; // the tables
        std::string error;
        ASSERT_TRUE(made.Open(address, false, error)) << error;
    }
    const std::string role = "reader_" + database;
    Sql("CREATE ROLE " + role + " LOGIN; GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role);
    std::string reader = address;
    reader.replace(reader.find("user=calyra"), 11, "user=" + role);
    const struct {
        std::string records, message;
        bool terminate;
    } cases[] = {{address, "the connection to the database server was lost", true},
                 {reader, "the records may not be written", false}};
    for (const auto& c : cases) {
        Sim(0).ClearReceived();
        Sim(0).SetEscapeMode(CSimulator::ESC_SILENT);
        const int pid = Start({"provision", recipe, "--port", Port(0), "--records", c.records, "--poll", "50"});
        // The reader is refused at the start (settling what the station held needs a write).
        if (c.terminate) {
            ASSERT_TRUE(WaitFor(pid, "waiting for a module")) << Slurp(outputs[pid] + ".err");
            Sql(std::getenv("CALYRA_TEST_PG"), "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                                                   database + "' AND application_name = 'calyra-cli'");
        }
        Sim(0).SetEscapeMode(CSimulator::ESC_TWO_CHUNKS);
        const SCliRun run = Wait(pid);
        EXPECT_EQ(run.exitCode, 6) << run.err;
        if (c.terminate) {
            EXPECT_NE(run.err.find("the slot stops"), std::string::npos) << run.err;
        }
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(Writes(Sim(0)).empty()) << c.message;
    }
    // Lost after the module saved its value: the unit is not reported passed, and its value
    // stays with its module.
    Sim(0).ClearReceived();
    Sim(0).SetLocalParam(PT_MID, "00124B00000000BB");
    const int pid = Start({"provision", recipe, "--port", Port(0), "--records", address, "--poll", "50"});
    const auto saved = [&] {
        for (const std::string& c : Sim(0).ReceivedCommands())
            if (c == "AT+SAV") return true;
        return false;
    };
    for (int i = 0; i < 1000 && !saved(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(saved());
    Sql(std::getenv("CALYRA_TEST_PG"), "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                                           database + "' AND application_name = 'calyra-cli'");
    const SCliRun run = Wait(pid);
    EXPECT_EQ(run.exitCode, 6) << run.err;
    EXPECT_EQ(run.out, "Station line-1: 1 unit(s), 0 passed, 1 failed.\n") << run.err;
    EXPECT_EQ(Sql("SELECT mac, state FROM given_values WHERE value = '" + Sim(0).LocalParam(PT_NID) + "'"),
              (SqlRows{{"00124B00000000BB", "written"}}));
    Sql("DROP OWNED BY " + role + "; DROP ROLE " + role);
}
