// recpost: posts one event to recstored through its client library, as a
// program of the appliance that records security and operation events
// would. The payload is a text from the command line or a file's bytes.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "recstoredlib.h"

namespace {

constexpr const char* kUsage =
    "usage: recpost EVENT [TEXT]       post EVENT with TEXT as its text payload\n"
    "       recpost -f FILE EVENT      post EVENT with the bytes of FILE (binary payload)\n"
    "       recpost --list             the events, by number and name\n"
    "EVENT is an event's name (PowerUp, Alert, ...) or its number; a payload holds\n"
    "at most 4075 bytes. recstored must be running with the same HALYARD_ROOT.\n";

int UsageError(const std::string& what) {
  std::fprintf(stderr, "recpost: %s\n%s", what.c_str(), kUsage);
  return 2;
}

// The event by its name (letter case ignored) or its number; -1 if none.
int EventOf(const std::string& text) {
  for (int e = 0; e < RECORD_EVENT_COUNT; ++e) {
    if (strcasecmp(text.c_str(), record_event_to_string(e)) == 0) return e;
  }
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && n >= 0 && n < RECORD_EVENT_COUNT ? static_cast<int>(n) : -1;
}

bool ReadPayload(const char* path, std::vector<char>* out) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--list") {
    for (int e = 0; e < RECORD_EVENT_COUNT; ++e)
      std::printf("%2d %-16s %s\n", e, record_event_to_string(e),
                  record_class_to_string(record_class_from_record_event(e)));
    return 0;
  }
  std::vector<char> payload;
  payload_data_type type = PAYLOAD_DATA_TYPE_TEXT;
  std::string event_text;
  if (args.size() == 3 && args[0] == "-f") {
    if (!ReadPayload(args[1].c_str(), &payload)) {
      std::fprintf(stderr, "recpost: %s: %s\n", args[1].c_str(), std::strerror(errno));
      return 1;
    }
    type = PAYLOAD_DATA_TYPE_BINARY;
    event_text = args[2];
  } else if ((args.size() == 1 || args.size() == 2) && args[0][0] != '-') {
    event_text = args[0];
    if (args.size() == 2) payload.assign(args[1].begin(), args[1].end());
  } else {
    return UsageError("wrong arguments");
  }
  const int event = EventOf(event_text);
  if (event < 0) return UsageError("unknown event '" + event_text + "' (recpost --list shows them)");
  if (payload.size() > RECSTOREDLIB_MAX_PAYLOAD)
    return UsageError("the payload has " + std::to_string(payload.size()) + " bytes, more than 4075");

  recstoredlib* lib = recstoredlib_create();
  if (lib == nullptr) {
    std::fprintf(stderr, "recpost: no record store to post to (is recstored running?)\n");
    return 1;
  }
  const record_event ev = static_cast<record_event>(event);
  const int rc = recstoredlib_post(lib, &ev, type, payload.empty() ? nullptr : payload.data(), payload.size());
  const int error = recstoredlib_get_last_error(lib);
  recstoredlib_delete(lib);
  if (rc != 0) {
    std::fprintf(stderr, "recpost: %s\n", recstoredlib_error_to_string(error));
    return 1;
  }
  std::printf("posted %s (%s), %zu payload bytes\n", record_event_to_string(event),
              record_class_to_string(record_class_from_record_event(event)), payload.size());
  return 0;
}
