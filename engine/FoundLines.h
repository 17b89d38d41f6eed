#pragma once

#include "ModuleLine.h"

#include <map>
#include <optional>
#include <string>

// Where each adapter's module was last found: a line setting per adapter, the adapter named by
// its /dev/serial/by-id link (else its device), kept in $XDG_STATE_HOME/calyra/found-lines.
class CFoundLines {
  public:
    explicit CFoundLines(std::string path = DefaultPath());
    // Reads the file; a missing file is empty. Lines that do not parse are skipped.
    void Load();
    // Writes the file (through a temporary and a rename). False with the reason in error.
    bool Save(std::string* error = nullptr) const;
    std::optional<SModuleLine> Find(const std::string& adapter) const;
    void Remember(const std::string& adapter, const SModuleLine& line);
    const std::string& Path() const { return path; }

    // $XDG_STATE_HOME/calyra/found-lines, else ~/.local/state/calyra/found-lines.
    static std::string DefaultPath();

  private:
    std::string path;
    std::map<std::string, SModuleLine> lines;
};
