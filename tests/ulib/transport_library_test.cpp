// Every request wrapper of the transport front end against a probe node that
// records the request number and the block it was given, fills the block's
// out fields and answers as the test says: a wrong number, a field in the
// wrong place, a result read from the wrong field or a wrong failure value
// shows in the row of that wrapper.
#include <fcntl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/testing/board_fixture.h"
#include "qv_errors.h"
#include "transport_library.h"

namespace {

namespace board = halyard::board;
using Values = std::vector<std::uint64_t>;

constexpr std::uint32_t Req(std::uint32_t group, std::uint32_t index) { return (group << 16) + index; }

// A field of a block in the order the driver reads them. A 64-bit value
// travels as two words, high first; an address is pointer-sized.
enum class Kind { U8, U16, U32, Addr, U64, Text };
enum class Role {
  In,       // the wrapper puts `value` there
  Cleared,  // the wrapper clears it; the probe answers `value` there
  Out,      // the probe answers `value` there
  Ignored,  // reserved: the wrapper may leave anything
};
struct Field {
  Kind kind;
  Role role;
  std::uint64_t value = 0;
  const char* text = nullptr;  // Kind::Text
};
Field In(Kind k, std::uint64_t v) { return {k, Role::In, v}; }
Field InText(const char* t) { return {Kind::Text, Role::In, 0, t}; }
Field Cleared(Kind k, std::uint64_t v) { return {k, Role::Cleared, v}; }
Field Out(Kind k, std::uint64_t v) { return {k, Role::Out, v}; }
Field Ignored(Kind k) { return {k, Role::Ignored}; }

std::size_t SizeOf(Kind k) {
  switch (k) {
    case Kind::U8: return 1;
    case Kind::U16: return 2;
    case Kind::U32: return 4;
    case Kind::Addr: return sizeof(void*);
    case Kind::U64: return 8;
    case Kind::Text: return 256;
  }
  return 0;
}
std::size_t AlignOf(Kind k) {
  switch (k) {
    case Kind::U64: return 4;
    case Kind::Text: return 1;
    default: return SizeOf(k);
  }
}
// Offsets with natural alignment: the board's offsets on a 32-bit build.
std::vector<std::size_t> Offsets(const std::vector<Field>& fields) {
  std::vector<std::size_t> at;
  std::size_t o = 0;
  for (const Field& f : fields) {
    o = (o + AlignOf(f.kind) - 1) / AlignOf(f.kind) * AlignOf(f.kind);
    at.push_back(o);
    o += SizeOf(f.kind);
  }
  return at;
}

std::uint64_t Load(const std::uint8_t* p, Kind k) {
  std::uint8_t u8;
  std::uint16_t u16;
  std::uint32_t w[2];
  std::uintptr_t a;
  switch (k) {
    case Kind::U8: std::memcpy(&u8, p, 1); return u8;
    case Kind::U16: std::memcpy(&u16, p, 2); return u16;
    case Kind::U32: std::memcpy(w, p, 4); return w[0];
    case Kind::Addr: std::memcpy(&a, p, sizeof a); return a;
    case Kind::U64: std::memcpy(w, p, 8); return (std::uint64_t{w[0]} << 32) | w[1];
    case Kind::Text: return 0;
  }
  return 0;
}
void Store(std::uint8_t* p, Kind k, std::uint64_t v) {
  const auto u8 = static_cast<std::uint8_t>(v);
  const auto u16 = static_cast<std::uint16_t>(v);
  const std::uint32_t w[2] = {static_cast<std::uint32_t>(v >> 32), static_cast<std::uint32_t>(v)};
  const auto a = static_cast<std::uintptr_t>(v);
  switch (k) {
    case Kind::U8: std::memcpy(p, &u8, 1); break;
    case Kind::U16: std::memcpy(p, &u16, 2); break;
    case Kind::U32: std::memcpy(p, &w[1], 4); break;
    case Kind::Addr: std::memcpy(p, &a, sizeof a); break;
    case Kind::U64: std::memcpy(p, w, 8); break;
    case Kind::Text: break;
  }
}

// What the probe saw of one request, and how it answers.
struct Probe {
  const std::vector<Field>* fields = nullptr;
  int answer = 0;  // >= 0 returned as is; -1 fails with EIO
  int calls = 0;
  std::uint32_t request = 0;
  bool had_block = false;
  Values entry;                   // each field's value as the request came in
  std::vector<std::string> texts;  // each text field as it came in
};
Probe probe;

int Serve(board::Call& call) {
  ++probe.calls;
  probe.request = call.request;
  probe.had_block = call.block != nullptr;
  probe.entry.clear();
  probe.texts.clear();
  if (probe.fields != nullptr && call.block != nullptr) {
    auto* p = static_cast<std::uint8_t*>(call.block);
    const std::vector<std::size_t> at = Offsets(*probe.fields);
    for (std::size_t i = 0; i < probe.fields->size(); ++i) {
      const Field& f = (*probe.fields)[i];
      probe.entry.push_back(Load(p + at[i], f.kind));
      probe.texts.push_back(f.kind == Kind::Text ? std::string(reinterpret_cast<char*>(p + at[i]), 256) : "");
    }
    if (probe.answer >= 0) {
      for (std::size_t i = 0; i < probe.fields->size(); ++i) {
        const Field& f = (*probe.fields)[i];
        if (f.role == Role::Cleared || f.role == Role::Out) Store(p + at[i], f.kind, f.value);
      }
    }
  }
  errno = EIO;  // for the requests where a positive answer is a failure
  return probe.answer >= 0 ? probe.answer : board::Fail(EIO);
}

// The probe serves every request number of groups 0 and 4.
constexpr auto kProbeRequests = [] {
  std::array<board::RequestHandler, 34 + 21> table{};
  for (std::uint32_t i = 0; i < 34; ++i) table[i] = {Req(0, i), Serve};
  for (std::uint32_t i = 0; i < 21; ++i) table[34 + i] = {Req(4, i), Serve};
  return table;
}();
const bool probe_registered = [] {
  board::RegisterDriver({.name = "test.transport_probe",
                         .node = "/dev/QVTransportProbe",
                         .requests = kProbeRequests.data(),
                         .request_count = kProbeRequests.size()});
  return true;
}();

constexpr std::uint64_t kNone = 0x5A5A5A5Au;  // an out-parameter the wrapper did not write
constexpr std::uint64_t kFailure = generalError;

struct WrapperCase {
  const char* name;
  std::uint32_t request;
  std::vector<Field> block;
  bool no_block;
  // Calls the wrapper with the In values of the block; returns its result
  // (none for a wrapper without one), then its out-parameters.
  std::function<Values()> call;
  Values on_success;
  Values on_failure;
  const char* message;  // printed on failure; %s is the system's error text
  bool positive_fails = false;  // any non-zero answer is a failure
  const char* before = "";      // printed before the request
};

void* const kBuffer = reinterpret_cast<void*>(std::uintptr_t{0x40001230});
void* const kQueue = reinterpret_cast<void*>(std::uintptr_t{0x50004560});

std::vector<WrapperCase> Cases() {
  using K = Kind;
  const Values none{};
  return {
      {"Ravelin_SelectTransportInput", Req(0, 0), {In(K::U32, 0xA0)}, false,
       [] { Ravelin_SelectTransportInput(0xA0); return Values{}; }, none, none,
       "Ravelin_SelectTransportInput : ioctl failed\n: %s\n", false, "Ravelin_SelectTransportInput : Start\n"},
      {"Demux_getTSD", Req(0, 1), {In(K::U32, 113), Out(K::U32, 0x7E570001)}, false,
       [] { return Values{Demux_getTSD(113)}; }, {0x7E570001}, {0}, "Demux_getTSD : ioctl failed\n: %s\n"},
      {"Demux_tsdStart", Req(0, 2), {In(K::U32, 0x11110001), In(K::U16, 0x8000)}, false,
       [] { Demux_tsdStart(0x11110001, 0x8000); return Values{}; }, none, none, "Demux_tsdStart : ioctl failed\n"},
      {"Demux_tsdStop", Req(0, 3), {In(K::U32, 0x11110002)}, false,
       [] { Demux_tsdStop(0x11110002); return Values{}; }, none, none, "Demux_tsdStop : ioctl failed\n"},
      {"Demux_deliberateError", Req(0, 4), {In(K::U32, 0x11110003), In(K::U16, 0x1234)}, false,
       [] { Demux_deliberateError(0x11110003, 0x1234); return Values{}; }, none, none,
       "Demux_deliberateError : ioctl failed\n: %s\n"},
      {"demux_devReadDMA", Req(0, 5),
       {In(K::U32, 0x22220001), In(K::U32, 0xA1), In(K::Addr, 0x40001230), In(K::U32, 0xB2), In(K::U32, 0xC3),
        In(K::U8, 0xD4), In(K::U8, 0xE5), Cleared(K::U32, 0x7E570005)},
       false, [] { return Values{demux_devReadDMA(0x22220001, 0xA1, kBuffer, 0xB2, 0xC3, 0xD4, 0xE5)}; },
       {0x7E570005}, {kFailure}, "demux_devReadDMA : ioctl failed\n"},
      {"demux_devDiscardDma", Req(0, 6),
       {In(K::U32, 0x22220002), In(K::U32, 0xA1), In(K::U32, 0xB2), In(K::U32, 0xC3)}, false,
       [] { demux_devDiscardDma(0x22220002, 0xA1, 0xB2, 0xC3); return Values{}; }, none, none,
       "demux_devDiscardDma : ioctl failed\n: %s\n"},
      {"Demux_setPcrPid", Req(0, 7), {In(K::U32, 0x11110004), In(K::U32, 0x1FFE), Out(K::U32, 0x7E570007)}, false,
       [] { return Values{Demux_setPcrPid(0x11110004, 0x1FFE)}; }, {0x7E570007}, {kFailure},
       "Demux_setPcrPid : ioctl failed\n"},
      {"demux_ChainTSD", Req(0, 8), {In(K::U32, 0x11110005), In(K::U32, 0x11110006)}, false,
       [] { demux_ChainTSD(0x11110005, 0x11110006); return Values{}; }, none, none, "demux_ChainTSD: ioctl failed\n"},
      {"demux_UnChainTSD", Req(0, 9), {In(K::U32, 0x11110007), In(K::U32, 0x11110008)}, false,
       [] { demux_UnChainTSD(0x11110007, 0x11110008); return Values{}; }, none, none,
       "demux_UnChainTSD: ioctl failed\n"},
      {"Demux_GetSTC", Req(0, 10), {Out(K::U32, 0x7E57000A)}, false, [] { return Values{Demux_GetSTC()}; },
       {0x7E57000A}, {kFailure}, "Demux_GetSTC: ioctl failed \n: %s\n"},
      {"Demux_GetSTCDelta", Req(0, 11), {In(K::U32, 0x22220003), Out(K::U32, 0x7E57000B)}, false,
       [] { return Values{Demux_GetSTCDelta(0x22220003)}; }, {0x7E57000B}, {kFailure},
       "Demux_GetSTCDelta: ioctl failed\n: %s\n"},
      {"Demux_STCWait", Req(0, 12), {In(K::U32, 0x33330001)}, false,
       [] { Demux_STCWait(0x33330001); return Values{}; }, none, none, "Demux_STCWait: ioctl failed\n: %s\n"},
      {"Demux_STCDelay", Req(0, 13), {In(K::U32, 0x33330002)}, false,
       [] { Demux_STCDelay(0x33330002); return Values{}; }, none, none, "Demux_STCDelay: ioctl failed\n: %s\n"},
      {"demux_findPID", Req(0, 14),
       {In(K::U32, 0x11110009), In(K::U32, 0x1234), In(K::U8, 0x5C), Cleared(K::U32, 0x7E57000E)}, false,
       [] { return Values{demux_findPID(0x11110009, 0xABCD1234, 0x5C)}; }, {0x7E57000E}, {0},
       "demux_findPID: ioctl failed\n: %s\n"},
      {"Demux_referencePCR", Req(0, 15),
       {In(K::U32, 0x1111000A), In(K::U32, 0x0101), Out(K::U32, 0x7C7C0001), Cleared(K::U32, 0x7E57000F)}, false,
       [] {
         std::uint32_t pcr = kNone;
         std::uint32_t r = Demux_referencePCR(0x1111000A, 0x0101, &pcr);
         return Values{r, pcr};
       },
       {0x7E57000F, 0x7C7C0001}, {kFailure, kNone}, "Demux_referencePCR: ioctl failed\n: %s\n"},
      {"Demux_deReferencePCR", Req(0, 16), {In(K::U32, 0x22220004)}, false,
       [] { Demux_deReferencePCR(0x22220004); return Values{}; }, none, none,
       "Demux_deReferencePCR: ioctl failed\n: %s\n"},
      {"demux_ResetPCR", Req(0, 17), {In(K::U32, 0x22220005)}, false,
       [] { demux_ResetPCR(0x22220005); return Values{}; }, none, none, "demux_ResetPCR: ioctl failed\n: %s\n"},
      {"Demux_disablePcr", Req(0, 18), {}, true, [] { Demux_disablePcr(); return Values{}; }, none, none,
       "Demux_disablePCR: ioctl failed\n: %s\n"},
      {"demux_devActivate", Req(0, 19),
       {Out(K::U32, 0x7D7D0001), In(K::U32, 0x1111000B), In(K::U16, 0x0ABC), In(K::Addr, 0x50004560),
        In(K::U32, 0xA1), In(K::U32, 0xB2), In(K::U32, 0xC3), In(K::U32, 0xD4), In(K::U32, 0xE5), In(K::U8, 0xF6),
        Cleared(K::U32, 0x7E570013)},
       false,
       [] {
         std::uint32_t dev = kNone;
         std::uint32_t r = demux_devActivate(&dev, 0x1111000B, 0x0ABC, kQueue, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6);
         return Values{r, dev};
       },
       {0x7E570013, 0x7D7D0001}, {kFailure, kNone}, "demux_devActivate: ioctl failed\n: %s\n"},
      {"demux_devDeactivate", Req(0, 20), {In(K::U32, 0x22220006), In(K::U32, 0xA1)}, false,
       [] { demux_devDeactivate(0x22220006, 0xA1); return Values{}; }, none, none,
       "demux_devDeactivate: ioctl failed\n: %s\n"},
      {"Demux_devStart", Req(0, 21), {In(K::U32, 0x22220007)}, false,
       [] { Demux_devStart(0x22220007); return Values{}; }, none, none, "Demux_devStart:\t\tioctl failed: %s\n"},
      {"Demux_devStop", Req(0, 22), {In(K::U32, 0x22220008)}, false,
       [] { Demux_devStop(0x22220008); return Values{}; }, none, none, "Demux_devStop:\t\tioctl failed: %s\n"},
      {"demux_devStarted", Req(0, 23), {In(K::U32, 0x22220009), Cleared(K::U8, 0x01)}, false,
       [] { return Values{demux_devStarted(0x22220009)}; }, {1}, {0}, "demux_devStarted:\t\tioctl failed: %s\n"},
      {"Demux_getTSDPacketCountHash", Req(0, 24), {In(K::U32, 0x1111000C), Cleared(K::U16, 0xC0DE)}, false,
       [] { return Values{Demux_getTSDPacketCountHash(0x1111000C)}; }, {0xC0DE}, {0},
       "Demux_getTSDPacketCountHash:\tioctl failed: %s\n"},
      {"Demux_GetSTC32", Req(0, 25), {In(K::U32, 0x1111000D), Out(K::U32, 0x7E570019)}, false,
       [] { return Values{Demux_GetSTC32(0x1111000D)}; }, {0x7E570019}, {0}, "Demux_GetSTC32: ioctl failed\n: %s\n"},
      {"Demux_GetSTC33", Req(0, 26), {In(K::U32, 0x1111000E), Ignored(K::U32), Out(K::U64, 0x1'7E57001A)}, false,
       [] { return Values{Demux_GetSTC33(0x1111000E)}; }, {0x1'7E57001A}, {0},
       "Demux_GetSTC33: ioctl failed\n: %s\n"},
      {"Demux_GetSTCDelta33", Req(0, 27), {In(K::U32, 0x2222000A), Ignored(K::U32), Out(K::U64, 0x1'7E57001B)},
       false, [] { return Values{Demux_GetSTCDelta33(0x2222000A)}; }, {0x1'7E57001B}, {0},
       "Demux_GetSTCDelta33: ioctl failed\n: %s\n"},
      {"Demux_setTSDDisplay", Req(0, 28), {In(K::U32, 0x1111000F), In(K::U32, 2), Out(K::U32, 0x7E57001C)}, false,
       [] { return Values{Demux_setTSDDisplay(0x1111000F, 2)}; }, {0x7E57001C}, {kFailure},
       "Demux_setTSDDisplay : ioctl failed\n: %s\n"},
      {"Demux_getTSDDisplay", Req(0, 29), {In(K::U32, 0x11110010), Out(K::U32, 0x7E57001D)}, false,
       [] { return Values{Demux_getTSDDisplay(0x11110010)}; }, {0x7E57001D}, {kFailure},
       "Demux_getTSDDisplay : ioctl failed\n: %s\n"},
      {"Demux_disablePcrLock", Req(0, 30), {In(K::U32, 0x11110011)}, false,
       [] { Demux_disablePcrLock(0x11110011); return Values{}; }, none, none, "Demux_disablePcrLock : ioctl failed\n"},
      {"Demux_GetSTC32_27", Req(0, 31), {In(K::U32, 0x11110012), Out(K::U32, 0x7E57001F)}, false,
       [] { return Values{Demux_GetSTC32_27(0x11110012)}; }, {0x7E57001F}, {0},
       "Demux_GetSTC32_27: ioctl failed\n: %s\n"},
      {"Demux_GetSTC42_27", Req(0, 32), {In(K::U32, 0x11110013), Ignored(K::U32), Out(K::U64, 0x3FF'7E570020)},
       false, [] { return Values{Demux_GetSTC42_27(0x11110013)}; }, {0x3FF'7E570020}, {0},
       "Demux_GetSTC42_27: ioctl failed\n: %s\n"},
      {"Demux_getTransportUnit", Req(0, 33), {In(K::U32, 0x11110014), Out(K::U32, 113)}, false,
       [] { return Values{Demux_getTransportUnit(0x11110014)}; }, {113}, {0},
       "Demux_getTransportUnit : ioctl failed\n: %s\n"},

      {"ConfigureTransportPort", Req(4, 0),
       {In(K::U32, 102), In(K::U8, 0xA1), In(K::U8, 0xB2), In(K::U32, 200), In(K::U32, 0xC1C1), In(K::U32, 0xD2D2),
        In(K::U8, 0xC3), In(K::U32, 0xD4), In(K::U32, 0xC2C2), In(K::U32, 0xE5), Out(K::U32, 0x7E574000)},
       false,
       [] { return Values{ConfigureTransportPort(102, 0xA1, 0xB2, 200, 0xC1C1, 0xD2D2, 0xC3, 0xD4, 0xC2C2, 0xE5)}; },
       {0x7E574000}, {kFailure}, "ConfigureTransportPort : ioctl failed : %s\n"},
      {"ConnectTransportUnits", Req(4, 1), {In(K::U32, 116), In(K::U32, 102), Out(K::U32, 0x7E574001)}, false,
       [] { return Values{ConnectTransportUnits(116, 102)}; }, {0x7E574001}, {kFailure},
       "ConnectTransportUnits : ioctl failed : %s\n", true},
      {"TSPacketSize", Req(4, 3), {In(K::U32, 102), Out(K::U32, 204)}, false,
       [] { return Values{TSPacketSize(102)}; }, {204}, {kFailure}, "TSPacketSize : ioctl failed : %s\n"},
      {"GetTransportPortConfiguration", Req(4, 4),
       {In(K::U32, 101), Out(K::U8, 0xA1), Out(K::U32, 0xB2B2), Out(K::U8, 0xC3), Out(K::U32, 0xD4D4),
        Out(K::U32, 0xE5E5), Out(K::U8, 0xF6), Out(K::U32, 0x0707), Out(K::U32, 0x7E574004)},
       false,
       [] {
         std::uint8_t a = 0x5A, c = 0x5A, f = 0x5A;
         std::uint32_t b = kNone, d = kNone, e = kNone, g = kNone;
         std::uint32_t r = GetTransportPortConfiguration(101, &a, &b, &c, &d, &e, &f, &g);
         return Values{r, a, b, c, d, e, f, g};
       },
       {0x7E574004, 0xA1, 0xB2B2, 0xC3, 0xD4D4, 0xE5E5, 0xF6, 0x0707},
       {kFailure, 0x5A, kNone, 0x5A, kNone, kNone, 0x5A, kNone}, "GetTransportPortConfiguration : ioctl failed : %s\n"},
      {"EnableTransportPlayback", Req(4, 5), {In(K::U8, 0x01)}, false,
       [] { EnableTransportPlayback(1); return Values{}; }, none, none, "EnableTransportPlayback : ioctl failed : %s\n"},
      {"SetTransportPlaybackBitrate", Req(4, 6), {In(K::U32, 19392658), Out(K::U32, 0x7E574006)}, false,
       [] { return Values{SetTransportPlaybackBitrate(19392658)}; }, {0x7E574006}, {kFailure},
       "SetTransportPlaybackBitrate : ioctl failed : %s\n"},
      {"ConfigureTransportPlaybackIRQs", Req(4, 7),
       {In(K::U32, 0xC0123450), InText("first irq"), In(K::U32, 0xA1), In(K::U32, 0xB1), In(K::U32, 0),
        InText(""), In(K::U32, 0xA2), In(K::U32, 0xB2), Cleared(K::U32, 0x7E574007)},
       false,
       [] {
         return Values{ConfigureTransportPlaybackIRQs("probe_irq_one", "first irq", 0xA1, 0xB1, nullptr, nullptr,
                                                      0xA2, 0xB2)};
       },
       {0x7E574007}, {kFailure}, "ConfigureTransportPlaybackIRQs: ioctl failed\n: %s\n"},
      {"ConfigureTransportPlayback", Req(4, 8),
       {In(K::U32, 0xA1), In(K::U32, 0xB2), In(K::U32, 0xC3), In(K::U32, 0xD4), In(K::U32, 0xE5), In(K::U32, 0xF6),
        In(K::U8, 0x77), Cleared(K::U32, 0x7E574008)},
       false, [] { return Values{ConfigureTransportPlayback(0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x77)}; },
       {0x7E574008}, {kFailure}, "ConfigureTransportPlayback: ioctl failed\n: %s\n"},
      {"TransportStreamChanged", Req(4, 17), {In(K::U32, 114)}, false,
       [] { TransportStreamChanged(114); return Values{}; }, none, none, "TransportStreamChanged : ioctl failed : %s\n"},
      {"GetTransportUnitConnection", Req(4, 18), {Out(K::U32, 116), In(K::U32, 102), Out(K::U32, 0x7E574012)}, false,
       [] {
         std::uint32_t from = kNone;
         std::uint32_t r = GetTransportUnitConnection(&from, 102);
         return Values{r, from};
       },
       {0x7E574012, 116}, {kFailure, kNone}, "GetTransportUnitConnection: ioctl failed : %s\n", true},
      {"EnableTransportBadPacketFilter", Req(4, 19), {In(K::U8, 0x01), Out(K::U32, 0x7E574013)}, false,
       [] { return Values{EnableTransportBadPacketFilter(1)}; }, {0x7E574013}, {kFailure},
       "EnableTransportBadPacketFilter: ioctl failed : %s\n", true},
      {"SetPIDFilterBypass", Req(4, 20),
       {In(K::U8, 0xA1), In(K::U8, 0xB2), In(K::U8, 0xC3), In(K::U8, 0xD4), Out(K::U32, 0x7E574014)}, false,
       [] { return Values{SetPIDFilterBypass(0xA1, 0xB2, 0xC3, 0xD4)}; }, {0x7E574014}, {kFailure},
       "SetPIDFilterBypass: ioctl failed : %s\n"},
  };
}

// Test names and failure reports show the wrapper's name, not the row's bytes.
void PrintTo(const WrapperCase& c, std::ostream* os) { *os << c.name; }

std::string Expand(const char* message) {
  std::string m = message;
  std::size_t at = m.find("%s");
  if (at != std::string::npos) m.replace(at, 2, std::strerror(EIO));
  return m;
}

// A scratch board with the probe in place of the transport node.
class ProbeBoard : public halyard::testing::BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    std::ofstream(root().Host("/proc/ksyms")) << "c0123450 probe_irq_one\nc0123460 probe_irq_two\n";
    TransportTerminate();
    TransportDeviceHandle = board::Open("/dev/QVTransportProbe", O_RDWR);
    ASSERT_GE(TransportDeviceHandle, 0);
  }
  void TearDown() override {
    TransportTerminate();
    probe = Probe{};
    BoardTest::TearDown();
  }
  // Calls the wrapper with the probe answering `answer`; returns what it
  // gave back and what it printed.
  Values Run(const WrapperCase& c, int answer, std::string* printed) {
    probe = Probe{};
    probe.fields = &c.block;
    probe.answer = answer;
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    Values got = c.call();
    std::fflush(stdout);
    *printed = ::testing::internal::GetCapturedStdout();
    return got;
  }
};

class TransportWrapper : public ProbeBoard, public ::testing::WithParamInterface<WrapperCase> {};

TEST_P(TransportWrapper, SendsItsRequestAndBlockAndReturnsTheAnswer) {
  const WrapperCase& c = GetParam();
  std::string printed;
  EXPECT_EQ(Run(c, 0, &printed), c.on_success);
  EXPECT_EQ(printed, c.before);
  ASSERT_EQ(probe.calls, 1);
  EXPECT_EQ(probe.request, c.request) << std::hex << probe.request;
  EXPECT_EQ(probe.had_block, !c.no_block);
  ASSERT_EQ(probe.entry.size(), c.block.size());
  for (std::size_t i = 0; i < c.block.size(); ++i) {
    const Field& f = c.block[i];
    if (f.kind == Kind::Text) {
      EXPECT_STREQ(probe.texts[i].c_str(), f.text) << "field " << i;
    } else if (f.role == Role::In) {
      EXPECT_EQ(probe.entry[i], f.value) << "field " << i;
    } else if (f.role == Role::Cleared) {
      EXPECT_EQ(probe.entry[i], 0u) << "field " << i << " not cleared";
    }
  }
}

TEST_P(TransportWrapper, AFailedRequestGivesTheFailureValueAndMessage) {
  const WrapperCase& c = GetParam();
  std::string printed;
  EXPECT_EQ(Run(c, -1, &printed), c.on_failure);
  EXPECT_EQ(printed, std::string(c.before) + Expand(c.message));
  // A positive answer fails only the requests whose every non-zero answer
  // is a failure.
  Values got = Run(c, 1, &printed);
  if (c.positive_fails) {
    EXPECT_EQ(got, c.on_failure);
    EXPECT_EQ(printed, std::string(c.before) + Expand(c.message));
  } else {
    EXPECT_EQ(got, c.on_success);
    EXPECT_EQ(printed, c.before);
  }
}

INSTANTIATE_TEST_SUITE_P(All, TransportWrapper, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<WrapperCase>& info) { return std::string(info.param.name); });

TEST(TransportWrapperTable, NamesEveryRequestOnce) {
  std::vector<std::uint32_t> seen;
  for (const WrapperCase& c : Cases()) {
    EXPECT_EQ(std::count(seen.begin(), seen.end(), c.request), 0) << c.name;
    seen.push_back(c.request);
  }
  EXPECT_EQ(seen.size(), 34u + 12u);
}

using TransportProbe = ProbeBoard;

TEST_F(TransportProbe, PortConfigurationWritesOnlyAskedForNonZeroOutputs) {
  const std::vector<Field> block = {In(Kind::U32, 101), Out(Kind::U8, 0),   Out(Kind::U32, 0xB2), Out(Kind::U8, 0xC3),
                                    Out(Kind::U32, 0),  Out(Kind::U32, 0xE5), Out(Kind::U8, 0),   Out(Kind::U32, 0x77),
                                    Out(Kind::U32, noError)};
  probe.fields = &block;
  std::uint8_t a = 9, c = 9, f = 9;
  std::uint32_t b = 9, d = 9, e = 9, g = 9;
  EXPECT_EQ(GetTransportPortConfiguration(101, &a, &b, &c, &d, &e, &f, &g), noError);
  EXPECT_EQ((Values{a, b, c, d, e, f, g}), (Values{9, 0xB2, 0xC3, 9, 0xE5, 9, 0x77}));
  EXPECT_EQ(GetTransportPortConfiguration(101, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            noError);
  EXPECT_EQ(probe.calls, 2);
}

TEST_F(TransportProbe, PlaybackInterruptsLookUpBothRoutinesOrSendNothing) {
  const std::vector<Field> block = {In(Kind::U32, 0), InText(""), In(Kind::U32, 0), In(Kind::U32, 0),
                                    In(Kind::U32, 0), InText(""), In(Kind::U32, 0), In(Kind::U32, 0),
                                    Cleared(Kind::U32, noError)};
  probe.fields = &block;
  EXPECT_EQ(ConfigureTransportPlaybackIRQs(nullptr, nullptr, 0, 0, nullptr, nullptr, 0, 0), noError);
  ASSERT_EQ(probe.calls, 1);
  EXPECT_EQ(probe.entry[0], 0u);
  EXPECT_EQ(probe.entry[4], 0u);
  EXPECT_EQ(ConfigureTransportPlaybackIRQs("probe_irq_one", "a", 0, 0, "probe_irq_two", "b", 0, 0), noError);
  EXPECT_EQ(probe.entry[0], 0xC0123450u);
  EXPECT_EQ(probe.entry[4], 0xC0123460u);
  EXPECT_EQ(probe.texts[5].c_str(), std::string("b"));

  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ConfigureTransportPlaybackIRQs("probe_irq_one", nullptr, 0, 0, "nonesuch", nullptr, 0, 0), generalError);
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "ConfigureTransportPlaybackIRQs : lib : GetKSymbolAddr for nonesuch failed. err = 2\n");
  EXPECT_EQ(probe.calls, 2);  // no request for a failed lookup
}

// A null handle is the caller's programming error: the wrapper stops
// before it issues anything.
TEST(TransportWrapperDeathTest, NullHandlesStopTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<std::function<void()>> calls = {
      [] { Demux_tsdStart(0, 0); },
      [] { Demux_tsdStop(0); },
      [] { Demux_deliberateError(0, 1); },
      [] { Demux_setPcrPid(0, 1); },
      [] { demux_findPID(0, 1, 0); },
      [] { Demux_referencePCR(0, 1, nullptr); },
      [] { demux_devActivate(nullptr, 0, 1, kQueue, 0, 0, 0, 0, 0, 0); },
      [] { demux_devActivate(nullptr, 1, 1, nullptr, 0, 0, 0, 0, 0, 0); },
      [] { demux_devReadDMA(0, 0, kBuffer, 0, 0, 0, 0); },
      [] { demux_devReadDMA(1, 0, nullptr, 0, 0, 0, 0); },
      [] { Demux_GetSTCDelta(0); },
      [] { Demux_deReferencePCR(0); },
      [] { demux_ResetPCR(0); },
      [] { demux_devDeactivate(0, 0); },
      [] { Demux_GetSTCDelta33(0); },
      [] { demux_devDiscardDma(0, 0, 0, 0); },
  };
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_DEATH(calls[i](), "Assertion");
  }
}

}  // namespace
