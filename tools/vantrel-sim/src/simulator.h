// Plays the chosen sessions into a trace sink: every set-up script, then the
// DAQ traffic (paced, or as a burst), then every tear-down script.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "options.h"
#include "trace_sink.h"

namespace vantrel_sim {

struct RunStats {
    std::uint64_t sent = 0;              // records handed to the sink
    std::uint64_t refused = 0;           // of those, refused by the full ring
    std::uint64_t daqPackets = 0;        // DAQ packets among the records sent
    std::chrono::nanoseconds daqTime{};  // from the first DAQ packet to the end of the last
};

// Runs until the DAQ traffic is done (--duration, --burst) or `stop` is set,
// then tears the sessions down; a stop request ends only the DAQ traffic, so
// every session still stops DAQ and disconnects.
RunStats runSimulation(const Options& options, TraceSink& sink, const std::atomic<bool>& stop);

}  // namespace vantrel_sim
