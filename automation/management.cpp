#include "management.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "trace.h"

namespace {

// Answer payload bytes actually received (never what the header claims).
std::size_t ReceivedPayload(int size) {
  return size > static_cast<int>(MGMT_HEADER) ? static_cast<std::size_t>(size) - MGMT_HEADER : 0;
}

// One request and its answer header, failures traced under the operation's name.
int Ask(k4handler_handle handle, cnxn_msg* msg, const char* name) {
  if (k4handler_send_msg(handle, msg) != 0) {
    vrnlibtrace(200, "%s: cnxn_send_cmd() failure\n", name);
    return -1;
  }
  if (k4handler_receive_msg(handle, msg) != 0) {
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
  if (k4handler_receive_bulk(handle, buffer, size) != 0) {
    vrnlibtrace(200, "%s", trace);
    return -1;
  }
  return 0;
}

}  // namespace

int k4handler_mgmt_getlog(k4handler_handle handle, void* buffer) {
  mgmt_packet packet;
  mgmt_getlog(&packet);
  int size = k4handler_exec_mgmt(handle, &packet);
  if (size < 0) return -1;
  std::size_t n = std::min<std::size_t>(mgmt_answer_length(&packet), ReceivedPayload(size));
  std::memcpy(buffer, packet.payload, n);
  return static_cast<int>(n);
}

int k4handler_mgmt_get_diskinfo(k4handler_handle handle, void* buffer, std::uint32_t capacity) {
  mgmt_packet packet;
  mgmt_getdiskinfo(&packet);
  int size = k4handler_exec_mgmt(handle, &packet);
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
  int size = k4handler_exec_mgmt(handle, &packet);
  if (size < static_cast<int>(MGMT_HEADER)) return -1;
  return mgmt_answer_code(&packet) == MGMT_PUT_DISKINFO ? 0 : -1;
}

int k4handler_mgmt_get_picture(k4handler_handle handle, void* buffer, std::uint32_t capacity,
                               std::uint16_t code) {
  mgmt_packet packet;
  mgmt_getpicture(&packet, code);
  int size = k4handler_exec_mgmt(handle, &packet);
  if (size < 0) return 0;
  std::size_t n = std::min<std::size_t>(capacity, ReceivedPayload(size));
  std::memcpy(buffer, packet.payload, n);
  return static_cast<int>(n);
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
  if (k4handler_send_msg(handle, &msg) != 0) {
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
    if (k4handler_send_msg(handle, &msg) != 0) {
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
  if (k4handler_send_msg(handle, &msg) != 0) {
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
  if (k4handler_send_bulk(handle, data, length) != 0) {
    vrnlibtrace(200, "k4handler_cnxn_put_gop: cnxn_send_data() failure\n");
    return -1;
  }
  return 0;
}

int k4handler_cnxn_get_file_entry(k4handler_handle handle, std::uint32_t number, void* buffer,
                                  std::uint32_t* size, std::uint32_t capacity) {
  cnxn_msg msg;
  cnxn_file_entry_command(&msg, number);
  if (k4handler_send_msg(handle, &msg) != 0) {
    std::printf("send failed\n");
    return -1;
  }
  if (k4handler_receive_msg(handle, &msg) != 0) {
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
  if (k4handler_send_msg(handle, &msg) != 0) {
    std::printf("send failed\n");
    return -1;
  }
  if (k4handler_receive_bulk(handle, buffer, n) != 0) {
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
