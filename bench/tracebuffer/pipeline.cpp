#include "pipeline.h"

#include <fcntl.h>
#include <mqueue.h>
#include <sched.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/interprocess/ipc/message_queue.hpp>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <new>
#include <thread>
#include <vector>

#include "trace_ring.h"
#include "vantrel.h"

namespace vantrel_bench {

const char* transportName(Transport t) {
    switch (t) {
        case Transport::TraceRingDriver:
            return "vantrel (refused = lost)";
        case Transport::TraceRingRetry:
            return "vantrel (retry refused)";
        case Transport::TraceRingNapping:
            return "vantrel (retry, napping)";
        case Transport::BoostMessageQueue:
            return "boost message_queue";
        case Transport::PosixMessageQueue:
            return "POSIX mq";
    }
    return "?";
}

bool usesTraceRing(Transport t) {
    return t == Transport::TraceRingDriver || t == Transport::TraceRingRetry ||
           t == Transport::TraceRingNapping;
}

namespace {

namespace bip = boost::interprocess;

constexpr std::size_t kRecord = kPipelineRecordBytes;
// A run that has not ended by then is stopped and reported as failed.
constexpr std::int64_t kRunLimitNs = 120'000'000'000;

std::int64_t nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Shared by the parent and both children through an anonymous shared mapping.
// Each plain field has one writer; the parent reads them after both children
// have ended.
struct Control {
    std::atomic<int> ready{0};
    std::atomic<bool> producerDone{false};
    std::atomic<bool> failed{false};
    char error[192] = {};

    std::int64_t producerStartNs = 0;
    std::int64_t producerEndNs = 0;
    std::uint64_t sent = 0;
    std::uint64_t refused = 0;

    std::int64_t consumerEndNs = 0;
    std::uint64_t delivered = 0;
    std::uint64_t lost = 0;
    std::uint64_t unaccounted = 0;
    std::uint64_t markers = 0;
    std::uint64_t emptyPolls = 0;
    std::uint64_t lockFailures = 0;

    std::uint64_t producerSwitches = 0;
    std::uint64_t consumerSwitches = 0;

    std::uint64_t lockedCounter = 0;  // raised only with the lock held

    // Keeps the first failure of either child.
    __attribute__((format(printf, 2, 3))) void fail(const char* format, ...) {
        bool expected = false;
        if (failed.compare_exchange_strong(expected, true)) {
            va_list args;
            va_start(args, format);
            std::vsnprintf(error, sizeof error, format, args);
            va_end(args);
        }
    }
};

// Both children start sending and receiving only when both are set up; false
// when the run failed before that.
bool meetAtStart(Control& c) {
    c.ready.fetch_add(1, std::memory_order_acq_rel);
    while (c.ready.load(std::memory_order_acquire) < 2) {
        if (c.failed.load(std::memory_order_relaxed)) {
            return false;
        }
    }
    return !c.failed.load(std::memory_order_relaxed);
}

// How often the loops of the trace ring's children look whether the other
// side failed: they are never killed (see runPipeline), so they stop there.
constexpr std::uint64_t kFailureCheckMask = 0x3FF;

// Record i: PID, sequence number (8 bytes, little-endian), then a pattern
// that depends on the sequence number, so that a record made of two others'
// bytes is seen.
void fillRecord(std::uint8_t* r, std::uint64_t seq) {
    r[0] = kPacketPid;
    for (std::size_t i = 0; i < 8; ++i) {
        r[1 + i] = static_cast<std::uint8_t>(seq >> (8 * i));
    }
    for (std::size_t i = 9; i < kRecord; ++i) {
        r[i] = static_cast<std::uint8_t>(seq * 31 + i);
    }
}

// Whether a record has this benchmark's type, PID and length; the trace ring
// is the machine's, so a record of another producer can arrive there.
bool isOurs(const std::uint8_t* r, std::size_t length, std::uint8_t type) {
    return type == kPacketType && length == kRecord && r[0] == kPacketPid;
}

bool readRecord(const std::uint8_t* r, std::uint64_t& seq) {
    seq = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        seq |= static_cast<std::uint64_t>(r[1 + i]) << (8 * i);
    }
    for (std::size_t i = 9; i < kRecord; ++i) {
        if (r[i] != static_cast<std::uint8_t>(seq * 31 + i)) {
            return false;
        }
    }
    return true;
}

// The consumer's account of the sequence: every record must arrive intact and
// in order; a gap is a loss, accounted for when an overflow marker came
// before the next record. Counts stay in the consumer until finish(), so
// that the shared block sees no writes while the producer runs.
class SequenceCheck {
  public:
    explicit SequenceCheck(Control& c) : c_(c) {}

    bool record(const std::uint8_t* r, std::size_t length, std::uint8_t type = kPacketType) {
        std::uint64_t seq = 0;
        if (!isOurs(r, length, type)) {
            c_.fail("a record of another producer arrived (type %u, length %zu, byte 0 0x%02X)",
                    type, length, r[0]);
            return false;
        }
        if (!readRecord(r, seq)) {
            c_.fail("a corrupted record arrived after record #%lld",
                    static_cast<long long>(next_) - 1);
            return false;
        }
        if (seq < next_) {
            c_.fail("record #%llu arrived after record #%lld", static_cast<unsigned long long>(seq),
                    static_cast<long long>(next_) - 1);
            return false;
        }
        gap(seq - next_);
        next_ = seq + 1;
        markerSeen_ = false;
        delivered_ += 1;
        return true;
    }

    void marker() {
        markers_ += 1;
        markerSeen_ = true;
    }

    // Records after the last one received were lost too.
    void finish(std::uint64_t total) {
        if (next_ < total) {
            gap(total - next_);
        }
        c_.delivered = delivered_;
        c_.lost = lost_;
        c_.unaccounted = unaccounted_;
        c_.markers = markers_;
    }

  private:
    void gap(std::uint64_t n) {
        lost_ += n;
        if (!markerSeen_) {
            unaccounted_ += n;
        }
    }

    Control& c_;
    std::uint64_t next_ = 0;
    bool markerSeen_ = false;
    std::uint64_t delivered_ = 0;
    std::uint64_t lost_ = 0;
    std::uint64_t unaccounted_ = 0;
    std::uint64_t markers_ = 0;
};

void produceTraceRing(Control& c, std::uint64_t records, bool retry) {
    std::uint8_t r[kRecord];
    if (!meetAtStart(c)) {
        return;
    }
    c.producerStartNs = nowNs();
    std::uint64_t refused = 0;
    for (std::uint64_t seq = 0; seq < records; ++seq) {
        if ((seq & kFailureCheckMask) == 0 && c.failed.load(std::memory_order_relaxed)) {
            return;
        }
        fillRecord(r, seq);
        while (AddXcpCommand(r, kRecord, kPacketType) == 0) {
            ++refused;
            if (!retry) {
                break;
            }
        }
    }
    c.producerEndNs = nowNs();
    c.sent = records;
    c.refused = refused;
    c.producerDone.store(true, std::memory_order_release);
}

// Takes records as the viewer's capture worker does: one GetXcpCommand per
// entry, bufferSize 0, a 64 KiB buffer; when the ring is empty, polls again at
// once, or after a nap of napMicroseconds when that is not 0. Ends on the
// first empty take that began after the producer finished.
void consumeTraceRing(Control& c, std::uint64_t records, std::uint32_t napMicroseconds) {
    static std::uint8_t buffer[65536];
    SequenceCheck check(c);
    if (!meetAtStart(c)) {
        return;
    }
    const std::int64_t limit = nowNs() + kRunLimitNs;
    std::uint64_t emptyPolls = 0;
    std::uint64_t lockFailures = 0;
    for (std::uint64_t polls = 0;; ++polls) {
        const bool producerDone = c.producerDone.load(std::memory_order_acquire);
        std::uint16_t length = 0xFFFF;  // left as it is when the lock was not taken
        std::uint8_t type = 0;
        std::uint32_t timestamp = 0;
        const int r = GetXcpCommand(0, buffer, &length, &type, &timestamp);
        if (r > 0) {
            if (!check.record(buffer, length, type)) {
                return;
            }
        } else if (r < 0) {
            check.marker();
        } else if (length == 0) {
            emptyPolls += 1;
            if (producerDone) {
                break;
            }
            if (napMicroseconds != 0) {
                usleep(napMicroseconds);
            }
        } else {
            lockFailures += 1;
        }
        if ((polls & kFailureCheckMask) == 0) {
            if (c.failed.load(std::memory_order_relaxed)) {
                return;
            }
            if (nowNs() > limit) {
                c.fail("the consumer ran out of time");
                return;
            }
        }
    }
    c.consumerEndNs = nowNs();
    c.emptyPolls = emptyPolls;
    c.lockFailures = lockFailures;
    check.finish(records);
}

std::string uniqueName(const char* prefix) {
    return prefix + std::to_string(getpid());
}

// A POSIX queue of the given capacity; when the system refuses that many
// messages, one of the largest capacity it allows.
mqd_t createPosixQueue(const std::string& name, std::uint32_t& capacity) {
    mq_attr attr{};
    attr.mq_maxmsg = capacity;
    attr.mq_msgsize = kRecord;
    mqd_t q = mq_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600, &attr);
    if (q == static_cast<mqd_t>(-1) && (errno == EINVAL || errno == EMFILE || errno == ENOMEM)) {
        long systemMax = 10;
        std::ifstream("/proc/sys/fs/mqueue/msg_max") >> systemMax;
        capacity = static_cast<std::uint32_t>(systemMax);
        attr.mq_maxmsg = systemMax;
        q = mq_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600, &attr);
    }
    return q;
}

void producePosix(Control& c, const std::string& name, std::uint64_t records) {
    const mqd_t q = mq_open(name.c_str(), O_WRONLY);
    if (q == static_cast<mqd_t>(-1)) {
        c.fail("mq_open failed in the producer");
    }
    std::uint8_t r[kRecord];
    if (!meetAtStart(c)) {
        return;
    }
    c.producerStartNs = nowNs();
    for (std::uint64_t seq = 0; seq < records; ++seq) {
        fillRecord(r, seq);
        while (mq_send(q, reinterpret_cast<const char*>(r), kRecord, 0) != 0) {
            if (errno != EINTR) {
                c.fail("mq_send failed");
                return;
            }
        }
    }
    c.producerEndNs = nowNs();
    c.sent = records;
}

void consumePosix(Control& c, const std::string& name, std::uint64_t records) {
    const mqd_t q = mq_open(name.c_str(), O_RDONLY);
    if (q == static_cast<mqd_t>(-1)) {
        c.fail("mq_open failed in the consumer");
    }
    SequenceCheck check(c);
    std::uint8_t r[kRecord];
    if (!meetAtStart(c)) {
        return;
    }
    for (std::uint64_t i = 0; i < records; ++i) {
        ssize_t n;
        while ((n = mq_receive(q, reinterpret_cast<char*>(r), kRecord, nullptr)) < 0) {
            if (errno != EINTR) {
                c.fail("mq_receive failed");
                return;
            }
        }
        if (!check.record(r, static_cast<std::size_t>(n))) {
            return;
        }
    }
    c.consumerEndNs = nowNs();
    check.finish(records);
}

void produceBoost(Control& c, const std::string& name, std::uint64_t records) {
    try {
        bip::message_queue q(bip::open_only, name.c_str());
        std::uint8_t r[kRecord];
        if (!meetAtStart(c)) {
            return;
        }
        c.producerStartNs = nowNs();
        for (std::uint64_t seq = 0; seq < records; ++seq) {
            fillRecord(r, seq);
            q.send(r, kRecord, 0);
        }
        c.producerEndNs = nowNs();
        c.sent = records;
    } catch (const std::exception& e) {
        c.fail("%s", e.what());
    }
}

void consumeBoost(Control& c, const std::string& name, std::uint64_t records) {
    try {
        bip::message_queue q(bip::open_only, name.c_str());
        SequenceCheck check(c);
        std::uint8_t r[kRecord];
        if (!meetAtStart(c)) {
            return;
        }
        for (std::uint64_t i = 0; i < records; ++i) {
            bip::message_queue::size_type n = 0;
            unsigned priority = 0;
            q.receive(r, kRecord, n, priority);
            if (!check.record(r, n)) {
                return;
            }
        }
        c.consumerEndNs = nowNs();
        check.finish(records);
    } catch (const std::exception& e) {
        c.fail("%s", e.what());
    }
}

// Forks a child that runs `role` and ends with _exit(): the child shares this
// process's attachment to the trace region but was never counted in it, so it
// must not run the library's detach.
std::uint64_t contextSwitches() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<std::uint64_t>(u.ru_nvcsw + u.ru_nivcsw);
}

void pinToCpu(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
}

template <typename Role>
pid_t spawn(int cpu, std::uint64_t& switches, Role role) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (cpu >= 0) {
            pinToCpu(cpu);
        }
        role();
        switches = contextSwitches();
        _exit(0);
    }
    return pid;
}

// Waits for both children. Children that may be killed are stopped when the
// run takes too long, or soon after one of them failed (the other may wait
// forever on its queue). Children that call the library are never killed: a
// process killed while it waits for the semaphore leaves the semaphore's
// count of waiters raised for good, and every later post on the machine then
// makes a system call; they stop by themselves instead.
bool waitForChildren(const Control& c, pid_t a, pid_t b, bool mayKill) {
    std::int64_t limit = nowNs() + kRunLimitNs + 10'000'000'000;
    bool failureSeen = false;
    int left = (a > 0) + (b > 0);
    bool inTime = true;
    while (left > 0) {
        int status = 0;
        const pid_t done = waitpid(-1, &status, WNOHANG);
        if (done == a || done == b) {
            --left;
            continue;
        }
        if (done < 0 && errno != EINTR) {
            break;
        }
        if (!failureSeen && c.failed.load()) {
            failureSeen = true;
            limit = std::min(limit, nowNs() + 1'000'000'000);
        }
        if (inTime && nowNs() > limit) {
            inTime = false;
            if (mayKill) {
                if (a > 0)
                    kill(a, SIGKILL);
                if (b > 0)
                    kill(b, SIGKILL);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return inTime;
}

}  // namespace

namespace {

// The control block both child processes share, in an anonymous shared
// mapping; nullptr when it cannot be mapped.
Control* mapControl() {
    void* mem =
        mmap(nullptr, sizeof(Control), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return mem == MAP_FAILED ? nullptr : new (mem) Control{};
}

}  // namespace

PipelineResult runPipeline(Transport t, const PipelineSettings& settings) {
    const std::uint64_t records = settings.records;
    PipelineResult result;
    Control* shared = mapControl();
    if (shared == nullptr) {
        result.error = "mmap failed";
        return result;
    }
    Control& c = *shared;

    const std::string posixName = uniqueName("/vantrel-bench-mq-");
    const std::string boostName = uniqueName("vantrel-bench-bmq-");
    std::uint32_t capacity = static_cast<std::uint32_t>(recordsThatFit(kRecord));
    bool prepared = true;
    mqd_t posixQueue = static_cast<mqd_t>(-1);
    switch (t) {
        case Transport::TraceRingDriver:
        case Transport::TraceRingRetry:
        case Transport::TraceRingNapping:
            prepared = restartCapture();
            if (!prepared)
                result.error = "capture could not be switched on";
            break;
        case Transport::PosixMessageQueue:
            posixQueue = createPosixQueue(posixName, capacity);
            prepared = posixQueue != static_cast<mqd_t>(-1);
            if (!prepared)
                result.error = std::string("mq_open: ") + std::strerror(errno);
            break;
        case Transport::BoostMessageQueue:
            try {
                bip::message_queue::remove(boostName.c_str());
                bip::message_queue q(bip::create_only, boostName.c_str(), capacity, kRecord);
            } catch (const std::exception& e) {
                prepared = false;
                result.error = std::string("boost message_queue: ") + e.what();
            }
            break;
    }
    result.queueCapacity = capacity;

    if (prepared) {
        // The consumer is started only when the producer was: each waits for
        // the other before it begins.
        const int producerCpu = settings.pinCpus ? 0 : -1;
        const int consumerCpu = settings.pinCpus ? 1 : -1;
        std::uint64_t& ps = c.producerSwitches;
        std::uint64_t& cs = c.consumerSwitches;
        pid_t producer = -1;
        pid_t consumer = -1;
        switch (t) {
            case Transport::TraceRingDriver:
            case Transport::TraceRingRetry:
            case Transport::TraceRingNapping: {
                const bool retry = t != Transport::TraceRingDriver;
                const std::uint32_t nap =
                    t == Transport::TraceRingNapping ? settings.napMicroseconds : 0;
                producer = spawn(producerCpu, ps, [&] { produceTraceRing(c, records, retry); });
                if (producer > 0) {
                    consumer = spawn(consumerCpu, cs, [&] { consumeTraceRing(c, records, nap); });
                }
                break;
            }
            case Transport::PosixMessageQueue:
                producer = spawn(producerCpu, ps, [&] { producePosix(c, posixName, records); });
                if (producer > 0) {
                    consumer = spawn(consumerCpu, cs, [&] { consumePosix(c, posixName, records); });
                }
                break;
            case Transport::BoostMessageQueue:
                producer = spawn(producerCpu, ps, [&] { produceBoost(c, boostName, records); });
                if (producer > 0) {
                    consumer = spawn(consumerCpu, cs, [&] { consumeBoost(c, boostName, records); });
                }
                break;
        }
        if (producer > 0 && consumer < 0) {
            c.fail("fork failed");  // releases the producer from the start
        }
        const bool ringTransport = usesTraceRing(t);
        const bool inTime = waitForChildren(c, producer, consumer, !ringTransport);
        if (producer < 0 || consumer < 0) {
            result.error = "fork failed";
        } else if (c.failed.load()) {
            result.error = c.error;
        } else if (!inTime) {
            result.error = "the run did not end in time";
        } else if (c.consumerEndNs == 0 || c.producerEndNs == 0) {
            result.error = "a child ended early";
        } else if (c.delivered + c.lost != records) {
            result.error = "delivered and lost records do not add up";
        } else {
            result.ok = true;
        }
    }

    switch (t) {
        case Transport::TraceRingDriver:
        case Transport::TraceRingRetry:
        case Transport::TraceRingNapping:
            ClearBuffer();
            break;
        case Transport::PosixMessageQueue:
            if (posixQueue != static_cast<mqd_t>(-1)) {
                mq_close(posixQueue);
                mq_unlink(posixName.c_str());
            }
            break;
        case Transport::BoostMessageQueue:
            bip::message_queue::remove(boostName.c_str());
            break;
    }

    result.sent = c.sent;
    result.delivered = c.delivered;
    result.lost = c.lost;
    result.unaccounted = c.unaccounted;
    result.refused = c.refused;
    result.markers = c.markers;
    result.emptyPolls = c.emptyPolls;
    result.lockFailures = c.lockFailures;
    result.producerSwitches = c.producerSwitches;
    result.consumerSwitches = c.consumerSwitches;
    result.producerSeconds = (c.producerEndNs - c.producerStartNs) / 1e9;
    result.seconds = (c.consumerEndNs - c.producerStartNs) / 1e9;
    c.~Control();
    munmap(shared, sizeof(Control));
    return result;
}

namespace {

timespec deadlineInOneSecond() {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += 1;
    return deadline;
}

void hammerLock(Control& c, sem_t* sem, std::uint64_t operations, bool first, std::int64_t& endNs) {
    if (!meetAtStart(c)) {
        return;
    }
    if (first) {
        c.producerStartNs = nowNs();
    }
    for (std::uint64_t i = 0; i < operations; ++i) {
        const timespec deadline = deadlineInOneSecond();
        if (sem_clockwait(sem, CLOCK_MONOTONIC, &deadline) != 0) {
            c.fail("sem_clockwait failed or timed out");
            return;
        }
        c.lockedCounter += 1;
        sem_post(sem);
    }
    endNs = nowNs();
}

}  // namespace

LockContentionResult runLockContention(const PipelineSettings& settings) {
    LockContentionResult result;
    Control* shared = mapControl();
    if (shared == nullptr) {
        result.error = "mmap failed";
        return result;
    }
    Control& c = *shared;
    // Both children use the handle they inherit; the name goes at once.
    const std::string name = uniqueName("/vantrel-bench-contention-");
    sem_t* sem = sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 1);
    if (sem == SEM_FAILED) {
        result.error = std::string("sem_open: ") + std::strerror(errno);
    } else {
        sem_unlink(name.c_str());
        const std::uint64_t n = settings.records;
        const pid_t a = spawn(settings.pinCpus ? 0 : -1, c.producerSwitches,
                              [&] { hammerLock(c, sem, n, true, c.producerEndNs); });
        pid_t b = -1;
        if (a > 0) {
            b = spawn(settings.pinCpus ? 1 : -1, c.consumerSwitches,
                      [&] { hammerLock(c, sem, n, false, c.consumerEndNs); });
        }
        if (a > 0 && b < 0) {
            c.fail("fork failed");
        }
        const bool inTime = waitForChildren(c, a, b, true);
        if (a < 0 || b < 0) {
            result.error = "fork failed";
        } else if (c.failed.load()) {
            result.error = c.error;
        } else if (!inTime) {
            result.error = "the run did not end in time";
        } else if (c.lockedCounter != 2 * n) {
            result.error = "the lock let both processes in at once";
        } else {
            result.ok = true;
        }
        sem_close(sem);
    }
    result.operations = c.lockedCounter;
    result.seconds = (std::max(c.producerEndNs, c.consumerEndNs) - c.producerStartNs) / 1e9;
    result.switchesA = c.producerSwitches;
    result.switchesB = c.consumerSwitches;
    c.~Control();
    munmap(shared, sizeof(Control));
    return result;
}

RoundTripResult runCacheLineRoundTrip(std::uint64_t roundTrips) {
    RoundTripResult result;
    struct Line {
        alignas(64) std::atomic<std::uint64_t> value{0};
        std::atomic<bool> stop{false};
    };
    void* mem =
        mmap(nullptr, sizeof(Line), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) {
        return result;
    }
    Line& line = *new (mem) Line{};
    std::fflush(nullptr);
    const pid_t echo = fork();
    if (echo == 0) {
        // Answers every odd value with the next even one.
        for (std::uint64_t i = 0; i < roundTrips; ++i) {
            while (line.value.load(std::memory_order_acquire) != 2 * i + 1) {
                if (line.stop.load(std::memory_order_relaxed))
                    _exit(0);
            }
            line.value.store(2 * i + 2, std::memory_order_release);
        }
        _exit(0);
    }
    if (echo > 0) {
        std::vector<std::int64_t> times;
        times.reserve(roundTrips);
        const std::int64_t limit = nowNs() + 30'000'000'000;
        bool inTime = true;
        for (std::uint64_t i = 0; i < roundTrips && inTime; ++i) {
            const std::int64_t start = nowNs();
            line.value.store(2 * i + 1, std::memory_order_release);
            while (line.value.load(std::memory_order_acquire) != 2 * i + 2) {
            }
            const std::int64_t end = nowNs();
            times.push_back(end - start);
            inTime = end < limit;
        }
        line.stop.store(true);
        waitpid(echo, nullptr, 0);
        if (inTime && !times.empty()) {
            std::sort(times.begin(), times.end());
            result.ok = true;
            result.medianNs = static_cast<double>(times[times.size() / 2]);
            result.p99Ns = static_cast<double>(times[times.size() * 99 / 100]);
        }
    }
    line.~Line();
    munmap(mem, sizeof(Line));
    return result;
}

}  // namespace vantrel_bench
