// The named semaphore that locks the region for all processes and threads.
#pragma once

#include <semaphore.h>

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

    // Waits until the semaphore is taken or the given number of milliseconds
    // has passed, on the monotonic clock (a jump of the wall clock neither
    // stretches nor cuts the wait). Fails without waiting when the clock
    // cannot be read.
    //
    // It polls with sem_trywait and short, growing sleeps instead of
    // blocking in the kernel: glibc counts a blocked waiter inside the
    // shared semaphore, and a waiter killed while blocked leaves that count
    // raised for good, after which every post on the machine makes a system
    // call. A poller is never counted.
    WaitResult wait(long milliseconds);

    // Takes the semaphore if it is free, without waiting.
    bool tryTake() { return sem_trywait(sem_) == 0; }

    // Posts the semaphore once; only ever called by its holder.
    void post();

  private:
    sem_t* sem_ = SEM_FAILED;
};

}  // namespace vantrel
