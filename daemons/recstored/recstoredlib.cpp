#include "recstoredlib.h"

#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "halyard/hostroot.h"
#include "record_message.h"

namespace {

std::atomic<std::uint32_t> g_posts{0};
static_assert(RECSTOREDLIB_PAYLOAD_OFFSET + RECSTOREDLIB_MAX_PAYLOAD + 8 <= RECSTOREDLIB_QUEUE_MSIZE,
              "the stamp fits behind the largest payload");

}  // namespace

int record_queue_key() { return halyard::HostIpcKey(RECSTOREDLIB_QUEUE_KEY); }

recstoredlib* recstoredlib_create() {
  auto* lib = new (std::nothrow) recstoredlib{-1, RECSTOREDLIB_NO_ERROR};
  if (lib == nullptr) return nullptr;
  lib->queue = msgget(record_queue_key(), 0);
  if (lib->queue < 0) {
    delete lib;
    return nullptr;
  }
  return lib;
}

int recstoredlib_post(recstoredlib* lib, const record_event* ev, payload_data_type type,
                      const void* data, std::size_t len) {
  if (lib == nullptr) return -1;
  if (len > RECSTOREDLIB_MAX_PAYLOAD) return -1;
  if (ev == nullptr || (data == nullptr && len != 0)) {
    lib->last_error = RECSTOREDLIB_INVALID_PARAMETERS;
    return -1;
  }
  auto* m = static_cast<record_message*>(std::malloc(sizeof(record_message)));
  if (m == nullptr) {
    lib->last_error = RECSTOREDLIB_OUT_OF_MEMORY;
    return -1;
  }
  m->mtype = RECSTOREDLIB_QUEUE_MTYPE;
  record_message_set_field(m, 0, *ev);
  record_message_set_field(m, 1, type);
  record_message_set_field(m, 2, static_cast<std::int32_t>(len));
  if (len != 0) std::memcpy(m->mtext + RECSTOREDLIB_PAYLOAD_OFFSET, data, len);
  // Behind the payload, in the text's free bytes, a stamp that no other
  // post carries: a daemon restarted after a crash tells the message it
  // had already stored from a new one with the same contents.
  std::uint32_t stamp[2] = {static_cast<std::uint32_t>(getpid()), g_posts.fetch_add(1) + 1};
  std::memcpy(m->mtext + RECSTOREDLIB_PAYLOAD_OFFSET + len, stamp, sizeof stamp);
  // Only the significant part of the text and the stamp travel.
  int rc;
  do {
    rc = msgsnd(lib->queue, m, RECSTOREDLIB_PAYLOAD_OFFSET + len + sizeof stamp, 0);
  } while (rc < 0 && errno == EINTR);
  std::free(m);
  lib->last_error = rc == 0 ? RECSTOREDLIB_NO_ERROR : RECSTOREDLIB_CANT_POST;
  return rc == 0 ? 0 : -1;
}

void recstoredlib_delete(recstoredlib* lib) { delete lib; }

int recstoredlib_get_last_error(const recstoredlib* lib) {
  return lib == nullptr ? RECSTOREDLIB_INVALID_PARAMETERS : lib->last_error;
}
