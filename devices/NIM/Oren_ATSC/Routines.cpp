// The tuner-module driver's entry points on the demodulator and tuner.
#include "Routines.h"

#include <cmath>
#include <cstdio>

#include "DTT7600Tuner.h"
#include "IicComm.h"
#include "OrenAdsp.h"

int SendCascadeCodeOrData(const unsigned char* image, unsigned kind, unsigned length) {
  if (image == nullptr) return 21;
  if (kind >= 2) return 22;
  int rc = kind == 0 ? SendCodeOrData(kOrenDataImage, image, length, 2)
                     : SendCodeOrData(kOrenCodeImage, image, length, 4);
  return rc == 0 ? 0 : 26;
}

int SendCascadeRunFlag() { return SendRunFlag() == 0 ? 0 : 20; }

int InitTuner() {
  std::uint32_t status = 0;
  int rc = SendCascadeCodeOrData(dataOrenAdsp, 0, dataOrenAdspSize);
  if (rc != 0) {
    std::printf("Can not Load DSP Data \n");
    return rc;
  }
  ReadHostRegisterValue(3, &status);
  rc = SendCascadeCodeOrData(codeOrenAdsp, 1, codeOrenAdspSize);
  if (rc != 0) {
    std::printf("Can not Load DSP Code Data \n");
    return rc;
  }
  ReadHostRegisterValue(3, &status);
  rc = SendCascadeRunFlag();
  if (rc != 0) {
    std::printf("Can not Start the DSP \n");
    return rc;
  }
  return 0;
}

namespace {

constexpr double kStepSizes[] = {31.25, 50.0, 62.5, 166.7};
constexpr int kAgcTakeOvers[] = {91, 94, 97, 100, 103, 106};
constexpr int kChargePumps[] = {60, 280};
constexpr int kTimeConstants[] = {50, 2};

template <typename T, std::size_t N>
constexpr std::size_t Count(const T (&)[N]) {
  return N;
}

int MapTuningResult(int rc) {
  switch (rc) {
    case 0:
      return 0;
    case 1:
      return 14;
    case 2:
      return 15;
    case 3:
    case 4:
    case 5:
      return 16;
    case 6:
      return 17;
    default:
      return 19;
  }
}

}  // namespace

int SetTunerDTT7600ATSC(unsigned kind, const void* value, unsigned step, unsigned agc, int bandFlag,
                        unsigned chargePump, unsigned timeConstant) {
  if (step >= Count(kStepSizes)) return 9;
  if (agc >= Count(kAgcTakeOvers)) return 10;
  if (chargePump >= Count(kChargePumps)) return 11;
  if (timeConstant >= Count(kTimeConstants)) return 12;
  if (kind > 2 || value == nullptr) return 13;
  double s = kStepSizes[step];
  int a = kAgcTakeOvers[agc], cp = kChargePumps[chargePump], tc = kTimeConstants[timeConstant];
  int rc;
  if (kind == 0)
    rc = TunerDTT7600ATSCSendCnannel(*static_cast<const unsigned char*>(value), s, a, bandFlag, cp, tc);
  else if (kind == 1)
    rc = TunerDTT7600ATSCSendFreq(*static_cast<const double*>(value), s, a, bandFlag, cp, tc);
  else
    rc = TunerDTT7600ATSCSendPicCarrier(*static_cast<const double*>(value), s, a, bandFlag, cp, tc);
  return MapTuningResult(rc);
}

int ChannelChange(unsigned mode, unsigned first, unsigned second, unsigned third, unsigned fourth) {
  if (mode >= 4) return 4;
  if (second >= 2) return 5;
  if (third >= 2) return 6;
  if (fourth >= 2) return 7;
  if (first == 1 && (mode == 0 || mode == 3)) return 8;
  if (mode == 1 || mode == 2) {
    const unsigned char reg6[2] = {static_cast<unsigned char>(third == 1 ? 0x01 : 0x00), 0x06};
    int rc = SendToReceive(6, reg6, 2);
    if (rc != 0) return rc;
  }
  constexpr unsigned char kModeAdd[] = {0x00, 0x01, 0x02, 0x07};
  unsigned char modeByte = (mode == 1 || mode == 2) && first == 1 ? 0xC0 : 0x80;
  modeByte = static_cast<unsigned char>(modeByte + kModeAdd[mode]);
  return SendToAddress(kOrenModeByte, &modeByte, 1);
}

int IsLocked(std::uint32_t* status) {
  std::uint32_t readStatus = 0;
  unsigned r0 = ReceiveTransmitRegisterValue(0, &readStatus);
  if (readStatus != 0) {
    *status = 2;
    return -1;
  }
  *status = 0;
  return (r0 & 0x100) != 0 ? 1 : 0;
}

double GetSnr(unsigned mode, std::uint32_t* status) {
  if (mode >= 2) {
    *status = 1;
    return 0.0;
  }
  std::uint32_t readStatus = 0;
  unsigned r0 = ReceiveTransmitRegisterValue(0, &readStatus);
  if (readStatus != 0) {
    *status = 2;
    return 0.0;
  }
  double k = (r0 & 0xFF) == 6 ? 0.328125 : 0.33203125;
  double offset = mode == 1 && (r0 & 0x1000) != 0 ? 3.0 : 0.0;
  unsigned w = ReceiveTransmitRegisterValue(mode == 0 ? 3 : 2, &readStatus);
  if (readStatus != 0) {
    *status = 2;
    return 0.0;
  }
  if (w == 0) {
    *status = 3;
    return 0.0;
  }
  *status = 0;
  double ratio = w / 65535.0;
  return 10.0 * std::log10(k / (1.570796326 * ratio * ratio)) - offset;
}

double GetPer(std::uint32_t* status) {
  std::uint32_t readStatus = 0;
  unsigned r1 = ReceiveTransmitRegisterValue(1, &readStatus);
  if (readStatus != 0) {
    *status = 2;
    return 0.0;
  }
  *status = 0;
  return (r1 & 0xFF) / 12935.0;
}
