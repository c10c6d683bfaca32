#include "named_lock.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>

#include "clock.h"

namespace vantrel {

bool NamedLock::open(const char* name) {
    // The process umask would narrow 0666, but every user's drivers must be
    // able to open the lock: a semaphore this call creates is set to 0666
    // through its file under /dev/shm (glibc names it "sem.<name>").
    sem_ = sem_open(name, O_CREAT | O_EXCL, 0666, 1);
    if (sem_ != SEM_FAILED) {
        const std::string path = std::string("/dev/shm/sem.") + (name[0] == '/' ? name + 1 : name);
        chmod(path.c_str(), 0666);
        return true;
    }
    if (errno == EEXIST) {
        sem_ = sem_open(name, 0);
    }
    return sem_ != SEM_FAILED;
}

void NamedLock::close() {
    if (sem_ != SEM_FAILED) {
        sem_close(sem_);
        sem_ = SEM_FAILED;
    }
}

namespace {

// A holder keeps the lock for well under a microsecond in an append or a
// take: a few yields catch most releases; past them the poller sleeps, from
// 20 microseconds up to a millisecond, so a long holder (a detach holds it
// for seconds) costs little.
constexpr int kYields = 16;
constexpr std::int64_t kFirstSleepNs = 20'000;
constexpr std::int64_t kLongestSleepNs = 1'000'000;

}  // namespace

std::int64_t NamedLock::deadlineAfter(long milliseconds) {
    const std::int64_t now = clockNs();
    return now < 0 ? -1 : now + static_cast<std::int64_t>(milliseconds) * 1'000'000;
}

bool NamedLock::takeSoon() {
    for (int attempt = 0; attempt < kYields; ++attempt) {
        if (tryTake()) {
            return true;
        }
        sched_yield();
    }
    return tryTake();
}

WaitResult NamedLock::wait(std::int64_t deadline) {
    if (deadline < 0) {
        return WaitResult::Failed;
    }
    std::int64_t sleepNs = kFirstSleepNs;
    for (;;) {
        if (sem_trywait(sem_) == 0) {
            return WaitResult::Taken;
        }
        if (errno != EAGAIN && errno != EINTR) {
            return WaitResult::Failed;
        }
        const std::int64_t now = clockNs();
        if (now < 0) {
            return WaitResult::Failed;
        }
        if (now >= deadline) {
            return WaitResult::TimedOut;
        }
        const std::int64_t pause = std::min(sleepNs, deadline - now);
        const timespec ts{static_cast<time_t>(pause / 1'000'000'000),
                          static_cast<long>(pause % 1'000'000'000)};
        nanosleep(&ts, nullptr);  // an interruption only shortens one pause
        sleepNs = std::min(sleepNs * 2, kLongestSleepNs);
    }
}

void NamedLock::post() {
    sem_post(sem_);
}

}  // namespace vantrel
