// The statistics service: a sampler process that turns the drivers' raw
// counters into per-instance values in a table every process shares, and
// the operations that start, stop, tune and read it.
#pragma once

#include <cstdint>

#include "errserv_table.h"
#include "halyard/board/gfx_blocks.h"
#include "halyard/board/gfx_errstats.h"

extern "C" {

#define QV_STATS_ENUMERATOR(id, ident, ...) ident = id,
#define QV_STATS_RESERVED(id)
enum QVStatisticId : uint32_t { QV_ERROR_STATISTICS(QV_STATS_ENUMERATOR, QV_STATS_RESERVED) };
#undef QV_STATS_ENUMERATOR
#undef QV_STATS_RESERVED

#define QV_STATS_FIRST 6000u
#define QV_STATS_LAST 6094u
#define QV_STATS_COUNT 95u

enum QVStatisticGroup : uint32_t {
  QVStatsGroup_Transport = 0,
  QVStatsGroup_VideoContext = 1,
  QVStatsGroup_Video = 2,
  QVStatsGroup_Audio = 3,
  QVStatsGroup_Interrupts = 4,
};

typedef float (*ErrorStatisticsGetter)(int instance, uint32_t* current, uint32_t* previous);

// One record per identifier, in identifier order, in the shared table.
struct ErrorStatisticsRecord {
  uint8_t absolute;  // 1: shown as sampled; 0: a smoothed rate per second
  ErrorStatisticsGetter getter;
  float* values;     // one per instance, in device memory
  uint32_t status;   // 0, or noDataError without getter or values
  uint8_t instances;
  uint32_t* current;   // the sampler's snapshots
  uint32_t* previous;
  uint32_t group;
  uint8_t perContext;
  uint8_t perTransportInput;
  const char* longName;
  const char* shortName;
  const char* wholeName;
  const void* instanceNames;
};

// This process's copy of the shared block.
extern QVErrServSharedBlock_t ErrorServiceShare_struct;
extern uint32_t ErrorService_Sema4;
extern ErrorStatisticsRecord* ErrorService_Counter;
extern uint8_t* g_needToReset;
extern float* g_errFilter;
extern float* g_errSamplingInterval;
extern uint8_t* g_bErrServiceStop;

uint32_t StartStopErrorServices(uint8_t start);
int IsErrorServicesRunning(void);
int StopErrorServiceTask(void);
void ResetAllErrorServiceSelectors(void);
void SetErrorFilter(float filter);
void SetErrorServiceSamplingInterval(uint32_t milliseconds);
uint32_t QVStatistics(uint32_t identifier, int32_t instance, float* value);
uint32_t QVStatisticsInfo(uint32_t identifier, int32_t instance, int32_t* maxInstance, const char** text);
uint32_t GetErrorServiceFirstStatistic(void);
uint32_t GetErrorServiceLastStatistic(void);
uint32_t GetErrorServiceNumStatistics(void);
void PrintErrorDesc(uint32_t identifier, int32_t instance);
void PrintErrorInsStatisticsInfo(int32_t instance);
void DumpErrorStatistics(void);
void DumpTransportInformation(const GroupTransportInformation* record);

float GetErrorStatisticsValues(int instance, uint32_t* current, uint32_t* previous);
float GetErrorStatisticsAbsoluteValues(int instance, uint32_t* current, uint32_t* previous);
float GetErrorStatisticsFloatValues(int instance, uint32_t* current, uint32_t* previous);

// The sampler's body, run in the forked process.
void ErrorServiceTask(void);

}  // extern "C"
