#pragma once

#include <ctime>
#include <string>

// Where parameter backups taken before a firmware download go: $XDG_STATE_HOME/calyra/backups,
// or ~/.local/state/calyra/backups when XDG_STATE_HOME is unset or not absolute (the home folder
// of the account when HOME is unset). "" when there is no home folder: a backup holds the
// network and link keys and never goes to a folder that other users share.
std::string BackupFolder();

// Creates folder and its missing parents with mode 0700 and makes folder itself 0700: only
// this user may list or read what it holds. False with the reason in error.
bool CreatePrivateFolder(const std::string& folder, std::string& error);

// Creates the new, empty file path with mode 0600 (the writer keeps the mode of the file it
// replaces). False with the reason in error, also when path exists.
bool CreatePrivateFile(const std::string& path, std::string& error);

// A file in folder named by the module's MAC address and the local time,
// "<MAC>-YYYYMMDD-HHMMSS.ini" (characters other than letters and digits of the MAC left out,
// "unknown" without one); "-2", "-3" ... before ".ini" when the name is taken.
std::string NewBackupPath(const std::string& folder, const std::string& mac, std::time_t when);
