/*
 * Keeps a module's current and saved parameter maps, with the MAC and network address held outside
 * them. Restart copies saved over current and then derives the address and joined state from the
 * node type and node address.
 */
#include "SimModule.h"

#include "ParamCatalogue.h"
#include "ParamRules.h"
#include "TextUtil.h"

CSimModule::CSimModule(std::string macText, uint16_t netAddress, int nodeType)
    : mac(std::move(macText)), address(netAddress) {
    Factory();
    // Set after Factory so that the factory values do not replace them, and before saved is copied
    // so that a restart keeps them.
    current[PT_TYP] = std::to_string(nodeType);
    current[PT_NID] = std::to_string(netAddress);
    saved = current;
    networkKey = Read(PT_CHA) + "/" + Read(PT_PID);
}

std::string CSimModule::Read(int code) const {
    // These two come from fields, not the maps, so copying saved over current or loading factory
    // values never changes them.
    if (code == PT_MID) return mac;
    if (code == PT_NCD) return std::to_string(address);
    auto it = current.find(code);
    return it == current.end() ? std::string() : it->second;
}

void CSimModule::SetLasting(int code, const std::string& text) {
    current[code] = text;
    saved[code] = text;
}

void CSimModule::Factory() {
    for (int code = PT_IPR; code <= PT_TLK; ++code) {
        const SParamRule* r = FindRule(code);
        if (r && r->factory) current[code] = r->factory;
    }
    saved = current;
}

int CSimModule::NodeType() const {
    return static_cast<int>(DecimalValue(Read(PT_TYP)));
}

void CSimModule::Restart(bool isLocal) {
    current = saved;
    networkKey = Read(PT_CHA) + "/" + Read(PT_PID);
    long long nid = DecimalValue(Read(PT_NID));
    // A coordinator (node type 0) is always 0 and joined. With a node address of 65535, a remote
    // leaves the network, while the local module keeps its address and joined state.
    if (NodeType() == 0) {
        address = 0;
        joined = true;
    } else if (nid >= 1 && nid <= 65527) {
        address = static_cast<uint16_t>(nid);
        joined = true;
    } else if (!isLocal) {
        joined = false;
    }
}
