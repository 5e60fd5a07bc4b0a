// QVA_Ioctl, QVA_Close and the four callback services: a context with a
// FIFO pair, and a task that reads the driver's messages, calls the
// callback and writes its answer back.
#include <fcntl.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audio_gateway.h"
#include "graphics_library.h"
#include "halyard/board/board.h"
#include "os_kernel.h"

namespace audio = halyard::board::audio;
namespace board = halyard::board;
using halyard::board::Addr;

namespace {

enum class Kind { kGetInfo, kEvent, kAdditional, kDirectPes };

// A context as the driver sees it, and what the library keeps beside it.
struct Service {
  union {
    audio::GetInfoContext info;
    audio::EventContext event;
    audio::AdditionalContext additional;
    audio::DirectPesContext pes;
  } ctx;  // first: the context's address is the service's
  Kind kind;
  std::uintptr_t* slot;  // the handle word that names it; nullptr once the handle is gone
  bool cancelled;        // its registration failed: end without serving
  bool registering;      // the registering call still uses it: that call frees it
  bool ended;            // its task ended while registering was set
};
static_assert(offsetof(Service, ctx) == 0);

// Guards the handle slots, each service's slot link and its callback
// words: a service that ends clears its slot, so a later registration of
// the same kind starts a new one. Never held across a request or callback.
std::mutex services;

audio::FifoPair& Fifos(Service* s) {
  return s->kind == Kind::kDirectPes ? s->ctx.pes.fifo : s->ctx.info.fifo;
}

struct Registration {
  std::uint32_t code;
  Kind kind;
  std::size_t slot;       // handle word 1..3
  std::size_t user_word;  // where the context's address goes
  const char* task_name;
  int stack;
  OS_TASK_ENTRY entry;
  std::uint32_t failure;     // result when the FIFOs or the task cannot be had
  const char* fifo_message;  // nullptr: none printed
  const char* spawn_message;
  bool undo_on_request_failure;
};

const Registration kRegistrations[] = {
    {QVA_IOCTL_set_get_infoproc, Kind::kGetInfo, 1, audio::kInfoUserWord, "tGetInfoUserTask",
     4096, GetInfoUserTask, generalError,
     "QVA_IOCTL_set_get_infoproc: FIFO creation failed\n: %s\n",
     "QVA_IOCTL_set_get_infoproc: Couldn't spawn GetInfoUserTask\n: %s\n", true},
    {QVA_IOCTL_set_eventNotifier, Kind::kEvent, 2, audio::kNotifierUserWord,
     "tEventNotifierTask", 4096, EventNotifierTask, generalError,
     "QVA_IOCTL_set_eventNotifier: FIFO creation failed\n: %s\n",
     "QVA_IOCTL_set_eventNotifier: Couldn't spawn EventNotifierTask\n: %s\n", true},
    {QVA_IOCTL_load_Internal, Kind::kAdditional, 3, audio::kAdditionalUserWord,
     "tAdditionalAudioTask", 4096, AdditionalAudioTask, generalError,
     "QVA_IOCTL_load_Internal: FIFO creation failed\n: %s\n",
     "QVA_IOCTL_load_Internal: Couldn't spawn AdditionalAudioTask\n: %s\n", false},
    {QVA_IOCTL_setup_directPES, Kind::kDirectPes, 3, audio::kPesUserWord, "tAudioUserTask",
     65536, AudioUserTask, outOfOSResourcesError, nullptr, nullptr, true},
};

const Registration* RegistrationOf(std::uint32_t code) {
  for (const Registration& r : kRegistrations)
    if (r.code == code) return &r;
  return nullptr;
}

// Takes the callback words of the parameter record (services lock held,
// or the service not yet published).
void SetCallbacks(Service* s, const Addr* w, std::uint32_t stream) {
  switch (s->kind) {
    case Kind::kGetInfo:
      s->ctx.info.proc = w[audio::kInfoProcWord];
      s->ctx.info.user = w[audio::kInfoUserWord];
      break;
    case Kind::kEvent:
      s->ctx.event.notifier = w[audio::kNotifierWord];
      s->ctx.event.user = w[audio::kNotifierUserWord];
      s->ctx.event.mask = static_cast<std::uint32_t>(w[audio::kEventMaskWord]);
      break;
    case Kind::kAdditional:
      s->ctx.additional.stream = stream;
      s->ctx.additional.callback = w[audio::kAdditionalCallbackWord];
      s->ctx.additional.user = w[audio::kAdditionalUserWord];
      break;
    case Kind::kDirectPes:
      s->ctx.pes.acquisition = w[audio::kPesAcquisitionWord];
      s->ctx.pes.stc = w[audio::kPesStcWord];
      s->ctx.pes.user = w[audio::kPesUserWord];
      break;
  }
}

// What the driver is told: the context, or for direct PES its FIFO pair.
Addr DriverContext(Service* s) {
  return s->kind == Kind::kDirectPes ? reinterpret_cast<Addr>(&s->ctx.pes.fifo)
                                     : reinterpret_cast<Addr>(s);
}

int OpenFifo(int id) {
  char path[32];
  std::snprintf(path, sizeof path, "/dev/rtf%d", id);
  return board::Open(path, O_RDWR);
}

// Ends a service whose registration failed. The driver never learnt of
// it, so the library marks it cancelled and wakes its task with the
// driver's own end-of-service message; the task ends as usual (releases
// its FIFOs, frees the context). A task killed from here could still be
// touching the context. The mark covers a task that has not opened its
// FIFO yet: a pipe nobody holds open drops what was written into it.
void EndUnregistered(Service* s, std::uintptr_t* slot) {
  int fifo;
  Kind kind;
  {
    std::lock_guard<std::mutex> g(services);
    if (*slot != reinterpret_cast<std::uintptr_t>(s)) return;  // it has ended already
    *slot = 0;
    s->slot = nullptr;
    s->cancelled = true;
    fifo = Fifos(s).read;
    kind = s->kind;
  }
  char path[32];
  std::snprintf(path, sizeof path, "/dev/rtf%d", fifo);
  int fd = board::Open(path, O_WRONLY | O_NONBLOCK);
  if (fd < 0) return;
  audio::InfoMessage info{};
  info.kind = audio::kEndOfService;
  audio::EventMessage one_word{0, audio::kEndOfService};
  audio::DirectPesMessage pes{};
  pes.kind = audio::kPesEnd;
  pes.optional = -1;
  if (kind == Kind::kGetInfo)
    (void)board::Write(fd, &info, sizeof info);
  else if (kind == Kind::kDirectPes)
    (void)board::Write(fd, &pes, sizeof pes);
  else
    (void)board::Write(fd, &one_word, sizeof one_word);
  board::Close(fd);
}

// The common end of every service task.
[[noreturn]] void EndService(Service* s, int in, int out) {
  if (in >= 0) board::Close(in);
  if (out >= 0) board::Close(out);
  audio::FifoPair fifo;
  bool keep;
  {
    std::lock_guard<std::mutex> g(services);
    if (s->slot != nullptr) *s->slot = 0;
    s->slot = nullptr;
    fifo = Fifos(s);
    keep = s->registering;
    s->ended = keep;
  }
  DestroyFIFOId(fifo.read);
  DestroyFIFOId(fifo.write);
  if (!keep) std::free(s);
  OS_SelfDeleteTask();
}

// Opens the service's two FIFOs; false after printing `message`.
bool OpenService(Service* s, int* in, int* out, const char* message) {
  audio::FifoPair fifo = Fifos(s);  // fixed before the task was started
  *in = OpenFifo(fifo.read);
  *out = *in >= 0 ? OpenFifo(fifo.write) : -1;
  if (*in >= 0 && *out >= 0) return true;
  std::printf(message, std::strerror(errno));
  return false;
}

// The one-word answer of the three simple services; false after printing
// `message` when it could not be sent whole.
bool Answer(int out, std::uint32_t answer, const char* message) {
  if (board::Write(out, &answer, sizeof answer) == sizeof answer) return true;
  std::printf(message, std::strerror(errno));
  return false;
}

// Checked after the FIFOs are open and before every read.
bool Cancelled(Service* s) {
  std::lock_guard<std::mutex> g(services);
  return s->cancelled;
}

template <typename Fn>
Fn CallbackOf(Addr word) {
  return reinterpret_cast<Fn>(word);
}

}  // namespace

extern "C" {

std::uint32_t QVA_Close(HAStream handle) {
  audio::CloseBlock b{handle->streamId, 0};
  std::uint32_t result = do_audio_ioctl(audio::kClose, &b) < 0 ? generalError : b.result;
  {
    // The services live on until the driver ends them; they must not clear
    // a slot of a freed handle.
    std::lock_guard<std::mutex> g(services);
    for (std::uintptr_t word : {handle->getInfoContext, handle->eventContext, handle->sharedContext})
      if (word != 0) reinterpret_cast<Service*>(word)->slot = nullptr;
  }
  std::free(handle);
  return result;
}

std::uint32_t QVA_Ioctl(HAStream handle, QVA_IOCTL_PARAM* param) {
  Addr* w = param->word;
  const Registration* reg = RegistrationOf(static_cast<std::uint32_t>(w[0]));
  Service* inflight = nullptr;  // the context the driver is told of
  bool fresh = false;           // started by this call
  std::uintptr_t* slot = nullptr;
  if (reg != nullptr) {
    std::uintptr_t* slots[] = {nullptr, &handle->getInfoContext, &handle->eventContext,
                               &handle->sharedContext};
    slot = slots[reg->slot];
    bool reused = false;
    {
      std::lock_guard<std::mutex> g(services);
      if (auto* s = reinterpret_cast<Service*>(*slot)) {
        // Direct PES and additional audio share the slot: a handle serves
        // one of them, and one context must not take the other's words.
        if (s->kind != reg->kind) return illegalOperationError;
        SetCallbacks(s, w, handle->streamId);
        w[reg->user_word] = DriverContext(s);
        s->registering = true;  // an end of service meanwhile must not free it yet
        inflight = s;
        reused = true;
      }
    }
    if (!reused) {
      auto* s = static_cast<Service*>(std::calloc(1, sizeof(Service)));
      if (s == nullptr) return outOfCPUMemoryError;
      s->kind = reg->kind;
      SetCallbacks(s, w, handle->streamId);
      audio::FifoPair& fifo = Fifos(s);
      fifo.read = GetFIFOId();
      fifo.write = fifo.read > 0 ? GetFIFOId() : -1;
      if (fifo.read <= 0 || fifo.write <= 0) {
        if (reg->fifo_message != nullptr) std::printf(reg->fifo_message, std::strerror(errno));
        if (fifo.read > 0) DestroyFIFOId(fifo.read);
        std::free(s);
        return reg->failure;
      }
      {
        std::lock_guard<std::mutex> g(services);
        *slot = reinterpret_cast<std::uintptr_t>(s);
        s->slot = slot;
        s->registering = true;
      }
      OS_TASK_ID task = OS_SpawnTask(reg->entry, reg->task_name, 150, reg->stack,
                                     reinterpret_cast<std::uintptr_t>(s));
      if (task == 0) {
        if (reg->spawn_message != nullptr) std::printf(reg->spawn_message, std::strerror(errno));
        {
          std::lock_guard<std::mutex> g(services);
          *slot = 0;
        }
        DestroyFIFOId(fifo.read);
        DestroyFIFOId(fifo.write);
        std::free(s);
        return reg->failure;
      }
      w[reg->user_word] = DriverContext(s);
      inflight = s;
      fresh = true;
    }
  }
  audio::IoctlBlock b{handle->streamId, reinterpret_cast<Addr>(param), 0};
  const bool failed = do_audio_ioctl(audio::kIoctl, &b) < 0;
  if (inflight != nullptr) {
    bool ended;
    {
      // Its task may have ended meanwhile (it could not open its FIFOs,
      // or the driver ended the service); the driver has read the context
      // by now, so it can go.
      std::lock_guard<std::mutex> g(services);
      inflight->registering = false;
      ended = inflight->ended;
    }
    if (ended)
      std::free(inflight);
    else if (failed && fresh && reg->undo_on_request_failure)
      EndUnregistered(inflight, slot);
  }
  return failed ? generalError : b.result;
}

void GetInfoUserTask(std::uintptr_t context) {
  auto* s = reinterpret_cast<Service*>(context);
  int in, out;
  if (!OpenService(s, &in, &out, "GetInfoUserTask : Unable to open fifo: %s\n"))
    EndService(s, in, out);
  while (!Cancelled(s)) {
    audio::InfoMessage m;
    ssize_t n = board::Read(in, &m, sizeof m);
    if (n != static_cast<ssize_t>(sizeof m)) {
      std::printf("GetInfoUserTask: ret  = %d ERROR continuing\n", static_cast<int>(n));
      continue;
    }
    std::uint32_t answer = illegalOperationError;
    if (m.kind == audio::kEndOfService) {
      Answer(out, answer, "SetGetInfoUserTask: Unable to send message \n: %s\n");
      break;
    }
    GetInfoProc proc;
    Addr user;
    {
      std::lock_guard<std::mutex> g(services);
      proc = CallbackOf<GetInfoProc>(s->ctx.info.proc);
      user = s->ctx.info.user;
    }
    if (proc != nullptr) answer = proc(&m.info, user);
    if (!Answer(out, answer, "SetGetInfoUserTask: Unable to send message \n: %s\n")) break;
  }
  EndService(s, in, out);
}

void EventNotifierTask(std::uintptr_t context) {
  auto* s = reinterpret_cast<Service*>(context);
  int in, out;
  if (!OpenService(s, &in, &out, "EventNotifierTask: Unable to open fifo: %s\n"))
    EndService(s, in, out);
  while (!Cancelled(s)) {
    audio::EventMessage m;
    ssize_t n = board::Read(in, &m, sizeof m);
    if (n != static_cast<ssize_t>(sizeof m)) {
      std::printf("EventNotifierTask: ret  = %d ERROR continuing\n", static_cast<int>(n));
      continue;
    }
    std::uint32_t answer = illegalOperationError;
    if (m.kind == audio::kEndOfService) {
      Answer(out, answer, "EventNotifierTask: Unable to send message \n: %s\n");
      break;
    }
    AudioEventNotifier notifier;
    Addr user;
    {
      std::lock_guard<std::mutex> g(services);
      notifier = CallbackOf<AudioEventNotifier>(s->ctx.event.notifier);
      user = s->ctx.event.user;
    }
    if (notifier != nullptr) answer = notifier(static_cast<AUDIO_Event>(m.event), user);
    if (!Answer(out, answer, "EventNotifierTask: Unable to send message \n: %s\n")) break;
  }
  EndService(s, in, out);
}

void AdditionalAudioTask(std::uintptr_t context) {
  auto* s = reinterpret_cast<Service*>(context);
  int in, out;
  if (!OpenService(s, &in, &out, "AdditionalAudioTask: Unable to open fifo: %s\n"))
    EndService(s, in, out);
  while (!Cancelled(s)) {
    audio::AdditionalMessage m;
    if (board::Read(in, &m, sizeof m) != static_cast<ssize_t>(sizeof m)) break;
    std::uint32_t answer = illegalOperationError;
    if (m.kind == audio::kEndOfService) {
      Answer(out, answer, "AdditionalAudioTask: Unable to send message \n: %s\n");
      break;
    }
    AdditionalAudioCallback callback;
    Addr user;
    {
      std::lock_guard<std::mutex> g(services);
      callback = CallbackOf<AdditionalAudioCallback>(s->ctx.additional.callback);
      user = s->ctx.additional.user;
    }
    if (callback != nullptr) answer = callback(m.argument, user);
    if (!Answer(out, answer, "AdditionalAudioTask: Unable to send message \n: %s\n")) break;
  }
  EndService(s, in, out);
}

void AudioUserTask(std::uintptr_t context) {
  auto* s = reinterpret_cast<Service*>(context);
  int in = OpenFifo(s->ctx.pes.fifo.read);
  if (in < 0) {
    std::printf("AudioUserTask : Unable to open fifo: %s\n", std::strerror(errno));
    EndService(s, in, -1);
  }
  int out = OpenFifo(s->ctx.pes.fifo.write);
  if (out < 0) {
    std::printf("AudioUserTask : unable to open fifo for write: %s\n", std::strerror(errno));
    EndService(s, in, out);
  }
  while (!Cancelled(s)) {
    audio::DirectPesMessage rq;
    ssize_t n = board::Read(in, &rq, sizeof rq);
    if (n < 0 && errno != EINTR) break;
    if (n != static_cast<ssize_t>(sizeof rq)) continue;
    audio::DirectPesMessage reply{};
    if (rq.kind == audio::kPesEnd) {
      reply.result = illegalOperationError;
      reply.optional = rq.optional;
      (void)board::Write(out, &reply, sizeof reply);
      break;
    }
    if (rq.kind != audio::kPesAcquire && rq.kind != audio::kPesStc) continue;
    DirectSAcquisitionProc acquire;
    DirectSSTCProc stc;
    Addr user;
    {
      std::lock_guard<std::mutex> g(services);
      acquire = CallbackOf<DirectSAcquisitionProc>(s->ctx.pes.acquisition);
      stc = CallbackOf<DirectSSTCProc>(s->ctx.pes.stc);
      user = s->ctx.pes.user;
    }
    reply.result = illegalOperationError;
    if (rq.kind == audio::kPesAcquire && acquire != nullptr) {
      std::uintptr_t buffer = qv_mem_offset + rq.buffer;
      reply.result = acquire(rq.id, reinterpret_cast<void*>(buffer), rq.buffer_size,
                             &reply.returned_size, rq.flags, user,
                             rq.optional == -1 ? nullptr : &rq.optional,
                             rq.may_fill_output != 0 ? &reply.optional_output : nullptr);
      if ((rq.flags & audio::kPesNoData) == 0) {
        if (reply.returned_size > rq.buffer_size)
          AssertPrint("Linux/ulib/audio_library", 278, "Wrong returnedSize\n");
        reply.optional = rq.optional;
        // The chip reads what the proc wrote.
        OS_FlushDataCache(reinterpret_cast<const void*>(buffer & ~std::uintptr_t{3}),
                          static_cast<std::uint32_t>(buffer % 4) + reply.returned_size);
      }
    } else if (rq.kind == audio::kPesStc && stc != nullptr) {
      reply.result = stc(rq.stc_argument, &reply.stc_out1, &reply.stc_out2, user);
    }
    if (board::Write(out, &reply, sizeof reply) != static_cast<ssize_t>(sizeof reply)) {
      std::printf("AudioUserTask: Unable to open read from fifo\n: %s\n", std::strerror(errno));
      break;
    }
  }
  EndService(s, in, out);
}

}  // extern "C"
