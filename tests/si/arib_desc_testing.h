// Helpers of the ARIB descriptor tests: descriptors written in the test,
// parsed from an exactly sized heap copy (so that a read past the
// descriptor shows under ASan), records freed on scope exit.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "arib_descriptors.h"

namespace aribdt {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// `n` bytes 'a', 'b', ... 'z', 'a' ...
inline Bytes Letters(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>('a' + i % 26);
  return b;
}

// 4-bit digits packed two to a byte, most significant first.
inline Bytes Nibbles(std::initializer_list<unsigned> digits) {
  Bytes b;
  unsigned i = 0;
  for (unsigned d : digits) {
    if (i++ % 2 == 0) {
      b.push_back(static_cast<std::uint8_t>(d << 4));
    } else {
      b.back() = static_cast<std::uint8_t>(b.back() | d);
    }
  }
  return b;
}

// Tag, descriptor_length (the body's size unless given) and body.
inline Bytes Desc(std::uint8_t tag, const Bytes& body) {
  Bytes d{tag, static_cast<std::uint8_t>(body.size())};
  d.insert(d.end(), body.begin(), body.end());
  return d;
}

// A heap block of exactly the bytes' size.
inline std::unique_ptr<std::uint8_t[]> Exact(const Bytes& b) {
  auto p = std::make_unique<std::uint8_t[]>(b.size());
  if (!b.empty()) std::memcpy(p.get(), b.data(), b.size());
  return p;
}

// One parse; the record is freed with the holder.
template <typename T>
struct Parsed {
  Parsed(ErrCode (*parse)(const std::uint8_t*, T**), const Bytes& bytes) {
    auto copy = Exact(bytes);
    result = parse(copy.get(), &record);
  }
  ~Parsed() {
    if (record != nullptr) FreeAribDescriptor(record);
  }
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;
  const T* operator->() const { return record; }

  ErrCode result = noError;
  T* record = nullptr;
};

template <typename F>
std::string Printed(F f) {
  ::testing::internal::CaptureStdout();
  f();
  return ::testing::internal::GetCapturedStdout();
}

inline std::string Str(const char* s, std::size_t max) { return max == 0 ? std::string() : std::string(s, strnlen(s, max)); }

}  // namespace aribdt
