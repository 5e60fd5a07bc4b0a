// The graphics driver's requests behind the statistics service: the group
// records of raw counters, the interrupt unit counts, the resets and the
// service's six-word shared block.
#pragma once

#include <cstdint>

#include "halyard/board/gfx_blocks.h"
#include "halyard/board/gfx_errstats.h"

extern "C" {

int GetGroupVideoInformation(uint32_t displayUnit, GroupVideoInformation* record);
int GetGroupVideoContextInformation(uint32_t* count, GroupVideoContextInformation* record);
int GetGroupAudioInformation(GroupAudioInformation* record);
int GetGroupTransportInformation(GroupTransportInformation* record);
uint32_t QVExceptGetUnitInterruptCount(uint32_t unit, uint8_t flag);
int GetGroupIsrInformation(GroupIsrInformation* record);
int ResetAudioErrorStatistics(void);
int ResetTransportErrorStatistics(void);
int GetGroupGraphicsInformation(GroupGraphicsInformation* record);
int ResetGraphicsErrorStatistics(void);
int ResetGlobalErrorStatistics(void);
uint32_t GetVideoPIDErrorServicesInstance(uint32_t a, uint32_t b, uint32_t c);
uint32_t GetVideoContextErrorServicesInstance(uint32_t a);
int ResetIsrErrorStatistics(void);
int ErrorService_SharedGetValue(QVErrServSharedBlock_t* block);
int ErrorService_SharedSetValue(QVErrServSharedBlock_t* block);

}  // extern "C"
