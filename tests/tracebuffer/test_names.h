// Object names private to one test, so tests never meet each other or a real
// capture on the same machine.
#pragma once

#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace vantrel::testing {

struct TestNames {
    std::string region;
    std::string lock;

    TestNames() {
        static std::atomic<int> counter{0};
        const std::string tag = std::to_string(getpid()) + "-" + std::to_string(counter++);
        region = "vantrel-test-region-" + tag;
        lock = "/vantrel-test-lock-" + tag;
    }
    ~TestNames() {
        shm_unlink(region.c_str());
        sem_unlink(lock.c_str());
    }
    TestNames(const TestNames&) = delete;
    TestNames& operator=(const TestNames&) = delete;
};

}  // namespace vantrel::testing
