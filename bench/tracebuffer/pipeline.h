// One producer process feeding one consumer process with 39-byte records,
// through the shared trace ring and, for comparison, through a POSIX message
// queue and a Boost.Interprocess message_queue.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel_bench {

inline constexpr std::uint16_t kPipelineRecordBytes = 39;

enum class Transport {
    // AddXcpCommand as a protocol driver calls it: a refused packet is lost.
    TraceRingDriver,
    // AddXcpCommand called again until a refused packet is stored, so that
    // nothing is lost (what a blocking queue gives).
    TraceRingRetry,
    // As TraceRingRetry, but the consumer naps after a take that found the
    // ring empty instead of polling again at once, so that records gather
    // while it sleeps (what a blocking queue's consumer does).
    TraceRingNapping,
    BoostMessageQueue,
    PosixMessageQueue,
};

const char* transportName(Transport t);
bool usesTraceRing(Transport t);

struct PipelineSettings {
    std::uint64_t records = 1'000'000;
    // How long the consumer of TraceRingNapping sleeps after an empty take.
    std::uint32_t napMicroseconds = 50;
    // Producer on CPU 0, consumer on CPU 1.
    bool pinCpus = false;
};

struct PipelineResult {
    bool ok = false;
    std::string error;                // why the run is not valid, when !ok
    std::uint64_t sent = 0;           // records the producer handed over
    std::uint64_t delivered = 0;      // records the consumer received intact
    std::uint64_t lost = 0;           // gaps in the sequence numbers seen
    std::uint64_t unaccounted = 0;    // lost records with no overflow marker before them
    std::uint64_t refused = 0;        // AddXcpCommand results of 0 (retries included)
    std::uint64_t markers = 0;        // overflow markers taken
    std::uint64_t emptyPolls = 0;     // takes that found the ring empty
    std::uint64_t lockFailures = 0;   // takes that did not get the lock
    double producerSeconds = 0;       // producer: first send to last send returned
    double seconds = 0;               // producer's first send to consumer's last receipt
    std::uint32_t queueCapacity = 0;  // messages (queues) or records (ring)
    // Context switches (voluntary + forced) of each side: a side that waits
    // in the kernel for a lock, a queue or a wake-up shows them.
    std::uint64_t producerSwitches = 0;
    std::uint64_t consumerSwitches = 0;

    double recordsPerSecond() const { return seconds > 0 ? delivered / seconds : 0; }
};

// Two processes that take and release one private named semaphore as the
// library's lock does (deadline, timed wait, post), doing nothing inside but
// raise a counter in shared memory: how many locked operations per second two
// processes get out of such a lock when both call it all the time.
struct LockContentionResult {
    bool ok = false;
    std::string error;
    std::uint64_t operations = 0;  // both processes together
    double seconds = 0;
    std::uint64_t switchesA = 0;
    std::uint64_t switchesB = 0;

    double operationsPerSecond() const { return seconds > 0 ? operations / seconds : 0; }
};

LockContentionResult runLockContention(const PipelineSettings& settings);

// Median time for a value written by one process to reach another process
// and an answer to come back, through one cache line of shared memory: what
// every hand-over of the lock, the ring's header or a record costs between
// two processes on this machine.
struct RoundTripResult {
    bool ok = false;
    double medianNs = 0;
    double p99Ns = 0;
};

RoundTripResult runCacheLineRoundTrip(std::uint64_t roundTrips);

// Runs one producer and one consumer process, each forked from this one, and
// waits for both. The trace ring is emptied and capture switched on first.
PipelineResult runPipeline(Transport t, const PipelineSettings& settings);

}  // namespace vantrel_bench
