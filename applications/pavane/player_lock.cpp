/*
 * Takes and gives back a named kernel mutex without waiting; only a positive result below
 * generalError refuses, so a kernel failure still lets the player start.
 */
#include "player_lock.h"

#include "os_kernel.h"

namespace {
constexpr const char* kLockName = "halyarddPlayerLock";
OS_SEMAPHORE_ID lock = 0;
}

bool TakePlayerLock() {
  lock = OS_CreateMutexSemaphore(kLockName);
  if (lock == 0) return true;
  // 0: taken; a warning: a living player holds it.
  const int r = OS_TakeSemaphore_NoWait(lock);
  return r == 0 || r < 0 || r >= static_cast<int>(generalError);
}

void GivePlayerLock() {
  if (lock == 0) return;
  OS_GiveSemaphore(lock);
  OS_DeleteSemaphore(lock);
  lock = 0;
}
