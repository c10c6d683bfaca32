// The millisecond clock that stamps records. All processes read the same
// monotonic clock, so timestamps of different producers are comparable.
#pragma once

#include <cstdint>

namespace vantrel {

// Monotonic clock in nanoseconds; -1 if the clock cannot be read.
std::int64_t clockNs();

// Monotonic clock in milliseconds (truncated); 0 if the clock cannot be read.
inline std::int64_t clockMs() {
    const std::int64_t ns = clockNs();
    return ns < 0 ? 0 : ns / 1'000'000;
}

// A stored timestamp (the clock's low 32 bits) as milliseconds since the time
// base: an unsigned 32-bit difference, right across the clock's 32-bit wrap.
inline std::uint32_t sinceTimeBase(std::uint32_t stored, std::int64_t timeBase) {
    return stored - static_cast<std::uint32_t>(timeBase);
}

}  // namespace vantrel
