#pragma once

#include "CmdResult.h"

#include <string>
#include <unordered_set>
#include <vector>

// A production recipe (INI): section RECIPE names the parameter set (ParamSet=), an optional
// firmware image (Firmware=) and the station (Station=); section RULES gives per-unit values of
// parameters: "counter:FIRST-LAST" (the next free number of the range) or "list:FILE" (the next
// free line of a file, a regular file of at most 64 MB). Relative paths are taken from the recipe's folder.
struct SUnitRule {
    int code = 0;
    std::string name;                    // the rule as written: "NID=counter:100-199"
    std::string cursor;                  // how far it gave out is kept under this: "NID counter 100"
    std::vector<std::string> candidates; // in the order they are given out
    std::unordered_set<std::string> accepted; // the same values, to look up
};

struct SRecipe {
    std::string path, station, firmware;
    std::vector<SCmdResult> set; // the parameter set, checked
    std::vector<SUnitRule> rules;
};

// Reads and checks the recipe, its parameter set, image and lists; false with every problem in
// problems (operator's messages).
bool ReadRecipe(const std::string& path, SRecipe& out, std::vector<std::string>& problems);
