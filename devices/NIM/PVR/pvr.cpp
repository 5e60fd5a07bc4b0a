// The PVR tuner module's driver (see pvr.h). Bus results are not checked by
// the programming sequences: a missing module shows in the printed
// read-backs and in the lock tests.
#include "pvr.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "QVPlatform.h"
#include "i2c_library.h"
#include "spi_library.h"

namespace {

// I2C address words (low byte bus address, high byte the driver's flags).
constexpr std::uint32_t kFrontEnd = 0x0C2;
constexpr std::uint32_t kDemodulator = 0x141C;
constexpr std::uint32_t kAudioControl = 0x488;
constexpr std::uint32_t kAudioRegisters = 0xC88;
constexpr std::uint32_t kVideoDecoder = 0x1442;

// Front end.
constexpr double kPllStep = 62.5, kPllHalfStep = 31.25;
constexpr std::int32_t kIfAnalogue = 45750, kIfDigital = 44000, kAtscCentre = 1750;
constexpr std::uint8_t kControlFirst = 0xC6;
constexpr std::uint8_t kControlSecond = (kControlFirst & ~0x38) | 0x18;  // bits 5..3 = 011
constexpr std::uint8_t kAuxiliary = 0xC0;
constexpr std::uint8_t kPllLocked = 0x40;
constexpr std::int32_t kPllTries = 200;
constexpr std::int32_t kFirstChannel = 2, kLastChannel = 69, kLastScanned = 68;

// 8-VSB demodulator.
constexpr std::uint32_t kLockRegister = 34;
constexpr std::int32_t kLockTries = 100;
struct RegValue {
  std::uint8_t reg, value;
};
constexpr RegValue kVsbProgram[] = {{17, 0x00}, {0, 0x23},  {1, 0xD1},  {18, 0xFE}, {32, 0x52}, {33, 0x75},
                                    {35, 0x45}, {36, 0xC9}, {51, 0x7D}, {52, 0x9B}, {64, 0xFF}};
constexpr std::uint8_t kVsbStatus[] = {34, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 65, 66, 96, 97};

// Audio IF demodulator registers: 24-bit subaddress, two bytes.
struct AudioValue {
  std::uint32_t subaddress;
  std::uint8_t value[2];
};
constexpr AudioValue kAudioProgram[] = {{0x100030, {0x20, 0x03}},
                                        {0x120008, {0x03, 0x20}},
                                        {0x12000E, {0x24, 0x03}},
                                        {0x100020, {0x00, 0x20}},
                                        {0x120000, {0x73, 0x00}}};
constexpr std::uint32_t kAudioIdentity = 0x13001F;

// Video decoder.
constexpr RegValue kVideoProgram[] = {
    {0x04, 0x57}, {0x15, 0x41}, {0x31, 0x00}, {0x4D, 0xEF}, {0xCD, 0x00}, {0xCE, 0x01},
    {0xDB, 0xBB}, {0x0E, 0x80}, {0xB4, 0x13}, {0xB5, 0x03}, {0xD0, 0x4A}, {0xDC, 0xEF},
    {0x0E, 0x00}, {0x27, 0x59}, {0x0C, 0x00}, {0x04, 0x77}, {0x31, 0xC0}};
constexpr std::uint8_t kVideoTrash[] = {0x03, 0x04, 0x14, 0x15, 0x17, 0x27, 0x3D, 0x3E, 0x3F, 0x40, 0x41,
                                        0x67, 0x68, 0x0E, 0x56, 0x57, 0x58, 0x59, 0x76, 0x90, 0x95, 0x96,
                                        0x97, 0xA2, 0xB3, 0xB4, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC,
                                        0xBD, 0xF3, 0x0E};
constexpr std::uint8_t kVideoPower = 0x0F, kVideoId = 0x11, kVideoInput = 0x00;
constexpr std::uint8_t kVideoReset = 0x80, kVideoReacquire = 0x40;
constexpr std::uint8_t kInputTuner = 0x54, kInputSVideo = 0x56, kInputYUV = 0x5A, kInputAux = 0x5B;

// Encoder registers and states.
enum : std::uint32_t {
  kEncCommand = 0, kEncState = 1, kEncScratch = 2, kEncDownloadControl = 32, kEncDownloadStatus = 48,
  kEncBootControl = 62, kEncDataPort = 63, kEncRegisters = 64,
};
constexpr std::uint8_t kStandby = 1, kEncoding = 3;
constexpr std::uint32_t kEncMaxCount = 128;
constexpr std::int32_t kEncPolls = 99;

std::uint8_t ReadByte(std::uint32_t address, std::uint32_t subaddress) {
  std::uint8_t b = 0;
  i2cRead(address, 1, subaddress, &b, 1);
  return b;
}

std::uint8_t ReadFrontEndStatus() {
  std::uint8_t b = 0;
  i2cRead(kFrontEnd, 0, 0, &b, 1);
  return b;
}

std::int32_t WriteReg(std::uint32_t address, std::uint32_t reg, std::uint32_t value) {
  return i2cWriteDirect(address, 1, reg, value, 1);
}

std::int32_t WriteAudio(std::uint32_t address, std::uint32_t subaddress, std::uint8_t b0, std::uint8_t b1) {
  std::uint8_t buffer[2] = {b0, b1};
  return i2cWrite(address, 1, subaddress, buffer, 2);
}

std::uint8_t ReadAudioControl() {
  std::uint8_t buffer[2] = {0, 0};
  i2cRead(kAudioControl, 1, 0, buffer, 2);
  return buffer[0];
}

std::int32_t AudioReset() {
  WriteAudio(kAudioControl, 0, 0x80, 0x00);
  return WriteAudio(kAudioControl, 0, 0x00, 0x00);
}

std::uint8_t EncReadByte(std::uint32_t reg) {
  std::uint8_t b = 0;
  EncSPIRead(reg, &b);
  return b;
}

std::uint8_t Band(std::int32_t frequencyKHz) {
  if (frequencyKHz <= 149999) return 1;
  if (frequencyKHz <= 445000) return 2;
  return 4;
}

bool ChannelValid(std::int32_t channel) {
  if (channel >= kFirstChannel && channel <= kLastChannel) return true;
  std::printf("TuneFE: channel %i is out of range (choose between 2 and 69)\n", channel);
  return false;
}

bool EncTransferChecks(std::uint32_t reg, std::uint32_t count, bool write) {
  if (reg >= kEncRegisters) std::printf("Enc: SPIWrite address %x out of range (try 0x00 to 0x3F)\n.", reg);
  if (count > kEncMaxCount) std::printf("Enc: SPIWrite count %x out of range (try <=128)\n.", count);
  if (write && count >= 2)
    std::printf("Enc: SPIWrite count %x is a burst write, which is not supported in all cases.\n", count);
  return true;
}

// Polls the state register until it reads `want` (STANDBY or ENCODING).
bool EncWaitFor(std::uint8_t want, const char* timeout_message) {
  std::uint8_t state = EncReadByte(kEncState);
  std::int32_t rereads = 0;
  while (state != want) {
    SleepMicroSec(100000);
    if (rereads == kEncPolls) {
      std::printf("%s", timeout_message);
      return false;
    }
    state = EncReadByte(kEncState);
    ++rereads;
  }
  std::printf("Enc: Encoder state = %x (poll count=%i).\n", state, rereads + 1);
  return true;
}

std::uint8_t EncPrintState() {
  std::uint8_t state = EncReadByte(kEncState);
  std::printf("Enc: Encoder state = %x.\n", state);
  return state;
}

// "%2x(%2x)" for each register, a newline after every xF.
int DumpRegister(std::uint32_t reg, std::uint8_t value) {
  int rc = std::printf("%2x(%2x)", reg, value);
  if ((reg & 0x0F) == 0x0F) rc = std::printf("\n");
  return rc;
}

}  // namespace

extern "C" {

std::uint8_t encBitRate = 0x90;

const std::int32_t NTSCFreqLookup[kNTSCChannels] = {
    55250,  55250,                                                      // 0, 1: unused
    55250,  61250,  67250,                                              // 2 - 4
    77250,  83250,                                                      // 5, 6
    175250, 181250, 187250, 193250, 199250, 205250, 211250,             // 7 - 13
    471250, 477250, 483250, 489250, 495250, 501250, 507250, 513250,     // 14 - 21
    519250, 525250, 531250, 537250, 543250, 549250, 555250, 561250,     // 22 - 29
    567250, 573250, 579250, 585250, 591250, 597250, 603250, 609250,     // 30 - 37
    615250, 621250, 627250, 633250, 639250, 645250, 651250, 657250,     // 38 - 45
    663250, 669250, 675250, 681250, 687250, 693250, 699250, 705250,     // 46 - 53
    711250, 717250, 723250, 729250, 735250, 741250, 747250, 753250,     // 54 - 61
    759250, 765250, 771250, 777250, 783250, 789250, 795250, 801250,     // 62 - 69
};

// --- Bays and inputs -----------------------------------------------------------

std::int32_t ModuleResetBay1(void) { return RavelinG9_PVR_NIM_ModuleResetBay1(); }
std::int32_t ModuleResetBay2(void) { return RavelinG9_PVR_NIM_ModuleResetBay2(); }
std::int32_t ModuleReset(void) { return RavelinG9_PVR_NIM_ModuleResetBay1(); }
std::int32_t ConnectNIMBay1(void) { return RavelinG9_PVR_NIM_ConnectNIMBay1(); }
std::int32_t ConnectNIMBay2(void) { return RavelinG9_PVR_NIM_ConnectNIMBay2(); }
std::int32_t Disconnect(void) { return RavelinG9_PVR_NIM_Disconnect(); }

std::int32_t PVR_SDSelectAuxIn(void) {
  RavelinG9_PVR_NIM_PVR_SDSelectAuxIn();
  return WriteReg(kVideoDecoder, kVideoInput, kInputAux);
}
std::int32_t PVR_SDSelectSVideoIn(void) {
  RavelinG9_PVR_NIM_PVR_SDSelectSVideoIn();
  return WriteReg(kVideoDecoder, kVideoInput, kInputSVideo);
}
std::int32_t PVR_SDSelectYUVIn(void) {
  RavelinG9_PVR_NIM_PVR_SDSelectYUVIn();
  return WriteReg(kVideoDecoder, kVideoInput, kInputYUV);
}
std::int32_t PVR_SDSelectTunerIn(void) {
  RavelinG9_PVR_NIM_PVR_SDSelectTunerIn();
  return WriteReg(kVideoDecoder, kVideoInput, kInputTuner);
}

// --- Bus helpers -------------------------------------------------------------

std::int32_t SleepMicroSec(std::int32_t microseconds) {
  return usleep(static_cast<useconds_t>(microseconds < 0 ? 0 : microseconds));
}

std::int32_t i2cWriteDirect(std::uint32_t addressWord, std::uint32_t mode, std::uint32_t subaddress,
                            std::uint32_t value, std::uint32_t count) {
  std::uint8_t buffer = static_cast<std::uint8_t>(value);
  if (count > 1) return -1;  // the value is one byte: never send past it
  return i2cWrite(addressWord & 0xFFFF, mode, subaddress, &buffer, count);
}

std::int32_t SetupSPIIF(void) { return SPIInit(); }

std::int32_t EncSPIMasterInit(void) {
  if (SPIInitMaster(0, 0, 0, 8, 1000) == 0) {
    std::printf("Enc: SPI Master initialized.\n");
    return 0;
  }
  std::printf("Enc: Error in initializing SPI Master.\n");
  return -1;
}

std::int32_t EncSPISelectSlave(void) {
  if (SPISelectSlave(0) == 0) return 0;
  std::printf("Enc: Error in asserting the CS signal \n");
  return -1;
}

std::int32_t EncSPIUnSelectSlave(void) { return SPIUnSelectSlave(0); }

std::int32_t EncSPIWriteDirect(std::uint32_t reg, std::uint32_t value) {
  std::uint8_t b = static_cast<std::uint8_t>(value);
  return EncSPIWriteBurst(reg & 255, &b, 1);
}

std::int32_t EncSPIWrite(std::uint32_t reg, const std::uint8_t* value) { return EncSPIWriteBurst(reg & 255, value, 1); }

std::int32_t EncSPIWriteBurst(std::uint32_t reg, const std::uint8_t* data, std::uint32_t count) {
  reg &= 255;
  count &= 255;
  EncTransferChecks(reg, count, true);
  std::uint8_t buffer[1 + 255];  // command byte and the largest count
  buffer[0] = static_cast<std::uint8_t>(reg << 2);
  if (count != 0) std::memcpy(buffer + 1, data, count);
  EncSPISelectSlave();
  SPIWrite(0, buffer, count + 1);
  return EncSPIUnSelectSlave();
}

std::int32_t EncSPIReadBurst(std::uint32_t reg, std::uint8_t* buffer, std::uint32_t count) {
  reg &= 255;
  count &= 255;
  EncTransferChecks(reg, count, false);
  std::uint8_t command = static_cast<std::uint8_t>(reg << 2 | 2);
  EncSPISelectSlave();
  SPIWrite(0, &command, 1);
  SPIRead(0, buffer, count);
  return EncSPIUnSelectSlave();
}

std::int32_t EncSPIRead(std::uint32_t reg, std::uint8_t* buffer) { return EncSPIReadBurst(reg & 255, buffer, 1); }

// --- Front end and tuning ----------------------------------------------------

std::int32_t TunerFE_PLLLockIterations(std::int32_t tries) {
  std::int32_t made = 0;
  for (std::int32_t attempt = 1; attempt <= tries; ++attempt) {
    made = attempt;
    if (ReadFrontEndStatus() & kPllLocked) {
      std::printf("TunerFE: PLL lock acquired during try # %3i.\n", attempt);
      return attempt;
    }
    SleepMicroSec(1);
  }
  std::printf("TunerFE: PLL lock not acquired after %3i tries.\n", made);
  return tries + 1;
}

std::int32_t TunerFE_PLLLock(std::int32_t offset, std::int32_t digital, std::int32_t frequencyKHz) {
  double sum = static_cast<double>(frequencyKHz) + (digital != 0 ? kIfDigital : kIfAnalogue);
  auto n = static_cast<std::int32_t>(sum / kPllStep);
  if (sum - n * kPllStep > kPllHalfStep) ++n;
  n = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) + static_cast<std::uint32_t>(offset));  // wraps, never overflows
  std::printf("TunerFE: maincounter: %5i; ", n);
  std::uint8_t word[4] = {static_cast<std::uint8_t>((n >> 8) & 0x7F), static_cast<std::uint8_t>(n & 0xFF),
                          kControlFirst, Band(frequencyKHz)};
  i2cWrite(kFrontEnd, 0, 0, word, 4);
  SleepMicroSec(1000);
  TunerFE_PLLLockIterations(kPllTries);
  word[2] = kControlSecond;
  word[3] = kAuxiliary;
  return i2cWrite(kFrontEnd, 0, 0, word, 4);
}

std::int32_t TuneNTSCWithOffset(std::int32_t channel, std::int32_t offset) {
  if (!ChannelValid(channel)) return -1;
  TunerFE_PLLLock(offset, 0, NTSCFreqLookup[channel]);
  return 0;
}

std::int32_t TuneNTSC(std::int32_t channel) { return TuneNTSCWithOffset(channel, 0); }

std::int32_t TuneATSCWithOffset(std::int32_t channel, std::int32_t offset) {
  if (!ChannelValid(channel)) return -1;
  TunerFE_PLLLock(offset, 1, NTSCFreqLookup[channel] + kAtscCentre);
  TunerVSBSoftReset();
  SleepMicroSec(200000);
  std::uint8_t byte34 = 0;
  for (std::int32_t attempt = 1; attempt <= kLockTries; ++attempt) {
    byte34 = ReadByte(kDemodulator, kLockRegister);
    if ((byte34 >> 6) == 2) {
      std::printf("TunerVSB: lock acquired during try # %3i    (byte34 = %x).\n", attempt, byte34);
      return 0;
    }
    SleepMicroSec(1);
  }
  std::printf("TunerVSB: lock not acquired after %3i tries (byte34 = %x).\n", kLockTries, byte34);
  return -1;
}

std::int32_t TuneATSC(std::int32_t channel) { return TuneATSCWithOffset(channel, 0); }

std::int32_t ScanATSC(std::int32_t offset) {
  for (std::int32_t channel = kFirstChannel; channel <= kLastScanned; ++channel) {
    std::printf("ch%i, ", channel);
    TuneATSCWithOffset(channel, offset);
  }
  return 0;
}

// --- 8-VSB demodulator -------------------------------------------------------

std::int32_t TunerVSBSoftReset(void) {
  WriteReg(kDemodulator, 97, 0x00);
  WriteReg(kDemodulator, 97, 0x7F);
  return WriteReg(kDemodulator, 18, 0x9E);
}

std::int32_t TunerVSBRegReadBack(void) {
  int rc = 0;
  for (const RegValue& r : kVsbProgram)
    rc = std::printf("TunerVSB, Read %2d =  %2x (should be %02x)\n", r.reg, ReadByte(kDemodulator, r.reg), r.value);
  return rc;
}

std::int32_t TunerVSBProgram(void) {
  std::printf("\n");
  std::printf("TunerVSBProgram\n");
  std::printf("---------------\n");
  for (const RegValue& r : kVsbProgram) WriteReg(kDemodulator, r.reg, r.value);
  TunerVSBRegReadBack();
  return std::printf("---------------\n\n");
}

std::int32_t TunerVSBGetStatus(void) {
  std::printf("\n");
  std::printf("TunerVSBGetStatus\n");
  std::printf("-----------------\n");
  for (std::uint8_t reg : kVsbStatus) std::printf("TunerVSB: address %d: %2x\n", reg, ReadByte(kDemodulator, reg));
  return std::printf("-----------------\n\n");
}

std::int32_t InitATSC(void) {
  std::printf("PVR: Initializing Tuner VSB IC\n");
  TuneATSC(30);
  SleepMicroSec(200000);
  TunerVSBProgram();
  return TunerVSBSoftReset();
}

// --- Audio IF demodulator ----------------------------------------------------

std::int32_t InitAudioIF(void) {
  std::printf("PVR: Initializing Audio IF Demod IC\n");
  std::int32_t rc = AudioReset();
  for (const AudioValue& a : kAudioProgram) rc = WriteAudio(kAudioRegisters, a.subaddress, a.value[0], a.value[1]);
  return rc;
}

std::int32_t AudioIFTune(void) {
  std::printf("PVR NIM: For tuning Audio IF Demod IC caps\n");
  AudioReset();
  return WriteAudio(kAudioRegisters, 0x100020, 0x00, 0x60);
}

std::int32_t TrashAudioIF(void) {
  std::printf("PVR NIM: Initializing Audio IF Demod IC\n");
  WriteAudio(kAudioControl, 0, 0x00, 0x00);
  std::int32_t rc = WriteAudio(kAudioControl, 0, 0x00, 0x00);
  for (const AudioValue& a : kAudioProgram) rc = WriteAudio(kAudioRegisters, a.subaddress, 0x00, 0x00);
  return rc;
}

// --- Video decoder -----------------------------------------------------------

std::int32_t VideoDec7183AFinalSiliconProgramming(void) {
  std::int32_t rc = 0;
  for (const RegValue& r : kVideoProgram) rc = WriteReg(kVideoDecoder, r.reg, r.value);
  return rc;
}

std::int32_t InitVideoDec(void) {
  std::printf("PVR NIM: Initializing Video Decoder IC\n");
  std::printf("VideoDec: Power: %2x.\n", ReadByte(kVideoDecoder, kVideoPower));
  std::printf("VideoDec Mode: VIDEO_DEC_7183A_FINALSILICON.\n");
  VideoDec7183AFinalSiliconProgramming();
  WriteReg(kVideoDecoder, kVideoInput, kInputTuner);
  return std::printf("VideoDec: Addr0x00: %2x.\n", ReadByte(kVideoDecoder, kVideoInput));
}

std::int32_t VideoDecReset(void) { return WriteReg(kVideoDecoder, kVideoPower, kVideoReset); }

std::int32_t VideoDecReacquire(void) {
  std::uint8_t power = ReadByte(kVideoDecoder, kVideoPower);
  return WriteReg(kVideoDecoder, kVideoPower, power | kVideoReacquire);
}

std::int32_t VideoDecProgram(std::int32_t reg, std::int32_t value) {
  auto r = static_cast<std::uint8_t>(reg);
  WriteReg(kVideoDecoder, r, static_cast<std::uint8_t>(value));
  return std::printf("VideoDec: %2x: %2x.  ", r, ReadByte(kVideoDecoder, r));
}

std::int32_t VideoDecRegDump(void) {
  std::printf("VideoDec: VideoDecRegDump\n");
  for (std::uint32_t reg = 0x00; reg <= 0xDB; ++reg) DumpRegister(reg, ReadByte(kVideoDecoder, reg));
  constexpr std::uint8_t kTail[] = {0x44, 0x45, 0xF1, 0xF2};
  for (std::uint32_t reg : kTail) DumpRegister(reg, ReadByte(kVideoDecoder, reg));
  return std::printf("\n");
}

std::int32_t TrashVideoDec(void) {
  std::printf("VideoDec Trash\n");
  std::int32_t rc = 0;
  for (std::uint8_t reg : kVideoTrash) rc = WriteReg(kVideoDecoder, reg, 0);
  return rc;
}

// --- Encoder -----------------------------------------------------------------

std::int32_t EncCmdRegChk(void) {
  if ((EncReadByte(kEncCommand) & 0x07) == 0) return 0;
  std::printf("Enc: Command register not idle.  Not ready for new command.\n");
  return 1;
}

std::int32_t EncLoadUcode(void) {
  for (std::uint32_t reg = 36; reg <= 39; ++reg) EncSPIWriteDirect(reg, 0);
  EncSPIWriteDirect(40, 0x5B);
  EncSPIWriteDirect(41, 0xAD);
  EncSPIWriteDirect(kEncDownloadControl, 0x80);
  std::printf("Enc: Ucode size: %i bytes.\n", static_cast<int>(kUcodeLength));
  std::printf("Enc: Downloading uCode.\n");
  for (std::uint32_t i = 0; i < kUcodeLength; ++i) EncSPIWrite(kEncDataPort, &uCode[i]);
  for (int i = 0; i < 3; ++i) EncSPIWriteDirect(kEncDataPort, 0xFF);
  SleepMicroSec(100000);
  std::uint8_t status = EncReadByte(kEncDownloadStatus);
  std::printf("Enc: Download status %x (lsb = 1 means download complete).\n", status);
  if (status != 1) return std::printf("Enc: ucode download failed.\n");
  EncSPIWriteDirect(kEncDownloadStatus, 1);
  return EncSPIWriteDirect(kEncDownloadControl, 0);
}

std::int32_t EncStart(void) {
  if (EncCmdRegChk()) return 1;
  if (EncPrintState() != kStandby) {
    std::printf("Enc: Encoder not in STANDBY state.  START is not valid command.\n");
    return 1;
  }
  std::printf("Enc: Proceed to issue START command.\n");
  EncSPIWriteDirect(kEncCommand, kEncoding);
  if (!EncWaitFor(kEncoding, "Enc: Encoder timed out waiting to enter ENCODING state.\n")) return 1;
  SleepMicroSec(500000);
  return EncCmdRegChk() ? 1 : 0;
}

std::int32_t EncStop(void) {
  if (EncCmdRegChk()) return 1;
  if (EncPrintState() != kEncoding) {
    std::printf("Enc: Encoder not in ENCODING state.  STOP is not valid command.\n");
    return 1;
  }
  std::printf("Enc: Proceed to issue STOP command.\n");
  EncSPIWriteDirect(kEncCommand, kStandby);
  SleepMicroSec(100000);
  if (!EncWaitFor(kStandby, "Enc: Encoder timed out waiting to enter STANDBY state.\n")) return 1;
  return EncCmdRegChk() ? 1 : 0;
}

std::int32_t InitEnc(void) {
  std::printf("PVR NIM: Initializing A/V Encoder IC\n");
  SetupSPIIF();
  EncSPIMasterInit();
  EncSPIWriteDirect(kEncBootControl, 1);
  EncSPIWriteDirect(kEncBootControl, 2);
  EncLoadUcode();
  EncSPIWriteDirect(kEncBootControl, 0);
  SleepMicroSec(100000);
  if (EncCmdRegChk()) return 1;
  std::printf("Enc: Proceed to enter STANDBY state.\n");
  EncSPIWriteDirect(kEncCommand, kStandby);
  SleepMicroSec(100000);
  if (EncPrintState() != kStandby) {
    std::printf("Enc: Encoder didn't enter STANDBY State.\n");
    return 1;
  }
  const RegValue config[] = {{3, 0x83}, {4, 0x24}, {5, encBitRate}, {7, 0x80},
                             {8, 0x12}, {9, 0x0F}, {10, 0x51},      {11, 0x0B}};
  for (const RegValue& r : config) EncSPIWriteDirect(r.reg, r.value);
  std::printf("Enc: Encoder ready for START command\n\n");
  return EncStart();
}

std::int32_t EncRegDump(void) {
  std::printf("Enc: EncRegDump\n");
  for (std::uint32_t reg = 0; reg < kEncRegisters; ++reg) DumpRegister(reg, EncReadByte(reg));
  return std::printf("\n");
}

// --- Checks and overwrites ---------------------------------------------------

std::int32_t CheckTunerFE(void) {
  std::printf("\n");
  std::printf("CheckTunerFE\n");
  std::printf("------------\n");
  std::printf("TunerFE, Status:  %2x (want 8'bxx11xxxx)\n", ReadFrontEndStatus());
  std::printf("TunerFE, Writes Not Tested\n");
  return std::printf("------------\n\n");
}

std::int32_t CheckTunerVSB(void) {
  std::printf("\n");
  std::printf("CheckTunerVSB\n");
  std::printf("-------------\n");
  std::uint8_t original = ReadByte(kDemodulator, 0);
  std::printf("TunerVSB:  %2x (want 0x59 on powerup)\n\n", original);
  WriteReg(kDemodulator, 0, 0xAB);
  std::printf("TunerVSB:  Wrote 0xab\n");
  std::printf("TunerVSB:  %2x (want 0xab)\n", ReadByte(kDemodulator, 0));
  WriteReg(kDemodulator, 0, original);
  std::printf("TunerVSB:  Wrote back original value\n");
  std::printf("TunerVSB:  %2x\n", ReadByte(kDemodulator, 0));
  return std::printf("-------------\n\n");
}

std::int32_t CheckAudioIF(void) {
  std::printf("\n");
  std::printf("CheckAudioIF\n");
  std::printf("------------\n");
  std::uint8_t id[2] = {0, 0};
  i2cRead(kAudioRegisters, 1, kAudioIdentity, id, 2);
  std::printf("AudioIF, ID:    %x%x (want 3748)\n\n", id[0], id[1]);
  std::printf("AudioIF, Read  =  %2x (80 indicates reset occured)\n", ReadAudioControl());
  WriteAudio(kAudioControl, 0, 0x80, 0x00);
  std::printf("AudioIF, Write    80 (soft reset)\n");
  std::printf("AudioIF, Read  =  %2x (want 80)\n\n", ReadAudioControl());
  WriteAudio(kAudioControl, 0, 0x00, 0x00);
  std::printf("AudioIF, Write    00 (soft reset release)\n");
  std::printf("AudioIF, Read  =  %2x (want 0)\n", ReadAudioControl());
  return std::printf("------------\n\n");
}

std::int32_t CheckVideoDec(void) {
  std::printf("\n");
  std::printf("CheckVideoDec\n");
  std::printf("-------------\n");
  std::printf("VideoDec, ID:      %2x\n\n", ReadByte(kVideoDecoder, kVideoId));
  std::uint8_t original = ReadByte(kVideoDecoder, kVideoInput);
  std::printf("VideoDec, Read  =  %2x (original value)\n\n", original);
  WriteReg(kVideoDecoder, kVideoInput, 0x12);
  std::printf("VideoDec, Write    12\n");
  std::printf("VideoDec, Read  =  %2x (want 12)\n\n", ReadByte(kVideoDecoder, kVideoInput));
  WriteReg(kVideoDecoder, kVideoInput, original);
  std::printf("VideoDec, Write back orignal value\n");
  std::printf("VideoDec, Read  =  %2x (original value)\n", ReadByte(kVideoDecoder, kVideoInput));
  return std::printf("-------------\n\n");
}

std::int32_t CheckEnc(void) {
  SetupSPIIF();
  EncSPIMasterInit();
  std::uint8_t original = EncReadByte(kEncScratch);
  std::printf("Enc: read %x (original value)\n", original);
  std::printf("Enc: writing %x\n", 0xAE);
  EncSPIWriteDirect(kEncScratch, 0xAE);
  std::printf("Enc: read back %x (want 0xae)\n", EncReadByte(kEncScratch));
  std::printf("Enc: writing original value\n");
  EncSPIWriteDirect(kEncScratch, original);
  return std::printf("Enc: read %x (want original value)\n", EncReadByte(kEncScratch));
}

std::int32_t TrashTunerFE(void) {
  std::uint8_t zeros[4] = {0, 0, 0, 0};
  return i2cWrite(kFrontEnd, 0, 0, zeros, 4);
}

std::int32_t TrashTunerVSB(void) {
  std::printf("\n");
  std::printf("TrashTunerVSB\n");
  std::printf("-------------\n");
  for (const RegValue& r : kVsbProgram) WriteReg(kDemodulator, r.reg, 0);
  return std::printf("---------------\n\n");
}

void loopTrash(std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    TrashTunerVSB();
    TrashTunerFE();
    TrashVideoDec();
    TrashAudioIF();
  }
}

}  // extern "C"
