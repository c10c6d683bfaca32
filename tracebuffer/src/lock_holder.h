// The lock holder's process id in the region header, so that a waiter can
// tell a lock whose holder died (killed, crashed) from one that is busy and
// take it over. The semaphore itself has no owner.
//
// The protocol, on the word at offset 20 (see region.h):
// - A process that takes the semaphore claims the word with a
//   compare-and-swap. Finding the takeover bit set with another process id
//   means that process took the lock over while this one was between taking
//   the semaphore and claiming it: this one then backs off without posting,
//   and the taker's single post accounts for this process's take.
// - A waiter whose wait runs out takes the lock over, setting the takeover
//   bit, when the recorded holder no longer exists, or when no holder is
//   recorded and nothing in the header moved during the whole wait (a
//   process killed between taking the semaphore and claiming the word).
// - Releasing clears the word (id and takeover bit) in one store, then
//   posts. A process killed between the two leaves no id and a header that
//   no longer moves: the orphan case above.
// - A lock taken over from no recorded holder may belong to a process that
//   is only slow to post: before posting, the taker looks at the semaphore,
//   and if that post came meanwhile it does not post again.
#pragma once

#include <sys/types.h>

#include "region.h"

namespace vantrel {

// This process's id, kept up to date across fork() without a system call.
pid_t selfPid();

// Claims the word after taking the semaphore; false when another process
// took the lock over meanwhile (the caller must not post).
bool claimHolder(RegionHeader& h);

// Releasing: clears the id and the takeover bit; the caller posts next.
void releaseHolder(RegionHeader& h);

pid_t recordedHolder(RegionHeader& h);

// True when the process exists and is not a zombie.
bool processIsAlive(pid_t pid);

// What a waiter saw of the header when its wait began: if it is all the
// same when the wait runs out, nobody held the lock to any effect.
struct HeaderSnapshot {
    std::int32_t recordCount, readPos, writePos, freeBytes;
    std::uint32_t markAndHolder;
    bool operator==(const HeaderSnapshot&) const = default;
};
HeaderSnapshot snapshotOf(RegionHeader& h);

enum class Takeover { None, FromDeadHolder, FromNoHolder };

// After a wait that ran out: takes the lock over with one compare-and-swap
// (so that of several waiters exactly one succeeds) when the recorded holder
// is another process that no longer exists, or, given the snapshot taken
// when the wait began, when no holder is recorded and the header has not
// changed since. The caller then holds the lock and must release it once.
Takeover takeOver(RegionHeader& h, const HeaderSnapshot* atWaitStart);

// After a takeover that found the semaphore free after all (taking it
// succeeded): the lock is now held the ordinary way.
void endTakeover(RegionHeader& h);

}  // namespace vantrel
