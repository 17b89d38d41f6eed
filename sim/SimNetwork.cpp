/*
 * Simulates the local module and a set of remote nodes and answers remote parameter requests. The
 * constructor builds the remotes from a seeded generator with unique addresses and serials, and a
 * parallel vector of behaviours (reply loss, sleep cycle, refused codes) that shares their
 * indices. Find returns the local module or a remote in reach, meaning joined with the local
 * module's network key, while FindAny ignores the key. HandleRequest parses a request, picks a
 * status, applies a write, save, factory reset or restart, and builds a reply that echoes the
 * address and letters.
 */
#include "SimNetwork.h"

#include "ParamCatalogue.h"
#include "ParamRules.h"
#include "TextUtil.h"

#include <algorithm>
#include <random>
#include <set>

namespace {
constexpr uint8_t kReplyKind = 0x07; // byte 2 of a remote reply, as in the request
constexpr size_t kRequestHeader = 7; // address, 0x07, 0x01, three letters

std::string MacFrom(uint32_t serial) {
    // A fixed prefix and eight uppercase hex digits of the serial, so unique serials give unique
    // MACs.
    return Format("00124B00%08X", serial);
}

std::string ValueForLog(int code, const Bytes& value) {
    const SParamRule* r = FindRule(code);
    // A two-byte number is read big-endian, so bytes 0x01 0x2C log as 300; key values are shown
    // with their bytes reversed.
    if (r && r->kind == VK_NUMBER && value.size() == 2) return std::to_string(value[0] * 256 + value[1]);
    Bytes shown = value;
    if (r && r->kind == VK_KEY) std::reverse(shown.begin(), shown.end());
    return BytesToHex(shown.data(), static_cast<int>(shown.size()), false);
}
} // namespace

CSimNetwork::CSimNetwork(int nodes, unsigned seed, const SNetworkShape& shape)
    : local(MacFrom(0), 0, 0), lossRng(seed ^ 0x5EEDu), epoch(Clock::now()) {
    std::mt19937 rng(seed);
    std::set<uint16_t> addresses;
    std::set<uint32_t> serials;
    // The local serial is drawn first and kept in the set, so no remote gets the local MAC.
    uint32_t localSerial = static_cast<uint32_t>(rng());
    serials.insert(localSerial);
    local.SetMac(MacFrom(localSerial));
    int sleepersLeft = shape.sleepy;
    for (int i = 1; i <= nodes; ++i) {
        uint16_t address;
        // Drawn in 1..65527 and redrawn until unused, so no two remotes share an address.
        do
            address = static_cast<uint16_t>(1 + rng() % 65527);
        while (!addresses.insert(address).second);
        uint32_t serial;
        do
            serial = static_cast<uint32_t>(rng());
        while (!serials.insert(serial).second);
        // A negative endDevices makes every even-numbered node an end device; otherwise the first
        // endDevices nodes are. End devices get node type 2 and routers node type 1.
        const bool endDevice = shape.endDevices < 0 ? i % 2 == 0 : i <= shape.endDevices;
        remotes.emplace_back(MacFrom(serial), address, endDevice ? 2 : 1);
        SBehaviour b;
        b.lossPercent = shape.replyLossPercent;
        // Only end devices sleep: routers carry the traffic of their children.
        if (endDevice && sleepersLeft > 0 && shape.sleepMs > 0) {
            --sleepersLeft;
            b.sleepMs = shape.sleepMs;
            b.wakeMs = std::max(1, shape.wakeMs);
            // A random offset within one period, so sleepers do not all wake together.
            b.phaseMs = static_cast<int>(rng() % static_cast<unsigned>(b.sleepMs + b.wakeMs));
        }
        // Refusals name nodes by their number from 1, as i counts them.
        for (const auto& [node, code] : shape.refusals)
            if (node == i) b.refused.insert(code);
        behaviours.push_back(std::move(b));
    }
}

CSimModule* CSimNetwork::Find(uint16_t address) {
    return const_cast<CSimModule*>(static_cast<const CSimNetwork*>(this)->Find(address));
}

const CSimModule* CSimNetwork::Find(uint16_t address) const {
    // The local module is found by its address whatever its network key.
    if (local.Address() == address) return &local;
    const CSimModule* m = FindAny(address);
    return m && InReach(*m) ? m : nullptr;
}

CSimModule* CSimNetwork::FindAny(uint16_t address) {
    return const_cast<CSimModule*>(static_cast<const CSimNetwork*>(this)->FindAny(address));
}

const CSimModule* CSimNetwork::FindAny(uint16_t address) const {
    for (const CSimModule& m : remotes)
        if (m.Joined() && m.Address() == address) return &m;
    return nullptr;
}

bool CSimNetwork::InReach(const CSimModule& m) const {
    return m.Joined() && m.NetworkKey() == local.NetworkKey();
}

std::vector<uint16_t> CSimNetwork::RemoteAddresses() const {
    std::vector<uint16_t> out;
    for (const CSimModule& m : remotes)
        if (m.Joined()) out.push_back(m.Address());
    return out;
}

std::vector<uint16_t> CSimNetwork::ReachableAddresses() const {
    std::vector<uint16_t> out;
    for (const CSimModule& m : remotes)
        if (InReach(m)) out.push_back(m.Address());
    return out;
}

std::vector<std::string> CSimNetwork::SearchRecords() const {
    std::vector<std::string> out;
    for (const CSimModule& m : remotes)
        if (InReach(m))
            out.push_back(Format("+NWS:%d,%u,%s,%d\r\n", StatusOf(m.Address()), m.Address(), m.Mac().c_str(),
                                 m.NodeType()));
    return out;
}

void CSimNetwork::SetStatus(uint16_t address, int status) {
    if (status)
        forcedStatus[address] = status;
    else
        forcedStatus.erase(address);
}

// behaviours has the same index as remotes; there is no entry for the local module or for a remote
// that left the network.
CSimNetwork::SBehaviour* CSimNetwork::BehaviourOf(uint16_t address) {
    for (size_t i = 0; i < remotes.size(); ++i)
        if (remotes[i].Joined() && remotes[i].Address() == address) return &behaviours[i];
    return nullptr;
}

void CSimNetwork::SetReplyLoss(uint16_t address, int percent) {
    if (SBehaviour* b = BehaviourOf(address)) b->lossPercent = std::clamp(percent, 0, 100);
}

void CSimNetwork::SetRefused(uint16_t address, int code, bool refuse) {
    SBehaviour* b = BehaviourOf(address);
    if (!b) return;
    if (refuse)
        b->refused.insert(code);
    else
        b->refused.erase(code);
}

void CSimNetwork::SetSleep(uint16_t address, int sleepMs, int wakeMs) {
    SBehaviour* b = BehaviourOf(address);
    if (!b) return;
    b->sleepMs = std::max(0, sleepMs);
    b->wakeMs = std::max(1, wakeMs);
    // The cycle starts now, asleep.
    b->phaseMs = -static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - epoch).count() %
        (b->sleepMs + b->wakeMs));
}

int CSimNetwork::MsUntilAwake(const SBehaviour& b, Clock::time_point now) const {
    if (b.sleepMs <= 0) return 0;
    const long long period = b.sleepMs + b.wakeMs;
    const long long since = std::chrono::duration_cast<std::chrono::milliseconds>(now - epoch).count();
    // The second modulo keeps a negative sum in range. With a period of 1000, sleep 900 and a sum
    // of -150, at is 850, leaving 50 ms of sleep.
    const long long at = ((since + b.phaseMs) % period + period) % period; // 0..sleepMs-1: asleep
    return at < b.sleepMs ? static_cast<int>(b.sleepMs - at) : 0;
}

int CSimNetwork::StatusOf(uint16_t address) const {
    auto it = forcedStatus.find(address);
    return it == forcedStatus.end() ? RS_OK : it->second;
}

CSimNetwork::SRequestOutcome CSimNetwork::HandleRequest(const Bytes& request, Clock::time_point now) {
    SRequestOutcome out;
    std::string& logLine = out.logLine;
    // Too short to hold the address and letters, so only the log line is set.
    if (request.size() < kRequestHeader) {
        logLine =
            "API remote malformed " + BytesToHex(request.data(), static_cast<int>(request.size()), false);
        return out;
    }
    // The node address is little-endian in bytes 0 and 1; the letters are bytes 4 to 6, and any
    // bytes after them are the value.
    uint16_t node = static_cast<uint16_t>(request[0] | (request[1] << 8));
    std::string letters(request.begin() + 4, request.begin() + 7);
    Bytes value(request.begin() + kRequestHeader, request.end());
    const SParamInfo* info = FindParamByMnemonic(letters);
    // An unknown mnemonic gives code 0.
    int code = info ? info->code : 0;
    bool isCommand = code == PT_SAV || code == PT_FAC || code == PT_SRS;

    if (!value.empty())
        logLine =
            Format("API remote write %u %s %s", node, letters.c_str(), ValueForLog(code, value).c_str());
    else
        logLine = Format("API remote %s %u %s", isCommand ? "command" : "read", node, letters.c_str());

    Bytes reply(request.begin(), request.begin() + 2);
    reply.push_back(kReplyKind);
    for (char letter : letters)
        reply.push_back(static_cast<uint8_t>(letter));
    CSimModule* m = Find(node);
    // The local module gets no behaviour, so its replies are never delayed or lost.
    SBehaviour* b = m && m != &local ? BehaviourOf(node) : nullptr;
    int status = RS_OK;
    Bytes replyValue;
    bool restart = false;
    if (b) {
        out.delayMs = MsUntilAwake(*b, now);
        // The generator is drawn only for nodes with loss, so other nodes do not move its
        // sequence.
        out.lost = b->lossPercent > 0 && static_cast<int>(lossRng() % 100) < b->lossPercent;
    }
    // Save, factory and restart skip the rule check. Refusals apply only to writes, so a refused
    // parameter can still be read.
    if (!m) {
        status = RS_NO_SUCH_NODE;
    } else if (StatusOf(node) != RS_OK) {
        status = StatusOf(node);
    } else if (code == PT_SAV) {
        m->Save();
    } else if (code == PT_FAC) {
        m->Factory();
    } else if (code == PT_SRS) {
        restart = true;
    } else if (!FindRule(code)) {
        status = RS_BAD_VALUE;
    } else if (value.empty()) {
        replyValue = RemoteReplyValue(code, m->Read(code));
    } else if (b && b->refused.count(code)) {
        status = RS_BAD_VALUE;
    } else if (auto accepted = AcceptRemoteValue(code, value)) {
        m->Set(code, *accepted);
    } else {
        status = RS_BAD_VALUE;
    }
    reply.push_back(static_cast<uint8_t>(status));
    reply.insert(reply.end(), replyValue.begin(), replyValue.end());
    // The reply leaves from the old address; the new one counts from the restart on.
    if (restart) {
        out.localRestarted = m == &local;
        // localRestarted tells the caller that the local module restarted, and Restart(true) keeps
        // its address when the node address is random.
        m->Restart(out.localRestarted);
    }
    out.reply = std::move(reply);
    return out;
}
