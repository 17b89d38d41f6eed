/*
 * Chooses the per-user folder for parameter backups and creates the folder and the files in it
 * with owner-only modes, using POSIX calls. NewBackupPath only checks that a name is free;
 * CreatePrivateFile opens with O_EXCL, so a name that gets taken between the two calls is refused
 * instead of reused.
 */
#include "BackupFiles.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

std::string BackupFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    std::filesystem::path base;
    // A relative XDG_STATE_HOME is ignored and the home folder is used.
    if (state && state[0] == '/') {
        base = state;
    } else {
        std::string home;
        if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
            home = h;
        } else {
            // The account's entry is used only when HOME is unset or relative. If the lookup
            // fails, home stays empty.
            passwd entry {};
            passwd* found = nullptr;
            char buffer[4096];
            if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
                found->pw_dir[0] == '/')
                home = found->pw_dir;
        }
        // A home folder of "/" is refused as well.
        if (home.empty() || home == "/") return {};
        base = std::filesystem::path(home) / ".local" / "state";
    }
    return (base / "calyra" / "backups").string();
}

bool CreatePrivateFolder(const std::string& folder, std::string& error) {
    std::string made;
    // The parts are walked from the root: "/a/b" gives "/", "/a" and "/a/b". Parents that already
    // exist keep their mode; only folder itself is changed below.
    for (const auto& part : std::filesystem::path(folder)) {
        made = (std::filesystem::path(made) / part).string();
        if (mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
            error = made + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat st {};
    // mkdir also reports EEXIST when a part is a plain file, so stat confirms that the result is a
    // directory.
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = folder + ": " + std::strerror(errno ? errno : ENOTDIR);
        return false;
    }
    // A folder made earlier with the default mode is closed now.
    if ((st.st_mode & 0077) && chmod(folder.c_str(), 0700) != 0) {
        error = folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool CreatePrivateFile(const std::string& path, std::string& error) {
    // O_EXCL fails on an existing path, and O_NOFOLLOW refuses a symbolic link as the last
    // component.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // The umask may have taken bits away, never added them; fchmod makes the mode exact.
    const bool ok = fchmod(fd, 0600) == 0;
    if (!ok) error = path + ": " + std::strerror(errno);
    close(fd);
    return ok;
}

std::string NewBackupPath(const std::string& folder, const std::string& mac, std::time_t when) {
    std::string name;
    for (char c : mac)
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    if (name.empty()) name = "unknown";
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "-%Y%m%d-%H%M%S", &local);
    name += stamp;
    std::filesystem::path path = std::filesystem::path(folder) / (name + ".ini");
    // The first taken name gets "-2"; the count goes on until a free name is found.
    for (int n = 2; std::filesystem::exists(path); ++n)
        path = std::filesystem::path(folder) / (name + "-" + std::to_string(n) + ".ini");
    return path.string();
}
