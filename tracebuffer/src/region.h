// Layout of the shared trace region. Every process on the machine that loads
// the library maps this region, so every offset and width here is a contract
// with peers built from other versions: the static_asserts below keep it.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace vantrel {

inline constexpr std::size_t kRegionSize = 262144;  // 0x40000
inline constexpr std::size_t kHeaderSize = 28;
inline constexpr std::int32_t kRingSize = static_cast<std::int32_t>(kRegionSize - kHeaderSize);

inline constexpr const char* kRegionName = "vantrel-mem-map-file";
inline constexpr const char* kLockName = "/vantrel-mutex";

// Head of a trace record: timestamp (4, LE), length (2, LE), record type (1).
inline constexpr std::int32_t kRecordHead = 7;
// Overflow marker: timestamp (4, LE) and a length of 0 (2); no type byte.
inline constexpr std::int32_t kMarkerSize = 6;

// The header, in the machine's native byte order.
struct RegionHeader {
    std::uint8_t captureOn;
    std::uint8_t captureCommands;
    std::uint8_t captureDaq;
    std::uint8_t captureStim;
    std::int32_t recordCount;  // unread entries (records and markers)
    std::int32_t readPos;      // ring position of the oldest unread entry
    std::int32_t writePos;     // ring position of the next byte written
    std::int32_t freeBytes;    // ring bytes not held by unread entries
    // Bytes 20 to 23 as one native 32-bit word, so that the lock holder can be
    // taken over with a single compare-and-swap:
    //   byte 20       overflowMarked (0 or 1)
    //   bytes 21..23  a 24-bit field:
    //                 bits 0..21  process id of the current lock holder, 0 when
    //                             none (Linux process ids fit in 22 bits,
    //                             PID_MAX_LIMIT);
    //                 bit 22      the holder took the lock over from a holder
    //                             that died, without taking the semaphore;
    //                 bit 23      a run of refusals began with no room for its
    //                             overflow marker, which the next stored
    //                             record then writes first.
    // Peers that predate these fields never touch bytes 21..23.
    std::uint32_t markAndHolder;
    std::int32_t attachCount;  // processes attached to the region
};

static_assert(sizeof(RegionHeader) == kHeaderSize);
static_assert(offsetof(RegionHeader, captureOn) == 0);
static_assert(offsetof(RegionHeader, captureCommands) == 1);
static_assert(offsetof(RegionHeader, captureDaq) == 2);
static_assert(offsetof(RegionHeader, captureStim) == 3);
static_assert(offsetof(RegionHeader, recordCount) == 4);
static_assert(offsetof(RegionHeader, readPos) == 8);
static_assert(offsetof(RegionHeader, writePos) == 12);
static_assert(offsetof(RegionHeader, freeBytes) == 16);
static_assert(offsetof(RegionHeader, markAndHolder) == 20);
static_assert(offsetof(RegionHeader, attachCount) == 24);

// Where byte 20 (overflowMarked) sits inside the native word at offset 20.
inline constexpr int kMarkShift = std::endian::native == std::endian::little ? 0 : 24;
inline constexpr int kHolderShift = std::endian::native == std::endian::little ? 8 : 0;
inline constexpr std::uint32_t kMarkMask = 0xFFu << kMarkShift;
inline constexpr std::uint32_t kHolderMask = 0x3FFFFFu << kHolderShift;
inline constexpr std::uint32_t kTakeoverBit = 0x400000u << kHolderShift;
inline constexpr std::uint32_t kMarkerOwedBit = 0x800000u << kHolderShift;

inline std::atomic_ref<std::uint32_t> markAndHolderWord(RegionHeader& h) {
    return std::atomic_ref<std::uint32_t>(h.markAndHolder);
}

inline bool overflowMarked(RegionHeader& h) {
    return (markAndHolderWord(h).load(std::memory_order_relaxed) & kMarkMask) != 0;
}

// Only the lock holder writes the mark; the holder half of the word is
// preserved (other processes may read it at any time).
inline void setOverflowMarked(RegionHeader& h, bool marked) {
    auto word = markAndHolderWord(h);
    const std::uint32_t old = word.load(std::memory_order_relaxed);
    const std::uint32_t next = (old & ~kMarkMask) | (marked ? 1u << kMarkShift : 0u);
    if (next != old) {
        word.store(next, std::memory_order_relaxed);
    }
}

inline bool markerOwed(RegionHeader& h) {
    return (markAndHolderWord(h).load(std::memory_order_relaxed) & kMarkerOwedBit) != 0;
}

inline void setMarkerOwed(RegionHeader& h, bool owed) {
    auto word = markAndHolderWord(h);
    const std::uint32_t old = word.load(std::memory_order_relaxed);
    const std::uint32_t next = owed ? old | kMarkerOwedBit : old & ~kMarkerOwedBit;
    if (next != old) {
        word.store(next, std::memory_order_relaxed);
    }
}

// The capture bytes are read and written without the lock by every process.
inline std::uint8_t loadRelaxed(std::uint8_t& b) {
    return std::atomic_ref<std::uint8_t>(b).load(std::memory_order_relaxed);
}
inline void storeRelaxed(std::uint8_t& b, std::uint8_t v) {
    std::atomic_ref<std::uint8_t>(b).store(v, std::memory_order_relaxed);
}

// The whole region: header followed by the ring.
struct Region {
    RegionHeader header;
    std::uint8_t ring[kRingSize];
};
static_assert(sizeof(Region) == kRegionSize);
static_assert(offsetof(Region, ring) == kHeaderSize);

// The header of a newly created region (the ring is all zero).
void initialiseHeader(RegionHeader& h);

}  // namespace vantrel
