// What to do after one try at the log's append lock.
#include "files/restart_log.h"

LockStep NextLockStep(bool locked, uint32_t error, int attempt) {
    if (locked) return LockStep::AppendLocked;
    // Only another writer holding the lock is worth a wait; a file system or
    // share that cannot lock at all gets the append without it.
    if (error != kErrorLockViolation) return LockStep::AppendUnlocked;
    return attempt < kLockAttempts ? LockStep::Retry : LockStep::Drop;
}
