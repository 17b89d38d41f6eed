// The simulated network: which nodes the local module reaches after restarts on either side,
// and the nodes that sleep, lose replies or refuse a value.

#include "SimTestPort.h"

#include "ParamCatalogue.h"
#include "SimNetwork.h"

#include <algorithm>

using namespace std::chrono;

namespace {
// The payload of a remote request as it arrives from the line: numbers most significant first.
Bytes Request(uint16_t node, const char* letters, int value = -1) {
    Bytes b = {static_cast<uint8_t>(node & 0xFF), static_cast<uint8_t>(node >> 8), 0x07, 0x01};
    for (int i = 0; i < 3; ++i)
        b.push_back(static_cast<uint8_t>(letters[i]));
    if (value >= 0) {
        b.push_back(static_cast<uint8_t>(value >> 8));
        b.push_back(static_cast<uint8_t>(value & 0xFF));
    }
    return b;
}

int Status(const CSimNetwork::SRequestOutcome& out) {
    return out.reply.size() > 6 ? out.reply[6] : -1;
}

bool Contains(const std::vector<uint16_t>& list, uint16_t v) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

// Channel and PAN ID written, saved and restarted, all through remote requests.
void Move(CSimNetwork& net, uint16_t node, int channel, int pan) {
    ASSERT_EQ(Status(net.HandleRequest(Request(node, "CHA", channel))), RS_OK);
    ASSERT_EQ(Status(net.HandleRequest(Request(node, "PID", pan))), RS_OK);
    ASSERT_EQ(Status(net.HandleRequest(Request(node, "SAV"))), RS_OK);
    ASSERT_EQ(Status(net.HandleRequest(Request(node, "SRS"))), RS_OK);
}
} // namespace

TEST(SimNetwork, NodesAreReachedOnlyOnTheLocalModulesChannelAndPan) {
    CSimNetwork net(3, 7);
    const std::vector<uint16_t> nodes = net.RemoteAddresses();
    ASSERT_EQ(nodes.size(), 3u);

    // Written but not saved: the restart brings the old network back.
    ASSERT_EQ(Status(net.HandleRequest(Request(nodes[0], "CHA", 15))), RS_OK);
    ASSERT_EQ(Status(net.HandleRequest(Request(nodes[0], "SRS"))), RS_OK);
    EXPECT_EQ(net.ReachableAddresses(), nodes);
    EXPECT_EQ(net.FindAny(nodes[0])->Read(PT_CHA), "11");

    // Saved but not restarted: still reached, and a read-back already shows the new value.
    ASSERT_EQ(Status(net.HandleRequest(Request(nodes[0], "CHA", 15))), RS_OK);
    ASSERT_EQ(Status(net.HandleRequest(Request(nodes[0], "SAV"))), RS_OK);
    EXPECT_EQ(Status(net.HandleRequest(Request(nodes[0], "CHA"))), RS_OK);
    EXPECT_TRUE(Contains(net.ReachableAddresses(), nodes[0]));

    // Restarted on another network: out of reach, out of the search, answered as unknown.
    Move(net, nodes[0], 15, 4660);
    EXPECT_FALSE(Contains(net.ReachableAddresses(), nodes[0]));
    EXPECT_EQ(net.SearchRecords().size(), 2u);
    EXPECT_EQ(Status(net.HandleRequest(Request(nodes[0], "CHA"))), RS_NO_SUCH_NODE);
    EXPECT_EQ(net.RemoteAddresses(), nodes); // it is still there, on its own network

    // The local module follows: the moved node is back, the others are stranded.
    Move(net, 0, 15, 4660);
    EXPECT_EQ(net.ReachableAddresses(), std::vector<uint16_t>{nodes[0]});
    EXPECT_EQ(net.SearchRecords().size(), 1u);

    // The channel alone is not enough: the PAN ID must match too.
    Move(net, nodes[0], 15, 4661);
    EXPECT_TRUE(net.ReachableAddresses().empty());
}

TEST(SimNetwork, LocalModuleMovedFirstStrandsEveryNode) {
    CSimNetwork net(4, 3);
    const std::vector<uint16_t> nodes = net.RemoteAddresses();
    Move(net, 0, 20, 100);
    EXPECT_TRUE(net.ReachableAddresses().empty());
    for (uint16_t node : nodes)
        EXPECT_EQ(Status(net.HandleRequest(Request(node, "CHA", 20))), RS_NO_SUCH_NODE) << node;
    EXPECT_EQ(net.FindAny(nodes[0])->Read(PT_CHA), "11"); // nothing reached them
}

TEST(SimNetwork, ShapeMakesEndDevicesSleepersAndRefusals) {
    struct Case {
        int endDevices;
        std::vector<int> types; // per node
    };
    for (const Case& c : {Case{-1, {1, 2, 1, 2}}, Case{3, {2, 2, 2, 1}}, Case{0, {1, 1, 1, 1}}}) {
        SNetworkShape shape;
        shape.endDevices = c.endDevices;
        CSimNetwork net(4, 1, shape);
        std::vector<int> types;
        for (uint16_t node : net.RemoteAddresses())
            types.push_back(net.FindAny(node)->NodeType());
        EXPECT_EQ(types, c.types) << c.endDevices;
    }

    SNetworkShape shape;
    shape.endDevices = 2;
    shape.sleepy = 1; // the first end device
    shape.sleepMs = 300;
    shape.wakeMs = 100;
    shape.refusals = {{3, PT_CHA}};
    CSimNetwork net(3, 5, shape);
    const std::vector<uint16_t> nodes = net.RemoteAddresses();

    // Over one cycle the sleeper answers at once only in its wake window, and never waits longer
    // than its sleep; the other end device and the router are always awake.
    const auto t0 = CSimNetwork::Clock::now();
    int awake = 0, longest = 0;
    for (int ms = 0; ms < 400; ms += 4) {
        const int delay = net.HandleRequest(Request(nodes[0], "CHA"), t0 + milliseconds(ms)).delayMs;
        awake += delay == 0;
        longest = std::max(longest, delay);
        EXPECT_EQ(net.HandleRequest(Request(nodes[1], "CHA"), t0 + milliseconds(ms)).delayMs, 0);
    }
    EXPECT_NEAR(awake, 25, 1); // 100 of 400 ms
    EXPECT_LE(longest, 300);
    EXPECT_GE(longest, 290);

    // Node 3 refuses the channel and nothing else; a refused value is not taken.
    EXPECT_EQ(Status(net.HandleRequest(Request(nodes[2], "CHA", 20))), RS_BAD_VALUE);
    EXPECT_EQ(net.FindAny(nodes[2])->Read(PT_CHA), "11");
    EXPECT_EQ(Status(net.HandleRequest(Request(nodes[2], "CHA"))), RS_OK); // reads still answered
    EXPECT_EQ(Status(net.HandleRequest(Request(nodes[2], "PID", 77))), RS_OK);
    EXPECT_EQ(Status(net.HandleRequest(Request(nodes[1], "CHA", 20))), RS_OK);
}

TEST(SimNetwork, LossyNodeActsButItsRepliesAreLost) {
    SNetworkShape shape;
    shape.replyLossPercent = 20;
    CSimNetwork net(2, 9, shape);
    const std::vector<uint16_t> nodes = net.RemoteAddresses();
    int lost = 0;
    for (int i = 0; i < 500; ++i)
        lost += net.HandleRequest(Request(nodes[0], "CHA")).lost;
    EXPECT_GT(lost, 60);
    EXPECT_LT(lost, 140);

    net.SetReplyLoss(nodes[1], 100);
    CSimNetwork::SRequestOutcome out = net.HandleRequest(Request(nodes[1], "ITV", 40));
    EXPECT_TRUE(out.lost);
    EXPECT_EQ(net.FindAny(nodes[1])->Read(PT_ITV), "40"); // the write was done all the same
    // The local module itself never loses a reply.
    for (int i = 0; i < 50; ++i)
        EXPECT_FALSE(net.HandleRequest(Request(0, "CHA")).lost);
}

// On the line: a lost reply never comes, a sleeper's reply comes when it wakes, and the search
// lists only the nodes in reach.
class SimNetworkLineTest : public SimTest {};

TEST_F(SimNetworkLineTest, LostAndLateRepliesAndTheSearch) {
    ASSERT_TRUE(EnterApi());
    const std::vector<uint16_t> nodes = sim.NodeAddresses();
    SApiResult r{};

    sim.SetNodeReplyLoss(nodes[0], 100);
    port.Write(RemoteFrame(nodes[0], "CHA"));
    EXPECT_FALSE(ReadFrame(r, 300));
    sim.SetNodeReplyLoss(nodes[0], 0);

    sim.SetNodeSleep(nodes[1], 400, 100);
    const auto sent = SteadyClock::now();
    ASSERT_TRUE(Exchange(RemoteFrame(nodes[1], "CHA"), r));
    EXPECT_EQ(r.success, 1);
    EXPECT_GE(duration_cast<milliseconds>(SteadyClock::now() - sent).count(), 350);

    sim.SetNodeRefuses(nodes[2], PT_PID, true);
    ASSERT_TRUE(Exchange(RemoteFrame(nodes[2], "PID", {0x34, 0x12}), r));
    EXPECT_EQ(r.success, 0);

    // nodes[2] moves away; the search no longer lists it.
    ASSERT_TRUE(Exchange(RemoteFrame(nodes[2], "CHA", {20, 0}), r));
    ASSERT_TRUE(Exchange(RemoteFrame(nodes[2], "SAV"), r));
    ASSERT_TRUE(Exchange(RemoteFrame(nodes[2], "SRS"), r));
    EXPECT_EQ(sim.ReachableNodes(), (std::vector<uint16_t>{nodes[0], nodes[1]}));
    port.Write("+++");
    ASSERT_FALSE(port.ReadUntil([](const std::string& t) { return t.find("OK") != std::string::npos; }).empty());
    port.Write("AT+NWS\r\n");
    const std::string all = port.ReadFor(300);
    EXPECT_NE(all.find("," + std::to_string(nodes[0]) + ","), std::string::npos) << all;
    EXPECT_EQ(all.find("," + std::to_string(nodes[2]) + ","), std::string::npos) << all;
}
