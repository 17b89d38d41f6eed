// Changing many modules at once: the plan's order and exclusions, the snapshot files, the
// journal and what a resume takes from it.

#include "FleetJournal.h"
#include "FleetPlan.h"
#include "FleetStore.h"
#include "ParamCatalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// Builds a test node. The local module gets address 0. Any other node gets 100 plus the character
// code of the last character of its MAC, so "R1" and "E1" both get 100 + 49 = 149. The plan tests
// therefore identify nodes by MAC, never by address.
SFleetNode Node(const std::string& mac, int type, FleetValues values, bool local = false) {
    SFleetNode n;
    n.mac = mac;
    n.nodeType = type;
    n.local = local;
    n.address = local ? 0 : static_cast<uint16_t>(100 + mac.back());
    n.values = std::move(values);
    return n;
}

// Reduces a plan to the MAC of each step in step order, so the order a run would follow can be
// compared with a single vector.
std::vector<std::string> Order(const SFleetPlan& plan) {
    std::vector<std::string> macs;
    for (const SNodePlan& p : plan.steps)
        macs.push_back(p.node.mac);
    return macs;
}

// The values every test node starts from. Each test copies them and changes a few codes, so any
// code left alone must produce no change. The key is in upper case so that a lower-case target can
// show that letter case alone is not a difference.
const FleetValues kOld = {{PT_CHA, "11"}, {PT_PID, "100"}, {PT_ITV, "20"}, {PT_KEY, "00112233445566778899AABBCCDDEEFF"}};

// Gives each test its own fresh folder under /tmp and deletes it with everything in it afterwards,
// so run folders and journals from one test never reach another.
class TempFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // The pattern has to be a writable array because mkdtemp replaces the X characters in
        // place; it returns null when it fails, which the assert catches.
        char pattern[] = "/tmp/calyra-fleet-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    // Keeps only the permission bits (masking with 0777 drops the file-type bits), so results
    // compare directly with 0700 or 0600. If stat fails, st stays zeroed and the result is 0,
    // which fails those comparisons.
    static unsigned Mode(const fs::path& p) {
        struct stat st {};
        stat(p.c_str(), &st);
        return st.st_mode & 0777;
    }
    fs::path dir;
};
} // namespace

// CHA and ITV change on every node. The plan runs end devices (type 2) first, then routers (type
// 1), then the local module, keeping the input order within each rank. From R1, E1, L, R2, E2 that
// gives E1, E2, R1, R2, L.
TEST(FleetPlan, NetworkChangesGoEndDevicesRoutersThenTheLocalModule) {
    const std::vector<SFleetNode> nodes = {Node("R1", 1, kOld), Node("E1", 2, kOld), Node("L", 0, kOld, true),
                                           Node("R2", 1, kOld), Node("E2", 2, kOld)};
    FleetValues target = kOld;
    target[PT_CHA] = "15";
    target[PT_ITV] = "40";
    const SFleetPlan plan = MakeFleetPlan(nodes, target);
    EXPECT_EQ(Order(plan), (std::vector<std::string>{"E1", "E2", "R1", "R2", "L"}));
    ASSERT_TRUE(plan.NetworkChange());
    // Within a node the other parameters come first, the network ones last.
    ASSERT_EQ(plan.steps[0].changes.size(), 2u);
    EXPECT_EQ(plan.steps[0].changes[0].code, PT_ITV);
    EXPECT_EQ(plan.steps[0].changes[1].code, PT_CHA);
    // A change records the node's held value as from and the target as to: CHA goes from kOld's
    // "11" to "15".
    EXPECT_EQ(plan.steps[0].changes[1].from, "11");
    EXPECT_EQ(plan.steps[0].changes[1].to, "15");

    // Without a network change nothing needs an order, and nothing is stranded.
    FleetValues quiet = kOld;
    quiet[PT_ITV] = "40";
    // The third argument is a selection of E1 only, yet the plan still ends with the local module
    // L. Only ITV changes, which is not a network parameter, so leaving R1 out strands nothing.
    const SFleetPlan calm = MakeFleetPlan(nodes, quiet, {"E1"});
    EXPECT_FALSE(calm.NetworkChange());
    EXPECT_EQ(Order(calm), (std::vector<std::string>{"E1", "L"}));
    EXPECT_TRUE(calm.stranded.empty());
}

// PID is a network change. Selecting only E1 would leave R1 on the old PID, so the plan names R1
// in stranded and still appends the local module after E1.
TEST(FleetPlan, SelectionThatLeavesNodesBehindNamesThem) {
    const std::vector<SFleetNode> nodes = {Node("R1", 1, kOld), Node("E1", 2, kOld), Node("L", 0, kOld, true)};
    FleetValues target = kOld;
    target[PT_PID] = "200";
    const SFleetPlan plan = MakeFleetPlan(nodes, target, {"E1"});
    EXPECT_EQ(Order(plan), (std::vector<std::string>{"E1", "L"}));
    EXPECT_EQ(plan.stranded, std::vector<std::string>{"R1"});
}

// The target differs from the held values in TYP, NID, IPR, TLK, MID and KEY. Only IPR on the
// remote node becomes a change: the four excluded codes are never written, and KEY differs only in
// letter case.
TEST(FleetPlan, WhatARunNeverWrites) {
    // A file from an export carries the node type and address, the serial settings and the link key.
    FleetValues held = kOld;
    held[PT_TYP] = "1";
    held[PT_NID] = "300";
    held[PT_IPR] = "9";
    FleetValues target = held;
    target[PT_TYP] = "2";
    target[PT_NID] = "400";
    target[PT_IPR] = "7";
    target[PT_TLK] = "5A6967426565416C6C69616E63653039";
    target[PT_MID] = "0011223344556677";
    target[PT_KEY] = "00112233445566778899aabbccddeeff"; // only the letter case differs
    const SFleetPlan plan = MakeFleetPlan({Node("R1", 1, held), Node("L", 0, held, true)}, target);
    // There is one step per node, including the local module's step, whose change list is empty.
    ASSERT_EQ(plan.steps.size(), 2u);
    // The node takes the baud rate (its own line); the local module keeps the line to this computer.
    ASSERT_EQ(plan.steps[0].changes.size(), 1u);
    EXPECT_EQ(plan.steps[0].changes[0].code, PT_IPR);
    EXPECT_TRUE(plan.steps[1].changes.empty());
    // The excluded codes are absent from each step's whole target, not just from its changes, so a
    // run cannot write them by way of the target either.
    for (const SNodePlan& p : plan.steps)
        for (int code : {PT_TYP, PT_NID, PT_TLK, PT_MID})
            EXPECT_FALSE(p.target.count(code)) << code;
    // TYP and NID differ but are not written, so this plan counts as no network change.
    EXPECT_FALSE(plan.NetworkChange());
}

// Given the order the write used, the rollback reverses the order within each rank: E2, E1, then
// R2, R1. The local module stays last. Step targets come from the snapshot's values.
TEST(FleetPlan, RollbackReversesEachRankAndKeepsTheLocalModuleLast) {
    const std::vector<SFleetNode> snapshot = {Node("R1", 1, kOld), Node("E1", 2, kOld), Node("R2", 1, kOld),
                                              Node("E2", 2, kOld), Node("L", 0, kOld, true)};
    const SFleetPlan plan = MakeRollbackPlan(snapshot, {"E1", "E2", "R1", "R2", "L"});
    EXPECT_EQ(Order(plan), (std::vector<std::string>{"E2", "E1", "R2", "R1", "L"}));
    // The first rollback step restores E2 to the snapshot channel "11".
    EXPECT_EQ(plan.steps[0].target.at(PT_CHA), "11");
}

TEST_F(TempFolder, SnapshotFilesArePrivateAndReadBack) {
    std::string run, error;
    const fs::path base = dir / "state" / "calyra" / "networks";
    // The base folder several levels deep does not exist yet, so creating a run folder must also
    // create its parents.
    ASSERT_TRUE(CreateRunFolder(base, "100", 1700000000, run, error)) << error;
    std::string second;
    // The same network id and timestamp a second time still yields a new folder, and
    // LatestRunFolder picks that newer one.
    ASSERT_TRUE(CreateRunFolder(base, "100", 1700000000, second, error)) << error;
    EXPECT_NE(run, second);
    EXPECT_EQ(LatestRunFolder(base), second);
    // Run folder names start with the network id followed by a dash.
    EXPECT_EQ(fs::path(run).filename().string().substr(0, 4), "100-");
    EXPECT_EQ(Mode(run), 0700u);

    FleetValues values = kOld;
    values[PT_TYP] = "2";
    // The local module is written first here, yet ReadSnapshot returns the remote node first and
    // the local module last.
    const std::vector<SFleetNode> nodes = {Node("L", 0, kOld, true), Node("00124B0000000001", 2, values)};
    for (const SFleetNode& n : nodes)
        ASSERT_TRUE(WriteNodeFile(run, n, error)) << error;
    ASSERT_TRUE(WriteTargetFile(run, {{PT_CHA, "15"}}, error)) << error;
    // Every file in the run folder, both node files and the target file, must be readable and
    // writable by the owner only.
    for (const fs::directory_entry& e : fs::directory_iterator(run))
        EXPECT_EQ(Mode(e.path()), 0600u) << e.path();

    std::vector<SFleetNode> back;
    ASSERT_TRUE(ReadSnapshot(run, back, error)) << error;
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].mac, "00124B0000000001");
    EXPECT_EQ(back[0].values, values);
    EXPECT_EQ(back[0].nodeType, 2);
    // The address is not lost by the file round trip: 100 + '1' = 149 comes back.
    EXPECT_EQ(back[0].address, nodes[1].address);
    EXPECT_TRUE(back[1].local); // the local module last
    FleetValues target;
    ASSERT_TRUE(ReadTargetFile(run, target, error));
    EXPECT_EQ(target, (FleetValues{{PT_CHA, "15"}}));

    // The snapshot of a module is a parameter set file the other commands take.
    std::ifstream in(fs::path(run) / NodeFileName(nodes[1]));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // rfind starting at position 0 only matches at the very start, so this checks that the file
    // begins with the [CONFIG] header.
    EXPECT_EQ(text.rfind("[CONFIG]", 0), 0u) << text;

    // A folder that does not exist makes ReadSnapshot fail rather than return an empty snapshot.
    EXPECT_FALSE(ReadSnapshot((dir / "nothing").string(), back, error));
}

TEST_F(TempFolder, JournalSurvivesATornLineAndTellsWhatToResume) {
    const std::string path = (dir / "write.journal").string();
    {
        CFleetJournal j;
        std::string error;
        ASSERT_TRUE(j.Open(path, error)) << error;
        // The BEGIN entry uses "-" in place of a node. Its detail gives the run's kind, "write",
        // and its selection, E1 and R1.
        ASSERT_TRUE(j.Append({JS_BEGIN, "-", "write nodes=E1,R1"}));
        ASSERT_TRUE(j.Append({JS_WRITTEN, "E1", "CHA=15"}));
        ASSERT_TRUE(j.Append({JS_SAVED, "E1", ""}));
        ASSERT_TRUE(j.Append({JS_VERIFIED, "E1", ""}));
        ASSERT_TRUE(j.Append({JS_RESTARTED, "E1", ""}));
        ASSERT_TRUE(j.Append({JS_WRITTEN, "R1", "PID=200\nverified R9"})); // a detail stays on its line
        // R2 failed although it was not selected; it still enters the resume order.
        ASSERT_TRUE(j.Append({JS_FAILED, "R2", "CHA: refused or not answered"}));
    }
    // The journal file is created readable and writable by the owner only.
    EXPECT_EQ(Mode(path), 0600u);
    { // the crash came while the next line was written
        std::ofstream out(path, std::ios::app);
        // Appends a line with no newline, the way a write cut off mid-line leaves it. ReadJournal
        // must drop it and still return all seven complete entries.
        out << "verified R";
    }
    const std::vector<SJournalEntry> entries = ReadJournal(path);
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[6].detail, "CHA: refused or not answered");
    // Nothing ended the run, so ended is false. Only E1 reached verified and restarted. The order
    // lists each node once, in the order it first appears: E1, R1, R2. The "-" from BEGIN is not
    // in the order.
    const SResumeState s = ResumeStateOf(entries);
    EXPECT_EQ(s.kind, "write");
    EXPECT_EQ(s.selected, (std::set<std::string>{"E1", "R1"}));
    EXPECT_FALSE(s.ended);
    EXPECT_EQ(s.verified, std::set<std::string>{"E1"});
    EXPECT_EQ(s.restarted, std::set<std::string>{"E1"});
    EXPECT_EQ(s.order, (std::vector<std::string>{"E1", "R1", "R2"}));
    // The newline inside the detail comes back as a space, so one entry stays on one line.
    EXPECT_EQ(s.written.at("R1"), std::vector<std::string>{"PID=200 verified R9"});

    // A journal file that does not exist reads as no entries, not as an error.
    EXPECT_TRUE(ReadJournal((dir / "none").string()).empty());
}
