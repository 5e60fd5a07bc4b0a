// Test helpers around the protocol client of the stand-in transfer client
// (peers/xferclient): an upload that is made again after a connection
// reset, an independent CRC, test data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "halyard/xfer/client.h"

namespace xfer {

// Logs in as `user`, opens `path` with create, write-only and truncate, and
// uploads data at offset 0; returns the status (or 1 when no reply came).
// A connection reset before any answer is made again, a few times, as a
// real client does; attempts receives the number of connections used.
int Upload(int port, std::string_view user, std::string_view password, std::string_view path,
           const std::vector<std::uint8_t>& data, std::uint32_t mode = 0644, int* attempts = nullptr);

// The protocol's CRC: the reflected 0xEDB88320 register starts at 0 and is
// complemented at the end. Bitwise, independent of the server's table.
std::uint32_t ReferenceCrc(const std::uint8_t* data, std::size_t len);

// Deterministic test data.
std::vector<std::uint8_t> Pattern(std::size_t len, std::uint32_t seed);

// True when the file's text holds exactly these bytes.
bool SameBytes(const std::vector<std::uint8_t>& want, const std::string& got);

}  // namespace xfer
