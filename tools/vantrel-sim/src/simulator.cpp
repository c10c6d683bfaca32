#include "simulator.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "daq_stream.h"
#include "session.h"

namespace vantrel_sim {

namespace {

using Clock = std::chrono::steady_clock;

// Pause between scripted steps in paced runs, so that commands and their
// answers get the distinct timestamps of a real bus.
constexpr auto kStepGap = std::chrono::milliseconds(1);
// Longest single sleep, so a stop request is seen promptly at any rate.
constexpr auto kSleepSlice = std::chrono::milliseconds(50);
// A DAQ schedule that has fallen this far behind (the library waits up to a
// second for its lock) is moved on instead of being caught up in a burst.
constexpr auto kMaxLag = std::chrono::milliseconds(250);

// Sleeps until `deadline`; false when `stop` was set first.
bool sleepUntil(Clock::time_point deadline, const std::atomic<bool>& stop) {
    for (;;) {
        if (stop.load(std::memory_order_relaxed)) {
            return false;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            return true;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, kSleepSlice));
    }
}

// When packet k of a run at `rate` packets a second is due, from the start.
Clock::duration dueAfter(std::uint64_t k, std::uint32_t rate) {
    using std::chrono::nanoseconds;
    using std::chrono::seconds;
    return std::chrono::duration_cast<Clock::duration>(
        seconds(k / rate) + nanoseconds((k % rate) * 1'000'000'000ULL / rate));
}

class Player {
  public:
    Player(TraceSink& sink, bool paced) : sink_(sink), paced_(paced) {}

    void send(const Step& step) {
        ++stats_.sent;
        if (!sink_.send(step)) {
            ++stats_.refused;
        }
    }

    void play(const std::vector<Step>& steps, const std::atomic<bool>& stop) {
        for (const Step& step : steps) {
            send(step);
            if (paced_) {
                // A stop request only shortens the pause: the script runs to its end.
                sleepUntil(Clock::now() + kStepGap, stop);
            }
        }
    }

    RunStats stats() const { return stats_; }

  private:
    TraceSink& sink_;
    bool paced_;
    RunStats stats_;
};

std::vector<Session> sessionsFor(const Options& options) {
    std::vector<Session> sessions;
    if (options.protocols != Protocols::Ccp) {
        sessions.push_back(xcpSession(options.byteOrder));
    }
    if (options.protocols != Protocols::Xcp) {
        sessions.push_back(ccpSession(options.byteOrder));
    }
    return sessions;
}

}  // namespace

RunStats runSimulation(const Options& options, TraceSink& sink, const std::atomic<bool>& stop) {
    const std::vector<Session> sessions = sessionsFor(options);
    std::vector<DaqStream> streams;
    for (const Session& s : sessions) {
        streams.emplace_back(s.daq);
    }

    if (options.capture) {
        sink.switchCaptureOn();
    }
    Player player(sink, !options.burst.has_value());
    for (const Session& s : sessions) {
        player.play(s.setup, stop);
    }

    const auto daqStart = Clock::now();
    // The sessions take turns, one DAQ packet each.
    auto stream = [&streams](std::uint64_t k) -> DaqStream& { return streams[k % streams.size()]; };
    if (options.burst) {
        for (std::uint64_t k = 0; k < *options.burst && !stop.load(std::memory_order_relaxed);
             ++k) {
            player.send(stream(k).next());
        }
    } else {
        const std::uint64_t total = std::uint64_t{options.rate} * options.durationSeconds;
        auto start = daqStart;
        for (std::uint64_t k = 0; options.durationSeconds == 0 || k < total; ++k) {
            const auto due = start + dueAfter(k, options.rate);
            if (!sleepUntil(due, stop)) {
                break;
            }
            player.send(stream(k).next());
            const auto lag = Clock::now() - due;
            if (lag > kMaxLag) {
                start += lag;
            }
        }
    }

    const auto daqEnd = Clock::now();

    for (const Session& s : sessions) {
        player.play(s.teardown, stop);
    }
    RunStats stats = player.stats();
    for (const DaqStream& d : streams) {
        stats.daqPackets += d.packetsMade();
    }
    stats.daqTime = std::chrono::duration_cast<std::chrono::nanoseconds>(daqEnd - daqStart);
    return stats;
}

}  // namespace vantrel_sim
