// The link layer of the automation client: one transport at a time (a UDP
// datagram socket, a serial line or the TCP player link), opened, closed,
// and datagrams sent and received over it. Knows nothing of frames; the
// frame layer (sony9p, louth, mgmt) builds on it.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

#include "myserial.h"

enum k4handler_link_kind : std::int32_t {
  K4_LINK_NONE = 0,
  K4_LINK_DGRAM = 1,
  K4_LINK_SERIAL = 2,
  K4_LINK_STREAM = 3,
};

struct k4handler_link {
  std::int32_t kind;
  std::int32_t sock;          // -1 while no socket is open
  struct sockaddr_in peer;    // the configured service address
  std::uint32_t peer_len;     // 16
  serial_handle* serial;      // only for K4_LINK_SERIAL
};

// Datagram kinds of the link, in the first header field.
constexpr std::uint16_t K4_DGRAM_S9P = 1;
constexpr std::uint16_t K4_DGRAM_MGMT = 3;
constexpr std::uint16_t K4_DGRAM_LOUTH = 5;

// Parses a dotted IPv4 address and a decimal port into out (network order).
// Each number keeps its low 8 (address) or 16 (port) bits; anything that is
// not four dotted decimal numbers, or a port that is not decimal, fails.
bool k4handler_parse_peer(const char* address, const char* port, struct sockaddr_in* out);

// Closes whatever transport the link has; the kind becomes K4_LINK_NONE.
void k4handler_link_close(k4handler_link* link);
// Each closes the link first. 0, or the result code of the failure (an
// s9p_result): a datagram socket or a connected stream to address:port ...
std::int32_t k4handler_link_open_socket(k4handler_link* link, const char* address, const char* port,
                                        bool stream);
// ... or the serial device at path.
std::int32_t k4handler_link_open_serial(k4handler_link* link, const char* path);

// Sends one datagram to the peer after the writability wait (one 5 ms retry;
// a second time-out sends anyway): 0, -1 when the wait fails, -2 when the
// send fails.
int k4handler_link_send_dgram(k4handler_link* link, const void* data, std::size_t length, int ms);
// Waits at most ms for a datagram from the configured peer; datagrams from
// any other address are read and dropped. Returns the bytes received, -1 when
// nothing from the peer arrived in time, -2 when the receive fails.
long k4handler_link_recv_dgram(k4handler_link* link, void* buffer, std::size_t size, int ms);
