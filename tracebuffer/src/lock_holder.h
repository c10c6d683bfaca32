// The lock holder's process id in the region header, so that a waiter can
// tell a lock whose holder died (killed, crashed) from one that is busy and
// take it over. The semaphore itself has no owner.
#pragma once

#include <sys/types.h>

#include "region.h"

namespace vantrel {

// This process's id, kept up to date across fork() without a system call.
pid_t selfPid();

// Records the caller as the holder; called right after the semaphore is taken.
void recordHolder(RegionHeader& h);
// Clears the record; called right before the semaphore is posted.
void clearHolder(RegionHeader& h);

pid_t recordedHolder(RegionHeader& h);

// True when the process exists and is not a zombie.
bool processIsAlive(pid_t pid);

// When the recorded holder is another process that no longer exists, makes
// the caller the holder with one compare-and-swap, so that of several waiters
// exactly one succeeds. The caller then holds the lock as if it had waited
// for the semaphore (the dead holder never posted it).
bool takeOverFromDeadHolder(RegionHeader& h);

}  // namespace vantrel
