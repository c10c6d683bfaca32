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
    const Acquired how = waitWithoutLimit(nullptr);
    if (how == Acquired::No) {
        return;  // detached, keeping the semaphore handle
    }
    auto giveUp = [&] {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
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
    const bool created = st.st_size == 0;
    if (created) {
        if (ftruncate(fd_, kRegionSize) != 0) {
            return giveUp();
        }
    } else if (st.st_size < static_cast<off_t>(kRegionSize)) {
        // Touching a mapping past the object's end raises SIGBUS: a region of
        // foreign size is left alone.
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
    if (taken) {
        clearHolder(region_->header);
    }
    munmap(region_, kRegionSize);
    region_ = nullptr;
    ::close(fd_);
    fd_ = -1;
    if (remaining == 0) {
        shm_unlink(regionName_.c_str());
    }
    if (taken) {
        lock_.post();
    }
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
    const int fd = shm_open(regionName_.c_str(), O_RDWR, 0);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    Region* r = nullptr;
    if (fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(kRegionSize)) {
        r = mapRegion(fd);
    }
    ::close(fd);
    if (r == nullptr) {
        return false;
    }
    const bool tookOver = takeOverFromDeadHolder(r->header);
    munmap(r, kRegionSize);
    return tookOver;
}

void SharedRegion::afterTakeover(Region& r) {
    takeovers_.fetch_add(1, std::memory_order_relaxed);
    if (repairRingIfNeeded(r.header, r.ring, static_cast<std::uint32_t>(clockMs()))) {
        repairs_.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace vantrel
