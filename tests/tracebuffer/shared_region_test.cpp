// The shared-memory binding on private names: creation, attaching and
// detaching, permissions, foreign sizes, and taking the lock over from a
// holder that died.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "lock_holder.h"
#include "ring.h"
#include "shared_region.h"
#include "test_names.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using testing::TestNames;

bool regionNameExists(const std::string& name) {
    const int fd = shm_open(name.c_str(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// Runs body in a child process that ends with _exit (a forked child must not
// run the parent's static destructors); returns the child's pid.
template <typename Body>
pid_t forkChild(Body body) {
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    return pid;
}

int exitStatusOf(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SharedRegion, FirstAttachCreatesSecondSharesLastDetachRemoves) {
    TestNames names;
    SharedRegion a(names.region, names.lock, 0ms);
    a.attach();
    ASSERT_TRUE(a.attached());
    RegionHeader& h = a.region().header;
    std::uint8_t expected[kHeaderSize] = {0, 1, 0, 0};
    const std::int32_t freeBytes = kRingSize, one = 1;
    std::memcpy(expected + 16, &freeBytes, 4);
    std::memcpy(expected + 24, &one, 4);
    EXPECT_EQ(0, std::memcmp(&h, expected, kHeaderSize));

    const std::uint8_t pid = 0xFF;
    ASSERT_TRUE(a.lock());
    Ring(a.region()).append(5, 0, &pid, 1);
    a.unlock();

    SharedRegion b(names.region, names.lock, 0ms);
    b.attach();
    ASSERT_TRUE(b.attached());
    EXPECT_EQ(2, b.region().header.attachCount);
    EXPECT_EQ(1, b.region().header.recordCount);

    a.detach();
    EXPECT_FALSE(a.attached());
    EXPECT_TRUE(regionNameExists(names.region));
    EXPECT_EQ(1, b.region().header.attachCount);
    b.detach();
    EXPECT_FALSE(regionNameExists(names.region));

    SharedRegion c(names.region, names.lock, 0ms);
    c.attach();
    ASSERT_TRUE(c.attached());
    EXPECT_EQ(0, c.region().header.recordCount);
    EXPECT_EQ(1, c.region().header.attachCount);
}

TEST(SharedRegion, ObjectsGetTheirPermissionsWhateverTheUmask) {
    TestNames names;
    const mode_t old = umask(022);
    SharedRegion r(names.region, names.lock, 0ms);
    r.attach();
    umask(old);
    ASSERT_TRUE(r.attached());
    EXPECT_EQ(0600u, modeOf("/dev/shm/" + names.region));
    EXPECT_EQ(0666u, modeOf("/dev/shm/sem." + names.lock.substr(1)));
}

TEST(SharedRegion, ARegionOfAnotherSizeIsMappedOnlyWhenLargeEnough) {
    for (const off_t size : {off_t{4096}, off_t{kRegionSize + 4096}}) {
        SCOPED_TRACE(size);
        TestNames names;
        const int fd = shm_open(names.region.c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ftruncate(fd, size));
        close(fd);
        SharedRegion r(names.region, names.lock, 0ms);
        r.attach();
        EXPECT_EQ(size >= off_t{kRegionSize}, r.attached());
        // Either way the lock is free again.
        NamedLock lock;
        ASSERT_TRUE(lock.open(names.lock.c_str()));
        EXPECT_EQ(WaitResult::Taken, lock.wait(100));
        lock.post();
        lock.close();
    }
}

// The value of the private semaphore, read through its file (glibc keeps it
// in the low half of the first 64-bit word, the count of blocked waiters in
// the high half).
std::uint64_t semaphoreWord(const TestNames& names) {
    const int fd = open(("/dev/shm/sem." + names.lock.substr(1)).c_str(), O_RDONLY);
    std::uint64_t word = ~0ull;
    if (fd >= 0) {
        if (pread(fd, &word, sizeof word, 0) != static_cast<ssize_t>(sizeof word))
            word = ~0ull;
        close(fd);
    }
    return word;
}

// A region attached by the test itself, on private names.
struct LockRecovery : ::testing::Test {
    TestNames names;
    SharedRegion r{names.region, names.lock, 0ms};

    void SetUp() override {
        r.attach();
        ASSERT_TRUE(r.attached());
    }
};

// A child that attaches, takes the lock and dies holding it.
pid_t childDiesHoldingTheLock(const TestNames& names, int cutSteps = -1) {
    return forkChild([&] {
        SharedRegion r(names.region, names.lock, 0ms);
        r.attach();
        if (!r.attached() || !r.lock())
            _exit(1);
        if (cutSteps >= 0) {
            // Dies in the middle of an append.
            int passed = 0;
            const std::uint8_t p[40] = {0xFF};
            Ring(r.region()).append([&] { return passed++ < cutSteps; }, 1, 0, p, 40);
        }
        _exit(0);
    });
}

TEST_F(LockRecovery, ADeadHolderIsTakenOverAndAConsistentRingKept) {
    const std::uint8_t pid = 0xFF;
    ASSERT_TRUE(r.lock());
    Ring(r.region()).append(5, 0, &pid, 1);
    r.unlock();

    ASSERT_EQ(0, exitStatusOf(childDiesHoldingTheLock(names)));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(r.lock());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(1u, r.takeovers());
    EXPECT_EQ(0u, r.repairs());
    EXPECT_EQ(selfPid(), recordedHolder(r.region().header));
    EXPECT_EQ(1, r.region().header.recordCount);
    r.unlock();
    EXPECT_EQ(0, recordedHolder(r.region().header));
    // The semaphore was posted once: the next lock is immediate.
    ASSERT_TRUE(r.lock());
    r.unlock();
    EXPECT_EQ(1u, r.takeovers());
}

TEST_F(LockRecovery, AHalfWrittenAppendIsRepairedToOneMarker) {
    // Four gates in: the bytes and writePos are written, the counts are not.
    ASSERT_EQ(0, exitStatusOf(childDiesHoldingTheLock(names, 4)));
    ASSERT_TRUE(r.lock());
    EXPECT_EQ(1u, r.repairs());
    std::uint8_t out[64];
    const TakenEntry e = Ring(r.region()).take(out, sizeof out);
    EXPECT_EQ(TakeKind::Marker, e.kind);
    EXPECT_EQ(0, r.region().header.recordCount);
    r.unlock();
}

TEST_F(LockRecovery, AttachAndDetachTakeOverFromADeadHolder) {
    ASSERT_EQ(0, exitStatusOf(childDiesHoldingTheLock(names)));
    const auto start = std::chrono::steady_clock::now();
    SharedRegion late(names.region, names.lock, 0ms);
    late.attach();
    EXPECT_TRUE(late.attached());
    EXPECT_EQ(1u, late.takeovers());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);

    ASSERT_EQ(0, exitStatusOf(childDiesHoldingTheLock(names)));
    late.detach();
    EXPECT_EQ(2u, late.takeovers());
}

TEST_F(LockRecovery, AStoppedHolderIsNeverRobbed) {
    const pid_t child = forkChild([&] {
        SharedRegion c(names.region, names.lock, 0ms);
        c.attach();
        if (!c.lock())
            _exit(1);
        raise(SIGSTOP);  // holding the lock
        std::uint8_t p[100];
        for (int i = 0; i < 100; ++i)
            p[i] = static_cast<std::uint8_t>(i);
        Ring(c.region()).append(9, 0, p, 100);
        c.unlock();
        _exit(0);
    });
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, WUNTRACED));
    ASSERT_TRUE(WIFSTOPPED(status));
    const auto stoppedUntil = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < stoppedUntil) {
        EXPECT_FALSE(r.lock());
    }
    kill(child, SIGCONT);
    EXPECT_EQ(0, exitStatusOf(child));
    ASSERT_TRUE(r.lock());
    EXPECT_EQ(0u, r.takeovers());
    std::uint8_t out[128];
    const TakenEntry e = Ring(r.region()).take(out, sizeof out);
    ASSERT_EQ(TakeKind::Record, e.kind);
    ASSERT_EQ(100, e.length);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(i, out[i]);
    r.unlock();
}

// A process killed between taking the semaphore and claiming the holder
// field leaves no id behind: a waiter that saw nothing move during its whole
// wait takes the lock over.
TEST_F(LockRecovery, ATakeThatWasNeverClaimedIsTakenOver) {
    const pid_t child = forkChild([&] {
        NamedLock raw;
        if (!raw.open(names.lock.c_str()) || !raw.tryTake())
            _exit(1);
        _exit(0);  // dies holding the semaphore, unclaimed
    });
    ASSERT_EQ(0, exitStatusOf(child));
    ASSERT_TRUE(r.lock());
    EXPECT_EQ(1u, r.takeovers());
    r.unlock();
    ASSERT_TRUE(r.lock()) << "one post: the lock is free again";
    EXPECT_EQ(1u, r.takeovers());
    r.unlock();
}

// The other side of that takeover: a process that was only slow between
// taking the semaphore and claiming the field finds the takeover mark and
// backs off without posting; the taker's one post stands for both.
TEST_F(LockRecovery, ASlowClaimantRobbedByATakeoverBacksOff) {
    const pid_t child = forkChild([&] {
        SharedRegion c(names.region, names.lock, 0ms);
        c.attach();
        NamedLock raw;
        if (!raw.open(names.lock.c_str()) || !raw.tryTake())
            _exit(1);
        raise(SIGSTOP);  // stopped before claiming
        _exit(claimHolder(c.region().header) ? 2 : 0);
    });
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, WUNTRACED));
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_TRUE(r.lock());  // takes over after its wait
    EXPECT_EQ(1u, r.takeovers());
    kill(child, SIGCONT);
    EXPECT_EQ(0, exitStatusOf(child)) << "the slow claimant must see it was robbed";
    r.unlock();
    ASSERT_TRUE(r.lock());
    r.unlock();
}

// A holder slow between clearing its id and posting looks like one that died
// there; once taken over, its late post stands for the taker's release, so
// the semaphore never counts above one.
TEST_F(LockRecovery, ALatePostAfterATakeoverIsNotDoubled) {
    const pid_t child = forkChild([&] {
        SharedRegion c(names.region, names.lock, 0ms);
        c.attach();
        NamedLock raw;
        if (!c.lock() || !raw.open(names.lock.c_str()))
            _exit(1);
        releaseHolder(c.region().header);
        raise(SIGSTOP);  // stopped before posting
        raw.post();
        _exit(0);
    });
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, WUNTRACED));
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_TRUE(r.lock());
    EXPECT_EQ(1u, r.takeovers());
    kill(child, SIGCONT);
    EXPECT_EQ(0, exitStatusOf(child));
    r.unlock();
    EXPECT_EQ(1u, semaphoreWord(names) & 0xFFFFFFFFu);
    ASSERT_TRUE(r.lock());
    EXPECT_EQ(0u, semaphoreWord(names) & 0xFFFFFFFFu);
    r.unlock();
}

// glibc counts the waiters blocked on a semaphore inside the semaphore (the
// upper half of its first 64-bit word on 64-bit Linux) and a waiter killed
// while blocked is never uncounted; from then on every post makes a system
// call. Waiting for the lock must never register such a waiter.
TEST_F(LockRecovery, AWaiterKilledWhileWaitingLeavesNoTrace) {
    ASSERT_TRUE(r.lock());
    const pid_t waiter = forkChild([&] {
        SharedRegion c(names.region, names.lock, 0ms);
        c.attach();  // waits for the lock held above
        _exit(0);
    });
    std::this_thread::sleep_for(300ms);
    kill(waiter, SIGKILL);
    waitpid(waiter, nullptr, 0);
    r.unlock();

    const std::uint64_t word = semaphoreWord(names);
    EXPECT_EQ(1u, word & 0xFFFFFFFFu) << "the lock is free";
    EXPECT_EQ(0u, word >> 32) << "no waiter left counted";
}

TEST_F(LockRecovery, OfSeveralWaitersExactlyOneTakesOver) {
    ASSERT_EQ(0, exitStatusOf(childDiesHoldingTheLock(names)));
    // Each waiter appends a record while it holds the lock after a pause; had
    // two held it at once, the ring's accounting would break.
    std::vector<pid_t> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.push_back(forkChild([&, i] {
            SharedRegion c(names.region, names.lock, 0ms);
            c.attach();
            for (int attempt = 0; attempt < 10; ++attempt) {
                if (c.lock()) {
                    std::this_thread::sleep_for(50ms);
                    const std::uint8_t p[8] = {static_cast<std::uint8_t>(i)};
                    Ring(c.region()).append(1, 0, p, 8);
                    c.unlock();
                    _exit(static_cast<int>(c.takeovers()));
                }
            }
            _exit(100);
        }));
    }
    int takeovers = 0;
    for (pid_t w : waiters) {
        const int code = exitStatusOf(w);
        ASSERT_LE(code, 1);
        takeovers += code;
    }
    EXPECT_EQ(1, takeovers);
    ASSERT_TRUE(r.lock());
    EXPECT_EQ(4, r.region().header.recordCount);
    EXPECT_EQ(kRingSize - 4 * 15, r.region().header.freeBytes);
    r.unlock();
}

}  // namespace
}  // namespace vantrel
