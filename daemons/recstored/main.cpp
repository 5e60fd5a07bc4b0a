// recstored: takes event records from its clients through a message queue
// and keeps them in the record database, their payloads in the payload
// database.
#include <fcntl.h>
#include <getopt.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "daemonize.h"
#include "db_file.h"
#include "halyard/hostroot.h"
#include "output.h"
#include "payload_db.h"
#include "pending_event.h"
#include "record_db.h"
#include "record_message.h"
#include "recstoredlib.h"

#define RECSTORED_RECORD_DB_FILENAME "/etc/varnholt/.recstored/record_db"
#define RECSTORED_PAYLOAD_DB_FILENAME "/etc/varnholt/.recstored/payload_db"
#define RECSTORED_LOG_FILENAME "/varnholt/log/recstored.log"
#define RECSTORED_PENDING_FILENAME "/etc/varnholt/.recstored/pending_event"

namespace {

struct recstoredapp {
  int queue;
  int daemonize;
  std::uint8_t reserved[16];
  record_db* record;
  payload_db* payload;
  pending_event pending;
};

recstoredapp g_app;
volatile sig_atomic_t g_sigquit = 0;

// Host paths are fixed before the daemon may change directory (the root is
// absolute already).
struct Paths {
  std::string record, payload, log, pending;
} g_paths;

void usage() {
  std::fprintf(stderr,
               "\nrecstored [OPTIONS]\nOPTIONS:\n\t-v: verbose output\n\t-d: daemonize the "
               "application\n\n");
}

void signal_handler(int) { g_sigquit = 1; }

int recstoredapp_generate_record_long(recstoredapp* app, int event, int type, const void* data,
                                      std::size_t len) {
  const char* fn = "recstoredapp_generate_record_long";
  record_entry record;
  std::memset(&record, 0, sizeof record);
  // The event is checked first so that an invalid one leaves no payload.
  int record_class = record_class_from_record_event(event);
  if (record_class == RECORD_CLASS_INVALID) {
    outputWrite(1, "%s(): Received an invalid record event (%d).\n", fn, event);
    return -1;
  }
  if (data != nullptr && len != 0) {
    payload_chunk* chunk = payload_db_create_chunk(app->payload, static_cast<std::uint32_t>(type),
                                                   data, static_cast<std::uint32_t>(len));
    if (chunk == nullptr) {
      outputWrite(1, "%s(): Can't save the payload data.\n", fn);
      return -1;
    }
    std::memcpy(record.payload_signature, chunk->signature, sizeof record.payload_signature);
    record.payload_offset = chunk->data_offset - 256;
    payload_db_free_chunk(chunk);
  }
  record.time = static_cast<std::uint32_t>(std::time(nullptr));
  std::memcpy(record.reserved, app->reserved, sizeof record.reserved);
  record.record_class = static_cast<std::uint32_t>(record_class);
  record.event = static_cast<std::uint32_t>(event);
  if (record_db_write_entry(app->record, &record) != 0) {
    outputWrite(1, "%s(): Failed to record a DB entry.\n", fn);
    return -1;
  }
  return 0;
}

int recstoredapp_generate_record(recstoredapp* app, int event) {
  return recstoredapp_generate_record_long(app, event, PAYLOAD_DATA_TYPE_BINARY, nullptr, 0);
}

int recstoredapp_generate_record_text(recstoredapp* app, int event, const char* text) {
  return recstoredapp_generate_record_long(app, event, PAYLOAD_DATA_TYPE_TEXT, text,
                                           std::strlen(text));
}

int recstoredapp_init(recstoredapp* app, int argc, char** argv) {
  *app = recstoredapp{};
  app->queue = -1;
  outputSetVerbosity(1);
  opterr = 0;
  int c;
  while ((c = getopt(argc, argv, "dv")) != -1) {
    switch (c) {
      case 'd':
        app->daemonize = 1;
        break;
      case 'v':
        outputSetVerbosity(0);
        break;
      default:
        usage();
        std::exit(1);
    }
  }
  g_paths.record = halyard::HostPath(RECSTORED_RECORD_DB_FILENAME);
  g_paths.payload = halyard::HostPath(RECSTORED_PAYLOAD_DB_FILENAME);
  g_paths.log = halyard::HostPath(RECSTORED_LOG_FILENAME);
  g_paths.pending = halyard::HostPath(RECSTORED_PENDING_FILENAME);
  return 0;
}

// Opens a database, or creates it when there is none; a lock held by a live
// instance ends the start before anything is written. A file shorter than
// a header holds nothing of a database (a creation cut short by an older
// daemon leaves one): it is taken as not there.
template <class Db>
int OpenOrCreate(Db** db, const std::string& path, Db* (*open_db)(const char*),
                 Db* (*create_db)(const char*), const char* what, const char* fn) {
  *db = open_db(path.c_str());
  if (*db != nullptr) return 0;
  if (errno == ENODATA) {
    off_t size = 0;
    if (db_remove_short(path.c_str(), &size) == 1)
      outputWrite(1, "%s(): WARNING: The %s DB is shorter than its header (%lld bytes), taken as not there.\n", fn,
                  what, static_cast<long long>(size));
  }
  if (errno == EWOULDBLOCK) {
    outputWrite(1, "%s(): FATAL: The %s DB is in use by another recstored.\n", fn, what);
    return -1;
  }
  outputWrite(1, "%s(): Create a new %s DB.\n", fn, what);
  *db = create_db(path.c_str());
  if (*db == nullptr) {
    const int err = errno;
    outputWrite(1, "%s(): FATAL: Can't create a new %s DB.\n", fn, what);
    outputWrite(1, "%s(): %s: %s\n", fn, path.c_str(), std::strerror(err));
    return -1;
  }
  return 0;
}

// A queue that exists while this process holds the database locks was left
// by an instance that died; it is taken over with the records waiting in it,
// but only when it is ours as we create it (same owner, mode 0600).
int TakeOverQueue(key_t key) {
  int q = msgget(key, 0);
  if (q < 0) return -1;
  struct msqid_ds ds;
  if (msgctl(q, IPC_STAT, &ds) != 0) return -1;
  if (ds.msg_perm.uid != geteuid() || (ds.msg_perm.mode & 0777) != 0600) {
    errno = EEXIST;
    return -1;
  }
  return q;
}

int recstoredapp_startup(recstoredapp* app) {
  const char* fn = "recstoredapp_startup";
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = signal_handler;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  if (app->daemonize) {
    if (daemonize(0, 0) != 0) return -1;
    close(1);
    close(2);
    int fd = open(g_paths.log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (fd != 1 || dup2(1, 2) != 2) return -1;
  }

  if (OpenOrCreate(&app->record, g_paths.record, record_db_open, record_db_create, "record",
                   fn) != 0) {
    return -1;
  }
  const bool corrupted = record_db_sanity_check(app->record) != 0;
  if (corrupted) {
    outputWrite(1, "%s(): WARNING: Record DB corrupted ! Try to recover.\n", fn);
    if (record_db_repair(app->record) != 0) {
      outputWrite(1, "%s(): FATAL: Failed to recover from a corrupted DB.\n", fn);
      return -1;
    }
  }
  // Before anything is written: the last record tells whether the event a
  // killed daemon was storing got its record.
  if (pending_event_open(&app->pending, g_paths.pending.c_str(), record_db_header(app->record)->last_number) != 0)
    outputWrite(1, "%s(): WARNING: Can't open the pending event file (%s).\n", fn, std::strerror(errno));
  if (corrupted) {
    outputWrite(1, "%s(): Successfully recover from a corrupted DB.\n", fn);
    recstoredapp_generate_record(app, RECORD_EVENT_LOG_FAIL);
  }
  recstoredapp_generate_record(app, RECORD_EVENT_POWER_UP);

  if (OpenOrCreate(&app->payload, g_paths.payload, payload_db_open, payload_db_create,
                   "payload", fn) != 0) {
    return -1;
  }
  if (payload_db_sanity_check(app->payload) != 0 ||
      payload_db_checksign_header(app->payload) != 0) {
    outputWrite(1, "%s(): WARNING: Payload DB corrupted ! Try to recover.\n", fn);
    outputWrite(1, "%s(): Payload DB is not trusted.\n", fn);
    recstoredapp_generate_record_text(app, RECORD_EVENT_LOG_FAIL,
                                      "Payload DB corrupted ! Payload DB is not trusted.");
  }

  key_t key = record_queue_key();
  app->queue = msgget(key, IPC_CREAT | IPC_EXCL | 0600);
  if (app->queue < 0 && errno == EEXIST) {
    app->queue = TakeOverQueue(key);
    if (app->queue >= 0) {
      outputWrite(1, "%s(): Took over the message queue left by a previous instance.\n", fn);
    }
  }
  if (app->queue < 0) {
    outputWrite(1, "%s(): Failed to create the message queue (%s).\n", fn, std::strerror(errno));
    recstoredapp_generate_record_text(app, RECORD_EVENT_FAILURE_DETECT,
                                      "Failed to create the message queue.");
    return -1;
  }
  return 0;
}

// Checks the framing of a received message: its length field must lie
// within what arrived and within the payload room, its type be known.
bool MessageSound(const record_message* m, ssize_t received) {
  const char* fn = "recstoredapp_main";
  if (received < static_cast<ssize_t>(RECSTOREDLIB_PAYLOAD_OFFSET)) {
    outputWrite(1, "%s(): Received a short message (%zd bytes).\n", fn, received);
    return false;
  }
  std::int32_t type = record_message_field(m, 1);
  std::int32_t len = record_message_field(m, 2);
  if (type != PAYLOAD_DATA_TYPE_BINARY && type != PAYLOAD_DATA_TYPE_TEXT) {
    outputWrite(1, "%s(): Received an invalid payload data type (%d).\n", fn, type);
    return false;
  }
  ssize_t room = received - static_cast<ssize_t>(RECSTOREDLIB_PAYLOAD_OFFSET);
  if (len < 0 || len > static_cast<std::int32_t>(RECSTOREDLIB_MAX_PAYLOAD) || len > room) {
    outputWrite(1, "%s(): Received an invalid payload length (%d, %zd bytes of payload).\n", fn,
                len, room);
    return false;
  }
  return true;
}

// The next record message, read without taking it off the queue, so that a
// daemon killed before its record is written leaves it for the next one.
// *taken is set when the message had to be taken off already: an empty
// text, a text longer than the buffer (which a copy refuses; no client of
// ours sends one), or a kernel that cannot copy messages.
// Without `wait`, an empty queue fails with ENOMSG.
ssize_t PeekMessage(int queue, record_message* m, bool* taken, bool wait) {
  *taken = false;
  // A receive into no room fails with E2BIG and leaves the message queued:
  // this waits for one.
  ssize_t n = msgrcv(queue, m, 0, RECSTOREDLIB_QUEUE_MTYPE, wait ? 0 : IPC_NOWAIT);
  if (n >= 0 || errno != E2BIG) {
    *taken = n >= 0;
    return n;
  }
  // Copies by position: the first message of the record type is the one a
  // receive would take. A message longer than the text is cut rather than
  // refused: refusing it would leave it at the head and stop the loop.
  for (long index = 0;; ++index) {
    n = msgrcv(queue, m, RECSTOREDLIB_QUEUE_MSIZE, index, MSG_COPY | IPC_NOWAIT | MSG_NOERROR);
    if (n < 0) break;
    if (m->mtype == RECSTOREDLIB_QUEUE_MTYPE) return n;
  }
  if (errno == ENOMSG) {
    // Gone in between (another reader): wait for the next.
    errno = EINTR;
    return -1;
  }
  *taken = true;
  return msgrcv(queue, m, RECSTOREDLIB_QUEUE_MSIZE, RECSTOREDLIB_QUEUE_MTYPE, MSG_NOERROR | (wait ? 0 : IPC_NOWAIT));
}

// Stores one message read from the queue (peeked unless `taken`) and takes
// it off.
void HandleMessage(recstoredapp* app, record_message* m, ssize_t n, bool taken, record_message* scratch) {
  const char* fn = "recstoredapp_main";
  if (pending_event_already_stored(&app->pending, app->queue, m->mtext, static_cast<std::size_t>(n))) {
    outputWrite(1, "%s(): Dropped an event stored before a restart.\n", fn);
  } else if (MessageSound(m, n)) {
    std::int32_t event = record_message_field(m, 0);
    outputWrite(0, "%s(): Record new event (class: '%s', event: '%s')\n", fn,
                record_class_to_string(record_class_from_record_event(event)), record_event_to_string(event));
    if (!taken)
      pending_event_begin(&app->pending, record_db_header(app->record)->last_number, app->queue, m->mtext,
                          static_cast<std::size_t>(n));
    recstoredapp_generate_record_long(app, event, record_message_field(m, 1), m->mtext + RECSTOREDLIB_PAYLOAD_OFFSET,
                                      static_cast<std::size_t>(record_message_field(m, 2)));
  }
  if (!taken) pending_event_take_off(&app->pending, app->queue, scratch);
}

int recstoredapp_main(recstoredapp* app) {
  const char* fn = "recstoredapp_main";
  auto* m = static_cast<record_message*>(std::malloc(2 * sizeof(record_message)));
  if (m == nullptr) {
    outputWrite(1, "%s(): FATAL: Not enough memory.\n", fn);
    recstoredapp_generate_record_text(app, RECORD_EVENT_FAILURE_DETECT, "Not enough memory.");
    return -1;
  }
  record_message* scratch = m + 1;
  int rc = 0;
  while (!g_sigquit) {
    bool taken = false;
    ssize_t n = PeekMessage(app->queue, m, &taken, true);
    if (n < 0) {
      if (errno == EINTR) continue;
      recstoredapp_generate_record_text(app, RECORD_EVENT_FAILURE_DETECT,
                                        "Can't read from message queue.");
      outputWrite(1, "%s(): FATAL: Can't read from message queue.\n", fn);
      rc = -1;
      break;
    }
    HandleMessage(app, m, n, taken, scratch);
  }
  // Told to stop: what clients posted until now is stored before the queue
  // goes with the clean-up (no more than was waiting, so posts that keep
  // coming cannot hold the stop up).
  struct msqid_ds ds;
  if (rc == 0 && msgctl(app->queue, IPC_STAT, &ds) == 0) {
    for (msgqnum_t left = ds.msg_qnum; left > 0; --left) {
      bool taken = false;
      ssize_t n = PeekMessage(app->queue, m, &taken, false);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      HandleMessage(app, m, n, taken, scratch);
    }
  }
  std::free(m);
  return rc;
}

int recstoredapp_cleanup(recstoredapp* app) {
  const char* fn = "recstoredapp_cleanup";
  int rc = 0;
  if (app->queue >= 0) {
    if (msgctl(app->queue, IPC_RMID, nullptr) != 0) {
      outputWrite(1, "%s(): Can't delete the message queue (%s).\n", fn, std::strerror(errno));
      if (app->record != nullptr) {
        recstoredapp_generate_record_text(app, RECORD_EVENT_FAILURE_DETECT,
                                          "Can't delete the message queue.");
      }
      rc = -1;
    }
    app->queue = -1;
  }
  if (app->record != nullptr) {
    if (recstoredapp_generate_record(app, RECORD_EVENT_POWER_DOWN) != 0) rc = -1;
    if (record_db_close(app->record) != 0) rc = -1;
    app->record = nullptr;
  }
  if (app->payload != nullptr) {
    if (payload_db_close(app->payload) != 0) rc = -1;
    app->payload = nullptr;
  }
  pending_event_close(&app->pending);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  int rc = 1;
  if (recstoredapp_init(&g_app, argc, argv) == 0 && recstoredapp_startup(&g_app) == 0 &&
      recstoredapp_main(&g_app) == 0) {
    rc = 0;
  }
  if (recstoredapp_cleanup(&g_app) != 0) rc = 1;
  return rc;
}
