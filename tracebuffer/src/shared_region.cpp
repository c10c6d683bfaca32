#include "shared_region.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <thread>

#include "clock.h"
#include "lock_holder.h"
#include "ring_check.h"

namespace vantrel {

namespace {

Region* mapRegion(int fd) {
    void* p = mmap(nullptr, kRegionSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<Region*>(p);
}

void unmap(Region*& region, int& fd) {
    if (region != nullptr) {
        munmap(region, kRegionSize);
        region = nullptr;
    }
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Opens and maps the region of that name if it exists at full size; returns
// the descriptor (-1 when not mapped).
int mapExistingRegion(const std::string& name, Region*& region) {
    region = nullptr;
    const int fd = shm_open(name.c_str(), O_RDWR, 0);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(kRegionSize)) {
        region = mapRegion(fd);
    }
    if (region == nullptr) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sameObject(int fd, const struct stat& other) {
    struct stat st {};
    return fstat(fd, &st) == 0 && st.st_dev == other.st_dev && st.st_ino == other.st_ino;
}

}  // namespace

SharedRegion::SharedRegion(std::string regionName, std::string lockName,
                           std::chrono::milliseconds detachPause)
    : regionName_(std::move(regionName)),
      lockName_(std::move(lockName)),
      detachPause_(detachPause) {}

SharedRegion::~SharedRegion() {
    detach();
}

void SharedRegion::attach() {
    if (attached() || !lock_.open(lockName_.c_str())) {
        return;
    }
    // The existing region is mapped before waiting, so that this process is
    // claimed as the lock holder the moment it takes the semaphore: a
    // process killed while attaching can then be taken over like any other.
    Region* early = nullptr;
    int earlyFd = mapExistingRegion(regionName_, early);
    const bool hadEarly = early != nullptr;

    const Acquired how = acquire(early, true);
    if (how == Acquired::No) {
        unmap(early, earlyFd);
        return;  // detached, keeping the semaphore handle
    }
    auto giveUp = [&] {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        unmap(early, earlyFd);
        lock_.post();
    };
    fd_ = shm_open(regionName_.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd_ < 0) {
        return giveUp();
    }
    struct stat st {};
    if (fstat(fd_, &st) != 0) {
        return giveUp();
    }
    if (early != nullptr && sameObject(earlyFd, st)) {
        // Still the region of that name, already claimed: keep the mapping.
        ::close(fd_);
        fd_ = earlyFd;
        region_ = early;
    } else {
        // No region yet, or replaced while this process waited.
        unmap(early, earlyFd);
        const bool created = st.st_size == 0;
        if (created) {
            if (ftruncate(fd_, kRegionSize) != 0) {
                return giveUp();
            }
        } else if (st.st_size < static_cast<off_t>(kRegionSize)) {
            // Touching a mapping past the object's end raises SIGBUS: a region
            // of foreign size is left alone.
            return giveUp();
        }
        region_ = mapRegion(fd_);
        if (region_ == nullptr) {
            return giveUp();
        }
        if (created) {
            std::memset(region_, 0, kRegionSize);
            initialiseHeader(region_->header);
        }
        if (how == Acquired::TookOver && !hadEarly && !created) {
            // Taken over through a short-lived mapping of this very region.
            afterTakeover(*region_, unmappedTakeover_);
        } else if (!claimHolder(region_->header)) {
            // Robbed while mapping: the lock belongs to the taker now.
            munmap(region_, kRegionSize);
            region_ = nullptr;
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
    region_->header.attachCount += 1;
    attached_.store(true, std::memory_order_release);
    unlock();
}

void SharedRegion::detach() {
    if (!lock_.isOpen()) {
        return;
    }
    if (!attached()) {
        lock_.close();
        return;
    }
    const bool taken = acquire(region_, true) != Acquired::No;
    const std::int32_t remaining = --region_->header.attachCount;
    attached_.store(false, std::memory_order_release);
    std::this_thread::sleep_for(detachPause_);
    // The name goes under the lock, so that no process attaches to a region
    // that is about to lose it; the mapping can go after the lock.
    if (remaining == 0) {
        shm_unlink(regionName_.c_str());
    }
    if (taken) {
        unlock();
    }
    Region* region = region_;
    region_ = nullptr;
    unmap(region, fd_);
    fd_ = -1;
    lock_.close();
}

bool SharedRegion::lock() {
    return acquire(region_, false) != Acquired::No;
}

void SharedRegion::unlock() {
    // Taken over from a process that was perhaps only slow to post: if its
    // post came meanwhile, it stands for this release.
    const bool postCame = heldFromNoHolder_ && lock_.isFree();
    heldFromNoHolder_ = false;
    releaseHolder(region_->header);
    if (!postCame) {
        lock_.post();
    }
}

SharedRegion::Acquired SharedRegion::acquire(Region* mapped, bool withoutLimit) {
    // The deadline of the first wait comes first: without a clock there is
    // no lock. Reading it also gives a process that has just released the
    // lock a moment's pause before it takes it again, so that a waiter on
    // another processor gets its turn.
    std::int64_t deadline = NamedLock::deadlineAfter(kLockTimeoutMs);
    if (deadline < 0) {
        return Acquired::No;
    }
    // The uncontended and the briefly contended case: no look at the header
    // while its holder is changing it.
    if (lock_.takeSoon()) {
        if (mapped == nullptr || claimHolder(mapped->header)) {
            return Acquired::Waited;
        }
        if (!withoutLimit) {
            return Acquired::No;
        }
    }
    for (;; deadline = NamedLock::deadlineAfter(kLockTimeoutMs)) {
        std::optional<HeaderSnapshot> atStart;
        if (mapped != nullptr) {
            atStart = snapshotOf(mapped->header);
        }
        switch (lock_.wait(deadline)) {
            case WaitResult::Taken:
                if (mapped == nullptr || claimHolder(mapped->header)) {
                    return Acquired::Waited;
                }
                if (!withoutLimit) {
                    return Acquired::No;
                }
                continue;  // robbed: the taker posts for this take
            case WaitResult::Failed:
                return Acquired::No;
            case WaitResult::TimedOut:
                break;
        }
        const Takeover how = mapped != nullptr
                                 ? takeOver(mapped->header, atStart ? &*atStart : nullptr)
                                 : takeOverThroughTemporaryMapping(nullptr);
        if (how != Takeover::None) {
            if (mapped != nullptr) {
                afterTakeover(*mapped, how);
            } else {
                unmappedTakeover_ = how;  // finished by attach once mapped
            }
            return Acquired::TookOver;
        }
        if (!withoutLimit) {
            return Acquired::No;
        }
    }
}

Takeover SharedRegion::takeOverThroughTemporaryMapping(const HeaderSnapshot* atWaitStart) {
    Region* r = nullptr;
    int fd = mapExistingRegion(regionName_, r);
    if (r == nullptr) {
        return Takeover::None;
    }
    const Takeover tookOver = takeOver(r->header, atWaitStart);
    unmap(r, fd);
    return tookOver;
}

void SharedRegion::afterTakeover(Region& r, Takeover how) {
    takeovers_.fetch_add(1, std::memory_order_relaxed);
    heldFromNoHolder_ = how == Takeover::FromNoHolder;
    // The semaphore may have come free since the wait ran out: taking it
    // now keeps the single post of the release right.
    if (lock_.tryTake()) {
        endTakeover(r.header);
        heldFromNoHolder_ = false;
    }
    if (repairRingIfNeeded(r.header, r.ring, static_cast<std::uint32_t>(clockMs()))) {
        repairs_.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace vantrel
