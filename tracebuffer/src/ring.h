// The ring mechanism: appending and taking trace records over a header and a
// ring of kRingSize bytes. It knows nothing of shared memory or locks: the
// caller holds the lock, and tests run it on a plain memory block.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "region.h"

namespace vantrel {

enum class AppendResult { Stored, Refused };

// What a take found at the read position.
enum class TakeKind { Empty, Marker, Record };

struct TakenEntry {
    TakeKind kind = TakeKind::Empty;
    std::uint32_t timestamp = 0;
    std::uint16_t length = 0;  // full payload length, even when not all was copied
    std::uint8_t type = 0;
    std::int32_t countBefore = 0;  // recordCount before the take
};

// Ring position pos advanced by n bytes (0 <= n <= one ring length).
inline std::int32_t advance(std::int32_t pos, std::int32_t n) {
    const std::int32_t next = pos + n;
    return next >= kRingSize ? next - kRingSize : next;
}

// Writes an entry's first 6 bytes: timestamp and payload length, each lowest
// byte first (a length of 0 makes it an overflow marker).
inline void putHead(std::uint8_t* head, std::uint32_t timestamp, std::uint16_t length) {
    head[0] = static_cast<std::uint8_t>(timestamp);
    head[1] = static_cast<std::uint8_t>(timestamp >> 8);
    head[2] = static_cast<std::uint8_t>(timestamp >> 16);
    head[3] = static_cast<std::uint8_t>(timestamp >> 24);
    head[4] = static_cast<std::uint8_t>(length);
    head[5] = static_cast<std::uint8_t>(length >> 8);
}

// A gate is asked before each step of an update that changes the shared
// state; answering false stops the update there. Production code passes
// NoCut, which the compiler removes; tests cut updates at every step to show
// what a process killed at that point leaves behind.
struct NoCut {
    constexpr bool operator()() const { return true; }
};

class Ring {
  public:
    Ring(RegionHeader& header, std::uint8_t* ring) : header_(header), ring_(ring) {}
    explicit Ring(Region& region) : Ring(region.header, region.ring) {}

    // Stores a record of n (1 to 65,535) payload bytes, or refuses it and
    // leaves one overflow marker for a run of refusals.
    AppendResult append(std::uint32_t timestamp, std::uint8_t type, const std::uint8_t* payload,
                        std::uint16_t n) {
        return append(NoCut{}, timestamp, type, payload, n);
    }

    // Removes the oldest entry. Copies at most room payload bytes to out; the
    // rest of a longer payload is consumed so that the next take starts on
    // the next entry.
    TakenEntry take(std::uint8_t* out, std::uint32_t room) { return take(NoCut{}, out, room); }

    template <typename Gate>
    AppendResult append(Gate&& gate, std::uint32_t timestamp, std::uint8_t type,
                        const std::uint8_t* payload, std::uint16_t n);
    template <typename Gate>
    TakenEntry take(Gate&& gate, std::uint8_t* out, std::uint32_t room);

    // Copy between the ring and a flat buffer at a ring position, in at most
    // two pieces split at the ring's end; return the position after the
    // copied bytes.
    std::int32_t copyIn(std::int32_t pos, const std::uint8_t* src, std::int32_t n) {
        const std::int32_t first = std::min(n, kRingSize - pos);
        std::memcpy(ring_ + pos, src, static_cast<std::size_t>(first));
        std::memcpy(ring_, src + first, static_cast<std::size_t>(n - first));
        return advance(pos, n);
    }
    std::int32_t copyOut(std::int32_t pos, std::uint8_t* dst, std::int32_t n) const {
        const std::int32_t first = std::min(n, kRingSize - pos);
        std::memcpy(dst, ring_ + pos, static_cast<std::size_t>(first));
        std::memcpy(dst + first, ring_, static_cast<std::size_t>(n - first));
        return advance(pos, n);
    }

  private:
    RegionHeader& header_;
    std::uint8_t* ring_;
};

// The entry's bytes are written first and the header fields after them, in
// the order writePos, recordCount, freeBytes. A process killed between any
// two steps leaves either the old state (the new bytes lie in free space) or
// a header that the consistency check rejects; never one that describes a
// half-written record as complete.
//
// A refused append with no room for its marker (5 free bytes or fewer) owes
// the marker: the next append that finds room writes it first, so that every
// lost record is covered by a marker in front of the next stored one.
template <typename Gate>
AppendResult Ring::append(Gate&& gate, std::uint32_t timestamp, std::uint8_t type,
                          const std::uint8_t* payload, std::uint16_t n) {
    RegionHeader& h = header_;
    const std::int32_t size = kRecordHead + n;
    if (size + 1 < h.freeBytes) {
        const bool owed = markerOwed(h);
        // Room for the owed marker as well? Otherwise the marker alone is
        // written and this record still counts as refused.
        const bool storeRecord = !owed || size + 1 + kMarkerSize < h.freeBytes;
        std::uint8_t head[kMarkerSize + kRecordHead];
        std::int32_t headBytes = 0;
        if (owed) {
            putHead(head, timestamp, 0);
            headBytes = kMarkerSize;
        }
        if (storeRecord) {
            putHead(head + headBytes, timestamp, n);
            head[headBytes + 6] = type;
            headBytes += kRecordHead;
        }
        if (!gate())
            return AppendResult::Stored;
        if (storeRecord)
            setOverflowMarked(h, false);
        if (!gate())
            return AppendResult::Stored;
        std::int32_t pos = copyIn(h.writePos, head, headBytes);
        if (!gate())
            return AppendResult::Stored;
        if (storeRecord)
            pos = copyIn(pos, payload, n);
        if (!gate())
            return AppendResult::Stored;
        h.writePos = pos;
        if (!gate())
            return AppendResult::Stored;
        h.recordCount += (owed ? 1 : 0) + (storeRecord ? 1 : 0);
        if (!gate())
            return AppendResult::Stored;
        h.freeBytes -= (owed ? kMarkerSize : 0) + (storeRecord ? size : 0);
        if (owed)
            setMarkerOwed(h, false);
        return storeRecord ? AppendResult::Stored : AppendResult::Refused;
    }
    if (!overflowMarked(h)) {
        if (h.freeBytes > 5) {
            std::uint8_t marker[kMarkerSize];
            putHead(marker, timestamp, 0);
            if (!gate())
                return AppendResult::Refused;
            const std::int32_t pos = copyIn(h.writePos, marker, kMarkerSize);
            if (!gate())
                return AppendResult::Refused;
            h.writePos = pos;
            if (!gate())
                return AppendResult::Refused;
            h.recordCount += 1;
            if (!gate())
                return AppendResult::Refused;
            h.freeBytes -= kMarkerSize;
        } else {
            if (!gate())
                return AppendResult::Refused;
            setMarkerOwed(h, true);
        }
        if (!gate())
            return AppendResult::Refused;
        setOverflowMarked(h, true);
    }
    return AppendResult::Refused;
}

// Reads the entry first, then moves readPos, recordCount and freeBytes in
// that order, for the same reason as append.
template <typename Gate>
TakenEntry Ring::take(Gate&& gate, std::uint8_t* out, std::uint32_t room) {
    RegionHeader& h = header_;
    TakenEntry e;
    if (h.recordCount <= 0) {
        return e;
    }
    e.countBefore = h.recordCount;
    std::uint8_t head[kMarkerSize];
    std::int32_t pos = copyOut(h.readPos, head, kMarkerSize);
    e.timestamp = static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
                  static_cast<std::uint32_t>(head[2]) << 16 |
                  static_cast<std::uint32_t>(head[3]) << 24;
    e.length = static_cast<std::uint16_t>(head[4] | head[5] << 8);
    std::int32_t size = kMarkerSize;
    if (e.length == 0) {
        e.kind = TakeKind::Marker;
    } else {
        e.kind = TakeKind::Record;
        pos = copyOut(pos, &e.type, 1);
        const auto copied = static_cast<std::int32_t>(std::min<std::uint32_t>(e.length, room));
        pos = advance(copyOut(pos, out, copied), e.length - copied);
        size = kRecordHead + e.length;
    }
    if (!gate())
        return e;
    h.readPos = pos;
    if (!gate())
        return e;
    h.recordCount -= 1;
    if (!gate())
        return e;
    h.freeBytes += size;
    return e;
}

}  // namespace vantrel
