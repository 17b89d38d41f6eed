/*
 * Keeps each run on disk as its own folder under one base folder. A run folder holds one private
 * .ini file per module snapshot, with a NODE section for the module and a CONFIG section for its
 * parameter values, plus a target.ini that holds only CONFIG values. Every file is written through
 * a temporary file and a rename, so a reader sees either the old whole file or the new one.
 * Snapshots are read back with the local module last, and the newest folder is chosen by the time
 * stamp in its name.
 */
#include "FleetStore.h"

#include "CmdItem.h"
#include "ConfigFile.h"
#include "ParamCatalogue.h"
#include "ProfileFile.h"
#include "TextUtil.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
constexpr const char* kConfig = "CONFIG";
constexpr const char* kNode = "NODE";
// ReadSnapshot skips this file, so the target is never taken for a module.
constexpr const char* kTargetName = "target.ini";

std::string Errno() {
    return std::strerror(errno);
}

// Copies only the characters ok accepts. The cast to unsigned char keeps isalnum-style tests
// defined for bytes above 127.
std::string Keep(const std::string& text, bool (*ok)(int)) {
    std::string out;
    for (char c : text)
        if (ok(static_cast<unsigned char>(c))) out += c;
    return out;
}

// Only codes listed in ExportKeyOrder are written, in that order. A value whose code is not listed
// is dropped silently.
std::vector<SCmdItem> Items(const FleetValues& values) {
    std::vector<SCmdItem> items;
    for (int code : ExportKeyOrder()) {
        auto it = values.find(code);
        if (it == values.end()) continue;
        items.push_back(MakeValueRecord(code, it->second));
    }
    return items;
}

// Keys are matched to mnemonics in upper case, so case does not matter. Unknown keys and empty
// values are skipped.
FleetValues ValuesOf(const std::vector<std::pair<std::string, std::string>>& keys) {
    FleetValues values;
    for (const auto& [key, value] : keys)
        if (const SParamInfo* p = FindParamByMnemonic(UpperCase(key)); p && !value.empty())
            values[p->code] = value;
    return values;
}
} // namespace

// XDG_STATE_HOME is used only when it is an absolute path. Otherwise HOME/.local/state is used, or
// /tmp/.local/state when HOME is unset or empty.
std::string FleetFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    fs::path base;
    if (state && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        base = fs::path(home && home[0] ? home : "/tmp") / ".local" / "state";
    }
    return (base / "calyra" / "networks").string();
}

bool CreateRunFolder(const std::string& base, const std::string& pan, std::time_t when, std::string& path,
                     std::string& error) {
    std::error_code ec;
    fs::create_directories(base, ec);
    if (ec) {
        error = base + ": " + ec.message();
        return false;
    }
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "-%Y%m%d-%H%M%S", &local);
    std::string name = Keep(pan, [](int c) { return std::isalnum(c) != 0; });
    if (name.empty()) name = "unknown";
    name += stamp;
    // mkdir fails with EEXIST on a name already taken, which makes each folder unique without a
    // separate check. The first name has no suffix, and later ones get "-2", "-3" and so on, up to
    // "-1001". Mode 0700 keeps the folder to its owner.
    for (int n = 1;; ++n) {
        const fs::path p = fs::path(base) / (n == 1 ? name : name + "-" + std::to_string(n));
        if (mkdir(p.c_str(), 0700) == 0) {
            path = p.string();
            return true;
        }
        if (errno != EEXIST || n > 1000) {
            error = p.string() + ": " + Errno();
            return false;
        }
    }
}

// Returns an empty string when base cannot be read or holds no folder with a stamp.
std::string LatestRunFolder(const std::string& base) {
    std::error_code ec;
    std::string best, bestStamp;
    for (const fs::directory_entry& e : fs::directory_iterator(base, ec)) {
        if (!e.is_directory(ec)) continue;
        const std::string name = e.path().filename().string();
        const size_t dash = name.find('-');
        if (dash == std::string::npos) continue;
        // The time (and the "-n" of a second folder in the same second) orders the runs.
        std::string stamp = name.substr(dash + 1);
        // A stamp of the form "YYYYMMDD-HHMMSS" is 15 characters. Searching from index 9 skips its
        // own dash at index 8.
        if (stamp.size() < 15) continue;
        const size_t extra = stamp.find('-', 9);
        const std::string n = extra == std::string::npos ? "" : stamp.substr(extra + 1);
        // The "-n" suffix is padded to six digits, so string order matches number order. For
        // example, "-10" becomes "000010" and beats "-9" as "000009", and a folder without a
        // suffix gets "000000".
        stamp = stamp.substr(0, 15) + std::string(6 - std::min<size_t>(6, n.size()), '0') + n;
        if (stamp > bestStamp) {
            bestStamp = stamp;
            best = e.path().string();
        }
    }
    return best;
}

// The "local-" prefix marks the local module's file. A MAC with no letters or digits falls back to
// the address, for example "node5.ini".
std::string NodeFileName(const SFleetNode& node) {
    std::string name = Keep(node.mac, [](int c) { return std::isalnum(c) != 0; });
    if (name.empty()) name = "node" + std::to_string(node.address);
    return (node.local ? "local-" : "") + name + ".ini";
}

bool WritePrivateFile(const std::string& path, const std::string& text, std::string& error) {
    const std::string temp = path + ".new";
    // Mode 0600 is applied on creation only, so the snapshot stays readable by its owner alone.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = temp + ": " + Errno();
        return false;
    }
    size_t done = 0;
    // Loops over partial writes and retries after EINTR. A zero-byte write ends the loop, and the
    // size check below then fails.
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool ok = done == text.size() && fsync(fd) == 0;
    // errno is read before close, which could overwrite it.
    if (!ok) error = temp + ": " + Errno();
    close(fd);
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        if (ok) error = path + ": " + Errno();
        unlink(temp.c_str());
        return false;
    }
    // The rename is only lasting once the folder is synced too.
    const int dir = open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

bool WriteNodeFile(const std::string& folder, const SFleetNode& node, std::string& error) {
    std::string text = ConfigFileText(Items(node.values));
    // The NODE keys are added to the CONFIG text. Address and Type are written in decimal and
    // Local as "1" or "0", the forms ReadSnapshot parses.
    text = CProfileFile::WithKeys(text, kNode,
                                  {{"MAC", node.mac},
                                   {"Address", std::to_string(node.address)},
                                   {"Type", std::to_string(node.nodeType)},
                                   {"Local", node.local ? "1" : "0"}});
    return WritePrivateFile((fs::path(folder) / NodeFileName(node)).string(), text, error);
}

bool ReadSnapshot(const std::string& folder, std::vector<SFleetNode>& nodes, std::string& error) {
    nodes.clear();
    std::error_code ec;
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".ini" && e.path().filename() != kTargetName) files.push_back(e.path());
    if (ec) {
        error = folder + ": " + ec.message();
        return false;
    }
    // Sorting by file name gives the same module order on every read.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        CProfileFile file(f.string());
        std::string why;
        const auto node = file.ReadSection(kNode, SIZE_MAX, &why);
        if (!why.empty()) {
            error = f.string() + ": " + why;
            return false;
        }
        SFleetNode n;
        for (const auto& [key, value] : node) {
            if (EqualsNoCase(key, "MAC")) n.mac = value;
            if (EqualsNoCase(key, "Address")) n.address = static_cast<uint16_t>(DecimalValue(value));
            if (EqualsNoCase(key, "Type")) n.nodeType = static_cast<int>(DecimalValue(value));
            if (EqualsNoCase(key, "Local")) n.local = value == "1";
        }
        // A file whose NODE section has no MAC is skipped, not treated as an error. A read error
        // in any file fails the whole snapshot.
        if (n.mac.empty()) continue; // not a module of the run
        n.values = ValuesOf(file.ReadSection(kConfig));
        nodes.push_back(std::move(n));
    }
    // Moves the local module behind the others and keeps their order. CFleetRunner expects the
    // local module last.
    std::stable_partition(nodes.begin(), nodes.end(), [](const SFleetNode& n) { return !n.local; });
    if (nodes.empty()) {
        error = folder + ": no module snapshot in this folder";
        return false;
    }
    return true;
}

bool WriteTargetFile(const std::string& folder, const FleetValues& values, std::string& error) {
    return WritePrivateFile((fs::path(folder) / kTargetName).string(), ConfigFileText(Items(values)), error);
}

bool ReadTargetFile(const std::string& folder, FleetValues& values, std::string& error) {
    const std::string path = (fs::path(folder) / kTargetName).string();
    std::string why;
    values = ValuesOf(CProfileFile(path).ReadSection(kConfig, SIZE_MAX, &why));
    // A target with no usable parameter fails the same way as a read error.
    if (!why.empty() || values.empty()) {
        error = path + ": " + (why.empty() ? std::string("no parameter in the file") : why);
        return false;
    }
    return true;
}
