/*
 * Reads CLOCK_MONOTONIC as nanoseconds, returning -1 when clock_gettime fails.
 */
#include "clock.h"

#include <ctime>

namespace vantrel {

std::int64_t clockNs() {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace vantrel
