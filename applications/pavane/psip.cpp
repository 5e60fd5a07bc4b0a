// The ATSC virtual channel summary: up to ten channels of the running
// transport's terrestrial virtual channel table, with up to five elementary
// streams each, kept for the information display.
#include "psip.h"

#include <cstdio>

#include "atsc_psip.h"
#include "mpeg_si.h"
#include "os_task.h"

namespace {

constexpr std::uint8_t kServiceLocationTag = 0xA1;

// Every name starts as "N/A" padded with spaces to seven UTF-16 units. There is no terminator, so
// a reader must stop at seven.
PSIPChannelSummary makeInitial() {
  PSIPChannelSummary s{};
  const char16_t name[7] = {u'N', u'/', u'A', u' ', u' ', u' ', u' '};
  for (auto& n : s.short_name) {
    for (int i = 0; i < 7; ++i) n[i] = name[i];
  }
  return s;
}

// One summary for the process, rewritten in place by GetPSIPInfo. GetPSIPResult hands out its
// address, so a holder sees later updates, and no lock guards it.
PSIPChannelSummary PSIPRes = makeInitial();

// The first service location descriptor of a descriptor loop, or null.
const std::uint8_t* serviceLocation(const std::uint8_t* d, std::uint32_t length) {
  // An entry is a tag byte, a length byte and that many bytes. With length 6 and d[1] = 2 the
  // first entry takes 4 bytes; if d[5] = 1, the next needs 3, and 4 + 3 > 6 ends the search with
  // null.
  for (std::uint32_t i = 0; d != nullptr && i + 2 <= length;) {
    std::uint32_t n = 2u + d[i + 1];
    if (i + n > length) return nullptr;
    if (d[i] == kServiceLocationTag) return d + i;
    i += n;
  }
  return nullptr;
}

}  // namespace

extern "C" {

void GetPSIPInfo(TSD_HANDLE tsd) {
  AtscVirtualChannelTable* table = nullptr;
  GetTvct(tsd, &table, OS_GetTicksPerSecond());
  if (table == nullptr) {
    // Only the count is cleared; the arrays keep their old contents, so readers must go by
    // num_channels.
    PSIPRes.num_channels = 0;
    return;
  }
  PSIPRes.transport_stream_id = table->transport_stream_id;
  std::uint8_t count = table->num_channels < PSIP_MAX_CHANNELS ? table->num_channels : PSIP_MAX_CHANNELS;
  PSIPRes.num_channels = count;
  const auto* channels = static_cast<const AtscVirtualChannel*>(table->channels);
  for (std::uint8_t i = 0; i < count && channels != nullptr; ++i) {
    const AtscVirtualChannel& c = channels[i];
    for (int k = 0; k < 7; ++k) PSIPRes.short_name[i][k] = c.short_name[k];
    PSIPRes.major_channel_number[i] = c.major_channel_number;
    PSIPRes.minor_channel_number[i] = c.minor_channel_number;
    PSIPRes.program_number[i] = c.program_number;
    PSIPRes.source_id[i] = c.source_id;
    // Zeroed before the descriptor is looked for, so a channel without a usable one shows no
    // streams instead of those left by an earlier call.
    PSIPRes.num_elements[i] = 0;
    const std::uint8_t* d = serviceLocation(c.descriptors, c.descriptors_length);
    if (d == nullptr) continue;
    ServiceLocation* location = nullptr;
    ErrCode r = ParseServiceLocationDescriptor(d, &location);
    if (r < generalError && location != nullptr) {
      std::uint8_t n = location->number_elements < PSIP_MAX_STREAMS ? location->number_elements : PSIP_MAX_STREAMS;
      PSIPRes.num_elements[i] = n;
      PSIPRes.pcr_pid[i] = location->PCR_PID;
      for (std::uint8_t k = 0; k < n; ++k) {
        PSIPRes.stream_type[i][k] = location->elements[k].stream_type;
        PSIPRes.elementary_pid[i][k] = location->elements[k].elementary_PID;
      }
    } else if (r >= generalError) {
      std::printf("ParseServiceLocationDescriptor returned %s\n", ErrorString(r));
    }
    FreeMpegDescriptor(location);
  }
  // The channels and their descriptors belong to the table, so it is freed only after everything
  // has been copied out.
  FreeAtscTable(table);
}

PSIPChannelSummary* GetPSIPResult(void) { return &PSIPRes; }

}  // extern "C"
