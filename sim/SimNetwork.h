#pragma once

#include "SimFrame.h"
#include "SimModule.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

// Status byte of a remote reply and field 0 of a search record, as the remote device page
// reads them.
enum ERemoteStatus : int {
    RS_OK = 0,
    RS_NOT_JOINED = 1,
    RS_NO_SUCH_NODE = 2,
    RS_NO_ANSWER = 3,
    RS_PIN_OFF = 4,
    RS_BAD_VALUE = 5,
};

// How the remote nodes of a simulated network behave. Nodes are counted from 1 in creation order.
struct SNetworkShape {
    int endDevices = -1;      // how many of the nodes are end devices (the first ones); -1: routers
                              // and end devices alternate, the first node a router
    int sleepy = 0;           // the first this many end devices sleep
    int sleepMs = 800;        // a sleeping node's cycle: asleep this long,
    int wakeMs = 200;         // then awake this long
    int replyLossPercent = 0; // every remote node loses this share of its replies
    // Node (1-based) and the parameter whose writes it refuses with status RS_BAD_VALUE.
    std::vector<std::pair<int, int>> refusals;
};

// The local module (coordinator, address 0) and the remote nodes of its network. Remote
// addresses and MACs come from a seeded generator: distinct, reproducible for one seed.
//
// A remote node hears the local module only while both last restarted with the same channel and
// PAN ID (saved values take effect at a restart, on either side): only then does it answer
// requests and show in a search. A sleeping node answers in its wake windows: its parent holds a
// request that arrives while it sleeps and the reply comes when it wakes. A lossy node acts on
// every request it hears, but some of its replies never come back.
class CSimNetwork {
  public:
    using Clock = std::chrono::steady_clock;

    CSimNetwork(int nodes, unsigned seed, const SNetworkShape& shape = {});

    CSimModule& Local() { return local; }
    const CSimModule& Local() const { return local; }
    // The module the local one reaches at a network address (itself included), nullptr when
    // none: a node on another channel or PAN ID is out of reach.
    CSimModule* Find(uint16_t address);
    const CSimModule* Find(uint16_t address) const;
    // Any remote node with that address, in reach or not (for inspection).
    CSimModule* FindAny(uint16_t address);
    const CSimModule* FindAny(uint16_t address) const;
    // Addresses of the remote nodes that have joined a network, in reach or not, in creation order.
    std::vector<uint16_t> RemoteAddresses() const;
    // Those the local module reaches now.
    std::vector<uint16_t> ReachableAddresses() const;
    // One "+NWS:status,address,MAC,type\r\n" record per remote node in reach.
    std::vector<std::string> SearchRecords() const;
    // A non-zero status makes the node at that address answer every request with it, without
    // acting on it; 0 restores normal answers.
    void SetStatus(uint16_t address, int status);
    // The share of the node's replies that are lost (0 to 100).
    void SetReplyLoss(uint16_t address, int percent);
    // The node refuses (or takes again) every write of code.
    void SetRefused(uint16_t address, int code, bool refuse);
    // The node sleeps sleepMs, then wakes for wakeMs, over and over; sleepMs 0: always awake.
    void SetSleep(uint16_t address, int sleepMs, int wakeMs);

    struct SRequestOutcome {
        Bytes reply;                 // payload of the 0x6244 reply; empty when the request is too short
        std::string logLine;         // the request as a readable line
        bool localRestarted = false; // the request restarted the local module itself
        bool lost = false;           // the reply never comes back
        int delayMs = 0;             // the reply waits for the node to wake
    };
    // Runs one remote AT request (payload of a 0x6224 frame) arriving at now.
    SRequestOutcome HandleRequest(const Bytes& request, Clock::time_point now = Clock::now());

  private:
    struct SBehaviour {
        int sleepMs = 0, wakeMs = 0, phaseMs = 0;
        int lossPercent = 0;
        std::set<int> refused;
    };
    int StatusOf(uint16_t address) const;
    bool InReach(const CSimModule& m) const;
    SBehaviour* BehaviourOf(uint16_t address);
    // How long until the node is awake (0 when it is).
    int MsUntilAwake(const SBehaviour& b, Clock::time_point now) const;

    CSimModule local;
    std::vector<CSimModule> remotes;
    std::vector<SBehaviour> behaviours; // one per remote, same order
    std::map<uint16_t, int> forcedStatus;
    std::mt19937 lossRng;
    Clock::time_point epoch;
};
