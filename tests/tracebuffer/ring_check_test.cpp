// What a process killed in the middle of an update leaves behind: every
// prefix of an append's and a take's updates is either accepted as a
// consistent ring (and then it is the state before or after the update,
// never a half-written record) or repaired to an empty ring with one marker.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ring.h"
#include "ring_check.h"
#include "ring_fill.h"

namespace vantrel {
namespace {

using testing::fillUntilFree;

struct Positions {
    std::int32_t recordCount, readPos, writePos, freeBytes;
    bool operator==(const Positions&) const = default;
};

Positions positionsOf(const RegionHeader& h) {
    return {h.recordCount, h.readPos, h.writePos, h.freeBytes};
}

// The bytes of all unread entries, oldest first.
std::vector<std::uint8_t> unreadBytes(const Region& r) {
    std::vector<std::uint8_t> bytes;
    for (std::int32_t i = 0; i < kRingSize - r.header.freeBytes; ++i) {
        bytes.push_back(r.ring[advance(r.header.readPos, i)]);
    }
    return bytes;
}

// A ring holding a few records and a marker, with its write position close
// to the end so that the updates below wrap.
std::unique_ptr<Region> populatedRing() {
    auto region = std::make_unique<Region>();
    initialiseHeader(region->header);
    region->header.readPos = region->header.writePos = kRingSize - 40;
    Ring ring(*region);
    const std::vector<std::uint8_t> p(12, 0x5A);
    ring.append(1, 1, p.data(), 12);
    ring.append(2, 0, p.data(), 3);
    return region;
}

enum class Op { AppendRecord, AppendMarker, AppendOwedMarker, TakeRecord, TakeMarker };

// Brings the ring into the state the operation starts from.
void prepare(Region& region, Op op) {
    Ring ring(region);
    std::vector<std::uint8_t> out(65536);
    switch (op) {
        case Op::AppendRecord:
        case Op::TakeRecord:
            break;
        case Op::AppendMarker:
            fillUntilFree(region, 37);
            break;
        case Op::AppendOwedMarker:
            // Refused with 4 bytes free (no marker), then room again.
            fillUntilFree(region, 4);
            ring.append(4, 1, out.data(), 30);
            while (region.header.recordCount > 1)
                ring.take(out.data(), 65536);
            break;
        case Op::TakeMarker:
            // A marker at the front: fill, refuse once, then take every record.
            fillUntilFree(region, 37);
            ring.append(4, 1, out.data(), 30);
            while (region.header.recordCount > 1)
                ring.take(out.data(), 65536);
            break;
    }
}

// Runs the operation, letting only `steps` of its gated steps happen;
// returns how many gates it reached in all.
int runCut(Region& region, Op op, int steps) {
    int passed = 0;
    auto gate = [&] { return passed++ < steps; };
    Ring ring(region);
    const std::vector<std::uint8_t> p(30, 0xA5);
    std::uint8_t out[65536];
    switch (op) {
        case Op::AppendRecord:
        case Op::AppendMarker:
        case Op::AppendOwedMarker:
            ring.append(gate, 77, 1, p.data(), 30);
            break;
        case Op::TakeRecord:
        case Op::TakeMarker:
            ring.take(gate, out, sizeof out);
            break;
    }
    return passed;
}

TEST(RingCheck, EveryCutOfAnUpdateIsAcceptedWholeOrRepaired) {
    for (Op op : {Op::AppendRecord, Op::AppendMarker, Op::AppendOwedMarker, Op::TakeRecord,
                  Op::TakeMarker}) {
        // The state before (after any set-up the operation does) and after.
        auto before = populatedRing();
        prepare(*before, op);
        ASSERT_TRUE(ringIsConsistent(before->header, before->ring));
        auto after = populatedRing();
        prepare(*after, op);
        const int total = runCut(*after, op, 1000);
        ASSERT_TRUE(ringIsConsistent(after->header, after->ring));
        ASSERT_NE(positionsOf(before->header), positionsOf(after->header));

        for (int cut = 0; cut <= total; ++cut) {
            SCOPED_TRACE(::testing::Message() << "op " << static_cast<int>(op) << " cut " << cut);
            auto region = populatedRing();
            prepare(*region, op);
            runCut(*region, op, cut);
            RegionHeader& h = region->header;
            if (ringIsConsistent(h, region->ring)) {
                // Accepted: exactly the state before or after, entries included.
                const Positions now = positionsOf(h);
                const Region& same = now == positionsOf(before->header) ? *before : *after;
                EXPECT_EQ(positionsOf(same.header), now);
                EXPECT_TRUE(unreadBytes(same) == unreadBytes(*region));
            } else {
                EXPECT_TRUE(repairRingIfNeeded(h, region->ring, 1234));
                EXPECT_TRUE(ringIsConsistent(h, region->ring));
                EXPECT_EQ(1, h.recordCount);
                std::uint8_t out[8];
                const TakenEntry e = Ring(*region).take(out, sizeof out);
                EXPECT_EQ(TakeKind::Marker, e.kind);
                EXPECT_EQ(1234u, e.timestamp);
                EXPECT_EQ(h.readPos, h.writePos);
                EXPECT_EQ(kRingSize, h.freeBytes);
            }
        }
    }
}

TEST(RingCheck, RepairKeepsTheCaptureSwitchAndClasses) {
    auto region = populatedRing();
    RegionHeader& h = region->header;
    h.captureOn = 1;
    h.captureDaq = 1;
    h.freeBytes -= 1;  // accounting off by one byte
    ASSERT_TRUE(repairRingIfNeeded(h, region->ring, 5));
    EXPECT_EQ(1, h.captureOn);
    EXPECT_EQ(1, h.captureCommands);
    EXPECT_EQ(1, h.captureDaq);
    EXPECT_EQ(0, h.captureStim);
    EXPECT_TRUE(overflowMarked(h));
    // The next record is stored normally and ends the marked run.
    const std::uint8_t pid = 0xFF;
    EXPECT_EQ(AppendResult::Stored, Ring(*region).append(6, 0, &pid, 1));
    EXPECT_FALSE(overflowMarked(h));
    EXPECT_TRUE(ringIsConsistent(h, region->ring));
}

TEST(RingCheck, RejectsHeadersThatCannotDescribeARing) {
    struct Case {
        const char* name;
        void (*corrupt)(RegionHeader&);
    };
    const Case cases[] = {
        {"negative count", [](RegionHeader& h) { h.recordCount = -1; }},
        {"count too high", [](RegionHeader& h) { h.recordCount += 1; }},
        {"count huge", [](RegionHeader& h) { h.recordCount = 0x7FFFFFFF; }},
        {"count too low", [](RegionHeader& h) { h.recordCount -= 1; }},
        {"read out of range", [](RegionHeader& h) { h.readPos = kRingSize; }},
        {"write negative", [](RegionHeader& h) { h.writePos = -3; }},
        {"free above ring", [](RegionHeader& h) { h.freeBytes = kRingSize + 1; }},
        {"free negative", [](RegionHeader& h) { h.freeBytes = -1; }},
        {"write moved", [](RegionHeader& h) { h.writePos = advance(h.writePos, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto region = populatedRing();
        ASSERT_TRUE(ringIsConsistent(region->header, region->ring));
        c.corrupt(region->header);
        EXPECT_FALSE(ringIsConsistent(region->header, region->ring));
    }
    auto empty = std::make_unique<Region>();
    initialiseHeader(empty->header);
    EXPECT_TRUE(ringIsConsistent(empty->header, empty->ring));
}

}  // namespace
}  // namespace vantrel
