// The DTT7600 PLL tuner (44 MHz IF): five bytes (two divider bytes, control,
// band switch, auxiliary) computed from a channel or a frequency and sent
// through the demodulator. Frequencies in MHz, step sizes in kHz. The send
// functions give 0, 1 (no such channel), 2 (divider out of range), 3 (a
// tuner write failed), 4 and 5 (the demodulator's host control before or
// after failed), 6 (outside every band), 9 to 12 (a setting not in its list).
#pragma once

// Centre frequency of channels 2 to 69, -1.0 for any other.
double TunerDTT7600ATSCGetFrequency(int channel);

// Setters: 1 when the value was taken and its bits changed, 0 when not.
int TunerDTT7600ATSCSetRFFreq(double frequency, int bandFlag, unsigned char& bandSwitch);
int TunerDTT7600ATSCSetN(double frequency, unsigned char& divider1, unsigned char& divider2);
int TunerDTT7600ATSCSetCP(int chargePump, unsigned char& control);
int TunerDTT7600ATSCSetStepSize(double step, unsigned char& control);
int TunerDTT7600ATSCSetAGC(int agc, unsigned char& auxiliary);
int TunerDTT7600ATSCSetATC(int timeConstant, unsigned char& auxiliary);

void InitsendBytes(unsigned char& divider1, unsigned char& divider2, unsigned char& control,
                   unsigned char& bandSwitch, unsigned char& auxiliary);
bool TunerDTT7600ATSCBeforeSendBytes();
bool TunerDTT7600ATSCAfterSendBytes();
int TunerDTT7600ATSCSendControlData(unsigned char divider1, unsigned char divider2,
                                    unsigned char control, unsigned char bandSwitch,
                                    unsigned char auxiliary);

int TunerDTT7600ATSCSendFreq(double frequency, double step, int agc, int bandFlag, int chargePump,
                             int timeConstant);
int TunerDTT7600ATSCSendCnannel(int channel, double step, int agc, int bandFlag, int chargePump,
                                int timeConstant);
// Tunes to pictureCarrier + 1.75 MHz.
int TunerDTT7600ATSCSendPicCarrier(double pictureCarrier, double step, int agc, int bandFlag,
                                   int chargePump, int timeConstant);
