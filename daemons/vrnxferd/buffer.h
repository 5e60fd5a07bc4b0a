// The two transfer buffers an upload hands between the receiving session
// thread and the disk writer. The data window is page-aligned because the
// upload file is written with direct I/O.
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
};

inline constexpr int kTransferBufferCount = 2;
extern TransferBuffer _buffers[kTransferBufferCount];

// Clears count buffers, initialises each mutex with default attributes and
// sets each data pointer. Returns the result of the last mutex initialisation.
int bufferInit(TransferBuffer* buffers, int count);

// Destroys the mutexes bufferInit created.
void bufferDestroy(TransferBuffer* buffers, int count);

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
