// Prints the figures of the trace buffer: the uncontended append and take
// beside the floor of one locked call (Google Benchmark, medians of the
// repetitions), then the throughput of one producer process feeding one
// consumer process through the trace ring, a Boost message_queue and a POSIX
// message queue, with the figures that explain it, and last how the figures
// compare with their goals.
//
// Own options, before or among Google Benchmark's:
//   --records=N      records per producer-to-consumer run (default 1000000)
//   --rounds=N       runs of each transport, interleaved (default 5)
//   --nap-us=N       how long the napping consumer sleeps after an empty take
//                    (default 50)
//   --pin            producer on CPU 0, consumer on CPU 1
//   --skip-micro     leave out the uncontended benchmarks
//   --skip-pipeline  leave out the producer-to-consumer runs
//
// Uses the machine's own region "vantrel-mem-map-file" and lock: no viewer,
// driver or test may use the library at the same time (the program names
// those it sees), and the ring is emptied at the end. Like every process that
// loads the library, this one needs 3 seconds to end.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pipeline.h"
#include "trace_ring.h"
#include "vantrel.h"

namespace {

using vantrel_bench::PipelineResult;
using vantrel_bench::Transport;

struct Options {
    vantrel_bench::PipelineSettings pipelineSettings;
    int rounds = 5;
    bool micro = true;
    bool pipeline = true;
};

// Takes this program's own options out of argv, leaving Google Benchmark's.
bool parseOptions(int& argc, char** argv, Options& o) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        char* end = nullptr;
        if (std::strncmp(a, "--records=", 10) == 0) {
            o.pipelineSettings.records = std::strtoull(a + 10, &end, 10);
            if (*end != '\0' || o.pipelineSettings.records == 0)
                return false;
        } else if (std::strncmp(a, "--rounds=", 9) == 0) {
            o.rounds = static_cast<int>(std::strtol(a + 9, &end, 10));
            if (*end != '\0' || o.rounds <= 0)
                return false;
        } else if (std::strncmp(a, "--nap-us=", 9) == 0) {
            o.pipelineSettings.napMicroseconds =
                static_cast<std::uint32_t>(std::strtoul(a + 9, &end, 10));
            if (*end != '\0')
                return false;
        } else if (std::strcmp(a, "--pin") == 0) {
            o.pipelineSettings.pinCpus = true;
        } else if (std::strcmp(a, "--skip-micro") == 0) {
            o.micro = false;
        } else if (std::strcmp(a, "--skip-pipeline") == 0) {
            o.pipeline = false;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return true;
}

// The console report, keeping the median real time of every benchmark.
class MedianCollector : public benchmark::ConsoleReporter {
  public:
    MedianCollector() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty())
                name += "/" + r.run_name.args;
            if (r.error_occurred) {
                failed_.push_back(name + ": " + r.error_message);
            } else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                medians_[name] = r.GetAdjustedRealTime();
            } else if (r.run_type == Run::RT_Iteration && r.repetitions <= 1) {
                medians_[name] = r.GetAdjustedRealTime();
            }
        }
    }

    std::optional<double> median(const std::string& name) const {
        const auto it = medians_.find(name);
        if (it == medians_.end())
            return std::nullopt;
        return it->second;
    }
    const std::vector<std::string>& failed() const { return failed_; }

  private:
    std::map<std::string, double> medians_;
    std::vector<std::string> failed_;
};

// The count of waiters that glibc keeps in the library's named semaphore (on
// 64-bit glibc: the upper half of the first 8 bytes of its 32-byte file). It
// is 0 whenever nobody waits; a process killed while it waited leaves it
// raised for good, and then every sem_post on the machine makes a futex call.
std::optional<std::uint32_t> recordedLockWaiters() {
#if defined(__GLIBC__) && defined(__LP64__)
    std::ifstream f("/dev/shm/sem.vantrel-mutex", std::ios::binary);
    unsigned char bytes[32];
    if (!f.read(reinterpret_cast<char*>(bytes), sizeof bytes))
        return std::nullopt;
    std::uint64_t data = 0;
    std::memcpy(&data, bytes, sizeof data);
    return static_cast<std::uint32_t>(data >> 32);
#else
    return std::nullopt;
#endif
}

void reportLockWaiters(const char* when) {
    const auto waiters = recordedLockWaiters();
    if (!waiters)
        return;
    std::printf("waiters recorded in /vantrel-mutex %s: %u%s\n", when, *waiters,
                *waiters == 0 ? ""
                              : "  WARNING: left by a process killed while waiting; every "
                                "unlock on the machine now makes a system call");
}

// Other processes that have the machine's trace region mapped: they and this
// program disturb each other's figures and results.
std::vector<std::string> otherRegionUsers() {
    std::vector<std::string> users;
    const std::string self = std::to_string(getpid());
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return users;
    while (const dirent* e = readdir(proc)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9' || self == e->d_name)
            continue;
        std::ifstream maps(std::string("/proc/") + e->d_name + "/maps");
        std::string line;
        while (std::getline(maps, line)) {
            if (line.find("/dev/shm/vantrel-mem-map-file") != std::string::npos) {
                std::ifstream comm(std::string("/proc/") + e->d_name + "/comm");
                std::string name;
                std::getline(comm, name);
                users.push_back(std::string(e->d_name) + " " + name);
                break;
            }
        }
    }
    closedir(proc);
    return users;
}

void warnAboutOtherRegionUsers(const char* when) {
    const std::vector<std::string> users = otherRegionUsers();
    if (users.empty())
        return;
    std::printf("WARNING %s: other processes use the trace region:", when);
    for (const std::string& u : users)
        std::printf(" [%s]", u.c_str());
    std::printf("\n");
}

double medianOf(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : (v[m - 1] + v[m]) / 2;
}

const char* verdict(bool met) {
    return met ? "met" : "NOT met";
}

void printFigure(const char* label, std::optional<double> ns, std::optional<double> floor) {
    if (!ns)
        return;
    std::printf("  %-44s %8.1f", label, *ns);
    if (floor)
        std::printf("   = %5.2f x floor", *ns / *floor);
    std::printf("\n");
}

void printMicroSummary(const MedianCollector& c) {
    std::printf("\n== Uncontended, one process (medians, ns per call) ==\n");
    for (const std::string& f : c.failed()) {
        std::printf("  FAILED %s\n", f.c_str());
    }
    const auto floor = c.median("BM_FloorLock");
    printFigure("deadline (CLOCK_MONOTONIC + 1 s)", c.median("BM_FloorDeadline"), std::nullopt);
    printFigure("sem_wait + sem_post", c.median("BM_FloorSemaphore"), std::nullopt);
    printFigure("floor: deadline + sem_clockwait + sem_post", floor, std::nullopt);
    printFigure("the floor on /vantrel-mutex itself", c.median("BM_MachineLock"), floor);
    printFigure("AddXcpCommand, 16 bytes", c.median("BM_Append/16"), floor);
    printFigure("AddXcpCommand, 64 bytes", c.median("BM_Append/64"), floor);
    printFigure("GetXcpCommand, 16 bytes", c.median("BM_Take/16"), floor);
    printFigure("GetXcpCommand, 64 bytes", c.median("BM_Take/64"), floor);
    if (!floor)
        return;
    for (const char* name : {"BM_Append/16", "BM_Append/64"}) {
        const auto t = c.median(name);
        if (!t)
            continue;
        std::printf("  goal %s <= 3 x floor: %.2f x -> %s\n", name, *t / *floor,
                    verdict(*t <= 3 * *floor));
    }
}

void printRun(int round, Transport t, const PipelineResult& r) {
    std::printf("  round %d  %-26s ", round, vantrel_bench::transportName(t));
    if (!r.ok) {
        std::printf("FAILED: %s\n", r.error.c_str());
        return;
    }
    std::printf("%10.0f rec/s  delivered %llu/%llu in %.3f s", r.recordsPerSecond(),
                static_cast<unsigned long long>(r.delivered),
                static_cast<unsigned long long>(r.sent), r.seconds);
    if (vantrel_bench::usesTraceRing(t)) {
        std::printf(
            "  refused %llu  markers %llu  lost %llu (no marker: %llu)  empty polls %llu",
            static_cast<unsigned long long>(r.refused), static_cast<unsigned long long>(r.markers),
            static_cast<unsigned long long>(r.lost), static_cast<unsigned long long>(r.unaccounted),
            static_cast<unsigned long long>(r.emptyPolls));
        if (r.lockFailures != 0) {
            std::printf("  lock timeouts %llu", static_cast<unsigned long long>(r.lockFailures));
        }
        std::printf("  producer %.3f s", r.producerSeconds);
    } else {
        std::printf("  capacity %u", r.queueCapacity);
    }
    std::printf("  switches p/c %llu/%llu\n", static_cast<unsigned long long>(r.producerSwitches),
                static_cast<unsigned long long>(r.consumerSwitches));
}

bool runPipelines(const Options& o) {
    const Transport order[] = {Transport::TraceRingDriver, Transport::TraceRingRetry,
                               Transport::TraceRingNapping, Transport::BoostMessageQueue,
                               Transport::PosixMessageQueue};
    const vantrel_bench::PipelineSettings& ps = o.pipelineSettings;
    std::map<Transport, std::vector<double>> rates;
    std::vector<double> lockRates;
    bool allOk = true;

    std::printf("\n== Producer process -> consumer process, %u-byte records, %llu per run ==\n",
                vantrel_bench::kPipelineRecordBytes, static_cast<unsigned long long>(ps.records));
    std::printf(
        "  vantrel consumer: one GetXcpCommand per entry, bufferSize 0, 64 KiB buffer; after an\n"
        "  empty take it polls again at once, or (napping) sleeps %u us. Ring: %d records.\n"
        "  CPUs %s.\n",
        ps.napMicroseconds, vantrel_bench::recordsThatFit(vantrel_bench::kPipelineRecordBytes),
        ps.pinCpus ? "pinned (producer 0, consumer 1)" : "not pinned");
    for (int round = 1; round <= o.rounds; ++round) {
        for (Transport t : order) {
            const PipelineResult r = vantrel_bench::runPipeline(t, ps);
            printRun(round, t, r);
            std::fflush(stdout);
            if (!r.ok) {
                allOk = false;
                continue;
            }
            // Every loss must be a refusal that the ring reported to the
            // producer; a producer that retries loses nothing. Anything else
            // is a lock timeout or another process switching capture off.
            const std::uint64_t reported = t == Transport::TraceRingDriver ? r.refused : 0;
            if (vantrel_bench::usesTraceRing(t) && r.lost != reported) {
                std::printf("    WARNING: lost %llu, but the ring refused only %llu of them\n",
                            static_cast<unsigned long long>(r.lost),
                            static_cast<unsigned long long>(reported));
            }
            rates[t].push_back(r.recordsPerSecond());
        }
        const vantrel_bench::LockContentionResult lc = vantrel_bench::runLockContention(ps);
        if (lc.ok) {
            std::printf(
                "  round %d  %-26s %10.0f op/s  (both processes together)"
                "  switches %llu/%llu\n",
                round, "contended lock, no work", lc.operationsPerSecond(),
                static_cast<unsigned long long>(lc.switchesA),
                static_cast<unsigned long long>(lc.switchesB));
            lockRates.push_back(lc.operationsPerSecond());
        } else {
            std::printf("  round %d  %-26s FAILED: %s\n", round, "contended lock, no work",
                        lc.error.c_str());
            allOk = false;
        }
    }
    const vantrel_bench::RoundTripResult trip = vantrel_bench::runCacheLineRoundTrip(200'000);

    std::printf("\n== Throughput, median of %d runs (records delivered per second) ==\n", o.rounds);
    for (Transport t : order) {
        std::printf("  %-26s %12.0f\n", vantrel_bench::transportName(t), medianOf(rates[t]));
    }
    std::printf("  %-26s %12.0f lock + unlock per second\n", "contended lock, no work",
                medianOf(lockRates));
    if (trip.ok) {
        std::printf("  cache-line round trip between two processes: median %.0f ns, 99%% %.0f ns\n",
                    trip.medianNs, trip.p99Ns);
    }
    const double boost = medianOf(rates[Transport::BoostMessageQueue]);
    const double posix = medianOf(rates[Transport::PosixMessageQueue]);
    for (Transport t :
         {Transport::TraceRingDriver, Transport::TraceRingRetry, Transport::TraceRingNapping}) {
        const double v = medianOf(rates[t]);
        if (boost <= 0 || posix <= 0 || v <= 0)
            continue;
        std::printf(
            "  %-26s vantrel/boost %5.2f (goal >= 1: %s)  vantrel/posix-mq %5.2f "
            "(goal >= 5: %s)\n",
            vantrel_bench::transportName(t), v / boost, verdict(v >= boost), v / posix,
            verdict(v >= 5 * posix));
    }
    return allOk;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--records=N] [--rounds=N] [--skip-micro] "
                     "[--skip-pipeline] [benchmark options]\n",
                     argv[0]);
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    // Other work on the machine spoils every figure below: show the load.
    if (FILE* f = std::fopen("/proc/loadavg", "re")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, f) != nullptr) {
            std::printf("load average at start: %s", line);
        }
        std::fclose(f);
    }
    warnAboutOtherRegionUsers("at start");
    reportLockWaiters("at start");
    bool ok = true;
    MedianCollector collector;
    if (options.micro) {
        benchmark::RunSpecifiedBenchmarks(&collector);
        ok = collector.failed().empty();
    }
    if (options.pipeline) {
        ok = runPipelines(options) && ok;
    }
    if (options.micro) {
        printMicroSummary(collector);
    }
    warnAboutOtherRegionUsers("at end");
    reportLockWaiters("at end");
    ClearBuffer();
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
