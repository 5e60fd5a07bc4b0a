// The management layer: requests to the playout service beyond the command
// sets, over whichever link the handle has. Over the datagram link the
// management requests (datagram kind 3): the service's log, its disk
// information, and pictures; over the player link the service's version,
// disk information, picture groups and file entries.
#pragma once

#include <cstdint>

#include "k4handler.h"

// buffer holds MGMT_ANSWER_PAYLOAD_MAX (1490) bytes.
int k4handler_mgmt_getlog(k4handler_handle handle, void* buffer);
int k4handler_mgmt_get_diskinfo(k4handler_handle handle, void* buffer, std::uint32_t capacity);
// Refused (-1) when length does not fit the request's length byte.
int k4handler_mgmt_put_diskinfo(k4handler_handle handle, const void* data, std::uint32_t length);
int k4handler_mgmt_get_picture(k4handler_handle handle, void* buffer, std::uint32_t capacity,
                               std::uint16_t code);

int k4handler_cnxn_version(k4handler_handle handle, std::uint32_t* word1, std::uint32_t* word2);
int k4handler_cnxn_get_diskinfo(k4handler_handle handle, void* buffer, std::uint32_t capacity);
int k4handler_cnxn_get_gop(k4handler_handle handle, void* buffer, std::uint32_t* size,
                           std::uint32_t capacity);
int k4handler_cnxn_put_gop(k4handler_handle handle, std::uint32_t argument, const void* data,
                           std::uint32_t length);
int k4handler_cnxn_get_file_entry(k4handler_handle handle, std::uint32_t number, void* buffer,
                                  std::uint32_t* size, std::uint32_t capacity);
// Disk information over whichever link the handle has: a management request
// on a datagram link (returns the bytes copied), the player link on a stream.
int k4handler_get_diskinfo(k4handler_handle handle, void* buffer, std::uint32_t capacity);
