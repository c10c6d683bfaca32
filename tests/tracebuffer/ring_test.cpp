// The ring mechanism on a plain memory block: byte placement and wraps, the
// free-space boundary, the overflow marker rules, and a randomised run
// against a reference queue.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "ring.h"
#include "ring_fill.h"

namespace vantrel {
namespace {

// Each test gets its own heap Region, and the ring and the header reference `h` are bound to it.
// Members start in declaration order, so `region` must stay declared above `h` and `ring`.
struct RingFixture : ::testing::Test {
    std::unique_ptr<Region> region = std::make_unique<Region>();
    RegionHeader& h = region->header;
    Ring ring{*region};

    // Every test starts from a freshly initialised header. Tests that loop over cases call
    // initialiseHeader again themselves.
    void SetUp() override { initialiseHeader(h); }

    // Puts the ring into an empty state whose next entry starts at pos.
    void emptyAt(std::int32_t pos) {
        // Read and write positions are equal, so the ring counts as empty as long as freeBytes is
        // still kRingSize.
        h.readPos = pos;
        h.writePos = pos;
    }

    std::int32_t usedBytes() const { return kRingSize - h.freeBytes; }
};

// Byte i is seed + 7·i, modulo 256, so neighbouring bytes differ and a shifted copy shows up. For
// example, seed 0x30 gives 0x30, 0x37, 0x3E.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(seed + i * 7);
    return v;
}

// The first four bytes are expected to be {0, 1, 0, 0}, freeBytes sits at byte offset 16 as a raw
// int32, and every other header byte is zero. The second check pins the little-endian byte order
// of freeBytes.
TEST_F(RingFixture, NewHeaderMatchesTheLayoutByteForByte) {
    std::uint8_t expected[kHeaderSize] = {0, 1, 0, 0};
    const std::int32_t freeBytes = kRingSize;
    std::memcpy(expected + 16, &freeBytes, 4);
    EXPECT_EQ(0, std::memcmp(&h, expected, kHeaderSize));
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint8_t le[4] = {0xE4, 0xFF, 0x03, 0x00};
        EXPECT_EQ(0, std::memcmp(reinterpret_cast<std::uint8_t*>(&h) + 16, le, 4));
    }
}

TEST_F(RingFixture, RecordBytesLandAtTheirRingPositions) {
    // A 10-byte payload at 262,112: timestamp in 262,112..262,115, length at 0 and 1.
    emptyAt(262112);
    const auto payload = pattern(10, 0x30);
    ASSERT_EQ(AppendResult::Stored, ring.append(0x44332211, 0x05, payload.data(), 10));
    // After the wrap, the 2 length bytes, 1 type byte and 10 payload bytes occupy ring offsets
    // 0..12, so the next entry starts at 13.
    EXPECT_EQ(13, h.writePos);
    const std::uint8_t* r = region->ring;
    EXPECT_EQ(0x11, r[262112]);
    EXPECT_EQ(0x22, r[262113]);
    EXPECT_EQ(0x33, r[262114]);
    EXPECT_EQ(0x44, r[262115]);
    EXPECT_EQ(10, r[0]);
    EXPECT_EQ(0, r[1]);
    EXPECT_EQ(0x05, r[2]);
    EXPECT_EQ(0, std::memcmp(r + 3, payload.data(), 10));
    EXPECT_EQ(1, h.recordCount);
    // A record costs 7 header bytes plus its payload: 7 + 10 = 17.
    EXPECT_EQ(kRingSize - 17, h.freeBytes);
}

TEST_F(RingFixture, EveryWrapPointOfARecordAndAMarkerRoundTrips) {
    // Start the entry k bytes before the ring's end, for every k that puts the
    // wrap inside the timestamp, the length, the type or the payload.
    const auto payload = pattern(300, 0x80);
    // k runs from 1 to 310. It covers every split point of the 307-byte record, plus a few starts
    // where it fits before the end.
    for (std::int32_t k = 1; k <= 310; ++k) {
        SCOPED_TRACE(k);
        initialiseHeader(h);
        emptyAt(kRingSize - k);
        ASSERT_EQ(AppendResult::Stored, ring.append(0xA1B2C3D4, 4, payload.data(), 300));
        // Each byte sits at (start + offset) mod ring size.
        for (std::int32_t off = 0; off < 307; ++off) {
            // Expected byte at each offset: offsets 0–3 hold the timestamp, least significant byte
            // first, offsets 4–5 hold the length 300 little-endian (0x2C, 0x01), offset 6 holds
            // the type, and the payload follows.
            const std::uint8_t want = off < 4    ? (0xA1B2C3D4u >> (8 * off)) & 0xFF
                                      : off == 4 ? 300 & 0xFF
                                      : off == 5 ? 300 >> 8
                                      : off == 6 ? 4
                                                 : payload[off - 7];
            ASSERT_EQ(want, region->ring[(kRingSize - k + off) % kRingSize]) << "offset " << off;
        }
        std::uint8_t out[300];
        const TakenEntry e = ring.take(out, sizeof out);
        EXPECT_EQ(TakeKind::Record, e.kind);
        EXPECT_EQ(0xA1B2C3D4u, e.timestamp);
        EXPECT_EQ(300, e.length);
        EXPECT_EQ(4, e.type);
        EXPECT_EQ(0, std::memcmp(out, payload.data(), 300));
        EXPECT_EQ(h.writePos, h.readPos);
        EXPECT_EQ(kRingSize, h.freeBytes);
    }
    // A marker is 6 bytes, so k from 1 to 6 places the wrap at each of its byte boundaries.
    for (std::int32_t k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        initialiseHeader(h);
        emptyAt(kRingSize - k);
        // With 100 free, a 200-byte payload is refused, but a 6-byte marker still fits.
        h.freeBytes = 100;  // a refusal with room for a marker
        ASSERT_EQ(AppendResult::Refused, ring.append(0x01020304, 1, payload.data(), 200));
        EXPECT_EQ(advance(kRingSize - k, 6), h.writePos);
        // A marker carries no payload, so take needs no output buffer for it.
        const TakenEntry e = ring.take(nullptr, 0);
        EXPECT_EQ(TakeKind::Marker, e.kind);
        EXPECT_EQ(0x01020304u, e.timestamp);
        EXPECT_EQ(h.writePos, h.readPos);
    }
}

struct FreeSpaceCase {
    const char* name;
    std::int32_t freeBytes;
    std::uint16_t payload;
    bool stored;
};

class FreeSpaceBoundary : public RingFixture,
                          public ::testing::WithParamInterface<FreeSpaceCase> {};

// The stored rule is n + 8 < freeBytes. Storing takes n + 7 bytes, so at least 2 bytes always stay
// free.
TEST_P(FreeSpaceBoundary, StoresOnlyWhenNPlus8IsBelowFreeBytes) {
    const FreeSpaceCase c = GetParam();
    h.freeBytes = c.freeBytes;
    const auto payload = pattern(c.payload, 1);
    const AppendResult r = ring.append(7, 1, payload.data(), c.payload);
    EXPECT_EQ(c.stored ? AppendResult::Stored : AppendResult::Refused, r);
    if (c.stored) {
        EXPECT_EQ(c.freeBytes - (c.payload + 7), h.freeBytes);
        EXPECT_GE(h.freeBytes, 2);
    }
}

// With 20 free, a payload of 11 gives 19 < 20 and is stored, leaving 20 − 18 = 2. A payload of 12
// gives 20, which is not below 20, so it is refused. With 2 free, even 1 byte needs 9 and is
// refused.
INSTANTIATE_TEST_SUITE_P(Ring, FreeSpaceBoundary,
                         ::testing::Values(FreeSpaceCase{"fits_leaving_two", 20, 11, true},
                                           FreeSpaceCase{"equal_is_refused", 20, 12, false},
                                           FreeSpaceCase{"one_byte_left", 10, 1, true},
                                           FreeSpaceCase{"full_ring_largest", kRingSize, 65535,
                                                         true},
                                           FreeSpaceCase{"nothing_left", 2, 1, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(RingFixture, ARunOfRefusalsLeavesOneMarkerAndAStoredRecordEndsTheRun) {
    h.freeBytes = 100;
    const auto big = pattern(200, 3);
    const auto small = pattern(10, 3);

    // The first refusal of a run writes a 6-byte marker: 100 − 6 = 94, and the count rises to 1.
    EXPECT_EQ(AppendResult::Refused, ring.append(1, 1, big.data(), 200));
    EXPECT_EQ(94, h.freeBytes);
    EXPECT_EQ(1, h.recordCount);
    EXPECT_TRUE(overflowMarked(h));

    // A second refusal in the same run writes nothing more.
    EXPECT_EQ(AppendResult::Refused, ring.append(2, 1, big.data(), 200));
    EXPECT_EQ(94, h.freeBytes);
    EXPECT_EQ(1, h.recordCount);

    // The 10-byte record fits (18 < 94), so it is stored and clears the mark. The next refusal
    // therefore starts a new run with its own marker.
    EXPECT_EQ(AppendResult::Stored, ring.append(3, 1, small.data(), 10));
    EXPECT_FALSE(overflowMarked(h));

    EXPECT_EQ(AppendResult::Refused, ring.append(4, 1, big.data(), 200));
    EXPECT_EQ(3, h.recordCount);
    // The ring now holds marker, record and marker. That is 94 − 17 − 6 free bytes.
    EXPECT_EQ(94 - 17 - 6, h.freeBytes);
}

TEST_F(RingFixture, ARefusalWithTwoToFiveBytesFreeWritesNoMarker) {
    // From 2 to 5 free bytes leave no room for the 6-byte marker. The run is still marked, but
    // nothing is written and no position moves.
    for (std::int32_t free = 2; free <= 5; ++free) {
        SCOPED_TRACE(free);
        initialiseHeader(h);
        h.freeBytes = free;
        const std::int32_t pos = h.writePos;
        const std::uint8_t b = 0xC8;
        EXPECT_EQ(AppendResult::Refused, ring.append(9, 1, &b, 1));
        EXPECT_EQ(free, h.freeBytes);
        EXPECT_EQ(0, h.recordCount);
        EXPECT_EQ(pos, h.writePos);
        EXPECT_TRUE(overflowMarked(h));
    }
}

// With no room for a marker the refusal owes it; the next append that finds
// room writes it in front of its record, or alone when both do not fit.
TEST_F(RingFixture, ARunThatBeganWithoutRoomGetsItsMarkerLater) {
    testing::fillUntilFree(*region, 4);
    const std::int32_t before = h.recordCount;
    const auto p = pattern(30, 1);
    EXPECT_EQ(AppendResult::Refused, ring.append(1, 1, p.data(), 30));
    EXPECT_EQ(4, h.freeBytes);
    EXPECT_EQ(before, h.recordCount);
    // The marker that did not fit is recorded as owed in the header.
    EXPECT_TRUE(markerOwed(h));

    std::vector<std::uint8_t> out(65536);
    while (h.recordCount > 0)
        ring.take(out.data(), 65536);
    // Once the ring is drained, 30 + 8 + 6 is below freeBytes. The owed marker goes in first and
    // the record follows it, so takes return the marker, then the record.
    EXPECT_EQ(AppendResult::Stored, ring.append(2, 1, p.data(), 30));
    EXPECT_FALSE(markerOwed(h));
    EXPECT_FALSE(overflowMarked(h));
    EXPECT_EQ(TakeKind::Marker, ring.take(out.data(), 65536).kind);
    EXPECT_EQ(TakeKind::Record, ring.take(out.data(), 65536).kind);

    // Room for the record but not for marker and record: the marker alone.
    initialiseHeader(h);
    testing::fillUntilFree(*region, 4);
    ring.append(3, 1, p.data(), 30);
    ring.take(out.data(), 65536);  // frees the first filler record
    // With 44 free, the record alone fits (38 < 44), but marker plus record needs 44, which is not
    // below 44. Only the 6-byte marker is written, which leaves 38.
    h.freeBytes = 4 + 40;          // pretend less came free (accounting aside)
    EXPECT_EQ(AppendResult::Refused, ring.append(4, 1, p.data(), 30));
    EXPECT_FALSE(markerOwed(h));
    EXPECT_TRUE(overflowMarked(h));
    EXPECT_EQ(38, h.freeBytes);
}

TEST_F(RingFixture, MarkingKeepsTheHolderBytes) {
    // The value is shifted down and back up, which clears every bit below kMarkShift, so the test
    // starts with some holder bits set and the mark clear.
    h.markAndHolder = 0x12345600u >> kMarkShift << kMarkShift;  // some holder id, no mark
    const std::uint32_t holderBits = h.markAndHolder & kHolderMask;
    setOverflowMarked(h, true);
    EXPECT_EQ(holderBits, h.markAndHolder & kHolderMask);
    // The mark shows up as header byte 20 and flips between 1 and 0. The holder bits around it
    // stay unchanged.
    EXPECT_EQ(1, reinterpret_cast<std::uint8_t*>(&h)[20]);
    setOverflowMarked(h, false);
    EXPECT_EQ(holderBits, h.markAndHolder & kHolderMask);
    EXPECT_EQ(0, reinterpret_cast<std::uint8_t*>(&h)[20]);
}

TEST_F(RingFixture, TakeWithLessRoomConsumesTheWholeRecord) {
    const auto a = pattern(20, 10);
    const auto b = pattern(5, 90);
    ring.append(1, 1, a.data(), 20);
    ring.append(2, 0, b.data(), 5);
    std::uint8_t out[32] = {};
    // Only 13 of the 20 bytes fit in the buffer. Those 13 are copied, byte 13 stays untouched, and
    // the whole record is consumed all the same. countBefore is the entry count before this take.
    TakenEntry e = ring.take(out, 13);
    EXPECT_EQ(2, e.countBefore);
    EXPECT_EQ(20, e.length);
    EXPECT_EQ(0, std::memcmp(out, a.data(), 13));
    EXPECT_EQ(0, out[13]);
    e = ring.take(out, sizeof out);
    EXPECT_EQ(1, e.countBefore);
    EXPECT_EQ(0u, e.type);
    EXPECT_EQ(5, e.length);
    EXPECT_EQ(0, std::memcmp(out, b.data(), 5));
    EXPECT_EQ(TakeKind::Empty, ring.take(out, sizeof out).kind);
}

// A random mix of appends and takes, checked entry by entry against a simple
// queue, with the accounting invariant after every step.
TEST_F(RingFixture, RandomisedAgainstAReferenceQueue) {
    const std::uint32_t seed = std::random_device{}();
    RecordProperty("seed", std::to_string(seed));
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);

    struct Expected {
        bool marker;
        std::uint32_t timestamp;
        std::uint8_t type;
        std::vector<std::uint8_t> payload;
    };
    std::deque<Expected> model;
    bool marked = false;
    bool owed = false;
    std::int32_t modelUsed = 0;
    std::vector<std::uint8_t> out(65536);

    // The model mirrors the ring rules. A record costs n + 7 bytes and a marker 6, a marker is
    // written only on a run's first refusal, and it is owed when 5 or fewer bytes are free.
    for (int step = 0; step < 200000; ++step) {
        // Bias towards appends in bursts so the ring fills, wraps and overflows.
        const bool doAppend = (step / 5000) % 2 == 0 ? rng() % 4 != 0 : rng() % 4 == 0;
        if (doAppend) {
            const std::uint32_t sizeClass = rng() % 100;
            // Sizes: 90% are 1–64 bytes, 9% are up to 2000, and 1% reach the 65535 maximum.
            const auto n = static_cast<std::uint16_t>(sizeClass < 90   ? 1 + rng() % 64
                                                      : sizeClass < 99 ? 1 + rng() % 2000
                                                                       : 1 + rng() % 65535);
            std::vector<std::uint8_t> p(n);
            for (auto& b : p)
                b = static_cast<std::uint8_t>(rng());
            const auto ts = static_cast<std::uint32_t>(rng());
            const auto type = static_cast<std::uint8_t>(rng() % 6);
            const AppendResult r = ring.append(ts, type, p.data(), n);
            const std::int32_t freeBefore = kRingSize - modelUsed;
            if (n + 8 < freeBefore) {
                // With a marker owed, the record is stored only if marker and record together fit,
                // that is n + 14 < free. Otherwise the marker is still written and the record is
                // refused.
                const bool store = !owed || n + 8 + 6 < freeBefore;
                if (owed) {
                    model.push_back({true, ts, 0, {}});
                    modelUsed += 6;
                    owed = false;
                }
                ASSERT_EQ(store ? AppendResult::Stored : AppendResult::Refused, r);
                if (store) {
                    model.push_back({false, ts, type, std::move(p)});
                    modelUsed += n + 7;
                    marked = false;
                }
            } else {
                ASSERT_EQ(AppendResult::Refused, r);
                if (!marked) {
                    if (freeBefore > 5) {
                        model.push_back({true, ts, 0, {}});
                        modelUsed += 6;
                    } else {
                        owed = true;
                    }
                }
                marked = true;
            }
        } else {
            const TakenEntry e = ring.take(out.data(), static_cast<std::uint32_t>(out.size()));
            if (model.empty()) {
                ASSERT_EQ(TakeKind::Empty, e.kind);
            } else {
                const Expected& x = model.front();
                // countBefore counts markers too, so it equals the model's queue length before the
                // pop.
                ASSERT_EQ(static_cast<std::int32_t>(model.size()), e.countBefore);
                ASSERT_EQ(x.timestamp, e.timestamp);
                if (x.marker) {
                    ASSERT_EQ(TakeKind::Marker, e.kind);
                    modelUsed -= 6;
                } else {
                    ASSERT_EQ(TakeKind::Record, e.kind);
                    ASSERT_EQ(x.type, e.type);
                    ASSERT_EQ(x.payload.size(), e.length);
                    ASSERT_EQ(0, std::memcmp(out.data(), x.payload.data(), x.payload.size()));
                    modelUsed -= e.length + 7;
                }
                model.pop_front();
            }
        }
        ASSERT_EQ(static_cast<std::int32_t>(model.size()), h.recordCount);
        ASSERT_EQ(kRingSize - modelUsed, h.freeBytes);
        ASSERT_GE(h.freeBytes, 0);
    }
    // Draining everything must bring the positions back together and restore the full free count.
    // Any leaked byte in the accounting would show up here.
    while (h.recordCount > 0)
        ring.take(out.data(), static_cast<std::uint32_t>(out.size()));
    EXPECT_EQ(h.writePos, h.readPos);
    EXPECT_EQ(kRingSize, h.freeBytes);
}

}  // namespace
}  // namespace vantrel
