#include "cli.h"

#include <cstdio>

#include "mytime.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Lowers A-F in place, as the decoder does to the argument text.
char Lower(char& c) {
  if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return c;
}

}  // namespace

void usage() {
  std::printf("\n");
  std::printf("Usage : ./vrns9p.out <s9pcode>\n");
}

int decode_arg(char* text, std::uint8_t* buffer) {
  int count = 0;
  std::size_t i = 0;
  while (text[i] != '\0') {
    if (text[i] == ' ' || text[i] == '.') {
      ++i;
      continue;
    }
    int hi = HexValue(Lower(text[i]));
    if (hi < 0) {
      ++i;
      continue;
    }
    int value = hi;
    int lo = text[i + 1] != '\0' ? HexValue(Lower(text[i + 1])) : -1;
    if (lo >= 0) {
      value = hi * 16 + lo;
      i += 2;
    } else {
      i += 1;
    }
    if (count < VRNS9P_COMMAND_MAX) buffer[count++] = static_cast<std::uint8_t>(value);
  }
  return count;
}

void dump_s9p(const s9p_packet* record) {
  for (unsigned i = 0; i < record->count; ++i) {
    std::printf(i == 0 ? "0x%02x" : ".0x%02x", record->frame[i]);
  }
  if (s9p_is_ack(record)) {
    std::printf(" [ACK]");
  } else if (record->count == 4 && s9p_is_nak(record)) {
    std::printf(" [NAK: %s]", s9p_nak_text(record->frame[2]));
  }
}

vrns9p_status execute_str(k4handler_handle handle, char* text) {
  std::uint8_t bytes[VRNS9P_COMMAND_MAX];
  int n = decode_arg(text, bytes);
  if (n == 0) return VRNS9P_OK;
  MyTick start;
  GetMyTick(&start);
  if (k4handler_cmd_misc(handle, bytes, n) != 0) {
    std::printf("-> Error in %lu ms.\n", static_cast<unsigned long>(ElapsedTime2ms(&start)));
    return VRNS9P_COMMAND_FAILED;
  }
  std::printf("-> ");
  dump_s9p(k4handler_last_command(handle));
  std::printf("\n");
  std::printf("<- ");
  dump_s9p(k4handler_last_answer(handle));
  std::printf(" done in %lu ms.\n", static_cast<unsigned long>(ElapsedTime2ms(&start)));
  return VRNS9P_OK;
}
