// recstored's handling of one record message as it comes off its queue:
// the text checked for a message a killed daemon already stored, its framing
// checked, and a sound one stored, its payload in the payload database. The
// input is the message text as received (cut at the queue's message size).
// A sound message with a known event gives exactly one new record, signed,
// whose payload reads back as the message's; anything else leaves both
// databases as they were. The daemon's own source is built in here with its
// main renamed, so that its handling is what runs.
#include <fcntl.h>
#include <unistd.h>

#define main recstored_main
#include "main.cpp"
#undef main

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "support.h"

namespace {

using halyard::fuzz::Bytes;
using halyard::fuzz::Check;
using halyard::fuzz::Root;

std::string recordPath, payloadPath, pendingPath;
Bytes recordTemplate, payloadTemplate;

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void PutBack(const std::string& path, const Bytes& original, std::initializer_list<off_t> blocks) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  Check(fd >= 0, "a database file opens again");
  for (off_t at : blocks)
    Check(::pwrite(fd, original.data() + at, kRecordSize, at) == static_cast<ssize_t>(kRecordSize),
          "a block is put back");
  Check(::ftruncate(fd, static_cast<off_t>(original.size())) == 0, "a database file is cut back");
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halyard::fuzz::QuietStdout();
  outputSetVerbosity(2);  // the daemon's log lines would flood the run
  const std::string dir = Root() + "/recstored";
  std::filesystem::create_directories(dir);
  recordPath = dir + "/record_db";
  payloadPath = dir + "/payload_db";
  pendingPath = dir + "/pending_event";
  record_db* r = record_db_create(recordPath.c_str());
  payload_db* p = payload_db_create(payloadPath.c_str());
  Check(r != nullptr && p != nullptr && record_db_close(r) == 0 && payload_db_close(p) == 0,
        "the daemon's databases are made");
  recordTemplate = ReadAll(recordPath);
  payloadTemplate = ReadAll(payloadPath);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  recstoredapp app{};
  app.queue = -1;
  app.record = record_db_open(recordPath.c_str());
  app.payload = payload_db_open(payloadPath.c_str());
  Check(app.record != nullptr && app.payload != nullptr, "the daemon's databases open");
  const std::uint32_t last = record_db_header(app.record)->last_number;
  const std::uint32_t slot = record_db_header(app.record)->next_slot;
  pending_event_open(&app.pending, pendingPath.c_str(), last);

  auto* m = static_cast<record_message*>(std::malloc(2 * sizeof(record_message)));
  m->mtype = RECSTOREDLIB_QUEUE_MTYPE;
  const std::size_t n = std::min(size, RECSTOREDLIB_QUEUE_MSIZE);
  std::memcpy(m->mtext, data, n);
  // As the daemon's loop hands it over: peeked, then taken off (there is
  // no queue here, so the take-off finds nothing).
  HandleMessage(&app, m, static_cast<ssize_t>(n), false, m + 1);
  const bool stored = record_db_header(app.record)->last_number != last;
  if (MessageSound(m, static_cast<ssize_t>(n))) {
    Check(stored == (record_class_from_record_event(record_message_field(m, 0)) != RECORD_CLASS_INVALID),
          "a sound message with a known event is stored");
  } else {
    Check(!stored, "a message that is not sound is not stored");
  }
  if (stored) {
    Check(record_db_header(app.record)->last_number == last + 1, "a stored message is one new record");
    record_entry e{};
    Check(record_db_read_entry(app.record, &e, static_cast<std::int32_t>(slot)) == 0 &&
              record_db_checksig_record(app.record, &e) == 0 && e.number == last + 1,
          "the new record reads back signed");
    const std::size_t len = static_cast<std::size_t>(record_message_field(m, 2));
    if (len != 0) {
      payload_chunk c{};
      Check(payload_db_read_chunk(app.payload, &c, e.payload_offset) == 0 && payload_db_checksig_chunk(&c) == 0 &&
                c.length == len,
            "the record's payload chunk reads back signed");
      std::vector<std::uint8_t> back(len);
      Check(payload_db_read_chunk_data(app.payload, &c, back.data()) == 0 &&
                std::memcmp(back.data(), m->mtext + RECSTOREDLIB_PAYLOAD_OFFSET, len) == 0,
            "the payload reads back as the message's");
    }
  } else {
    Check(record_db_header(app.record)->last_number == last, "a message not stored writes no record");
  }
  std::free(m);
  record_db_close(app.record);
  payload_db_close(app.payload);
  pending_event_close(&app.pending);
  if (!stored) Check(ReadAll(payloadPath) == payloadTemplate, "a message not stored leaves the payloads alone");
  PutBack(recordPath, recordTemplate, {0, off_t{kRecordSize} * (static_cast<off_t>(slot) + 1)});
  PutBack(payloadPath, payloadTemplate, {0});
  return 0;
}
