// The texture and blend engine's requests (see tex_library.h).
#include "tex_library.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "QVClut.h"
#include "graphics_library.h"
#include "halyard/board/board.h"
#include "node_gateway.h"
#include "halyard/board/tex.h"
#include "os_kernel.h"
#include "os_task.h"

namespace {

// Names this source to AssertPrint in the argument checks of the entry points below.
constexpr const char* kFile = "Linux/ulib/tex_library";

// The run context of an asynchronous run, owned by its task once the run
// has started.
struct TexAsyncContext {
  // Called by TexAsyncTask on its own task, with userParam and a pointer to the word just read.
  // TEX_startAsynch refuses a null routine, so the task calls it unchecked.
  TexAsyncIsr isr;
  uint32_t cancelled;  // set (atomically) when the run could not be started
  uint32_t userParam;
  // The number in the device path that both ends open: 3 gives /dev/rtf3. EndRun gives it back
  // through DestroyFIFOId.
  int32_t fifo;
};

// The acquire load pairs with the release store in CancelRun. The field is a plain word in
// malloc'd memory, so each access has to go through atomic_ref to be atomic.
bool Cancelled(TexAsyncContext* ctx) {
  return std::atomic_ref<uint32_t>(ctx->cancelled).load(std::memory_order_acquire) != 0;
}

// Ends the task of a run the driver refused. Killing it could leave it
// halfway through the context, so it is told to end by the word that ends
// every run; the mark covers a task that has not opened its FIFO yet (a
// FIFO nobody holds open drops what is written into it). The task then
// releases the FIFO and frees the context as at the end of any run.
void CancelRun(TexAsyncContext* ctx) {
  // Copied out first because the task may see the mark at once and free the context. After the
  // store below, ctx must not be read again.
  const int32_t fifo = ctx->fifo;
  // The mark has to be set before the word is written. A task that opens its FIFO too late for the
  // word then finds the mark on its first pass; one that opened it earlier gets the word out of
  // its blocking read.
  std::atomic_ref<uint32_t>(ctx->cancelled).store(1, std::memory_order_release);
  // Room enough for every number: 8 characters of prefix, at most 11 for a 32-bit integer with its
  // sign, and the terminator make 20.
  char path[32];
  std::snprintf(path, sizeof path, "/dev/rtf%d", fifo);
  // O_NONBLOCK keeps the caller of TEX_startAsynch from waiting here for a reader. If the open
  // fails, the mark alone has to end the task.
  const int fd = halyard::board::Open(path, O_WRONLY | O_NONBLOCK);
  if (fd < 0) return;
  const uint32_t done = 2;
  (void)halyard::board::Write(fd, &done, sizeof done);
  halyard::board::Close(fd);
}

// Issues a request whose record ends in a result word: the result, or
// generalError after the message when the request failed.
template <typename Rec>
ErrCode Issue(uint32_t request, Rec* rec, const char* message) {
  // The message is used as a printf format and must hold exactly one %s, which takes the errno
  // text.
  if (halyard::ulib::TexRequest(request, rec) != 0) {
    std::printf(message, std::strerror(errno));
    return generalError;
  }
  // Read only after the request went through, so the caller gets either generalError from here or
  // the code the driver stored in the record.
  return static_cast<ErrCode>(rec->result);
}

// For the requests without a result: the failure is only printed.
void IssueQuiet(uint32_t request, void* rec, const char* message) {
  // The record may be null for a request without arguments, as TEX_terminate does. Callers cannot
  // learn of a failure, since nothing is returned.
  if (halyard::ulib::TexRequest(request, rec) != 0) std::printf(message, std::strerror(errno));
}

// The engine reads device memory behind the CPU: write back the pixel
// buffer and colour table of every pixmap it will touch.
void WriteBack(const QVPixMap* p) {
  // Null is accepted so that TEX_Blend can pass its source pixmaps without testing them.
  if (p == nullptr) return;
  // The size in bytes is pitch * h * 4, so a pitch of 720 and a height of 576 write back 1,658,880
  // bytes. A pixmap without a pixel buffer is skipped.
  if (p->baseAddr != nullptr)
    OS_FlushDataCache(p->baseAddr, p->pitch * static_cast<uint32_t>(p->h) * 4);
  // The number of entries follows from the pixel format, at 4 bytes an entry.
  if (p->clut != nullptr) OS_FlushDataCache(p->clut, QVClutSize(p->fmt) * 4);
}

// Requests carry the address of the QVPixMap structure itself, not that of its pixels. A null
// pixmap becomes address 0.
halyard::board::Addr AddrOf(const QVPixMap* p) { return reinterpret_cast<halyard::board::Addr>(p); }

// The task's end: nothing of the run is left, nor the task in the list.
[[noreturn]] void EndRun(TexAsyncContext* ctx, int fd) {
  // The descriptor is closed before the FIFO number is given back, because another run may receive
  // that number at once. A negative fd means the FIFO was never opened.
  if (fd >= 0) halyard::board::Close(fd);
  DestroyFIFOId(ctx->fifo);
  void* p = ctx;
  // OS_Free takes the address of the pointer, hence the local copy. The context must go last but
  // one: the FIFO number is read from it above, and no code of this task runs after the
  // self-delete.
  OS_Free(&p);
  OS_SelfDeleteTask();
}

// Reads the run's notifications: 1 calls the client's routine, 2 ends the
// run quietly, -1 ends it with a message; other words are ignored.
void TexAsyncTask(std::uintptr_t argument) {
  // The task owns the context from here on, so each way out of this function passes through
  // EndRun.
  auto* ctx = reinterpret_cast<TexAsyncContext*>(argument);
  char path[32];
  std::snprintf(path, sizeof path, "/dev/rtf%d", ctx->fifo);
  // Read and write, so the open does not wait for the driver's end.
  const int fd = halyard::board::Open(path, O_RDWR);
  if (fd < 0) {
    std::printf("TexAsyncTask: Unable to open fifo\n: %s\n", std::strerror(errno));
    EndRun(ctx, -1);
  }
  for (;;) {
    // Tested before each read, since a run cancelled before the FIFO was open may have lost its
    // ending word, and the read would then block with nothing left to wake it.
    if (Cancelled(ctx)) break;
    uint32_t word = 0;
    // Blocks until a notification arrives, as the FIFO was opened without O_NONBLOCK.
    const ssize_t n = halyard::board::Read(fd, &word, sizeof word);
    if (n <= 0) {
      std::printf("TexAsyncTask: ret=%d  ERROR continuing\n", static_cast<int>(n));
      // An interrupted read or one with no data yet is no reason to give up the run; the loop goes
      // round and checks the mark again.
      if (n < 0 && errno != EINTR && errno != EAGAIN) {
        // A broken FIFO would spin here for ever.
        std::printf("TexAsyncTask: Unable to read\n: %s\n", std::strerror(errno));
        break;
      }
      continue;
    }
    if (word == 1) {
      // Runs on this task, so no further notification is read until the routine returns. The
      // pointer refers to a local of this pass and must not be kept by the client.
      ctx->isr(ctx->userParam, &word);
    } else if (word == 2) {
      break;
    } else if (word == 0xFFFFFFFFu) {
      std::printf("TexAsyncTask: Unable to read\n: %s\n", std::strerror(errno));
      break;
    }
  }
  EndRun(ctx, fd);
}

}  // namespace

extern "C" {

// The top bit of fmt is masked off, so a format gives the same answer with 0x80 set or clear. The
// first group is accepted regardless; the second needs a nonzero moreFormats, and the answer is
// then exactly 1, even for a moreFormats of 4.
uint8_t IsValidTexGfxFormat(uint8_t fmt, uint8_t moreFormats) {
  switch (fmt & 0x7F) {
    case RGB32: case RGB16: case AYCbCr: case YCbCr: return 1;
    case INDEX8: case RGB12: case RGB15: return moreFormats != 0;
    default: return 0;
  }
}

ErrCode TEX_init(void) {
  TexResultRec r{};
  return Issue(QVGFX_TEX_INIT, &r, "TEX_init: ioctl failed\n: %s\n");
}

ErrCode TEX_reserveTexTraqEntries(uint32_t w0, uint32_t w1) {
  TexTwoWordsRec r{w0, w1, 0};
  return Issue(QVGFX_TEX_RESERVE, &r, "TEX_reserveTexTraqEntries: ioctl failed\n: %s\n");
}

// The word behind returnttqe goes both ways: its present value is sent in the record, so the
// caller must have set it. It is replaced once the request goes through, whatever the result word
// says, and stays as it was when the request fails.
ErrCode TEX_createTexTraqEntry(uint32_t w0, uint32_t* returnttqe) {
  if (returnttqe == nullptr) AssertPrint(kFile, 160, "returnttqe cannot be NULL\n");
  TexCreateEntryRec r{w0, *returnttqe, 0};
  if (halyard::ulib::TexRequest(QVGFX_TEX_CREATE_ENTRY, &r) != 0) {
    std::printf("TEX_createTexTraqEntry: ioctl failed\n: %s\n", std::strerror(errno));
    return generalError;
  }
  *returnttqe = r.entry;
  return static_cast<ErrCode>(r.result);
}

ErrCode TEX_setMasterCtrl(uint32_t w0, uint8_t f0, uint8_t f1, uint8_t f2, uint8_t f3, uint8_t f4, uint8_t f5,
                          uint8_t f6, uint8_t f7, uint32_t w12) {
  TexMasterCtrlRec r{w0, {f0, f1, f2, f3, f4, f5, f6, f7}, w12, 0};
  return Issue(QVGFX_TEX_SET_MASTER_CTRL, &r, "TEX_setMasterCtrl: ioctl failed\n: %s\n");
}

// All output pointers are written without a test and must be valid. A failed request leaves them
// untouched, so callers should look at the result before using the values.
ErrCode TEX_getMasterCtrl(uint32_t w0, uint8_t* f0, uint8_t* f1, uint8_t* f2, uint8_t* f3, uint8_t* f4, uint8_t* f5,
                          uint8_t* f6, uint8_t* f7, uint32_t* w12) {
  TexMasterCtrlRec r{w0, {}, 0, 0};
  if (halyard::ulib::TexRequest(QVGFX_TEX_GET_MASTER_CTRL, &r) != 0) {
    std::printf("TEX_getMasterCtrl: ioctl failed\n: %s\n", std::strerror(errno));
    return generalError;
  }
  // The position in this array pairs each pointer with the flag byte of the same index, f0 with
  // flags[0] up to f7 with flags[7].
  uint8_t* out[8] = {f0, f1, f2, f3, f4, f5, f6, f7};
  for (int i = 0; i < 8; ++i) *out[i] = r.flags[i];
  *w12 = r.w12;
  return static_cast<ErrCode>(r.result);
}

ErrCode TEX_setBufParams(uint32_t w0, uint32_t w4, QVPixMap* pixmap, uint32_t w12, uint32_t w16, uint8_t b20,
                         uint8_t b21, uint32_t w24, uint8_t b28, uint8_t b29, uint8_t b30, uint8_t b31, uint8_t b32,
                         uint8_t b33, uint8_t b34) {
  if (pixmap == nullptr) AssertPrint(kFile, 230, "TEX_setBufParams: Null pixmap\n");
  // Must come before the request, as the engine may read the pixels as soon as it has the record.
  WriteBack(pixmap);
  TexSetBufParamsRec r{w0, w4, AddrOf(pixmap), w12, w16, b20, b21, w24, {b28, b29, b30, b31, b32, b33, b34}, 0};
  return Issue(QVGFX_TEX_SET_BUF_PARAMS, &r, "TEX_setBufParams: ioctl failed\n: %s\n");
}

// The buffer address in the record is relative: qv_mem_offset is added before it is handed out,
// while the other values are copied as they come. Nothing is written when the request fails.
ErrCode TEX_getBufParams(uint32_t w0, uint32_t w4, uintptr_t* buffer, uint32_t* w12, uint8_t* b16, uint32_t* w20,
                         uint32_t* w24, uint32_t* w28, uint32_t* w32, uint8_t* b36, uint8_t* b37, uint8_t* b38,
                         uint8_t* b39, uint8_t* b40, uint8_t* b41, uint8_t* b42, uint8_t* b43, uint8_t* b44,
                         uint8_t* b45, uint32_t* w48, uint32_t* w52, uint8_t* b56, uint32_t* w60, uint32_t* w64,
                         uint32_t* w68, uint32_t* w72, uint32_t* w76) {
  // Zeroed as a whole, so that only the two selecting words go in with a value.
  TexGetBufParamsRec r{};
  r.w0 = w0;
  r.w4 = w4;
  if (halyard::ulib::TexRequest(QVGFX_TEX_GET_BUF_PARAMS, &r) != 0) {
    std::printf("TEX_getBufParams: ioctl failed\n: %s\n", std::strerror(errno));
    return generalError;
  }
  *buffer = qv_mem_offset + r.buffer;
  *w12 = r.w12;
  *b16 = r.b16;
  *w20 = r.w20;
  *w24 = r.w24;
  *w28 = r.w28;
  *w32 = r.w32;
  uint8_t* bytes[10] = {b36, b37, b38, b39, b40, b41, b42, b43, b44, b45};
  for (int i = 0; i < 10; ++i) *bytes[i] = r.b36[i];
  *w48 = r.w48;
  *w52 = r.w52;
  *b56 = r.b56;
  *w60 = r.w60;
  *w64 = r.w64;
  *w68 = r.w68;
  *w72 = r.w72;
  *w76 = r.w76;
  return static_cast<ErrCode>(r.result);
}

ErrCode TEX_setFillParams(uint32_t w0, uint32_t w4, uint32_t w8, uint8_t b12, uint8_t b13, uint8_t b14, uint8_t b15,
                          uint8_t b16, uint8_t b17, uint32_t w20) {
  TexSetFillParamsRec r{w0, w4, w8, {b12, b13, b14, b15, b16, b17}, w20, 0};
  return Issue(QVGFX_TEX_SET_FILL_PARAMS, &r, "TEX_setFillParams: ioctl failed\n: %s\n");
}

// Parameters are named after their place in the record, but b28 stands before b27 in the list. The
// copies go by name, r.b24[4] to b28 and r.b24[3] to b27, so a caller must follow the signature
// and not the numeric order.
ErrCode TEX_getFillParams(uint32_t w0, uint32_t w4, uint32_t* w8, uint32_t* w12, uint32_t* w16, uint32_t* w20,
                          uint8_t* b24, uint8_t* b25, uint8_t* b26, uint8_t* b28, uint8_t* b27, uint8_t* b29,
                          uint8_t* b30, uint8_t* b31, uint32_t* w32) {
  TexGetFillParamsRec r{};
  r.w0 = w0;
  r.w4 = w4;
  if (halyard::ulib::TexRequest(QVGFX_TEX_GET_FILL_PARAMS, &r) != 0) {
    std::printf("TEX_getFillParams: ioctl failed\n: %s\n", std::strerror(errno));
    return generalError;
  }
  *w8 = r.w8;
  *w12 = r.w12;
  *w16 = r.w16;
  *w20 = r.w20;
  *b24 = r.b24[0];
  *b25 = r.b24[1];
  *b26 = r.b24[2];
  *b28 = r.b24[4];  // the ninth pointer takes the byte at 28, the tenth the byte at 27
  *b27 = r.b24[3];
  *b29 = r.b24[5];
  *b30 = r.b24[6];
  *b31 = r.b24[7];
  *w32 = r.w32;
  return static_cast<ErrCode>(r.result);
}

ErrCode TEX_disableChannel(uint32_t w0, uint32_t w4) {
  TexTwoWordsRec r{w0, w4, 0};
  return Issue(QVGFX_TEX_DISABLE_CHANNEL, &r, "TEX_disableChannel: ioctl failed\n: %s\n");
}

// The third argument is accepted and dropped; the record holds 0 in its place whatever the caller
// passes.
ErrCode TEX_setWarpParams(uint32_t w0, uint32_t w4, uint32_t unused, uint32_t w12, float f16, float f20, uint8_t b24,
                          uint32_t w28, uint32_t w32) {
  (void)unused;
  TexSetWarpParamsRec r{w0, w4, 0, w12, f16, f20, b24, w28, w32, 0};
  return Issue(QVGFX_TEX_SET_WARP_PARAMS, &r, "TEX_setWarpParams: ioctl failed\n: %s\n");
}

// The five outputs are 16-bit and are written only when the request goes through.
ErrCode TEX_getWarpParams(uint32_t w0, uint32_t w4, uint16_t* h8, uint16_t* h10, uint16_t* h12, uint16_t* h14,
                          uint16_t* h16) {
  TexGetWarpParamsRec r{};
  r.w0 = w0;
  r.w4 = w4;
  if (halyard::ulib::TexRequest(QVGFX_TEX_GET_WARP_PARAMS, &r) != 0) {
    std::printf("TEX_getWarpParams: ioctl failed\n: %s\n", std::strerror(errno));
    return generalError;
  }
  uint16_t* out[5] = {h8, h10, h12, h14, h16};
  for (int i = 0; i < 5; ++i) *out[i] = r.h[i];
  return static_cast<ErrCode>(r.result);
}

// Returns nothing, so a link that was not made shows only in the printed message.
void TEX_linkTexTraqEntries(uint32_t w0, uint32_t w4) {
  TexLinkRec r{w0, w4};
  IssueQuiet(QVGFX_TEX_LINK, &r, "TEX_linkTexTraqEntries: ioctl failed\n: %s\n");
}

// Zero comes back for a failed request and also when the driver reports 0 as the next entry; only
// the printed message tells the two apart.
uint32_t TEX_getNextTexTraqEntry(uint32_t entry) {
  TexNextRec r{entry, 0};
  if (halyard::ulib::TexRequest(QVGFX_TEX_GET_NEXT, &r) != 0) {
    std::printf("TEX_getNextTexTraqEntries: ioctl failed\n: %s\n", std::strerror(errno));
    return 0;
  }
  return r.next;
}

void TEX_deleteTexTraq(uint32_t w0) {
  TexWordRec r{w0};
  IssueQuiet(QVGFX_TEX_DELETE, &r, "TEX_deleteTexTraq: ioctl failed\n: %s\n");
}

ErrCode TEX_startSynch(uint32_t entry, uint32_t w4) {
  if (entry == 0) AssertPrint(kFile, 420, "NULL ttqe \n");
  TexStartSynchRec r{entry, w4, 0};
  return Issue(QVGFX_TEX_START_SYNCH, &r, "TEX_startSynch: ioctl failed\n: %s\n");
}

// Acquires the context, the FIFO and the task in that order before asking the driver to start, so
// the reader is already set up for the first notification. Until the task exists, a failure is
// undone here; from then on the context and the FIFO belong to the task.
ErrCode TEX_startAsynch(uint32_t w0, uint32_t queue, TexAsyncIsr isr, uint32_t userParam) {
  if (isr == nullptr) {
    std::printf("TEX_startAsynch trying to run queue %d with NULL isr\n", queue);
    // Refused before anything is acquired, so there is nothing to release.
    return illegalOperationError;
  }
  auto* ctx = static_cast<TexAsyncContext*>(std::malloc(sizeof(TexAsyncContext)));
  if (ctx == nullptr) {
    std::printf("TEX_startAsynch: Memory allocation failed\n: %s\n", std::strerror(errno));
    return outOfCPUMemoryError;
  }
  const int fifo = GetFIFOId();
  if (fifo < 0) {
    std::printf("TEX_startAsync: Fifo creation failed\n: %s\n", std::strerror(errno));
    std::free(ctx);
    return outOfOSResourcesError;
  }
  *ctx = TexAsyncContext{isr, 0, userParam, fifo};
  // The context has to be complete by now, because the new task may run before this call returns.
  OS_TASK_ID task = OS_SpawnTask(TexAsyncTask, "tTexAsyncTask", 150, 4096, reinterpret_cast<std::uintptr_t>(ctx));
  // No task means no owner for the FIFO and the context, so both are released here.
  if (task == 0) {
    std::printf("TEX_startAsync: Couldn;t spawn the user task\n: %s\n", std::strerror(errno));
    DestroyFIFOId(fifo);
    std::free(ctx);
    return generalError;
  }
  // The FIFO number tells the driver where to send the words that TexAsyncTask reads.
  TexStartAsynchRec r{w0, queue, 0, userParam, fifo, 0};
  if (halyard::ulib::TexRequest(QVGFX_TEX_START_ASYNCH, &r) != 0) {
    CancelRun(ctx);  // the task releases the FIFO and the context
    return generalError;
  }
  // Only the local record is used here: a short run may have ended already, and its task has then
  // freed ctx.
  return static_cast<ErrCode>(r.result);
}

void TEX_terminate(void) { IssueQuiet(QVGFX_TEX_TERMINATE, nullptr, "TEX_terminate: ioctl failed\n: %s\n"); }

ErrCode TEX_Blt(uint32_t w0, uint32_t w4, uint32_t w8, QVPixMap* source, uint32_t w16, uint32_t w20,
                QVPixMap* destination, uint32_t w28, uint32_t w32, uint32_t w36, uint32_t w40, uint32_t w44,
                uint32_t w48) {
  if (source == nullptr) AssertPrint(kFile, 610, "TEX_Blt: Null source pixmap\n");
  if (destination == nullptr) AssertPrint(kFile, 611, "TEX_Blt: Null destination pixmap\n");
  WriteBack(source);
  // The destination is written back too: changed lines left in the cache could later be stored
  // over what the engine has drawn.
  WriteBack(destination);
  TexBltRec r{w0, w4, w8, AddrOf(source), w16, w20, AddrOf(destination), {w28, w32, w36, w40, w44, w48}, 0};
  return Issue(QVGFX_TEX_BLT, &r, "TEX_Blt:ioctl failed\n: %s\n");
}

// Only the destination is required. Each of the four sources may be null; it is then skipped by
// the write-back and sent as address 0.
ErrCode TEX_Blend(uint32_t w0, uint32_t w4, uint32_t w8, QVPixMap* p1, uint32_t w16, uint32_t w20, QVPixMap* p2,
                  uint32_t w28, uint32_t w32, QVPixMap* p3, uint32_t w40, uint32_t w44, QVPixMap* p4, uint32_t w52,
                  uint32_t w56, QVPixMap* destination, uint32_t w64, uint8_t b68, uint8_t b69, uint32_t w72,
                  uint32_t w76, uint32_t w80) {
  if (destination == nullptr) AssertPrint(kFile, 640, "TEX_Blend: Null destination pixmap\n");
  for (const QVPixMap* p : {p1, p2, p3, p4, destination}) WriteBack(p);
  TexBlendRec r{w0,  w4,  w8,  AddrOf(p1), w16, w20, AddrOf(p2), w28, w32, AddrOf(p3), w40, w44, AddrOf(p4),
                w52, w56, AddrOf(destination), w64, b68, b69, w72, w76, w80, 0};
  return Issue(QVGFX_TEX_BLEND, &r, "TEX_Blend:ioctl failed\n: %s\n");
}

ErrCode TEX_Fill(uint32_t w0, uint32_t w4, uint32_t w8, QVPixMap* destination, uint32_t w16, uint32_t w20,
                 uint32_t w24, uint32_t w28, uint32_t w32) {
  if (destination == nullptr) AssertPrint(kFile, 670, "TEX_Fill: Null destination pixmap\n");
  WriteBack(destination);
  TexFillRec r{w0, w4, w8, AddrOf(destination), {w16, w20, w24, w28, w32}, 0};
  return Issue(QVGFX_TEX_FILL, &r, "TEX_Fill:ioctl failed\n: %s\n");
}

ErrCode TEX_AllocateTemporaryBuffer(uint32_t w0, int8_t b4, uint32_t w8, uint32_t w12) {
  TexAllocTempRec r{w0, b4, w8, w12, 0};
  return Issue(QVGFX_TEX_ALLOC_TEMP, &r, "TEX_AllocateTemporaryBuffer:ioctl failed\n: %s\n");
}

void TEX_DeAllocateTemporaryBuffer(uint32_t w0) {
  TexWordRec r{w0};
  IssueQuiet(QVGFX_TEX_FREE_TEMP, &r, "TEX_DeAllocateTemporaryBuffer:ioctl failed\n: %s\n");
}

ErrCode TEX_SetMaxTimePerTTQE(uint32_t w0, uint32_t time) {
  TexTwoWordsRec r{w0, time, 0};
  return Issue(QVGFX_TEX_SET_MAX_TIME, &r, "TEX_SetMaxTimePerTTQE:ioctl failed\n: %s\n");
}

// A failed request gives 0xFFFFFFFF, so callers have to test for that value before using the time;
// 0 is not the failure mark here.
uint32_t TEX_GetMaxTimePerTTQE(uint32_t w0) {
  TexGetMaxTimeRec r{w0, 0};
  if (halyard::ulib::TexRequest(QVGFX_TEX_GET_MAX_TIME, &r) != 0) {
    std::printf("TEX_GetMaxTimePerTTQE:ioctl failed\n: %s\n", std::strerror(errno));
    return 0xFFFFFFFFu;
  }
  return r.time;
}

void TEX_SetClutDuplicationStrategy(uint32_t w0, uint8_t strategy) {
  TexClutStrategyRec r{w0, strategy};
  IssueQuiet(QVGFX_TEX_CLUT_STRATEGY, &r, "TEX_SetClutDuplicationStrategy:ioctl failed\n: %s\n");
}

void TEX_printQ(uint32_t queue) {
  TexWordRec r{queue};
  IssueQuiet(QVGFX_TEX_PRINT_Q, &r, "TEX_printQ_t:ioctl failed\n: %s\n");
}

}  // extern "C"

