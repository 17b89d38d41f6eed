// CPortWatcher and CPortList: the port list of the 20 ms refresh is read again only when inotify
// reports a change that can matter.
#include "PortAliases.h"
#include "PortEnum.h"
#include "PortNames.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Entries that appear in or leave a watched folder; a rename counts on both sides, as
// IN_MOVED_FROM and IN_MOVED_TO.
constexpr uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// Without inotify, Changed() answers true at most once per this period after its first call.
constexpr auto kFallbackPeriod = std::chrono::seconds(1);

// folder/name with folder resolved to its real path, so that inotify names compare.
std::string RealEntry(const std::string& path, std::string* realFolder) {
    const size_t slash = path.rfind('/');
    // For "/dev/ttyUSB0" the slash is at 4, so folder is "/dev" and the result is "/dev/ttyUSB0";
    // for "/ttyX" the folder is "/" and the result is "" + "/" + "ttyX".
    std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    char real[PATH_MAX];
    if (realpath(folder.c_str(), real)) folder = real;
    if (realFolder) *realFolder = folder;
    return (folder == "/" ? "" : folder) + "/" + path.substr(slash + 1);
}

} // namespace

// When inotify_init1 fails, inotifyFd stays -1 and Changed() falls back to the once-a-second
// answer.
CPortWatcher::CPortWatcher() {
    inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd >= 0) devWatch = inotify_add_watch(inotifyFd, "/dev", kEntryEvents | IN_ONLYDIR);
}

CPortWatcher::~CPortWatcher() {
    if (inotifyFd >= 0) close(inotifyFd); // drops every watch
}

void CPortWatcher::WatchFolder(const std::string& folder) {
    // inotify gives one descriptor per watched inode, so a ports folder that is /dev shares
    // devWatch; removing it would drop the /dev watch too.
    if (folderWatch >= 0 && folderWatch != devWatch) inotify_rm_watch(inotifyFd, folderWatch);
    watchedFolder = folder;
    // A missing folder leaves folderWatch at -1, which makes NeedsPolling() true until Changed()
    // finds the folder.
    folderWatch = inotify_add_watch(inotifyFd, folder.c_str(),
                                    kEntryEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD);
    // The targets come from this folder's aliases, so they are rebuilt whenever the folder
    // changes.
    WatchTargets();
}

void CPortWatcher::WatchTargets() {
    for (const auto& [wd, folder] : targetWatches)
        if (wd != devWatch && wd != folderWatch) inotify_rm_watch(inotifyFd, wd);
    targetWatches.clear();
    targets.clear();
    std::vector<SPortAlias> aliases;
    // Read errors are ignored; only the aliases that could be read get watches.
    ReadPortAliases(watchedFolder, aliases, nullptr);
    for (const SPortAlias& alias : aliases) {
        std::string folder;
        // Stored as real folder plus name, the same form an event gives as targetWatches[wd] + "/"
        // + name.
        targets.insert(RealEntry(alias.target, &folder));
        // IN_MASK_ADD: a folder watched already (/dev, the ports folder) keeps its own events.
        const int wd = inotify_add_watch(inotifyFd, folder.c_str(), kEntryEvents | IN_ONLYDIR | IN_MASK_ADD);
        // A folder that cannot be watched is skipped, so its target's changes go unseen until the
        // next rebuild.
        if (wd >= 0) targetWatches[wd] = folder;
    }
}

bool CPortWatcher::Changed() {
    // The first call reports a change, so the first Get() enumerates.
    bool changed = first;
    first = false;
    if (inotifyFd < 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastFallback < kFallbackPeriod) return changed;
        lastFallback = now;
        return true;
    }
    const std::string folder = PortsFolder();
    // A changed $CALYRA_PORTS_DIR, or a missing folder that now exists, is watched anew and counts
    // as a change because its aliases may differ.
    if (folder != watchedFolder || (folderWatch < 0 && access(folder.c_str(), F_OK) == 0)) {
        WatchFolder(folder);
        changed = true;
    }

    bool rewatchTargets = false;
    // Aligned so each record can be read in place; the loop reads until the non-blocking read
    // finds the queue empty.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = read(inotifyFd, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
            // Each record is its fixed header plus len bytes of padded name.
            at += ssize_t(sizeof(inotify_event) + ev->len);
            const std::string name = ev->len ? ev->name : "";
            // Events were lost, so anything may have changed, the alias targets included.
            if (ev->mask & IN_Q_OVERFLOW) {
                changed = rewatchTargets = true;
            } else if (ev->wd == folderWatch) {
                // Any entry of the ports folder may add, drop or retarget an alias.
                changed = rewatchTargets = true;
                if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                    // IN_IGNORED means the kernel already dropped the watch, so it is removed only
                    // on the other two events.
                    if (!(ev->mask & IN_IGNORED)) inotify_rm_watch(inotifyFd, folderWatch);
                    folderWatch = -1; // looked for again on every call
                }
            } else if (ev->wd == devWatch) {
                // Only names that could be ports or alias targets count: "ttyUSB0" (33) does,
                // "tty5" does not. A target folder that is /dev shares devWatch and is handled
                // here.
                if (PortNumberOfDevice(name) != 0 || SerialDeviceName(name) || targets.count("/dev/" + name))
                    changed = true;
            } else if (auto it = targetWatches.find(ev->wd); it != targetWatches.end()) {
                if (ev->mask & IN_IGNORED) {
                    targetWatches.erase(it); // the folder itself went away
                    changed = true;
                } else if (targets.count(it->second + "/" + name)) {
                    changed = true;
                }
            }
        }
    }
    // Rebuilt once, after every queued event has been read.
    if (rewatchTargets) WatchTargets();
    return changed;
}

const std::vector<SSerInfo>& CPortList::Get(std::string* error) {
    if (error) error->clear();
    // Asked on every call, so the watcher's queue is drained even when nothing is read.
    const bool changed = watcher.Changed();
    if (valid && !changed) return cached;
    std::vector<SSerInfo> fresh;
    std::string text;
    ++reads;
    // With onlyOpenable false no device is opened to list it.
    const bool ok = EnumeratePorts(fresh, false, &text);
    // A failed re-read keeps the previous list and is reported once; the next change tries again.
    if (ok || !valid) cached = std::move(fresh);
    if (!ok && error) *error = text;
    // A failed first read still counts as valid, so it is not retried until the watcher reports a
    // change or Invalidate() is called.
    valid = true;
    return cached;
}
