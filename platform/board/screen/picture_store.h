// The coded pictures of each playing video context since its last
// I-picture, kept in a board file by the process that plays, so that any
// process can decode the context's newest picture when the screen is looked
// at. Nothing is decoded while nobody looks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace halyard::board::screen {

// Bytes of elementary stream a context keeps: a group of pictures of a
// 40 Mbit/s stream half a second long fits several times.
inline constexpr std::size_t kPictureStoreBytes = std::size_t{4} << 20;
inline constexpr std::size_t kSequenceHeaderBytes = 512;

// Takes one PES payload of `context`'s video. From an I-picture on the
// bytes are kept (with the last sequence header before them when the group
// does not start with one); the next I-picture starts over. When the store
// is full, what it holds is kept and the rest waits for the next I-picture.
void StorePictures(std::uint32_t context, const std::uint8_t* data, std::size_t size);

struct StoredPictures {
  std::uint64_t serial = 0;  // changes whenever the bytes do
  std::vector<std::uint8_t> bytes;
};
// What `context` holds: false when it has no I-picture yet (or no board).
bool ReadPictures(std::uint32_t context, StoredPictures* out);

}  // namespace halyard::board::screen
