// Raw and logged register access and the register log.
#include "qvregs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics_library.h"
#include "os_task.h"
#include "qv_errors.h"

extern "C" {
LogStruct* QVRegLog = nullptr;
int RegLog = 0;
uint32_t DPCRegReads = 0;
}

namespace {

constexpr const char* kFile = "common/QVCommon";

volatile uint32_t* Word(uint32_t reg) {
  // A register outside the window, or not on a word, is a caller's fault.
  if (QV_IREG_BASE == 0 || reg > QV_REGISTER_WINDOW_LENGTH - 4 || (reg & 3u) != 0)
    AssertPrint(kFile, 60, "Register offset outside the register window");
  return reinterpret_cast<volatile uint32_t*>(QV_IREG_BASE + reg);
}

void EnsureLog(int line) {
  if (QVRegLog != nullptr) return;
  QVRegLog = static_cast<LogStruct*>(std::calloc(1, sizeof(LogStruct)));
  if (QVRegLog == nullptr) AssertPrint(kFile, line, "Could not allocate QVRegLog");
  QVRegLog->QVLogPtr = &QVRegLog->QVLog[0];
}

// The system time clock in counts of its 90 kHz base.
uint32_t ClockStamp() {
  uint32_t lo = ReadQVRegRaw(QV_REG_STC_LO);
  uint32_t hi = ReadQVRegRaw(QV_REG_STC_HI);
  return (hi << 23) | (lo >> 9);
}

// Fills the next record and advances; the caller holds the interrupt lock.
void Record(int32_t reg, uint32_t value, uint32_t stc) {
  LogStruct* log = QVRegLog;
  *log->QVLogPtr = LogEntry{reg, value, stc};
  ++log->NumQVLogs;
  if (++log->NextQVLog >= QV_REG_LOG_ENTRIES) {
    log->NextQVLog = 0;
    log->QVLogPtr = &log->QVLog[0];
  } else {
    ++log->QVLogPtr;
  }
}

void Empty(LogStruct* log) {
  log->NumQVLogs = 0;
  log->NextQVLog = 0;
  log->QVLogPtr = &log->QVLog[0];
}

uint32_t Low32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

extern "C" {

void WriteQVRegRaw(uint32_t reg, uint32_t value) { *Word(reg) = value; }

uint32_t ReadQVRegRaw(uint32_t reg) { return *Word(reg); }

void LogWriteQVReg(uint32_t reg, uint32_t value) {
  if (!RegLog) {
    WriteQVRegRaw(reg, value);
    return;
  }
  EnsureLog(124);
  OS_DisableInterrupts();
  WriteQVRegRaw(reg, value);
  Record(static_cast<int32_t>(~reg), value, ClockStamp());
  OS_RestoreInterrupts(0);
}

uint32_t LogReadQVReg(uint32_t reg) {
  if (reg == QV_REG_DPC_CONFIG) ++DPCRegReads;
  if (!RegLog) return ReadQVRegRaw(reg);
  EnsureLog(186);
  OS_DisableInterrupts();
  uint32_t value = ReadQVRegRaw(reg);
  // Stamping a read of the clock itself would read the clock again.
  bool clock = reg == QV_REG_STC_LO || reg == QV_REG_STC_HI;
  Record(static_cast<int32_t>(reg + 1), value, clock ? 0 : ClockStamp());
  OS_RestoreInterrupts(0);
  return value;
}

void DumpQVRegLog(LogStruct* log) {
  if (log == nullptr) log = QVRegLog;
  if (log == nullptr) {
    std::printf("No QVRegLog\n");
    return;
  }
  // A count from a foreign log is trusted no further than the ring.
  int32_t logged = log->NumQVLogs < 0 ? 0 : log->NumQVLogs;
  int saved = logged < QV_REG_LOG_ENTRIES ? logged : QV_REG_LOG_ENTRIES;
  int next = log->NextQVLog;
  if (next < 0 || next >= QV_REG_LOG_ENTRIES) next = 0;
  int index = logged <= QV_REG_LOG_ENTRIES ? 0 : next;
  std::printf("%d QV register Accesses were logged in log @0x%08X, %d were saved\n", log->NumQVLogs,
              Low32(log), saved);
  uint32_t previous = 0;
  char name[QV_REG_NAME_MAX];
  for (int n = 0; n < saved; ++n, index = (index + 1) % QV_REG_LOG_ENTRIES) {
    const LogEntry& e = log->QVLog[index];
    if (e.stc != 0 && e.stc >= previous && e.stc - previous >= 2) std::printf("\n    --------\n\n");
    int delta = e.stc != 0 ? static_cast<int>(e.stc - previous) : 0;
    bool read = e.reg > 0;
    uint32_t reg = read ? static_cast<uint32_t>(e.reg) - 1 : ~static_cast<uint32_t>(e.reg);
    GetQVRegisterName(reg, name);
    std::printf("%s reg=%04X=%s val=%08X stc=%08X stcDelta=%d\n", read ? "Read " : "Write", reg, name,
                e.val, e.stc, delta);
    PrintQVRegisterBits(reg, e.val, read ? 1 : 0, 0);
    if (e.stc != 0) previous = e.stc;
  }
  std::printf("End of register Log\n");
  Empty(log);
}

void ClearQVRegLog(void) {
  EnsureLog(124);
  std::memset(QVRegLog->QVLog, 0, sizeof QVRegLog->QVLog);
  Empty(QVRegLog);
  std::printf("QVRegLog @0x%08X cleared\n", Low32(QVRegLog));
}

}  // extern "C"
