#pragma once

#include <optional>
#include <string>
#include <vector>

// The line settings a module can be set to through its IPR, PAR and STO values, in the serial
// port's encoding: parity 0 none, 1 odd, 2 even; stop bits 0 one, 2 two. Always 8 data bits.
struct SModuleLine {
    unsigned baud = 115200;
    int parity = 0;
    int stopBits = 0;
    bool operator==(const SModuleLine&) const = default;
};

// The module's own values for a line: IPR is the index of the baud rate (300 ... 115200), PAR 0
// none, 1 even, 2 odd, STO 0 one and 1 two stop bits.
struct SModuleLineValues {
    int ipr = 9, par = 0, sto = 0;
};

// The values that set a module to line; false when no module value gives it.
bool ModuleValuesOfLine(const SModuleLine& line, SModuleLineValues& values);
// The line of module values; nothing when the catalogue does not take one of them.
std::optional<SModuleLine> LineOfModuleValues(const SModuleLineValues& values);

// Every line the catalogue's IPR, PAR and STO allow, the likely ones first: remembered (when it
// is one of them), 115200 8N1, then the common rates at 8N1, 8N2, with even, with odd parity.
std::vector<SModuleLine> ProbeOrder(const std::optional<SModuleLine>& remembered = std::nullopt);

// "115200 8N1", "9600 8E2".
std::string LineText(const SModuleLine& line);
// Bits on the line per byte: start, 8 data, parity, stop.
int BitsPerByte(const SModuleLine& line);
// "none", "odd", "even" (for scripts).
const char* ParityName(int parity);
