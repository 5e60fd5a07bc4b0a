#include "mgmt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "halyard/bigendian.h"
#include "select.h"

namespace {

void Build(mgmt_packet* packet, std::uint16_t code, std::uint8_t length) {
  std::memset(packet->header, 0, MGMT_HEADER);
  halyard::PutBE16(packet->header + 4, code);
  packet->length = length;
}

// One request and its answer; the answer's size in bytes, or -1.
int Exchange(k4handler_handle handle, mgmt_packet* packet) {
  const int ms = static_cast<int>(handle->timeout);
  if (mgmt_send_cmd(&handle->link, packet, ms) != 0) return -1;
  return mgmt_read_answer(&handle->link, packet, ms);
}

// Answer payload bytes actually received (never what the header claims).
std::size_t ReceivedPayload(int size) {
  return size > static_cast<int>(MGMT_HEADER) ? static_cast<std::size_t>(size) - MGMT_HEADER : 0;
}

}  // namespace

int mgmt_getlog(mgmt_packet* packet) {
  Build(packet, MGMT_GET_LOG, 0);
  return 0;
}

int mgmt_getdiskinfo(mgmt_packet* packet) {
  Build(packet, MGMT_GET_DISKINFO, 0);
  return 0;
}

int mgmt_putdiskinfo(mgmt_packet* packet, std::uint8_t length) {
  Build(packet, MGMT_PUT_DISKINFO, length);
  return 0;
}

int mgmt_getpicture(mgmt_packet* packet, std::uint16_t code) {
  Build(packet, code, 0);
  return 0;
}

std::uint16_t mgmt_answer_length(const mgmt_packet* packet) {
  return halyard::GetBE16(packet->header + 2);
}

std::uint16_t mgmt_answer_code(const mgmt_packet* packet) {
  return halyard::GetBE16(packet->header + 4);
}

int mgmt_send_cmd(k4handler_link* link, mgmt_packet* packet, int ms) {
  if (link->kind != K4_LINK_DGRAM) return -1;
  halyard::PutBE16(packet->header, K4_DGRAM_MGMT);
  halyard::PutBE16(packet->header + 2, packet->length);
  std::memset(packet->header + 6, 0, 4);
  while (selectin(link->sock, 0) > 0) {
    std::printf("mgmt_send_cmd: flush\n");
    mgmt_packet scratch;
    if (mgmt_read_answer(link, &scratch, 0) < 0) break;
  }
  // The header and payload are contiguous in the record.
  static_assert(offsetof(mgmt_packet, payload) == MGMT_HEADER);
  return k4handler_link_send_dgram(link, packet->header, MGMT_HEADER + packet->length, ms) == 0 ? 0 : -1;
}

int mgmt_read_answer(k4handler_link* link, mgmt_packet* packet, int ms) {
  std::memset(packet->header, 0, MGMT_HEADER);
  if (link->kind != K4_LINK_DGRAM) return -1;
  long n = k4handler_link_recv_dgram(link, packet->header, MGMT_DGRAM_READ_MAX, ms);
  return n < 0 ? -1 : static_cast<int>(n);
}

int k4handler_mgmt_getlog(k4handler_handle handle, void* buffer) {
  mgmt_packet packet;
  mgmt_getlog(&packet);
  int size = Exchange(handle, &packet);
  if (size < 0) return -1;
  std::size_t n = std::min<std::size_t>(mgmt_answer_length(&packet), ReceivedPayload(size));
  std::memcpy(buffer, packet.payload, n);
  return static_cast<int>(n);
}

int k4handler_mgmt_get_diskinfo(k4handler_handle handle, void* buffer, std::uint32_t capacity) {
  mgmt_packet packet;
  mgmt_getdiskinfo(&packet);
  int size = Exchange(handle, &packet);
  if (size < 0) return -1;
  std::size_t n = std::min<std::size_t>({mgmt_answer_length(&packet), capacity, ReceivedPayload(size)});
  std::memcpy(buffer, packet.payload, n);
  return static_cast<int>(n);
}

int k4handler_mgmt_put_diskinfo(k4handler_handle handle, const void* data, std::uint32_t length) {
  if (length > MGMT_REQUEST_PAYLOAD_MAX || (length > 0 && data == nullptr)) return -1;
  mgmt_packet packet;
  mgmt_putdiskinfo(&packet, static_cast<std::uint8_t>(length));
  if (length > 0) std::memcpy(packet.payload, data, length);
  int size = Exchange(handle, &packet);
  if (size < static_cast<int>(MGMT_HEADER)) return -1;
  return mgmt_answer_code(&packet) == MGMT_PUT_DISKINFO ? 0 : -1;
}

int k4handler_mgmt_get_picture(k4handler_handle handle, void* buffer, std::uint32_t capacity,
                               std::uint16_t code) {
  mgmt_packet packet;
  mgmt_getpicture(&packet, code);
  int size = Exchange(handle, &packet);
  if (size < 0) return 0;
  std::size_t n = std::min<std::size_t>(capacity, ReceivedPayload(size));
  std::memcpy(buffer, packet.payload, n);
  return static_cast<int>(n);
}
