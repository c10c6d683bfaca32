// What the benchmarks need to know of the shared ring to keep every append
// stored: its size and the room rule of an append. Both are part of the
// region's layout that every peer shares.
#pragma once

#include <cstdint>

namespace vantrel_bench {

inline constexpr std::int32_t kRingBytes = 262144 - 28;  // region minus its header
inline constexpr std::int32_t kRecordHeadBytes = 7;      // timestamp, length, type

// How many records of n payload bytes an empty ring stores before it refuses
// one: an append needs n + 8 < free bytes, and each record takes n + 7.
inline constexpr std::int32_t recordsThatFit(std::int32_t n) {
    const std::int32_t size = n + kRecordHeadBytes;
    std::int32_t count = 0;
    for (std::int32_t free = kRingBytes; n + 8 < free; free -= size) {
        ++count;
    }
    return count;
}

static_assert(recordsThatFit(39) == 5698);

// Record type and first byte of the benchmark's packets: an XCP positive
// response from the ECU, which the command class (on after ClearBuffer)
// captures.
inline constexpr std::uint8_t kPacketType = 0;
inline constexpr std::uint8_t kPacketPid = 0xFF;

// Empties the ring and switches capture on for the command class. False when
// either step did not happen (lock not taken, or another process switched
// capture on in between).
bool restartCapture();

}  // namespace vantrel_bench
