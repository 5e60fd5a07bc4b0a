#include "cnxn.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "halyard/bigendian.h"
#include "mgmt.h"
#include "mytime.h"
#include "select.h"
#include "trace.h"

namespace {

void Build(cnxn_msg* msg, std::uint32_t code, std::uint32_t arg1, std::uint32_t arg2) {
  std::memset(msg, 0, sizeof *msg);
  msg->code = code;
  msg->arg1 = arg1;
  msg->arg2 = arg2;
  msg->send_len = CNXN_HEADER;
  msg->data = nullptr;
  msg->data_len = 0;
}

// A non-blocking send: a full socket buffer sends nothing, it is no failure.
long SendSome(int fd, const std::uint8_t* p, std::size_t n) {
  ssize_t r = send(fd, p, n, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  return r;
}

long RecvSome(int fd, std::uint8_t* p, std::size_t n) {
  ssize_t r = recv(fd, p, n, MSG_DONTWAIT);
  if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  return r < 0 ? -1 : (r == 0 ? -3 : r);  // -3: the peer closed
}

enum class SendMode { kHeader, kData };

// Sends until all is out or more than ms have passed: 0, -6 send error, -4
// not all sent in time.
int SendLoop(k4handler_link* link, const std::uint8_t* p, std::size_t len, int ms, SendMode mode) {
  MyTick start;
  GetMyTick(&start);
  std::size_t sent = 0;
  while (sent < len) {
    int w = selectout(link->sock, ms);
    if (w < 0) break;
    if (w == 0 && mode == SendMode::kHeader) msleep(1);
    long n = SendSome(link->sock, p + sent, len - sent);
    if (n < 0) return -S9P_SYSTEM_ERROR;
    sent += static_cast<std::size_t>(n);
    if (mode == SendMode::kData) {
      if (sent < len) vrnlibtrace(200, "cnxn_send_data: remaining %d bytes\n", static_cast<int>(len - sent));
      msleep(1);
    }
    if (sent < len && ElapsedTime2ms(&start) > static_cast<std::uint32_t>(ms)) break;
  }
  return sent < len ? -S9P_SEND_TIMEOUT : 0;
}

// The request pattern: drop stale input, send the header with the handle's
// time-out; a failure copies the message's result code to the handle.
int SendRequest(k4handler_handle handle, cnxn_msg* msg) {
  if (handle->link.kind != K4_LINK_NONE) cnxn_flush_input(&handle->link);
  if (cnxn_send_cmd(&handle->link, msg, static_cast<int>(handle->timeout)) != 0) {
    handle->last_err = msg->result;
    return -1;
  }
  return 0;
}

int ReceiveAnswer(k4handler_handle handle, cnxn_msg* msg) {
  if (cnxn_rcv_cmd(&handle->link, msg, static_cast<int>(handle->timeout)) != 0) {
    handle->last_err = msg->result;
    return -1;
  }
  return 0;
}

// One request and its answer header, failures traced under the operation's name.
int Ask(k4handler_handle handle, cnxn_msg* msg, const char* name) {
  if (SendRequest(handle, msg) != 0) {
    vrnlibtrace(200, "%s: cnxn_send_cmd() failure\n", name);
    return -1;
  }
  if (ReceiveAnswer(handle, msg) != 0) {
    vrnlibtrace(200, "%s: cnxn_rcv_cmd() failure\n", name);
    return -1;
  }
  return 0;
}

int FailWith(k4handler_handle handle, std::int32_t result, const char* trace) {
  handle->last_err = result;
  if (trace != nullptr) vrnlibtrace(200, "%s", trace);
  return -1;
}

// Receives bulk data of a request: the "data" request was sent already.
int ReceiveBulk(k4handler_handle handle, void* buffer, std::uint32_t size, const char* trace) {
  int r = cnxn_rcv_data(&handle->link, buffer, size, CNXN_BULK_TIMEOUT_MS);
  if (r < 0) return FailWith(handle, -r, trace);
  return 0;
}

}  // namespace

int cnxn_version_command(cnxn_msg* msg) {
  Build(msg, CNXN_VERSION, 0, 0);
  return 0;
}

int cnxn_sony9p_command(cnxn_msg* msg, const s9p_packet* packet) {
  Build(msg, CNXN_SONY9P, packet->count, 0);
  std::size_t n = std::min<std::size_t>(packet->count, CNXN_INLINE_MAX);
  std::memcpy(msg->payload, packet->frame, n);
  msg->send_len = static_cast<std::uint8_t>(CNXN_HEADER + n);
  return 0;
}

int cnxn_getfinfo_command(cnxn_msg* msg, std::uint32_t capacity) {
  Build(msg, CNXN_GETFINFO, capacity, 0);
  return 0;
}

int cnxn_file_entry_command(cnxn_msg* msg, std::uint32_t number) {
  Build(msg, CNXN_FILE_ENTRY, number, 0);
  return 0;
}

int cnxn_getdata_command(cnxn_msg* msg) {
  Build(msg, CNXN_GETDATA, 0, 0);
  return 0;
}

int cnxn_old_getgop_command(cnxn_msg* msg) {
  Build(msg, CNXN_OLD_GETGOP, 0, 0);
  return 0;
}

int cnxn_getgop_command(cnxn_msg* msg) {
  Build(msg, CNXN_GETGOP, 0, 0);
  return 0;
}

int cnxn_putgop_command(cnxn_msg* msg, std::uint32_t argument, std::uint32_t length) {
  Build(msg, CNXN_PUTGOP, argument, length);
  return 0;
}

int cnxn_alive_command(cnxn_msg* msg) {
  Build(msg, CNXN_ALIVE, 0, 0);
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
  if (link->kind == K4_LINK_NONE) {
    msg->result = S9P_NOT_CONNECTED;
    return -1;
  }
  std::uint8_t wire[CNXN_HEADER + CNXN_INLINE_MAX];
  std::size_t len = cnxn_encode(msg, wire);
  int r = SendLoop(link, wire, len, ms, SendMode::kHeader);
  if (r == 0 && msg->data != nullptr && msg->data_len > 0) {
    r = SendLoop(link, static_cast<const std::uint8_t*>(msg->data), msg->data_len, ms,
                 SendMode::kData);
  }
  if (r != 0) {
    msg->result = -r;
    return -1;
  }
  msg->result = S9P_NO_ERROR;
  return 0;
}

int cnxn_send_data(k4handler_link* link, const void* data, std::uint32_t length, int ms) {
  if (link->kind == K4_LINK_NONE) return -S9P_NOT_CONNECTED;
  if (length == 0) return 0;
  return SendLoop(link, static_cast<const std::uint8_t*>(data), length, ms, SendMode::kData);
}

int cnxn_rcv_cmd(k4handler_link* link, cnxn_msg* msg, int ms) {
  if (link->kind == K4_LINK_NONE) {
    msg->result = S9P_NOT_CONNECTED;
    return -1;
  }
  std::memset(msg, 0, sizeof *msg);
  std::uint8_t header[CNXN_HEADER];
  std::size_t have = 0;
  const int rounds = ms / 10;
  const int slice = std::min(ms, 10);
  MyTick start;
  GetMyTick(&start);
  for (int round = 0; have < CNXN_HEADER; ++round) {
    if (round >= rounds && ElapsedTime2ms(&start) > static_cast<std::uint32_t>(ms)) {
      msg->result = S9P_RECEIVE_TIMEOUT;
      return -1;
    }
    int w = selectin(link->sock, slice);
    if (w < 0) {
      vrnlibtrace(200, "cnxn_rcv_cmd: selectin(%d) failed: got %d/%d bytes\n", w,
                  static_cast<int>(have), static_cast<int>(CNXN_HEADER));
      msg->result = S9P_COMMUNICATION_ERROR;
      return -1;
    }
    if (w == 0) continue;
    long n = RecvSome(link->sock, header + have, CNXN_HEADER - have);
    if (n == -1) {
      msg->result = S9P_COMMUNICATION_ERROR;
      return -1;
    }
    if (n == -3) {
      msleep(static_cast<unsigned>(std::max(slice, 1)));  // closed: nothing more will come
      continue;
    }
    have += static_cast<std::size_t>(n);
  }
  msg->code = halyard::GetBE32(header);
  msg->arg1 = halyard::GetBE32(header + 4);
  msg->arg2 = halyard::GetBE32(header + 8);
  msg->send_len = CNXN_HEADER;
  msg->result = S9P_NO_ERROR;
  return 0;
}

int cnxn_rcv_data(k4handler_link* link, void* buffer, std::uint32_t size, int ms) {
  if (link->kind == K4_LINK_NONE) return -S9P_NOT_CONNECTED;
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::uint32_t have = 0;
  long last = 0;
  const int rounds = ms / 20;
  MyTick start;
  GetMyTick(&start);
  for (int round = 0; have < size; ++round) {
    std::uint32_t spent = ElapsedTime2ms(&start);
    if (round >= rounds && spent > static_cast<std::uint32_t>(ms)) {
      vrnlibtrace(200, "cnxn_rcv_data: timeout: got %d/%d bytes in %lu msec\n", static_cast<int>(have),
                  static_cast<int>(size), static_cast<unsigned long>(spent));
      return -S9P_RECEIVE_TIMEOUT;
    }
    int w = selectin(link->sock, 20);
    if (w < 0) return -S9P_COMMUNICATION_ERROR;
    if (w > 0) {
      last = RecvSome(link->sock, out + have, size - have);
      if (last == -1) return -S9P_COMMUNICATION_ERROR;
      if (last == -3) {
        msleep(20);  // closed: wait out the time like an idle line
        continue;
      }
      have += static_cast<std::uint32_t>(last);
      continue;
    }
    vrnlibtrace(200, "%s:%d> send alive ret: %d ret2: %d size: %d tm2: %lu tm: %lu\n", "cnxn", 549,
                static_cast<int>(have), static_cast<int>(last), static_cast<int>(size),
                static_cast<unsigned long>(ElapsedTime2ms(&start)), static_cast<unsigned long>(ms));
    cnxn_msg alive;
    cnxn_alive_command(&alive);
    cnxn_send_cmd(link, &alive, 0);
  }
  return static_cast<int>(have);
}

int cnxn_flush_input(k4handler_link* link) {
  if (link->kind == K4_LINK_NONE) return 0;
  std::uint8_t scratch[510];
  for (;;) {
    int w = selectin(link->sock, 0);
    if (w <= 0) return w;
    long n = RecvSome(link->sock, scratch, sizeof scratch);
    if (n <= 0) return n == -3 ? 0 : static_cast<int>(n);
  }
}

int k4handler_cnxn_version(k4handler_handle handle, std::uint32_t* word1, std::uint32_t* word2) {
  cnxn_msg msg;
  cnxn_version_command(&msg);
  if (Ask(handle, &msg, "k4handler_cnxn_version") != 0) return -1;
  if (msg.code != CNXN_VERSION) {
    return FailWith(handle, S9P_PROTOCOL_ERROR, "k4handler_cnxn_version: protocol err\n");
  }
  if (word1 != nullptr) *word1 = msg.arg1;
  if (word2 != nullptr) *word2 = msg.arg2;
  return 0;
}

int k4handler_cnxn_get_diskinfo(k4handler_handle handle, void* buffer, std::uint32_t capacity) {
  cnxn_msg msg;
  cnxn_getfinfo_command(&msg, capacity);
  if (Ask(handle, &msg, "k4handler_cnxn_get_diskinfo") != 0) return -1;
  if (msg.code != CNXN_GETFINFO) {
    handle->last_err = S9P_PROTOCOL_ERROR;
    vrnlibtrace(200, "k4handler_cnxn_get_diskinfo: protocol err (%x)\n", msg.code);
    return -1;
  }
  const std::uint32_t size = msg.arg1;
  if (size > capacity) {
    handle->last_err = S9P_PROTOCOL_ERROR;
    vrnlibtrace(200, "k4handler_cnxn_get_diskinfo: size too big (%d)\n", static_cast<int>(size));
    return -1;
  }
  cnxn_getdata_command(&msg);
  if (SendRequest(handle, &msg) != 0) {
    vrnlibtrace(200, "k4handler_cnxn_get_diskinfo: cnxn_getdata_command() send failure\n");
    return -1;
  }
  return ReceiveBulk(handle, buffer, size, "k4handler_cnxn_get_diskinfo: cnxn_rcv_data() failure\n");
}

int k4handler_cnxn_get_gop(k4handler_handle handle, void* buffer, std::uint32_t* size,
                           std::uint32_t capacity) {
  cnxn_msg msg;
  if (handle->gop_protocol <= 0) {
    cnxn_old_getgop_command(&msg);
    if (SendRequest(handle, &msg) != 0) {
      vrnlibtrace(200, "k4handler_cnxn_old_get_gop: cnxn_send_cmd() failure\n");
      return -1;
    }
    return ReceiveBulk(handle, buffer, capacity, "k4handler_cnxn_old_get_gop: cnxn_rcv_cmd() failure\n");
  }
  cnxn_getgop_command(&msg);
  if (Ask(handle, &msg, "k4handler_cnxn_get_gop") != 0) return -1;
  if (msg.code != CNXN_GETGOP) {
    handle->last_err = S9P_PROTOCOL_ERROR;
    vrnlibtrace(200, "k4handler_cnxn_get_gop: protocol err (%x)\n", msg.code);
    return -1;
  }
  const std::uint32_t n = msg.arg1;
  if (size != nullptr) *size = n;
  if (n > capacity) return FailWith(handle, S9P_INVALID_ARGUMENT, nullptr);
  cnxn_getdata_command(&msg);
  if (SendRequest(handle, &msg) != 0) {
    vrnlibtrace(200, "k4handler_cnxn_get_gop: cnxn_send_cmd#2() failure\n");
    return -1;
  }
  return ReceiveBulk(handle, buffer, n, "k4handler_cnxn_get_gop: cnxn_rcv_data() failure\n");
}

int k4handler_cnxn_put_gop(k4handler_handle handle, std::uint32_t argument, const void* data,
                           std::uint32_t length) {
  cnxn_msg msg;
  cnxn_putgop_command(&msg, argument, length);
  if (Ask(handle, &msg, "k4handler_cnxn_put_gop") != 0) return -1;
  if (msg.code == CNXN_PUTGOP_DENIED) {
    return FailWith(handle, S9P_PERMISSION_DENIED, "k4handler_cnxn_put_gop: got permission denied\n");
  }
  if (msg.code != CNXN_PUTGOP_ACCEPTED) {
    return FailWith(handle, S9P_PROTOCOL_ERROR, "k4handler_cnxn_put_gop: got permission denied\n");
  }
  int r = cnxn_send_data(&handle->link, data, length, CNXN_BULK_TIMEOUT_MS);
  if (r < 0) return FailWith(handle, -r, "k4handler_cnxn_put_gop: cnxn_send_data() failure\n");
  return 0;
}

int k4handler_cnxn_get_file_entry(k4handler_handle handle, std::uint32_t number, void* buffer,
                                  std::uint32_t* size, std::uint32_t capacity) {
  cnxn_msg msg;
  cnxn_file_entry_command(&msg, number);
  if (SendRequest(handle, &msg) != 0) {
    std::printf("send failed\n");
    return -1;
  }
  if (ReceiveAnswer(handle, &msg) != 0) {
    std::printf("recv failed\n");
    return -1;
  }
  if (msg.code != CNXN_FILE_ENTRY) {
    handle->last_err = S9P_PROTOCOL_ERROR;
    std::printf("protocol err\n");
    return -1;
  }
  const std::uint32_t n = msg.arg1;
  if (size != nullptr) *size = n;
  if (n > capacity) {
    handle->last_err = S9P_INVALID_ARGUMENT;
    std::printf("size too small\n");
    return -1;
  }
  cnxn_getdata_command(&msg);
  if (SendRequest(handle, &msg) != 0) {
    std::printf("send failed\n");
    return -1;
  }
  int r = cnxn_rcv_data(&handle->link, buffer, n, CNXN_BULK_TIMEOUT_MS);
  if (r < 0) {
    handle->last_err = -r;
    std::printf("recv failed\n");
    return -1;
  }
  return 0;
}

int k4handler_get_diskinfo(k4handler_handle handle, void* buffer, std::uint32_t capacity) {
  switch (handle->link.kind) {
    case K4_LINK_DGRAM:
      return k4handler_mgmt_get_diskinfo(handle, buffer, capacity);
    case K4_LINK_STREAM:
      return k4handler_cnxn_get_diskinfo(handle, buffer, capacity);
    default:
      return -1;
  }
}
