// The millisecond clock that stamps records. All processes read the same
// monotonic clock, so timestamps of different producers are comparable.
#pragma once

#include <cstdint>

namespace vantrel {

// Monotonic clock in milliseconds (truncated); 0 if the clock cannot be read.
std::int64_t clockMs();

}  // namespace vantrel
