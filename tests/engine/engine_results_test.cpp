// What each job ends with: the typed result per parameter and per node, the questions by their
// number, and the raw command's reply bytes.
#include "EngineFixture.h"
#include "TextUtil.h"

#include <algorithm>
#include <map>

namespace {
// Maps each parameter code to its outcome. A code listed twice keeps its last outcome.
std::map<int, EParamOutcome> Outcomes(const SJobResult& r) {
    std::map<int, EParamOutcome> out;
    for (const SParamResult& p : r.params)
        out[p.code] = p.outcome;
    return out;
}
} // namespace

TEST_F(EngineTest, ALoadEndsWithEveryValueAndTellsRefusedFromUnansweredReads) {
    ASSERT_TRUE(Open());
    engine->LoadParams();
    ASSERT_TRUE(PumpUntil([&] { return host.results.size() == 1; }));
    const SJobResult& clean = host.results[0];
    EXPECT_EQ(clean.kind, JOB_LOAD);
    EXPECT_EQ(clean.end, JE_COMPLETE);
    // A local job carries node -1.
    EXPECT_EQ(clean.node, -1);
    for (int code : LocalLoadOrder()) {
        const SParamResult* p = clean.Find(code);
        ASSERT_NE(p, nullptr) << code;
        EXPECT_EQ(p->outcome, PO_READ) << code;
        EXPECT_EQ(p->value, sim.LocalParam(code)) << FindParam(code)->mnemonic;
    }

    // One read answered "ERROR", one not answered at all; no retry.
    sim.FailReads(PT_PID, true);
    // Of the two failing reads, PID is answered with ERROR and AT+TYP? with nothing. They come out
    // as PO_REFUSED and PO_NO_ANSWER, while CHA is still read normally.
    sim.MuteCommands("AT+TYP?", true);
    engine->LoadParams();
    ASSERT_TRUE(PumpUntil([&] { return host.results.size() == 2; }));
    const SJobResult& failed = host.results[1];
    EXPECT_EQ(failed.end, JE_FAILURES);
    EXPECT_EQ(Outcomes(failed)[PT_PID], PO_REFUSED);
    EXPECT_EQ(Outcomes(failed)[PT_TYP], PO_NO_ANSWER);
    EXPECT_EQ(Outcomes(failed)[PT_CHA], PO_READ);
    // The failed reads raise a single question, Q_RETRY_READS, not one per failure.
    EXPECT_EQ(host.questions, std::vector<EEngineQuestion>{Q_RETRY_READS});
}

TEST_F(EngineTest, ASaveEndsWithTheValuesWrittenAndTheSave) {
    ASSERT_TRUE(Open());
    engine->LoadParams();
    ASSERT_TRUE(PumpUntil([&] { return host.results.size() == 1; }));
    host.params[PT_PID] = "4660";
    host.params[PT_CHA] = "15";
    // The CHA write goes unanswered while the PID write and the save are answered. The result
    // therefore holds one write, one missing answer and a successful PT_SAV.
    sim.MuteCommands("AT+CHA=", true);
    ASSERT_TRUE(engine->SaveParams());
    ASSERT_TRUE(PumpUntil([&] { return host.results.size() == 2; }));
    const SJobResult& r = host.results[1];
    EXPECT_EQ(r.kind, JOB_SAVE);
    EXPECT_EQ(r.end, JE_FAILURES);
    ASSERT_NE(r.Find(PT_PID), nullptr);
    EXPECT_EQ(r.Find(PT_PID)->outcome, PO_WRITTEN);
    EXPECT_EQ(r.Find(PT_PID)->value, "4660");
    EXPECT_EQ(Outcomes(r)[PT_CHA], PO_NO_ANSWER);
    EXPECT_TRUE(r.Succeeded(PT_SAV));
    // The three entries are PID, CHA and PT_SAV. Values equal to those loaded are not written.
    EXPECT_EQ(r.params.size(), 3u) << "only what differed, and the save";
    EXPECT_EQ(host.questions, std::vector<EEngineQuestion>{Q_RETRY_WRITES});
}

TEST_F(EngineTest, CommandsEndWithTheirOwnOutcomeAndAFactoryResetWithItsReadBack) {
    ASSERT_TRUE(Open());
    // A restart is a command job whose only entry is PT_SRS, written.
    engine->RestartModule();
    ASSERT_TRUE(PumpUntil([&] { return host.results.size() == 1; }));
    EXPECT_EQ(host.results[0].kind, JOB_COMMAND);
    EXPECT_EQ(Outcomes(host.results[0]), (std::map<int, EParamOutcome>{{PT_SRS, PO_WRITTEN}}));

    // PID is changed in the simulator before the reset, so the result's PID can only match if it
    // was read back from the module after FAC.
    sim.SetLocalParam(PT_PID, "4660");
    engine->FactoryReset();
    ASSERT_TRUE(PumpUntil([&] { return host.results.size() == 2; }));
    const SJobResult& reset = host.results[1];
    EXPECT_EQ(reset.kind, JOB_COMMAND);
    EXPECT_EQ(reset.end, JE_COMPLETE);
    EXPECT_TRUE(reset.Succeeded(PT_FAC));
    ASSERT_NE(reset.Find(PT_PID), nullptr);
    EXPECT_EQ(reset.Find(PT_PID)->value, sim.LocalParam(PT_PID)) << "the reset value, read back";
}

TEST_F(EngineTest, AModuleThatDoesNotEnterEndsTheJobWithoutEntry) {
    // Without an answer to the escapes no command is sent, so the result lists no parameters.
    sim.SetEscapeMode(CSimulator::ESC_SILENT);
    ASSERT_TRUE(Open());
    engine->LoadParams();
    ASSERT_TRUE(PumpUntil([&] { return host.results.size() == 1; }));
    EXPECT_EQ(host.results[0].end, JE_NO_ENTRY);
    EXPECT_TRUE(host.results[0].params.empty());
}

TEST_F(EngineTest, ARemoteReadNamesTheNodeOfEveryValue) {
    ASSERT_TRUE(Open());
    const uint16_t node = sim.NodeAddresses().at(0);
    engine->OnNodeAction(NA_READ, node);
    ASSERT_TRUE(PumpUntil([&] { return host.results.size() == 1; }));
    const SJobResult& r = host.results[0];
    EXPECT_EQ(r.kind, JOB_REMOTE_READ);
    // Both the job and each value carry the node address.
    EXPECT_EQ(r.node, node);
    ASSERT_NE(r.Find(PT_PID), nullptr);
    EXPECT_EQ(r.Find(PT_PID)->node, node);
    EXPECT_EQ(r.Find(PT_PID)->value, sim.RemoteParam(node, PT_PID));
}

// A sleeping node answers the first requests after their wait: those become late, not unanswered,
// and every later request keeps its own value.
TEST_F(EngineTest, ARemoteAnswerAfterItsWaitIsLate) {
    ASSERT_TRUE(Open());
    const uint16_t node = sim.NodeAddresses().at(0);
    sim.SetNodeSleep(node, 1500, 60000); // asleep for two and a half reply waits, then awake
    engine->OnNodeAction(NA_READ, node);
    ASSERT_TRUE(PumpUntil([&] { return host.results.size() == 1; }, 10000));
    const SJobResult& r = host.results[0];
    EXPECT_EQ(r.end, JE_FAILURES);
    int late = 0;
    for (const SParamResult& p : r.params) {
        SCOPED_TRACE(FindParam(p.code)->mnemonic);
        EXPECT_EQ(p.node, node);
        if (p.outcome == PO_LATE) {
            ++late;
            continue;
        }
        EXPECT_EQ(p.outcome, PO_READ);
        EXPECT_EQ(p.value, sim.RemoteParam(node, p.code));
    }
    EXPECT_GE(late, 1);
    // The first request is among the late ones. Every later request still has to match the node's
    // own value, so a late answer never fills the request that follows it.
    EXPECT_EQ(r.params.front().outcome, PO_LATE);
}

TEST_F(EngineTest, ARawCommandSupersededByAJobIsNeverSent) {
    ASSERT_TRUE(Open());
    const std::string command = "AT+PID=4660\r\n";
    // The raw command is queued and the load is queued right behind it, with no pumping in
    // between. The load supersedes it, so AT+PID=4660 never reaches the module and PID keeps its
    // value.
    ASSERT_TRUE(engine->SendRaw(reinterpret_cast<const uint8_t*>(command.data()), int(command.size()), true));
    engine->LoadParams();
    ASSERT_TRUE(PumpUntil([&] { return !host.results.empty(); }));
    ASSERT_EQ(host.results.size(), 1u) << "the raw command ends no result of its own";
    EXPECT_EQ(host.results[0].kind, JOB_LOAD);
    EXPECT_EQ(host.results[0].end, JE_COMPLETE) << "the superseded entry does not end the load";
    const std::vector<std::string> received = sim.ReceivedCommands();
    EXPECT_EQ(std::find(received.begin(), received.end(), "AT+PID=4660"), received.end());
    EXPECT_NE(sim.LocalParam(PT_PID), "4660");
}

TEST_F(EngineTest, ARawCommandEntersOnceAndHandsTheReplyBytesOver) {
    sim.SetLocalParam(PT_PID, "4660");
    ASSERT_TRUE(Open());
    const std::string command = "AT+PID?\r\n";
    // The raw read goes through the engine's own entry of two escapes. Its reply bytes, holding
    // 4660 and the closing OK, end up in host.raw.
    ASSERT_TRUE(engine->SendRaw(reinterpret_cast<const uint8_t*>(command.data()), int(command.size()), true));
    ASSERT_TRUE(PumpUntil([&] { return host.results.size() == 1; }));
    EXPECT_EQ(host.results[0].kind, JOB_RAW);
    EXPECT_EQ(host.results[0].end, JE_COMPLETE);
    // host.raw is waited for on its own, apart from the result.
    ASSERT_TRUE(PumpUntil([&] { return host.raw.find("OK") != std::string::npos; }));
    EXPECT_NE(host.raw.find("4660"), std::string::npos) << host.raw;
    int escapes = 0;
    for (const std::string& c : sim.ReceivedCommands())
        escapes += c == "+++";
    EXPECT_EQ(escapes, 2) << "the engine's own entry, no second loop";
}

// A node's save writes what the pages hold into it: the local module's or another node's values
// only when the front end says yes; the node's own, a file's, or none without a question.
TEST_F(EngineTest, ANodesSaveOfAnotherModulesValuesIsAskedFirst) {
    ASSERT_TRUE(Open());
    const uint16_t first = sim.NodeAddresses().at(0), second = sim.NodeAddresses().at(1);
    // Counts the commands the simulator logged as remote API writes.
    const auto remoteWrites = [&] {
        int n = 0;
        for (const std::string& c : sim.ReceivedCommands())
            n += c.rfind("API remote", 0) == 0;
        return n;
    };
    // Sets ITV on the pages and the answer to any question, and clears the record of questions,
    // asked items and received commands. It then waits for a new result only when the action
    // returned 0, and hands the return value back.
    const auto saveInto = [&](uint16_t node, int answer, const std::string& itv) {
        host.params[PT_ITV] = itv;
        host.promptAnswer = answer;
        host.questions.clear();
        host.asked.clear();
        sim.ClearReceived();
        const size_t ends = host.results.size();
        const int r = engine->OnNodeAction(NA_WRITE, node);
        if (r == 0) {
            EXPECT_TRUE(PumpUntil([&] { return host.results.size() > ends; }));
        }
        return r;
    };
    // Reads the node remotely and waits for its result, so the pages then hold that node's values.
    const auto read = [&](uint16_t node) {
        const size_t ends = host.results.size();
        engine->OnNodeAction(NA_READ, node);
        return PumpUntil([&] { return host.results.size() > ends; });
    };

    // Nothing loaded yet: nothing to ask about.
    EXPECT_EQ(engine->OnNodeAction(NA_WRITE, second), 0);
    EXPECT_TRUE(host.questions.empty());

    // The local module's values into a node: asked, naming both; no writes nothing at all.
    engine->LoadParams();
    ASSERT_TRUE(PumpUntil([&] { return host.results.size() == 1; }));
    const std::string before = sim.RemoteParam(second, PT_ITV);
    // After a local load, declining returns 3, writes nothing, ends no result and logs the cancel
    // line. The question names the target node, has valuesOf -1 for the local module, and carries
    // the local MAC, which also appears in the prompt text.
    EXPECT_EQ(saveInto(second, MB_RESULT_NO, "251"), 3);
    ASSERT_EQ(host.asked.size(), 1u);
    EXPECT_EQ(host.asked[0].id, Q_SAVE_OTHER_VALUES);
    EXPECT_EQ(host.asked[0].node, second);
    EXPECT_EQ(host.asked[0].valuesOf, -1);
    EXPECT_TRUE(EqualsNoCase(host.asked[0].mac, sim.LocalParam(PT_MID)));
    EXPECT_EQ(host.prompts.back(), host.asked[0].Text());
    EXPECT_NE(host.prompts.back().find(host.asked[0].mac), std::string::npos);
    EXPECT_EQ(remoteWrites(), 0);
    EXPECT_EQ(host.results.size(), 1u) << "a declined save is no job";
    EXPECT_TRUE(host.Logged("Save params cancelled: nothing was written to node " + std::to_string(second) + "."));
    EXPECT_EQ(sim.RemoteParam(second, PT_ITV), before);

    // Another node's values: asked, named by that node; yes writes what differs from them.
    ASSERT_TRUE(read(first));
    // After first has been read, saving into second asks with valuesOf set to first and with
    // first's MAC. Yes writes ITV 301 as a remote write job.
    EXPECT_EQ(saveInto(second, MB_RESULT_YES, "301"), 0);
    ASSERT_EQ(host.asked.size(), 1u);
    EXPECT_EQ(host.asked[0].valuesOf, first);
    EXPECT_TRUE(EqualsNoCase(host.asked[0].mac, sim.RemoteParam(first, PT_MID)));
    EXPECT_EQ(host.results.back().kind, JOB_REMOTE_WRITE);
    EXPECT_EQ(host.results.back().node, second);
    EXPECT_TRUE(host.results.back().Succeeded(PT_ITV));
    EXPECT_EQ(sim.RemoteParam(second, PT_ITV), "301");

    // The node's own values, then a file's: no question.
    ASSERT_TRUE(read(second));
    EXPECT_EQ(saveInto(second, MB_RESULT_NO, "311"), 0);
    EXPECT_EQ(sim.RemoteParam(second, PT_ITV), "311");
    // Once PagesImported(true) is called, the pages count as a file's values. The save into first
    // then runs without a question, even though the last read was of second.
    engine->PagesImported(true);
    EXPECT_EQ(saveInto(first, MB_RESULT_NO, "321"), 0);
    EXPECT_EQ(sim.RemoteParam(first, PT_ITV), "321");
    EXPECT_TRUE(host.questions.empty());
}
