#include "halyard/ts/section_engine.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "halyard/bigendian.h"
#include "halyard/ts/ts_crc.h"
#include "halyard/ts/ts_packet.h"

namespace halyard::ts {
namespace {

bool HasSyntax(const std::uint8_t* s) { return (s[1] & 0x80) != 0; }
bool HasSyntax(const std::vector<std::uint8_t>& s) { return HasSyntax(s.data()); }

// The CRC that identifies a section's content: its CRC_32 field when it has
// one, else the CRC of its bytes.
std::uint32_t ContentCrc(const std::vector<std::uint8_t>& s) {
  if (HasSyntax(s) && s.size() >= 4) return GetBE32(s.data() + s.size() - 4);
  return Crc32Mpeg(s.data(), s.size());
}

// Whether two runs of `n` bytes are equal. PSI sections are a few dozen
// bytes: words compared inline, the last one overlapping, cost less than a
// call of memcmp.
bool SameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  if (n < 8) return std::memcmp(a, b, n) == 0;
  auto word = [](const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  };
  for (std::size_t i = 0; i + 8 < n; i += 8)
    if (word(a + i) != word(b + i)) return false;
  return word(a + n - 8) == word(b + n - 8);
}

}  // namespace

SectionEngine::SectionEngine(const MonitorConfig& config, SectionSink* sink)
    : sink_(sink), one_(1, &checked_), config_(config) {}

void SectionEngine::SetFilter(const SectionFilter& filter) {
  config_.filter = filter;
  checkedMatch_ = -1;
}

void SectionEngine::Packet(const std::uint8_t* packet) {
  ++counters_.packets;
  const std::uint8_t* payload = packet + 4;
  std::size_t size = kPacketSize - 4;
  bool unitStart = (packet[1] & 0x40) != 0;
  int continuity = packet[3] & 0x0F;
  // No transport error, clear, no adaptation field, a payload: how PSI
  // packets mostly come. The fixed header is all there is to read.
  if (packet[0] == kSyncByte && (packet[1] & 0x80) == 0 && (packet[3] & 0xF0) == 0x10) {
    scrambledSeen_ = false;
  } else {
    PacketHeader h;
    if (packet[0] != kSyncByte) {
      ++counters_.syncErrors;
      DropSection();
      sink_->Event(kEvSyncErr);
      return;
    }
    if (ParsePacket(packet, &h) == PacketStatus::kMalformed) {
      ++counters_.malformed;
      DropSection();
      return;
    }
    if (h.transportError) {
      ++counters_.transportErrors;
      DropSection();
      return;
    }
    if (h.scrambling != 0) {
      ++counters_.scrambled;
      DropSection();
      // Once per scrambled run, not once per packet.
      if (!scrambledSeen_) sink_->Event(kEvScrambledErr);
      scrambledSeen_ = true;
      return;
    }
    scrambledSeen_ = false;
    if (h.discontinuity) {
      ++counters_.discontinuities;
      lastCc_ = -1;
      DropSection();
      sink_->Event(kEvDiscontinuity);
    }
    if (!h.hasPayload) return;  // the counter only moves with payload
    payload = h.payload;
    size = h.payloadSize;
  }

  if (lastCc_ >= 0) {
    if (continuity == lastCc_) {
      // One repeat is allowed; a third copy is an error.
      ++counters_.duplicates;
      if (++dupRun_ >= 2) sink_->Event(kEvDup3Packet);
      return;
    }
    if (continuity != ((lastCc_ + 1) & 0x0F)) {
      ++counters_.lostPackets;
      DropSection();
      sink_->Event(kEvLostPacket);
    }
  }
  lastCc_ = continuity;
  dupRun_ = 0;

  if (!unitStart) {
    if (inSection_) Consume(payload, size, false);
    return;
  }
  std::size_t pointer = payload[0];
  if (1 + pointer > size) {
    ++counters_.malformed;
    DropSection();
    return;
  }
  if (inSection_) {
    Consume(payload + 1, pointer, false);
    if (inSection_) {
      ++counters_.cutSections;
      DropSection();
    }
  }
  Consume(payload + 1 + pointer, size - 1 - pointer, true);
}

void SectionEngine::Consume(const std::uint8_t* data, std::size_t size, bool mayStart) {
  while (size > 0) {
    if (!inSection_) {
      // Sections start only where the pointer field says, and 0xFF there is
      // stuffing to the end of the packet.
      if (!mayStart || data[0] == 0xFF) return;
      inSection_ = true;
      need_ = 0;
      cur_.clear();
    }
    if (need_ == 0) {
      // A header that lies whole in this piece is read in place and copied
      // with the rest of the section below.
      const bool inPlace = cur_.empty() && size >= 3;
      if (!inPlace) {
        std::size_t take = std::min<std::size_t>(3 - cur_.size(), size);
        cur_.insert(cur_.end(), data, data + take);
        data += take;
        size -= take;
        if (cur_.size() < 3) return;
      }
      need_ = SectionLength(inPlace ? data : cur_.data());
      if (need_ > config_.maxData || need_ > kMaxSectionBytes) {
        ++counters_.tooBig;
        DropSection();
        sink_->Event(kEvSectionTooBig);
        return;  // the rest of this packet belongs to the refused section
      }
      if (inPlace && need_ <= size) {
        // Whole in this piece, as PSI sections mostly are: checked where
        // it lies.
        Complete(data, need_);
        data += need_;
        size -= need_;
        DropSection();
        continue;
      }
    }
    std::size_t take = std::min(need_ - cur_.size(), size);
    cur_.insert(cur_.end(), data, data + take);
    data += take;
    size -= take;
    if (cur_.size() == need_) {
      Complete(cur_.data(), cur_.size());
      DropSection();
    }
  }
}

void SectionEngine::Complete(const std::uint8_t* s, std::size_t size) {
  ++counters_.sections;
  // A table repeats its sections unchanged: the checks of the same bytes
  // give what they gave last time.
  const bool same = size == checked_.size() && SameBytes(s, checked_.data(), size);
  if (!same) {
    if (HasSyntax(s)) {
      // 5 header bytes after the length and the CRC_32.
      if (size < 3 + 5 + 4) {
        ++counters_.malformed;
        return;
      }
      if (Crc32Mpeg(s, size) != 0) {
        ++counters_.crcErrors;
        sink_->Event(kEvCRCError);
        return;
      }
    }
    if (s == cur_.data())
      std::swap(cur_, checked_);  // cur_ is emptied next, keeping the other's buffer
    else
      checked_.assign(s, s + size);
    checkedMatch_ = -1;
    refusedAgain_ = false;
  }
  if (checkedMatch_ < 0) checkedMatch_ = config_.filter.Matches(checked_.data(), checked_.size()) ? 1 : 0;
  if (checkedMatch_ == 0) {
    ++counters_.filtered;
    return;
  }
  if (!armed_) return;
  // The update mode turned these bytes away last time, and nothing it looks
  // at has moved since: a table's steady repetition.
  if (same && refusedAgain_) return;
  if (config_.mode == kTableMode || config_.mode == kEagerTableMode) {
    Gather();
    return;
  }
  Offer(kEvSectionReceived, one_);
}

void SectionEngine::Gather() {
  const std::vector<std::uint8_t>& s = checked_;
  if (!HasSyntax(s)) {
    Offer(kEvDataReceived, one_);
    return;
  }
  int version = (s[5] >> 1) & 0x1F;
  int number = s[6];
  int last = s[7];
  std::uint16_t ext = GetBE16(s.data() + 3);
  if (number > last) {
    ++counters_.tableErrors;
    sink_->Event(kEvLastSectionOverflow);
    return;
  }
  if (static_cast<std::uint32_t>(last) + 1 > config_.maxSections) {
    ++counters_.tableErrors;
    sink_->Event(kEvMaxSectionOverflow);
    return;
  }
  if (gathering_ && (version != gVersion_ || last != gLast_ || s[0] != gTid_ || ext != gExt_)) {
    gathering_ = false;
    if (version != gVersion_) sink_->Event(kEvVersionChanged);
  }
  if (last == 0) {
    // A table of one section is whole at once: handed over as it is, with
    // nothing gathered.
    gathering_ = false;
    Offer(kEvDataReceived, one_);
    return;
  }
  if (!gathering_) {
    // The plain table mode gathers from section 0 on; the eager one takes
    // whatever section comes first.
    if (config_.mode == kTableMode && number != 0) return;
    gathering_ = true;
    gVersion_ = version;
    gLast_ = last;
    gTid_ = s[0];
    gExt_ = ext;
    // The slots keep their buffers from table to table.
    slots_.resize(static_cast<std::size_t>(last) + 1);
    for (auto& slot : slots_) slot.clear();
    present_.assign(static_cast<std::size_t>(last) + 1, false);
    have_ = 0;
  }
  if (!present_[number]) {
    present_[number] = true;
    ++have_;
  }
  slots_[number].assign(s.begin(), s.end());
  if (have_ < slots_.size()) return;
  gathering_ = false;
  table_.clear();
  for (const auto& slot : slots_) table_.push_back(&slot);
  Offer(kEvDataReceived, table_);
}

void SectionEngine::Offer(int code, const std::vector<const std::vector<std::uint8_t>*>& sections) {
  const std::vector<std::uint8_t>& first = *sections.front();
  int version = HasSyntax(first) ? (first[5] >> 1) & 0x1F : -1;
  // Only the CRC update mode looks at the sections' CRCs.
  const bool byCrc = config_.updateMode == kCrcChange;
  bool want = true;
  switch (config_.updateMode) {
    case kOneShot:
      armed_ = false;
      break;
    case kVersionChange:
      want = !delivered_ || version != lastVersion_;
      break;
    case kCrcChange: {
      bool same = delivered_ && lastCrcCount_ == sections.size();
      for (std::size_t i = 0; same && i < sections.size(); ++i) same = ContentCrc(*sections[i]) == lastCrcs_[i];
      want = !same;
      break;
    }
    default:
      break;
  }
  if (!want) {
    // Handed these bytes alone, the state stays as it was: the same section
    // again is refused again.
    refusedAgain_ = sections.size() == 1 && sections[0] == &checked_;
    return;
  }
  delivered_ = true;
  lastVersion_ = version;
  if (byCrc) {
    lastCrcCount_ = std::min(sections.size(), std::size(lastCrcs_));
    for (std::size_t i = 0; i < lastCrcCount_; ++i) lastCrcs_[i] = ContentCrc(*sections[i]);
  }
  ++counters_.delivered;
  sink_->Deliver(code, sections);
}

}  // namespace halyard::ts
