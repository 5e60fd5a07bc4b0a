// Working arrays of the operations between regions: plain values in room
// that grows and is kept from one operation to the next of a thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace halyard::regions {

// Through which the arrays grow (realloc's contract). Tests replace it to
// make growth fail.
inline void* (*ScratchRealloc)(void* block, std::size_t bytes) = std::realloc;

template <typename T>
class Buffer {
 public:
  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() { std::free(data_); }
  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }
  // Room for n more values, to be written from end() on; false when the
  // room cannot be had (what was there stays).
  [[nodiscard]] bool Reserve(std::size_t n) {
    if (size_ + n <= room_) return true;
    const std::size_t room = std::max(2 * room_, size_ + n + 64);
    T* d = static_cast<T*>(ScratchRealloc(data_, room * sizeof(T)));
    if (d == nullptr) return false;
    data_ = d;
    room_ = room;
    return true;
  }
  T* end() { return data_ + size_; }
  void Resize(std::size_t n) { size_ = n; }  // within the room reserved

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0, room_ = 0;
};

}  // namespace halyard::regions
