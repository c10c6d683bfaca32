#include "clock.h"

#include <ctime>

namespace vantrel {

std::int64_t clockMs() {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
        return 0;
    }
    const std::int64_t ns = static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    return ns / 1'000'000;
}

}  // namespace vantrel
