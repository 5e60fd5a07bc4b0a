// The MNG animation loader over libmng with the index-8 canvas of
// mng_index8. The file is read once into memory; frames are decoded in
// order when asked for (or all at open) and copied off the canvas.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QVBlt.h"
#include "QVMng.h"
#include "QVPixMapCreate.h"
#include "memory_library.h"
#include "mng_index8.h"
#include "os_task.h"
#include "trace.h"

namespace {

// An animation with more frames than this is treated as uncounted: frames go on chainHead one call
// at a time instead of into frameList.
constexpr uint32_t kMaxCountedFrames = 50;
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
// With either choice a canvas pixel read as a uint32_t is A<<24|R<<16|G<<8|B, whatever the byte
// order of the CPU.
constexpr mng_uint32 kWordCanvas = MNG_CANVAS_ARGB8;
#else
constexpr mng_uint32 kWordCanvas = MNG_CANVAS_BGRA8;  // RGB32 words in the CPU's order
#endif

// Keeps the low 32 bits of a pointer for the %08X fields of the traces; the result must not be
// turned back into a pointer.
uint32_t Low(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
const char* Bool(uint8_t b) { return b ? "TRUE" : "FALSE"; }
bool IsIndex8(const MngHandle* h) { return (h->pixelFormat & QV_FORMAT_CODE_MASK) == INDEX8; }
// The userdata is the MngHandle that Open passed to mngx_initialize; this is how the decoder's
// callbacks get back to their animation.
MngHandle* Of(mng_handle mng) { return static_cast<MngHandle*>(mng_get_userdata(mng)); }

// A chunk that claims more bytes than the file still holds ends the stream
// there: the decoder would otherwise allocate what the length says first.
void CutDamagedTail(std::vector<uint8_t>* stream) {
  const std::vector<uint8_t>& b = *stream;
  // Chunks start after the 8-byte signature. Each takes 12 bytes besides its data: length, type
  // and CRC, 4 bytes apiece.
  size_t at = 8;
  while (at + 12 <= b.size()) {
    const size_t length = size_t{b[at]} << 24 | size_t{b[at + 1]} << 16 | size_t{b[at + 2]} << 8 | b[at + 3];
    // Compared by subtraction, which cannot wrap because the loop condition holds. With 100 bytes,
    // a chunk at 60 has room for 28 data bytes; a claimed length of 40 cuts the stream to 60
    // bytes.
    if (length > b.size() - at - 12) {
      stream->resize(at);
      return;
    }
    at += 12 + length;
  }
}

// Every header that gives the decoder a size to allocate (the animation's
// MHDR, the images' IHDR, JHDR and BASI) asks for a picture that, at 4
// bytes a pixel, fits in device memory, where its frames go; the decoder
// must not see a stream that asks for more. A size that cannot be weighed
// against device memory does not fit. `stream` holds whole chunks
// (CutDamagedTail).
bool SizesFitDeviceMemory(const std::vector<uint8_t>& b) {
  uint64_t largest = 0;
  for (size_t at = 8; at + 12 <= b.size();) {
    const uint32_t length = uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
    const uint8_t* type = &b[at + 4];
    const uint8_t* data = &b[at + 8];
    // Width and height are the first 8 data bytes of these chunks, so a shorter chunk is passed
    // over rather than read beyond its data.
    if (length >= 8 && (std::memcmp(type, "MHDR", 4) == 0 || std::memcmp(type, "IHDR", 4) == 0 ||
                        std::memcmp(type, "JHDR", 4) == 0 || std::memcmp(type, "BASI", 4) == 0)) {
      const uint32_t w = uint32_t{data[0]} << 24 | uint32_t{data[1]} << 16 | uint32_t{data[2]} << 8 | data[3];
      const uint32_t h = uint32_t{data[4]} << 24 | uint32_t{data[5]} << 16 | uint32_t{data[6]} << 8 | data[7];
      // The product needs 64 bits: 65536 x 65536 is 2^32, which would wrap to 0 in 32 bits and
      // pass as the smallest picture.
      if (uint64_t{w} * h > largest) largest = uint64_t{w} * h;
    }
    at += 12 + size_t{length};
  }
  // A stream without a sized header asks for no picture memory and passes, even when the memory
  // size is unknown.
  if (largest == 0) return true;
  const int32_t memory = GetQVMemorySize();
  // Dividing the memory avoids multiplying the pixel count. With 16777216 bytes the limit is
  // 4194304 pixels, so 2048 x 2048 just fits.
  return memory > 0 && largest <= static_cast<uint64_t>(memory) / 4;
}

// Frees everything the handle holds; the decoder first.
void Destroy(MngHandle* h) {
  // Works on a half-opened handle too: OpenMNG zeroes the struct, so whatever Open did not reach
  // is still null or 0 here.
  if (h->mng != MNG_NULL) mngx_cleanup(&h->mng);
  if (h->canvasCreated) FreeQVPixMap(h->canvas);
  // Entries from framesDecoded on were not completed. A detached entry holds null, so the pixmap
  // the caller took over is not freed with the handle.
  for (uint32_t i = 0; h->frameList != nullptr && i < h->framesDecoded; ++i) FreeQVPixMap(h->frameList[i].pixmap);
  for (MngFrameNode* n = h->chainHead; n != nullptr;) {
    // Read before the node is freed, since the link lives inside it.
    MngFrameNode* next = n->next;
    FreeQVPixMap(n->pixmap);
    std::free(n);
    n = next;
  }
  std::free(h->fileData);
  std::free(h->frameList);
  std::free(h);
}

// Decodes the next frame onto the canvas.
void Advance(MngHandle* h) {
  // The first call starts the animation and later ones continue it. libmng comes back when it
  // wants a timer, having reported the delay through mymngsettimer; the next step is taken on
  // request, without waiting for that delay. Frame does the counting in framesDecoded.
  if (h->framesDecoded == 0)
    mngx_display(h->mng);
  else
    mngx_display_resume(h->mng);
}

void FramePalette(MngHandle* h, uint32_t frame, uint8_t palette[768]) {
  // Cleared first because mng_get_plte leaves the buffer alone when the file has no palette of
  // that ordinal; such a frame gets an all-zero table. Other formats do not read the palette.
  std::memset(palette, 0, 768);
  if (IsIndex8(h)) {
    mng_uint32 count = 0;
    mng_get_plte(h->mng, frame, &count, palette);
  }
}

// In counted mode this decodes up to the wanted frame and keeps the results, so an earlier frame
// is served from frameList without decoding. In uncounted mode each call decodes the next frame,
// whatever number is asked for; `frame` then only selects the palette. The handle owns the pixmaps
// it hands out until they are detached or released.
ErrCode Frame(MngHandle* h, uint32_t frame, QVPixMap** out, uint32_t* delay) {
  uint8_t palette[768];
  if (h->frameCount > 0) {
    if (frame >= h->frameCount) return rangeError;  // nothing left to decode
    // Frames can only be decoded in order. With 2 decoded, a request for frame 5 runs four rounds,
    // fills entries 2 to 5 and leaves framesDecoded at 6.
    while (frame >= h->framesDecoded) {
      Advance(h);
      // The canvas is made by mymngprocessheader during mng_read, so a stream without an animation
      // header ends here.
      if (!h->canvasCreated || h->canvas == nullptr) {
        std::printf("GetMNGPixMap: pixmap is not created\n");
        return generalError;
      }
      if (h->frameList == nullptr)
        AssertPrint("graphics/MNG/getmng", __LINE__, "GetMNGPixMap: pixmapList is not created");
      FramePalette(h, frame, palette);
      MngFrameEntry& e = h->frameList[h->framesDecoded];
      ErrCode r = CreateQVPixMap(0, 0, h->canvas->w, h->canvas->h, h->pixelFormat, nullptr, 1, 0,
                                 h->heapFrames ? 0 : 1, &e.pixmap, "GetMNGPixMap frame %d", static_cast<int>(frame));
      // Codes below generalError do not stop the decoding.
      if (r >= generalError) return r;
      copyMNGPixMap(h, e.pixmap, palette);
      // Advance has just run, so timerTicks holds the last delay the decoder reported up to this
      // frame.
      e.delayTicks = h->timerTicks;
      // Raised after the entry is filled, because Destroy and the delay and detach calls take
      // entries below this number as complete.
      h->framesDecoded++;
    }
    // Null if the frame was detached earlier; it is not decoded again.
    if (out != nullptr) *out = h->frameList[frame].pixmap;
    if (delay != nullptr) *delay = h->frameList[frame].delayTicks;
    return noError;
  }
  Advance(h);
  if (!h->canvasCreated || h->canvas == nullptr) {
    std::printf("GetMNGPixMap: pixmap is not created\n");
    return generalError;
  }
  FramePalette(h, frame, palette);
  // Zeroed, so the node ends the chain and has no pixmap until CreateQVPixMap sets one.
  auto* node = static_cast<MngFrameNode*>(std::calloc(1, sizeof(MngFrameNode)));
  if (node == nullptr) return outOfCPUMemoryError;
  const bool first = h->chainHead == nullptr;
  // The node is linked at the tail before its pixmap exists. If the creation fails, Destroy still
  // finds the node and frees it.
  if (first) {
    h->chainHead = node;
  } else {
    MngFrameNode* last = h->chainHead;
    while (last->next != nullptr) last = last->next;
    last->next = node;
  }
  const char* tag = h->heapFrames ? (first ? "MNG ZeroFrame 1" : "MNG ZeroFram 2")
                                  : (first ? "MNG ZeroFrame 3" : "MNG ZeroFrame 4");
  ErrCode r = CreateQVPixMap(0, 0, h->canvas->w, h->canvas->h, h->pixelFormat, nullptr, 1, 0, h->heapFrames ? 0 : 1,
                             &node->pixmap, tag, 0);
  if (r >= generalError) return r;
  copyMNGPixMap(h, node->pixmap, palette);
  if (out != nullptr) *out = node->pixmap;
  h->framesDecoded++;
  if (delay != nullptr) *delay = h->timerTicks;
  return noError;
}

// Any early return leaves the handle partly built; OpenMNG then passes it to Destroy, so nothing
// held by the handle is freed here. Only the FILE has to be closed on each path.
ErrCode Open(const char* path, uint8_t bPreload, uint8_t bHeapMemory, uint8_t format, MngHandle* h) {
  // Set before mng_read, whose header callback reads the format to create the canvas and choose
  // its style.
  h->pixelFormat = format;
  h->heapFrames = bHeapMemory;
  h->canvasCreated = 0;
  // The decoder draws 32-bit words or, for INDEX8, one index a pixel.
  if (!IsIndex8(h) && QVPixelSize(format) != 32) return badFormatError;
  h->mng = mngx_initialize(h, mymngalloc, mymngfree);
  if (h->mng == MNG_NULL) return notFoundError;
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return notFoundError;
  // Stays -1 if seeking fails, which separates an unreadable file (notFoundError) from an empty
  // one (noDataError).
  long length = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  if (length <= 0) {
    std::fclose(f);
    return length == 0 ? noDataError : notFoundError;
  }
  std::vector<uint8_t> stream;
  try {
    stream.resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    std::fclose(f);
    return outOfCPUMemoryError;
  }
  const size_t got = std::fread(stream.data(), 1, stream.size(), f);
  std::fclose(f);
  if (got != stream.size()) return generalError;
  // The order matters: the size check relies on whole chunks, and the index-8 step may change the
  // stream's length, so the buffer is allocated after both.
  CutDamagedTail(&stream);
  if (!SizesFitDeviceMemory(stream)) return outOfCPUMemoryError;
  // Must come before mng_read, because the decoder has to read the replaced palettes, not those of
  // the file.
  if (IsIndex8(h)) mngx_prepare_index8(h->mng, &stream);
  // The handle needs its own copy: `stream` dies with this function, while readPos and dataEnd
  // must stay valid for the decoder.
  h->fileData = static_cast<uint8_t*>(std::malloc(stream.size()));
  if (h->fileData == nullptr) return outOfCPUMemoryError;
  std::memcpy(h->fileData, stream.data(), stream.size());
  h->readPos = h->fileData;
  h->dataEnd = h->fileData + stream.size();

  // All callbacks must be in place before mng_read, which uses them at once. The canvas line
  // callback goes through mngx so that the index-8 code can put its own in front.
  if (mng_setcb_openstream(h->mng, mymngopenstream) != 0 || mng_setcb_closestream(h->mng, mymngclosestream) != 0 ||
      mng_setcb_readdata(h->mng, mymngreadstream) != 0 || mng_setcb_gettickcount(h->mng, mymnggetticks) != 0 ||
      mng_setcb_settimer(h->mng, mymngsettimer) != 0 || mng_setcb_processheader(h->mng, mymngprocessheader) != 0 ||
      mngx_setcb_getcanvasline(h->mng, mymnggetcanvasline) != 0 || mng_setcb_refresh(h->mng, mymngrefresh) != 0)
    return generalError;
  // Damaged chunks are refused, not shown: a bad CRC of any chunk, a
  // truncated stream or a chunk the decoder cannot take ends the open. A
  // stream that is no MNG at all stays an (empty) animation.
  mng_set_crcmode(h->mng, MNG_CRC_INPUT_PRESENT | MNG_CRC_ANCILLARY_ERROR | MNG_CRC_CRITICAL_ERROR);
  // The data is all in memory, so one call reads the whole stream. On the way the MHDR chunk
  // triggers mymngprocessheader, which creates the canvas.
  const mng_retcode read = mng_read(h->mng);
  if (read != MNG_NOERROR && read != MNG_INVALIDSIG) return badFormatError;
  if (mng_set_storechunks(h->mng, MNG_TRUE) != 0) return generalError;
  // Estimates the frame count. A callback that returns MNG_FALSE just ends the walk, and the count
  // reached so far stands.
  if (mngx_iterate_chunks(h->mng, 0, myiterchunk) != 0) return generalError;
  // A count of 50 stays; 51 becomes 0 and selects uncounted mode, where no list is allocated and
  // bPreload has no effect.
  if (h->frameCount > kMaxCountedFrames) h->frameCount = 0;
  if (h->frameCount == 0) return noError;
  h->frameList = static_cast<MngFrameEntry*>(std::calloc(h->frameCount, sizeof(MngFrameEntry)));
  if (h->frameList == nullptr) return outOfCPUMemoryError;
  // Each round decodes exactly one frame, as the earlier ones are already there. Any failure is
  // reported as generalError and ends the open.
  for (uint32_t i = 0; bPreload && i < h->frameCount; ++i)
    if (Frame(h, i, nullptr, nullptr) != noError) return generalError;
  return noError;
}

}  // namespace

extern "C" {

// libmng expects zeroed memory from this callback, so malloc would not do.
mng_ptr MNG_DECL mymngalloc(mng_size_t size) { return std::calloc(1, size); }

void MNG_DECL mymngfree(mng_ptr block, mng_size_t) { OS_Free(&block); }

mng_bool MNG_DECL mymngopenstream(mng_handle) { return MNG_TRUE; }

mng_bool MNG_DECL mymngclosestream(mng_handle) { return MNG_TRUE; }

// Past the end of the data the decoder sees the end of the stream: a file
// without its end chunk must not be read again from the start.
mng_bool MNG_DECL mymngreadstream(mng_handle mng, mng_ptr buffer, mng_uint32 wanted, mng_uint32p read) {
  MngHandle* h = Of(mng);
  const size_t left = static_cast<size_t>(h->dataEnd - h->readPos);
  // The cast follows the comparison, so a remainder above 32 bits is not truncated. With 30 bytes
  // left a request for 100 gets 30, and the next one gets 0.
  const mng_uint32 n = wanted < left ? wanted : static_cast<mng_uint32>(left);
  std::memcpy(buffer, h->readPos, n);
  h->readPos += n;
  *read = n;
  return MNG_TRUE;
}

mng_bool MNG_DECL mymngprocessheader(mng_handle mng, mng_uint32 width, mng_uint32 height) {
  MngHandle* h = Of(mng);
  // A repeated header keeps the first canvas, since canvas lines and frame sizes are taken from
  // it.
  if (h->canvasCreated) return MNG_TRUE;
  if (CreateQVPixMap(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height), h->pixelFormat, nullptr, 1, 0,
                     0, &h->canvas, "mymngprocessheader", 0) >= generalError)
    return MNG_FALSE;
  // Set before the style call, so that Destroy frees the canvas if that call fails.
  h->canvasCreated = 1;
  // A heap canvas is not cleared by the blitter.
  if (!AddressIsInQVPhysMemory(h->canvas->baseAddr, 0, nullptr))
    std::memset(h->canvas->baseAddr, 0, size_t{4} * h->canvas->pitch * height);
  // For INDEX8 this makes mngx put a scratch canvas in between. It takes its size from the
  // decoder, which knows it once the header is processed.
  if (mngx_set_canvasstyle(mng, IsIndex8(h) ? MNG_CANVAS_AINDEX8 : kWordCanvas) != 0) {
    std::printf("eror in setting canvas style \n");
    return MNG_FALSE;
  }
  return MNG_TRUE;
}

// In word formats libmng draws straight into these lines. For INDEX8 they are filled after each
// display step by mng_index8, which skips a line returned as null.
mng_ptr MNG_DECL mymnggetcanvasline(mng_handle mng, mng_uint32 line) {
  MngHandle* h = Of(mng);
  if (h->canvas == nullptr || line >= static_cast<uint32_t>(h->canvas->h)) return nullptr;
  return static_cast<uint8_t*>(h->canvas->baseAddr) + size_t{line} * h->canvas->pitch * 4;
}

mng_uint32 MNG_DECL mymnggetticks(mng_handle) { return OS_GetTickCount(); }

// Starts no timer; the delay is only stored, for Frame to copy after the display step.
mng_bool MNG_DECL mymngsettimer(mng_handle mng, mng_uint32 msecs) {
  Of(mng)->timerTicks = static_cast<uint32_t>(msecs * OS_GetTicksPerSecond()) / 1000u;
  return MNG_TRUE;
}

// The changed area is of no interest, because copyMNGPixMap takes the whole canvas after each
// step.
mng_bool MNG_DECL mymngrefresh(mng_handle, mng_uint32, mng_uint32, mng_uint32, mng_uint32) { return MNG_TRUE; }

// Estimates the frames from the chunk order. L counts the loops begun and E those ended, so L - E
// is the nesting depth; all counters live in the handle between calls. Each MNG_FALSE return skips
// the update at the end, so frameCount keeps the value from the chunk before.
mng_bool MNG_DECL myiterchunk(mng_handle mng, mng_handle chunk, mng_chunkid name, mng_uint32) {
  MngHandle* h = Of(mng);
  uint32_t& F = h->walkFrames;
  uint32_t& L = h->walkLoops;
  uint32_t& E = h->walkLoopEnds;
  switch (name) {
    case MNG_UINT_MHDR: {
      mng_uint32 w, ht, ticks, layers, frames, play, simplicity;
      if (mng_getchunk_mhdr(mng, chunk, &w, &ht, &ticks, &layers, &frames, &play, &simplicity) != 0) {
        std::printf("\nError in getting the MHDR Chunk data");
        return MNG_FALSE;
      }
      h->walkHeaderFrames = frames;
      break;
    }
    case MNG_UINT_LOOP: {
      L = L + 1;
      mng_uint8 level, termination;
      mng_uint32 repeat, itermin, itermax, count;
      mng_uint32p signals;
      if (mng_getchunk_loop(mng, chunk, &level, &repeat, &termination, &itermin, &itermax, &count, &signals) != 0) {
        std::printf("\nError in getting the LOOP Chunk data");
        return MNG_FALSE;
      }
      // L already includes this loop, so the test means it is nested directly in one other. With L
      // = 2, E = 0 and repeat = 10, F grows by 10. An outermost loop adds nothing, and a third
      // level ends the walk.
      if (E == L - 2)
        F = F + repeat;
      else if (L - E >= 3)
        return MNG_FALSE;
      break;
    }
    case MNG_UINT_ENDL:
      E = E + 1;
      break;
    case MNG_UINT_DEFI: {
      mng_uint16 id;
      mng_uint8 doNotShow, concrete;
      mng_bool hasLoca, hasClip;
      mng_int32 x, y, l, r, t, b;
      if (mng_getchunk_defi(mng, chunk, &id, &doNotShow, &concrete, &hasLoca, &x, &y, &hasClip, &l, &r, &t, &b) != 0) {
        std::printf("\nError in getting the DEFI Chunk data");
        return MNG_FALSE;
      }
      // Inside a loop an object that is shown at once counts as a frame; outside any loop it ends
      // the walk.
      if (E < L) {
        if (doNotShow == 0) F = F + 1;
      } else if (doNotShow == 0) {
        return MNG_FALSE;
      }
      break;
    }
    case MNG_UINT_SHOW: {
      mng_bool empty;
      mng_uint16 firstId, lastId;
      mng_uint8 mode;
      if (mng_getchunk_show(mng, chunk, &empty, &firstId, &lastId, &mode) != 0) {
        std::printf("\nError in getting the SHOW Chunk data");
        return MNG_FALSE;
      }
      if (E == L) return MNG_FALSE;
      // Directly inside one loop, a range of objects counts one frame per id: ids 3 to 7 add 1 +
      // (7 - 3) = 5. In deeper loops the chunk adds nothing.
      if (E == L - 1) F = F + 1 + (static_cast<uint32_t>(lastId) - firstId);
      break;
    }
    default:
      break;
  }
  // The header's own frame count wins when it is not 0; otherwise the estimate is used.
  h->frameCount = h->walkHeaderFrames != 0 ? h->walkHeaderFrames : F;
  return MNG_TRUE;
}

ErrCode copyMNGPixMap(MngHandle* h, QVPixMap* frame, const uint8_t* palette) {
  if (IsIndex8(h)) {
    for (uint32_t i = 0; i < 256; ++i) {
      const uint32_t rgb = uint32_t{palette[3 * i]} << 16 | uint32_t{palette[3 * i + 1]} << 8 | palette[3 * i + 2];
      // Entry 0 gets alpha 0, the others full alpha: (16, 32, 48) becomes 0x00102030 at index 0
      // and 0xFF102030 at index 5.
      const uint32_t word = i == 0 ? rgb : 0xFF000000u | rgb;
      if (h->canvas->clut != nullptr) h->canvas->clut[i] = word;
      if (frame->clut != nullptr) frame->clut[i] = word;
    }
  }
  // The blitter works on device memory; the canvas lives in the heap, so a
  // copy that involves the heap is made by the processor.
  if (AddressIsInQVPhysMemory(h->canvas->baseAddr, 0, nullptr) && AddressIsInQVPhysMemory(frame->baseAddr, 0, nullptr)) {
    const uint8_t queued = QVBLT(h->canvas, frame, QVPixMapRect(h->canvas), QVPixMapRect(frame));
    // The next display step redraws the canvas, so the blit has to finish before this returns.
    if (queued) WaitForQVBLTDone();
    return queued ? noError : generalError;
  }
  // The plain copy takes whole rows with their padding, so it needs the same size and pitch on
  // both sides.
  if (frame->w != h->canvas->w || frame->h != h->canvas->h || frame->pitch != h->canvas->pitch) return generalError;
  std::memcpy(frame->baseAddr, h->canvas->baseAddr, size_t{4} * frame->pitch * static_cast<size_t>(frame->h));
  return noError;
}

ErrCode OpenMNG(const char* path, uint8_t bPreload, uint8_t bHeapMemory, uint8_t format, uint32_t* frameCount,
                MngHandle** handle) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P2, "OpenMNG(%s,%s,%s,%d,0x%08X,0x%08X)", path, Bool(bPreload),
             Bool(bHeapMemory), format, Low(frameCount), Low(handle));
  auto* h = static_cast<MngHandle*>(std::calloc(1, sizeof(MngHandle)));
  ErrCode r = outOfCPUMemoryError;
  if (h != nullptr) {
    r = Open(path, bPreload, bHeapMemory, format, h);
    // The outputs are written only on success; after a failure the caller's variables are as they
    // were.
    if (r == noError) {
      *handle = h;
      *frameCount = h->frameCount;
    } else {
      Destroy(h);
    }
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P2, "OpenMNG", "0x%08X,%s", Low(handle), ErrorString(r));
  return r;
}

ErrCode GetMNGPixMap(MngHandle* handle, uint32_t frame, QVPixMap** pixmap, uint32_t* delayTicks) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P2, "GetMNGPixMap(0x%08X,%d,0x%08X,0x%08X)", Low(handle), frame, Low(pixmap),
             Low(delayTicks));
  ErrCode r = handle == nullptr ? notFoundError : Frame(handle, frame, pixmap, delayTicks);
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P2, "GetMNGPixMap", "0x%08X,%s", Low(pixmap), ErrorString(r));
  return r;
}

// Hands a counted frame over to the caller: the cleared entry keeps Destroy from freeing it. The
// pixmap must be the one stored for that frame. In uncounted mode nothing changes, and the chain
// still owns the pixmap.
ErrCode DetachMNGPixMap(MngHandle* handle, QVPixMap* pixmap, uint32_t frame) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P2, " DetachMNGPixMap(0x%08X,0x%08X,%d)", Low(handle), Low(pixmap), frame);
  ErrCode r = noError;
  if (handle == nullptr) {
    r = notFoundError;
  } else if (handle->frameCount > 0) {
    if (frame < handle->frameCount && frame < handle->framesDecoded && pixmap != nullptr &&
        handle->frameList[frame].pixmap == pixmap)
      handle->frameList[frame].pixmap = nullptr;
    else
      r = illegalOperationError;
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P2, " DetachMNGPixMap", "%s", ErrorString(r));
  return r;
}

// Frees at once only in uncounted mode. A counted frame stays in frameList until CloseMNG, so it
// can be asked for again. A pixmap that is not on the chain is ignored with noError.
ErrCode ReleaseMNGPixMap(MngHandle* handle, QVPixMap* pixmap, uint32_t frame) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P2, "ReleaseMNGPixMap(0x%08X,0x%08X,%d)", Low(handle), Low(pixmap), frame);
  ErrCode r = handle == nullptr ? notFoundError : noError;
  if (handle != nullptr && handle->frameCount == 0) {
    // Walking by the address of the link lets the first node be unhooked like any other.
    for (MngFrameNode** link = &handle->chainHead; *link != nullptr; link = &(*link)->next) {
      if ((*link)->pixmap == pixmap) {
        MngFrameNode* node = *link;
        *link = node->next;
        FreeQVPixMap(node->pixmap);
        std::free(node);
        break;
      }
    }
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P2, "ReleaseMNGPixMap", "%s", ErrorString(r));
  return r;
}

// Also frees the frame pixmaps the handle still owns, so pointers to them end here. A null handle
// is accepted.
ErrCode CloseMNG(MngHandle* handle) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P2, "CloseMNG(0x%08X)", Low(handle));
  if (handle != nullptr) Destroy(handle);
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P2, "CloseMNG", "%s", ErrorString(noError));
  return noError;
}

// A count of 0 tells the caller that the animation is in uncounted mode, not that it is empty.
ErrCode GetMNGFrameCount(MngHandle* handle, uint32_t* count) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P2, "GetMNGFrameCount(0x%08X,0x%08X)", Low(handle), Low(count));
  ErrCode r = noError;
  if (handle == nullptr || count == nullptr)
    r = notFoundError;
  else
    *count = handle->frameCount;
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P2, "GetMNGFrameCount", "%d,%s", handle != nullptr ? handle->frameCount : 0,
              ErrorString(r));
  return r;
}

// Uncounted animations have no frameList, so their delays come only from GetMNGPixMap.
ErrCode GetMNGFrameDelayInTicks(MngHandle* handle, uint32_t frame, uint32_t* ticks) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P2, "GetMNGFrameDelayInTicks(0x%08X,%d,0x%08X)", Low(handle), frame, Low(ticks));
  ErrCode r = noError;
  uint32_t t = 0;
  if (handle == nullptr || ticks == nullptr) {
    r = notFoundError;
  } else if (handle->frameList == nullptr || frame >= handle->framesDecoded) {
    r = rangeError;  // only decoded frames of counted mode have a delay
  } else {
    t = handle->frameList[frame].delayTicks * OS_GetTicksPerSecond() / 1000u;
    *ticks = t;
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P2, "GetMNGFrameDelayInTicks", "%d,%s", t, ErrorString(r));
  return r;
}

}  // extern "C"
