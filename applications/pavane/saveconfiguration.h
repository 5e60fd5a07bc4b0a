// The player's start-up configuration: reading the settings files and
// deciding whether they are usable, the monitor-setup screen that runs
// when they are not (or when the user asks for it), saving, and bringing
// up the main and auxiliary displays with the result.
#pragma once

#include <cstdint>

#include "QVPixMap.h"
#include "settings_files.h"
#include "video_display.h"

extern "C" {

// Non-zero: the extra debug messages of the configuration and setup screen.
extern std::uint32_t RVPDebug;

// Colour table, keyboard front end, the setup screen's pixmaps (the colour
// bars on the first call) and the setup remote task "tconfRemote".
ErrCode RVPConfigurationInit(void);

// The first call (start-up) reads the settings files and applies them, or
// runs the monitor-setup screen when they are unusable or GUIDE was pressed
// at boot; every later call runs the setup screen. Every out-parameter may
// be null; `inputTable` (13 words) is read and changed in place and must be
// given on the first call. The result is that of the last display set-up,
// or userCancelError when the player was asked to stop during the screen
// (nothing is saved or handed out then).
ErrCode ReadRVPConfiguration(QVVideoDisplay** display, DetailedVideoTiming** timing, std::uint32_t* force,
                             std::uint32_t* aux, std::uint32_t* background, std::uint32_t* aspect,
                             std::int8_t allowOutputEqualsInput, std::uint32_t* inputTable, AACParam** aac,
                             DOLBYAC3Param** ac3, MPEGParam** mpg, PROLOGICParams** pl, BASSParams** bass,
                             std::uint32_t* frequencyStandard, std::uint32_t* band, std::uint32_t* startInput);

// Writes every settings file: 0, or generalWarning when an audio, input or
// maker file could not be written. `currentInput` 0 leaves the input file.
ErrCode WriteRVPConfiguration(const QVVideoDisplay* display, const DetailedVideoTiming* timing,
                              std::uint32_t force, std::uint32_t aux, std::uint32_t background,
                              std::uint32_t aspect, const std::uint32_t* inputTable,
                              std::uint32_t frequencyStandard, std::uint32_t band, const DOLBYAC3Param* ac3,
                              const AACParam* aac, const MPEGParam* mpg, const PROLOGICParams* pl,
                              const BASSParams* bass, std::uint32_t currentInput);

// --- Monitor-setup screen --------------------------------------------------

// The boot remote task: ENTER picks the probed monitor, GUIDE before the
// first probe picture asks for the setup screen.
void configRemoteTask(std::uintptr_t argument);
// Ends the boot remote task within a second (shutdown).
void UICRemoteTerminate(void);

// Which aux kinds the monitor supports: narrow when aux setting 1 has a
// supported timing, wide for aux setting 2; the first such timing in the
// optional out-parameters (null when there is none).
void GetWhichAuxSupported(std::uint8_t* narrow, std::uint8_t* wide, QVVideoDisplay* display,
                          DetailedVideoTiming** narrowTiming, DetailedVideoTiming** wideTiming);
// Entry `position` (from 1) of the aux list for the supported kinds.
AuxVideoSetting GetAuxType(std::uint32_t position, std::uint8_t wide, std::uint8_t narrow);

void InitializeClut(void);
void PrepareWindow(QVPixMap** pixmap);
ErrCode InsertDisplayPixMaps(QVPixMap* pixmap, std::uint32_t* inserted, std::uint32_t hScale,
                             std::uint32_t vScale, std::uint32_t level);
void DeleteDisplayPixMaps(std::uint32_t* inserted, QVPixMap* pixmap);
void DrawVerticalScrollBar(std::uint32_t count, std::uint32_t position);
void ClearAndPrintSettingParams(QVVideoDisplay* display, std::uint32_t aux, std::uint32_t force,
                                std::uint32_t background, std::uint32_t level, std::uint32_t position);
// Waits for a key and turns pointer movements into the screen's keys;
// KBD_NO_KEY once the player was asked to stop.
std::uint32_t GetKBDEvent(DetailedVideoTiming* timing);

}  // extern "C"
