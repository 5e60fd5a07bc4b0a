// Weak stand-ins for the menus' flatten cache, which is not part of the
// player yet: nothing is saved, so every program starts afresh. The cache's
// own definitions replace these when linked.
#include "video_neighbours.h"

#define PENDING __attribute__((weak))

extern "C" {

PENDING ErrCode AddProgramFlattenInfo(ProgramEntry*, MPEG_PAT*, std::uint32_t) { return notFoundError; }

PENDING ErrCode GetAndRestoreProgramFlattenInfo(ProgramEntry*, MPEG_PAT*, VideoUserProc, std::uint32_t,
                                                std::uint32_t) {
  return notFoundError;
}

PENDING void DeleteAllFlattenedInfo(void) {}

}  // extern "C"
