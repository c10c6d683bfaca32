// The binding of the ring to the machine: the named shared-memory region, its
// lock, and a process's attachment to both. Names and the pause of detach are
// parameters so that tests can run private instances side by side with a
// real capture.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "lock_holder.h"
#include "named_lock.h"
#include "region.h"

namespace vantrel {

class SharedRegion {
  public:
    // The lock's timeout for every operation but attach and detach.
    static constexpr long kLockTimeoutMs = 1000;

    SharedRegion(std::string regionName, std::string lockName,
                 std::chrono::milliseconds detachPause);
    SharedRegion(const SharedRegion&) = delete;
    SharedRegion& operator=(const SharedRegion&) = delete;
    ~SharedRegion();

    // Opens (or creates and initialises) the region under its lock. Waits for
    // the lock without a time limit, but takes it over from a holder that
    // died. Any failure leaves the process detached.
    void attach();

    // Leaves the region under its lock: decrements attachCount, holds the
    // lock for the detach pause (so calls already waiting for it time out
    // before the mapping goes), unmaps, and removes the name when this was
    // the last process attached.
    void detach();

    bool attached() const { return attached_.load(std::memory_order_acquire); }

    // Valid while attached.
    Region& region() { return *region_; }

    // Takes the lock within kLockTimeoutMs; on a timeout, takes it over from a
    // holder that died and repairs the ring if the holder left it half
    // changed. Must be followed by unlock() when it returns true.
    bool lock();
    void unlock();

    // How often this process took the lock over from a dead holder, and how
    // often it found the ring inconsistent and reset it.
    std::uint64_t takeovers() const { return takeovers_.load(std::memory_order_relaxed); }
    std::uint64_t repairs() const { return repairs_.load(std::memory_order_relaxed); }

  private:
    enum class Acquired { No, Waited, TookOver };

    // Waits for the lock in slices of kLockTimeoutMs, once or without a
    // limit. A slice that runs out looks for a holder that died, in the
    // mapped region or, before the region is mapped, in a short-lived mapping
    // of the existing region. With a mapped region the process is claimed as
    // holder at once; a process robbed of its take by a waiter that took the
    // lock over meanwhile waits again (or, with one slice, gives up).
    Acquired acquire(Region* mapped, bool withoutLimit);
    Takeover takeOverThroughTemporaryMapping(const HeaderSnapshot* atWaitStart);
    // A lock taken over: the semaphore may have been free after all; the ring
    // may have been left half changed.
    void afterTakeover(Region& r, Takeover how);

    std::string regionName_;
    std::string lockName_;
    std::chrono::milliseconds detachPause_;

    NamedLock lock_;
    int fd_ = -1;
    Region* region_ = nullptr;
    std::atomic<bool> attached_{false};
    // The lock is held through a takeover from no recorded holder (written
    // and read only by the thread holding the lock).
    bool heldFromNoHolder_ = false;
    // How attach took the lock over before its region was mapped.
    Takeover unmappedTakeover_ = Takeover::None;
    std::atomic<std::uint64_t> takeovers_{0};
    std::atomic<std::uint64_t> repairs_{0};
};

}  // namespace vantrel
