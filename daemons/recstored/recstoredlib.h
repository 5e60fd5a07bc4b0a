// Client interface of the record store: programs post events to recstored
// through its System V message queue.
#pragma once

#include <cstddef>
#include <cstdint>

// Fixed key of the queue; on a host with HALYARD_ROOT set the key actually
// used is derived from the root (halyard::HostIpcKey).
constexpr std::int32_t RECSTOREDLIB_QUEUE_KEY = 0x20524543;
constexpr long RECSTOREDLIB_QUEUE_MTYPE = 0x42;
constexpr std::size_t RECSTOREDLIB_QUEUE_MSIZE = 4096;

// Layout of the message text: event, data type, length, payload.
constexpr std::size_t RECSTOREDLIB_PAYLOAD_OFFSET = 12;
constexpr std::size_t RECSTOREDLIB_MAX_PAYLOAD = 4075;

enum record_class : std::int32_t {
  RECORD_CLASS_INVALID = -1,
  RECORD_CLASS_OPERATIONAL = 0,
  RECORD_CLASS_MESSAGES_MANAGEMENT = 1,
  RECORD_CLASS_PLAYBACK_MANAGEMENT = 2,
  RECORD_CLASS_VALIDATIONS_EXCEPTIONS = 3,
};

enum record_event : std::int32_t {
  RECORD_EVENT_POWER_DOWN = 0,
  RECORD_EVENT_POWER_UP = 1,
  RECORD_EVENT_START_SUITE = 2,
  RECORD_EVENT_TLS_INITIATED = 3,
  RECORD_EVENT_TLS_TERMINATED = 4,
  RECORD_EVENT_TLS_REFUSED = 5,
  RECORD_EVENT_TIME_ADJUST = 6,
  RECORD_EVENT_ALERT = 7,
  RECORD_EVENT_MAINT_BEGIN = 8,
  RECORD_EVENT_MAINT_END = 9,
  RECORD_EVENT_FAILURE_DETECT = 10,
  RECORD_EVENT_SM_CERT_LOAD = 11,
  RECORD_EVENT_CODE_EVENT = 12,
  RECORD_EVENT_LOG_REQUEST = 13,
  RECORD_EVENT_LOG_UPLOAD = 14,
  RECORD_EVENT_LOG_UPLOAD_RECORD = 15,
  RECORD_EVENT_LOG_ACKNOWLEDGE = 16,
  RECORD_EVENT_PREP_SUITE = 17,
  RECORD_EVENT_PURGE_SUITE = 18,
  RECORD_EVENT_PLAY_OK = 19,
  RECORD_EVENT_KEY_USAGE = 20,
  RECORD_EVENT_KEY_EXPIRE = 21,
  RECORD_EVENT_KEY_PURGE = 22,
  RECORD_EVENT_NO_FM_MARK = 23,
  RECORD_EVENT_CONTENT_CHECK = 24,
  RECORD_EVENT_CPL_CHECK = 25,
  RECORD_EVENT_PL_CHECK = 26,
  RECORD_EVENT_KDM_CHECK = 27,
  RECORD_EVENT_QUERY_SPB = 28,
  RECORD_EVENT_LOG_FAIL = 29,
  RECORD_EVENT_INTEG_CHECK = 30,
};
constexpr std::int32_t RECORD_EVENT_COUNT = 31;

enum payload_data_type : std::int32_t {
  PAYLOAD_DATA_TYPE_BINARY = 0,
  PAYLOAD_DATA_TYPE_TEXT = 1,
};

enum recstoredlib_error : std::int32_t {
  RECSTOREDLIB_NO_ERROR = 0,
  RECSTOREDLIB_INVALID_PARAMETERS = 1,
  RECSTOREDLIB_OUT_OF_MEMORY = 2,
  RECSTOREDLIB_CANT_POST = 3,
  RECSTOREDLIB_UNKNOWN = 4,
};

struct recstoredlib {
  int queue;
  int last_error;
};

// Opens the daemon's existing queue; null when there is no memory or queue.
recstoredlib* recstoredlib_create();
// Sends one record message (blocking while the queue is full); 0 or -1.
// len above 4075 fails at once and leaves the last error as it was.
int recstoredlib_post(recstoredlib* lib, const record_event* ev, payload_data_type type,
                      const void* data, std::size_t len);
void recstoredlib_delete(recstoredlib* lib);
int recstoredlib_get_last_error(const recstoredlib* lib);

// Texts of the codes; "*Invalid value*" for a code beyond its table.
extern const char* const g_to_string_error;
const char* recstoredlib_error_to_string(int code);
const char* record_class_to_string(int record_class);
const char* record_event_to_string(int event);
const char* payload_data_type_to_string(int type);
// 0 to 3, or RECORD_CLASS_INVALID.
int record_class_from_record_event(int event);
