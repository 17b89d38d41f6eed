#include "Output.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
std::atomic<bool> g_printed{false};
std::atomic<int> g_writeErrno{0}; // of the first write that failed
} // namespace

void PrintResult(const std::string& text) {
    g_printed = true;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && !g_writeErrno) g_writeErrno = errno;
}

bool ResultPrinted() {
    return g_printed;
}

bool FlushResult(std::string& error) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int err = errno;
    if (flushed && !std::ferror(stdout)) return true;
    error = std::strerror(g_writeErrno ? g_writeErrno.load() : err ? err : EIO);
    return false;
}
