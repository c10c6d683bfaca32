#include "named_lock.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <string>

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

WaitResult NamedLock::wait(long milliseconds) {
    timespec deadline{};
    if (clock_gettime(CLOCK_MONOTONIC, &deadline) != 0) {
        return WaitResult::Failed;
    }
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += (milliseconds % 1000) * 1'000'000;
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1'000'000'000;
    }
    for (;;) {
        if (sem_clockwait(sem_, CLOCK_MONOTONIC, &deadline) == 0) {
            return WaitResult::Taken;
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == ETIMEDOUT ? WaitResult::TimedOut : WaitResult::Failed;
    }
}

void NamedLock::post() {
    sem_post(sem_);
}

}  // namespace vantrel
