#include "ring_check.h"

#include "ring.h"

namespace vantrel {

bool ringIsConsistent(const RegionHeader& h, const std::uint8_t* ring) {
    if (h.recordCount < 0 || h.readPos < 0 || h.readPos >= kRingSize || h.writePos < 0 ||
        h.writePos >= kRingSize || h.freeBytes < 0 || h.freeBytes > kRingSize) {
        return false;
    }
    const std::int32_t used = kRingSize - h.freeBytes;
    std::int32_t pos = h.readPos;
    std::int32_t walked = 0;
    // Each entry takes at least 6 bytes, so the walk ends within used / 6 steps
    // whatever recordCount claims.
    for (std::int32_t i = 0; i < h.recordCount; ++i) {
        if (used - walked < kMarkerSize) {
            return false;
        }
        const std::uint32_t length = ring[advance(pos, 4)] | ring[advance(pos, 5)] << 8;
        const std::int32_t size =
            length == 0 ? kMarkerSize : kRecordHead + static_cast<std::int32_t>(length);
        if (size > used - walked) {
            return false;
        }
        walked += size;
        pos = advance(pos, size);
    }
    return walked == used && pos == h.writePos;
}

void resetRingWithMarker(RegionHeader& h, std::uint8_t* ring, std::uint32_t timestamp) {
    // Same order as an append: the marker's bytes, then the header fields, so
    // a taker killed here leaves a ring that the next taker repairs again.
    Ring r(h, ring);
    std::uint8_t marker[kMarkerSize];
    putHead(marker, timestamp, 0);
    r.copyIn(0, marker, kMarkerSize);
    h.readPos = 0;
    h.writePos = kMarkerSize;
    h.recordCount = 1;
    h.freeBytes = kRingSize - kMarkerSize;
    setMarkerOwed(h, false);
    setOverflowMarked(h, true);
}

bool repairRingIfNeeded(RegionHeader& h, std::uint8_t* ring, std::uint32_t timestamp) {
    if (ringIsConsistent(h, ring)) {
        return false;
    }
    resetRingWithMarker(h, ring, timestamp);
    return true;
}

}  // namespace vantrel
