#include "shared_region.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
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
    // recorded as the lock holder the moment it takes the semaphore: a
    // process killed while attaching can then be taken over like any other.
    Region* early = nullptr;
    int earlyFd = mapExistingRegion(regionName_, early);

    const Acquired how = waitWithoutLimit(nullptr);
    if (how == Acquired::No) {
        unmap(early, earlyFd);
        return;  // detached, keeping the semaphore handle
    }
    if (early != nullptr) {
        recordHolder(early->header);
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
        // Still the region of that name: keep the early mapping.
        ::close(fd_);
        fd_ = earlyFd;
        region_ = early;
    } else {
        // Gone and replaced while this process waited: start afresh.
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
    }
    recordHolder(region_->header);
    if (how == Acquired::TookOver) {
        afterTakeover(*region_);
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
    const Acquired how = waitWithoutLimit(region_);
    const bool taken = how != Acquired::No;
    if (taken) {
        recordHolder(region_->header);
    }
    if (how == Acquired::TookOver) {
        afterTakeover(*region_);
    }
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
    switch (lock_.wait(kLockTimeoutMs)) {
        case WaitResult::Taken:
            recordHolder(region_->header);
            return true;
        case WaitResult::TimedOut:
            if (takeOverFromDeadHolder(region_->header)) {
                afterTakeover(*region_);
                return true;
            }
            return false;
        case WaitResult::Failed:
            return false;
    }
    return false;
}

void SharedRegion::unlock() {
    clearHolder(region_->header);
    lock_.post();
}

SharedRegion::Acquired SharedRegion::waitWithoutLimit(Region* mapped) {
    for (;;) {
        switch (lock_.wait(kLockTimeoutMs)) {
            case WaitResult::Taken:
                return Acquired::Waited;
            case WaitResult::Failed:
                return Acquired::No;
            case WaitResult::TimedOut:
                break;
        }
        const bool tookOver = mapped != nullptr ? takeOverFromDeadHolder(mapped->header)
                                                : takeOverThroughTemporaryMapping();
        if (tookOver) {
            return Acquired::TookOver;
        }
    }
}

bool SharedRegion::takeOverThroughTemporaryMapping() {
    Region* r = nullptr;
    int fd = mapExistingRegion(regionName_, r);
    if (r == nullptr) {
        return false;
    }
    const bool tookOver = takeOverFromDeadHolder(r->header);
    unmap(r, fd);
    return tookOver;
}

void SharedRegion::afterTakeover(Region& r) {
    takeovers_.fetch_add(1, std::memory_order_relaxed);
    if (repairRingIfNeeded(r.header, r.ring, static_cast<std::uint32_t>(clockMs()))) {
        repairs_.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace vantrel
