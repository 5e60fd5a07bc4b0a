/*
 * Wraps the transport driver's requests as plain functions. A call packs its arguments into a
 * request block, sends it through do_transport_ioctl and takes its outputs from the same block;
 * all but three of the calls that send one do so through Issue, which prints failures. Two kinds
 * of failure stay apart: a request that did not go through gives generalError or 0, depending on
 * the function, while the driver's own result word is passed on unchanged. The functions keep no
 * state between calls; handles and device numbers belong to the caller.
 */
#include "transport_library.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "qv_errors.h"
#include "std_assert.h"

namespace tp = halyard::board::transport;

namespace {

// Issues a request; a failure prints `message` (which may hold one %s for
// the system's error text) and returns false.
bool Issue(std::uint32_t request, void* block, const char* message) {
  // Zero and positive values both count as success. A node that cannot be opened arrives here as
  // -1, like a refused request.
  if (do_transport_ioctl(request, block) >= 0) return true;
  // The error text is passed even for messages without %s, since printf ignores surplus arguments.
  // The message is itself the format, so it must hold no other conversion.
  std::printf(message, std::strerror(errno));
  return false;
}

// The high word is widened before the shift, because shifting a 32-bit value by 32 is undefined.
// High 1 and low 5 give 0x100000005.
std::uint64_t Join(std::uint32_t high, std::uint32_t low) {
  return (std::uint64_t{high} << 32) | low;
}

}  // namespace

extern "C" {

void Ravelin_SelectTransportInput(std::uint32_t input) {
  std::printf("Ravelin_SelectTransportInput : Start\n");
  tp::SelectInputBlock b{input};
  // The outcome of Issue is dropped, so a failure shows only as the printed line. The other
  // functions here that return void work the same way.
  Issue(tp::kSelectTransportInput, &b, "Ravelin_SelectTransportInput : ioctl failed\n: %s\n");
}

TSD_HANDLE Demux_getTSD(QVTransportUnit unit) {
  tp::GetTsdBlock b{unit, 0};
  // A failure gives 0, the handle that Demux_tsdStart, Demux_tsdStop and others assert against.
  // Test the handle before passing it on, or the process ends there.
  return Issue(tp::kGetTSD, &b, "Demux_getTSD : ioctl failed\n: %s\n") ? b.tsd : 0;
}

void Demux_tsdStart(TSD_HANDLE tsd, std::uint16_t param) {
  // The assertion stays in release builds, so a zero handle ends the process before a request is
  // sent.
  QV_STD_ASSERT(tsd != 0);
  tp::TsdStartBlock b{tsd, param};
  Issue(tp::kTsdStart, &b, "Demux_tsdStart : ioctl failed\n");
}

void Demux_tsdStop(TSD_HANDLE tsd) {
  QV_STD_ASSERT(tsd != 0);
  tp::TsdBlock b{tsd};
  Issue(tp::kTsdStop, &b, "Demux_tsdStop : ioctl failed\n");
}

void Demux_deliberateError(TSD_HANDLE tsd, std::uint16_t packets) {
  QV_STD_ASSERT(tsd != 0);
  tp::DeliberateErrorBlock b{tsd, packets};
  Issue(tp::kDeliberateError, &b, "Demux_deliberateError : ioctl failed\n: %s\n");
}

std::uint32_t demux_devReadDMA(std::uint32_t dev, std::uint32_t a, void* bufPtr, std::uint32_t b,
                               std::uint32_t c, std::uint8_t d, std::uint8_t e) {
  QV_STD_ASSERT(dev != 0);
  QV_STD_ASSERT(bufPtr != nullptr);
  // The buffer crosses as an integer address, so it must stay valid until the request returns. The
  // last field starts at 0 and receives the driver's result.
  tp::DevReadDmaBlock k{dev, a, reinterpret_cast<tp::Addr>(bufPtr), b, c, d, e, 0};
  return Issue(tp::kDevReadDMA, &k, "demux_devReadDMA : ioctl failed\n") ? k.result : generalError;
}

void demux_devDiscardDma(std::uint32_t demuxDev, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  QV_STD_ASSERT(demuxDev != 0);
  tp::DevDiscardDmaBlock k{demuxDev, a, b, c};
  Issue(tp::kDevDiscardDma, &k, "demux_devDiscardDma : ioctl failed\n: %s\n");
}

std::uint32_t Demux_setPcrPid(TSD_HANDLE tsd, std::uint32_t pid) {
  QV_STD_ASSERT(tsd != 0);
  tp::SetPcrPidBlock b{tsd, pid, 0};
  return Issue(tp::kSetPcrPid, &b, "Demux_setPcrPid : ioctl failed\n") ? b.result : generalError;
}

void demux_ChainTSD(TSD_HANDLE first, TSD_HANDLE second) {
  // The handles are not asserted here, so a zero reaches the driver. Their order in the block is
  // the order of the arguments, and demux_UnChainTSD uses the same layout.
  tp::ChainTsdBlock b{first, second};
  Issue(tp::kChainTSD, &b, "demux_ChainTSD: ioctl failed\n");
}

void demux_UnChainTSD(TSD_HANDLE first, TSD_HANDLE second) {
  tp::ChainTsdBlock b{first, second};
  Issue(tp::kUnChainTSD, &b, "demux_UnChainTSD: ioctl failed\n");
}

std::uint32_t Demux_GetSTC(void) {
  tp::StcBlock b{0};
  // A failed request returns generalError through the same 32-bit value that otherwise carries the
  // reading, whereas Demux_GetSTC32 returns 0.
  return Issue(tp::kGetSTC, &b, "Demux_GetSTC: ioctl failed \n: %s\n") ? b.stc : generalError;
}

std::uint32_t Demux_GetSTCDelta(std::uint32_t dev) {
  QV_STD_ASSERT(dev != 0);
  tp::StcDeltaBlock b{dev, 0};
  return Issue(tp::kGetSTCDelta, &b, "Demux_GetSTCDelta: ioctl failed\n: %s\n") ? b.delta : generalError;
}

void Demux_STCWait(std::uint32_t stc) {
  tp::StcWaitBlock b{stc};
  Issue(tp::kSTCWait, &b, "Demux_STCWait: ioctl failed\n: %s\n");
}

void Demux_STCDelay(std::uint32_t ticks) {
  // The block type is the one Demux_STCWait uses; only the request code tells the driver that the
  // word is a delay.
  tp::StcWaitBlock b{ticks};
  Issue(tp::kSTCDelay, &b, "Demux_STCDelay: ioctl failed\n: %s\n");
}

std::uint32_t demux_findPID(TSD_HANDLE tsd, std::uint32_t pid, std::uint8_t kind) {
  QV_STD_ASSERT(tsd != 0);
  // Only the low 16 bits of the PID are sent: 0x12345 becomes 0x2345. A failed request returns 0,
  // the same as a driver answer of 0.
  tp::FindPidBlock b{tsd, pid & 0xFFFF, kind, 0};
  return Issue(tp::kFindPID, &b, "demux_findPID: ioctl failed\n: %s\n") ? b.answer : 0;
}

std::uint32_t Demux_referencePCR(TSD_HANDLE tsd, std::uint32_t pid, std::uint32_t* pcr) {
  QV_STD_ASSERT(tsd != 0);
  tp::ReferencePcrBlock b{tsd, pid, 0, 0};
  if (!Issue(tp::kReferencePCR, &b, "Demux_referencePCR: ioctl failed\n: %s\n")) return generalError;
  // Written whenever the request went through, whatever b.result says, so check the returned value
  // before using it. A failed request leaves the caller's variable as it was, and a null pointer
  // skips the output.
  if (pcr != nullptr) *pcr = b.pcr;
  return b.result;
}

void Demux_deReferencePCR(std::uint32_t dev) {
  QV_STD_ASSERT(dev != 0);
  tp::DevBlock b{dev};
  Issue(tp::kDeReferencePCR, &b, "Demux_deReferencePCR: ioctl failed\n: %s\n");
}

void demux_ResetPCR(std::uint32_t dev) {
  QV_STD_ASSERT(dev != 0);
  tp::DevBlock b{dev};
  Issue(tp::kResetPCR, &b, "demux_ResetPCR: ioctl failed\n: %s\n");
}

// This request has no arguments and no outputs, hence the null block.
void Demux_disablePcr(void) { Issue(tp::kDisablePcr, nullptr, "Demux_disablePCR: ioctl failed\n: %s\n"); }

std::uint32_t demux_devActivate(std::uint32_t* dev, TSD_HANDLE tsd, std::uint16_t pid,
                                void* mainQueueAddr, std::uint32_t a, std::uint32_t b,
                                std::uint32_t c, std::uint32_t d, std::uint32_t e, std::uint8_t f) {
  QV_STD_ASSERT(tsd != 0);
  QV_STD_ASSERT(mainQueueAddr != nullptr);
  // The leading 0 is the slot where the driver puts the device number and the trailing 0 the one
  // for its result; the arguments lie between them in order.
  tp::DevActivateBlock k{0, tsd, pid, reinterpret_cast<tp::Addr>(mainQueueAddr), a, b, c, d, e, f, 0};
  if (!Issue(tp::kDevActivate, &k, "demux_devActivate: ioctl failed\n: %s\n")) return generalError;
  // The device number is stored once the request succeeds, even if k.result reports an error. The
  // later calls on the device, such as Demux_devStart and demux_devDeactivate, take this number.
  if (dev != nullptr) *dev = k.dev;
  return k.result;
}

void demux_devDeactivate(std::uint32_t dev, std::uint32_t a) {
  QV_STD_ASSERT(dev != 0);
  tp::DevDeactivateBlock b{dev, a};
  Issue(tp::kDevDeactivate, &b, "demux_devDeactivate: ioctl failed\n: %s\n");
}

void Demux_devStart(std::uint32_t dev) {
  // Unlike demux_devDeactivate, starting and stopping do not assert the device number; a zero goes
  // to the driver as it is.
  tp::DevBlock b{dev};
  Issue(tp::kDevStart, &b, "Demux_devStart:\t\tioctl failed: %s\n");
}

void Demux_devStop(std::uint32_t dev) {
  tp::DevBlock b{dev};
  Issue(tp::kDevStop, &b, "Demux_devStop:\t\tioctl failed: %s\n");
}

std::uint8_t demux_devStarted(std::uint32_t dev) {
  tp::DevStartedBlock b{dev, 0};
  // A failed request reads as not started; only the printed line tells the two apart.
  return Issue(tp::kDevStarted, &b, "demux_devStarted:\t\tioctl failed: %s\n") ? b.started : 0;
}

std::uint16_t Demux_getTSDPacketCountHash(TSD_HANDLE tsd) {
  tp::PacketCountBlock b{tsd, 0};
  // A count of 0 can be the driver's answer or a failed request.
  return Issue(tp::kGetTSDPacketCountHash, &b, "Demux_getTSDPacketCountHash:\tioctl failed: %s\n") ? b.count
                                                                                                   : 0;
}

std::uint32_t Demux_GetSTC32(TSD_HANDLE tsd) {
  tp::Value32Block b{tsd, 0};
  return Issue(tp::kGetSTC32, &b, "Demux_GetSTC32: ioctl failed\n: %s\n") ? b.value : 0;
}

std::uint64_t Demux_GetSTC33(TSD_HANDLE tsd) {
  tp::Value64Block b{tsd, 0, 0, 0};
  // The driver returns the value as two 32-bit words, which Join puts together. A failed request
  // gives 0.
  return Issue(tp::kGetSTC33, &b, "Demux_GetSTC33: ioctl failed\n: %s\n") ? Join(b.high, b.low) : 0;
}

std::uint64_t Demux_GetSTCDelta33(std::uint32_t dev) {
  QV_STD_ASSERT(dev != 0);
  // The block is the one the handle-based 64-bit readings use, with the device number in its first
  // field. That number is asserted, while Demux_GetSTC33 does not check its handle.
  tp::Value64Block b{dev, 0, 0, 0};
  return Issue(tp::kGetSTCDelta33, &b, "Demux_GetSTCDelta33: ioctl failed\n: %s\n") ? Join(b.high, b.low) : 0;
}

std::uint32_t Demux_setTSDDisplay(TSD_HANDLE tsd, std::uint32_t display) {
  tp::SetTsdDisplayBlock b{tsd, display, 0};
  // The returned word is the driver's result for the change. Demux_getTSDDisplay returns the
  // display itself in that place, or generalError when its request fails.
  return Issue(tp::kSetTSDDisplay, &b, "Demux_setTSDDisplay : ioctl failed\n: %s\n") ? b.result : generalError;
}

std::uint32_t Demux_getTSDDisplay(TSD_HANDLE tsd) {
  tp::GetTsdDisplayBlock b{tsd, 0};
  return Issue(tp::kGetTSDDisplay, &b, "Demux_getTSDDisplay : ioctl failed\n: %s\n") ? b.display : generalError;
}

void Demux_disablePcrLock(TSD_HANDLE tsd) {
  tp::TsdBlock b{tsd};
  Issue(tp::kDisablePcrLock, &b, "Demux_disablePcrLock : ioctl failed\n");
}

std::uint32_t Demux_GetSTC32_27(TSD_HANDLE tsd) {
  tp::Value32Block b{tsd, 0};
  return Issue(tp::kGetSTC32_27, &b, "Demux_GetSTC32_27: ioctl failed\n: %s\n") ? b.value : 0;
}

std::uint64_t Demux_GetSTC42_27(TSD_HANDLE tsd) {
  tp::Value64Block b{tsd, 0, 0, 0};
  // Same block and joining as Demux_GetSTC33; the request code alone selects the other reading.
  return Issue(tp::kGetSTC42_27, &b, "Demux_GetSTC42_27: ioctl failed\n: %s\n") ? Join(b.high, b.low) : 0;
}

std::uint32_t Demux_getTransportUnit(QVTransportUnit unit) {
  tp::TransportUnitBlock b{unit, 0};
  return Issue(tp::kGetTransportUnit, &b, "Demux_getTransportUnit : ioctl failed\n: %s\n") ? b.out : 0;
}

std::uint32_t ConfigureTransportPort(QVTransportUnit port, std::uint8_t a, std::uint8_t b,
                                     std::uint32_t streamType, std::uint32_t clock,
                                     std::uint32_t sync, std::uint8_t c, std::uint32_t d,
                                     std::uint32_t clock2, std::uint32_t e) {
  // The arguments go to the driver unchecked and in the order of the parameters, which is also the
  // order of the block's fields; a change to one needs the same change in the other.
  tp::ConfigurePortBlock k{port, a, b, streamType, clock, sync, c, d, clock2, e, 0};
  return Issue(tp::kConfigureTransportPort, &k, "ConfigureTransportPort : ioctl failed : %s\n") ? k.result
                                                                                               : generalError;
}

std::uint32_t ConnectTransportUnits(QVTransportUnit from, QVTransportUnit to) {
  tp::ConnectUnitsBlock b{from, to, 0};
  // Any non-zero value of this request is a failure.
  if (do_transport_ioctl(tp::kConnectTransportUnits, &b) != 0) {
    // Issue is not used because it would take a positive value as success.
    std::printf("ConnectTransportUnits : ioctl failed : %s\n", std::strerror(errno));
    return generalError;
  }
  return b.result;
}

std::uint32_t TSPacketSize(QVTransportUnit unit) {
  tp::PacketSizeBlock b{unit, 0};
  return Issue(tp::kTSPacketSize, &b, "TSPacketSize : ioctl failed : %s\n") ? b.size : generalError;
}

std::uint32_t GetTransportPortConfiguration(QVTransportUnit port, std::uint8_t* a, std::uint32_t* b,
                                            std::uint8_t* c, std::uint32_t* d, std::uint32_t* e,
                                            std::uint8_t* f, std::uint32_t* g) {
  // Zeroed first, so a field the driver does not fill reads as 0 and counts as no output.
  tp::PortConfigBlock k{};
  k.port = port;
  if (!Issue(tp::kGetTransportPortConfiguration, &k, "GetTransportPortConfiguration : ioctl failed : %s\n"))
    return generalError;
  // An output is written only when asked for and not zero.
  if (a != nullptr && k.a != 0) *a = k.a;
  // A zero leaves the caller's variable alone: if *b held 7 and the driver reports 0, it still
  // holds 7. Callers who need to see a zero must set their variables to 0 before the call.
  if (b != nullptr && k.b != 0) *b = k.b;
  if (c != nullptr && k.c != 0) *c = k.c;
  if (d != nullptr && k.d != 0) *d = k.d;
  if (e != nullptr && k.e != 0) *e = k.e;
  if (f != nullptr && k.f != 0) *f = k.f;
  if (g != nullptr && k.g != 0) *g = k.g;
  // The outputs above are stored before this result is looked at, so they can change even when it
  // reports an error.
  return k.result;
}

void EnableTransportPlayback(std::uint8_t on) {
  tp::OnBlock b{on};
  Issue(tp::kEnableTransportPlayback, &b, "EnableTransportPlayback : ioctl failed : %s\n");
}

std::uint32_t SetTransportPlaybackBitrate(std::uint32_t rate) {
  tp::RateBlock b{rate, 0};
  return Issue(tp::kSetTransportPlaybackBitrate, &b, "SetTransportPlaybackBitrate : ioctl failed : %s\n")
             ? b.result
             : generalError;
}

std::uint32_t ConfigureTransportPlaybackIRQs(const char* symbol1, const char* text1, std::uint32_t a1,
                                             std::uint32_t b1, const char* symbol2, const char* text2,
                                             std::uint32_t a2, std::uint32_t b2) {
  // The zeroing is needed later: a skipped symbol leaves its address at 0, and the last byte of
  // each text field, which strncpy never reaches, ends the string.
  tp::PlaybackIrqsBlock k{};
  const char* symbols[2] = {symbol1, symbol2};
  // Pairs each symbol with its own address field, so that one loop resolves both.
  std::uint32_t* addresses[2] = {&k.address1, &k.address2};
  for (int i = 0; i < 2; ++i) {
    // A null symbol is allowed and is not looked up.
    if (symbols[i] == nullptr) continue;
    int err = GetKSymbolAddr(nullptr, symbols[i], addresses[i]);
    if (err != 0) {
      std::printf("ConfigureTransportPlaybackIRQs : lib : GetKSymbolAddr for %s failed. err = %d\n",
                  symbols[i], err);
      // Both symbols are resolved before the request is sent, so a failed lookup returns without
      // the driver having been asked to configure anything.
      return generalError;
    }
  }
  // A text longer than its field is cut so that it stays terminated.
  if (text1 != nullptr) std::strncpy(k.text1, text1, sizeof k.text1 - 1);
  if (text2 != nullptr) std::strncpy(k.text2, text2, sizeof k.text2 - 1);
  k.a1 = a1;
  k.b1 = b1;
  k.a2 = a2;
  k.b2 = b2;
  return Issue(tp::kConfigureTransportPlaybackIRQs, &k, "ConfigureTransportPlaybackIRQs: ioctl failed\n: %s\n")
             ? k.result
             : generalError;
}

std::uint32_t ConfigureTransportPlayback(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                         std::uint32_t d, std::uint32_t e, std::uint32_t f,
                                         std::uint8_t g) {
  tp::ConfigurePlaybackBlock k{a, b, c, d, e, f, g, 0};
  return Issue(tp::kConfigureTransportPlayback, &k, "ConfigureTransportPlayback: ioctl failed\n: %s\n")
             ? k.result
             : generalError;
}

void TransportStreamChanged(QVTransportUnit unit) {
  tp::UnitBlock b{unit};
  Issue(tp::kTransportStreamChanged, &b, "TransportStreamChanged : ioctl failed : %s\n");
}

std::uint32_t GetTransportUnitConnection(QVTransportUnit* from, QVTransportUnit to) {
  // The first field is the output and starts at 0; the unit asked about goes in the second.
  tp::UnitConnectionBlock b{0, to, 0};
  // As in ConnectTransportUnits, a positive value is a failure too, which Issue would let through.
  if (do_transport_ioctl(tp::kGetTransportUnitConnection, &b) != 0) {
    std::printf("GetTransportUnitConnection: ioctl failed : %s\n", std::strerror(errno));
    return generalError;
  }
  // Stored when the request succeeds, even if b.result reports an error; a null pointer asks for
  // the result alone.
  if (from != nullptr) *from = b.from;
  return b.result;
}

std::uint32_t EnableTransportBadPacketFilter(std::uint8_t on) {
  tp::OnResultBlock b{on, 0};
  if (do_transport_ioctl(tp::kEnableTransportBadPacketFilter, &b) != 0) {
    std::printf("EnableTransportBadPacketFilter: ioctl failed : %s\n", std::strerror(errno));
    return generalError;
  }
  // Reached only when the request returned exactly 0; the driver's own verdict may still be an
  // error.
  return b.result;
}

std::uint32_t SetPIDFilterBypass(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  // The four flags keep the order of the parameters, and the final 0 is the slot for the driver's
  // result.
  tp::PidFilterBypassBlock k{a, b, c, d, 0};
  return Issue(tp::kSetPIDFilterBypass, &k, "SetPIDFilterBypass: ioctl failed : %s\n") ? k.result
                                                                                       : generalError;
}

}  // extern "C"
