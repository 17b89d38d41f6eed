#pragma once

#include "StationRecords.h"

#include <string>
#include <vector>

// The records as text for standard output: a table, CSV (RFC 4180, with a header line) or JSON
// (camelCase keys, numbers as numbers).
std::string RecordsText(const std::vector<SUnitRecord>& records, bool csv, bool json);
// Per station: units, passed, failed by reason, units per hour (between its first and its last
// record), in the same three forms.
std::string SummaryText(const std::vector<SUnitRecord>& records, bool csv, bool json);
