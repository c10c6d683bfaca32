// One process, no contention: the cost of one append and one take through the
// exported functions, beside the floor that every locked call pays (the lock's
// deadline, and waiting for and posting an uncontended named semaphore).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "trace_ring.h"
#include "vantrel.h"

namespace vantrel_bench {

bool restartCapture() {
    ClearBuffer();
    return CaptureOptions(1, 1, 0, 0) != 0;
}

namespace {

constexpr int kRepetitions = 10;
constexpr double kMinSecondsPerRepetition = 0.1;

// The viewer's record buffer: a record of any length fits.
std::uint8_t takeBuffer[65536];

std::vector<std::uint8_t> makePacket(std::int32_t n) {
    std::vector<std::uint8_t> packet(static_cast<std::size_t>(n));
    packet[0] = kPacketPid;
    for (std::size_t i = 1; i < packet.size(); ++i) {
        packet[i] = static_cast<std::uint8_t>(i * 13);
    }
    return packet;
}

// Takes one entry and tells whether the ring held exactly `expected` entries:
// AddXcpCommand also answers 1 for a packet it did not store (capture off,
// lock not taken), so the count in the ring is the proof that it stored it.
bool ringHolds(int expected) {
    std::uint16_t length = 0xFFFF;
    std::uint8_t type = 0;
    std::uint32_t timestamp = 0;
    const int r = GetXcpCommand(0, takeBuffer, &length, &type, &timestamp);
    return expected == 0 ? (r == 0 && length == 0) : r == expected;
}

void BM_Append(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const std::vector<std::uint8_t> packet = makePacket(n);
    const auto length = static_cast<std::uint16_t>(n);
    const int capacity = recordsThatFit(n);
    if (!restartCapture()) {
        state.SkipWithError("capture could not be switched on");
        return;
    }
    int stored = 0;
    for (auto _ : state) {
        if (stored == capacity) {
            state.PauseTiming();
            const bool ok = ringHolds(stored) && restartCapture();
            state.ResumeTiming();
            if (!ok) {
                state.SkipWithError("appends were not all stored (another process uses the ring?)");
                break;
            }
            stored = 0;
        }
        if (AddXcpCommand(packet.data(), length, kPacketType) != 1) {
            state.SkipWithError("AddXcpCommand refused a packet in a ring with room");
            break;
        }
        ++stored;
    }
    if (!ringHolds(stored)) {
        state.SkipWithError("appends were not all stored (another process uses the ring?)");
    }
    ClearBuffer();
    state.SetItemsProcessed(state.iterations());
}

// Fills the ring with `count` packets; false when one was not stored.
bool fillRing(const std::vector<std::uint8_t>& packet, int count) {
    if (!restartCapture()) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (AddXcpCommand(packet.data(), static_cast<std::uint16_t>(packet.size()), kPacketType) !=
            1) {
            return false;
        }
    }
    return true;
}

void BM_Take(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const std::vector<std::uint8_t> packet = makePacket(n);
    const int capacity = recordsThatFit(n);
    int remaining = 0;
    std::uint16_t length = 0;
    std::uint8_t type = 0;
    std::uint32_t timestamp = 0;
    for (auto _ : state) {
        if (remaining == 0) {
            state.PauseTiming();
            const bool ok = fillRing(packet, capacity);
            state.ResumeTiming();
            if (!ok) {
                state.SkipWithError("the ring could not be filled");
                break;
            }
            remaining = capacity;
        }
        // The result is the number of entries before the take: a record that
        // was not stored, or one taken by another process, shows here.
        if (GetXcpCommand(0, takeBuffer, &length, &type, &timestamp) != remaining || length != n) {
            state.SkipWithError("GetXcpCommand did not return the expected record");
            break;
        }
        --remaining;
    }
    ClearBuffer();
    state.SetItemsProcessed(state.iterations());
}

// The deadline of one lock wait: the monotonic clock plus one second.
timespec lockDeadline() {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += 1;
    return deadline;
}

void BM_FloorDeadline(benchmark::State& state) {
    for (auto _ : state) {
        timespec deadline = lockDeadline();
        benchmark::DoNotOptimize(deadline);
    }
}

// A private named semaphore with initial value 1, unlinked at once so that
// nothing is left behind; the open handle stays usable.
class PrivateSemaphore {
  public:
    PrivateSemaphore() {
        const std::string name = "/vantrel-bench-floor-" + std::to_string(getpid());
        sem_ = sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 1);
        if (sem_ != SEM_FAILED) {
            sem_unlink(name.c_str());
        }
    }
    ~PrivateSemaphore() {
        if (sem_ != SEM_FAILED) {
            sem_close(sem_);
        }
    }
    PrivateSemaphore(const PrivateSemaphore&) = delete;
    PrivateSemaphore& operator=(const PrivateSemaphore&) = delete;

    sem_t* get() const { return sem_ == SEM_FAILED ? nullptr : sem_; }

  private:
    sem_t* sem_ = SEM_FAILED;
};

void BM_FloorSemaphore(benchmark::State& state) {
    PrivateSemaphore sem;
    if (sem.get() == nullptr) {
        state.SkipWithError("sem_open failed");
        return;
    }
    for (auto _ : state) {
        if (sem_wait(sem.get()) != 0) {
            state.SkipWithError("sem_wait failed");
            break;
        }
        sem_post(sem.get());
    }
}

// The whole floor of one locked call: deadline, timed wait, post.
void BM_FloorLock(benchmark::State& state) {
    PrivateSemaphore sem;
    if (sem.get() == nullptr) {
        state.SkipWithError("sem_open failed");
        return;
    }
    for (auto _ : state) {
        const timespec deadline = lockDeadline();
        if (sem_clockwait(sem.get(), CLOCK_MONOTONIC, &deadline) != 0) {
            state.SkipWithError("sem_clockwait failed");
            break;
        }
        sem_post(sem.get());
    }
}

// The same floor on the machine's own lock, the semaphore that the library
// takes. It differs from BM_FloorLock when the semaphore's state makes every
// post expensive (a waiter count left raised by a killed process).
void BM_MachineLock(benchmark::State& state) {
    sem_t* sem = sem_open("/vantrel-mutex", 0);
    if (sem == SEM_FAILED) {
        state.SkipWithError("the library's semaphore does not exist");
        return;
    }
    for (auto _ : state) {
        const timespec deadline = lockDeadline();
        if (sem_clockwait(sem, CLOCK_MONOTONIC, &deadline) != 0) {
            state.SkipWithError("sem_clockwait on the library's semaphore failed");
            break;
        }
        sem_post(sem);
    }
    sem_close(sem);
}

void configure(benchmark::internal::Benchmark* b) {
    b->Repetitions(kRepetitions)
        ->MinTime(kMinSecondsPerRepetition)
        ->DisplayAggregatesOnly(true)
        ->Unit(benchmark::kNanosecond);
}

}  // namespace

BENCHMARK(BM_FloorDeadline)->Apply(configure);
BENCHMARK(BM_FloorSemaphore)->Apply(configure);
BENCHMARK(BM_FloorLock)->Apply(configure);
BENCHMARK(BM_MachineLock)->Apply(configure);
BENCHMARK(BM_Append)->Arg(16)->Arg(64)->Apply(configure);
BENCHMARK(BM_Take)->Arg(16)->Arg(64)->Apply(configure);

}  // namespace vantrel_bench
