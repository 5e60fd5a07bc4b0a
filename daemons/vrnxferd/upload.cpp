#include "upload.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "buffer.h"
#include "halyard/fullio.h"
#include "output.h"
#include "protocol.h"
#include "session.h"
#include "socket.h"

static_assert(kTransferBufferCount % kUploadWriters == 0, "each buffer belongs to one writer");

namespace {

constexpr auto kBlock = static_cast<off_t>(kTransferBufferCapacity);
constexpr std::int64_t kNoBlock = INT64_MAX;

TransferBuffer* BufferOf(std::int64_t block, int* slot) {
  *slot = static_cast<int>(block % kTransferBufferCount);
  return &_buffers[*slot];
}

// Everyone waiting on a buffer looks again: the upload ended or failed.
void WakeAll() {
  for (TransferBuffer& b : _buffers) {
    pthread_mutex_lock(&b.mutex);
    pthread_cond_broadcast(&b.ready);
    pthread_mutex_unlock(&b.mutex);
  }
}

void LogWriteFailure(int err) { outputWrite(0, "_vrnCmdFilePutDiskThread: write failure (code %d)\n", err); }

// Another session holds the file exclusively only while it cuts it after a
// failure; a lock held longer by anyone else is not waited for (the upload
// then goes on without, and never cuts the file).
bool LockShared(int fd) {
  for (int i = 0; i < 1000; ++i) {
    if (flock(fd, LOCK_SH | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    usleep(1000);
  }
  return false;
}

// Space for the whole upload is reserved before any data is taken, so that a
// full disk refuses it at once and the writes need not allocate. The size is
// kept (the file grows as the writes go); a file system that cannot reserve
// lets the writes allocate. Returns 0 or the errno that refuses the upload.
int Reserve(XferUpload* u) {
  if (!u->regular || u->end == u->base) return 0;
  off_t at = u->inPlace ? u->base : u->startSize;
  if (fallocate(u->file, FALLOC_FL_KEEP_SIZE, at, u->end - u->base) == 0) return 0;
  int err = errno;
  return err == ENOSPC || err == EDQUOT || err == EFBIG ? err : 0;
}

// A write inside the file's size goes to the disk beside the others; one past
// the end waits for them. So the file is given its size ahead of the writes,
// a ring of buffers at a time, never past the end of the upload. Growing by
// allocation never shrinks a file another session made longer.
void GrowAhead(XferUpload* u, off_t upTo) {
  pthread_mutex_lock(&u->sizeMutex);
  if (u->growing && upTo > u->size) {
    off_t to = std::min(u->end, upTo + kTransferBufferCount * kBlock);
    if (fallocate(u->file, 0, to - 1, 1) == 0) {
      u->size = to;
    } else if (errno != EINTR) {
      u->growing = false;  // the writes extend the file themselves
    }
  }
  pthread_mutex_unlock(&u->sizeMutex);
}

// Writes the block whole; 0 or the errno of the write that failed. A short
// write is continued: the next one says why the disk took no more.
int WriteBlock(XferUpload* u, const unsigned char* data, std::size_t len, std::int64_t block) {
  off_t at = u->base + static_cast<off_t>(block) * kBlock;
  if (u->inPlace && len > 0) GrowAhead(u, at + static_cast<off_t>(len));
  const halyard::FullResult w = halyard::MoveFull(len, [&](std::size_t done, std::size_t left) {
    return u->inPlace ? pwrite(u->file, data + done, left, at + static_cast<off_t>(done))
                      : write(u->file, data + done, left);
  });
  if (w.failed) return errno;
  if (w.done < len) return ENOSPC;
  if (u->inPlace && len > 0) {
    // What this upload made the file, to tell it from what others did.
    pthread_mutex_lock(&u->sizeMutex);
    u->size = std::max(u->size, at + static_cast<off_t>(len));
    pthread_mutex_unlock(&u->sizeMutex);
  }
  return 0;
}

// True for the first writer that fails: only its failure is logged, the
// others follow from it.
bool FirstFailure(XferUpload* u) { return !u->failed.exchange(true); }

// A writer that failed marks its buffer, which stops the receiver and the
// writers of later blocks; earlier blocks are still written, so that the file
// keeps what came before the failure.
void* Fail(XferUpload* u, TransferBuffer* b, std::int64_t block, int value) {
  u->failed = true;
  std::int64_t first = u->failedBlock;
  while (block < first && !u->failedBlock.compare_exchange_weak(first, block)) {
  }
  pthread_mutex_lock(&b->mutex);
  bufferSetState(b, BUFFER_FAILED, "a failed write");
  pthread_mutex_unlock(&b->mutex);
  WakeAll();
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(value));
}

// True when the writer of block need not wait for it any more.
bool WriterDone(const XferUpload* u, std::int64_t block) { return block > u->lastBlock || block > u->failedBlock; }

// After a failed upload the file ends where its data stops being whole (or
// where it ended before), and the space reserved past that is given back.
// Sessions uploading into one file hold it shared; the file is only cut when
// no other session is uploading into it and none made it longer than this
// one did, so that no data of theirs is cut.
void TrimAfterFailure(XferUpload* u, std::uint64_t arrived) {
  if (!u->locked || flock(u->file, LOCK_EX | LOCK_NB) != 0) return;
  struct stat st;
  if (fstat(u->file, &st) != 0) return;
  off_t keep = st.st_size;
  if (u->inPlace) {
    if (st.st_size > u->size) return;
    std::int64_t missing = kNoBlock;
    for (int i = 0; i < u->writers; ++i) missing = std::min(missing, u->writer[i].next);
    off_t whole = std::min(static_cast<off_t>(arrived), missing > INT64_MAX / kBlock ? INT64_MAX : missing * kBlock);
    keep = whole > 0 ? std::max(u->startSize, u->base + whole) : u->startSize;
  }
  (void)ftruncate(u->file, keep);
}

// Fills the buffers in turn until the data ends, the connection fails or a
// writer does; returns the number of blocks handed to the writers.
std::int64_t Receive(XferUpload* u, std::uint64_t length, std::uint64_t* received) {
  XferSession* s = u->session;
  std::int64_t block = 0;
  for (bool more = true; more; ++block) {
    int slot;
    TransferBuffer* b = BufferOf(block, &slot);
    pthread_mutex_lock(&b->mutex);
    if (b->state != BUFFER_FREE && !u->failed) {
      outputWrite(0, "vrnCmdFilePut: Waiting for buffer %d to become ready. (state = %d)\n", slot, b->state);
      while (b->state != BUFFER_FREE && !u->failed) pthread_cond_wait(&b->ready, &b->mutex);
    }
    pthread_mutex_unlock(&b->mutex);
    if (u->failed) break;
    // A FREE buffer is the receiver's until it hands it over: no lock while it fills.
    bool cut = false;  // the connection closed or failed
    while (static_cast<std::size_t>(b->len) < kTransferBufferCapacity && *received < length) {
      std::size_t want = static_cast<std::size_t>(
          std::min<std::uint64_t>({length - *received, kPutReadChunk, kTransferBufferCapacity - b->len}));
      ssize_t n = socketReadn(s->socket, b->data + b->len, want, sessionTimeout(s));
      if (n > 0) {
        *received += static_cast<std::uint64_t>(n);
        b->len += static_cast<std::int32_t>(n);
      }
      if (n != static_cast<ssize_t>(want)) {
        cut = true;
        break;
      }
    }
    more = *received < length && !cut;
    pthread_mutex_lock(&b->mutex);
    bufferSetState(b, more ? BUFFER_FULL : BUFFER_LAST, "a filled buffer");
    pthread_mutex_unlock(&b->mutex);
  }
  return block;
}

}  // namespace

void* _vrnCmdFilePutDiskThread(void* arg) {
  auto* w = static_cast<XferDiskWriter*>(arg);
  XferUpload* u = w->upload;
  for (std::int64_t block = w->first;; block += u->writers) {
    int slot;
    TransferBuffer* b = BufferOf(block, &slot);
    pthread_mutex_lock(&b->mutex);
    if (b->state == BUFFER_FREE && !WriterDone(u, block)) {
      outputWrite(0, "_vrnCmdFilePutDiskThread: Waiting for buffer %d to become ready. (state = %d)\n", slot,
                  b->state);
      while (b->state == BUFFER_FREE && !WriterDone(u, block)) pthread_cond_wait(&b->ready, &b->mutex);
    }
    const std::int32_t state = b->state;
    // A FREE buffer may be filling: its length is the receiver's.
    const bool filled = state == BUFFER_FULL || state == BUFFER_LAST;
    const auto len = filled ? static_cast<std::size_t>(b->len) : 0;
    pthread_mutex_unlock(&b->mutex);
    // The upload ended before this block, or a write before it failed.
    if (!filled || block > u->failedBlock) return nullptr;
    const bool last = state == BUFFER_LAST;
    if (last) {
      // The last block may have any length: write it through the page cache.
      int fl = fcntl(u->file, F_GETFL);
      if (fl < 0) {
        if (FirstFailure(u)) outputWrite(0, "_vrnCmdFilePutDiskThread: fcntl(F_GETFL) failed.\n");
        return Fail(u, b, block, kXferSystemError);
      }
      if (fcntl(u->file, F_SETFL, fl & ~O_DIRECT) < 0) {
        if (FirstFailure(u)) outputWrite(0, "_vrnCmdFilePutDiskThread: fcntl(F_SETFL) failed.\n");
        return Fail(u, b, block, kXferSystemError);
      }
    }
    if (int err = WriteBlock(u, b->data, len, block); err != 0) {
      if (FirstFailure(u)) LogWriteFailure(err);
      return Fail(u, b, block, kXferWriteFailed);
    }
    w->next = block + u->writers;
    if (last) return nullptr;
    pthread_mutex_lock(&b->mutex);
    b->len = 0;
    bufferSetState(b, BUFFER_FREE, "a written buffer");
    pthread_mutex_unlock(&b->mutex);
  }
}

int uploadReceive(XferSession* s, std::uint64_t offset, std::uint64_t length) {
  XferUpload u;
  u.session = s;
  u.file = s->file;
  struct stat st;
  u.regular = fstat(s->file, &st) == 0 && S_ISREG(st.st_mode);
  u.locked = false;
  if (u.regular) {
    u.locked = LockShared(s->file);
    if (u.locked && fstat(s->file, &st) != 0) u.regular = false;
  }
  int fl = fcntl(s->file, F_GETFL);
  // Appends land at the end whatever the offset: they keep the one writer in order.
  u.inPlace = u.regular && fl >= 0 && (fl & O_APPEND) == 0;
  u.writers = u.inPlace ? kUploadWriters : 1;
  u.startSize = u.regular ? st.st_size : 0;
  u.size = u.startSize;
  u.growing = u.inPlace;
  u.base = static_cast<off_t>(offset);
  const std::uint64_t data = length - 8;
  u.end = u.base;
  int refused = data > static_cast<std::uint64_t>(INT64_MAX - u.base) ? EFBIG : 0;
  if (refused == 0) {
    u.end = u.base + static_cast<off_t>(data);
    refused = Reserve(&u);
  }
  if (refused != 0) {
    LogWriteFailure(refused);
    u.writers = 0;
    TrimAfterFailure(&u, 0);  // what a reservation that stopped half-way took
    if (u.locked) flock(u.file, LOCK_UN);
    return kXferReceiveFailed;
  }

  std::uint64_t received = 8;
  bufferInit(_buffers, kTransferBufferCount);
  pthread_mutex_init(&u.sizeMutex, nullptr);
  u.failed = false;
  u.failedBlock = kNoBlock;
  u.lastBlock = kNoBlock;
  for (int i = 0; i < u.writers; ++i) u.writer[i] = {&u, i, i, {}};
  int started = 0;
  while (started < u.writers &&
         pthread_create(&u.writer[started].thread, nullptr, _vrnCmdFilePutDiskThread, &u.writer[started]) == 0) {
    ++started;
  }
  int status = kXferReceiveFailed;
  bool written = started == u.writers;
  if (!written) {
    outputWrite(0, "vrnCmdFilePut: pthread_create() failed.\n");
    status = kXferSystemError;
    u.lastBlock = -1;
  } else {
    u.lastBlock = Receive(&u, length, &received) - 1;
  }
  WakeAll();
  for (int i = 0; i < started; ++i) {
    void* exitValue = nullptr;
    pthread_join(u.writer[i].thread, &exitValue);
    if (exitValue != nullptr) written = false;
  }
  if (u.failed) written = false;
  // Success is only answered for data that is on the disk: the direct
  // writes may sit in the disk's cache and the last block in the page cache.
  // Files that cannot be synced (EINVAL, EROFS) have nothing to sync.
  if (written && fsync(u.file) != 0 && errno != EINVAL && errno != EROFS) {
    LogWriteFailure(errno);
    written = false;
  }
  bufferDestroy(_buffers, kTransferBufferCount);
  pthread_mutex_destroy(&u.sizeMutex);
  if (written) {
    outputWrite(0, "CmdFilePut: Successfully received %lld/%lld bytes.\n", static_cast<long long>(received),
                static_cast<long long>(length));
    if (received == length) status = kXferOk;
  }
  if (status != kXferOk) TrimAfterFailure(&u, received - 8);
  if (u.locked) flock(u.file, LOCK_UN);
  return status;
}
