// Chip registers: raw and logged access through the register window, the
// log of the last accesses stamped with the system time clock, and the
// register and bit-field name databases used to print and look them up.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct RegInfo {
  const char* name;
  uint32_t regNum;  // byte offset in the register window
};

struct RegBitsInfo {
  const char* name;
  uint32_t regNum;
  uint8_t high;  // most significant bit of the field
  uint8_t low;
};

// Rows in ascending regNum order; fields grouped by register, in ascending
// bit order. A field row 31..0 marks a register shown as one whole value.
extern const RegInfo QVRegisters[];
extern const int NumQVRegisters;
extern const RegBitsInfo QVRegisterBits[];
extern const int NumQVRegBits;

#define QV_REG_LOG_ENTRIES 5000
// Room a caller gives GetQVRegisterName.
#define QV_REG_NAME_MAX 80

#define QV_REG_STC_LO 0x100048u  // TRP_FE_CURR_MPEG_TS_LO_REG
#define QV_REG_STC_HI 0x10004Cu  // TRP_FE_CURR_MPEG_TS_HI_REG
#define QV_REG_DPC_CONFIG 0x150000u  // DPC_CONFIG_REG

struct LogEntry {
  int32_t reg;   // register + 1 for a read, ~register for a write, 0 empty
  uint32_t val;
  uint32_t stc;  // clock stamp, 0 when not taken
};

struct LogStruct {
  LogEntry QVLog[QV_REG_LOG_ENTRIES];
  int32_t NumQVLogs;   // accesses since the last clear, not capped
  int32_t NextQVLog;   // 0 .. 4999
  LogEntry* QVLogPtr;  // the next record
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(LogStruct) == 60012);
#endif

extern LogStruct* QVRegLog;
extern int RegLog;
extern uint32_t DPCRegReads;

void WriteQVRegRaw(uint32_t reg, uint32_t value);
uint32_t ReadQVRegRaw(uint32_t reg);
void LogWriteQVReg(uint32_t reg, uint32_t value);
uint32_t LogReadQVReg(uint32_t reg);
void DumpQVRegLog(LogStruct* log);
void ClearQVRegLog(void);

char* GetQVRegisterName(uint32_t reg, char* buffer);
int matchQVRegisterName(const char* pattern, const char* name);
uint32_t FindQVRegisterByName(const char* pattern, int mode);
void PrintQVRegisterBits(uint32_t reg, uint32_t value, int onlySet, int withMask);
void PrintQVRegisterCCode(uint32_t reg, uint32_t value, int onlySet);
void VerifyQVRegDatabase(void);

}  // extern "C"

namespace qvregs {

// The name operations over any pair of tables; the exported ones use the
// chip's databases. Lets tests walk tables with faults in them.
struct Database {
  const RegInfo* regs;
  int nregs;
  const RegBitsInfo* bits;
  int nbits;
};
Database ChipDatabase();

char* RegisterName(const Database& db, uint32_t reg, char* buffer);
void PrintBits(const Database& db, uint32_t reg, uint32_t value, int onlySet, int withMask);
void PrintCCode(const Database& db, uint32_t reg, uint32_t value, int onlySet);
void Verify(const Database& db);

}  // namespace qvregs
