// The real library end to end, on the machine's real region and lock names:
// the exports, the capture filters, CaptureOptions' results and the detach
// pause. Each scenario runs in one child process (see library_child.h).
#include <fcntl.h>
#include <sys/mman.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "library_child.h"
#include "region.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using testing::LibraryApi;
using testing::runWithLibraryInChild;

// Takes every waiting entry; returns the payload lengths of the records
// (-1 for a marker).
std::vector<int> drain(LibraryApi& api) {
    std::vector<int> lengths;
    std::vector<std::uint8_t> buf(65536);
    for (;;) {
        // len starts at 0xFFFF so the check on an empty read proves that the call sets the length
        // to 0 rather than leaving it untouched.
        std::uint16_t len = 0xFFFF;
        std::uint8_t type = 0;
        std::uint32_t ts = 0;
        const int r = api.GetXcpCommand(0, buf.data(), &len, &type, &ts);
        // A return of 0 means nothing was taken. As the countdown in the next test shows, a
        // positive return counts the entries that were waiting, the taken one included.
        if (r == 0) {
            EXPECT_EQ(0, len);
            return lengths;
        }
        // A marker returns -1 and has no payload, so -1 is recorded in place of a length.
        lengths.push_back(r == -1 ? -1 : len);
    }
}

TEST(Exports, TimeSeriesOfOneCaptureSession) {
    runWithLibraryInChild([](LibraryApi& api) {
        api.ClearBuffer();
        // Switching capture on returns 1, and switching it on while it is already on returns 0.
        EXPECT_EQ(1, api.CaptureOptions(1, 1, 0, 0));
        EXPECT_EQ(0, api.CaptureOptions(1, 1, 0, 0)) << "already on: keeps the time base";

        // Empty ring, then three records counted down.
        std::uint16_t len = 77;
        std::uint8_t type = 0, buf[65536];
        std::uint32_t ts = 0;
        EXPECT_EQ(0, api.GetXcpCommand(0, buf, &len, &type, &ts));
        EXPECT_EQ(0, len);
        const std::uint8_t connect[] = {0xFF, 0x00};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(1, api.AddXcpCommand(connect, 2, 1));
        EXPECT_EQ(3, api.GetXcpCommand(0, buf, &len, &type, &ts));
        EXPECT_LT(ts, 100u) << "stored right after capture started";
        EXPECT_EQ(2, api.GetXcpCommand(0, buf, &len, &type, &ts));
        EXPECT_EQ(1, api.GetXcpCommand(0, buf, &len, &type, &ts));
        EXPECT_EQ(0, api.GetXcpCommand(0, buf, &len, &type, &ts));

        // A small caller buffer gets the first bytes; the next record is intact.
        std::uint8_t twenty[20];
        for (int i = 0; i < 20; ++i)
            twenty[i] = static_cast<std::uint8_t>(0xF0 + i % 16);
        api.AddXcpCommand(twenty, 20, 1);
        api.AddXcpCommand(connect, 2, 1);
        std::memset(buf, 0xEE, 32);
        // The 0xEE fill shows where copying stopped. For a limit of 20 the test expects 13 bytes
        // to be copied, while len still reports the record's full 20.
        EXPECT_EQ(2, api.GetXcpCommand(20, buf, &len, &type, &ts));
        EXPECT_EQ(20, len);
        EXPECT_EQ(0, std::memcmp(buf, twenty, 13));
        EXPECT_EQ(0xEE, buf[13]);
        EXPECT_EQ(1, api.GetXcpCommand(0, buf, &len, &type, &ts));
        EXPECT_EQ(2, len);
        EXPECT_EQ(0, std::memcmp(buf, connect, 2));

        // Timestamps count from the moment capture was switched on.
        std::this_thread::sleep_for(1500ms);
        api.AddXcpCommand(connect, 2, 1);
        api.GetXcpCommand(0, buf, &len, &type, &ts);
        // Timestamps are in milliseconds. The 1500 ms sleep allows 200 ms of scheduling slack.
        EXPECT_GE(ts, 1500u);
        EXPECT_LT(ts, 1700u);

        // A packet of length 0 is never stored.
        EXPECT_EQ(1, api.AddXcpCommand(connect, 0, 1));
        EXPECT_TRUE(drain(api).empty());

        // Off, then on again after a clear: a new time base.
        EXPECT_EQ(0, api.CaptureOptions(0, 1, 0, 0));
        api.ClearBuffer();
        EXPECT_EQ(1, api.AddXcpCommand(connect, 2, 1));
        EXPECT_EQ(1, api.AddComment("not stored"));
        EXPECT_TRUE(drain(api).empty());
        EXPECT_EQ(1, api.CaptureOptions(1, 1, 0, 0));
        // Clearing again leaves no entry from this scenario in the ring.
        api.ClearBuffer();
    });
}

TEST(Exports, CaptureClassesFilterByTypeAndFirstByte) {
    struct Case {
        std::uint8_t type, pid, commands, daq, stim;
        bool stored;
    };
    const Case cases[] = {
        {1, 0xC8, 1, 0, 0, true},  {1, 0xC7, 1, 0, 0, false}, {1, 0xC7, 0, 0, 1, true},
        {1, 0xC8, 0, 0, 1, false}, {0, 0xFB, 1, 0, 0, false}, {0, 0xFC, 1, 0, 0, true},
        {0, 0xFB, 0, 1, 0, true},  {4, 0xFD, 1, 0, 0, false}, {4, 0xFE, 1, 0, 0, true},
        {4, 0x00, 0, 1, 0, true},  {3, 0x00, 1, 0, 0, true},  {3, 0xFF, 0, 1, 1, false},
        {2, 0x41, 0, 0, 0, true},  {7, 0x00, 0, 0, 0, true},
    };
    // Each case switches on only the listed classes, adds one 2-byte packet whose first byte is
    // pid, and drains. Draining empties the ring so that no case sees another case's record. Types
    // 2 and 7 are stored even with every class off.
    runWithLibraryInChild([&](LibraryApi& api) {
        api.ClearBuffer();
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << "type " << int(c.type) << " pid " << int(c.pid) << " flags "
                         << int(c.commands) << int(c.daq) << int(c.stim));
            // Capture is already on after the first case, so each call only changes the class
            // flags.
            api.CaptureOptions(1, c.commands, c.daq, c.stim);
            const std::uint8_t packet[] = {c.pid, 0x01};
            EXPECT_EQ(1, api.AddXcpCommand(packet, 2, c.type));
            EXPECT_EQ(c.stored ? 1u : 0u, drain(api).size());
        }
        api.ClearBuffer();
    });
}

TEST(Exports, CommentsAreCutAtEightyCharacters) {
    runWithLibraryInChild([](LibraryApi& api) {
        api.ClearBuffer();
        api.CaptureOptions(1, 1, 0, 0);
        for (const auto& [chars, payload] :
             std::vector<std::pair<int, int>>{{79, 80}, {80, 81}, {100, 81}, {0, 1}}) {
            SCOPED_TRACE(chars);
            const std::string text(static_cast<std::size_t>(chars), 'x');
            const std::string copy = text;
            EXPECT_EQ(1, api.AddComment(text.c_str()));
            // Cutting the stored comment must not alter the caller's string.
            EXPECT_EQ(copy, text);
            std::uint8_t buf[65536];
            std::uint16_t len = 0;
            std::uint8_t type = 0;
            std::uint32_t ts = 0;
            ASSERT_EQ(1, api.GetXcpCommand(0, buf, &len, &type, &ts));
            EXPECT_EQ(payload, len);
            EXPECT_EQ(2, type);
            // The last payload byte is always the terminator. For an empty comment the length is 1
            // and buf[0] is 0.
            EXPECT_EQ(0, buf[len - 1]);
        }
        api.ClearBuffer();
    });
}

TEST(Exports, AFullRingRefusesAndLeavesOneMarker) {
    runWithLibraryInChild([](LibraryApi& api) {
        api.ClearBuffer();
        api.CaptureOptions(1, 1, 0, 0);
        std::vector<std::uint8_t> big(65535, 0xFF);
        int stored = 0;
        while (api.AddXcpCommand(big.data(), 65535, 1) == 1)
            ++stored;
        EXPECT_EQ(3, stored);  // 4 * 65,542 bytes do not fit in 262,116
        // A second refused add in the same run adds no second marker. After the comment, the next
        // refusal starts a new run with its own marker.
        EXPECT_EQ(0, api.AddXcpCommand(big.data(), 65535, 1));
        EXPECT_EQ(1, api.AddComment("fits"));  // after the marker, and ends its run
        EXPECT_EQ(0, api.AddXcpCommand(big.data(), 65535, 1));
        const std::vector<int> lengths = drain(api);
        // The expected order is three records, one marker, the 5-byte comment ("fits" plus its 0)
        // and the second marker.
        EXPECT_EQ((std::vector<int>{65535, 65535, 65535, -1, 5, -1}), lengths);
        api.ClearBuffer();
    });
}

TEST(Exports, DetachHoldsTheLockForThreeSeconds) {
    runWithLibraryInChild([](LibraryApi& api) {
        const auto start = std::chrono::steady_clock::now();
        // Unloading runs the library's detach, which is expected to take at least three seconds.
        api.unload();
        EXPECT_GE(std::chrono::steady_clock::now() - start, 3s);
    });
}

TEST(Exports, ADetachedProcessAnswersAtOnce) {
    // A region of a size the library does not map leaves the process detached.
    const int fd = shm_open(kRegionName, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        GTEST_SKIP() << "a trace region exists on this machine (a capture is running)";
    ASSERT_EQ(0, ftruncate(fd, 4096));
    close(fd);
    runWithLibraryInChild([](LibraryApi& api) {
        const std::uint8_t packet[] = {0xFF};
        std::uint8_t buf[16];
        std::uint16_t len = 5;
        std::uint8_t type = 9;
        std::uint32_t ts = 7;
        // While detached, CaptureOptions returns 0 and both adds return 1. GetXcpCommand returns 0
        // and leaves len and type as they were (5 and 9).
        EXPECT_EQ(0, api.CaptureOptions(1, 1, 1, 1));
        EXPECT_EQ(1, api.AddXcpCommand(packet, 1, 1));
        EXPECT_EQ(1, api.AddComment("x"));
        api.ClearBuffer();
        EXPECT_EQ(0, api.GetXcpCommand(0, buf, &len, &type, &ts));
        EXPECT_EQ(5, len);
        EXPECT_EQ(9, type);
        const auto start = std::chrono::steady_clock::now();
        api.unload();
        // Unlike the three-second hold when attached, a detached unload is expected to finish
        // within a second.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    });
    struct stat st {};
    const int check = shm_open(kRegionName, O_RDONLY, 0);
    ASSERT_GE(check, 0);
    fstat(check, &st);
    close(check);
    EXPECT_EQ(4096, st.st_size) << "the foreign region was left alone";
    // Unlinking removes the 4096-byte region so that later scenarios start without it.
    shm_unlink(kRegionName);
}

TEST(Clock, TimestampsCountFromTheTimeBaseAcrossTheWrap) {
    struct Case {
        std::uint32_t stored;
        std::int64_t base;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {5000, 5000, 0},
        {6500, 5000, 1500},
        {1000, 0x1FFFFFC18LL, 2000},  // base 1000 ms before the low 32 bits wrap
        {123, 0, 123},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, sinceTimeBase(c.stored, c.base));
    }
}

}  // namespace
}  // namespace vantrel
