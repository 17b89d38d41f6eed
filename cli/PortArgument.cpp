#include "PortArgument.h"

#include "PortAliases.h"
#include "PortEnum.h"
#include "PortNames.h"
#include "TextUtil.h"
#include "Texts.h"
#include "CliTexts.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::string RealPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string out = real;
    std::free(real);
    return out;
}

std::string ExistingPortsText() {
    std::vector<SSerInfo> list;
    EnumeratePorts(list, false);
    std::string out;
    for (const SSerInfo& p : list)
        out += (out.empty() ? "" : ", ") + p.portName + " (" + p.devicePath + ")";
    return out.empty() ? "-" : out;
}

namespace {
bool NoSuchPort(const std::string& argument, const std::string& what, std::string& error) {
    error = TextPrintf(TXT_NO_SUCH_PORT, argument.c_str(), what.c_str(), ExistingPortsText().c_str());
    return false;
}

// The COM name of a device given by its path: an alias that names it wins, as in the window's
// list; else the fixed rule of its name; "" when it has none.
std::string ComNameOfDevice(const std::string& real) {
    std::vector<SPortAlias> aliases;
    std::string ignored;
    ReadPortAliases(PortsFolder(), aliases, &ignored);
    for (const SPortAlias& a : aliases)
        if (a.live && RealPath(a.target) == real) return PortNameOf(a.number);
    const unsigned number = PortNumberOfDevice(real.substr(real.rfind('/') + 1));
    if (number && RealPath(ResolvePortPath(number)) == real) return PortNameOf(number);
    return {};
}
} // namespace

bool ResolvePortArgument(const std::string& argument, SPortTarget& out, std::string& error) {
    out = SPortTarget();
    if (argument.find('/') == std::string::npos) {
        const unsigned number = PortNumberOfName(UpperCase(argument));
        if (number == 0) {
            error = TextPrintf(TXT_UNKNOWN_PORT, argument.c_str());
            return false;
        }
        out.name = PortNameOf(number);
        const std::string folder = PortsFolder();
        SPortAlias alias;
        if (ReadPortAlias(folder, number, alias)) {
            // A link left behind names a device that is gone: the fixed device of the number is
            // another port altogether.
            if (!alias.live)
                return NoSuchPort(argument, folder + "/" + out.name + " -> " + alias.target, error);
            out.device = alias.target;
        } else {
            const std::string fixed = "/dev/" + DeviceNameOfPort(number);
            if (RealPath(fixed).empty()) return NoSuchPort(argument, fixed, error);
            out.device = fixed;
            out.note = TextPrintf(TXT_PORT_FIXED_DEVICE, out.name.c_str(), folder.c_str(), fixed.c_str());
        }
        out.real = RealPath(out.device);
        return true;
    }
    out.real = RealPath(argument);
    if (out.real.empty()) {
        struct stat st {};
        char target[4096];
        const ssize_t n = lstat(argument.c_str(), &st) == 0 && S_ISLNK(st.st_mode)
                              ? readlink(argument.c_str(), target, sizeof target - 1)
                              : -1;
        return NoSuchPort(argument, n > 0 ? argument + " -> " + std::string(target, size_t(n)) : argument, error);
    }
    out.device = argument;
    out.name = ComNameOfDevice(out.real);
    if (out.name.empty()) out.name = argument;
    return true;
}
