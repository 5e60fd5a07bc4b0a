// The summary of the ATSC virtual channels of the running transport, read
// by the information display.
#pragma once
#include <cstdint>

#include "transport_library.h"

extern "C" {

#define PSIP_MAX_CHANNELS 10
#define PSIP_MAX_STREAMS 5

struct PSIPChannelSummary {
  std::uint16_t transport_stream_id;
  std::uint8_t num_channels;
  std::uint16_t short_name[PSIP_MAX_CHANNELS][7];
  std::uint16_t major_channel_number[PSIP_MAX_CHANNELS];
  std::uint16_t minor_channel_number[PSIP_MAX_CHANNELS];
  std::uint16_t program_number[PSIP_MAX_CHANNELS];
  std::uint16_t source_id[PSIP_MAX_CHANNELS];
  std::uint8_t num_elements[PSIP_MAX_CHANNELS];
  std::uint16_t pcr_pid[PSIP_MAX_CHANNELS];
  std::uint8_t stream_type[PSIP_MAX_CHANNELS][PSIP_MAX_STREAMS];
  std::uint32_t elementary_pid[PSIP_MAX_CHANNELS][PSIP_MAX_STREAMS];
};

void GetPSIPInfo(TSD_HANDLE tsd);
PSIPChannelSummary* GetPSIPResult(void);

}  // extern "C"
