// Several producer processes and one consumer process on the real library:
// every record taken is intact and taken once, every record lost to a full
// ring is exactly one that the producer was told was refused, every such gap
// is covered by an overflow marker, and the ring ends empty and consistent.
#include <signal.h>
#include <sys/mman.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "framed_payload.h"
#include "library_child.h"

namespace vantrel {
namespace {

using testing::Frame;
using testing::LibraryApi;

constexpr int kProducers = 3;
constexpr std::uint32_t kPerProducer = 60000;

// Shared between the processes through an anonymous shared mapping:
// which appends each producer was told were refused, and who has finished.
struct Shared {
    std::uint8_t refused[kProducers][kPerProducer];
    std::atomic<int> finished;
};

TEST(Stress, ProducersAndAConsumerAccountForEveryRecord) {
    const std::uint32_t seed = std::random_device{}();
    RecordProperty("seed", std::to_string(seed));
    std::printf("seed %u\n", seed);
    auto* shared = static_cast<Shared*>(
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(MAP_FAILED, static_cast<void*>(shared));
    new (shared) Shared{};

    testing::runWithLibraryInChild([&](LibraryApi& api) {
        api.ClearBuffer();
        api.CaptureOptions(1, 1, 0, 0);
        // Producers are forked from this attached process and share its
        // attachment; they end with _exit and never detach.
        std::vector<pid_t> producers;
        for (int p = 0; p < kProducers; ++p) {
            const pid_t pid = fork();
            if (pid == 0) {
                std::mt19937 rng(seed + p);
                for (std::uint32_t seq = 0; seq < kPerProducer; ++seq) {
                    const auto n = static_cast<std::uint16_t>(rng() % 50 == 0 ? 9 + rng() % 3000
                                                                              : 9 + rng() % 60);
                    const auto payload =
                        testing::framedPayload(static_cast<std::uint8_t>(p), seq, n);
                    shared->refused[p][seq] = api.AddXcpCommand(payload.data(), n, 0) == 0 ? 1 : 0;
                    // Bursts with short pauses, so the ring both fills and drains.
                    if (seq % 256 == 255)
                        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
                }
                shared->finished.fetch_add(1);
                _exit(0);
            }
            producers.push_back(pid);
        }

        // The consumer: this process, taking one record per call as the viewer
        // does, pausing now and then so that the ring fills up.
        std::mt19937 rng(seed);
        std::vector<std::uint8_t> buf(65536);
        std::vector<std::vector<std::uint8_t>> taken(kProducers,
                                                     std::vector<std::uint8_t>(kPerProducer));
        std::int64_t lastSeq[kProducers] = {-1, -1, -1};
        bool markerSince[kProducers] = {};
        int misframed = 0, twice = 0, uncovered = 0, markers = 0;
        for (;;) {
            const bool allDone = shared->finished.load() == kProducers;
            std::uint16_t len = 0;
            std::uint8_t type = 0;
            std::uint32_t ts = 0;
            const int r = api.GetXcpCommand(0, buf.data(), &len, &type, &ts);
            if (r == 0) {
                if (allDone)
                    break;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            if (r == -1) {
                ++markers;
                for (bool& m : markerSince)
                    m = true;
                continue;
            }
            Frame f{};
            if (!testing::checkFramed(buf.data(), len, f) || f.producer >= kProducers ||
                f.seq >= kPerProducer) {
                ++misframed;
                continue;
            }
            if (taken[f.producer][f.seq]++ != 0 || f.seq <= lastSeq[f.producer])
                ++twice;
            if (f.seq > lastSeq[f.producer] + 1 && !markerSince[f.producer])
                ++uncovered;
            lastSeq[f.producer] = f.seq;
            markerSince[f.producer] = false;
            if (rng() % 5000 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        for (pid_t pid : producers)
            waitpid(pid, nullptr, 0);

        EXPECT_EQ(0, misframed);
        EXPECT_EQ(0, twice);
        EXPECT_EQ(0, uncovered);
        int refusedCount = 0, mismatched = 0;
        for (int p = 0; p < kProducers; ++p) {
            for (std::uint32_t s = 0; s < kPerProducer; ++s) {
                refusedCount += shared->refused[p][s];
                // Each record is either taken or was reported refused.
                if ((taken[p][s] != 0) == (shared->refused[p][s] != 0))
                    ++mismatched;
            }
        }
        EXPECT_EQ(0, mismatched);
        std::printf("refused %d, overflow markers %d\n", refusedCount, markers);
        std::uint16_t len = 1;
        std::uint8_t type = 0;
        std::uint32_t ts = 0;
        EXPECT_EQ(0, api.GetXcpCommand(0, buf.data(), &len, &type, &ts));
        api.ClearBuffer();
    });
    munmap(shared, sizeof(Shared));
}

}  // namespace
}  // namespace vantrel
