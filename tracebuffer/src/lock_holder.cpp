/*
 * Records the lock holder's process id and a takeover bit in the shared header word, leaving the
 * overflow mark and marker-owed bit alone. Takers claim the word after taking the semaphore and
 * clear it before posting; a waiter whose wait ran out calls takeOver with the snapshot from its
 * wait's start, then endTakeover if the semaphore proved free.
 */
#include "lock_holder.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace vantrel {

namespace {

// Zero means not yet read; the atfork handler refreshes it in a forked child, so a child never
// claims the lock under its parent's id.
std::atomic<pid_t> cachedPid{0};

void refreshPid() {
    cachedPid.store(getpid(), std::memory_order_relaxed);
}

pid_t holderOf(std::uint32_t word) {
    return static_cast<pid_t>((word & kHolderMask) >> kHolderShift);
}

// Masking the shifted id keeps one wider than 22 bits from spilling into the takeover or
// marker-owed bit.
std::uint32_t withHolder(std::uint32_t word, pid_t pid) {
    return (word & ~kHolderMask) |
           ((static_cast<std::uint32_t>(pid) << kHolderShift) & kHolderMask);
}

}  // namespace

pid_t selfPid() {
    pid_t pid = cachedPid.load(std::memory_order_relaxed);
    if (pid == 0) {
        // The function-local static registers the handler once per process, even when several
        // threads reach this point together.
        static const int registered = pthread_atfork(nullptr, nullptr, refreshPid);
        (void)registered;
        refreshPid();
        pid = cachedPid.load(std::memory_order_relaxed);
    }
    return pid;
}

bool claimHolder(RegionHeader& h) {
    auto word = markAndHolderWord(h);
    const pid_t self = selfPid();
    std::uint32_t seen = word.load(std::memory_order_relaxed);
    for (;;) {
        if ((seen & kTakeoverBit) != 0 && holderOf(seen) != self) {
            return false;
        }
        // On failure compare_exchange_weak reloads seen, so the loop retests the takeover bit
        // against the fresh word; a successful claim also clears that bit.
        if (word.compare_exchange_weak(seen, withHolder(seen, self) & ~kTakeoverBit,
                                       std::memory_order_acquire, std::memory_order_relaxed)) {
            return true;
        }
    }
}

void releaseHolder(RegionHeader& h) {
    // Only the holder writes the word while it holds the lock.
    auto word = markAndHolderWord(h);
    const std::uint32_t seen = word.load(std::memory_order_relaxed);
    word.store(seen & ~(kHolderMask | kTakeoverBit), std::memory_order_release);
}

pid_t recordedHolder(RegionHeader& h) {
    return holderOf(markAndHolderWord(h).load(std::memory_order_relaxed));
}

bool processIsAlive(pid_t pid) {
    // ESRCH means no such process; any other failure, such as EPERM, counts as alive.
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
    // Scan back for the last ')' because comm may contain parentheses; the state letter follows
    // one blank later, so "12 (a) b) Z 1" yields 'Z'.
    for (std::size_t i = n; i > 0; --i) {
        if (line[i - 1] == ')') {
            if (i + 1 < n)
                state = line[i + 1];
            break;
        }
    }
    return state != 'Z' && state != 'X';
}

HeaderSnapshot snapshotOf(RegionHeader& h) {
    return {std::atomic_ref<std::int32_t>(h.recordCount).load(std::memory_order_relaxed),
            std::atomic_ref<std::int32_t>(h.readPos).load(std::memory_order_relaxed),
            std::atomic_ref<std::int32_t>(h.writePos).load(std::memory_order_relaxed),
            std::atomic_ref<std::int32_t>(h.freeBytes).load(std::memory_order_relaxed),
            markAndHolderWord(h).load(std::memory_order_relaxed)};
}

Takeover takeOver(RegionHeader& h, const HeaderSnapshot* atWaitStart) {
    auto word = markAndHolderWord(h);
    std::uint32_t seen = word.load(std::memory_order_acquire);
    const pid_t holder = holderOf(seen);
    const pid_t self = selfPid();
    if (holder == 0) {
        // With no recorded holder, only a header unchanged since the wait began marks an orphaned
        // lock; without a snapshot nothing is taken over.
        if (atWaitStart == nullptr || !(*atWaitStart == snapshotOf(h))) {
            return Takeover::None;
        }
    } else if (holder == self || processIsAlive(holder)) {
        return Takeover::None;
    }
    // The swap fails if any bit of the word changed since the load, so of several waiters only one
    // wins.
    if (!word.compare_exchange_strong(seen, withHolder(seen, self) | kTakeoverBit,
                                      std::memory_order_acq_rel)) {
        return Takeover::None;
    }
    return holder == 0 ? Takeover::FromNoHolder : Takeover::FromDeadHolder;
}

void endTakeover(RegionHeader& h) {
    auto word = markAndHolderWord(h);
    const std::uint32_t seen = word.load(std::memory_order_relaxed);
    word.store(seen & ~kTakeoverBit, std::memory_order_release);
}

}  // namespace vantrel
