#include "k4handler.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "mysocket.h"
#include "mytime.h"
#include "select.h"

namespace {

void CloseTransport(k4handler_link* link) {
  if (link->kind == K4_LINK_SERIAL) {
    if (link->serial != nullptr) {
      serial_disconnect(link->serial);
      serial_delete_handle(link->serial);
    }
    link->serial = nullptr;
  } else if (link->kind == K4_LINK_STREAM || link->kind == K4_LINK_DGRAM) {
    if (link->kind == K4_LINK_STREAM) shutdown(link->sock, SHUT_RDWR);
    if (link->sock >= 0) mysocket_close(link->sock);
    link->sock = -1;
  }
  link->kind = K4_LINK_NONE;
}

// Parses one decimal number from *p up to the delimiter stop (or the end).
bool ParseDecimal(const char*& p, char stop, unsigned long& value) {
  if (*p < '0' || *p > '9') return false;
  value = 0;
  while (*p >= '0' && *p <= '9') {
    // Only the low bits are kept; cap the text so the value cannot overflow.
    value = (value * 10 + static_cast<unsigned long>(*p - '0')) & 0xFFFFFFFFul;
    ++p;
  }
  return *p == stop;
}

int ConnectSocket(k4handler_handle handle, const char* address, const char* port, bool stream) {
  k4handler_link* link = &handle->link;
  CloseTransport(link);
  if (!k4handler_parse_peer(address, port, &link->peer)) {
    handle->last_err = S9P_INVALID_ARGUMENT;
    return -1;
  }
  link->peer_len = sizeof(sockaddr_in);
  int fd = stream ? mysocket_open(AF_INET, SOCK_STREAM, IPPROTO_TCP)
                  : mysocket_open(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (fd < 0) {
    handle->last_err = S9P_INVALID_ARGUMENT;
    return -1;
  }
  if (stream && mysocket_connect(fd, reinterpret_cast<const sockaddr*>(&link->peer),
                                 link->peer_len) != 0) {
    mysocket_close(fd);
    handle->last_err = S9P_INVALID_ARGUMENT;
    return -1;
  }
  link->sock = fd;
  link->kind = stream ? K4_LINK_STREAM : K4_LINK_DGRAM;
  handle->timeout = K4_DEFAULT_TIMEOUT_MS;
  return 0;
}

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_family == b.sin_family && a.sin_port == b.sin_port &&
         a.sin_addr.s_addr == b.sin_addr.s_addr;
}

}  // namespace

bool k4handler_parse_peer(const char* address, const char* port, sockaddr_in* out) {
  if (address == nullptr || port == nullptr) return false;
  std::uint32_t addr = 0;
  const char* p = address;
  for (int i = 0; i < 4; ++i) {
    unsigned long v;
    if (!ParseDecimal(p, i < 3 ? '.' : '\0', v)) return false;
    addr = (addr << 8) | (v & 0xFFu);
    if (i < 3) ++p;
  }
  unsigned long portv;
  const char* q = port;
  if (!ParseDecimal(q, '\0', portv)) return false;
  std::memset(out, 0, sizeof *out);
  out->sin_family = AF_INET;
  out->sin_port = htons(static_cast<std::uint16_t>(portv & 0xFFFFu));
  out->sin_addr.s_addr = htonl(addr);
  return true;
}

k4handler_handle k4handler_create() {
  auto* h = new (std::nothrow) k4handler_rec{};
  if (h == nullptr) return nullptr;
  h->link.kind = K4_LINK_NONE;
  h->link.sock = -1;
  h->link.serial = nullptr;
  h->timeout = K4_DEFAULT_TIMEOUT_MS;
  h->last_err = S9P_NO_ERROR;
  h->gop_protocol = 1;
  return h;
}

void k4handler_delete(k4handler_handle handle) {
  if (handle == nullptr) return;
  k4handler_disconnect(handle);
  delete handle;
}

std::uint32_t k4handler_set_timeout(k4handler_handle handle, std::uint32_t ms) {
  handle->timeout = ms;
  return ms;
}

std::uint32_t k4handler_get_timeout(k4handler_handle handle) { return handle->timeout; }

std::int32_t k4handler_get_last_err(k4handler_handle handle) {
  std::int32_t e = handle->last_err;
  handle->last_err = S9P_NO_ERROR;
  return e;
}

void k4handler_disconnect(k4handler_handle handle) { CloseTransport(&handle->link); }

int k4handler_connect_eth(k4handler_handle handle, const char* address, const char* port) {
  return ConnectSocket(handle, address, port, false);
}

int k4handler_connect_tcp(k4handler_handle handle, const char* address, const char* port) {
  return ConnectSocket(handle, address, port, true);
}

int k4handler_connect_serial(k4handler_handle handle, const char* path) {
  k4handler_link* link = &handle->link;
  CloseTransport(link);
  link->serial = serial_create_handle();
  if (link->serial == nullptr) {
    handle->last_err = S9P_SYSTEM_ERROR;
    return -1;
  }
  if (path == nullptr || serial_connect(link->serial, path) != 0) {
    serial_delete_handle(link->serial);
    link->serial = nullptr;
    handle->last_err = S9P_INVALID_ARGUMENT;
    return -1;
  }
  link->kind = K4_LINK_SERIAL;
  handle->timeout = K4_DEFAULT_TIMEOUT_MS;
  return 0;
}

const s9p_packet* k4handler_last_command(k4handler_handle handle) {
  return &handle->records.s9p.command;
}

const s9p_packet* k4handler_last_answer(k4handler_handle handle) {
  return &handle->records.s9p.answer;
}

int k4handler_exec_s9p(k4handler_handle handle, s9p_packet* packet, int* failed_at) {
  int stage_scratch;
  int& stage = failed_at != nullptr ? *failed_at : stage_scratch;
  stage = K4_STAGE_SEND;
  k4handler_s9p_records& rec = handle->records.s9p;
  const int ms = static_cast<int>(handle->timeout);
  MyTick tick;
  GetMyTick(&tick);
  rec.send_ms = ElapsedTime2ms(&tick);
  if (s9p_send_cmd(&handle->link, packet, ms) != 0) {
    handle->last_err = packet->result;
    rec.send_ms = ElapsedTime2ms(&tick);
    return -1;
  }
  rec.command = *packet;
  rec.send_ms = ElapsedTime2ms(&tick);

  stage = K4_STAGE_ANSWER;
  GetMyTick(&tick);
  rec.answer_ms = 0;
  if (s9p_read_answer(&handle->link, packet, ms) != 0) {
    handle->last_err = packet->result;
    rec.answer_ms = ElapsedTime2ms(&tick);
    return -1;
  }
  rec.answer = *packet;
  rec.answer_ms = ElapsedTime2ms(&tick);

  if (s9p_is_nak(packet)) {
    stage = K4_STAGE_NAK;
    handle->last_err = s9p_nak_result(packet->frame[2]);
    return -1;
  }
  stage = K4_STAGE_DONE;
  return 0;
}

int k4handler_cmd_misc(k4handler_handle handle, const std::uint8_t* bytes, int n) {
  s9p_packet packet;
  if (s9p_misc(&packet, bytes, n) != 0) return -1;
  return k4handler_exec_s9p(handle, &packet);
}

int k4handler_cmd_sense_misc(k4handler_handle handle, const std::uint8_t* bytes, int n,
                             std::uint8_t* out) {
  s9p_packet packet;
  if (s9p_misc(&packet, bytes, n) != 0) return -1;
  if (k4handler_exec_s9p(handle, &packet) != 0) return -1;
  std::memcpy(out, packet.frame, packet.count);
  return packet.count;
}

int k4handler_link_send_dgram(k4handler_link* link, const void* data, std::size_t length, int ms) {
  if (selectout(link->sock, ms) <= 0) {
    msleep(5);
    if (selectout(link->sock, ms) < 0) return -1;
  }
  ssize_t sent = mysocket_sendto(link->sock, data, length, 0,
                                 reinterpret_cast<const sockaddr*>(&link->peer), link->peer_len);
  return sent > 0 ? 0 : -2;
}

long k4handler_link_recv_dgram(k4handler_link* link, void* buffer, std::size_t size, int ms) {
  MyTick start;
  GetMyTick(&start);
  int left = ms;
  for (;;) {
    if (selectin(link->sock, left) <= 0) return -1;
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    ssize_t n = mysocket_recvfrom(link->sock, buffer, size, 0, reinterpret_cast<sockaddr*>(&from),
                                  &from_len);
    if (n < 0) return -2;
    // Only the configured service may answer; anyone else is ignored.
    if (from_len == sizeof from && SameAddress(from, link->peer)) return static_cast<long>(n);
    if (ms >= 0) {
      std::uint32_t spent = ElapsedTime2ms(&start);
      left = spent >= static_cast<std::uint32_t>(ms) ? 0 : ms - static_cast<int>(spent);
    }
  }
}
