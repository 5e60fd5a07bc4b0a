/*
 * Opens, closes and uses the single transport a link may have, and parses the peer address for the
 * socket kinds. The link's kind says which of sock and serial is live; it is set last when
 * opening, so it never names a half-open transport. Opening closes the old transport first, so
 * kind must hold a valid value before the first call. Datagram sockets stay unconnected, so each
 * send names the peer and each receive checks the sender.
 */
#include "link.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstring>

#include "mysocket.h"
#include "mytime.h"
#include "results.h"
#include "select.h"

namespace {

// Parses one decimal number from *p up to the delimiter stop (or the end).
bool ParseDecimal(const char*& p, char stop, unsigned long& value) {
  // At least one digit is required, so empty text, a sign or a leading space fails. On success p
  // is left on the delimiter, which the caller must step over.
  if (*p < '0' || *p > '9') return false;
  value = 0;
  while (*p >= '0' && *p <= '9') {
    // Only the low bits are kept; cap the text so the value cannot overflow.
    value = (value * 10 + static_cast<unsigned long>(*p - '0')) & 0xFFFFFFFFul;
    ++p;
  }
  return *p == stop;
}

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  // Compares field by field so that the padding in sockaddr_in cannot make equal addresses differ.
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
    // Each part moves the earlier ones up a byte, giving host order until htonl below. Parts are
    // reduced, not refused: 300 becomes 44.
    addr = (addr << 8) | (v & 0xFFu);
    if (i < 3) ++p;
  }
  unsigned long portv;
  const char* q = port;
  if (!ParseDecimal(q, '\0', portv)) return false;
  // Nothing is written to out until both texts have parsed, so a failure leaves the old peer in
  // place.
  std::memset(out, 0, sizeof *out);
  out->sin_family = AF_INET;
  out->sin_port = htons(static_cast<std::uint16_t>(portv & 0xFFFFu));
  out->sin_addr.s_addr = htonl(addr);
  return true;
}

void k4handler_link_close(k4handler_link* link) {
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
  // With the kind cleared, closing again does nothing.
  link->kind = K4_LINK_NONE;
}

std::int32_t k4handler_link_open_socket(k4handler_link* link, const char* address, const char* port,
                                        bool stream) {
  // The old transport is gone even if the new address turns out to be bad.
  k4handler_link_close(link);
  if (!k4handler_parse_peer(address, port, &link->peer)) return S9P_INVALID_ARGUMENT;
  link->peer_len = sizeof(sockaddr_in);
  int fd = stream ? mysocket_open(AF_INET, SOCK_STREAM, IPPROTO_TCP)
                  : mysocket_open(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (fd < 0) return S9P_INVALID_ARGUMENT;
  if (stream && mysocket_connect(fd, reinterpret_cast<const sockaddr*>(&link->peer),
                                 link->peer_len) != 0) {
    // The link does not own fd yet, so k4handler_link_close would not release it; it has to be
    // closed here.
    mysocket_close(fd);
    return S9P_INVALID_ARGUMENT;
  }
  link->sock = fd;
  link->kind = stream ? K4_LINK_STREAM : K4_LINK_DGRAM;
  return S9P_NO_ERROR;
}

std::int32_t k4handler_link_open_serial(k4handler_link* link, const char* path) {
  k4handler_link_close(link);
  link->serial = serial_create_handle();
  if (link->serial == nullptr) return S9P_SYSTEM_ERROR;
  if (path == nullptr || serial_connect(link->serial, path) != 0) {
    // The kind is still K4_LINK_NONE at this point, so a later close would skip this handle and
    // leak it.
    serial_delete_handle(link->serial);
    link->serial = nullptr;
    return S9P_INVALID_ARGUMENT;
  }
  link->kind = K4_LINK_SERIAL;
  return S9P_NO_ERROR;
}

int k4handler_link_send_dgram(k4handler_link* link, const void* data, std::size_t length, int ms) {
  // A time-out and an error are both retried here; only on the second wait does an error end the
  // send.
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
    // Set afresh on each pass, because recvfrom overwrites both the address and its length.
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    ssize_t n = mysocket_recvfrom(link->sock, buffer, size, 0, reinterpret_cast<sockaddr*>(&from),
                                  &from_len);
    if (n < 0) return -2;
    // Only the configured service may answer; anyone else is ignored.
    if (from_len == sizeof from && SameAddress(from, link->peer)) return static_cast<long>(n);
    // Time already spent is deducted so that strangers' datagrams do not restart the wait: with ms
    // 100 and 40 spent, 60 remain. A negative ms is passed on unchanged each time.
    if (ms >= 0) {
      std::uint32_t spent = ElapsedTime2ms(&start);
      left = spent >= static_cast<std::uint32_t>(ms) ? 0 : ms - static_cast<int>(spent);
    }
  }
}
