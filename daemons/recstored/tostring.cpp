#include <iterator>

#include "recstoredlib.h"

namespace {

const char* const g_record_class_strings[] = {
    "Operational",
    "Messages/Management",
    "Playback Management",
    "Validations/Exceptions",
};

const char* const g_record_event_strings[] = {
    "PowerDown",    "PowerUp",        "StartSuite",      "TLSInitiated",   "TLSTerminated",
    "TLSRefused",   "TimeAdjust",     "Alert",           "MaintBegin",     "MaintEnd",
    "FailureDetect", "SMCertLoad",    "CodeEvent",       "LogRequest",     "LogUpload",
    "LogUploadRecord", "LogAcknowledge", "PrepSuite",    "PurgeSuite",     "PlayOK",
    "KeyUsage",     "KeyExpire",      "KeyPurge",        "NoFMMark",       "ContentCheck",
    "CPLCheck",     "PLCheck",        "KDMCheck",        "QuerySPB",       "LogFail",
    "IntegCheck",
};
static_assert(std::size(g_record_event_strings) == RECORD_EVENT_COUNT);

const char* const g_recstoredlib_error_strings[] = {
    "No error", "Invalid parameters", "Out of memory", "Can't post record", "Unknown",
};

const char* const g_payload_data_type_strings[] = {"Binary", "Text"};

// First event of each class; an event belongs to the last class whose first
// event it reaches.
constexpr int kClassFirstEvent[] = {0, 13, 17, 24};

template <std::size_t N>
const char* Lookup(const char* const (&table)[N], int code) {
  if (code < 0 || static_cast<std::size_t>(code) >= N) return g_to_string_error;
  return table[code];
}

}  // namespace

const char* const g_to_string_error = "*Invalid value*";

const char* recstoredlib_error_to_string(int code) { return Lookup(g_recstoredlib_error_strings, code); }
const char* record_class_to_string(int record_class) {
  return Lookup(g_record_class_strings, record_class);
}
const char* record_event_to_string(int event) { return Lookup(g_record_event_strings, event); }
const char* payload_data_type_to_string(int type) {
  return Lookup(g_payload_data_type_strings, type);
}

int record_class_from_record_event(int event) {
  if (event < 0 || event >= RECORD_EVENT_COUNT) return RECORD_CLASS_INVALID;
  int cls = 0;
  for (int i = 0; i < static_cast<int>(std::size(kClassFirstEvent)); ++i) {
    if (event >= kClassFirstEvent[i]) cls = i;
  }
  return cls;
}
