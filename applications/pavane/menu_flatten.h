// The cache of flattened video contexts per program: before video control
// deletes a program's context it packs the decoder state into a block
// (AddProgramFlattenInfo); when the same program is set up again the block
// recreates and starts the context (GetAndRestoreProgramFlattenInfo).
// Only the video control task calls these, so the table takes no lock.
#pragma once

#include <cstdint>

#include "qv_errors.h"
#include "video_context.h"

struct ProgramEntry;
struct MPEG_PAT;
struct MPEG_PMT;

extern "C" {

inline constexpr int kFlattenEntries = 35;
// The word handed beside the video event procedure to the library.
inline constexpr std::uint32_t kVideoUserWord = 2225550;

struct ProgramFlattenInfo {
  std::int8_t slot;
  std::uint32_t transportStream;
  std::uint32_t programNumber;
  MPEG_PMT* pmt;  // moved from the program; travels back on restore
  std::uint32_t pmtPID;
  std::uint32_t videoPID;
  std::uint32_t audioPID;
  std::uint32_t pcrPID;
  std::uint32_t audioType;
  std::uint32_t contextWord;
  void* flattened;  // from FlattenQVVideoContext, owned by the entry
  std::uint32_t size;
  char fileName[256];
  std::uint32_t sequence;  // 0: free
  std::uint32_t input;
  std::uint8_t flag;
};

extern std::uint32_t UseFlatten;
extern std::uint32_t globalFlattenCount;
extern ProgramFlattenInfo ProgramFlattenList[kFlattenEntries];

ErrCode AddProgramFlattenInfo(ProgramEntry* program, MPEG_PAT* pat, std::uint32_t input);
ErrCode GetProgramFlattenInfo(ProgramEntry* program, ProgramFlattenInfo** entry, MPEG_PAT* pat,
                              std::uint32_t input);
ErrCode RestoreProgramFlattenInfo(ProgramFlattenInfo* entry, ProgramEntry* program, VideoUserProc userProc,
                                  std::uint32_t transportUnit);
ErrCode GetAndRestoreProgramFlattenInfo(ProgramEntry* program, MPEG_PAT* pat, VideoUserProc userProc,
                                        std::uint32_t input, std::uint32_t transportUnit);
ErrCode DeleteProgramFlattenInfo(ProgramFlattenInfo* entry);
void DeleteAllFlattenedInfo(void);
void SetVideoFlattenFlag(std::uint32_t on);
std::uint32_t GetVideoFlattenFlag(void);

}  // extern "C"
