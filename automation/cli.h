// The pieces of the vrns9p command line: argument decoding, the answer
// printer and the one exchange it runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "k4handler.h"

constexpr int VRNS9P_COMMAND_MAX = 25;  // bytes a decoded command may have
constexpr const char* VRNS9P_SERVICE_ADDRESS = "127.0.0.1";
constexpr const char* VRNS9P_SERVICE_PORT = "32896";
constexpr std::uint32_t VRNS9P_TIMEOUT_MS = 100;

// Exit statuses of vrns9p.
enum vrns9p_status : int {
  VRNS9P_OK = 0,               // usage shown, command answered, or nothing to send
  VRNS9P_COMMAND_FAILED = 1,   // invalid command, time-out, NAK, bad answer
  VRNS9P_SETUP_FAILED = -1,    // socket module or connect (255 to the shell)
};

void usage();
// Hexadecimal bytes from the text (dots and spaces skipped; A-F lowered in
// the text itself). At most VRNS9P_COMMAND_MAX bytes are kept in buffer; the
// rest is dropped. Returns the bytes kept.
int decode_arg(char* text, std::uint8_t* buffer);
// Prints a frame as 0x20.0x01.0x21, with " [ACK]" or " [NAK: ...]".
void dump_s9p(const s9p_packet* record);
// Sends the command the text decodes to and prints the outcome.
vrns9p_status execute_str(k4handler_handle handle, char* text);
