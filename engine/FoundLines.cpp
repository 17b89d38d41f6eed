/*
 * Keeps a map from adapter name to the line setting its module answered on, loaded from and saved
 * to a text file of one line per adapter. Load replaces the map with what the file holds. Remember
 * changes the map in memory only, so Save must follow for the change to last.
 */
#include "FoundLines.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

CFoundLines::CFoundLines(std::string p) : path(std::move(p)) {}

std::string CFoundLines::DefaultPath() {
    // A relative XDG path is invalid and must be ignored.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return std::string(state) + "/calyra/found-lines";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/state/calyra/found-lines";
}

void CFoundLines::Load() {
    lines.clear();
    std::ifstream in(path);
    std::string text;
    // "<baud> <parity> <stop bits> <adapter>": the adapter last, so that it may hold blanks.
    while (std::getline(in, text)) {
        std::istringstream fields(text);
        SModuleLine line;
        std::string adapter;
        if (!(fields >> line.baud >> line.parity >> line.stopBits)) continue;
        std::getline(fields >> std::ws, adapter);
        SModuleLineValues unused;
        // Entries whose setting no module value can give are dropped, e.g. "250000 0 0 usb0" is
        // skipped since 250000 is not a listed rate; a later line for the same adapter overwrites
        // an earlier one.
        if (adapter.empty() || !ModuleValuesOfLine(line, unused)) continue;
        lines[adapter] = line;
    }
}

bool CFoundLines::Save(std::string* error) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    // The process ID keeps two processes from sharing one temporary; the rename then replaces the
    // file whole, so a reader sees either the old file or the new one.
    const std::string temporary = path + ".new." + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const auto& [adapter, line] : lines)
            out << line.baud << ' ' << line.parity << ' ' << line.stopBits << ' ' << adapter << '\n';
        out.flush();
        if (!out) {
            if (error) *error = temporary + ": cannot be written";
            std::remove(temporary.c_str());
            return false;
        }
    }
    fs::rename(temporary, path, ec);
    if (ec) {
        if (error) *error = path + ": " + ec.message();
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<SModuleLine> CFoundLines::Find(const std::string& adapter) const {
    auto it = lines.find(adapter);
    if (it == lines.end()) return std::nullopt;
    return it->second;
}

void CFoundLines::Remember(const std::string& adapter, const SModuleLine& line) {
    // An empty name or one holding a line break is ignored, since Save writes one adapter per text
    // line and Load could not read it back.
    if (!adapter.empty() && adapter.find('\n') == std::string::npos) lines[adapter] = line;
}
