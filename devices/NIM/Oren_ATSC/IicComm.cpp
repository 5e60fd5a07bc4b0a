// The demodulator's and tuner's I2C framing, register reads and the image
// download.
#include "IicComm.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "i2c_library.h"

namespace {

// Address words as the bus driver takes them; the demodulator's write form
// carries the driver's flag 0x4.
constexpr std::uint32_t kDemodulatorWriteWord = 0x42A;
constexpr std::uint32_t kDemodulatorReadWord = 0x2B;
constexpr std::uint32_t kTunerWord = 0xC2;

// Time for the DSP to place the asked word; it spins, it does not sleep.
constexpr std::uint32_t kAnswerSpins = 50000000;
void WaitForAnswer() {
  volatile std::uint32_t n = kAnswerSpins;
  while (n != 0) n = n - 1;
}

constexpr unsigned kTransmitRegisters = 32;

// Frees the message buffer on every path.
struct Buffer {
  explicit Buffer(std::size_t n) : bytes(static_cast<unsigned char*>(std::malloc(n))) {}
  ~Buffer() { std::free(bytes); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  unsigned char* bytes;
};

}  // namespace

int IicTransmit(unsigned char address, const unsigned char* message, unsigned count) {
  if (message == nullptr || count == 0) return 0;
  int rc;
  if (address == kOrenDemodulator)
    rc = i2cWrite(kDemodulatorWriteWord, 1, message[0], message + 1, count - 1);
  else if (address == kOrenTuner)
    rc = i2cWrite(kTunerWord, 0, message[0], message, count);
  else
    return 0;
  return rc == 0 ? 0 : -rc;
}

unsigned ReceiveWordOfData(std::uint32_t* status) {
  unsigned char word[2] = {0, 0};
  int rc = i2cRead(kDemodulatorReadWord, 0, 0, word, 2);
  if (rc != 0) {
    *status = static_cast<std::uint32_t>(-rc);
    return 0;
  }
  *status = 0;
  return static_cast<unsigned>(word[0] | (word[1] << 8));
}

int SendToAddress(unsigned char subaddress, const unsigned char* data, unsigned count) {
  if (count == UINT32_MAX) return 2;
  Buffer message(std::size_t{count} + 1);
  if (message.bytes == nullptr) return 2;
  message.bytes[0] = subaddress;
  if (count != 0) std::memcpy(message.bytes + 1, data, count);
  return IicTransmit(kOrenDemodulator, message.bytes, count + 1);
}

int SendToReceive(unsigned index, const unsigned char* data, unsigned count) {
  if (data == nullptr) return 3;
  if (index >= 8) return 1;
  return SendToAddress(static_cast<unsigned char>(kOrenReceiveBase + 2 * index), data, count);
}

int SendHostControl(unsigned char control, unsigned char index) {
  const unsigned char pick[2] = {kOrenRegisterIndex, index};
  int rc = IicTransmit(kOrenDemodulator, pick, 2);
  if (rc != 0) return rc;
  const unsigned char ask[2] = {kOrenHostControl, control};
  return IicTransmit(kOrenDemodulator, ask, 2);
}

namespace {

unsigned ReadAnswer(std::uint32_t* status) {
  WaitForAnswer();
  std::uint32_t readStatus = 0;
  unsigned value = ReceiveWordOfData(&readStatus);
  if (readStatus != 0) {
    *status = 3;
    return 0;
  }
  *status = 0;
  return value;
}

}  // namespace

unsigned ReceiveTransmitRegisterValue(unsigned reg, std::uint32_t* status) {
  if (reg >= kTransmitRegisters) {
    *status = 1;
    return 0;
  }
  if (SendHostControl(0x80, static_cast<unsigned char>(reg)) != 0) {
    *status = 2;
    return 0;
  }
  return ReadAnswer(status);
}

unsigned ReadHostRegisterValue(unsigned reg, std::uint32_t* status) {
  unsigned n = reg & 0xFF;
  if (n < 1 || n > 7) {
    *status = 4;
    return 0;
  }
  // A failed request shows in the read that follows.
  const unsigned char ask[2] = {kOrenHostControl, static_cast<unsigned char>(0x80 + (n << 4))};
  IicTransmit(kOrenDemodulator, ask, 2);
  return ReadAnswer(status);
}

int SendCodeOrData(unsigned char target, const unsigned char* image, unsigned count, unsigned width) {
  if (width != 4 && width != 2 && width != 1) return 30;
  if (image == nullptr) return 31;
  if (count == 0 && width == 4) return 8;
  if (count == 0 && width == 2) return 10;
  if (count == UINT32_MAX) return 11;
  Buffer message(std::size_t{count} + 1);
  if (message.bytes == nullptr) return 11;
  if (count % width != 0) return 30;
  unsigned char* words = message.bytes + 1;
  if (count != 0) std::memcpy(words, image, count);
  if (width != 1)
    for (unsigned i = 0; i < count; i += width) std::reverse(words + i, words + i + width);
  // The DSP is readied for the image; a failure shows in the download.
  const unsigned char prepare[2] = {kOrenHostControl, 0x01};
  const unsigned char go[2] = {kOrenHostControl, 0x00};
  IicTransmit(kOrenDemodulator, prepare, 2);
  IicTransmit(kOrenDemodulator, go, 2);
  message.bytes[0] = target;
  return IicTransmit(kOrenDemodulator, message.bytes, count + 1);
}

int SendRunFlag() {
  const unsigned char run[2] = {kOrenRunFlag, 0x01};
  return IicTransmit(kOrenDemodulator, run, 2);
}
