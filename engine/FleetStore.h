#pragma once

#include "FleetPlan.h"

#include <ctime>
#include <string>
#include <vector>

// Where the snapshots of a network go: $XDG_STATE_HOME/calyra/networks (or
// ~/.local/state/calyra/networks), one folder per run named by the PAN ID and the local time,
// "<PAN>-YYYYMMDD-HHMMSS". A folder holds one parameter set file per module, "<MAC>.ini"
// (section CONFIG as an export writes it, and section NODE with its MAC, address, node type),
// the parameter set the run writes ("target.ini") and the run's journals. Folders are 0700 and
// files 0600: they hold the network key.
std::string FleetFolder();

// Creates the run folder (and the folders above it) for a network with PAN ID pan; "-2", "-3" ...
// when the name is taken. False with the reason in error.
bool CreateRunFolder(const std::string& base, const std::string& pan, std::time_t when, std::string& path,
                     std::string& error);
// The newest run folder under base (by its time in the name), "" when there is none.
std::string LatestRunFolder(const std::string& base);

// The file name of a module's snapshot in a run folder.
std::string NodeFileName(const SFleetNode& node);
// Writes a module's snapshot, a new file that is synced before this returns.
bool WriteNodeFile(const std::string& folder, const SFleetNode& node, std::string& error);
// Every module of a run folder, the local module last; false when a file cannot be read or the
// folder holds no module.
bool ReadSnapshot(const std::string& folder, std::vector<SFleetNode>& nodes, std::string& error);

// The parameter set of a run, kept beside the snapshot so that the run can be resumed.
bool WriteTargetFile(const std::string& folder, const FleetValues& values, std::string& error);
bool ReadTargetFile(const std::string& folder, FleetValues& values, std::string& error);

// Writes text to a new file with mode 0600 and syncs it; an existing file is replaced whole.
bool WritePrivateFile(const std::string& path, const std::string& text, std::string& error);
