#include "recstoredlib.h"

#include <sys/ipc.h>
#include <sys/msg.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "halyard/hostroot.h"
#include "record_message.h"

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
  // Zeroed: the bytes behind the payload are not significant, and carry
  // nothing of this process's memory.
  auto* m = static_cast<record_message*>(std::calloc(1, sizeof(record_message)));
  if (m == nullptr) {
    lib->last_error = RECSTOREDLIB_OUT_OF_MEMORY;
    return -1;
  }
  m->mtype = RECSTOREDLIB_QUEUE_MTYPE;
  record_message_set_field(m, 0, *ev);
  record_message_set_field(m, 1, type);
  record_message_set_field(m, 2, static_cast<std::int32_t>(len));
  if (len != 0) std::memcpy(m->mtext + RECSTOREDLIB_PAYLOAD_OFFSET, data, len);
  int rc;
  do {
    rc = msgsnd(lib->queue, m, sizeof m->mtext, 0);
  } while (rc < 0 && errno == EINTR);
  std::free(m);
  lib->last_error = rc == 0 ? RECSTOREDLIB_NO_ERROR : RECSTOREDLIB_CANT_POST;
  return rc == 0 ? 0 : -1;
}

void recstoredlib_delete(recstoredlib* lib) { delete lib; }

int recstoredlib_get_last_error(const recstoredlib* lib) {
  return lib == nullptr ? RECSTOREDLIB_INVALID_PARAMETERS : lib->last_error;
}
