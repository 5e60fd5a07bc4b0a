// The record message on the queue: the type word and a 4096-byte text
// holding the event, the payload's data type and length (native order, the
// queue is local) and the payload.
#pragma once

#include <cstdint>
#include <cstring>

#include "recstoredlib.h"

struct record_message {
  long mtype;
  char mtext[RECSTOREDLIB_QUEUE_MSIZE];
};

inline std::int32_t record_message_field(const record_message* m, int index) {
  std::int32_t v;
  std::memcpy(&v, m->mtext + 4 * index, sizeof v);
  return v;
}

inline void record_message_set_field(record_message* m, int index, std::int32_t v) {
  std::memcpy(m->mtext + 4 * index, &v, sizeof v);
}

// The queue key in use: the fixed key, or its HALYARD_ROOT-derived stand-in.
int record_queue_key();
