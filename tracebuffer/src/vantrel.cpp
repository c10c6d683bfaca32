// The five exports and the process's load-time attachment.
#include "vantrel.h"

#include <atomic>
#include <chrono>
#include <cstring>

#include "capture_class.h"
#include "clock.h"
#include "region.h"
#include "ring.h"
#include "shared_region.h"

namespace vantrel {
namespace {

// Milliseconds of the clock when this process last switched capture on.
std::atomic<std::int64_t> timeBase{0};

// The process attaches while the library is loaded (before main, or in
// dlopen) and detaches in the session's destructor (at exit, or in dlclose).
SharedRegion session(kRegionName, kLockName, std::chrono::seconds(3));
// The comma expression runs attach during static initialisation of this file, so that it can sit
// in an initialiser. When attach fails, the session stays detached and every export returns at
// once.
const bool attachedAtLoad = (session.attach(), true);

// Longer comment text is cut to this many characters, and a terminating zero is added after it.
constexpr std::size_t kMaxCommentChars = 80;

// Returns 0 only when the lock was taken and the ring did not report Stored. A lock not taken
// within kLockTimeoutMs returns 1, the same value the exports give for filtered input.
int appendLocked(std::uint8_t type, const std::uint8_t* payload, std::uint16_t n) {
    if (!session.lock()) {
        return 1;
    }
    Ring ring(session.region());
    // The raw clock is cut to 32 bits here; GetXcpCommand later makes it relative to timeBase.
    const auto now = static_cast<std::uint32_t>(clockMs());
    const AppendResult r = ring.append(now, type, payload, n);
    session.unlock();
    return r == AppendResult::Stored ? 1 : 0;
}

}  // namespace
}  // namespace vantrel

using namespace vantrel;

// The checks run in order: attachment, empty input, the master switch, then the class switch
// chosen by type and first byte. With no class flag, the command is kept under the master switch
// alone.
extern "C" int AddXcpCommand(const uint8_t* data, uint16_t length, uint8_t type) {
    if (!session.attached() || length == 0 || data == nullptr) {
        return 1;
    }
    RegionHeader& h = session.region().header;
    if (loadRelaxed(h.captureOn) == 0) {
        return 1;
    }
    std::uint8_t* flag = captureFlagFor(h, type, data[0]);
    if (flag != nullptr && loadRelaxed(*flag) == 0) {
        return 1;
    }
    return appendLocked(type, data, length);
}

extern "C" int AddComment(const char* text) {
    if (!session.attached() || text == nullptr) {
        return 1;
    }
    if (loadRelaxed(session.region().header.captureOn) == 0) {
        return 1;
    }
    // For example, 100 characters give n = 80 and 81 stored bytes, and "ab" gives n = 2 and 3
    // bytes.
    std::uint8_t payload[kMaxCommentChars + 1];
    const std::size_t n = strnlen(text, kMaxCommentChars);
    std::memcpy(payload, text, n);
    payload[n] = 0;
    return appendLocked(VANTREL_COMMENT, payload, static_cast<std::uint16_t>(n + 1));
}

// Besides emptying the ring, it switches capture off and resets the class switches to commands
// only.
extern "C" void ClearBuffer(void) {
    if (!session.attached() || !session.lock()) {
        return;
    }
    RegionHeader& h = session.region().header;
    h.recordCount = 0;
    h.freeBytes = kRingSize;
    storeRelaxed(h.captureOn, 0);
    h.writePos = 0;
    h.readPos = 0;
    storeRelaxed(h.captureCommands, 1);
    storeRelaxed(h.captureDaq, 0);
    storeRelaxed(h.captureStim, 0);
    setOverflowMarked(h, false);
    setMarkerOwed(h, false);
    session.unlock();
}

extern "C" int GetXcpCommand(uint16_t bufferSize, uint8_t* data, uint16_t* length, uint8_t* type,
                             uint32_t* timestamp) {
    if (!session.attached() || !session.lock()) {
        return 0;
    }
    const std::uint32_t room = static_cast<std::uint16_t>(bufferSize - kRecordHead);
    Ring ring(session.region());
    const TakenEntry e = ring.take(data, room);
    // The entry is copied out, so the lock can go before the outputs are written.
    session.unlock();
    // Returns 0 when empty (length 0), and -1 for an overflow marker, whose type is left
    // untouched. Otherwise it returns the entry's countBefore.
    if (e.kind == TakeKind::Empty) {
        *length = 0;
        return 0;
    }
    *timestamp = sinceTimeBase(e.timestamp, timeBase.load(std::memory_order_relaxed));
    *length = e.length;
    if (e.kind == TakeKind::Marker) {
        return -1;
    }
    *type = e.type;
    return e.countBefore;
}

extern "C" uint8_t CaptureOptions(uint8_t on, uint8_t commands, uint8_t daq, uint8_t stim) {
    if (!session.attached()) {
        return 0;
    }
    RegionHeader& h = session.region().header;
    uint8_t result = 0;
    // timeBase restarts only on an off-to-on change, and only then is the result nonzero.
    // Switching on while already on keeps the old base.
    if (on != 0 && loadRelaxed(h.captureOn) == 0) {
        timeBase.store(clockMs(), std::memory_order_relaxed);
        result = on;
    }
    // These four stores happen without the lock, each byte relaxed on its own.
    storeRelaxed(h.captureOn, on);
    storeRelaxed(h.captureCommands, commands);
    storeRelaxed(h.captureDaq, daq);
    storeRelaxed(h.captureStim, stim);
    return result;
}
