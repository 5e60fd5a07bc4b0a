// Management requests over the datagram link (datagram kind 3): the
// service's log, its disk information, and pictures.
#pragma once

#include <cstddef>
#include <cstdint>

#include "k4handler.h"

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

// buffer holds MGMT_ANSWER_PAYLOAD_MAX (1490) bytes.
int k4handler_mgmt_getlog(k4handler_handle handle, void* buffer);
int k4handler_mgmt_get_diskinfo(k4handler_handle handle, void* buffer, std::uint32_t capacity);
// Refused (-1) when length does not fit the request's length byte.
int k4handler_mgmt_put_diskinfo(k4handler_handle handle, const void* data, std::uint32_t length);
int k4handler_mgmt_get_picture(k4handler_handle handle, void* buffer, std::uint32_t capacity,
                               std::uint16_t code);
