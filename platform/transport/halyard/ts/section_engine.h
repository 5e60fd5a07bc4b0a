// The section engine of one monitored PID: transport packets in, filtered
// PSI sections and whole tables out.
//
// It follows the pointer field, gathers sections over as many packets as
// they span, checks the continuity counter, the CRC_32 of every section with
// section_syntax_indicator 1 and the byte-pattern filter, and hands over
// single sections (private and section modes) or tables of sections 0 to
// last_section_number (table modes), as the update mode asks. Errors are
// reported as events and counted by kind; nothing in a packet can make it
// read outside the packet or grow a section past its maximum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "halyard/ts/section_filter.h"

namespace halyard::ts {

// Event codes, the same numbers the driver posts to a monitor's FIFO.
enum SectionEvent : int {
  kEvNone = 0,
  kEvDup3Packet = 1,
  kEvLostPacket = 2,
  kEvDiscontinuity = 3,
  kEvSplicingPoint = 4,
  kEvSyncErr = 5,
  kEvScrambledErr = 6,
  kEvSectionReceived = 10,
  kEvDataReceived = 11,
  kEvMemoryError = 12,
  kEvSectionTooBig = 13,
  kEvCRCError = 14,
  kEvVersionChanged = 15,
  kEvCRCUnchanged = 16,
  kEvMaxSectionOverflow = 17,
  kEvLastSectionOverflow = 18,
  kEvFifoFull = 22,
};

enum SectionMode : std::uint32_t {
  kPrivateMode = 0,
  kSectionMode = 1,
  kTableMode = 2,
  kEagerTableMode = 10,
};

enum UpdateMode : std::uint32_t {
  kOneShot = 1,
  kVersionChange = 2,
  kCrcChange = 3,
  kContinuous = 4,
};

constexpr std::size_t kMaxSectionBytes = 4096;

struct MonitorConfig {
  std::uint16_t pid = 0;
  std::uint32_t mode = kSectionMode;
  std::uint32_t updateMode = kContinuous;
  std::uint32_t maxData = 1024;      // largest section accepted, in bytes
  std::uint32_t maxSections = 1;     // sections per delivery
  SectionFilter filter;
};

struct SectionCounters {
  std::uint64_t packets = 0;
  std::uint64_t sections = 0;        // complete sections seen
  std::uint64_t delivered = 0;       // deliveries handed to the sink
  std::uint64_t syncErrors = 0;
  std::uint64_t malformed = 0;       // bad adaptation field, pointer field or section length
  std::uint64_t transportErrors = 0;
  std::uint64_t scrambled = 0;
  std::uint64_t duplicates = 0;
  std::uint64_t lostPackets = 0;     // continuity counter jumps
  std::uint64_t discontinuities = 0; // signalled by the adaptation field
  std::uint64_t cutSections = 0;     // a new section began before the old one ended
  std::uint64_t tooBig = 0;
  std::uint64_t crcErrors = 0;
  std::uint64_t filtered = 0;        // refused by the filter
  std::uint64_t tableErrors = 0;     // max/last section overflows
};

class SectionSink {
 public:
  virtual ~SectionSink() = default;
  // An event without data.
  virtual void Event(int code) = 0;
  // A delivery: kEvSectionReceived with one section, or kEvDataReceived with
  // a table's sections in section_number order. Each holds the section from
  // its table_id byte to its last byte.
  virtual void Deliver(int code, const std::vector<const std::vector<std::uint8_t>*>& sections) = 0;
};

class SectionEngine {
 public:
  SectionEngine(const MonitorConfig& config, SectionSink* sink);
  // The delivery list of one section points into the engine.
  SectionEngine(const SectionEngine&) = delete;
  SectionEngine& operator=(const SectionEngine&) = delete;

  // One 188-byte packet of the monitored PID.
  void Packet(const std::uint8_t* packet);

  // Re-arms a one-shot monitor that has delivered.
  void ResetOneShot() { armed_ = true; }
  void SetFilter(const SectionFilter& filter);
  const MonitorConfig& config() const { return config_; }
  const SectionCounters& counters() const { return counters_; }

 private:
  void DropSection() {
    inSection_ = false;
    need_ = 0;
    cur_.clear();
  }
  void Consume(const std::uint8_t* data, std::size_t size, bool mayStart);
  // A whole section, in cur_ or in place in a packet.
  void Complete(const std::uint8_t* section, std::size_t size);
  // checked_ into the table being gathered.
  void Gather();
  void Offer(int code, const std::vector<const std::vector<std::uint8_t>*>& sections);

  // What every packet and section looks at comes first, so that a
  // section touches few cache lines of an engine that the stream between two
  // sections has pushed out.
  SectionSink* sink_;
  // Continuity.
  int lastCc_ = -1;
  int dupRun_ = 0;
  bool scrambledSeen_ = false;
  // The section being assembled.
  bool inSection_ = false;
  // What was handed over last, for the update modes.
  bool armed_ = true;
  bool delivered_ = false;
  int lastVersion_ = -1;
  // Whether the filter takes checked_ (-1: not asked yet).
  int checkedMatch_ = -1;
  // The update mode refused checked_ as it stands.
  bool refusedAgain_ = false;
  std::size_t need_ = 0;  // total bytes of the section, 0 until its header is in
  std::vector<std::uint8_t> cur_;
  // The last section that passed the syntax and CRC checks.
  std::vector<std::uint8_t> checked_;
  // Delivery lists, kept so that a section costs no allocation: one_ is
  // checked_ alone.
  std::vector<const std::vector<std::uint8_t>*> one_, table_;
  std::size_t lastCrcCount_ = 0;
  SectionCounters counters_;
  MonitorConfig config_;

  // The table being gathered.
  bool gathering_ = false;
  int gVersion_ = -1;
  int gLast_ = -1;
  std::uint8_t gTid_ = 0;
  std::uint16_t gExt_ = 0;
  std::vector<std::vector<std::uint8_t>> slots_;
  std::vector<bool> present_;
  std::size_t have_ = 0;

  // The CRCs of what was handed over last, for the CRC update mode: a
  // table has at most 256 sections (section_number is 8 bits).
  std::uint32_t lastCrcs_[256];
};

// Length of a section from its first three bytes (3 + section_length).
inline std::size_t SectionLength(const std::uint8_t* section) {
  return 3 + ((static_cast<std::size_t>(section[1] & 0x0F) << 8) | section[2]);
}

}  // namespace halyard::ts
