#include "mgmt.h"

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
