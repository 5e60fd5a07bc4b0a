// The DTT7600's tuning bytes and their transfer.
#include "DTT7600Tuner.h"

#include "IicComm.h"

namespace {

constexpr double kIntermediateFrequency = 44.0;
constexpr double kDividerStepsPerMHz = 16.0;  // 62.5 kHz, whatever step the control byte says
constexpr unsigned char kAuxiliaryControl = 0x9E;

struct StepCode {
  double step;
  unsigned char bits;  // control byte bits 2 and 1
};
constexpr StepCode kSteps[] = {{50.0, 0x0}, {31.25, 0x2}, {166.7, 0x4}, {62.5, 0x6}};

struct AgcCode {
  int agc;
  unsigned char code;  // auxiliary byte bits 6 to 4
};
constexpr AgcCode kAgcCodes[] = {{106, 0}, {103, 1}, {100, 2}, {97, 3}, {94, 4}, {91, 5}};

}  // namespace

double TunerDTT7600ATSCGetFrequency(int channel) {
  constexpr double kLowVhf[] = {57, 63, 69, 79, 85};
  if (channel >= 2 && channel <= 6) return kLowVhf[channel - 2];
  if (channel >= 7 && channel <= 13) return 177.0 + 6.0 * (channel - 7);
  if (channel >= 14 && channel <= 69) return 473.0 + 6.0 * (channel - 14);
  return -1.0;
}

int TunerDTT7600ATSCSetRFFreq(double frequency, int bandFlag, unsigned char& bandSwitch) {
  unsigned char band;
  if (frequency >= 54.0 && frequency <= 162.0)
    band = 0x1;
  else if (frequency >= 162.0 && frequency <= 455.0)
    band = 0x2;
  else if (frequency >= 455.0 && frequency <= 866.0)
    band = 0x4;
  else
    return 0;
  bandSwitch = static_cast<unsigned char>((bandSwitch & ~0x0F) | band | (bandFlag == 0 ? 0x8 : 0));
  return 1;
}

int TunerDTT7600ATSCSetN(double frequency, unsigned char& divider1, unsigned char& divider2) {
  double n = (frequency + kIntermediateFrequency) * kDividerStepsPerMHz + 0.5;
  if (!(n >= 1.0 && n < 16383.0)) return 0;  // also keeps the conversion defined
  unsigned divider = static_cast<unsigned>(n);
  divider1 = static_cast<unsigned char>((divider >> 8) & 0x3F);
  divider2 = static_cast<unsigned char>(divider & 0xFF);
  return 1;
}

int TunerDTT7600ATSCSetCP(int chargePump, unsigned char& control) {
  if (chargePump == 60)
    control = static_cast<unsigned char>(control & ~0x40);
  else if (chargePump == 280)
    control = static_cast<unsigned char>(control | 0x40);
  else
    return 0;
  return 1;
}

int TunerDTT7600ATSCSetStepSize(double step, unsigned char& control) {
  for (const StepCode& s : kSteps) {
    if (step == s.step) {
      control = static_cast<unsigned char>((control & ~0x06) | s.bits);
      return 1;
    }
  }
  return 0;
}

int TunerDTT7600ATSCSetAGC(int agc, unsigned char& auxiliary) {
  for (const AgcCode& a : kAgcCodes) {
    if (agc == a.agc) {
      auxiliary = static_cast<unsigned char>((auxiliary & ~0x70) | (a.code << 4));
      return 1;
    }
  }
  return 0;
}

int TunerDTT7600ATSCSetATC(int timeConstant, unsigned char& auxiliary) {
  if (timeConstant == 50)
    auxiliary = static_cast<unsigned char>(auxiliary | 0x80);
  else if (timeConstant == 2)
    auxiliary = static_cast<unsigned char>(auxiliary & ~0x80);
  else
    return 0;
  return 1;
}

void InitsendBytes(unsigned char& divider1, unsigned char& divider2, unsigned char& control,
                   unsigned char& bandSwitch, unsigned char& auxiliary) {
  divider1 = 0;
  divider2 = 0;
  control = 0x88;
  bandSwitch = 0;
  auxiliary = 0;
}

bool TunerDTT7600ATSCBeforeSendBytes() { return SendHostControl(0x00, 0) == 0; }

bool TunerDTT7600ATSCAfterSendBytes() { return SendHostControl(0x80, 0) == 0; }

int TunerDTT7600ATSCSendControlData(unsigned char divider1, unsigned char divider2,
                                    unsigned char control, unsigned char bandSwitch,
                                    unsigned char auxiliary) {
  if (!TunerDTT7600ATSCBeforeSendBytes()) return 4;
  const unsigned char tuning[4] = {divider1, divider2, control, bandSwitch};
  if (IicTransmit(kOrenTuner, tuning, 4) != 0) return 3;
  const unsigned char agc[2] = {kAuxiliaryControl, auxiliary};
  if (IicTransmit(kOrenTuner, agc, 2) != 0) return 3;
  if (!TunerDTT7600ATSCAfterSendBytes()) return 5;
  return 0;
}

int TunerDTT7600ATSCSendFreq(double frequency, double step, int agc, int bandFlag, int chargePump,
                             int timeConstant) {
  unsigned char divider1, divider2, control, bandSwitch, auxiliary;
  InitsendBytes(divider1, divider2, control, bandSwitch, auxiliary);
  if (!TunerDTT7600ATSCSetRFFreq(frequency, bandFlag, bandSwitch)) return 6;
  if (!TunerDTT7600ATSCSetN(frequency, divider1, divider2)) return 2;
  if (!TunerDTT7600ATSCSetCP(chargePump, control)) return 9;
  if (!TunerDTT7600ATSCSetStepSize(step, control)) return 10;
  if (!TunerDTT7600ATSCSetAGC(agc, auxiliary)) return 11;
  if (!TunerDTT7600ATSCSetATC(timeConstant, auxiliary)) return 12;
  return TunerDTT7600ATSCSendControlData(divider1, divider2, control, bandSwitch, auxiliary);
}

int TunerDTT7600ATSCSendCnannel(int channel, double step, int agc, int bandFlag, int chargePump,
                                int timeConstant) {
  double frequency = TunerDTT7600ATSCGetFrequency(channel);
  if (frequency < 0) return 1;
  return TunerDTT7600ATSCSendFreq(frequency, step, agc, bandFlag, chargePump, timeConstant);
}

int TunerDTT7600ATSCSendPicCarrier(double pictureCarrier, double step, int agc, int bandFlag,
                                   int chargePump, int timeConstant) {
  return TunerDTT7600ATSCSendFreq(pictureCarrier + 1.75, step, agc, bandFlag, chargePump,
                                  timeConstant);
}
