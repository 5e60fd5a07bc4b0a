// Standard display enumeration and look-up, supported timings, copies,
// comparisons, descriptions and the printed form of displays and timings.
#include "video_display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display_unit.h"
#include "trace.h"

namespace {

// Each AssertPrint call below passes this path with a literal number, so the reported place does
// not follow the code when lines move.
constexpr const char* kFile = "Linux/ulib/MonitorInfo";

// Neither the line count nor the rate is tested, so 480-line and 576-line interlaced timings both
// pass if they are 720 pixels wide.
bool Is720Interlaced(const DetailedVideoTiming& t) { return t.horizontalActivePixels == 720 && !t.progressive; }

// The result points into the display's own timing array, so it is valid only as long as that array
// is. The first match in array order wins.
const DetailedVideoTiming* First720Interlaced(const QVVideoDisplay* d) {
  if (d->detailedTimings == nullptr) return nullptr;
  for (std::uint32_t i = 0; i < d->numDetailedTimings; ++i)
    if (Is720Interlaced(d->detailedTimings[i])) return &d->detailedTimings[i];
  return nullptr;
}

// Copies raw bytes, so T has to be a plain record without owning members. The caller releases the
// result with free.
template <typename T>
T* Duplicate(const T* items, std::uint32_t count) {
  // For a count of 0, malloc may return null, which callers would take for a failed allocation.
  // CopyQVVideoDisplay therefore checks for empty arrays before it calls this.
  auto* copy = static_cast<T*>(std::malloc(sizeof(T) * count));
  if (copy != nullptr) std::memcpy(copy, items, sizeof(T) * count);
  return copy;
}

// The trace texts: spaces, then "NULL" or the description.
const char* TraceText(char (&buffer)[64], const char* description) {
  std::memset(buffer, ' ', sizeof buffer);
  // snprintf cuts the text at 63 characters and always ends it with a terminator, so the padding
  // behind it is not seen when the buffer is printed as a string.
  std::snprintf(buffer, sizeof buffer, "%s", description);
  return buffer;
}
// Two buffers per record type let one trace statement show two displays and two timings. They are
// shared by all callers without locking, and the next call using the same buffer overwrites the
// text.
char gDisplayText1[64], gDisplayText2[64], gTimingText1[64], gTimingText2[64];

// Null is handled here because DescribeQVVideoDisplay asserts on it. The local text may go out of
// scope on return, since TraceText has already copied it into the static buffer.
const char* DisplayTrace(char (&buffer)[64], const QVVideoDisplay* d) {
  char text[64];
  return TraceText(buffer, d == nullptr ? "NULL" : DescribeQVVideoDisplay(d, text));
}
const char* TimingTrace(char (&buffer)[64], const DetailedVideoTiming* t) {
  char text[64];
  return TraceText(buffer, t == nullptr ? "NULL" : DescribeQVVideoTiming(t, text));
}

const char* Plural(std::uint32_t n) { return n == 1 ? "" : "s"; }

}  // namespace

extern "C" {

const char* DESCRIBE_QV_VIDEO_DISPLAY1(const QVVideoDisplay* d) { return DisplayTrace(gDisplayText1, d); }
const char* DESCRIBE_QV_VIDEO_DISPLAY2(const QVVideoDisplay* d) { return DisplayTrace(gDisplayText2, d); }
// Shares its buffer with form 1, so the two must not appear in the same trace statement. Null is
// accepted both for the address and for the pointer stored there.
const char* DESCRIBE_QV_VIDEO_DISPLAY3(QVVideoDisplay* const* d) {
  return DisplayTrace(gDisplayText1, d == nullptr ? nullptr : *d);
}
const char* DESCRIBE_QV_VIDEO_TIMING1(const DetailedVideoTiming* t) { return TimingTrace(gTimingText1, t); }
const char* DESCRIBE_QV_VIDEO_TIMING2(const DetailedVideoTiming* t) { return TimingTrace(gTimingText2, t); }
// Taking the address lets a function trace its optional output parameter directly, even when the
// caller passed null for it.
const char* DESCRIBE_QV_VIDEO_TIMING3(DetailedVideoTiming* const* t) {
  return TimingTrace(gTimingText1, t == nullptr ? nullptr : *t);
}

// Indexes start at 1. The unit is traced but has no influence on which display is returned.
ErrCode EnumerateStandardQVVideoDisplays(std::uint32_t unit, std::uint32_t index, QVVideoDisplay** display) {
  QVTRACE_IN(TRACE_DISPLAY, TRACE_P2, "EnumerateStandardQVVideoDisplays(%u, %u)", unit, index);
  // A plug-and-play display shifts the standard list by one place: index 1 is then pnpDisplay and
  // index 2 is SMPTEVideoDisplayList[0]. Without it, index 1 is already list entry 0.
  const std::uint32_t extra = pnpDisplay != nullptr ? 1 : 0;
  ErrCode result = enumerationCompleteError;
  QVVideoDisplay* found = nullptr;  // the caller's value stays untouched at the end
  // Index 0 gives enumerationCompleteError, just like an index past the end. With 31 standard
  // displays and a plug-and-play one, 32 is the last valid index and reaches list entry 32 - 1 - 1
  // = 30.
  if (index != 0 && index <= NumSMPTEVideoDisplays + extra) {
    found = (extra && index == 1) ? pnpDisplay : SMPTEVideoDisplayList[index - 1 - extra];
    if (display != nullptr) *display = found;
    result = noError;
  }
  // The trace reads the local pointer rather than the output parameter, which may be null or still
  // hold the caller's old value.
  QVTRACE_OUT(TRACE_DISPLAY, TRACE_P2, "EnumerateStandardQVVideoDisplays", "%s %s", ErrorString(result),
              DESCRIBE_QV_VIDEO_DISPLAY3(&found));
  return result;
}

// Searches the static list by its standard field and does not consider pnpDisplay. The record
// returned belongs to the table, so the caller must not free it.
ErrCode GetStandardQVVideoDisplay(StandardVideoDisplay id, QVVideoDisplay** display) {
  QVTRACE_IN(TRACE_DISPLAY, TRACE_P2, "GetStandardQVVideoDisplay(%u)", static_cast<unsigned>(id));
  ErrCode result = notFoundError;
  QVVideoDisplay* found = nullptr;
  for (std::uint32_t i = 0; i < NumSMPTEVideoDisplays; ++i) {
    if (SMPTEVideoDisplayList[i]->standard == id) {
      found = SMPTEVideoDisplayList[i];
      result = noError;
      break;
    }
  }
  // Unlike the enumeration above, a failed look-up overwrites the caller's pointer with null.
  if (display != nullptr) *display = found;
  QVTRACE_OUT(TRACE_DISPLAY, TRACE_P2, "GetStandardQVVideoDisplay", "%s %s", ErrorString(result),
              DESCRIBE_QV_VIDEO_DISPLAY1(found));
  return result;
}

// Finds the index-th timing, counted from 1, that the initialization calls accept. Nothing is
// remembered between calls, so each one probes again from the first timing: with four timings, all
// supported, indexes 1 to 4 cost 1 + 2 + 3 + 4 = 10 probes, and the call that reports the end
// costs 4 more.
ErrCode EnumerateSupportedVideoTimings(std::uint32_t index, QVVideoDisplay* display, AuxVideoSetting aux,
                                       DetailedVideoTiming** timing) {
  if (display == nullptr) AssertPrint(kFile, 576, "EnumerateSupportedVideoTimings: NULL display");
  if (index == 0) AssertPrint(kFile, 577, "EnumerateSupportedVideoTimings: bad enumerator");
  QVTRACE_IN(TRACE_DISPLAY, TRACE_P2, "EnumerateSupportedVideoTimings(%u, %s, %u)", index,
             DESCRIBE_QV_VIDEO_DISPLAY1(display), static_cast<unsigned>(aux));
  // Cleared before the search, so the caller sees null once the enumeration is complete.
  if (timing != nullptr) *timing = nullptr;
  ErrCode result = enumerationCompleteError;
  std::uint32_t seen = 0;
  // The array pointer is tested as well as the count, because a display can carry a nonzero count
  // with a null array.
  for (std::uint32_t i = 0; display->detailedTimings != nullptr && i < display->numDetailedTimings; ++i) {
    DetailedVideoTiming* t = &display->detailedTimings[i];
    bool supported;
    // For a dual surface the auxiliary display alone decides; the main display is not tried.
    if (aux == showAuxDualSurface) {
      supported = InitializeAuxQVDisplay(display, t, aux, 0) == noError;
    } else {
      // The main display has to accept the timing first. The auxiliary one is then tried with the
      // same timing, unless no auxiliary video was asked for.
      supported = InitializeMainQVDisplay(display, t, 0, noForceColorSpace, 0) == noError &&
                  (aux == noAuxVideo || InitializeAuxQVDisplay(display, t, aux, 0) == noError);
    }
    // Unsupported timings do not use up an index: if the second of three timings is rejected,
    // index 2 returns the third.
    if (supported && ++seen == index) {
      if (timing != nullptr) *timing = t;
      result = noError;
      break;
    }
  }
  QVTRACE_OUT(TRACE_DISPLAY, TRACE_P2, "EnumerateSupportedVideoTimings", "%s %s", ErrorString(result),
              DESCRIBE_QV_VIDEO_TIMING3(timing));
  return result;
}

// Looks up a timing by its format code and then has the main display initialization confirm it.
// The result points into the display's array.
ErrCode GetStandardSupportedVideoTiming(StandardTiming code, QVVideoDisplay* display,
                                        DetailedVideoTiming** timing) {
  if (display == nullptr) AssertPrint(kFile, 636, "GetStandardSupportedVideoTiming: bad display");
  QVTRACE_IN(TRACE_DISPLAY, TRACE_P2, "GetStandardSupportedVideoTiming(%u, %s)", static_cast<unsigned>(code),
             DESCRIBE_QV_VIDEO_DISPLAY1(display));
  DetailedVideoTiming* found = nullptr;
  for (std::uint32_t i = 0; display->detailedTimings != nullptr && i < display->numDetailedTimings; ++i) {
    // The search stops at the first timing with this code. If that one is rejected below, later
    // entries with the same code are not tried.
    if (display->detailedTimings[i].atsc == code) {
      found = &display->detailedTimings[i];
      break;
    }
  }
  ErrCode result = notFoundError;
  if (found != nullptr) {
    // A rejected timing returns the initialization's own error, so callers can tell it from
    // notFoundError, which means that no entry has the code.
    result = InitializeMainQVDisplay(display, found, 0, noForceColorSpace, 0);
    if (result != noError) found = nullptr;
  }
  if (timing != nullptr) *timing = found;
  QVTRACE_OUT(TRACE_DISPLAY, TRACE_P2, "GetStandardSupportedVideoTiming", "%s %s", ErrorString(result),
              DESCRIBE_QV_VIDEO_TIMING1(found));
  return result;
}

// Reduces a full timing to the short format record. The record is reset first, so nothing from its
// earlier contents survives, and fields not assigned below, such as source, are left at their
// reset state.
void SummarizeDetailedVideoTiming(const DetailedVideoTiming* timing, VideoFormat* format) {
  *format = VideoFormat{};
  format->horizontalActivePixels = timing->horizontalActivePixels;
  format->verticalActiveLines = timing->verticalActiveLines;
  format->progressive = timing->progressive;
  // Rounds to the nearest whole rate: 59.94 + 0.5 = 60.44 becomes 60. The result has to fit in
  // eight bits.
  format->frameRate = static_cast<std::uint8_t>(timing->frameRate + 0.5f);
  double rate = timing->frameRate;
  // Detects rates just below a whole number. For 59.94, 59 + 1 = 60 and 59.94 * 1.002 = 60.06 also
  // truncates to 60, so the flag is set; for 60, 61 differs from 60. A factor of 1.001 would give
  // 59.99994 and miss the rounded 59.94.
  format->tweak1001 = static_cast<int>(rate) + 1 == static_cast<int>(rate * 1002 / 1000);
}

// Makes a deep copy with its own arrays. With a timing, the copy holds just that timing and one
// format derived from it; without one, both arrays are duplicated whole. The result is null if
// memory runs out.
QVVideoDisplay* CopyQVVideoDisplay(const QVVideoDisplay* display, const DetailedVideoTiming* timing) {
  QVTRACE_IN(TRACE_DISPLAY, TRACE_P1, "CopyQVVideoDisplay(%s, %s)", DESCRIBE_QV_VIDEO_DISPLAY1(display),
             DESCRIBE_QV_VIDEO_TIMING1(timing));
  auto* copy = static_cast<QVVideoDisplay*>(std::malloc(sizeof(QVVideoDisplay)));
  bool ok = copy != nullptr;
  if (ok) {
    *copy = *display;
    // The record assignment also copied the source's array pointers. They are cleared so that the
    // cleanup below can never free arrays owned by the source.
    copy->formats = nullptr;
    copy->detailedTimings = nullptr;
    if (timing != nullptr) {
      copy->formats = static_cast<VideoFormat*>(std::malloc(sizeof(VideoFormat)));
      copy->detailedTimings = Duplicate(timing, 1);
      ok = copy->formats != nullptr && copy->detailedTimings != nullptr;
      // The format is derived from the timing, so the one-entry arrays describe the same mode.
      if (ok) SummarizeDetailedVideoTiming(timing, copy->formats);
      copy->numFormats = 1;
      copy->numDetailedTimings = 1;
    } else {
      // A null or empty source array stays null in the copy, while its count is carried over
      // unchanged from the source.
      if (display->formats != nullptr && display->numFormats != 0) {
        copy->formats = Duplicate(display->formats, display->numFormats);
        ok = copy->formats != nullptr;
      }
      if (ok && display->detailedTimings != nullptr && display->numDetailedTimings != 0) {
        copy->detailedTimings = Duplicate(display->detailedTimings, display->numDetailedTimings);
        ok = copy->detailedTimings != nullptr;
      }
    }
    // A partly built copy is released completely. Freeing an array pointer that is still null does
    // nothing.
    if (!ok) {
      std::free(copy->formats);
      std::free(copy->detailedTimings);
      std::free(copy);
      copy = nullptr;
    }
  }
  QVTRACE_OUT(TRACE_DISPLAY, TRACE_P1, "CopyQVVideoDisplay", "%s", DESCRIBE_QV_VIDEO_DISPLAY1(copy));
  return copy;
}

// Builds a display limited to one 720-pixel interlaced timing. It prefers the display's own timing
// and otherwise borrows one from a standard display. The caller owns the result.
QVVideoDisplay* CopyStandardDefinitionQVVideoDisplay(const QVVideoDisplay* display,
                                                     const DetailedVideoTiming* currentTiming) {
  QVTRACE_IN(TRACE_DISPLAY, TRACE_P1, "CopyStandardDefinitionQVVideoDisplay(%s, %s)",
             DESCRIBE_QV_VIDEO_DISPLAY1(display), DESCRIBE_QV_VIDEO_TIMING1(currentTiming));
  const float rate = currentTiming != nullptr ? currentTiming->frameRate : 0.0f;
  // The comparison is exact, so a rate of 59.94 or 60 does not count, and a missing current timing
  // gives 0 and takes the other branch too.
  const bool fifty = rate == 25.0f || rate == 50.0f;
  QVVideoDisplay* copy = nullptr;
  // At 25 or 50 Hz the display's own list is skipped, because First720Interlaced does not look at
  // the rate and could return a timing of the other family.
  const DetailedVideoTiming* own = fifty ? nullptr : First720Interlaced(display);
  if (own != nullptr) {
    copy = CopyQVVideoDisplay(display, own);
  } else {
    // The 25/50 Hz test comes before wide_4_3, so a 4:3 wide display running at 50 Hz still gets
    // the PAL display.
    StandardVideoDisplay id = fifty                 ? PAL_StandardDisplay
                              : display->wide_4_3 ? ARIB_D4_WideDisplay
                                                  : EIA770_2_StandardDisplay;
    QVVideoDisplay* standard = nullptr;
    if (GetStandardQVVideoDisplay(id, &standard) != noError)
      AssertPrint(kFile, 175, "CopyStandardDefinitionQVVideoDisplay: standard display not found");
    const DetailedVideoTiming* sd = First720Interlaced(standard);
    if (sd == nullptr)
      AssertPrint(kFile, 201, "CopyStandardDefinitionQVVideoDisplay: standard definition timing not found");
    copy = CopyQVVideoDisplay(standard, sd);
    if (copy != nullptr) {
      // The timing comes from the standard display, but the picture shape has to remain that of
      // the caller's display. The other fields, including the monitor name, stay those of the
      // standard display.
      copy->aspectRatio = display->aspectRatio;
      copy->wide_4_3 = display->wide_4_3;
      copy->externalSidebar240 = display->externalSidebar240;
    }
  }
  QVTRACE_OUT(TRACE_DISPLAY, TRACE_P1, "CopyStandardDefinitionQVVideoDisplay", "%s",
              DESCRIBE_QV_VIDEO_DISPLAY1(copy));
  return copy;
}

// Null is accepted and ignored. The record and both arrays must come from malloc, as those made by
// CopyQVVideoDisplay do, and timing pointers into the display are invalid afterwards.
void FreeQVVideoDisplay(QVVideoDisplay* display) {
  QVTRACE_IN(TRACE_DISPLAY, TRACE_P1, "FreeQVVideoDisplay(%s)", DESCRIBE_QV_VIDEO_DISPLAY1(display));
  if (display != nullptr) {
    // Starting from null means that a unit for which no display is reported cannot match, since
    // display is known to be non-null here.
    QVVideoDisplay* main = nullptr;
    QVVideoDisplay* aux = nullptr;
    GetCurrentQVVideoInformation(displayUnit_main, &main, nullptr);
    GetCurrentQVVideoInformation(displayUnit_aux, &aux, nullptr);
    if (display == main) AssertPrint(kFile, 35, "FreeQVVideoDisplay: Cannot free current main display");
    if (display == aux) AssertPrint(kFile, 37, "FreeQVVideoDisplay: Cannot free current aux display");
    // The arrays go first because their pointers are read from the record itself.
    std::free(display->formats);
    std::free(display->detailedTimings);
    std::free(display);
  }
  QVTRACE_OUT(TRACE_DISPLAY, TRACE_P1, "FreeQVVideoDisplay", "%s", "");
}

// Traces use buffers 1 and 2 because both texts are needed in one statement.
std::uint8_t VideoTimingsEqual(const DetailedVideoTiming* a, const DetailedVideoTiming* b, std::uint8_t exact) {
  QVTRACE_IN(TRACE_DISPLAY, TRACE_P2, "VideoTimingsEqual(%s, %s, %u)", DESCRIBE_QV_VIDEO_TIMING1(a),
             DESCRIBE_QV_VIDEO_TIMING2(b), exact);
  bool equal;
  // Covers the same record passed twice and also two null pointers, which count as equal.
  if (a == b) {
    equal = true;
  } else if (a == nullptr || b == nullptr) {
    equal = false;
  } else {
    // The loose comparison includes the format code, so two timings of the same size and scan
    // still differ if their codes differ.
    equal = a->horizontalActivePixels == b->horizontalActivePixels &&
            a->verticalActiveLines == b->verticalActiveLines && a->horizontalFrequency == b->horizontalFrequency &&
            a->progressive == b->progressive && a->atsc == b->atsc;
    // The exact comparison adds clock, rate, sync, porches and borders. Floating-point values must
    // match exactly, and gamma, chromaticities and colorType take no part in it.
    if (equal && exact) {
      equal = a->frameRate == b->frameRate && a->pixelClock == b->pixelClock &&
              a->horizontalSyncPolarity == b->horizontalSyncPolarity &&
              a->verticalSyncPolarity == b->verticalSyncPolarity &&
              a->horizontalBlankingPixels == b->horizontalBlankingPixels && a->rightBorder == b->rightBorder &&
              a->horizontalFrontPorch == b->horizontalFrontPorch &&
              a->horizontalSyncPulseWidth == b->horizontalSyncPulseWidth &&
              a->horizontalBackPorch == b->horizontalBackPorch && a->leftBorder == b->leftBorder &&
              a->verticalBlankingLines == b->verticalBlankingLines &&
              a->verticalSyncPulseWidth0 == b->verticalSyncPulseWidth0 &&
              a->verticalBackPorch0 == b->verticalBackPorch0 && a->topBorder0 == b->topBorder0 &&
              a->verticalActive0 == b->verticalActive0 && a->bottomBorder0 == b->bottomBorder0 &&
              a->verticalFrontPorch0 == b->verticalFrontPorch0 && a->pedestal == b->pedestal &&
              a->compSyncType == b->compSyncType;
      // The second field's values matter only for interlaced timings. Testing a alone is enough,
      // as both are known to have the same scan by now.
      if (equal && !a->progressive)
        equal = a->verticalSyncPulseWidth1 == b->verticalSyncPulseWidth1 &&
                a->verticalBackPorch1 == b->verticalBackPorch1 && a->topBorder1 == b->topBorder1 &&
                a->verticalActive1 == b->verticalActive1 && a->bottomBorder1 == b->bottomBorder1 &&
                a->verticalFrontPorch1 == b->verticalFrontPorch1;
    }
  }
  QVTRACE_OUT(TRACE_DISPLAY, TRACE_P2, "VideoTimingsEqual", "%d", equal ? 1 : 0);
  return equal ? 1 : 0;
}

// Compares the descriptions, that is the monitor names, and not the timings. A copy reduced to one
// timing therefore equals its source, and two displays without a name are equal because both read
// "Generic Monitor".
std::uint8_t VideoDisplaysEqual(const QVVideoDisplay* a, const QVVideoDisplay* b) {
  QVTRACE_IN(TRACE_DISPLAY, TRACE_P2, "VideoDisplaysEqual(%s, %s)", DESCRIBE_QV_VIDEO_DISPLAY1(a),
             DESCRIBE_QV_VIDEO_DISPLAY2(b));
  char ta[256], tb[256];
  std::uint8_t equal = std::strcmp(DescribeQVVideoDisplay(a, ta), DescribeQVVideoDisplay(b, tb)) == 0;
  QVTRACE_OUT(TRACE_DISPLAY, TRACE_P2, "VideoDisplaysEqual", "%d", equal);
  return equal;
}

// The caller's buffer must hold the whole name plus a terminator, and at least the 16 bytes of
// "Generic Monitor". Returning text lets the call stand inside another expression.
char* DescribeQVVideoDisplay(const QVVideoDisplay* display, char* text) {
  if (display == nullptr) AssertPrint(kFile, 744, "DescribeQVVideoDisplay: NULL display");
  // The name may fill its field without a terminator.
  std::size_t n = strnlen(display->monitorName, sizeof display->monitorName);
  if (n == 0) std::strcpy(text, "Generic Monitor");
  else std::sprintf(text, "%.*s", static_cast<int>(n), display->monitorName);
  return text;
}

// Gives texts such as "1920 x 1080 I 30Hz-" for 29.97 Hz interlaced, where the trailing minus
// marks the slightly reduced rate. The timing must not be null.
char* DescribeQVVideoTiming(const DetailedVideoTiming* timing, char* text) {
  VideoFormat f;
  SummarizeDetailedVideoTiming(timing, &f);
  std::sprintf(text, "%d x %d %c %dHz%s", f.horizontalActivePixels, f.verticalActiveLines,
               f.progressive ? 'P' : 'I', f.frameRate, f.tweak1001 ? "-" : "");
  return text;
}

const char* videoSourceString(std::uint32_t source) {
  switch (source) {
    case euserSpecifiedVideoSpec: return "User specified";
    case standardDefinition60hz: return "NTSC";
    case standardDefinition50hz: return "PAL/SECAM";
    case smpte293M: return "SMPTE 293M";
    case smpte296M: return "SMPTE 296M";
    case smpte274M: return "SMPTE 274M";
    case smpte295M: return "SMPTE 295M";
    case eia770_2: return "EIA 770.2";
    case eia770_3: return "EIA 770.3";
    case edidDetailedTiming: return "EDID Detailed timing";
    case edidEstablishedTiming: return "EDID Established timing";
    case edidStandardTiming: return "EDID Standard timing";
    case vesaStandardTiming: return "VESA Standard timing";
    case vesaGuidelinesTiming: return "VESA Guidelines timing";
    case vesaIndustryStandardTiming: return "Industry Standard timing";
    case vesaGTFStandard: return "GTF Calculated";
    // Values without a case, atscStandardTiming (52) among them, end up here as "unknown(52)". The
    // text sits in a static buffer that the next such call overwrites, whereas the other results
    // are constant strings.
    default: {
      static char unknown[32];
      std::snprintf(unknown, sizeof unknown, "unknown(%d)", static_cast<int>(source));
      return unknown;
    }
  }
}

void ShowDetailedVideoTiming(const DetailedVideoTiming* t) {
  const bool p = t->progressive;
  std::printf("      %d x %d @ %gHz %s\n", t->horizontalActivePixels, t->verticalActiveLines,
              static_cast<double>(t->frameRate), p ? "Progressive" : "Interlaced");
  std::printf("      Pixel clock = %gMhz\n", static_cast<double>(t->pixelClock));
  // The clock is in MHz, so times 1000 over the total pixels per line gives kHz: 74.25 MHz with
  // 1920 active and 280 blanking pixels is 74250 / 2200 = 33.75. The stored horizontalFrequency is
  // not used.
  float line = t->pixelClock * 1000.0f / static_cast<float>(t->horizontalActivePixels + t->horizontalBlankingPixels);
  std::printf("      Horizontal frequency = %gKhz\n", static_cast<double>(line));
  std::printf("      %d x %d blanking pixels\n", t->horizontalBlankingPixels, t->verticalBlankingLines);
  std::printf("      Horizontal pulse width = %d pixels\n", t->horizontalSyncPulseWidth);
  // Progressive timings use the values ending in 0; for interlaced ones those describe the top
  // field and the values ending in 1 the bottom field. The border and porch lines below follow the
  // same rule.
  if (p) std::printf("      Vertical pulse width = %d lines\n", t->verticalSyncPulseWidth0);
  else
    std::printf("      Vertical pulse width = %d lines (top field), %d lines (bottom field)\n",
                t->verticalSyncPulseWidth0, t->verticalSyncPulseWidth1);
  std::printf("      Left, right borders = %d, %d pixels\n", t->leftBorder, t->rightBorder);
  if (p) std::printf("      Top, bottom borders = %d, %d lines\n", t->topBorder0, t->bottomBorder0);
  else
    std::printf("      Top, bottom borders = %d, %d lines (top field) %d, %d lines (bottom field)\n", t->topBorder0,
                t->bottomBorder0, t->topBorder1, t->bottomBorder1);
  std::printf("      Horizontal front porch = %d pixels, back porch = %d pixels\n", t->horizontalFrontPorch,
              t->horizontalBackPorch);
  if (p) std::printf("      Vertical front, back porch = %d, %d lines\n", t->verticalFrontPorch0, t->verticalBackPorch0);
  else
    std::printf("      Vertical front, back porch = %d, %d lines (top field) %d, %d lines (bottom field)\n",
                t->verticalFrontPorch0, t->verticalBackPorch0, t->verticalFrontPorch1, t->verticalBackPorch1);
  std::printf("      Blanking pedestal %srequired\n", t->pedestal ? "" : "not ");
  std::printf("\t\tGamma = %g\n", static_cast<double>(t->gamma));
  std::printf("\t\tRed chromaticity:   x=%g y=%g\n", static_cast<double>(t->redX), static_cast<double>(t->redY));
  std::printf("\t\tGreen chromaticity: x=%g y=%g\n", static_cast<double>(t->greenX), static_cast<double>(t->greenY));
  std::printf("\t\tBlue chromaticity:  x=%g y=%g\n", static_cast<double>(t->blueX), static_cast<double>(t->blueY));
  std::printf("\t\tWhite point:        x=%g y=%g\n", static_cast<double>(t->whiteX), static_cast<double>(t->whiteY));
  std::printf("\t\tcolorType:        %d\n", static_cast<int>(t->colorType));
}

void ShowQVVideoDisplayData(const QVVideoDisplay* d) {
  // The length is bounded by the field size because a name that fills the field has no terminator.
  std::size_t n = strnlen(d->monitorName, sizeof d->monitorName);
  if (n != 0) std::printf("  Monitor name string = \"%.*s\"", static_cast<int>(n), d->monitorName);
  else std::printf("  No monitor name string\n");
  std::printf("  Aspect ratio (horizontal to vertical = %g to 1\n", static_cast<double>(d->aspectRatio));
  std::printf("  %d established/standard timing%s\n", static_cast<int>(d->numFormats), Plural(d->numFormats));
  std::printf("\t\tmonitorType:\t%s\n", d->RGB ? "RGB" : "YPbPr");
  // The count above is printed as stored, but entries are listed only if the array exists.
  // Numbering in the output starts at 1.
  for (std::uint32_t i = 0; d->formats != nullptr && i < d->numFormats; ++i) {
    const VideoFormat& f = d->formats[i];
    std::printf("    #%d: %d x %d @ %dHz %s (%s)\n", static_cast<int>(i + 1), f.horizontalActivePixels,
                f.verticalActiveLines, f.frameRate, f.progressive ? "Progressive" : "Interlaced",
                videoSourceString(f.source));
  }
  std::printf("  %d detailed timing%s\n", static_cast<int>(d->numDetailedTimings), Plural(d->numDetailedTimings));
  for (std::uint32_t i = 0; d->detailedTimings != nullptr && i < d->numDetailedTimings; ++i) {
    std::printf("    #%d:\n", static_cast<int>(i + 1));
    ShowDetailedVideoTiming(&d->detailedTimings[i]);
  }
}

}  // extern "C"
