// Chip registers: raw and logged access on the board's register window,
// the log's ring and its dump, name lookup, pattern matching, field
// decoding and the database check.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "library_fixture.h"
#include "qvregs.h"
#include "sysinit.h"

using halyard::testing::InChild;
using halyard::testing::LibraryTest;

namespace {

std::string Hex8(const void* p) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)));
  return b;
}

// The ring's invariants: the next index in range, the pointer on it, and
// (since the last clear) the index following the count.
void ExpectRingConsistent(const LogStruct* log) {
  ASSERT_NE(log, nullptr);
  EXPECT_GE(log->NextQVLog, 0);
  EXPECT_LT(log->NextQVLog, QV_REG_LOG_ENTRIES);
  EXPECT_EQ(log->QVLogPtr, &log->QVLog[log->NextQVLog]);
  EXPECT_EQ(log->NumQVLogs % QV_REG_LOG_ENTRIES, log->NextQVLog);
}

class Registers : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    Ravelin_Init();
    ASSERT_NE(QV_IREG_BASE, 0u);
    RegLog = 0;
    DPCRegReads = 0;
    std::free(QVRegLog);
    QVRegLog = nullptr;
  }
  void TearDown() override {
    RegLog = 0;
    std::free(QVRegLog);
    QVRegLog = nullptr;
    Ravelin_Terminate();
    LibraryTest::TearDown();
  }
  // Sets the system time clock so that the stamp reads `stamp`.
  static void SetClock(uint32_t stamp) {
    WriteQVRegRaw(QV_REG_STC_HI, stamp >> 23);
    WriteQVRegRaw(QV_REG_STC_LO, (stamp & 0x7FFFFF) << 9);
  }
};

TEST_F(Registers, RawAccessReachesTheSharedWindow) {
  WriteQVRegRaw(0x1004, 0xCAFEF00D);
  WriteQVRegRaw(0x200C38, 0x12345678);  // the last register of the window
  EXPECT_EQ(ReadQVRegRaw(0x1004), 0xCAFEF00Du);
  EXPECT_EQ(ReadQVRegRaw(0x200C38), 0x12345678u);
  // Another process of the board sees the same words and can change them.
  int rc = InChild([] {
    halyard::testing::ResetLibraryProcessState();
    Ravelin_Init();
    int bad = ReadQVRegRaw(0x1004) != 0xCAFEF00Du;
    WriteQVRegRaw(0x150000, 0x77);
    Ravelin_Terminate();
    return bad;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ReadQVRegRaw(0x150000), 0x77u);
}

TEST_F(Registers, LoggingOffIsTheRawAccess) {
  LogWriteQVReg(0x150000, 5);
  EXPECT_EQ(LogReadQVReg(0x150000), 5u);
  EXPECT_EQ(LogReadQVReg(0x1004), 0u);
  EXPECT_EQ(QVRegLog, nullptr);  // allocated only when first needed
  EXPECT_EQ(DPCRegReads, 1u);    // counted whether logging or not
  testing::internal::CaptureStdout();
  DumpQVRegLog(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No QVRegLog\n");
}

TEST_F(Registers, RingKeepsTheLast5000AndCountsAll) {
  RegLog = 1;
  for (uint32_t i = 0; i < 5003; ++i) {
    LogWriteQVReg(0x1004, i);
    if (i == 0) ExpectRingConsistent(QVRegLog);
  }
  ExpectRingConsistent(QVRegLog);
  EXPECT_EQ(QVRegLog->NumQVLogs, 5003);
  EXPECT_EQ(QVRegLog->NextQVLog, 3);
  EXPECT_EQ(QVRegLog->QVLog[2].reg, static_cast<int32_t>(~0x1004u));
  EXPECT_EQ(QVRegLog->QVLog[2].val, 5002u);
  EXPECT_EQ(QVRegLog->QVLog[3].val, 3u);  // the oldest kept

  testing::internal::CaptureStdout();
  DumpQVRegLog(nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  std::string head = "5003 QV register Accesses were logged in log @0x" + Hex8(QVRegLog) + ", 5000 were saved\n";
  ASSERT_EQ(out.substr(0, head.size()), head);
  std::string first = "Write reg=1004=SBRDG_EPC_PRIORITY val=00000003 stc=00000000 stcDelta=0\n";
  EXPECT_EQ(out.substr(head.size(), first.size()), first);
  std::string tail = "Write reg=1004=SBRDG_EPC_PRIORITY val=0000138A stc=00000000 stcDelta=0\nEnd of register Log\n";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  EXPECT_EQ(out.size(), head.size() + 5000 * first.size() + std::string("End of register Log\n").size());
  // The dump empties the log.
  EXPECT_EQ(QVRegLog->NumQVLogs, 0);
  ExpectRingConsistent(QVRegLog);
}

TEST_F(Registers, DumpLinesCarryStampsGapsAndFields) {
  RegLog = 1;
  SetClock(100);
  WriteQVRegRaw(0x1018, 0x2);
  LogReadQVReg(0x1018);           // stamp 100: gap from 0, field set
  SetClock(101);
  LogWriteQVReg(0x1018, 0x0);     // stamp 101: no gap, every field
  WriteQVRegRaw(QV_REG_STC_LO, 0x12345);
  LogReadQVReg(QV_REG_STC_LO);    // the clock itself: stamp 0
  SetClock(105);
  LogWriteQVReg(0x150000, 0xFFFFFFFF);  // gap of 4; no fields known
  EXPECT_EQ(QVRegLog->QVLog[0].reg, 0x1019);
  EXPECT_EQ(QVRegLog->QVLog[2].stc, 0u);
  testing::internal::CaptureStdout();
  DumpQVRegLog(nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  std::string expected = "4 QV register Accesses were logged in log @0x" + Hex8(QVRegLog) + ", 4 were saved\n" +
                         "\n    --------\n\n"
                         "Read  reg=1018=SBRDG_EPC_PRIORITY+0x14 val=00000002 stc=00000064 stcDelta=100\n"
                         "   SBRDG_ADSP_APU_INTR_EN\n"
                         "Write reg=1018=SBRDG_EPC_PRIORITY+0x14 val=00000000 stc=00000065 stcDelta=1\n"
                         "   SBRDG_ADSP_APU_INTR_EN = 0 = 0x0\n"
                         "Read  reg=100048=TRP_FE_CURR_MPEG_TS_LO_REG val=00012345 stc=00000000 stcDelta=0\n"
                         "\n    --------\n\n"
                         "Write reg=150000=DPC_CONFIG_REG val=FFFFFFFF stc=00000069 stcDelta=4\n"
                         "End of register Log\n";
  EXPECT_EQ(out, expected);
}

TEST_F(Registers, StampJoinsTheClockWords) {
  RegLog = 1;
  WriteQVRegRaw(QV_REG_STC_HI, 0x3);
  WriteQVRegRaw(QV_REG_STC_LO, 0xFFFFFE00);
  LogReadQVReg(0x1000);
  EXPECT_EQ(QVRegLog->QVLog[0].stc, (3u << 23) | (0xFFFFFE00u >> 9));
  EXPECT_EQ(QVRegLog->QVLog[0].reg, 0x1001);
}

TEST_F(Registers, ClearEmptiesAndNamesTheLog) {
  testing::internal::CaptureStdout();
  ClearQVRegLog();  // allocates
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(QVRegLog, nullptr);
  EXPECT_EQ(out, "QVRegLog @0x" + Hex8(QVRegLog) + " cleared\n");
  RegLog = 1;
  LogWriteQVReg(0x1000, 1);
  LogWriteQVReg(0x1000, 2);
  testing::internal::CaptureStdout();
  ClearQVRegLog();
  DumpQVRegLog(QVRegLog);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "QVRegLog @0x" + Hex8(QVRegLog) + " cleared\n" + "0 QV register Accesses were logged in log @0x" +
                     Hex8(QVRegLog) + ", 0 were saved\nEnd of register Log\n");
  ExpectRingConsistent(QVRegLog);
}

// --- names -------------------------------------------------------------------

std::string Name(uint32_t reg) {
  char b[QV_REG_NAME_MAX];
  return GetQVRegisterName(reg, b);
}

TEST(RegisterNames, ExactAndNearestBelow) {
  const struct {
    uint32_t reg;
    const char* name;
  } cases[] = {
      {0x1000, "SBRDG_BASE"},
      {0x1004, "SBRDG_EPC_PRIORITY"},
      {0x1010, "SBRDG_EPC_PRIORITY+0xC"},
      {0x100048, "TRP_FE_CURR_MPEG_TS_LO_REG"},
      {0x10004C, "TRP_FE_CURR_MPEG_TS_HI_REG"},
      {0x100050, "TRP_FE_CURR_MPEG_TS_HI_REG+0x4"},
      {0x150000, "DPC_CONFIG_REG"},
      {0x200C38, "DPC_CONFIG_REG+0xB0C38"},
      {0xFFC, "SBRDG_BASE+0x7FFFFFFF"},  // nothing below the first row
  };
  for (const auto& c : cases) EXPECT_EQ(Name(c.reg), c.name) << std::hex << c.reg;
}

TEST(RegisterNames, TiesTakeTheFirstRowAndEmptyTablesTheMarker) {
  const RegInfo regs[] = {{"BLK_BASE", 0x10}, {"BLK_FIRST", 0x10}, {"BLK_NEXT", 0x20}};
  qvregs::Database db{regs, 3, nullptr, 0};
  char b[QV_REG_NAME_MAX];
  EXPECT_STREQ(qvregs::RegisterName(db, 0x10, b), "BLK_BASE");
  EXPECT_STREQ(qvregs::RegisterName(db, 0x18, b), "BLK_BASE+0x8");
  qvregs::Database empty{nullptr, 0, nullptr, 0};
  EXPECT_STREQ(qvregs::RegisterName(empty, 0x10, b), "+0x7FFFFFFF");
}

TEST(RegisterNames, PatternMatching) {
  const struct {
    const char* pattern;
    const char* name;
    int match;
  } cases[] = {
      {"*priority", "SBRDG_EPC_PRIORITY", 1},
      {"sbrdg_?pc", "SBRDG_EPC_PRIORITY", 1},
      {"SBRDG.EPC", "SBRDG_EPC_PRIORITY", 1},
      {"epc_pr", "SBRDG_EPC_PRIORITY", 1},      // anywhere in the name
      {"b*e", "SBRDG_BASE", 1},
      {"**ts*hi", "TRP_FE_CURR_MPEG_TS_HI_REG", 1},
      {"ts_?o_reg", "TRP_FE_CURR_MPEG_TS_LO_REG", 1},
      {"*", "A", 1},
      {"", "A", 1},
      {"", "", 0},
      {"*", "", 0},
      {"qwxz", "SBRDG_EPC_PRIORITY", 0},
      {"sbrdg_base_", "SBRDG_BASE", 0},         // past the name's end
      {"priority?", "SBRDG_EPC_PRIORITY", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(matchQVRegisterName(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST_F(Registers, FindByNameInEachMode) {
  EXPECT_EQ(FindQVRegisterByName("*priority", 0), 0x1004u);
  EXPECT_EQ(FindQVRegisterByName("sbrdg", 0), 0x1000u);  // the first match
  EXPECT_EQ(FindQVRegisterByName("qwxz", 0), 0u);

  testing::internal::CaptureStdout();
  EXPECT_EQ(FindQVRegisterByName("mpeg_ts", 1), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "0x100048 TRP_FE_CURR_MPEG_TS_LO_REG\n0x10004C TRP_FE_CURR_MPEG_TS_HI_REG\n");

  WriteQVRegRaw(0x150000, 0xABCD);
  testing::internal::CaptureStdout();
  EXPECT_EQ(FindQVRegisterByName("dpc_config", 2), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Register 0x150000(DPC_CONFIG_REG) = 0x0000ABCD\n");
  EXPECT_EQ(DPCRegReads, 1u);  // read through the logging read
}

// --- fields ------------------------------------------------------------------

const RegInfo kRegs[] = {{"CTL", 0x40}, {"CNT", 0x44}, {"BARE", 0x48}};
const RegBitsInfo kBits[] = {
    {"CTL_EN", 0x40, 0, 0},    {"CTL_MODE", 0x40, 3, 1}, {"CTL_LEVEL", 0x40, 11, 4},
    {"CTL_TOP", 0x40, 31, 31}, {"CNT_ALL", 0x44, 31, 0}, {"CNT_LOW", 0x44, 7, 0},  // never reached
};
const qvregs::Database kDb{kRegs, 3, kBits, static_cast<int>(std::size(kBits))};

std::string Bits(uint32_t reg, uint32_t value, int onlySet, int withMask) {
  testing::internal::CaptureStdout();
  qvregs::PrintBits(kDb, reg, value, onlySet, withMask);
  return testing::internal::GetCapturedStdout();
}

std::string CCode(uint32_t reg, uint32_t value, int onlySet) {
  testing::internal::CaptureStdout();
  qvregs::PrintCCode(kDb, reg, value, onlySet);
  return testing::internal::GetCapturedStdout();
}

TEST(RegisterFields, DecodeByFlags) {
  const uint32_t v = 0x800000A5;  // EN 1, MODE 2, LEVEL 0x0A, TOP 1
  EXPECT_EQ(Bits(0x40, v, 0, 0),
            "   CTL_EN = 1 = 0x1\n   CTL_MODE = 2 = 0x2\n   CTL_LEVEL = 10 = 0xA\n   CTL_TOP = 1 = 0x1\n");
  EXPECT_EQ(Bits(0x40, v, 0, 1),
            "   (0x00000001) CTL_EN = 1 = 0x1\n   (0x0000000E) CTL_MODE = 2 = 0x2\n"
            "   (0x00000FF0) CTL_LEVEL = 10 = 0xA\n   (0x80000000) CTL_TOP = 1 = 0x1\n");
  // Only set fields; one-bit ones by name alone.
  EXPECT_EQ(Bits(0x40, 0x000000A4, 1, 0), "   CTL_MODE = 2 = 0x2\n   CTL_LEVEL = 10 = 0xA\n");
  EXPECT_EQ(Bits(0x40, 0x80000001, 1, 1), "   (0x00000001) CTL_EN\n   (0x80000000) CTL_TOP\n");
  // A whole-register row stops the walk; a register without rows prints nothing.
  EXPECT_EQ(Bits(0x44, 0xFFFFFFFF, 0, 0), "");
  EXPECT_EQ(Bits(0x48, 0xFFFFFFFF, 0, 0), "");
}

TEST(RegisterFields, WritesAsSourceText) {
  EXPECT_EQ(CCode(0x40, 0x00000005, 0),
            "WriteQVReg (CTL,\n  REGFIELD(CTL_EN,1) |\n  REGFIELD(CTL_MODE,2) |\n  REGFIELD(CTL_LEVEL,0) |\n"
            "  REGFIELD(CTL_TOP,0));\n");
  EXPECT_EQ(CCode(0x40, 0x00000005, 1), "WriteQVReg (CTL,\n  REGFIELD(CTL_EN,1) |\n  REGFIELD(CTL_MODE,2));\n");
  EXPECT_EQ(CCode(0x40, 0, 1), "WriteQVReg (CTL,0x00000000);\n");  // nothing set
  EXPECT_EQ(CCode(0x44, 0xDEADBEEF, 0), "WriteQVReg (CNT,0xDEADBEEF);\n");
  EXPECT_EQ(CCode(0x48, 0x12, 0), "WriteQVReg (BARE,0x00000012);\n");
  // The chip's own tables: a whole-register row, and a one-bit field.
  testing::internal::CaptureStdout();
  PrintQVRegisterCCode(0x200C, 0x1234, 0);
  PrintQVRegisterCCode(0x1018, 0x2, 1);
  PrintQVRegisterBits(0x1018, 0x2, 0, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WriteQVReg (SBRDG_EPC_PRIORITY+0x1008,0x00001234);\n"
            "WriteQVReg (SBRDG_EPC_PRIORITY+0x14,\n  REGFIELD(SBRDG_ADSP_APU_INTR_EN,1));\n"
            "   (0x00000002) SBRDG_ADSP_APU_INTR_EN = 1 = 0x1\n");
}

TEST(RegisterDatabase, ChipTablesAreInOrder) {
  testing::internal::CaptureStdout();
  VerifyQVRegDatabase();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(RegisterDatabase, VerifyReportsEveryFault) {
  const RegInfo regs[] = {{"A", 0x100}, {"B", 0x80}, {"C", 0x80}, {"D", 0x10000}};
  const RegBitsInfo bits[] = {
      {"A_X", 0x100, 3, 0}, {"A_Y", 0x100, 5, 2},   // overlaps A_X
      {"B_X", 0x80, 0, 0},                          // register out of order
      {"B_Y", 0x80, 1, 4},                          // bad range
  };
  qvregs::Database db{regs, 4, bits, 4};
  testing::internal::CaptureStdout();
  qvregs::Verify(db);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Reg 0x00100, 0x   80 (A, B) out of order\n"
            "RegBits 0x00100, 0x00100 (A_X, A_Y) out of order\n"
            "RegBits 0x00100, 0x00080 (A_Y, B_X) out of order\n"
            "Bad bitfield range 0x00080 4:1 (B_Y)");
}

}  // namespace
