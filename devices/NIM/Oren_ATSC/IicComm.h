// Lowest layer of the tuner-module driver: the I2C messages to the ATSC
// demodulator (writes at 0x2A, reads at 0x2B) and the DTT7600 tuner (0xC2),
// the demodulator's registers and the DSP image download. Results are the
// driver's own small numbers, 0 for success; nothing keeps state between
// calls.
#pragma once

#include <cstdint>

// Demodulator sub-addresses.
inline constexpr std::uint8_t kOrenHostControl = 0x00;
inline constexpr std::uint8_t kOrenModeByte = 0x02;
inline constexpr std::uint8_t kOrenRegisterIndex = 0x04;
inline constexpr std::uint8_t kOrenReceiveBase = 0x10;
inline constexpr std::uint8_t kOrenDataImage = 0x7D;
inline constexpr std::uint8_t kOrenCodeImage = 0x7E;
inline constexpr std::uint8_t kOrenRunFlag = 0x7F;

inline constexpr std::uint8_t kOrenDemodulator = 0x2A;
inline constexpr std::uint8_t kOrenDemodulatorRead = 0x2B;
inline constexpr std::uint8_t kOrenTuner = 0xC2;

// Sends message[0] as the sub-address and the rest as data (demodulator),
// or the whole message (tuner). 0, or the negated i2cWrite result; any
// other address (or an empty message) sends nothing and gives 0.
int IicTransmit(unsigned char address, const unsigned char* message, unsigned count);
// The word the demodulator answers with, low byte first on the wire.
unsigned ReceiveWordOfData(std::uint32_t* status);
// 2: no memory for the message.
int SendToAddress(unsigned char subaddress, const unsigned char* data, unsigned count);
// Receive register index (0 to 7). 3: no data; 1: index out of range.
int SendToReceive(unsigned index, const unsigned char* data, unsigned count);
// [0x04, index] and, when that went, [0x00, control].
int SendHostControl(unsigned char control, unsigned char index);
// Status 1: register 32 or more; 2: the request failed; 3: the read failed.
unsigned ReceiveTransmitRegisterValue(unsigned reg, std::uint32_t* status);
// Register 1 to 7 (low 8 bits count). Status 4: out of range; 3: the read failed.
unsigned ReadHostRegisterValue(unsigned reg, std::uint32_t* status);
// One image to sub-address `target`, each word of `width` bytes (1, 2 or 4)
// byte-reversed on the way out, in a single write.
int SendCodeOrData(unsigned char target, const unsigned char* image, unsigned count, unsigned width);
int SendRunFlag();
