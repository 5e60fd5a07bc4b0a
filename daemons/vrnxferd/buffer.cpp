#include "buffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

TransferBuffer _buffers[kTransferBufferCount];

int bufferInit(TransferBuffer* buffers, int count) {
  int result = 0;
  for (int i = 0; i < count; ++i) {
    TransferBuffer* b = &buffers[i];
    std::memset(static_cast<void*>(b), 0, sizeof *b);
    auto start = reinterpret_cast<std::uintptr_t>(b->storage);
    auto aligned = (start + kTransferBufferAlign - 1) & ~std::uintptr_t{kTransferBufferAlign - 1};
    b->data = b->storage + (aligned - start);
    if (int r = pthread_mutex_init(&b->mutex, nullptr); r != 0) result = r;
    if (int r = pthread_cond_init(&b->ready, nullptr); r != 0) result = r;
  }
  return result;
}

void bufferDestroy(TransferBuffer* buffers, int count) {
  for (int i = 0; i < count; ++i) {
    pthread_cond_destroy(&buffers[i].ready);
    pthread_mutex_destroy(&buffers[i].mutex);
  }
}

void bufferSetState(TransferBuffer* b, std::int32_t state, const char* where) {
  b->state = state;
  BUFFER_SELF_CHECK(b, where);
  (void)where;
  pthread_cond_broadcast(&b->ready);
}

bool bufferCheck(const TransferBuffer* b) {
  if (b->state < BUFFER_FREE || b->state > BUFFER_FAILED) return false;
  if (b->len < 0 || static_cast<std::size_t>(b->len) > kTransferBufferCapacity) return false;
  auto addr = reinterpret_cast<std::uintptr_t>(b->data);
  if (addr % kTransferBufferAlign != 0) return false;
  return b->data >= b->storage &&
         b->data + kTransferBufferCapacity <= b->storage + kTransferBufferStorage;
}

void bufferSelfCheck(const TransferBuffer* b, const char* where) {
  if (bufferCheck(b)) return;
  std::fprintf(stderr, "vrnxferd: transfer buffer broken at %s: state %d, len %d\n", where, b->state, b->len);
  std::abort();
}
