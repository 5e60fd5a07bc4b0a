// The sections of a table as the PSI layer delivers them: a data array
// whose entry n points at section n, each an exact copy from the input.
#pragma once

#include <cstdint>
#include <vector>

#include "psi_library.h"
#include "support.h"

namespace halyard::fuzz {

class DataArray {
 public:
  DataArray(std::vector<Bytes> sections, std::uint16_t pid) : sections_(std::move(sections)) {
    std::size_t n = sections_.empty() ? 1 : sections_.size();
    raw_.resize(halyard::board::transport::PSIDataArrayBytes(n));
    a_ = reinterpret_cast<PSIDataArray*>(raw_.data());
    a_->pid = pid;
    a_->numSections = static_cast<std::int32_t>(sections_.size());
    a_->maxSections = static_cast<std::int32_t>(n);
    for (std::size_t i = 0; i < sections_.size(); ++i)
      a_->sectPtr[i] = reinterpret_cast<std::uintptr_t>(sections_[i].data());
  }
  PSIDataArray* get() { return a_; }
  const std::vector<Bytes>& sections() const { return sections_; }

 private:
  std::vector<Bytes> sections_;
  std::vector<std::uint8_t> raw_;
  PSIDataArray* a_;
};

// Up to `most` sections from the front of the input.
inline std::vector<Bytes> Sections(Input& in, std::size_t most) {
  std::vector<Bytes> out;
  while (out.size() < most) {
    Bytes s = TakeSection(in);
    if (s.empty()) break;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace halyard::fuzz
