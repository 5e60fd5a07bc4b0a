// The player's settings files under "/udma/settings/": the input the player
// starts on, the display settings, the five audio parameter sets and the
// maker block. Every file is a 32-bit magic word followed by blocks, each
// with a 32-bit byte count; every value is stored most significant byte
// first, records field by field in the appliance's 32-bit layout.
#pragma once

#include <cstdint>

#include "qv_errors.h"
#include "video_display.h"

// The audio decoder records of audio_stream.h (declared here only, so that
// this header goes with the video headers).
extern "C" {
struct DOLBYAC3Param;
struct AACParam;
struct MPEGParam;
struct PROLOGICParams;
struct BASSParams;
}
// The MPEG audio record under the name the settings code uses for it.
using tagMPEGParam = MPEGParam;

extern "C" {

// The maker settings block (five words), owned by the player for its run.
struct VrnSettings {
  std::uint32_t showProgramInformation;  // 1: show the program information on a signal change
  std::uint32_t showInputInformation;    // 1: show the input information on a signal change
  std::uint32_t showErrorInformation;    // 1: show the error information
  std::uint32_t iecOutputMode;           // 1 none, 2 PCM, 3 compressed; 0 not yet chosen
  std::uint32_t iecSelectPair;           // 0 downmix, 1..3 channels 1-2, 3-4, 5-6
};
static_assert(sizeof(VrnSettings) == 20);

// Built-in 1, 1, 1, 0, 1; replaced by the maker file at start-up.
extern VrnSettings g_vrn_settings;

// The input table: word 0 the current (start) input 1..12, words 1..12 the
// state of inputs 1..12 as the input menus keep it. Built-in 1, 2, 1 x 11.
inline constexpr int kInputTableWords = 13;
extern std::uint32_t inputSources[kInputTableWords];

// "RVPInput.set". Read: 0; generalWarning when the file is missing (nothing
// stored); noDataError when it is malformed. Write: generalWarning when the
// file cannot be written, else 0.
ErrCode ReadRVPInputFile(std::uint32_t* input);
ErrCode WriteRVPInputFile(std::uint32_t input);

// "RVPDsp40.set". The reader keeps the display (with its format and timing
// arrays) and the timing in module slots and hands out borrowed pointers,
// valid until its next call. noDataError for a missing or malformed file
// (out-parameters untouched, slots empty). The three genlock words at the
// end switch genlock and program the offsets (ToggleGenlock, SetGLVer,
// SetGLHor). `inputTable` (13 words, may be null) receives the stored table.
ErrCode ReadRVPDisplayFile(QVVideoDisplay** display, DetailedVideoTiming** timing, std::uint32_t* force,
                           std::uint32_t* aux, std::uint32_t* background, std::uint32_t* aspect,
                           std::uint32_t* inputTable);
// noDataError when display or inputTable is null; generalWarning when the
// file cannot be written; a null timing stores "no fixed output timing".
ErrCode WriteRVPDisplayFile(const QVVideoDisplay* display, const DetailedVideoTiming* timing,
                            std::uint32_t force, std::uint32_t aux, std::uint32_t background,
                            std::uint32_t aspect, const std::uint32_t* inputTable);

// The five audio files, in the order AC-3, AAC, MPEG, Pro Logic, bass. The
// reader fills its five slots with the defaults first and hands them out,
// then reads the files over them: 0 all read; generalWarning at the first
// missing file; noDataError at the first malformed one; outOfOSResourcesError
// when a record cannot be allocated.
ErrCode ReadRVPAudioSelFile(DOLBYAC3Param** ac3, AACParam** aac, MPEGParam** mpg, PROLOGICParams** pl,
                            BASSParams** bass);
// Writes the file of each non-null record; generalWarning only when the
// bass record is given and cannot be written.
ErrCode WriteRVPAudioSelFile(const DOLBYAC3Param* ac3, const AACParam* aac, const MPEGParam* mpg,
                             const PROLOGICParams* pl, const BASSParams* bass);

// "RVPVarnholt.set": the maker block. Read: 0, generalWarning (missing) or
// noDataError; a shorter stored block leaves the remaining words 0.
ErrCode ReadRVPVarnholt(VrnSettings* block);
ErrCode WriteRVPVarnholt(const VrnSettings* block);
// Hook called with the block after a read and before a write; does nothing.
void DumpRVPVarnholt(const VrnSettings* block);

// Removes the display, AC-3, AAC, input, TV-standard and maker files (the
// MPEG, Pro Logic and bass files stay). Result of the last removal, 0 or -1;
// a missing file is no error.
int DeleteRVPConfigurationSettings(void);

}  // extern "C"
