/*
 * Bit-bangs the flash's serial protocol and builds a full update on it: load the file, identify
 * the device, erase, program page by page, read back and compare. An instruction starts with
 * EPCS_Send_Command, which pulls chip select low, and lasts until EndInstruction raises it;
 * whatever is clocked in between belongs to that instruction. Take drives the lines and raises the
 * two enables, and Release gives them back as inputs. The pin levels carry over from call to call,
 * so the order of these steps matters. Each erase or write is followed by a fixed wait.
 */
#include "EPCS_flash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "gpio_library.h"
#include "halyard/board/epcs.h"
#include "os_task.h"

namespace {

using namespace halyard::board::epcs;

// GPIO lines of the flash.
constexpr std::uint32_t kClock = 30, kSelect = 5, kDataIn = 4, kDataOut = 32, kEnableA = 33,
                        kEnableB = 6;
constexpr std::uint32_t kOutput = 1, kInput = 0;

constexpr std::uint8_t kEpcs4Id = 0x12;
constexpr int kBusyPolls = 100000;
constexpr std::uint32_t kMinSectors = 4;  // the first 256 KB are always erased

void ClockPulse() {
  qv_SetGPIO(kClock);
  qv_ResetGPIO(kClock);
}

void BitOut(int bit) {
  if (bit) qv_SetGPIO(kDataIn);
  else qv_ResetGPIO(kDataIn);
  ClockPulse();
}

// Samples while the clock is high, then lowers it to complete the pulse. The level is reduced to 0
// or 1 because the callers shift it into its place in a byte.
int BitIn() {
  qv_SetGPIO(kClock);
  int level = qv_ReadGPIO(kDataOut);
  qv_ResetGPIO(kClock);
  return level != 0;
}

std::uint8_t ByteInMsbFirst() {
  std::uint8_t b = 0;
  for (int i = 7; i >= 0; --i) b |= static_cast<std::uint8_t>(BitIn() << i);
  return b;
}

// Counterpart of EPCS_Send_Data: image bytes go out and come back bit 0 first, so Verify can
// compare them directly. The ID and the status register are read most significant bit first
// instead.
std::uint8_t ByteInLsbFirst() {
  std::uint8_t b = 0;
  for (int i = 0; i < 8; ++i) b |= static_cast<std::uint8_t>(BitIn() << i);
  return b;
}

void EndInstruction() { qv_SetGPIO(kSelect); }

void SerialLineDirections() {
  qv_GPIOConfig(kDataIn, kOutput);
  qv_GPIOConfig(kSelect, kOutput);
  qv_GPIOConfig(kClock, kOutput);
  qv_GPIOConfig(kDataOut, kInput);
}

void HostLineDirections(std::uint32_t direction) {
  qv_GPIOConfig(kDataIn, direction);
  qv_GPIOConfig(kSelect, direction);
  qv_GPIOConfig(kClock, direction);
  qv_GPIOConfig(kEnableA, direction);
  qv_GPIOConfig(kEnableB, direction);
}

void AllDirections() {
  HostLineDirections(kOutput);
  qv_GPIOConfig(kDataOut, kInput);
}

void Hold() {
  qv_ResetGPIO(kSelect);
  qv_SetGPIO(kEnableB);
  qv_SetGPIO(kEnableA);
}

// Chip select is low on return. Callers therefore raise it with EndInstruction first, so that the
// next command begins with a falling edge.
void Take() {
  AllDirections();
  Hold();
}

// Lowers the enables while they are still outputs; once the directions change, the host no longer
// drives them.
void Release() {
  qv_ResetGPIO(kEnableB);
  qv_ResetGPIO(kEnableA);
  HostLineDirections(kInput);
}

// The flash clears its write-enable latch after a program or erase, so this is sent before each
// one. Chip select has to rise for the command to take effect.
void WriteEnable() {
  EPCS_Send_Command(kWriteEnable);
  EndInstruction();
}

// Sends 24 bits, high byte first: 0x012345 goes out as 0x01, 0x23, 0x45. Chip select stays low, so
// the bytes extend the command just sent.
void SendAddress(std::uint32_t address) {
  EPCS_Send_Command(static_cast<std::uint8_t>(address >> 16));
  EPCS_Send_Command(static_cast<std::uint8_t>(address >> 8));
  EPCS_Send_Command(static_cast<std::uint8_t>(address));
}

void WaitTicks(std::uint32_t ticks) { OS_Delay(ticks); }

// The whole image, or false for a file that cannot be used as one.
bool LoadImage(const char* name, std::vector<std::uint8_t>* image) {
  if (name == nullptr) return false;
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok && static_cast<std::uint64_t>(st.st_size) <= kEpcs4Size) {
    image->resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    // A read may return fewer bytes than asked for, so the loop resumes at done. Reaching the end
    // before the size fstat gave counts as a failure.
    while (ok && done < image->size()) {
      ssize_t n = ::read(fd, image->data() + done, image->size() - done);
      if (n <= 0) ok = false;
      else done += static_cast<std::size_t>(n);
    }
  } else if (ok) {
    image->resize(kEpcs4Size + 1);  // tells the caller it is too large
  }
  ::close(fd);
  return ok;
}

// Takes the flash and checks the device; false (with its line) otherwise.
bool Detect(bool write_enable_around) {
  // The sector path takes the lines here; the bulk path needs only Hold, because Update has
  // already set the directions.
  if (write_enable_around) {
    Take();
    EndInstruction();
    WriteEnable();
  } else {
    Hold();
  }
  std::uint8_t id = EPCS_Check_Silicon_ID();
  if (id != kEpcs4Id) {
    std::printf("No EPCS4 Device detected => ID = 0x%x.\n", id);
    return false;
  }
  std::printf("EPCS4 Device detected.\n");
  if (write_enable_around) {
    EndInstruction();
    WriteEnable();
  }
  return true;
}

void ProgramPages(const std::vector<std::uint8_t>& image) {
  const std::uint32_t size = static_cast<std::uint32_t>(image.size());
  for (std::uint32_t a = 0; a <= size; a += kPageSize) {
    EndInstruction();
    WriteEnable();
    EPCS_Send_Command(kWriteBytes);
    SendAddress(a);
    // A full page is always sent. Past the end of the image it is filled with 0xFF, the erased
    // state, which programming leaves unchanged: with 256-byte pages, a 300-byte image puts 44
    // bytes and 212 fillers in its second page.
    for (std::uint32_t i = 0; i < kPageSize; ++i)
      EPCS_Send_Data(a + i < size ? image[a + i] : 0xFF);
    EndInstruction();
    WaitTicks(OS_GetTicksPerSecond() / 50);
    if (a % 1024 == 0)
      std::printf("%d/%d KBytes done.\n", static_cast<int>(a / 1024), static_cast<int>(size / 1024));
  }
}

// Reads the image's bytes back; the address of the first difference, or -1.
std::int64_t Verify(const std::vector<std::uint8_t>& image) {
  if (image.empty()) return -1;
  EndInstruction();
  // One read instruction covers the whole image, since the flash advances the address itself while
  // it is clocked.
  EPCS_Send_Command(kReadBytes);
  SendAddress(0);
  std::int64_t bad = -1;
  for (std::size_t i = 0; i < image.size(); ++i) {
    if (ByteInLsbFirst() != image[i]) {
      bad = static_cast<std::int64_t>(i);
      break;
    }
  }
  EndInstruction();
  return bad;
}

enum class Erase { kSectors, kBulk };

// True when the image was written and read back unchanged.
bool Update(const char* FileName, Erase erase) {
  AllDirections();
  std::vector<std::uint8_t> image;
  if (!LoadImage(FileName, &image)) {
    std::printf("Bad File Name.\n");
    return false;
  }
  if (image.size() > kEpcs4Size) {
    std::printf("File larger than the EPCS4 (%u bytes).\n", kEpcs4Size);
    return false;
  }
  if (!Detect(erase == Erase::kSectors)) return false;
  if (erase == Erase::kSectors) {
    // Rounds up to whole sectors: with 64 KB sectors, 300000 bytes need 5, while a 10000-byte
    // image needs 1 and is raised to kMinSectors.
    std::uint32_t sectors = static_cast<std::uint32_t>((image.size() + kSectorSize - 1) / kSectorSize);
    if (sectors < kMinSectors) sectors = kMinSectors;
    for (std::uint32_t s = 0; s < sectors; ++s) {
      EPCS_Erase_Sector(s);
      std::printf("EPCS4 Sector %u erased\n", s);
    }
    // EPCS_Erase_Sector ends with Release, so the lines must be taken again before programming.
    Take();
  } else {
    WriteEnable();
    EPCS_Send_Command(kEraseBulk);
    EndInstruction();
    // Ten seconds for the whole device, against four for each sector in EPCS_Erase_Sector.
    WaitTicks(OS_GetTicksPerSecond() * 10);
    std::printf("EPCS4 Erased.\n");
  }
  ProgramPages(image);
  std::int64_t bad = Verify(image);
  qv_ResetGPIO(kEnableB);
  if (bad < 0) std::printf("EPCS4 Flashed.\n");
  else std::printf("EPCS4 Verify failed at 0x%x.\n", static_cast<unsigned>(bad));
  qv_ResetGPIO(kEnableA);
  HostLineDirections(kInput);
  return bad < 0;
}

}  // namespace

extern "C" {

void EPCS_Send_Command(std::uint8_t command) {
  qv_ResetGPIO(kClock);
  // For address and status bytes chip select is already low, so this leaves the running
  // instruction open.
  qv_ResetGPIO(kSelect);
  for (int i = 7; i >= 0; --i) BitOut((command >> i) & 1);
}

void EPCS_Send_Data(std::uint8_t command) {
  qv_ResetGPIO(kClock);
  for (int i = 0; i < 8; ++i) BitOut((command >> i) & 1);
}

std::uint8_t EPCS_Check_Silicon_ID(void) {
  SerialLineDirections();
  EPCS_Send_Command(kReadId);
  // Three dummy bytes come between the command and the ID; their 24 clocks are spent without
  // sampling.
  for (int i = 0; i < 24; ++i) ClockPulse();
  std::uint8_t id = ByteInMsbFirst();
  EndInstruction();
  return id;
}

void EPCS_Erase_Sector(std::uint32_t sector) {
  Take();
  EndInstruction();
  WriteEnable();
  EPCS_Send_Command(kEraseSector);
  SendAddress(sector * kSectorSize);
  EndInstruction();
  WaitTicks(OS_GetTicksPerSecond() * 4);
  Release();
}

int Update_FPGA_Flash(const char* FileName) { return Update(FileName, Erase::kSectors) ? 0 : -1; }
int Update_FPGA_Flash_Bulk(const char* FileName) { return Update(FileName, Erase::kBulk) ? 0 : -1; }

// Keeps a single read-status instruction open and clocks out status bytes until the busy bit
// clears. The enable lines are left as they are, so the caller must already hold the flash.
void EPCS_Check_Status_Reg(void) {
  SerialLineDirections();
  EPCS_Send_Command(kReadStatus);
  // Bounded, so a data line stuck high cannot hang the caller.
  for (int n = 0; n < kBusyPolls && (ByteInMsbFirst() & kStatusBusy); ++n) {
  }
  EndInstruction();
}

std::uint8_t EPCS_Read_Status_Reg(void) {
  SerialLineDirections();
  EPCS_Send_Command(kReadStatus);
  std::uint8_t status = ByteInMsbFirst();
  EndInstruction();
  return status;
}

// Expects the flash to be held already, as it does not touch the enables. The new value gets 20 ms
// to settle before writing is disabled again.
void EPCS_Write_Status_Reg(std::uint8_t status) {
  WriteEnable();
  SerialLineDirections();
  EPCS_Send_Command(kWriteStatus);
  EPCS_Send_Command(status);
  EndInstruction();
  WaitTicks(OS_GetTicksPerSecond() / 50);
  EPCS_Send_Command(kWriteDisable);
  EndInstruction();
  WaitTicks(OS_GetTicksPerSecond() / 50);
}

std::uint8_t Read_Flash_Byte(std::uint32_t address) {
  Take();
  EndInstruction();
  EPCS_Send_Command(kReadBytes);
  SendAddress(address);
  std::uint8_t b = ByteInLsbFirst();
  EndInstruction();
  Release();
  return b;
}

// Programs without erasing. Programming can only turn 1 bits into 0, so the byte reads back as
// given only where the location was erased.
void Write_Flash_Byte(std::uint32_t address, std::uint8_t data) {
  Take();
  EndInstruction();
  WriteEnable();
  EPCS_Send_Command(kWriteBytes);
  SendAddress(address);
  EPCS_Send_Data(data);
  EndInstruction();
  WaitTicks(OS_GetTicksPerSecond() / 50);
  Release();
}

}  // extern "C"
