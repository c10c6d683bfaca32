// The named semaphore that locks the region for all processes and threads.
#pragma once

#include <semaphore.h>

#include <cstdint>

namespace vantrel {

enum class WaitResult { Taken, TimedOut, Failed };

class NamedLock {
  public:
    NamedLock() = default;
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // Opens the semaphore, creating it with permissions 0666 and value 1.
    bool open(const char* name);
    void close();
    bool isOpen() const { return sem_ != SEM_FAILED; }

    // Waits until the semaphore is taken or the deadline has passed, on the
    // monotonic clock (a jump of the wall clock neither stretches nor cuts
    // the wait). Fails without waiting when the clock cannot be read.
    //
    // It polls with sem_trywait and short, growing sleeps instead of
    // blocking in the kernel: glibc counts a blocked waiter inside the
    // shared semaphore, and a waiter killed while blocked leaves that count
    // raised for good, after which every post on the machine makes a system
    // call. A poller is never counted.
    WaitResult wait(std::int64_t deadline);

    // A deadline for wait(), that many milliseconds from now on the
    // monotonic clock; negative when the clock cannot be read.
    static std::int64_t deadlineAfter(long milliseconds);

    // Takes the semaphore if it is free, without waiting.
    bool tryTake() { return sem_trywait(sem_) == 0; }
    // Takes it if it comes free within a few yields of the processor, which
    // outlast most holds (an append or a take holds it well under a
    // microsecond).
    bool takeSoon();

    // True when the semaphore's value is above 0 (it could be taken now).
    bool isFree() {
        int value = 0;
        return sem_getvalue(sem_, &value) == 0 && value > 0;
    }

    // Posts the semaphore once; only ever called by its holder.
    void post();

  private:
    sem_t* sem_ = SEM_FAILED;
};

}  // namespace vantrel
