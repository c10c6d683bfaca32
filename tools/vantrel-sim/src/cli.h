// The whole program apart from the trace buffer binding and the signals:
// parses the command line, plays the sessions into the sink and reports.
#pragma once

#include <atomic>
#include <ostream>
#include <span>
#include <string_view>

#include "trace_sink.h"

namespace vantrel_sim {

// `args` are the arguments after the program name. Returns the exit status:
// 0, or kExitUsage after a one-line error on `err` for a bad command line.
int runCli(std::span<const std::string_view> args, TraceSink& sink, const std::atomic<bool>& stop,
           std::ostream& out, std::ostream& err);

}  // namespace vantrel_sim
