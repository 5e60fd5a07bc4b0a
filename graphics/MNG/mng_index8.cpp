/*
 * Makes libmng, which draws colours, deliver palette indices. Before the stream is read, its
 * palettes are swapped for a marker palette whose red value is the index, and the originals are
 * kept aside. libmng then draws words into a scratch canvas, and after each display step the
 * marked words become index bytes in the application's lines. A walk over the stored chunks
 * numbers the palettes, so that the originals can be looked up by ordinal afterwards. The state of
 * each decoder sits in a registry keyed by its handle. The order is therefore prepare, read,
 * iterate, then look up.
 */
#include "mng_index8.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <map>
#include <mutex>

#include "halyard/bigendian.h"

namespace {

// Index i is drawn as the colour (i, kMarkG, kMarkB) at full alpha; a canvas
// pixel of any other colour was not drawn by an image.
constexpr uint8_t kMarkG = 0x5A;
constexpr uint8_t kMarkB = 0xA5;
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr mng_uint32 kWordCanvas = MNG_CANVAS_ARGB8;
#else
constexpr mng_uint32 kWordCanvas = MNG_CANVAS_BGRA8;  // A<<24|R<<16|G<<8|B in the CPU's order
#endif

// The array is always the full 768 bytes; entries from `count` on stay zero.
struct Palette {
  uint32_t count = 0;
  std::array<uint8_t, 768> rgb{};
};

// What this layer remembers about one decoder, from mngx_initialize to mngx_cleanup. The search
// fields are valid only during a chunk walk, so one handle must not be walked by two threads at
// once.
struct Extension {
  mng_getcanvasline appLine = nullptr;
  mng_iteratechunk appIter = nullptr;
  bool index8 = false;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> scratch;          // what libmng draws, one word a pixel
  std::vector<Palette> palettes;          // the file's PLTE chunks in order
  std::map<mng_handle, uint32_t> ordinal; // stored PLTE chunk -> ordinal
  uint32_t walkCount = 0;
  // mng_get_plte's search
  uint32_t wanted = 0, position = 0;
  const Palette* found = nullptr;
  mng_handle target = nullptr;  // mngx_getchunk_plte's chunk
};

// Guards the map, not the Extension objects: Of returns a pointer that is used after the lock is
// gone, so a handle must not be cleaned up while another call works on it.
std::mutex registryLock;
std::map<mng_handle, Extension*> registry;

Extension* Of(mng_handle h) {
  std::lock_guard<std::mutex> g(registryLock);
  auto it = registry.find(h);
  return it == registry.end() ? nullptr : it->second;
}

// Given to libmng as its canvas in index-8 mode. The rows are packed, `width` words each, without
// padding.
mng_ptr MNG_DECL ScratchLine(mng_handle h, mng_uint32 line) {
  Extension* e = Of(h);
  if (e == nullptr || line >= e->height) return nullptr;
  return e->scratch.data() + size_t{line} * e->width;
}

// Carries the indices of the pixels that images drew into the
// application's lines; every other canvas pixel keeps what it had.
void Deliver(mng_handle h, Extension* e) {
  if (!e->index8 || e->appLine == nullptr) return;
  for (uint32_t y = 0; y < e->height; ++y) {
    auto* dst = static_cast<uint8_t*>(e->appLine(h, y));
    if (dst == nullptr) continue;
    const uint32_t* src = e->scratch.data() + size_t{y} * e->width;
    for (uint32_t x = 0; x < e->width; ++x) {
      const uint32_t w = src[x];
      // Full alpha and both marks must match: 0xFF075AA5 gives index 7. A word still 0 from the
      // start, or one blended to another colour, is left out.
      if ((w >> 24) == 0xFF && ((w >> 8) & 0xFF) == kMarkG && (w & 0xFF) == kMarkB) dst[x] = (w >> 16) & 0xFF;
    }
  }
}

mng_bool MNG_DECL NumberingWalk(mng_handle h, mng_handle chunk, mng_chunkid id, mng_uint32 seq) {
  Extension* e = Of(h);
  if (e == nullptr) return MNG_FALSE;
  // Numbered before the application's callback runs, so that callback can already ask for the
  // chunk's ordinal. If it stops the walk, the numbering stops too.
  if (id == MNG_UINT_PLTE) e->ordinal[chunk] = e->walkCount++;
  return e->appIter != nullptr ? e->appIter(h, chunk, id, seq) : MNG_TRUE;
}

mng_bool MNG_DECL SearchWalk(mng_handle h, mng_handle chunk, mng_chunkid id, mng_uint32) {
  Extension* e = Of(h);
  if (e == nullptr) return MNG_FALSE;
  if (id != MNG_UINT_PLTE) return MNG_TRUE;
  const uint32_t pos = e->position++;
  auto it = e->ordinal.find(chunk);
  const uint32_t ord = it == e->ordinal.end() ? 0 : it->second;
  // `pos` counts the stored PLTE chunks from the start, in the order in which mngx_prepare_index8
  // saved the originals, so it indexes `palettes`. Returning MNG_FALSE ends the walk at the match.
  if (ord == e->wanted && pos < e->palettes.size()) {
    e->found = &e->palettes[pos];
    return MNG_FALSE;
  }
  return MNG_TRUE;
}

// Leaves in `position` the number of PLTE chunks before the target: 2 for the third one.
mng_bool MNG_DECL PositionWalk(mng_handle h, mng_handle chunk, mng_chunkid id, mng_uint32) {
  Extension* e = Of(h);
  if (e == nullptr || id != MNG_UINT_PLTE) return MNG_TRUE;
  if (chunk == e->target) return MNG_FALSE;
  ++e->position;
  return MNG_TRUE;
}

// Writes length, type, data and CRC, so 768 data bytes make a chunk of 780. The start is kept as
// an offset because growing the vector may move its buffer.
void AppendChunk(std::vector<uint8_t>* out, const char* type, const uint8_t* data, uint32_t length) {
  const size_t at = out->size();
  out->resize(at + 4);
  halyard::PutBE32(out->data() + at, length);
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data, data + length);
  // The CRC covers the type and the data but not the length field, hence the start at + 4 and the
  // size length + 4.
  const uint32_t crc = static_cast<uint32_t>(crc32(0, out->data() + at + 4, length + 4));
  out->resize(out->size() + 4);
  halyard::PutBE32(out->data() + out->size() - 4, crc);
}

}  // namespace

extern "C" {

mng_handle mngx_initialize(mng_ptr userdata, mng_memalloc fAlloc, mng_memfree fFree) {
  mng_handle h = mng_initialize(userdata, fAlloc, fFree, MNG_NULL);
  if (h != MNG_NULL) {
    std::lock_guard<std::mutex> g(registryLock);
    registry[h] = new Extension;
  }
  return h;
}

mng_retcode mngx_cleanup(mng_handle* handle) {
  if (handle == nullptr) return MNG_INVALIDHANDLE;
  Extension* e = nullptr;
  {
    // The entry goes before mng_cleanup frees the handle; otherwise a new decoder could get the
    // same address while the old entry was still registered.
    std::lock_guard<std::mutex> g(registryLock);
    auto it = registry.find(*handle);
    if (it != registry.end()) {
      e = it->second;
      registry.erase(it);
    }
  }
  delete e;
  return mng_cleanup(handle);
}

mng_retcode mngx_setcb_getcanvasline(mng_handle handle, mng_getcanvasline fProc) {
  Extension* e = Of(handle);
  if (e == nullptr) return MNG_INVALIDHANDLE;
  e->appLine = fProc;
  // In index-8 mode libmng keeps drawing to the scratch canvas; the new callback is then called
  // only by Deliver.
  return mng_setcb_getcanvasline(handle, e->index8 ? ScratchLine : fProc);
}

mng_retcode mngx_set_canvasstyle(mng_handle handle, mng_uint32 style) {
  Extension* e = Of(handle);
  if (e == nullptr) return MNG_INVALIDHANDLE;
  switch (style) {
    case MNG_CANVAS_RGB8: case MNG_CANVAS_BGR8: case MNG_CANVAS_RGBA8: case MNG_CANVAS_BGRA8:
    case MNG_CANVAS_ARGB8: case MNG_CANVAS_ABGR8: case MNG_CANVAS_RGB8_A8: case MNG_CANVAS_AINDEX8:
      break;
    default:
      return MNG_INVALIDCNVSTYLE;
  }
  if (style != MNG_CANVAS_AINDEX8) {
    e->index8 = false;
    mng_retcode r = mng_set_canvasstyle(handle, style);
    // Gives libmng the application's lines back, in case index-8 mode had put ScratchLine in their
    // place.
    if (r == MNG_NOERROR && e->appLine != nullptr) mng_setcb_getcanvasline(handle, e->appLine);
    return r;
  }
  mng_retcode r = mng_set_canvasstyle(handle, kWordCanvas);
  if (r != MNG_NOERROR) return r;
  e->index8 = true;
  // The size is known only once libmng has processed the header, so index-8 style has to be set in
  // the header callback or later.
  e->width = mng_get_imagewidth(handle);
  e->height = mng_get_imageheight(handle);
  // Zero words carry no mark, so pixels that no image has drawn are not delivered.
  e->scratch.assign(size_t{e->width} * e->height, 0);
  return mng_setcb_getcanvasline(handle, ScratchLine);
}

mng_retcode mngx_display(mng_handle handle) {
  mng_retcode r = mng_display(handle);
  // Runs whatever `r` is, because libmng returns a nonzero code when it merely waits for the timer
  // between frames.
  if (Extension* e = Of(handle)) Deliver(handle, e);
  return r;
}

mng_retcode mngx_display_resume(mng_handle handle) {
  mng_retcode r = mng_display_resume(handle);
  if (Extension* e = Of(handle)) Deliver(handle, e);
  return r;
}

mng_retcode mngx_iterate_chunks(mng_handle handle, mng_uint32 first, mng_iteratechunk fProc) {
  Extension* e = Of(handle);
  if (e == nullptr) return MNG_INVALIDHANDLE;
  e->appIter = fProc;
  // Restarting at 0 gives the chunks the same ordinals when the walk is repeated from the same
  // place.
  e->walkCount = 0;
  mng_retcode r = mng_iterate_chunks(handle, first, NumberingWalk);
  e->appIter = nullptr;
  return r;
}

mng_retcode mngx_getchunk_plte(mng_handle handle, mng_handle chunk, mng_uint32* count, mng_uint32* ordinal,
                               mng_uint8* palette) {
  Extension* e = Of(handle);
  if (e == nullptr) return MNG_INVALIDHANDLE;
  mng_palette8 pal;
  mng_uint32 n = 0;
  mng_retcode r = mng_getchunk_plte(handle, chunk, &n, &pal);
  if (r != MNG_NOERROR) return r;
  auto it = e->ordinal.find(chunk);
  if (ordinal != nullptr) *ordinal = it == e->ordinal.end() ? 0 : it->second;
  // Its position among the stored PLTE chunks names the file's palette.
  e->target = chunk;
  e->position = 0;
  mng_iterate_chunks(handle, 0, PositionWalk);
  e->target = nullptr;
  // libmng's stored chunk holds the marker palette, so the saved original is preferred. Without
  // one, as when the stream was not prepared, the colours come from libmng. `palette` needs room
  // for 768 bytes.
  if (e->position < e->palettes.size()) {
    if (count != nullptr) *count = e->palettes[e->position].count;
    if (palette != nullptr) std::memcpy(palette, e->palettes[e->position].rgb.data(), 768);
    return MNG_NOERROR;
  }
  if (count != nullptr) *count = n;
  for (uint32_t i = 0; palette != nullptr && i < 256; ++i) {
    palette[3 * i] = pal[i].iRed;
    palette[3 * i + 1] = pal[i].iGreen;
    palette[3 * i + 2] = pal[i].iBlue;
  }
  return MNG_NOERROR;
}

// Needs the ordinals from mngx_iterate_chunks. If nothing matches, the result is still MNG_NOERROR
// and the outputs are untouched, so the caller has to preset them.
mng_retcode mng_get_plte(mng_handle handle, mng_uint32 ordinal, mng_uint32* count, mng_uint8* palette) {
  Extension* e = Of(handle);
  if (e == nullptr) return MNG_INVALIDHANDLE;
  e->wanted = ordinal;
  e->position = 0;
  e->found = nullptr;
  mng_iterate_chunks(handle, 0, SearchWalk);
  if (e->found != nullptr) {
    if (count != nullptr) *count = e->found->count;
    if (palette != nullptr) std::memcpy(palette, e->found->rgb.data(), 768);
  }
  e->found = nullptr;
  return MNG_NOERROR;
}

}  // extern "C"

// Must run before mng_read. It returns false, with the stream unchanged, for an unknown handle or
// fewer than 8 bytes.
bool mngx_prepare_index8(mng_handle handle, std::vector<uint8_t>* stream) {
  Extension* e = Of(handle);
  const std::vector<uint8_t>& in = *stream;
  if (e == nullptr || in.size() < 8) return false;
  std::vector<uint8_t> out(in.begin(), in.begin() + 8);
  std::vector<Palette> palettes;
  size_t at = 8;
  while (at + 12 <= in.size()) {
    const uint32_t length = halyard::GetBE32(&in[at]);
    if (length > in.size() - at - 12) break;  // a damaged tail goes to the decoder as it is
    const char* type = reinterpret_cast<const char*>(&in[at + 4]);
    const uint8_t* data = &in[at + 8];
    const bool crcHolds = static_cast<uint32_t>(crc32(0, &in[at + 4], length + 4)) == halyard::GetBE32(&in[at + 8 + length]);
    // An intact PLTE is replaced. Intact tRNS, bKGD and BACK chunks are dropped, since
    // transparency or a background colour could give pixels without the mark. The rest is copied
    // byte for byte.
    if (std::memcmp(type, "PLTE", 4) == 0 && crcHolds) {
      Palette p;
      // Three bytes an entry, at most 256: a length of 10 gives 3 entries, and 900 gives 256,
      // which keeps the copy inside `rgb`.
      p.count = length / 3 > 256 ? 256 : length / 3;
      std::memcpy(p.rgb.data(), data, size_t{p.count} * 3);
      palettes.push_back(p);
      // Every index draws as itself, whatever the palette's length.
      uint8_t identity[768];
      for (int i = 0; i < 256; ++i) {
        identity[3 * i] = static_cast<uint8_t>(i);
        identity[3 * i + 1] = kMarkG;
        identity[3 * i + 2] = kMarkB;
      }
      AppendChunk(&out, "PLTE", identity, 768);
    } else if (!crcHolds || (std::memcmp(type, "tRNS", 4) != 0 && std::memcmp(type, "bKGD", 4) != 0 &&
                             std::memcmp(type, "BACK", 4) != 0)) {
      // A damaged chunk goes to the decoder as it is, which refuses it.
      out.insert(out.end(), in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at + 12 + length));
    }
    at += 12 + length;
  }
  // Carries over what the loop left, either a damaged chunk with all that follows it or fewer than
  // 12 last bytes.
  out.insert(out.end(), in.begin() + static_cast<long>(at), in.end());
  e->palettes = std::move(palettes);
  *stream = std::move(out);
  return true;
}
