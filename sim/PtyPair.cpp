/*
 * Opens a raw pseudo-terminal pair for the simulator and manages "COM<n>" symbolic links that
 * point at its slave. Open first closes any pair it already holds. It then sets close-on-exec and
 * raw mode on both ends, makes only the master non-blocking and records the slave's path. If
 * ptsname_r fails after openpty succeeded, both descriptors are closed again. CreatePortAlias
 * replaces an existing name only when it is a symbolic link, and RemovePortAlias unlinks only a
 * link that still reads back as the given target.
 */
#include "PtyPair.h"

#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pty.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Must be called right after the failing call, before anything else can change errno.
std::string ErrnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

void MakeRaw(int fd) {
    termios t{};
    // If the attributes cannot be read, the descriptor is left as it is; a failing tcsetattr is
    // ignored as well.
    if (tcgetattr(fd, &t) != 0) return;
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
}

void SetCloseOnExec(int fd) {
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}
} // namespace

bool CPtyPair::Open(std::string* error) {
    // Closing first lets Open be called again on an open pair without leaking the old descriptors.
    Close();
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        if (error) *error = ErrnoText("openpty");
        // Both are reset to -1 so that a later Close or the destructor does not close these
        // numbers.
        master = slave = -1;
        return false;
    }
    SetCloseOnExec(master);
    SetCloseOnExec(slave);
    // Raw on the slave (where the line discipline lives) and on the master: no echo, no line
    // editing, no CR/LF translation in either direction.
    MakeRaw(slave);
    MakeRaw(master);
    // Only the master is non-blocking; the slave keeps blocking mode for whatever the simulator
    // does with its own descriptor.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) {
        if (error) *error = ErrnoText("ptsname");
        Close();
        return false;
    }
    slavePath = name;
    return true;
}

void CPtyPair::ClearExclusive() {
    // Does nothing when the pair is not open.
    if (slave >= 0) ioctl(slave, TIOCNXCL);
}

void CPtyPair::Close() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
    master = slave = -1;
}

bool CreatePortAlias(const std::string& folder, int number, const std::string& target, std::string* path,
                     std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A failure here is ignored; a folder that cannot be made shows up as the symlink error below.
    fs::create_directories(folder, ec);
    fs::path link = fs::path(folder) / ("COM" + std::to_string(number));
    struct stat st {};
    // lstat looks at the link itself, so a dangling link left by an earlier run is still found and
    // replaced.
    if (lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            if (error) *error = link.string() + " exists and is not a symbolic link";
            return false;
        }
        unlink(link.c_str());
    }
    if (symlink(target.c_str(), link.c_str()) != 0) {
        if (error) *error = ErrnoText(("symlink " + link.string()).c_str());
        return false;
    }
    if (path) *path = link.string();
    return true;
}

void RemovePortAlias(const std::string& path, const std::string& target) {
    if (path.empty()) return;
    char buf[512];
    // One byte is kept free because readlink writes no terminator. A target of 511 bytes or more
    // is cut short, fails the comparison, and the link stays.
    ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    if (n < 0) return;
    buf[n] = 0;
    if (target == buf) unlink(path.c_str());
}
