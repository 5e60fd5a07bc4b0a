// The tuner-module driver's entry points: DSP image download and start,
// tuning, the demodulator's receive mode, lock and signal quality. Results
// are the driver's own small numbers (0 for success); the status words
// are 0 on success.
#pragma once

#include <cstdint>

// kind 0: data image (sub-address 0x7D, 16-bit words), 1: code image (0x7E,
// 32-bit words). 21: no image; 22: no such kind; 26: the download failed.
int SendCascadeCodeOrData(const unsigned char* image, unsigned kind, unsigned length);
// 20: the run flag could not be written.
int SendCascadeRunFlag();

// The player's start-up download of dataOrenAdsp and codeOrenAdsp: data
// image, host register 3, code image, host register 3, run flag. Prints
// what failed and returns its result (26 or 20), else 0.
int InitTuner();

// kind 0: value points to the channel byte; 1: to the RF centre frequency,
// 2: to the picture-carrier frequency (doubles in MHz). step, agc,
// chargePump and timeConstant are indexes into their lists. 9 to 13: an
// argument out of range; 14 no such channel, 15 divider out of range, 16 an
// I2C write failed, 17 outside every band, 19 anything else.
int SetTunerDTT7600ATSC(unsigned kind, const void* value, unsigned step, unsigned agc, int bandFlag,
                        unsigned chargePump, unsigned timeConstant);

// mode 0 to 3, flags 0 or 1: 4 to 7 for a value out of range, 8 for first
// set with mode 0 or 3, else the write's result.
int ChannelChange(unsigned mode, unsigned first, unsigned second, unsigned third, unsigned fourth);
// 1 locked, 0 not, -1 (status 2) when the register could not be read.
int IsLocked(std::uint32_t* status);
// Signal-to-noise ratio in dB, mode 0 or 1. Status 1: bad mode; 2: a read
// failed; 3: the demodulator reported 0.
double GetSnr(unsigned mode, std::uint32_t* status);
// Packet error rate. Status 2: the read failed.
double GetPer(std::uint32_t* status);
