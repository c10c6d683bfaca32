// Brings a ring to an exact amount of free space with real appends.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ring.h"

namespace vantrel::testing {

inline void fillUntilFree(Region& region, std::int32_t target) {
    Ring ring(region);
    static const std::vector<std::uint8_t> p(65535, 0x3C);
    while (region.header.freeBytes - target >= kRecordHead + 1) {
        const std::int32_t n = std::min(65535, region.header.freeBytes - target - kRecordHead);
        ASSERT_EQ(AppendResult::Stored, ring.append(3, 1, p.data(), static_cast<std::uint16_t>(n)));
    }
    ASSERT_EQ(target, region.header.freeBytes);
}

}  // namespace vantrel::testing
