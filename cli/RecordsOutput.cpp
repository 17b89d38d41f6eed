/*
 * Renders unit records and per-station summaries as an aligned text table, CSV with CRLF line
 * ends, or a JSON array. Fields pairs each value with its CSV header name and its JSON key, so
 * Table writes headers and values in one shared order. SummaryText groups records by station in
 * std::map, so stations and reasons come out sorted by name. It uses Seconds to find each
 * station's earliest and latest time for the rate. When both flags are set, RecordsText writes CSV
 * and SummaryText writes JSON.
 */
#include "RecordsOutput.h"

#include "Json.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>

namespace {
// A value is quoted only if it holds a comma, quote, CR or LF, and inner quotes are doubled: 5"
// becomes "5""" and a,b becomes "a,b".
std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

struct SField {
    const char* csv;  // the CSV header's name (as the first versions wrote it)
    const char* json; // the JSON key
    std::string value;
    // Only the id is marked as a number; it is written bare in JSON.
    bool number = false;
};

// The order of this list is the column order of both CSV and JSON.
std::vector<SField> Fields(const SUnitRecord& r) {
    return {{"id", "id", std::to_string(r.id), true},
            {"time", "time", r.time},
            {"station", "station", r.station},
            {"port", "port", r.port},
            {"mac", "mac", r.mac},
            {"firmware_before", "firmwareBefore", r.firmwareBefore},
            {"firmware_after", "firmwareAfter", r.firmwareAfter},
            {"params_hash", "paramsHash", r.paramsHash},
            {"result", "result", r.result},
            {"reason", "reason", r.reason},
            {"unit_values", "unitValues", r.unitValues}};
}

std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Line(const char* format, ...) {
    // Output longer than 4095 characters is cut by vsnprintf.
    char buf[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

std::string Table(const std::vector<std::vector<SField>>& rows, const std::vector<SField>& header, bool csv) {
    std::string out;
    if (csv) {
        for (size_t i = 0; i < header.size(); ++i)
            out += std::string(i ? "," : "") + header[i].csv;
        out += "\r\n";
        for (const auto& row : rows) {
            for (size_t i = 0; i < row.size(); ++i)
                out += (i ? "," : "") + CsvField(row[i].value);
            out += "\r\n";
        }
        return out;
    }
    out = "[";
    for (size_t r = 0; r < rows.size(); ++r) {
        out += r ? ",{" : "{";
        for (size_t i = 0; i < rows[r].size(); ++i) {
            const SField& f = rows[r][i];
            // Number fields are written as they are, without JSON quoting.
            out += std::string(i ? "," : "") + JsonString(f.json) + ":" + (f.number ? f.value : JsonString(f.value));
        }
        out += "}";
    }
    return out + "]\n";
}

// Seconds since the epoch of a record's time: UTC with its Z, or (records of older versions)
// local time without a zone.
std::optional<long long> Seconds(const std::string& time) {
    std::tm tm{};
    // A trailing Z chooses the UTC form. strptime stops before the Z, and any characters after the
    // parsed part are not checked.
    const bool utc = !time.empty() && time.back() == 'Z';
    const char* end = strptime(time.c_str(), utc ? "%Y-%m-%dT%H:%M:%S" : "%Y-%m-%d %H:%M:%S", &tm);
    if (!end) return std::nullopt;
    // -1 lets mktime work out daylight saving for local times; timegm does not use it.
    tm.tm_isdst = -1;
    return utc ? (long long)timegm(&tm) : (long long)mktime(&tm);
}

struct SStationSum {
    long long units = 0, passed = 0, failed = 0;
    std::optional<long long> first, last;
    std::map<std::string, long long> reasons;
};
} // namespace

std::string RecordsText(const std::vector<SUnitRecord>& records, bool csv, bool json) {
    if (csv || json) {
        std::vector<std::vector<SField>> rows;
        for (const SUnitRecord& r : records)
            rows.push_back(Fields(r));
        // The header comes from a default record, and only its names are used.
        return Table(rows, Fields(SUnitRecord()), csv);
    }
    std::string out = Line("%-5s %-20s %-12s %-8s %-17s %-7s %s\n", "ID", "TIME", "STATION", "PORT", "MAC", "RESULT", "REASON");
    for (const SUnitRecord& r : records)
        out += Line("%-5lld %-20s %-12s %-8s %-17s %-7s %s\n", r.id, r.time.c_str(), r.station.c_str(), r.port.c_str(),
                    r.mac.c_str(), r.result.c_str(), r.reason.c_str());
    return out;
}

std::string SummaryText(const std::vector<SUnitRecord>& records, bool csv, bool json) {
    std::map<std::string, SStationSum> stations;
    for (const SUnitRecord& r : records) {
        // A station is created on first sight, and an empty station name forms its own group.
        SStationSum& s = stations[r.station];
        ++s.units;
        // Any result other than "passed" counts as failed, under its reason, even an empty one.
        if (r.result == "passed") {
            ++s.passed;
        } else {
            ++s.failed;
            ++s.reasons[r.reason];
        }
        // A record whose time does not parse still counts as a unit but does not widen the span.
        if (const auto t = Seconds(r.time)) {
            if (!s.first || *t < *s.first) s.first = t;
            if (!s.last || *t > *s.last) s.last = t;
        }
    }
    // Units per hour over the time from the first record to the last; none with a single instant.
    const auto perHour = [](const SStationSum& s) -> std::optional<double> {
        // 30 units with 1800 s from first to last give 30 × 3600 / 1800 = 60.0 per hour.
        if (!s.first || *s.last <= *s.first) return std::nullopt;
        return double(s.units) * 3600.0 / double(*s.last - *s.first);
    };
    if (json) {
        std::string out = "[";
        bool firstStation = true;
        for (const auto& [name, s] : stations) {
            const auto rate = perHour(s);
            out += std::string(firstStation ? "{" : ",{") + "\"station\":" + JsonString(name) +
                   ",\"units\":" + std::to_string(s.units) + ",\"passed\":" + std::to_string(s.passed) +
                   ",\"failed\":" + std::to_string(s.failed) + ",\"failedByReason\":{";
            bool firstReason = true;
            for (const auto& [reason, count] : s.reasons) {
                out += std::string(firstReason ? "" : ",") + JsonString(reason) + ":" + std::to_string(count);
                firstReason = false;
            }
            out += "},\"unitsPerHour\":" + (rate ? Line("%.1f", *rate) : std::string("null")) + "}";
            firstStation = false;
        }
        return out + "]\n";
    }
    if (csv) {
        // One line per station and reason: the reason's count in failed; a station's total line
        // has an empty reason.
        std::string out = "station,units,passed,failed,reason,units_per_hour\r\n";
        for (const auto& [name, s] : stations) {
            const auto rate = perHour(s);
            // The doubled comma leaves the reason empty on the station's total line.
            out += CsvField(name) + "," + std::to_string(s.units) + "," + std::to_string(s.passed) + "," +
                   std::to_string(s.failed) + ",," + (rate ? Line("%.1f", *rate) : "") + "\r\n";
            for (const auto& [reason, count] : s.reasons)
                out += CsvField(name) + ",,," + std::to_string(count) + "," + CsvField(reason) + ",\r\n";
        }
        return out;
    }
    std::string out = Line("%-16s %7s %7s %7s %10s\n", "STATION", "UNITS", "PASSED", "FAILED", "UNITS/H");
    for (const auto& [name, s] : stations) {
        const auto rate = perHour(s);
        out += Line("%-16s %7lld %7lld %7lld %10s\n", name.c_str(), s.units, s.passed, s.failed,
                    rate ? Line("%.1f", *rate).c_str() : "-");
        for (const auto& [reason, count] : s.reasons)
            out += Line("  %7lld x %s\n", count, reason.c_str());
    }
    return out;
}
