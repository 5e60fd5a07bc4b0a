// The caption group of the graphics driver: requests, the caption event
// FIFO, and the four service entry points of the player.
#include "cc_library.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "CCGraphics.h"
#include "CCGraphicsControlTask.h"
#include "graphics_library.h"
#include "halyard/board/board.h"
#include "os_task.h"

// True until InitCCGraphicsControl has succeeded once, and true again after termination. It
// decides whether a registration starts the graphics control or only reinitializes it.
bool firstRegistered = true;

namespace {

// Issues `request`; a failure prints "<name>: ioctl failed\n: <error>\n".
bool Request(uint32_t request, void* block, const char* name) {
  // Covers only the failure of the ioctl itself. A request that went through may still carry an
  // error in its block's result field, which the callers check themselves.
  if (do_graphics_ioctl(request, block) < 0) {
    std::printf("%s: ioctl failed\n: %s\n", name, std::strerror(errno));
    return false;
  }
  return true;
}

ErrCode SendMessage(uint32_t request, const CCMsg* msg, const char* name) {
  // The message is copied into a zeroed block, so a null msg sends an all-zero message. The block
  // also brings back the driver's result.
  CCMessageBlock b{};
  if (msg != nullptr) b.msg = *msg;
  if (!Request(request, &b, name)) return generalError;
  return static_cast<ErrCode>(b.result);
}

}  // namespace

extern "C" {

// A failed request returns generalError through the same value as the service type, so callers
// have to test for it before using the result as a type.
uint32_t GetCurrentServiceType(void) {
  CCServiceTypeBlock b{};
  if (!Request(QVGFX_CC_GET_SERVICE_TYPE, &b, "GetCurrentServiceType")) return generalError;
  return b.serviceType;
}

// Returns context 0 if the request fails, and then leaves *ccType untouched. Callers that only
// want the context may pass null.
QVVideoContext GetClosedCaptionType(uint32_t* ccType) {
  CCCaptionTypeBlock b{};
  if (!Request(QVGFX_CC_GET_CAPTION_TYPE, &b, "GetClosedCaptionType")) return 0;
  if (ccType != nullptr) *ccType = b.ccType;
  return b.context;
}

void UpdateGraphicsLibraryStatus(uint32_t state, uint32_t aspect) {
  CCLibraryStatusBlock b{state, aspect};
  Request(QVGFX_CC_LIBRARY_STATUS, &b, "UpdateGraphicsLibraryStatus");
}

void UpdateCCContext(uint32_t analog, uint32_t digital, uint32_t line21) {
  CCContextBlock b{analog, digital, line21};
  Request(QVGFX_CC_UPDATE_CONTEXT, &b, "UpdateCCContext");
}

void UpdateCurrentLineEvent(uint32_t service) {
  CCLineEventBlock b{service};
  Request(QVGFX_CC_UPDATE_LINE_EVENT, &b, "UpdateCurrentLineEvent");
}

void EnableDecoderSendEvents(uint32_t enable) {
  CCEnableBlock b{enable};
  if (do_graphics_ioctl(QVGFX_CC_ENABLE_EVENTS, &b) < 0)
    std::printf("EnableDecoderSendEvents:  ioctl failed: %s\n", std::strerror(errno));
}

void TerminateClosedCaptionServicesOnError(void) {
  Request(QVGFX_CC_TERMINATE_ON_ERROR, nullptr, "TerminateClosedCaptionServicesOnError");
}

ErrCode CCSendMessage(const CCMsg* msg) { return SendMessage(QVGFX_CC_SEND_MESSAGE, msg, "CCSendMessage"); }

ErrCode CCSendUrgentMessage(const CCMsg* msg) {
  return SendMessage(QVGFX_CC_SEND_URGENT_MESSAGE, msg, "CCSendUrgentMessage");
}

// Returns the FIFO's ID with the open descriptor in *fd, or 0 on failure, in which case *fd is not
// written. Each failure gives back what the earlier steps obtained.
int CCCreateFifo(int* fd) {
  int id = GetFIFOId();
  if (id < 0) {
    std::printf("CCCreateFifo: Unable To Get FIFO ID\n");
    return 0;
  }
  if (!GraphicsInit()) {
    std::printf("CCCreateFifo: GraphicsInit() failed\n");
    DestroyFIFOId(id);
    return 0;
  }
  CCFifoBlock b{static_cast<uint32_t>(id)};
  if (!Request(QVGFX_CC_CREATE_FIFO, &b, "CCCreateFifo")) {
    DestroyFIFOId(id);
    return 0;
  }
  char path[32];
  // The ID selects the device node: ID 3 opens /dev/rtf3. The driver must have created the FIFO
  // first, hence the request above.
  std::snprintf(path, sizeof path, "/dev/rtf%d", id);
  int f = halyard::board::Open(path, O_RDONLY);
  if (f < 0) {
    std::printf("CCCreateFifo: open of %s failed: %s\n", path, std::strerror(errno));
    // The driver's FIFO already exists at this point, so it has to be deleted as well as the ID
    // given back.
    Request(QVGFX_CC_DELETE_FIFO, nullptr, "CCCreateFifo");
    DestroyFIFOId(id);
    return 0;
  }
  if (fd != nullptr) *fd = f;
  return id;
}

// Accepts a null fd or one already closed. Setting *fd to -1 keeps a second call from closing a
// descriptor number that may by then belong to something else.
void CCDeleteFifo(int id, int* fd) {
  if (fd != nullptr && *fd >= 0) {
    halyard::board::Close(*fd);
    *fd = -1;
  }
  // The ID is given back even if GraphicsInit fails below and the driver request is never sent.
  DestroyFIFOId(id);
  if (!GraphicsInit()) {
    std::printf("CCDeleteFifo: GraphicsInit() failed\n");
    return;
  }
  Request(QVGFX_CC_DELETE_FIFO, nullptr, "CCDeleteFifo");
}

void CCFlushMessageQueue(void) {
  if (!GraphicsInit()) {
    std::printf("CCFlushMessageQueue: GraphicsInit() failed\n");
    return;
  }
  Request(QVGFX_CC_FLUSH, nullptr, "CCFlushMessageQueue");
}

// Waits for the next caption event on the descriptor from CCCreateFifo. A read of zero bytes does
// not end the wait: it is reported and the loop reads again.
ErrCode CCReceiveMessage(CCMsg* buffer, int fd) {
  for (;;) {
    ssize_t n = halyard::board::Read(fd, buffer, sizeof(CCMsg));
    if (n > 0) return noError;
    std::printf("ALERT: GOT MESAGGE LESS THEN LIMIT\n");
    if (n < 0) {
      if (errno == EINTR) continue;
      std::printf("CCReceiveMessage: Unable to read data from fifo\n: %s\n", std::strerror(errno));
      return illegalOperationError;
    }
    std::printf("\n CCReceiveMessage returned %s", ErrorString(noError));
  }
}

// --- Service entry points -------------------------------------------------

ErrCode InitializeClosedCaptionServices(uint8_t buildGraphics, uint8_t aribPlane, uint32_t level,
                                        uint32_t displayUnit) {
  CCInitializeBlock b{};
  b.buildGraphics = buildGraphics;
  b.aribPlane = aribPlane;
  b.level = level;
  b.displayUnit = displayUnit;
  // The driver is set up first, because the values it hands back in the block are what the
  // graphics library is then started with.
  if (!Request(QVGFX_CC_INITIALIZE, &b, "InitializeClosedCaptionServices")) return generalError;
  uint32_t result = b.result;
  // With buildGraphics at 0 only the driver side is started, and the driver's own result is
  // returned.
  if (result < generalError && buildGraphics != 0) {
    // The driver may have adjusted the level, the plane flag and the unit.
    result = InitializeCCGraphicsLibrary(b.level, b.aribPlane != 0, b.displayUnit);
    if (result >= generalError) {
      std::printf("\n InitializeClosedCaptionServices: InitializeCCGraphicsLibrary returns %s", ErrorString(result));
      // Without the library the driver side is shut down again, so a failed start does not leave
      // half the services running. The caller still gets the library's error.
      TerminateClosedCaptionServicesOnError();
    }
  }
  return static_cast<ErrCode>(result);
}

// Registers with the driver first and then brings the graphics control in line with the service. A
// driver error returns before the control is touched.
ErrCode RegisterCCDecodeForContext(ClosedCaptionType ccType, ServiceType service, QVVideoContext videoContext) {
  CCRegisterBlock b{ccType, service, videoContext, 0};
  if (!Request(QVGFX_CC_REGISTER, &b, "RegisterCCDecodeForContext")) return generalError;
  uint32_t result = b.result;
  if (result >= generalError) return static_cast<ErrCode>(result);
  if (firstRegistered && CCGraphicsInitialized) {
    result = InitCCGraphicsControl(service);
    if (result < generalError) {
      // Events are enabled only once the control has been set up to handle them. The flag is
      // cleared after that, so a failed start is tried again at the next registration.
      EnableDecoderSendEvents(1);
      firstRegistered = false;
    } else {
      std::printf("\nRegisterCCDecodeForContext : InitCCGraphicsControl returns %s", ErrorString(result));
    }
  } else {
    result = ReinitializeCCGraphicsControl(service);
    if (result >= generalError)
      std::printf("\nRegisterCCDecodeForContext : ReinitializeCCGraphicsControl returned %s\n", ErrorString(result));
  }
  return static_cast<ErrCode>(result);
}

// Concerns only the driver's registration. The graphics control keeps running and firstRegistered
// stays as it is, so a later registration reinitializes the control.
ErrCode UnregisterCCDecodeForContext(QVVideoContext videoContext) {
  CCUnregisterBlock b{videoContext, 0};
  if (!Request(QVGFX_CC_UNREGISTER, &b, "UnregisterCCDecodeForContext")) return generalError;
  return static_cast<ErrCode>(b.result);
}

ErrCode TerminateClosedCaptionServices(uint32_t argument) {
  CCTerminateBlock b{argument, 0};
  if (!Request(QVGFX_CC_TERMINATE, &b, "TerminateClosedCaptionServices")) return generalError;
  uint32_t result = b.result;
  // The library is taken down only after the driver has accepted. If the driver refuses, both the
  // library and firstRegistered stay as they were.
  if (result < generalError) {
    result = TerminateCCGraphicsLibrary();
    if (result >= generalError)
      std::printf("\n TerminateClosedCaptionServices: TerminateCCGraphicsLibrary returned %s\n", ErrorString(result));
    // The control task is gone: a later start begins afresh.
    firstRegistered = true;
  }
  return static_cast<ErrCode>(result);
}

}  // extern "C"
