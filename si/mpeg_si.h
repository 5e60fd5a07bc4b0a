// MPEG-2 program-specific information: PAT and PMT monitors, their parsers
// into memory-chain records, one-shot reads, printers, the descriptor
// lookup, the choice of a program's PIDs and the PMT serialiser.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio_stream.h"
#include "psi_library.h"
#include "qv_errors.h"

extern "C" {

// Format warnings are logged (and turn a kept table's result into 1703)
// only while this is non-zero.
extern int ShowMPEGErrors;

struct MPEG_PAT_program {
  std::uint16_t program_number;
  std::uint16_t program_map_PID;
};

struct MPEG_PAT {
  std::uint16_t transport_stream_id;
  std::uint8_t version_number;
  BOOLEAN current_next_indicator;
  std::uint8_t section_number;
  std::uint8_t last_section_number;
  BOOLEAN isWholePAT;
  std::uint16_t numPrograms;
  BOOLEAN networkPIDPresent;
  std::uint16_t network_PID;
  MPEG_PAT_program* programs;
};

struct VideoStreamDescriptor {
  BOOLEAN multiple_frame_rate_flag;
  std::uint32_t frame_rate_code;
  BOOLEAN MPEG_1_only_flag;
  BOOLEAN constrained_parameter_flag;
  BOOLEAN still_picture_flag;
  std::uint8_t profile_and_level_indication;
  std::uint32_t chroma_format;
  BOOLEAN frame_rate_extension_flag;
};

struct VideoDecodeControlDescriptor {
  BOOLEAN valid;
  BOOLEAN still_picture_flag;
  BOOLEAN sequence_end_code_flag;
  std::uint8_t video_decode_format;
};

struct MPEG_PMT_stream {
  std::uint8_t stream_type;
  std::uint16_t elementary_PID;
  std::uint16_t descriptor_length;
  std::uint8_t* descriptors;
  VideoStreamDescriptor* videoStreamDescriptor;
  VideoDecodeControlDescriptor videoDecodeControlDescriptor;
};

#define MPEG_PMT_MAX_STREAMS 32

struct MPEG_PMT {
  std::uint16_t PID;
  std::uint16_t program_number;
  std::uint8_t version_number;
  BOOLEAN current_next_indicator;
  std::uint16_t PCR_PID;
  std::uint16_t descriptor_length;
  std::uint8_t* descriptors;
  std::int32_t numStreams;
  // Declared for 32; a parsed record holds exactly numStreams entries, so
  // reach them through MpegPmtStreams, which may go past the 32.
  MPEG_PMT_stream streams[MPEG_PMT_MAX_STREAMS];
};

// AudioType values GetElementaryPIDs reports: the audio interface's own
// numbering, so that both headers can be used together.
inline constexpr std::uint32_t AudioType_none = AudioType_UNKNOWN;

// The sync record of the one-shot reads.
struct MpegSiSync {
  PSIDataArray* data;
  std::uint32_t status;
  OS_SEMAPHORE_ID semaphore;
};

ErrCode MonitorPAT(std::uint32_t tsd, std::uint8_t flag, std::uint8_t eager, std::uint32_t updateMode,
                   PSIEventProc eventProc, std::uintptr_t userParam, usrPSIControl** psiCtl);
ErrCode MonitorPMT(std::uint32_t tsd, std::uint16_t pid, std::uint16_t program_number, std::uint8_t flag,
                   std::uint32_t updateMode, PSIEventProc eventProc, std::uintptr_t userParam,
                   usrPSIControl** psiCtl);
ErrCode MonitorDIT(std::uint32_t tsd, std::uint32_t updateMode, PSIEventProc eventProc,
                   std::uintptr_t userParam, usrPSIControl** psiCtl);

ErrCode ParsePAT(PSIDataArray* data, MPEG_PAT** pat);
ErrCode ParsePatSection(const std::uint8_t* section, MPEG_PAT** pat);
ErrCode ParsePMT(PSIDataArray* data, MPEG_PMT** pmt);
ErrCode GetPAT(std::uint32_t tsd, MPEG_PAT** pat, std::uint32_t timeout);
ErrCode GetPMT(std::uint32_t tsd, std::uint16_t pid, std::uint16_t program_number, MPEG_PMT** pmt,
               std::uint32_t timeout);
void MpegSiSyncEventProc(std::uint32_t event, usrPSIControl* psiCtl, std::uintptr_t syncRecord);

void FreePAT(MPEG_PAT* pat);
void FreePMT(MPEG_PMT* pmt);
void FreeMpegSection(void* record);
void FreeMpegDescriptor(void* record);

void PrintPAT(const MPEG_PAT* pat);
void PrintPMT(const MPEG_PMT* pmt);
void PrintDescriptors(const char* indent, const std::uint8_t* descriptors, std::uint32_t length);
void PrintVideoStreamDescriptor(const char* indent, const VideoStreamDescriptor* d);
void PrintVideoDecodeControlDescriptor(const char* indent, const VideoDecodeControlDescriptor* d);

ErrCode GetMpegDescriptor(const std::uint8_t* descriptors, std::uint16_t length, std::uint8_t tag,
                          std::uint16_t index, const std::uint8_t** descriptor);
ErrCode GetElementaryPIDs(const MPEG_PMT* pmt, std::uint16_t* videoPID, std::uint16_t* audioPID,
                          std::uint16_t* PCR_PID, std::uint16_t* secondVideoPID, std::uint32_t* audioType,
                          VideoStreamDescriptor** videoStreamDescriptor);
int isSMPTE302(const MPEG_PMT* pmt, int index);
ErrCode FlattenPMT(const MPEG_PMT* pmt, std::uint8_t** section, std::uint32_t* length);

}  // extern "C"

// The stream entries of a PMT record, all numStreams of them: a parsed
// record with more than 32 streams is allocated longer than the declared
// array, whose own bound must not be indexed past.
inline MPEG_PMT_stream* MpegPmtStreams(MPEG_PMT* pmt) {
  return reinterpret_cast<MPEG_PMT_stream*>(reinterpret_cast<unsigned char*>(pmt) + offsetof(MPEG_PMT, streams));
}
inline const MPEG_PMT_stream* MpegPmtStreams(const MPEG_PMT* pmt) {
  return MpegPmtStreams(const_cast<MPEG_PMT*>(pmt));
}
