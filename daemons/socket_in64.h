#pragma once

#include <cstdint>

// 64-bit values between host order and network order (most significant first).
std::uint64_t ntoh64(std::uint64_t value);
std::uint64_t hton64(std::uint64_t value);
