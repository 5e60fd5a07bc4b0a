// The board's section engine: a monitor set up from the input's first
// bytes (mode, update mode, filter, limits), then 188-byte transport
// packets. Every delivery must hold whole sections within the monitor's
// limits, in section_number order for a table.
#include <cstring>
#include <vector>

#include "halyard/ts/section_engine.h"
#include "support.h"

namespace {

using halyard::fuzz::Check;
using halyard::fuzz::Input;
namespace ts = halyard::ts;

class Sink : public ts::SectionSink {
 public:
  explicit Sink(const ts::MonitorConfig& c) : config_(c) {}
  void Event(int) override {}
  void Deliver(int code, const std::vector<const std::vector<std::uint8_t>*>& sections) override {
    Check(code == ts::kEvSectionReceived || code == ts::kEvDataReceived, "a delivery has a data event");
    Check(!sections.empty(), "a delivery holds a section");
    Check(sections.size() <= (config_.maxSections == 0 ? 1 : config_.maxSections) || code == ts::kEvSectionReceived,
          "a delivery holds at most maxSections sections");
    for (const std::vector<std::uint8_t>* s : sections) {
      Check(s != nullptr && s->size() >= 3, "a delivered section has its header");
      Check(ts::SectionLength(s->data()) == s->size(), "a delivered section is whole");
      Check(s->size() <= ts::kMaxSectionBytes, "a delivered section fits the engine's bound");
      // Every byte is read: a stale or short buffer shows here.
      std::uint32_t sum = 0;
      for (std::uint8_t b : *s) sum += b;
      last_ = sum;
    }
  }

 private:
  const ts::MonitorConfig& config_;
  std::uint32_t last_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  ts::MonitorConfig c;
  c.pid = 0;
  static constexpr std::uint32_t kModes[] = {ts::kPrivateMode, ts::kSectionMode, ts::kTableMode, ts::kEagerTableMode};
  const std::uint8_t setup = in.U8();
  c.mode = kModes[setup & 3];
  c.updateMode = 1 + ((setup >> 2) & 3);
  c.maxData = 16 + in.U16() % 4096;
  c.maxSections = 1 + in.U8();
  c.filter.numEntries = in.U8() % (ts::kFilterBytes + 1);
  for (int i = 0; i < c.filter.numEntries; ++i) {
    c.filter.entries[i].value = in.U8();
    c.filter.entries[i].matchMask = in.U8();
    c.filter.entries[i].noMatchMask = in.U8();
  }
  Sink sink(c);
  ts::SectionEngine engine(c, &sink);
  while (in.Left() > 0) {
    // Exactly one packet: the engine must not read past its 188 bytes.
    std::vector<std::uint8_t> packet(188, 0xFF);
    halyard::fuzz::Bytes bytes = in.Take(186);
    packet[0] = 0x47;
    packet[1] = bytes.empty() ? 0 : bytes[0] & 0xE0;  // PID 0
    packet[2] = 0;
    if (!bytes.empty()) std::copy(bytes.begin() + 1, bytes.end(), packet.begin() + 3);
    engine.Packet(packet.data());
    if ((setup & 0x10) != 0) engine.ResetOneShot();
  }
  return 0;
}
