// The transfer buffers an upload hands between the receiving session thread
// and the disk writers. The data window is page-aligned because the upload
// file is written with direct I/O. A buffer's state says who owns it: the
// receiver while it is FREE, its writer while it is FULL or LAST. The owner
// works on the data without the mutex; the mutex only guards a change of
// state, and `ready` tells the other side of it.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

enum TransferBufferState : std::int32_t {
  BUFFER_FREE = 0,    // empty: the receiver may fill it
  BUFFER_FULL = 1,    // filled, more data follows: the writer may write it
  BUFFER_LAST = 2,    // filled with the last data: the writer writes it and ends
  BUFFER_FAILED = 3,  // the writer failed: the receiver stops
};

inline constexpr std::size_t kTransferBufferCapacity = 512 * 1024;
inline constexpr std::size_t kTransferBufferAlign = 4096;
inline constexpr std::size_t kTransferBufferStorage = kTransferBufferCapacity + kTransferBufferAlign;

struct TransferBuffer {
  std::int32_t len;
  std::int32_t state;
  unsigned char storage[kTransferBufferStorage];
  unsigned char* data;  // first 4096-aligned address inside storage
  pthread_mutex_t mutex;
  pthread_cond_t ready;  // signalled at each change of state
};

// Eight buffers (4 MiB) keep the receiver going while several writes are on
// their way to the disk.
inline constexpr int kTransferBufferCount = 8;
extern TransferBuffer _buffers[kTransferBufferCount];

// Clears count buffers, initialises each mutex and condition with default
// attributes and sets each data pointer. Returns the result of the last
// initialisation that failed, 0 when none did.
int bufferInit(TransferBuffer* buffers, int count);

// Destroys the mutexes and conditions bufferInit created.
void bufferDestroy(TransferBuffer* buffers, int count);

// Sets the state of a buffer whose mutex the caller holds, checks the
// buffer (in builds with self-checks) and wakes whoever waits on it.
void bufferSetState(TransferBuffer* buffer, std::int32_t state, const char* where);

// True when the buffer's invariants hold: a known state, 0 <= len <= capacity,
// an aligned data window that lies wholly inside the storage.
bool bufferCheck(const TransferBuffer* buffer);

// What the self-check at each buffer change calls in debug and test builds:
// a buffer whose invariants broke is reported on standard error with the
// place of the change, and the daemon aborts.
void bufferSelfCheck(const TransferBuffer* buffer, const char* where);
#if defined(HALYARD_SELF_CHECKS)
#define BUFFER_SELF_CHECK(buffer, where) bufferSelfCheck(buffer, where)
#else
#define BUFFER_SELF_CHECK(buffer, where) ((void)0)
#endif
