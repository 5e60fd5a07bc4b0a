// What the synchronous table getters share: one monitor, one delivery
// waited for with a time limit, the parser, and everything of the call
// released before it returns; and the event proc's handling of deliveries.
// Internal to si/.
#pragma once

#include <cstdint>
#include <cstdio>

#include "getter_semaphore.h"
#include "os_kernel.h"
#include "psi_library.h"
#include "qv_errors.h"

namespace si {

// One getter call over a waiter record `Sync` {data, result, semaphore}
// (`Result` names its result field).
// `start(userParam, &monitor)` starts the table's monitor with the record;
// `parse(data, out)` parses the delivery. The out-parameter is left to the
// parser.
template <typename Sync, auto Result = &Sync::result, typename Record, typename Start, typename Parse>
ErrCode RunGetter(const char* name, Record** out, std::uint32_t timeout, Start start, Parse parse) {
  Sync sync{nullptr, noError, 0};
  char semaphoreName[64];
  GetterSemaphoreName(name, semaphoreName, sizeof semaphoreName);
  sync.semaphore = OS_CreateCountingSemaphore(semaphoreName, 1, 0);
  if (sync.semaphore == 0) return outOfCPUMemoryError;
  usrPSIControl* monitor = nullptr;
  ErrCode r = start(reinterpret_cast<std::uintptr_t>(&sync), &monitor);
  if (r == noError) {
    int taken = timeout == 0 ? OS_TakeSemaphore(sync.semaphore) : OS_TakeSemaphore_Wait(sync.semaphore, timeout);
    if (taken != 0) {
      r = timeoutError;
    } else {
      r = static_cast<ErrCode>(sync.*Result);
      if (r == noError) r = parse(sync.data, out);
    }
    // The cancel waits for the monitor's task: no event can touch the
    // record, the data or the semaphore after it.
    CancelPSIPidMonitor(monitor);
    FreePSIData(sync.data);
  }
  OS_DeleteSemaphore(sync.semaphore);
  return r;
}

// A delivery (of a section or of a table) for the waiter: the first one is
// kept and the getter woken, later ones are given back at once.
// `readFailed(result)` prints a refused read.
template <typename Sync, typename ReadFailed>
void SyncDelivery(Sync* sync, usrPSIControl* monitor, ReadFailed readFailed) {
  PSIDataArray* data = nullptr;
  ErrCode r = ReadPSIData(monitor, &data);
  if (r != noError) readFailed(r);
  if (sync->data != nullptr) {
    FreePSIData(data);
    return;
  }
  sync->data = data;
  sync->result = r;
  OS_GiveSemaphore(sync->semaphore);
}

}  // namespace si
