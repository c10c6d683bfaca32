// Processes killed at random moments, while appending or while detaching,
// never lock tracing out: after every round a fresh process attaches,
// appends and takes within two seconds, and everything it takes is well
// framed. Runs on private names with the real detach pause.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "framed_payload.h"
#include "ring.h"
#include "shared_region.h"
#include "test_names.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using testing::TestNames;

constexpr auto kDetachPause = 3s;

// What a fresh process found, sent back through a pipe.
struct FreshReport {
    bool attached = false;
    bool appendedAndTook = false;
    int misframed = 0;
    long long elapsedMs = 0;
    std::uint64_t takeovers = 0;
    std::uint64_t repairs = 0;
};

bool appendLikeAProducer(SharedRegion& r, std::uint8_t producer, std::uint32_t seq,
                         std::uint16_t n) {
    if (!r.lock())
        return false;
    const auto p = testing::framedPayload(producer, seq, n);
    Ring(r.region()).append(seq, 0, p.data(), static_cast<std::uint16_t>(p.size()));
    r.unlock();
    return true;
}

[[noreturn]] void producerLoop(const TestNames& names, std::uint8_t id, std::uint32_t seed) {
    SharedRegion r(names.region, names.lock, kDetachPause);
    r.attach();
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> out(65536);
    for (std::uint32_t seq = 0;; ++seq) {
        appendLikeAProducer(r, id, seq, static_cast<std::uint16_t>(9 + rng() % 400));
        if (seq % 8 == 0 && r.lock()) {  // drain a little so appends keep being stored
            Ring(r.region()).take(out.data(), 65536);
            r.unlock();
        }
    }
}

[[noreturn]] void detachingProcess(const TestNames& names) {
    SharedRegion r(names.region, names.lock, kDetachPause);
    r.attach();
    appendLikeAProducer(r, 9, 0, 20);
    r.detach();  // holds the lock for the pause: killed in the middle of it
    _exit(0);
}

FreshReport freshProcess(const TestNames& names) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        alarm(10);  // a hang ends the child, and the round fails instead of the suite hanging
        FreshReport rep;
        const auto start = std::chrono::steady_clock::now();
        SharedRegion r(names.region, names.lock, 0ms);
        r.attach();
        rep.attached = r.attached();
        // Take what the killed producers left (the ring may be full), then
        // append and take our own record.
        auto drain = [&] {
            if (!r.lock())
                return;
            std::vector<std::uint8_t> out(65536);
            Ring ring(r.region());
            for (;;) {
                const TakenEntry e = ring.take(out.data(), 65536);
                if (e.kind == TakeKind::Empty)
                    break;
                testing::Frame f{};
                if (e.kind == TakeKind::Record && !testing::checkFramed(out.data(), e.length, f)) {
                    ++rep.misframed;
                }
                rep.appendedAndTook = rep.appendedAndTook ||
                                      (e.kind == TakeKind::Record && f.producer == 7 && f.seq == 1);
            }
            r.unlock();
        };
        if (rep.attached) {
            drain();
            if (appendLikeAProducer(r, 7, 1, 30))
                drain();
        }
        rep.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        rep.takeovers = r.takeovers();
        rep.repairs = r.repairs();
        (void)!write(fds[1], &rep, sizeof rep);
        _exit(0);
    }
    close(fds[1]);
    FreshReport rep;
    if (read(fds[0], &rep, sizeof rep) != sizeof rep)
        rep = {};
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return rep;
}

TEST(KillRecovery, KilledProducersAndDetachesNeverLockTracingOut) {
    const std::uint32_t seed = std::random_device{}();
    RecordProperty("seed", std::to_string(seed));
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    TestNames names;
    std::uint64_t takeovers = 0, repairs = 0;
    constexpr int kRounds = 10;

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round << " seed " << seed);
        std::vector<pid_t> victims;
        for (std::uint8_t id = 0; id < 3; ++id) {
            const std::uint32_t childSeed = static_cast<std::uint32_t>(rng());
            const pid_t pid = fork();
            if (pid == 0)
                producerLoop(names, id, childSeed);
            victims.push_back(pid);
        }
        const bool killADetach = round % 3 == 1;
        if (killADetach) {
            const pid_t pid = fork();
            if (pid == 0)
                detachingProcess(names);
            victims.push_back(pid);
        }
        // Kill them one by one at random moments.
        std::shuffle(victims.begin(), victims.end(), rng);
        for (pid_t pid : victims) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50 + rng() % 400));
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }

        const FreshReport rep = freshProcess(names);
        EXPECT_TRUE(rep.attached);
        EXPECT_TRUE(rep.appendedAndTook);
        EXPECT_EQ(0, rep.misframed);
        EXPECT_LT(rep.elapsedMs, 2000);
        takeovers += rep.takeovers;
        repairs += rep.repairs;
    }
    std::printf("takeovers %llu, repairs %llu in %d rounds\n",
                static_cast<unsigned long long>(takeovers),
                static_cast<unsigned long long>(repairs), kRounds);
    // Producers hold the lock most of their time and a detach holds it for
    // seconds: the recovery path must have run.
    EXPECT_GT(takeovers, 0u);
}

}  // namespace
}  // namespace vantrel
