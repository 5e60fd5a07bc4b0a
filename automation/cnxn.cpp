#include "cnxn.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "halyard/bigendian.h"
#include "results.h"
#include "mytime.h"
#include "select.h"
#include "trace.h"

namespace {

// Inside this module every step reports an s9p_result (S9P_NO_ERROR when it
// worked) and gives its counts through out-parameters; the public functions
// turn that into the forms their callers expect.

// What one non-blocking receive got: the bytes (none when nothing waits),
// or that the peer has closed, after which nothing more will come.
struct Received {
  std::int32_t result;
  std::size_t bytes;
  bool closed;
};

// A non-blocking send: a full socket buffer sends nothing, it is no failure.
std::int32_t SendSome(int fd, const std::uint8_t* p, std::size_t n, std::size_t* sent) {
  *sent = 0;
  ssize_t r = send(fd, p, n, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return S9P_NO_ERROR;
  if (r < 0) return S9P_SYSTEM_ERROR;
  *sent = static_cast<std::size_t>(r);
  return S9P_NO_ERROR;
}

Received RecvSome(int fd, std::uint8_t* p, std::size_t n) {
  ssize_t r = recv(fd, p, n, MSG_DONTWAIT);
  if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return {S9P_NO_ERROR, 0, false};
  if (r < 0) return {S9P_COMMUNICATION_ERROR, 0, false};
  if (r == 0) return {S9P_NO_ERROR, 0, true};
  return {S9P_NO_ERROR, static_cast<std::size_t>(r), false};
}

enum class SendMode { kHeader, kData };

// Sends until all is out or more than ms have passed: 0, 6 on a send error,
// 4 when not all was sent in time.
std::int32_t SendLoop(k4handler_link* link, const std::uint8_t* p, std::size_t len, int ms,
                      SendMode mode) {
  MyTick start;
  GetMyTick(&start);
  std::size_t sent = 0;
  while (sent < len) {
    int w = selectout(link->sock, ms);
    if (w < 0) break;
    if (w == 0 && mode == SendMode::kHeader) msleep(1);
    std::size_t n;
    if (SendSome(link->sock, p + sent, len - sent, &n) != S9P_NO_ERROR) return S9P_SYSTEM_ERROR;
    sent += n;
    if (mode == SendMode::kData) {
      if (sent < len) vrnlibtrace(200, "cnxn_send_data: remaining %d bytes\n", static_cast<int>(len - sent));
      msleep(1);
    }
    if (sent < len && ElapsedTime2ms(&start) > static_cast<std::uint32_t>(ms)) break;
  }
  return sent < len ? S9P_SEND_TIMEOUT : S9P_NO_ERROR;
}

std::int32_t SendHeader(k4handler_link* link, const cnxn_msg* msg, int ms) {
  if (link->kind == K4_LINK_NONE) return S9P_NOT_CONNECTED;
  std::uint8_t wire[CNXN_HEADER + CNXN_INLINE_MAX];
  std::size_t len = cnxn_encode(msg, wire);
  std::int32_t r = SendLoop(link, wire, len, ms, SendMode::kHeader);
  if (r == S9P_NO_ERROR && msg->data != nullptr && msg->data_len > 0) {
    r = SendLoop(link, static_cast<const std::uint8_t*>(msg->data), msg->data_len, ms,
                 SendMode::kData);
  }
  return r;
}

std::int32_t ReceiveHeader(k4handler_link* link, std::uint8_t* header, int ms) {
  if (link->kind == K4_LINK_NONE) return S9P_NOT_CONNECTED;
  std::size_t have = 0;
  const int rounds = ms / 10;
  const int slice = std::min(ms, 10);
  MyTick start;
  GetMyTick(&start);
  for (int round = 0; have < CNXN_HEADER; ++round) {
    if (round >= rounds && ElapsedTime2ms(&start) > static_cast<std::uint32_t>(ms)) {
      return S9P_RECEIVE_TIMEOUT;
    }
    int w = selectin(link->sock, slice);
    if (w < 0) {
      vrnlibtrace(200, "cnxn_rcv_cmd: selectin(%d) failed: got %d/%d bytes\n", w,
                  static_cast<int>(have), static_cast<int>(CNXN_HEADER));
      return S9P_COMMUNICATION_ERROR;
    }
    if (w == 0) continue;
    Received got = RecvSome(link->sock, header + have, CNXN_HEADER - have);
    if (got.result != S9P_NO_ERROR) return got.result;
    if (got.closed) {
      msleep(static_cast<unsigned>(std::max(slice, 1)));  // nothing more will come
      continue;
    }
    have += got.bytes;
  }
  return S9P_NO_ERROR;
}

// While nothing arrives the service is told the client is still there.
void SendAlive(k4handler_link* link, std::uint32_t have, std::size_t last, std::uint32_t size,
               const MyTick& start, int ms) {
  vrnlibtrace(200, "%s:%d> send alive ret: %d ret2: %d size: %d tm2: %lu tm: %lu\n", "cnxn", 549,
              static_cast<int>(have), static_cast<int>(last), static_cast<int>(size),
              static_cast<unsigned long>(ElapsedTime2ms(&start)), static_cast<unsigned long>(ms));
  cnxn_msg alive;
  cnxn_alive_command(&alive);
  cnxn_send_cmd(link, &alive, 0);
}

std::int32_t ReceiveData(k4handler_link* link, std::uint8_t* out, std::uint32_t size, int ms,
                         std::uint32_t* received) {
  if (link->kind == K4_LINK_NONE) return S9P_NOT_CONNECTED;
  std::uint32_t& have = *received;
  have = 0;
  std::size_t last = 0;
  const int rounds = ms / 20;
  MyTick start;
  GetMyTick(&start);
  for (int round = 0; have < size; ++round) {
    std::uint32_t spent = ElapsedTime2ms(&start);
    if (round >= rounds && spent > static_cast<std::uint32_t>(ms)) {
      vrnlibtrace(200, "cnxn_rcv_data: timeout: got %d/%d bytes in %lu msec\n", static_cast<int>(have),
                  static_cast<int>(size), static_cast<unsigned long>(spent));
      return S9P_RECEIVE_TIMEOUT;
    }
    int w = selectin(link->sock, 20);
    if (w < 0) return S9P_COMMUNICATION_ERROR;
    if (w == 0) {
      SendAlive(link, have, last, size, start, ms);
      continue;
    }
    Received got = RecvSome(link->sock, out + have, size - have);
    if (got.result != S9P_NO_ERROR) return got.result;
    if (got.closed) {
      msleep(20);  // wait out the time like an idle line
      continue;
    }
    last = got.bytes;
    have += static_cast<std::uint32_t>(got.bytes);
  }
  return S9P_NO_ERROR;
}

// The header transfers leave the result in the message.
int Report(cnxn_msg* msg, std::int32_t result) {
  msg->result = result;
  return result == S9P_NO_ERROR ? 0 : -1;
}

}  // namespace

void cnxn_build(cnxn_msg* msg, std::uint32_t code, std::uint32_t arg1, std::uint32_t arg2) {
  std::memset(msg, 0, sizeof *msg);
  msg->code = code;
  msg->arg1 = arg1;
  msg->arg2 = arg2;
  msg->send_len = CNXN_HEADER;
  msg->data = nullptr;
  msg->data_len = 0;
}

int cnxn_version_command(cnxn_msg* msg) {
  cnxn_build(msg, CNXN_VERSION, 0, 0);
  return 0;
}

int cnxn_getfinfo_command(cnxn_msg* msg, std::uint32_t capacity) {
  cnxn_build(msg, CNXN_GETFINFO, capacity, 0);
  return 0;
}

int cnxn_file_entry_command(cnxn_msg* msg, std::uint32_t number) {
  cnxn_build(msg, CNXN_FILE_ENTRY, number, 0);
  return 0;
}

int cnxn_getdata_command(cnxn_msg* msg) {
  cnxn_build(msg, CNXN_GETDATA, 0, 0);
  return 0;
}

int cnxn_old_getgop_command(cnxn_msg* msg) {
  cnxn_build(msg, CNXN_OLD_GETGOP, 0, 0);
  return 0;
}

int cnxn_getgop_command(cnxn_msg* msg) {
  cnxn_build(msg, CNXN_GETGOP, 0, 0);
  return 0;
}

int cnxn_putgop_command(cnxn_msg* msg, std::uint32_t argument, std::uint32_t length) {
  cnxn_build(msg, CNXN_PUTGOP, argument, length);
  return 0;
}

int cnxn_alive_command(cnxn_msg* msg) {
  cnxn_build(msg, CNXN_ALIVE, 0, 0);
  return 0;
}

std::size_t cnxn_encode(const cnxn_msg* msg, std::uint8_t* out) {
  halyard::PutBE32(out, msg->code);
  halyard::PutBE32(out + 4, msg->arg1);
  halyard::PutBE32(out + 8, msg->arg2);
  std::size_t len = std::min<std::size_t>(msg->send_len, CNXN_HEADER + CNXN_INLINE_MAX);
  if (len > CNXN_HEADER) std::memcpy(out + CNXN_HEADER, msg->payload, len - CNXN_HEADER);
  return len;
}

int cnxn_send_cmd(k4handler_link* link, cnxn_msg* msg, int ms) {
  return Report(msg, SendHeader(link, msg, ms));
}

int cnxn_send_data(k4handler_link* link, const void* data, std::uint32_t length, int ms) {
  if (link->kind == K4_LINK_NONE) return -S9P_NOT_CONNECTED;
  if (length == 0) return 0;
  return -SendLoop(link, static_cast<const std::uint8_t*>(data), length, ms, SendMode::kData);
}

int cnxn_rcv_cmd(k4handler_link* link, cnxn_msg* msg, int ms) {
  if (link->kind == K4_LINK_NONE) return Report(msg, S9P_NOT_CONNECTED);
  std::memset(msg, 0, sizeof *msg);
  std::uint8_t header[CNXN_HEADER];
  const std::int32_t r = ReceiveHeader(link, header, ms);
  if (r != S9P_NO_ERROR) return Report(msg, r);
  msg->code = halyard::GetBE32(header);
  msg->arg1 = halyard::GetBE32(header + 4);
  msg->arg2 = halyard::GetBE32(header + 8);
  msg->send_len = CNXN_HEADER;
  return Report(msg, S9P_NO_ERROR);
}

int cnxn_rcv_data(k4handler_link* link, void* buffer, std::uint32_t size, int ms) {
  std::uint32_t have = 0;
  const std::int32_t r = ReceiveData(link, static_cast<std::uint8_t*>(buffer), size, ms, &have);
  return r != S9P_NO_ERROR ? -r : static_cast<int>(have);
}

int cnxn_flush_input(k4handler_link* link) {
  if (link->kind == K4_LINK_NONE) return 0;
  std::uint8_t scratch[510];
  for (;;) {
    int w = selectin(link->sock, 0);
    if (w <= 0) return w;
    Received got = RecvSome(link->sock, scratch, sizeof scratch);
    if (got.result != S9P_NO_ERROR) return -1;
    if (got.closed || got.bytes == 0) return 0;
  }
}
