// The configuration read at start-up and from the menus: reading the
// settings files, deciding whether they can be used, the monitor-setup
// screen when they cannot, saving the choice, and bringing up the displays.
#include "saveconfiguration.h"

#include <cstdio>

#include "display_unit.h"
#include "monitor_setup.h"

extern "C" {
std::uint32_t RVPDebug = 0;
}

namespace {

using namespace pavane::setup;

constexpr std::uint32_t kDefaultAux = showAuxVideoAndGraphicsWide;
constexpr std::uint32_t kDefaultBackground = 0x108080;
constexpr std::uint32_t kDefaultAspect = 1;  // letterbox
constexpr std::uint32_t kFirstInput = 1, kLastInput = 12;

// Set once the first call has read the files. On later calls runScreen keeps its initial true, so
// those calls go straight to the probe.
std::uint8_t readInitialized = 0;

// The configuration being put together; handed out only at the end.
struct Config {
  // The display, timing and audio pointers are borrowed. After a read they point at records the
  // settings reader owns and frees on its next read; after a confirmed choice the display is a
  // standard description.
  QVVideoDisplay* display = nullptr;
  DetailedVideoTiming* timing = nullptr;
  std::uint32_t force = 0;
  std::uint32_t aux = kDefaultAux;
  std::uint32_t background = kDefaultBackground;
  std::uint32_t aspect = kDefaultAspect;
  std::uint32_t table[kInputTableWords] = {1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  DOLBYAC3Param* ac3 = nullptr;
  AACParam* aac = nullptr;
  MPEGParam* mpg = nullptr;
  PROLOGICParams* pl = nullptr;
  BASSParams* bass = nullptr;
  std::uint32_t startInput = kFirstInput;
};

void PrintIfFailed(const char* format, ErrCode r) {
  if (r != noError) std::printf(format, ErrorString(r));
}

// The start input from the stored number, and the input table brought in line.
void ChooseStartInput(Config& c, std::uint32_t* table, bool* usable) {
  // Word 0 of the table is the number of the current input, and words 1 to 12 belong to the inputs
  // of those numbers. A non-zero word 2 rules out input 4, and a table that has 4 as its current
  // input then makes the settings unusable.
  if (table[2] != 0) {
    table[4] = 0;
    if (table[0] == 4) {
      table[0] = 0;
      *usable = false;
    }
  }
  // A stored number outside 1 to 12 falls back to input 1.
  std::uint32_t chosen = (c.startInput >= kFirstInput && c.startInput <= kLastInput) ? c.startInput : kFirstInput;
  // Inputs 3 and 4 are not used to start with; input 1 takes their place and word 4 is cleared.
  if (chosen == 3 || chosen == 4) {
    chosen = kFirstInput;
    table[4] = 0;
    if (table[0] == 4) table[0] = 0;
  }
  // The input being left gets its word set to 1. With word 0 at 5 and a stored input of 7, word 5
  // becomes 1 and word 0 becomes 7. The upper bound keeps a bad word 0 from indexing past the
  // table.
  if (table[0] != 0 && table[0] != chosen && table[0] <= kLastInput) table[table[0]] = 1;
  table[0] = chosen;
  c.startInput = chosen;
}

// After EXIT on the screen: the saved configuration, when it is complete.
bool ReadPreviousSettings(Config& c) {
  ReadRVPVarnholt(&g_vrn_settings);
  ErrCode d = ReadRVPDisplayFile(&c.display, &c.timing, &c.force, &c.aux, &c.background, &c.aspect, c.table);
  // The audio reader frees its earlier records before it makes new ones and leaves its
  // out-parameters alone when memory runs out, so the old pointers must be dropped first.
  c.ac3 = nullptr;
  c.aac = nullptr;
  c.mpg = nullptr;
  c.pl = nullptr;
  c.bass = nullptr;
  ErrCode a = ReadRVPAudioSelFile(&c.ac3, &c.aac, &c.mpg, &c.pl, &c.bass);
  ErrCode i = ReadRVPInputFile(&c.startInput);
  // A null timing is refused here even if output may equal input. After a failure the display and
  // timing in c may point at freed records; the caller must replace both from a confirmed choice
  // or hand out nothing.
  return d < generalError && a < generalError && i < generalError && c.timing != nullptr && d == noError;
}

}  // namespace

extern "C" {

ErrCode ReadRVPConfiguration(QVVideoDisplay** display, DetailedVideoTiming** timing, std::uint32_t* force,
                             std::uint32_t* aux, std::uint32_t* background, std::uint32_t* aspect,
                             std::int8_t allowOutputEqualsInput, std::uint32_t* inputTable, AACParam** aac,
                             DOLBYAC3Param** ac3, MPEGParam** mpg, PROLOGICParams** pl, BASSParams** bass,
                             std::uint32_t* frequencyStandard, std::uint32_t* band, std::uint32_t* startInput) {
  Config c;
  ErrCode result = noError;
  bool runScreen = true;

  if (!readInitialized) {
    ReadRVPVarnholt(&g_vrn_settings);
    ErrCode displayRead =
        ReadRVPDisplayFile(&c.display, &c.timing, &c.force, &c.aux, &c.background, &c.aspect, c.table);
    if (inputTable != nullptr) {
      for (int i = 0; i < kInputTableWords - 1; ++i) inputTable[i] &= 0xFF;
    }
    ErrCode audioRead = ReadRVPAudioSelFile(&c.ac3, &c.aac, &c.mpg, &c.pl, &c.bass);
    ErrCode inputRead = ReadRVPInputFile(&c.startInput);
    // A failed audio or input read counts only if the caller asked for that part, so a caller that
    // wants just the display is not sent to the screen for it.
    bool audioAsked = ac3 != nullptr || aac != nullptr || mpg != nullptr || pl != nullptr || bass != nullptr;
    bool usable = displayRead == noError && (!audioAsked || audioRead == noError) &&
                  (inputTable == nullptr || inputRead == noError) &&
                  (c.timing != nullptr || allowOutputEqualsInput);
    if (inputTable != nullptr) ChooseStartInput(c, inputTable, &usable);
    readInitialized = 1;
    // Usable files are still passed over when GUIDE was seen at boot.
    runScreen = !usable || deleteSettings;
  }

  if (runScreen) {
    Choice probe{c.display, c.timing, c.force, c.aux};
    bool stopped = !MonitorProbe(&probe, c.background, c.aux);
    while (!stopped) {
      // The probe runs once, and every round of the levels starts from a fresh copy of its result,
      // so choices left behind by EXIT do not carry over.
      Choice choice = probe;
      // The levels may clear the local allowOutputEqualsInput, which later decides which timing is
      // handed out.
      SetupEnd end = RunSetupLevels(&choice, c.background, &allowOutputEqualsInput);
      stopped = end == SetupEnd::kStopped;
      if (end == SetupEnd::kConfirmed) {
        c.display = choice.display;
        c.timing = choice.timing;
        c.force = choice.force;
        c.aux = choice.aux;
        DeleteRVPConfigurationSettings();
        ErrCode r = WriteRVPDisplayFile(c.display, c.timing, c.force, c.aux, c.background, c.aspect, inputTable);
        PrintIfFailed("ReadRVPConfiguration:WriteRVPDisplayFile returned %s\n", r);
        // A failed save is lowered to generalWarning, so the choice is still applied. With a
        // timing present, the display set-up below replaces this result.
        ErrCode save = r == noError ? noError : generalWarning;
        r = WriteRVPAudioSelFile(c.ac3, c.aac, c.mpg, c.pl, c.bass);
        PrintIfFailed("ReadRVPConfiguration: WriteRVPAudioSelFile returned %s\n", r);
        if (r != noError) save = generalWarning;
        r = WriteRVPInputFile(c.startInput);
        PrintIfFailed("ReadRVPConfiguration: WriteRVPInputFile returned %s\n", r);
        if (r != noError) save = generalWarning;
        result = save;
        break;
      }
      // EXIT falls back on the saved configuration. If that is incomplete, there is nothing to
      // apply and the levels are shown again.
      if (stopped || ReadPreviousSettings(c)) break;
      if (RVPDebug) {
        std::printf("\n ReadRVPConfig: PANIC readPrevSettings returned error. Going back to getDisplay\n");
      }
    }
    if (stopped) {
      // Nothing chosen: the screen goes, nothing is saved or set up.
      bRemoteSelected = 1;
      ReleaseScreen();
      return userCancelError;
    }
  }

  // Apply and hand out.
  bRemoteSelected = 1;
  // The screen's pictures come off while the displays they sit on are still up; the set-up below
  // disables both displays.
  ReleaseScreen();
  if (c.timing != nullptr) {
    // The auxiliary display goes down before the main one and comes up after it, with the same
    // description and timing. An aux setting of 0 leaves it off.
    DisableAuxQVDisplay();
    DisableMainQVDisplay();
    result = InitializeMainQVDisplay(c.display, c.timing, c.background, static_cast<ForceColorSpace>(c.force), 1);
    if (result >= generalError) {
      std::printf("ReadRVPConfiguration: InitializeMainQVDisplay returned %s\n", ErrorString(result));
    }
    if (c.aux != 0) {
      result = InitializeAuxQVDisplay(c.display, c.timing, static_cast<AuxVideoSetting>(c.aux), 1);
      if (result >= generalError) {
        std::printf("ReadRVPConfiguration: InitializeAuxQVDisplay returned %s\n", ErrorString(result));
      }
    }
  } else {
    // No timing means that the output follows the input, so no fixed output is set up and both
    // displays stay disabled.
    DisableAuxQVDisplay();
    DisableMainQVDisplay();
  }

  if (display != nullptr) *display = c.display;
  // Once "Output=Input" was chosen the flag is 0 and the last previewed timing is handed out,
  // which is then null.
  if (timing != nullptr) *timing = allowOutputEqualsInput ? c.timing : GlobalTiming();
  if (force != nullptr) *force = c.force;
  if (background != nullptr) *background = c.background;
  if (aspect != nullptr) *aspect = c.aspect;
  if (aux != nullptr) *aux = c.aux;
  if (ac3 != nullptr) *ac3 = c.ac3;
  if (aac != nullptr) *aac = c.aac;
  if (mpg != nullptr) *mpg = c.mpg;
  if (pl != nullptr) *pl = c.pl;
  if (bass != nullptr) *bass = c.bass;
  if (frequencyStandard != nullptr) *frequencyStandard = 0;
  if (band != nullptr) *band = 0;
  if (startInput != nullptr) *startInput = c.startInput;
  return result;
}

ErrCode WriteRVPConfiguration(const QVVideoDisplay* display, const DetailedVideoTiming* timing,
                              std::uint32_t force, std::uint32_t aux, std::uint32_t background,
                              std::uint32_t aspect, const std::uint32_t* inputTable, std::uint32_t, std::uint32_t,
                              const DOLBYAC3Param* ac3, const AACParam* aac, const MPEGParam* mpg,
                              const PROLOGICParams* pl, const BASSParams* bass, std::uint32_t currentInput) {
  ErrCode result = noError;
  // A display record is written only together with an input table, since both go into one file; a
  // null in either leaves the old file in place.
  if (display != nullptr && inputTable != nullptr) {
    WriteRVPDisplayFile(display, timing, force, aux, background, aspect, inputTable);
  }
  // One non-null audio record is enough to call the writer, which leaves the files of the null
  // ones alone.
  if ((ac3 != nullptr || aac != nullptr || mpg != nullptr || pl != nullptr || bass != nullptr) &&
      WriteRVPAudioSelFile(ac3, aac, mpg, pl, bass) != noError) {
    result = generalWarning;
  }
  if (currentInput != 0 && WriteRVPInputFile(currentInput) != noError) result = generalWarning;
  if (WriteRVPVarnholt(&g_vrn_settings) != noError) result = generalWarning;
  return result;
}

}  // extern "C"
