// ports: every serial port with its COM name, device, by-id link, label and whether it is free.
#include "Commands.h"
#include "ExitCodes.h"
#include "Json.h"
#include "PortArgument.h"
#include "PortEnum.h"
#include "PortNames.h"
#include "Reporter.h"
#include "Output.h"
#include "PortDoctor.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// The /dev/serial/by-id link of a device, "" when it has none.
std::string ByIdLink(const std::string& device) {
    std::error_code ec;
    const std::string real = RealPath(device);
    if (real.empty()) return {};
    for (const auto& entry : std::filesystem::directory_iterator("/dev/serial/by-id", ec))
        if (RealPath(entry.path().string()) == real) return entry.path().string();
    return {};
}

// A port is in use when a program holds it open. Asked of /proc, never by opening the port: an
// open can toggle DTR and RTS (and reset the board) or change the line settings of its holder.
bool InUse(const SSerInfo& info) {
    return !FindPortHolders(info.devicePath).empty();
}
} // namespace

int RunPorts(const SCliOptions& o, CReporter& reporter) {
    std::vector<SSerInfo> list;
    std::string error;
    if (!EnumeratePorts(list, false, &error)) reporter.Error(error);
    if (o.json) {
        std::string out = "[";
        for (size_t i = 0; i < list.size(); ++i) {
            const SSerInfo& p = list[i];
            out += std::string(i ? "," : "") + "{\"port\":" + JsonString(p.portName) +
                   ",\"device\":" + JsonString(p.devicePath) + ",\"byId\":" + JsonString(ByIdLink(p.devicePath)) +
                   ",\"label\":" + JsonString(p.description) + ",\"inUse\":" + (InUse(p) ? "true" : "false") + "}";
        }
        PrintResult(out + "]\n");
    } else {
        char line[1024];
        std::snprintf(line, sizeof line, "%-8s %-20s %-6s %-30s %s\n", "PORT", "DEVICE", "IN-USE", "LABEL", "BY-ID");
        std::string out = line;
        for (const SSerInfo& p : list) {
            std::snprintf(line, sizeof line, "%-8s %-20s %-6s %-30s %s\n", p.portName.c_str(), p.devicePath.c_str(),
                          InUse(p) ? "yes" : "no", p.description.c_str(), ByIdLink(p.devicePath).c_str());
            out += line;
        }
        PrintResult(out);
    }
    return error.empty() ? EXIT_OK : EXIT_PORT;
}
