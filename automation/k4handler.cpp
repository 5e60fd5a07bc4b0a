/*
 * Owns the controller handle from creation to deletion and runs exchanges over the one link inside
 * it. A handle starts unconnected, a connect call opens the link, and a command then sends a
 * packet and reads the answer back into that same packet. Waits use the handle's time-out, except
 * for bulk transfers, which have their own. Failed 9-pin, message and bulk exchanges leave their
 * code in last_err. The 9-pin records share a union with the Louth records, so only the kind
 * exchanged last can be read back.
 */
#include "k4handler.h"

#include <cstring>
#include <new>

#include "mytime.h"

namespace {

// Common end of the three connect calls. Success puts the time-out back to K4_DEFAULT_TIMEOUT_MS,
// so a caller's own value must be set after connecting; a failure leaves the time-out as it was.
int Connected(k4handler_handle handle, std::int32_t result) {
  if (result != S9P_NO_ERROR) {
    handle->last_err = result;
    return -1;
  }
  handle->timeout = K4_DEFAULT_TIMEOUT_MS;
  return 0;
}

}  // namespace

k4handler_handle k4handler_create() {
  auto* h = new (std::nothrow) k4handler_rec{};
  if (h == nullptr) return nullptr;
  h->link.kind = K4_LINK_NONE;
  // Zero can be a valid descriptor, so the zeroed record needs -1 here to stand for no socket.
  h->link.sock = -1;
  h->link.serial = nullptr;
  h->timeout = K4_DEFAULT_TIMEOUT_MS;
  h->last_err = S9P_NO_ERROR;
  h->gop_protocol = 1;
  return h;
}

void k4handler_delete(k4handler_handle handle) {
  if (handle == nullptr) return;
  // The link lives inside the handle, so it has to be closed before the memory goes.
  k4handler_disconnect(handle);
  delete handle;
}

std::uint32_t k4handler_set_timeout(k4handler_handle handle, std::uint32_t ms) {
  handle->timeout = ms;
  return ms;
}

std::uint32_t k4handler_get_timeout(k4handler_handle handle) { return handle->timeout; }

// Reading consumes the code: a second call gives S9P_NO_ERROR until something fails again, so a
// caller that needs the value twice must keep it.
std::int32_t k4handler_get_last_err(k4handler_handle handle) {
  std::int32_t e = handle->last_err;
  handle->last_err = S9P_NO_ERROR;
  return e;
}

void k4handler_disconnect(k4handler_handle handle) { k4handler_link_close(&handle->link); }

int k4handler_connect_eth(k4handler_handle handle, const char* address, const char* port) {
  return Connected(handle, k4handler_link_open_socket(&handle->link, address, port, false));
}

int k4handler_connect_tcp(k4handler_handle handle, const char* address, const char* port) {
  return Connected(handle, k4handler_link_open_socket(&handle->link, address, port, true));
}

int k4handler_connect_serial(k4handler_handle handle, const char* path) {
  return Connected(handle, k4handler_link_open_serial(&handle->link, path));
}

// The pointer leads into the handle: later exchanges overwrite what it shows and k4handler_delete
// ends its life.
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
  // Copied before the read because the answer replaces the command in the same packet. After a
  // failed send the record still holds the previous command.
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
  // This copy comes before the NAK test, so a NAK is recorded as well. After a failed read the
  // older answer stays beside the new command.
  rec.answer = *packet;
  rec.answer_ms = ElapsedTime2ms(&tick);

  if (s9p_is_nak(packet)) {
    stage = K4_STAGE_NAK;
    // Byte 2 is the first data byte, after CMD-1 and CMD-2, and gives the reason for the NAK.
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

int k4handler_exec_mgmt(k4handler_handle handle, mgmt_packet* packet) {
  const int ms = static_cast<int>(handle->timeout);
  if (mgmt_send_cmd(&handle->link, packet, ms) != 0) return -1;
  return mgmt_read_answer(&handle->link, packet, ms);
}

int k4handler_send_msg(k4handler_handle handle, cnxn_msg* msg) {
  // Bytes left over from an earlier exchange could otherwise be read as the reply to this message.
  if (handle->link.kind != K4_LINK_NONE) cnxn_flush_input(&handle->link);
  if (cnxn_send_cmd(&handle->link, msg, static_cast<int>(handle->timeout)) != 0) {
    handle->last_err = msg->result;
    return -1;
  }
  return 0;
}

int k4handler_receive_msg(k4handler_handle handle, cnxn_msg* msg) {
  if (cnxn_rcv_cmd(&handle->link, msg, static_cast<int>(handle->timeout)) != 0) {
    handle->last_err = msg->result;
    return -1;
  }
  return 0;
}

int k4handler_receive_bulk(k4handler_handle handle, void* buffer, std::uint32_t size) {
  int r = cnxn_rcv_data(&handle->link, buffer, size, CNXN_BULK_TIMEOUT_MS);
  if (r < 0) {
    // Failures come back as negated result codes, so r = -3 is stored as 3.
    handle->last_err = -r;
    return -1;
  }
  return 0;
}

int k4handler_send_bulk(k4handler_handle handle, const void* data, std::uint32_t length) {
  int r = cnxn_send_data(&handle->link, data, length, CNXN_BULK_TIMEOUT_MS);
  if (r < 0) {
    handle->last_err = -r;
    return -1;
  }
  return 0;
}
