// Consistency check and repair of a ring whose last lock holder died.
#pragma once

#include <cstdint>

#include "region.h"

namespace vantrel {

// True when the header describes the ring exactly: positions in range, and
// walking recordCount entries from readPos accounts for kRingSize - freeBytes
// bytes and ends at writePos.
bool ringIsConsistent(const RegionHeader& h, const std::uint8_t* ring);

// Empties the ring as ClearBuffer does, but keeps the capture switch and
// classes, and leaves one overflow marker with the given timestamp so that
// the reader sees that entries were lost here.
void resetRingWithMarker(RegionHeader& h, std::uint8_t* ring, std::uint32_t timestamp);

// Checks the ring and resets it when it is not consistent; returns whether it
// was reset.
bool repairRingIfNeeded(RegionHeader& h, std::uint8_t* ring, std::uint32_t timestamp);

}  // namespace vantrel
