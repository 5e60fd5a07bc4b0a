// The cache of flattened video contexts, keyed by the program's identity:
// transport stream, PMT PID, program number, PIDs, slot and input (and for
// stream files the file being played).
#include "menu_flatten.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "menu_seams.h"
#include "menus.h"
#include "pes_library.h"
#include "video_context_ops.h"

std::uint32_t UseFlatten = 1;
std::uint32_t globalFlattenCount = 0;
ProgramFlattenInfo ProgramFlattenList[kFlattenEntries];

namespace {

// The disk streamer's current file, or false when its status is unreadable.
bool CurrentStreamFile(char name[256]) {
  DiskStreamerStatus status{};
  if (diskStreamerGetInfo(&status) != 0) {
    name[0] = '\0';
    return false;
  }
  status.fileName[sizeof status.fileName - 1] = '\0';
  std::snprintf(name, 256, "%s", status.fileName);
  return true;
}

std::uint32_t StreamId(const MPEG_PAT* pat) { return pat != nullptr ? pat->transport_stream_id : 0; }

// The program record keeps its slot as a word; the cache keeps the byte.
std::int8_t SlotByte(const ProgramEntry* program) { return static_cast<std::int8_t>(program->slot & 0xFF); }

}  // namespace

ErrCode DeleteProgramFlattenInfo(ProgramFlattenInfo* entry) {
  if (entry == nullptr || entry->flattened == nullptr) return static_cast<ErrCode>(0);
  DeleteFlattenedQVVideoContext(entry->flattened);
  std::free(entry->flattened);
  entry->flattened = nullptr;
  entry->size = 0;
  entry->sequence = 0;
  // A PMT that did not travel back to its program goes with the entry.
  if (entry->pmt != nullptr) {
    FreePMT(entry->pmt);
    entry->pmt = nullptr;
  }
  return static_cast<ErrCode>(0);
}

void DeleteAllFlattenedInfo(void) {
  for (ProgramFlattenInfo& entry : ProgramFlattenList) {
    DeleteProgramFlattenInfo(&entry);
    // Entries whose flattening failed hold only their PMT.
    if (entry.pmt != nullptr) {
      FreePMT(entry.pmt);
      entry.pmt = nullptr;
    }
    entry.sequence = 0;
  }
  globalFlattenCount = 0;
}

void SetVideoFlattenFlag(std::uint32_t on) { UseFlatten = on; }
std::uint32_t GetVideoFlattenFlag(void) { return UseFlatten; }

ErrCode AddProgramFlattenInfo(ProgramEntry* program, MPEG_PAT* pat, std::uint32_t input) {
  if (UseFlatten == 0) return static_cast<ErrCode>(0);
  if (program == nullptr || program->context == 0 || (program->pmt == nullptr && program->failedPmt == nullptr))
    return noDataError;
  const std::uint32_t state = GetVideoContextState(program->context);
  if (state == errorOpeningContextState || state == halfOpenContextState) return noDataError;

  char fileName[256] = "";
  if (input == INPUT_DISK) CurrentStreamFile(fileName);
  const std::uint32_t stream = StreamId(pat);
  const std::int8_t slot = SlotByte(program);

  // The matching entry, else the one with the smallest sequence (later
  // entries win ties, so free entries fill from the end).
  ProgramFlattenInfo* chosen = nullptr;
  ProgramFlattenInfo* candidate = &ProgramFlattenList[0];
  for (ProgramFlattenInfo& e : ProgramFlattenList) {
    if (e.sequence <= candidate->sequence) candidate = &e;
    if (e.sequence != 0 && e.transportStream == stream && e.pmtPID == program->pmtPID &&
        e.programNumber == program->programNumber && e.videoPID == program->videoPID &&
        e.pcrPID == program->pcrPID && e.slot == slot && e.input == input &&
        (input != INPUT_DISK || std::strcmp(e.fileName, fileName) == 0)) {
      chosen = &e;
      break;
    }
  }
  ProgramFlattenInfo* entry = chosen != nullptr ? chosen : candidate;
  DeleteProgramFlattenInfo(entry);
  if (entry->pmt != nullptr) {
    // An entry whose flattening failed still holds its PMT.
    FreePMT(entry->pmt);
    entry->pmt = nullptr;
  }
  entry->fileName[0] = '\0';
  if (input == INPUT_DISK) CurrentStreamFile(entry->fileName);
  entry->transportStream = stream;
  entry->programNumber = program->programNumber;
  entry->pmtPID = program->pmtPID;
  entry->videoPID = program->videoPID;
  entry->audioPID = program->audioPID;
  entry->pcrPID = program->pcrPID;
  entry->audioType = program->audioType;
  entry->slot = slot;
  entry->input = input;
  entry->sequence = ++globalFlattenCount;
  // The newer PMT goes with the entry when there is one.
  if (program->failedPmt != nullptr) {
    entry->pmt = program->failedPmt;
    program->failedPmt = nullptr;
  } else {
    entry->pmt = program->pmt;
    program->pmt = nullptr;
  }
  entry->flag = program->scrambled;
  std::uint32_t first = 0;
  const ErrCode result = FlattenQVVideoContext(program->context, &entry->contextWord, &entry->flattened, &entry->size);
  if (result >= generalError) {
    std::free(entry->flattened);
    entry->flattened = nullptr;
    entry->size = 0;
  }
  PropagateError(result, &first);
  return static_cast<ErrCode>(first);
}

ErrCode GetProgramFlattenInfo(ProgramEntry* program, ProgramFlattenInfo** out, MPEG_PAT* pat, std::uint32_t input) {
  if (out != nullptr) *out = nullptr;
  if (UseFlatten == 0 || program == nullptr || out == nullptr) return notFoundError;
  char fileName[256] = "";
  const bool haveFile = input == INPUT_DISK && CurrentStreamFile(fileName);
  const std::uint32_t stream = StreamId(pat);
  for (ProgramFlattenInfo& e : ProgramFlattenList) {
    if (e.sequence == 0 || e.flattened == nullptr || e.pmt == nullptr) continue;
    if (e.pmtPID != program->pmtPID || e.programNumber != program->programNumber || e.input != input ||
        e.transportStream != stream)
      continue;
    if (input == INPUT_DISK && (!haveFile || e.fileName[0] == '\0' || std::strcmp(e.fileName, fileName) != 0)) continue;
    *out = &e;
    return static_cast<ErrCode>(0);
  }
  return notFoundError;
}

ErrCode RestoreProgramFlattenInfo(ProgramFlattenInfo* entry, ProgramEntry* program, VideoUserProc userProc,
                                  std::uint32_t transportUnit) {
  if (entry == nullptr || entry->flattened == nullptr || program == nullptr) return noDataError;
  QVVideoContext context = 0;
  const ErrCode result = RestoreFlattenedQVVideoContext(entry->flattened, transportUnit, userProc, kVideoUserWord,
                                                        program->serialNumber, 0, 0, &context);
  if (result >= generalError && context == 0) {
    std::printf("RestoreFlattenedQVVideoContext returned error\n");
    return result;
  }
  program->context = context;
  program->videoPID = entry->videoPID;
  program->programNumber = entry->programNumber;
  program->pmtPID = entry->pmtPID;
  program->pcrPID = entry->pcrPID;
  program->audioPID = entry->audioPID;
  program->audioType = entry->audioType;
  // The PMT travels back; the program owns it again.
  if (program->pmt != nullptr && program->pmt != entry->pmt) FreePMT(program->pmt);
  program->pmt = entry->pmt;
  entry->pmt = nullptr;
  program->scrambled = entry->flag;
  StartVideoContext(context);
  DeleteProgramFlattenInfo(entry);
  return static_cast<ErrCode>(0);
}

ErrCode GetAndRestoreProgramFlattenInfo(ProgramEntry* program, MPEG_PAT* pat, VideoUserProc userProc,
                                        std::uint32_t input, std::uint32_t transportUnit) {
  ProgramFlattenInfo* entry = nullptr;
  const ErrCode found = GetProgramFlattenInfo(program, &entry, pat, input);
  if (found != 0) return found;
  return RestoreProgramFlattenInfo(entry, program, userProc, transportUnit);
}
