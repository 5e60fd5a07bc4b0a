// Output displays and their timings: the QVVideoDisplay and
// DetailedVideoTiming records, the 31 standard displays built from the
// broadcast and computer timing standards, and the operations that
// enumerate, look up, copy, compare, free, describe and print them.
#pragma once

#include <cstdint>

#include "halyard/board/gfx_blocks.h"  // QVDisplayUnit
#include "halyard/board/video_records.h"
#include "qv_errors.h"

extern "C" {

// EnumerateSupportedVideoTimings distinguishes three cases: noAuxVideo checks the main display
// alone, showAuxDualSurface the auxiliary one alone, and the other values need both to accept a
// timing.
enum AuxVideoSetting : std::uint32_t {
  noAuxVideo = 0, showAuxVideoPlaneOnlyNarrow = 1, showAuxVideoPlaneOnlyWide = 2,
  showAuxVideoAndGraphicsNarrow = 3, showAuxVideoAndGraphicsWide = 4, showExtAuxVideoPlaneOnlyWide = 5,
  showExtAuxVideoAndGraphicsWide = 6, showExtAuxVideoPlaneOnlyNarrowLetterbox = 7,
  showExtAuxVideoAndGraphicsNarrowLetterbox = 8, showExtAuxVideoPlaneOnlyNarrowPanAndScan = 9,
  showExtAuxVideoAndGraphicsNarrowPanAndScan = 10, showExtAuxVideoPlaneOnlyAnamorphic = 11,
  showAuxDualSurface = 12,
};

// The numbers jump from 9 to 50, so they cannot serve as indexes into a table. videoSourceString
// turns them into text, and a new value needs a case there to get a name.
enum videoSpecSource : std::uint32_t {
  euserSpecifiedVideoSpec = 0, standardDefinition60hz = 1, standardDefinition50hz = 2, smpte293M = 3,
  smpte296M = 4, smpte274M = 5, smpte295M = 6, eia770_2 = 7, eia770_3 = 8, edidDetailedTiming = 9,
  edidEstablishedTiming = 50, edidStandardTiming = 51, atscStandardTiming = 52, vesaStandardTiming = 53,
  vesaGuidelinesTiming = 54, vesaIndustryStandardTiming = 55, vesaGTFStandard = 56,
};

enum compositeSyncType : std::uint32_t { negativeSync = 0, positiveSync = 1, triLevelSync = 2 };
enum separateSyncType : std::uint32_t {
  noSeparateSync = 0, regularSeparateSync = 1, hvSeparateSync = 2, hfSeparateSync = 3,
};
enum pclkSelect : std::uint32_t { pclkInput = 0, pclkOutputDiv1 = 1, pclkOutputDiv2 = 2, pclkIgnore = 255 };

// The numbering has gaps: 0 and 3 have no name, so code that reads such a value must be ready for
// numbers outside this list.
enum videoColorType : std::uint32_t {
  ITU_R_BT_709 = 1, Unspecified_Video = 2, ITU_R_BT_470_2_System_M = 4, ITU_R_BT_470_2_System_BG = 5,
  SMPTE_170M = 6, SMPTE_240M = 7, LinearTransferCharacteristics = 8, CIE_RGB = 9, ITU_R_BT_624_4 = 10,
  ITU_R_BT_709_4 = 11,
};

// These are identifiers and not positions in SMPTEVideoDisplayList: 7400 to 7431 spans 32 numbers,
// one of them reserved, while the list has 31 entries. GetStandardQVVideoDisplay finds a display
// by comparing its standard field.
enum StandardVideoDisplay : std::uint32_t {
  eNotStandardVideoDisplay = 0,
  EIA770_3_StandardDisplay = 7400, EIA770_2_StandardDisplay = 7401, EIA770_2_StandardNarrowDisplay = 7402,
  SMPTE_274M_StandardDisplay = 7403, SMPTE_296M_StandardDisplay = 7404, SMPTE_293M_StandardDisplay = 7405,
  SMPTE_170M_StandardDisplay = 7406, AllFormatsDisplay = 7407, AllFormatsNarrowDisplay = 7408,
  PCMonitorWideDisplay = 7409, PCMonitorNarrowDisplay = 7410, PAL_StandardDisplay = 7411,
  reserved_Display1 = 7412, SMPTE_295M_StandardDisplay = 7413, SpecialTimingsDisplay = 7414,
  AS4933_StandardDisplay = 7415, AS4933_StandardNarrowDisplay = 7416, ARIB_D1_WideDisplay = 7417,
  ARIB_D1_4x3WideDisplay = 7418, ARIB_D1_NarrowDisplay = 7419, ARIB_D2_WideDisplay = 7420,
  ARIB_D2_4x3WideDisplay = 7421, ARIB_D2_NarrowDisplay = 7422, ARIB_D3_WideDisplay = 7423,
  ARIB_D3_4x3WideDisplay = 7424, ARIB_D3_NarrowDisplay = 7425, ARIB_D4_WideDisplay = 7426,
  ARIB_D4_4x3WideDisplay = 7427, ARIB_D4_NarrowDisplay = 7428, ARIB_1125Display = 7429,
  ARIB_DTVDisplay = 7430, VESA_StandardDisplay = 7431,
};

// Format codes shared with the video driver: the number is the frame rate,
// an x after it the 1000/1001 rate, P/I the scan, the end the picture aspect.
enum StandardTiming : std::uint32_t {
  // Zero marks a timing without a standard code. Looking it up with
  // GetStandardSupportedVideoTiming would simply match the first such timing.
  NotStandardTiming = 0,
  FORMAT_1920_1080_24x_P_16x9 = 1,
  FORMAT_1920_1080_24__P_16x9 = 2,
  FORMAT_1920_1080_30x_P_16x9 = 3,
  FORMAT_1920_1080_30__P_16x9 = 4,
  // For interlaced codes the rate counts whole frames: 30x is 30 * 1000 / 1001 = 29.97 frames, or
  // 59.94 fields, per second.
  FORMAT_1920_1080_30x_I_16x9 = 5,
  FORMAT_1920_1080_30__I_16x9 = 6,
  FORMAT_1280__720_24x_P_16x9 = 7,
  FORMAT_1280__720_24__P_16x9 = 8,
  FORMAT_1280__720_30x_P_16x9 = 9,
  FORMAT_1280__720_30__P_16x9 = 10,
  FORMAT_1280__720_60x_P_16x9 = 11,
  FORMAT_1280__720_60__P_16x9 = 12,
  // The extra underscores pad widths and heights to four places and carry no meaning.
  FORMAT__704__480_24x_P_16x9 = 13,
  FORMAT__704__480_24__P_16x9 = 14,
  FORMAT__704__480_30x_P_16x9 = 15,
  FORMAT__704__480_30__P_16x9 = 16,
  FORMAT__704__480_60x_P_16x9 = 17,
  FORMAT__704__480_60__P_16x9 = 18,
  FORMAT__704__480_30x_I_16x9 = 19,
  FORMAT__704__480_30__I_16x9 = 20,
  FORMAT__704__480_24x_P_4x3 = 21,
  FORMAT__704__480_24__P_4x3 = 22,
  FORMAT__704__480_30x_P_4x3 = 23,
  FORMAT__704__480_30__P_4x3 = 24,
  FORMAT__704__480_60x_P_4x3 = 25,
  FORMAT__704__480_60__P_4x3 = 26,
  FORMAT__704__480_30x_I_4x3 = 27,
  FORMAT__704__480_30__I_4x3 = 28,
  FORMAT__640__480_24x_P_4x3 = 29,
  FORMAT__640__480_24__P_4x3 = 30,
  FORMAT__640__480_30x_P_4x3 = 31,
  FORMAT__640__480_30__P_4x3 = 32,
  FORMAT__640__480_60x_P_4x3 = 33,
  // Codes that differ only in a suffix are still separate values, and VideoTimingsEqual treats
  // timings carrying 33 and 34 as different.
  FORMAT__640__480_60x_P_4x3_a = 34,
  FORMAT__640__480_60__P_4x3 = 35,
  FORMAT__640__480_30x_I_4x3 = 36,
  FORMAT__640__480_30__I_4x3 = 37,
  FORMAT_1440_1080_24x_P_16x9 = 38,
  FORMAT_1440_1080_24__P_16x9 = 39,
  FORMAT_1440_1080_30x_P_16x9 = 40,
  FORMAT_1440_1080_30__P_16x9 = 41,
  FORMAT_1440_1080_30x_I_16x9 = 42,
  FORMAT_1440_1080_30__I_16x9 = 43,
  FORMAT__720__480_24x_P_16x9 = 44,
  FORMAT__720__480_24__P_16x9 = 45,
  FORMAT__720__480_30x_P_16x9 = 46,
  FORMAT__720__480_30__P_16x9 = 47,
  FORMAT__720__480_60x_P_16x9 = 48,
  FORMAT__720__480_60__P_16x9 = 49,
  FORMAT__720__480_30x_I_16x9 = 50,
  FORMAT__720__480_30__I_16x9 = 51,
  FORMAT__720__480_24x_P_4x3 = 52,
  FORMAT__720__480_24__P_4x3 = 53,
  FORMAT__720__480_30x_P_4x3 = 54,
  FORMAT__720__480_30__P_4x3 = 55,
  FORMAT__720__480_60x_P_4x3 = 56,
  FORMAT__720__480_60__P_4x3 = 57,
  FORMAT__720__480_30x_I_4x3 = 58,
  FORMAT__720__480_30__I_4x3 = 59,
  FORMAT__528__480_24x_P_4x3 = 60,
  FORMAT__528__480_30x_I_4x3 = 61,
  FORMAT__352__480_24x_P_4x3 = 62,
  FORMAT__352__480_30x_I_4x3 = 63,
  FORMAT_1920_1080_25__I_16x9 = 64,
  FORMAT_1920_1080_25__I_16x9_a = 65,
  FORMAT_1920_1080_25__I_16x9_b = 66,
  FORMAT_1280__720_50__P_16x9 = 67,
  FORMAT__720__576_50__P_16x9 = 68,
  FORMAT__720__576_25__I_16x9 = 69,
  FORMAT__702__576_50__I_16x9 = 70,
  // The four RGB codes lie 5 above their counterparts without the suffix: 66 to 69 become 71 to
  // 74. The 4x3 group repeats this with 77 to 80 and 82 to 85.
  FORMAT_1920_1080_25__I_16x9_b_RGB = 71,
  FORMAT_1280__720_50__P_16x9_RGB = 72,
  FORMAT__720__576_50__P_16x9_RGB = 73,
  FORMAT__720__576_25__I_16x9_RGB = 74,
  // Codes 75 to 85 repeat 64 to 74 in the same order with a 4x3 aspect, 11 higher; 69 becomes 80,
  // for example.
  FORMAT_1920_1080_25__I_4x3 = 75,
  FORMAT_1920_1080_25__I_4x3_a = 76,
  FORMAT_1920_1080_25__I_4x3_b = 77,
  FORMAT_1280__720_50__P_4x3 = 78,
  FORMAT__720__576_50__P_4x3 = 79,
  FORMAT__720__576_25__I_4x3 = 80,
  FORMAT__702__576_50__I_4x3 = 81,
  FORMAT_1920_1080_25__I_4x3_b_RGB = 82,
  FORMAT_1280__720_50__P_4x3_RGB = 83,
  FORMAT__720__576_50__P_4x3_RGB = 84,
  FORMAT__720__576_25__I_4x3_RGB = 85,
  // Codes 86 to 97 repeat 1 to 12 with a 4x3 aspect, 85 higher, so 5 becomes 90.
  FORMAT_1920_1080_24x_P_4x3 = 86,
  FORMAT_1920_1080_24__P_4x3 = 87,
  FORMAT_1920_1080_30x_P_4x3 = 88,
  FORMAT_1920_1080_30__P_4x3 = 89,
  FORMAT_1920_1080_30x_I_4x3 = 90,
  FORMAT_1920_1080_30__I_4x3 = 91,
  FORMAT_1280__720_24x_P_4x3 = 92,
  FORMAT_1280__720_24__P_4x3 = 93,
  FORMAT_1280__720_30x_P_4x3 = 94,
  FORMAT_1280__720_30__P_4x3 = 95,
  FORMAT_1280__720_60x_P_4x3 = 96,
  FORMAT_1280__720_60__P_4x3 = 97,
  // In this pair the exact rate comes before the x rate, the reverse of the pairs above, so the
  // order of two codes does not tell which one is reduced.
  FORMAT_1920__480_60__P_16x9 = 98,
  FORMAT_1920__480_60x_P_16x9 = 99,
  FORMAT_1440__480_30x_I_16x9 = 100,
  FORMAT_1920_1080_24x_I_16x9 = 101,
  FORMAT_1920_1080_24__I_16x9 = 102,
  FORMAT_1920_1080_25__P_16x9 = 103,
};

// The standard tables: static, read-only records that must not be freed.
extern QVVideoDisplay* const SMPTEVideoDisplayList[31];
// Bounds the look-up and enumeration loops, so it must never exceed the number of entries in the
// list above.
extern const std::uint32_t NumSMPTEVideoDisplays;
// The const protects the pointer and not the record behind it, so the compiler does not stop a
// write through it. Use CopyQVVideoDisplay to get a display that may be changed.
extern QVVideoDisplay* const DefaultVideoDisplay;
extern DetailedVideoTiming* const DefaultVideoTiming;
// A plug-and-play display that enumeration offers first; nothing fills it.
extern QVVideoDisplay* pnpDisplay;

// Call with index 1, 2, 3 and so on until the result is enumerationCompleteError. The display
// argument may be null if just the result code is wanted.
ErrCode EnumerateStandardQVVideoDisplays(std::uint32_t unit, std::uint32_t index, QVVideoDisplay** display);
ErrCode GetStandardQVVideoDisplay(StandardVideoDisplay id, QVVideoDisplay** display);
// The display must not be null and index starts at 1. The timing returned belongs to the display
// and must not be freed on its own.
ErrCode EnumerateSupportedVideoTimings(std::uint32_t index, QVVideoDisplay* display, AuxVideoSetting aux,
                                       DetailedVideoTiming** timing);
ErrCode GetStandardSupportedVideoTiming(StandardTiming code, QVVideoDisplay* display,
                                        DetailedVideoTiming** timing);
// Passing a timing reduces the copy to that one mode; null keeps the full lists. Release the
// result with FreeQVVideoDisplay and check it for null first.
QVVideoDisplay* CopyQVVideoDisplay(const QVVideoDisplay* display, const DetailedVideoTiming* timing);
// The result may be based on a standard display instead of the one passed in. The current timing
// may be null and serves only to recognize 25 and 50 Hz operation.
QVVideoDisplay* CopyStandardDefinitionQVVideoDisplay(const QVVideoDisplay* display,
                                                     const DetailedVideoTiming* currentTiming);
// A display that is current on the main or auxiliary unit must be replaced there before it is
// freed, otherwise the call asserts.
void FreeQVVideoDisplay(QVVideoDisplay* display);
// With exact set to 0, size, scan, horizontal frequency and format code decide; any other value
// compares the detailed sync and blanking layout as well.
std::uint8_t VideoTimingsEqual(const DetailedVideoTiming* a, const DetailedVideoTiming* b, std::uint8_t exact);
std::uint8_t VideoDisplaysEqual(const QVVideoDisplay* a, const QVVideoDisplay* b);
// Writes without knowing the buffer's size and returns the same pointer, so the caller must
// provide enough room.
char* DescribeQVVideoDisplay(const QVVideoDisplay* display, char* text);
char* DescribeQVVideoTiming(const DetailedVideoTiming* timing, char* text);
void SummarizeDetailedVideoTiming(const DetailedVideoTiming* timing, VideoFormat* format);
void ShowDetailedVideoTiming(const DetailedVideoTiming* timing);
void ShowQVVideoDisplayData(const QVVideoDisplay* display);
// Do not free the result. Copy it if it has to outlive a later call, since unknown values share
// one static buffer.
const char* videoSourceString(std::uint32_t source);

// Texts for trace lines (64-byte static buffers; the 3 forms take the
// address of the record pointer).
const char* DESCRIBE_QV_VIDEO_DISPLAY1(const QVVideoDisplay* display);
// Use form 2 for the second record in a statement that already uses form 1; with the same form
// twice, both arguments would point at one text.
const char* DESCRIBE_QV_VIDEO_DISPLAY2(const QVVideoDisplay* display);
const char* DESCRIBE_QV_VIDEO_DISPLAY3(QVVideoDisplay* const* display);
const char* DESCRIBE_QV_VIDEO_TIMING1(const DetailedVideoTiming* timing);
const char* DESCRIBE_QV_VIDEO_TIMING2(const DetailedVideoTiming* timing);
const char* DESCRIBE_QV_VIDEO_TIMING3(DetailedVideoTiming* const* timing);

}  // extern "C"
