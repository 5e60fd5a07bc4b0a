// Management frames over the datagram link (datagram kind 3): the request
// header and payload, their builders, and sending and reading them. The
// requests on a handle are in management.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link.h"

enum mgmt_request : std::uint16_t {
  MGMT_PUT_DISKINFO = 0,
  MGMT_GET_DISKINFO = 1,
  MGMT_GET_LOG = 2,
  // any other code: the picture with that code
};

constexpr std::size_t MGMT_HEADER = 10;
constexpr std::size_t MGMT_PAYLOAD_AREA = 1514;
constexpr std::size_t MGMT_DGRAM_READ_MAX = 1500;
constexpr std::size_t MGMT_ANSWER_PAYLOAD_MAX = MGMT_DGRAM_READ_MAX - MGMT_HEADER;  // 1490
constexpr std::size_t MGMT_REQUEST_PAYLOAD_MAX = 255;

struct mgmt_packet {
  std::uint8_t header[MGMT_HEADER];
  std::uint8_t payload[MGMT_PAYLOAD_AREA];
  std::uint8_t length;  // payload bytes of a request
};

int mgmt_getlog(mgmt_packet* packet);
int mgmt_getdiskinfo(mgmt_packet* packet);
int mgmt_putdiskinfo(mgmt_packet* packet, std::uint8_t length);
int mgmt_getpicture(mgmt_packet* packet, std::uint16_t code);

int mgmt_send_cmd(k4handler_link* link, mgmt_packet* packet, int ms);
// The size of the datagram received, or -1 when none arrives within ms.
int mgmt_read_answer(k4handler_link* link, mgmt_packet* packet, int ms);

// Fields of a received management datagram.
std::uint16_t mgmt_answer_length(const mgmt_packet* packet);
std::uint16_t mgmt_answer_code(const mgmt_packet* packet);
