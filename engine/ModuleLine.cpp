#include "ModuleLine.h"

#include "ParamCatalogue.h"
#include "ParamValues.h"

#include <iterator>

namespace {
// IPR index -> rate, as the network page lists them.
constexpr unsigned kRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
// PAR index -> the port's parity code (the module counts even before odd).
constexpr int kParities[] = {0, 2, 1};
// STO index -> the port's stop bits code.
constexpr int kStopBits[] = {0, 2};
// How often rates are met in the field, most frequent first.
constexpr unsigned kRateOrder[] = {115200, 9600, 57600, 38400, 19200, 4800, 2400, 1200, 600, 300};

bool Accepted(int code, int value) {
    return ValueAccepted(code, std::to_string(value));
}

template <class T, size_t N> int IndexOf(const T (&table)[N], T value) {
    for (size_t i = 0; i < N; ++i)
        if (table[i] == value) return static_cast<int>(i);
    return -1;
}
} // namespace

bool ModuleValuesOfLine(const SModuleLine& line, SModuleLineValues& values) {
    const SModuleLineValues v{IndexOf(kRates, line.baud), IndexOf(kParities, line.parity),
                              IndexOf(kStopBits, line.stopBits)};
    if (!Accepted(PT_IPR, v.ipr) || !Accepted(PT_PAR, v.par) || !Accepted(PT_STO, v.sto)) return false;
    values = v;
    return true;
}

std::optional<SModuleLine> LineOfModuleValues(const SModuleLineValues& v) {
    if (!Accepted(PT_IPR, v.ipr) || !Accepted(PT_PAR, v.par) || !Accepted(PT_STO, v.sto)) return std::nullopt;
    if (v.ipr >= int(std::size(kRates)) || v.par >= int(std::size(kParities)) ||
        v.sto >= int(std::size(kStopBits)))
        return std::nullopt;
    return SModuleLine{kRates[v.ipr], kParities[v.par], kStopBits[v.sto]};
}

std::vector<SModuleLine> ProbeOrder(const std::optional<SModuleLine>& remembered) {
    std::vector<SModuleLine> order;
    auto add = [&](const SModuleLine& line) {
        SModuleLineValues v;
        if (!ModuleValuesOfLine(line, v)) return;
        for (const SModuleLine& known : order)
            if (known == line) return;
        order.push_back(line);
    };
    if (remembered) add(*remembered);
    add(SModuleLine{});
    // Framing before rate: a module is far more often left at another rate than at parity.
    const std::pair<int, int> framings[] = {{0, 0}, {0, 2}, {2, 0}, {1, 0}, {2, 2}, {1, 2}};
    for (const auto& [parity, stop] : framings)
        for (unsigned rate : kRateOrder)
            add(SModuleLine{rate, parity, stop});
    return order;
}

std::string LineText(const SModuleLine& line) {
    const char parity = line.parity == 1 ? 'O' : line.parity == 2 ? 'E' : 'N';
    return std::to_string(line.baud) + " 8" + parity + (line.stopBits ? "2" : "1");
}

int BitsPerByte(const SModuleLine& line) {
    return 1 + 8 + (line.parity ? 1 : 0) + (line.stopBits ? 2 : 1);
}

const char* ParityName(int parity) {
    return parity == 1 ? "odd" : parity == 2 ? "even" : "none";
}
