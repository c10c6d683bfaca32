#include "lock_holder.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace vantrel {

namespace {

std::atomic<pid_t> cachedPid{0};

void refreshPid() {
    cachedPid.store(getpid(), std::memory_order_relaxed);
}

pid_t holderOf(std::uint32_t word) {
    return static_cast<pid_t>((word & kHolderMask) >> kHolderShift);
}

std::uint32_t withHolder(std::uint32_t word, pid_t pid) {
    return (word & ~kHolderMask) |
           ((static_cast<std::uint32_t>(pid) << kHolderShift) & kHolderMask);
}

}  // namespace

pid_t selfPid() {
    pid_t pid = cachedPid.load(std::memory_order_relaxed);
    if (pid == 0) {
        static const int registered = pthread_atfork(nullptr, nullptr, refreshPid);
        (void)registered;
        refreshPid();
        pid = cachedPid.load(std::memory_order_relaxed);
    }
    return pid;
}

void recordHolder(RegionHeader& h) {
    auto word = markAndHolderWord(h);
    word.store(withHolder(word.load(std::memory_order_relaxed), selfPid()),
               std::memory_order_relaxed);
}

void clearHolder(RegionHeader& h) {
    auto word = markAndHolderWord(h);
    word.store(withHolder(word.load(std::memory_order_relaxed), 0), std::memory_order_relaxed);
}

pid_t recordedHolder(RegionHeader& h) {
    return holderOf(markAndHolderWord(h).load(std::memory_order_relaxed));
}

bool processIsAlive(pid_t pid) {
    if (kill(pid, 0) != 0 && errno == ESRCH) {
        return false;
    }
    // A killed process whose parent has not reaped it yet still answers
    // kill(); it holds nothing any more.
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* f = std::fopen(path, "re");
    if (f == nullptr) {
        return true;  // no /proc: trust kill()
    }
    char state = '?';
    // Format: pid (comm) state ...; comm may hold blanks and parentheses.
    char line[512];
    const std::size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    line[n] = '\0';
    for (std::size_t i = n; i > 0; --i) {
        if (line[i - 1] == ')') {
            if (i + 1 < n)
                state = line[i + 1];
            break;
        }
    }
    return state != 'Z' && state != 'X';
}

bool takeOverFromDeadHolder(RegionHeader& h) {
    auto word = markAndHolderWord(h);
    std::uint32_t seen = word.load(std::memory_order_acquire);
    const pid_t holder = holderOf(seen);
    if (holder == 0 || holder == selfPid() || processIsAlive(holder)) {
        return false;
    }
    return word.compare_exchange_strong(seen, withHolder(seen, selfPid()),
                                        std::memory_order_acq_rel);
}

}  // namespace vantrel
