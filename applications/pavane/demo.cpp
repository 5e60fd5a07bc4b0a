/*
 * Collects facts about the current input and output in one record, draws them with a banner and a
 * logo into pixmaps, and keeps the picture on screen for a limited time. A report fills the
 * record, takes the old picture down, stops the task, redraws and starts the task again, spawning
 * a new one if the last has ended. The task works once per vertical blank and alternates two
 * display lists, preparing one while the other is installed. A mutex orders reports against
 * termination, a binary semaphore guards the lists and their swap, and a message queue carries the
 * start, stop and terminate events.
 */
#include "demo.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "QVBlt.h"
#include "QVPixMapCreate.h"
#include "UtilText.h"
#include "genlock.h"
#include "menu_audio.h"
#include "menus.h"
#include "psip.h"
#include "video.h"
#include "display_unit.h"
#include "genlock_task.h"
#include "halyard/hostroot.h"
#include "logo.h"
#include "os_kernel.h"
#include "transport_library.h"
#include "video_context_ops.h"

extern "C" {
volatile uint8_t bDemoInitialized = 0;
// Set before the spawn and cleared by the task just before it deletes itself, so 0 tells
// DemoInitialize that a new task is needed. WaitWhile gives up as soon as it drops.
volatile uint8_t bTaskAlive = 0;
// Polled by DemoStart and DemoStop to learn that the task has acted on their message, since the
// queue itself carries no answer back.
volatile uint8_t bTaskRunning = 0;
// Tested twice by the task: in its loop without the semaphore, and again inside DemoStep with the
// semaphore held, where DemoInvisible can no longer change it under a pending install.
volatile uint8_t bDemoVisible = 1;
}

namespace infoscreen {
// The two names trade places at the end of each DemoStep, so neither stays with one list. Hold
// infoSem while working on the entries.
DL* dl = nullptr;
DL* dl2 = nullptr;
}  // namespace infoscreen

namespace {

// Positions in the entry arrays of both lists. A fourth entry also needs the size 3 raised in both
// DLCreate calls.
enum { kBanner = 0, kLogo = 1, kBox = 2 };
enum : uint32_t { kEventStart = 0, kEventStop = 1, kEventTerminate = 2 };
constexpr uint32_t kScreenSeconds90k = 2700000;  // 30 s of the 90 kHz clock

// In the PIDs, source sizes, sample rate and sample width a negative value means unknown and is
// drawn as a question mark. The strings point at literals, so nothing in the record has to be
// freed.
struct InfoRecord {
  int32_t sourceAudioPID = 0;
  int32_t sourceAudioType = 0;
  int32_t sourceAudioSampleRate = 0, sourceAudioSampleWidth = 0;
  int32_t sourceFrontChannels = 0, sourceBackChannels = 0, sourceSubChannel = 0, sourceDualMono = 0;
  int32_t sourcePLMode = 0;
  int32_t sourceAudioIsData = 0;
  int32_t sourceVideoPID = -1;
  int32_t sourceW = -1, sourceH = -1;
  int32_t sourceDisplayW = -1, sourceDisplayH = -1;
  int32_t sourceIsProgressive = 0;
  float sourceFrameRate = 0.0f;
  int32_t sourceChromaFormat = 1;
  const char* sourceAspectRatio = "UnKnown";
  const char* outputAspectRatio = "UnKnown";
  int32_t outputW = 0, outputH = 0;
  int32_t outputIsProgressive = 0;
  float outputFrameRate = 0.0f;
  int32_t outputChromaFormat = 1;
  int32_t inputSource = 0;
  int32_t ARAdjustment = 1;
} info;

const char* const prologicModeStr[6] = {"Disabled", "Emulation", "Virtual", "Music", "Movie", "Matrix"};

int32_t bannerTextW = 0, bannerW = 0, bannerH = 0, bannerX = 0, bannerY = 0;
int32_t infoW = 0, infoH = 0, infoX = 0, infoY = 0, infoTextXMargin = 0, infoTextHeight = 0, infoTextDescent = 0;
uint32_t infoGlobalAlpha = 0;
int32_t logoW = 0, logoH = 0, logoX = 0, logoY = 0, logoXMargin = 0, logoYMargin = 0, logoCurrentFrame = 0;

// Record that the banner and box pixmaps exist. drawInfo uses them to decide between creating,
// freeing and reusing, and DemoTerminate to decide what is left to free.
uint8_t bBannerInitialized = 0, bInfoInitialized = 0;
// Once the screen is terminated no new information brings it (and its task)
// back: the shutdown frees the display lists next, while the video control
// task can still report a program. The lock lets a report under way finish
// before the termination starts.
std::mutex infoLock;
bool demoClosed = false;
// Held for a whole redraw, a whole step of the task and a removal from the screen, so that none of
// them sees the lists half changed or swapped midway.
OS_SEMAPHORE_ID infoSem = 0;
OS_MESSAGEQUEUE_ID demoEventQ = 0;
OS_TASK_ID demoTaskID = 0;

// Shared by the banner and the box, which are both INDEX8 pixmaps: the colours passed to the fill
// and print calls are positions in this table.
uint32_t clut[256];

void FillClut() {
  for (uint32_t i = 0; i < 64; ++i) clut[i] = 0x60000000u | (i * 4);
  // The shift by 9 doubles the index within the second byte: 64 gives 0x8000 and 127 gives 0xFE00,
  // so no entry spills into the third byte.
  for (uint32_t i = 64; i < 128; ++i) clut[i] = 0x60000000u | (i << 9);
  // Here the index itself lands in the third byte, from 0x800000 for 128 to 0xF60000 for 246. The
  // loop stops at 246 because the fixed colours begin at 247.
  for (uint32_t i = 128; i < 247; ++i) clut[i] = 0x60000000u | (i << 16);
  clut[247] = 0x800000FFu;  // video lines
  clut[248] = 0x80007F00u;  // channel, stream, address and version lines
  clut[249] = 0x80FF0000u;  // audio lines
  clut[250] = 0x80000000u;
  clut[251] = 0x6000FFFFu;
  clut[252] = 0x80FFFF00u;  // banner text
  clut[253] = 0x60FFFFFFu;  // box background
  clut[254] = 0x30000000u;  // input line
  clut[255] = 0x00000000u;  // banner background
}

// A line of the box, composed into 128 characters.
struct Line {
  char text[128] = {};
  void Set(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list ap;
    va_start(ap, format);
    // Text beyond 127 characters is cut and the terminator still written, which Append relies on
    // when it measures the text.
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
  }
  void Append(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    const size_t used = std::strlen(text);
    va_list ap;
    va_start(ap, format);
    // At most 127 characters are in use, so at least one byte remains for the terminator.
    // Appending to a full line changes nothing.
    std::vsnprintf(text + used, sizeof text - used, format, ap);
    va_end(ap);
  }
};

const char* InputText(int32_t input) {
  switch (input) {
    case 1: return "      Input Source: ASI input";
    case 2: return "      Input Source: Tuner input";
    case 3: return "      Input Source: 1394 input";
    case 4: return "      Input Source: Ethernet input";
    case 5: return "      Input Source: Disk playback";
    case 6: return "      Input Source: Analog S-Video (A/V in 1)";
    case 7: return "      Input Source: Analog Composite (A/V in 2)";
    case 8: return "      Input Source: Analog Tuner";
    case 10: return "      Input Source: IEC PCM Input";
    case 11: return "      Input Source: IEC Compressed Input";
    case 12: return "      Input Source: Raw Stream Input";
    // Number 9 has no text of its own and ends here with the other unlisted values.
    default: return "      Input Source: ?";
  }
}

// isData matters for type 14 alone, where it separates data from PCM. Type 13 is not listed and
// gives the error text.
const char* AudioTypeText(int32_t type, int32_t isData) {
  switch (type) {
    case 0: return " Source Audio Type: ?";
    case 1: return " Source Audio Type: PCM";
    case 2: return " Source Audio Type: AC3";
    case 3: return " Source Audio Type: AAC";
    case 4: return " Source Audio Type: DTS";
    case 5: return " Source Audio Type: MPEG_1";
    case 6: return " Source Audio Type: MPEG_2";
    case 7: return " Source Audio Type: MPEG_4";
    case 8: return " Source Audio Type: MPEG_L1";
    case 9: return " Source Audio Type: MPEG_L2";
    case 10: return " Source Audio Type: MPEG_L3";
    case 11: return " Source Audio Type: MPEG_AIFF";
    case 12: return " Source Audio Type: MPEG_SineWave";
    case 14: return isData ? " Source Audio Type: SMPTE302 Data" : " Source Audio Type: SMPTE302 PCM";
    default: return " Source Audio Type: INTERNAL ERROR!";
  }
}

const char* AdjustmentText(int32_t adjustment) {
  switch (adjustment) {
    case 0: return "Correct fit";
    case 1: return "Letterbox (Sidebar)";
    case 2: return "Sidebar w/Overscan";
    case 3: return "Pan(Tilt) and Scan";
    case 4: return "Anamorphic";
    case 5: return "Partial Letterbox";
    case 6: return "Nonuniform Scale";
    case 7: return "Glass Prism";
    case 8: return "Pre-Letterboxed";
    case 9: return "Pre-Partial Letterboxed";
    case 10: return "2.35:1 (Cinemascope)";
    case 11: return "Waterglass";
    case 17: return "Anamorphic No crop";
    // The list has a gap: 12 to 16 end here, while 17 has its own text.
    default: return "??? Unknown";
  }
}

const char* AuxText(uint32_t aux) {
  static const char* const texts[12] = {
      " Aux Video Setting: Disabled",
      " Aux Video Setting: Video Only Narrow",
      " Aux Video Setting: Video Only Wide",
      " Aux Video Setting: Video+Gfx Narrow",
      " Aux Video Setting: Video+Gfx Wide",
      " Aux Video Setting: Extended Video Wide",
      " Aux Video Setting: Extended Video+Gfx Wide",
      " Aux Video Setting: Extended Video Narrow LetterBox",
      " Aux Video Setting: Extended Video+Gfx Narrow LetterBox",
      " Aux Video Setting: Extended Video Narrow Pan and Scan",
      " Aux Video Setting: Extended Video+Gfx Narrow Pan and Scan",
      " Aux Video Setting: Extended Video Anamorphic",
  };
  // aux is unsigned, so this one comparison covers every value outside the table.
  return aux < 12 ? texts[aux] : " Aux Video Setting: INTERNAL ERROR!";
}

const char* PI(int32_t progressive) { return progressive ? "P" : "I"; }

// The first line of the address file, or the install hint when there is
// none.
void AddressText(char out[16]) {
  // Stays empty when the file cannot be opened, and DrawLines prints the hint for an empty string.
  out[0] = '\0';
  if (FILE* f = std::fopen(halyard::HostPath("/varnholt/etc/current_ip_address").c_str(), "r")) {
    // Reads at most 15 characters, which is exactly the length of 255.255.255.255.
    if (std::fgets(out, 16, f) == nullptr) out[0] = '\0';
    std::fclose(f);
  }
  // Cuts at the line end. Without one, strcspn returns the length and the terminator is written
  // over itself.
  out[std::strcspn(out, "\r\n")] = '\0';
}

// The program index counts from 1 and the PSIP arrays from 0. Both lines get a text on each path,
// so the caller needs no check afterwards.
void ChannelLines(Line& channel, Line& streams) {
  const PSIPChannelSummary* psip = GetPSIPResult();
  const int32_t n = static_cast<int32_t>(VideoGetCurrentProgramIndex());
  const int32_t count = psip != nullptr ? psip->num_channels : 0;
  int32_t i = n - 1;
  // An entry whose program number is negative as a 16-bit value is passed over for the next one:
  // with n = 2 and 0xFFFF in entry 1, entry 2 is shown. With n = 3 and count = 3 the step leads to
  // 3, past the end, and the test below reports N/A. A null result has count 0, so count >= n with
  // n >= 1 also rules out a null pointer.
  if (n >= 1 && count >= n && static_cast<int16_t>(psip->program_number[i]) < 0) i = n;
  // Program 0, or a step past the last entry, has no channel to show.
  if (n < 1 || count < n || i >= count || i >= 10) {
    channel.Set("Program %d (PSIP N/A)", n);
    streams.Set("No Stream Information (PSIP N/A)");
    return;
  }
  channel.Set("Channel %d ", psip->program_number[i]);
  // The name is taken as 7 single characters, not as a terminated string. A zero character leaves
  // no gap, because the next Append starts at the first terminator and writes over it.
  for (int k = 0; k < 7; ++k) channel.Append("%c", static_cast<char>(psip->short_name[i][k]));
  channel.Append(" %d.%d Source ID %d", psip->major_channel_number[i], psip->minor_channel_number[i],
                 psip->source_id[i]);
  // Shows 5 streams at most; further ones are left out without a mark.
  const int elements = psip->num_elements[i] < 5 ? psip->num_elements[i] : 5;
  if (elements == 0) {
    streams.Set("       Stream Types: N/A");
    return;
  }
  streams.Set("       Stream Types: ");
  for (int k = 0; k < elements; ++k) {
    switch (psip->stream_type[i][k]) {
      case 1: streams.Append("Video MPEG 1 "); break;
      case 2: streams.Append("Video MPEG 2 "); break;
      case 3: streams.Append("Audio MPEG 1 "); break;
      case 4: streams.Append("Audio MPEG 2 "); break;
      case 0x81: streams.Append("Audio AC3 "); break;
      default: streams.Append("%x ", psip->stream_type[i][k]); break;
    }
  }
}

void DrawLines(QVPixMap* box, int32_t activeWidth, uint32_t aux) {
  // Entry 0 stays empty, so that the index equals the row number in the box and in the colour
  // table.
  Line lines[23];
  lines[1].Set("%s", InputText(info.inputSource));
  if (!isGLactive())
    lines[1].Append(" (PCR Locked)");
  else
    lines[1].Append(isGenlocked() ? " (Genlocked)" : " (not locked)");
  ChannelLines(lines[2], lines[3]);
  if (info.sourceAudioPID < 0)
    lines[4].Set("  Source Audio PID: ?");
  else
    lines[4].Set("  Source Audio PID: %d", info.sourceAudioPID);
  lines[5].Set("%s", AudioTypeText(info.sourceAudioType, info.sourceAudioIsData));
  if (info.sourceAudioSampleRate < 0)
    lines[6].Set(" Audio Sample Rate: ?");
  else
    lines[6].Set(" Audio Sample Rate: %d", info.sourceAudioSampleRate);
  // Type 14 is tested before the unknown case, so its width is printed as it stands, even when
  // negative.
  if (info.sourceAudioType == 14)
    lines[7].Set("Audio Sample Width: %d in / 24 out", info.sourceAudioSampleWidth);
  else if (info.sourceAudioSampleWidth < 0)
    lines[7].Set("Audio Sample Width: ?");
  else
    lines[7].Set("Audio Sample Width: %d", info.sourceAudioSampleWidth);
  // Unlike the PID and the sample rate, unknown channel counts are drawn as 0, not as a question
  // mark.
  lines[8].Set("Src Front Channels: %d", info.sourceFrontChannels < 1 ? 0 : info.sourceFrontChannels);
  lines[9].Set(" Src Back Channels: %d", info.sourceBackChannels < 1 ? 0 : info.sourceBackChannels);
  lines[10].Set("   Src Sub Channel: %d", info.sourceSubChannel < 1 ? 0 : info.sourceSubChannel);
  lines[11].Set("     Src Dual Mono: %d", info.sourceDualMono < 1 ? 0 : info.sourceDualMono);
  lines[12].Set("          PROLOGIC: %s",
                info.sourcePLMode >= 0 && info.sourcePLMode <= 5 ? prologicModeStr[info.sourcePLMode] : "?");
  if (info.sourceVideoPID < 0)
    lines[13].Set("  Source Video PID: ?");
  else
    lines[13].Set("  Source Video PID: %d = 0x%04X", info.sourceVideoPID, info.sourceVideoPID);
  // Three forms: no size known, coded size only, or coded size with the display size in
  // parentheses. DemoNewInfo sets both display values to -1 to select the second.
  if (info.sourceW < 0 || info.sourceH < 0)
    lines[14].Set(" Source Resolution: ?");
  else if (info.sourceDisplayW < 0 || info.sourceDisplayH < 0)
    lines[14].Set(" Source Resolution: %dx%d %s %5.2fHz %s", info.sourceW, info.sourceH, PI(info.sourceIsProgressive),
                  info.sourceFrameRate, chromaFormatString(info.sourceChromaFormat));
  else
    lines[14].Set(" Source Resolution: %dx%d(%dx%d) %s %5.2fHz %s", info.sourceW, info.sourceH, info.sourceDisplayW,
                  info.sourceDisplayH, PI(info.sourceIsProgressive), info.sourceFrameRate,
                  chromaFormatString(info.sourceChromaFormat));
  lines[15].Set("Source AspectRatio: %s", info.sourceAspectRatio);
  if (info.outputW < 0 || info.outputH < 0)
    lines[16].Set(" Output Resolution: ?");
  else
    lines[16].Set(" Output Resolution: %dx%d %s %5.2fHz %s", info.outputW, info.outputH, PI(info.outputIsProgressive),
                  info.outputFrameRate, chromaFormatString(info.outputChromaFormat));
  lines[17].Set("Output AspectRatio: %s [%s]", info.outputAspectRatio, AdjustmentText(info.ARAdjustment));
  lines[18].Set("%s", AuxText(aux));
  char address[16];
  AddressText(address);
  lines[19].Set("        IP Address: %s", address[0] != '\0' ? address : "No IP available, check your install");
  lines[20].Set("           Version: Halyardd V-%s/ Drivers V-%s", "0.85", "344.2");
  const PSIPChannelSummary* psip = GetPSIPResult();
  lines[21].Set("Transport Stream ID: %d", psip != nullptr ? psip->transport_stream_id : 0);
  lines[22].Set("Number of Channels: %d", psip != nullptr ? psip->num_channels : 0);

  static const uint32_t colours[23] = {0,   254, 248, 248, 249, 249, 249, 249, 249, 249, 249, 249,
                                       249, 247, 247, 247, 247, 247, 247, 248, 248, 248, 248};
  utilFont* font = activeWidth >= 1280 ? fontCourierBold18 : fontCourierBold14;
  // The text position is k rows down less the descent. With a row height of 28, row 1 prints at 20
  // and row 22 at 608, inside the 616 rows of the box; with 18 they print at 10 and 388 of 396.
  for (int k = 1; k <= 22; ++k)
    utilFontPrint(font, infoTextXMargin, k * infoTextHeight - infoTextDescent, box, lines[k].text, colours[k],
                  nullptr);
}

void FillBox(QVPixMap* pixmap, uint32_t colour) {
  // Waits for the fill before returning, because the caller prints text into the same pixmap next.
  // Without a started fill there is nothing to wait for.
  if (QVBLTFill(colour, 240, 2, pixmap, QVPixMapRect(pixmap), 3)) WaitForQVBLTDone();
}

void DeleteClip(DLE& e) {
  if (e.clipRegion != nullptr) DeleteQVRegion(&e.clipRegion);
}

// Polls ten times a second, so 100 steps give up after about 10 seconds. It also returns at once
// when the task is gone, since nobody would then change the flag.
void WaitWhile(volatile uint8_t* flag, bool value, int steps) {
  for (int i = 0; i < steps && bTaskAlive && (*flag != 0) == value; ++i) OS_Delay(OS_GetTicksPerSecond() / 10);
}

}  // namespace

extern "C" {

const char* chromaFormatString(int32_t format) {
  switch (format) {
    case 1: return "4:2:0";
    case 2: return "4:2:2";
    case 3: return "4:4:4";
    default: return "?chroma?";
  }
}

// Refreshes the record from the audio, context and decoder state and then redraws the whole
// screen. The call can therefore block while DemoInfoHasChanged waits for the task.
void DemoNewInfo(QVVideoContext context, QVVideoDisplay*, DetailedVideoTiming* timing, int32_t input,
                 int32_t adjustment, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  AUDIOInfoParam audio{};
  audio.Size = sizeof audio;
  UIGetAudioInfo(&audio);
  info.sourceAudioType = static_cast<int32_t>(audio.audioType);
  info.sourceAudioPID = static_cast<int32_t>(audio.programID);
  info.sourceAudioSampleRate = audio.samplingRate;
  info.sourceAudioSampleWidth = audio.sampleWidth;
  info.sourceFrontChannels = audio.frontChannels;
  info.sourceBackChannels = audio.backChannels;
  info.sourceSubChannel = audio.subChannel;
  info.sourceDualMono = audio.dualMono;
  info.sourceAudioIsData = audio.is_data;

  int32_t proLogic = 0, bass = 0, fullChannels = 0;
  UIGetPPMode(&proLogic, &bass, &fullChannels);
  // The Pro Logic mode is shown only for plain two-channel sound: any back, sub or dual mono
  // channel, or an audio PID of -1, forces mode 0, which is drawn as Disabled.
  const bool stereo = info.sourceFrontChannels == 2 && info.sourceBackChannels == 0 && info.sourceSubChannel == 0 &&
                      info.sourceDualMono == 0;
  info.sourcePLMode = fullChannels != 0 && info.sourceAudioPID != -1 && stereo && proLogic != 0 ? proLogic : 0;

  // Stays null for analog or closed contexts, and the aspect ratio code below depends on that. It
  // is released only after that code has been read.
  SequenceHeader* sequence = nullptr;
  if (context != 0) {
    const bool analog = VideoContextIsAnalog(context) != 0;
    // Analog input has no PID and no sequence header, so its size comes from the source rectangle
    // instead.
    info.sourceVideoPID = analog ? -1 : static_cast<int32_t>(GetVideoContextInformation(context, contextInfoPID));
    if (analog) {
      QV_RECT source{};
      GetVideoContextRectangles(context, nullptr, nullptr, nullptr, nullptr, &source);
      info.sourceW = source.w;
      info.sourceH = source.h;
      info.sourceDisplayW = info.sourceDisplayH = -1;
    } else {
      sequence = GetMPEGSequenceHeader(context);
      if (sequence != nullptr) {
        info.sourceW = sequence->horizontal_size;
        info.sourceH = sequence->vertical_size;
        SequenceDisplayExtension* ext = GetMPEGSequenceDisplayExtension(context);
        if (ext != nullptr && ext->valid) {
          info.sourceDisplayW = ext->display_horizontal_size;
          info.sourceDisplayH = ext->display_vertical_size;
        } else {
          info.sourceDisplayW = info.sourceDisplayH = -1;
        }
        // Released even when its valid field is clear: that field only decides whether the sizes
        // are used, not who owns the record.
        if (ext != nullptr) FreeMPEGSequenceDisplayExtension(ext);
      } else {
        info.sourceW = info.sourceH = info.sourceDisplayW = info.sourceDisplayH = -1;
      }
    }
    info.sourceIsProgressive = static_cast<int32_t>(GetVideoContextInformation(context, contextInfoProgressive));
    info.sourceFrameRate = GetVideoContextFrameRate(context);
    info.sourceChromaFormat = static_cast<int32_t>(GetVideoContextInformation(context, contextInfoChromaFormat));
    const uint32_t contextAMR = static_cast<uint32_t>(GetVideoContextInformation(context, contextInfoAMR));
    const uint32_t decoderAMR = GetVideoInformation(0, videoInfoAMR);
    // Matching values of 0, 2 or 4 pass quietly, as does a context value of 2 or 4 beside a
    // decoder value of 0. Nothing in the record is taken from either value.
    if (contextAMR == decoderAMR) {
      if (contextAMR != 0 && contextAMR != 2 && contextAMR != 4) AssertPrint("demo", __LINE__, "Bad AMR");
    } else {
      if (decoderAMR != 0) AssertPrint("demo", __LINE__, "unknown AMR combination");
      if (contextAMR != 2 && contextAMR != 4) AssertPrint("demo", __LINE__, "Bad context AMR");
    }
  } else {
    // The progressive flag and chroma format may keep old values, because with a negative size the
    // resolution line prints neither.
    info.sourceVideoPID = info.sourceW = info.sourceH = info.sourceDisplayW = info.sourceDisplayH = -1;
    info.sourceFrameRate = -1.0f;
  }

  // Without a timing the previous output size stays, and the banner and logo are laid out from it.
  if (timing != nullptr) {
    info.outputW = timing->horizontalActivePixels;
    info.outputH = timing->verticalActiveLines;
    info.outputIsProgressive = timing->progressive;
    info.outputFrameRate = timing->frameRate;
  }
  info.outputChromaFormat = static_cast<int32_t>(GetVideoInformation(0, videoInfoChroma));
  info.inputSource = input;
  info.ARAdjustment = adjustment;

  if (context != 0 && sequence != nullptr) {
    switch (sequence->aspect_ratio_information) {
      case 2: info.sourceAspectRatio = "4 x 3"; break;
      case 3: info.sourceAspectRatio = "16 x 9"; break;
      default: info.sourceAspectRatio = "Unknown"; break;
    }
  } else {
    info.sourceAspectRatio = "UnKnown";
  }
  if (sequence != nullptr) FreeMPEGSequenceHeader(sequence);
  DemoInfoHasChanged();
}

// The order matters: the picture is removed and the task stopped before drawInfo frees and redraws
// pixmaps which the task would otherwise go on installing. The lock is held throughout, so two
// reports cannot interleave.
void DemoInfoHasChanged(void) {
  std::lock_guard<std::mutex> hold(infoLock);
  if (demoClosed) return;
  DemoInvisible();
  DemoStop();
  // Tested after the removal, so a report that arrives while the screen is to be hidden still
  // takes the old picture down.
  if (demoHide) return;
  DemoInitialize();
  DemoVisible();
  DemoStart();
}

// Called for each redraw, not just the first. The list must exist before drawInfo writes its
// entries, and the queue before the task reads from it.
void DemoInitialize(void) {
  if (infoscreen::dl == nullptr) infoscreen::dl = DLCreate(3);
  drawInfo();
  bDemoInitialized = 1;
  if (demoEventQ == 0) {
    demoEventQ = OS_CreateMessageQueue("DemoEventQ", 1, 30, 4);
    if (demoEventQ == 0) AssertPrint("demo", __LINE__, "DemoEventQ creation failed!");
  }
  if (!bTaskAlive) {
    // Marked alive before the spawn, so that the start that follows waits
    // for the new task instead of racing it.
    bTaskAlive = 1;
    demoTaskID = OS_SpawnTask(DemoTask, "tDemoGraphics", 150, 16384, 0);
    if (demoTaskID == 0) {
      bTaskAlive = 0;
      std::printf("\n DemoInitialize: Can't spawn DemoTask");
    }
  }
}

// A task that is already running also gets the event and begins its 30 seconds anew. If the spawn
// failed, the wait ends at once.
void DemoStart(void) {
  if (demoEventQ != 0) {
    const uint32_t event = kEventStart;
    OS_SendKernelMessage(demoEventQ, &event, sizeof event);
  }
  WaitWhile(&bTaskRunning, false, 100);
}

// Without a living task the event stays queued and the next task reads it first. That does no
// harm, as the start event follows it and the later one decides.
void DemoStop(void) {
  if (demoEventQ != 0) {
    const uint32_t event = kEventStop;
    OS_SendKernelMessage(demoEventQ, &event, sizeof event);
  }
  WaitWhile(&bTaskRunning, true, 100);
}

// Works from the outside in: no new reports, then no task, then the pixmaps, and last the
// semaphore and the queue that the task used. The result is that of the last delete made.
int DemoTerminate(void) {
  {
    std::lock_guard<std::mutex> hold(infoLock);
    demoClosed = true;
  }
  if (demoEventQ != 0) {
    const uint32_t event = kEventTerminate;
    OS_SendKernelMessage(demoEventQ, &event, sizeof event);
  }
  for (int i = 0; i < 100 && bTaskAlive; ++i) OS_Delay(OS_GetTicksPerSecond() / 10);
  // Only a task that has not answered within about 10 seconds is deleted from here. It can no
  // longer clear its flags, so they are cleared for it.
  if (bTaskAlive && demoTaskID != 0) {
    OS_DeleteTask(demoTaskID);
    bTaskAlive = 0;
    bTaskRunning = 0;
  }
  // Both lists hold the same pixmap pointers, so each pixmap is freed through one list only.
  if (infoscreen::dl != nullptr && bBannerInitialized) {
    FreeQVPixMap(infoscreen::dl->dlList[kBanner].pixmap);
    infoscreen::dl->dlList[kBanner].pixmap = nullptr;
  }
  if (infoscreen::dl != nullptr && bInfoInitialized) {
    FreeQVPixMap(infoscreen::dl->dlList[kBox].pixmap);
    infoscreen::dl->dlList[kBox].pixmap = nullptr;
  }
  bBannerInitialized = bInfoInitialized = 0;
  LogoDestroy();
  int r = 0;
  if (infoSem != 0) r = OS_DeleteSemaphore(infoSem), infoSem = 0;
  if (demoEventQ != 0) r = OS_DeleteMessageQueue(demoEventQ), demoEventQ = 0;
  return r;
}

int DemoVisible(void) {
  bDemoVisible = 1;
  return 1;
}

// The null argument removes whichever list is installed. Before the first drawing there is no
// semaphore yet, and no task to keep out.
int DemoInvisible(void) {
  // Under "InfoSem", so that the removal never falls inside a step of the
  // task, which would leave the next step with stale inserted flags and the
  // screen never shown again.
  const bool locked = infoSem != 0 && OS_TakeSemaphore(infoSem) == 0;
  bDemoVisible = 0;
  const int r = DLUninstall(nullptr);
  if (locked) OS_GiveSemaphore(infoSem);
  return r;
}

uint8_t DemoIsVisible(void) { return bDemoVisible; }

void DemoResetInfoState(void) {
  if (infoscreen::dl == nullptr) return;
  OS_TakeSemaphore(infoSem);
  DemoInfoFillControlParameters();
  DemoInfoFillDisplayListEntry();
  OS_GiveSemaphore(infoSem);
}

// Chooses the box layout from the output width; without a timing the width is 0 and the smallest
// layout applies. Needs a current bannerH, which drawInfo computes first.
void DemoInfoFillControlParameters(void) {
  uint32_t aux = 0;
  DetailedVideoTiming* timing = nullptr;
  GetAuxTimingAndDisplayInfo(&aux, &timing, nullptr);
  const int32_t width = timing != nullptr ? timing->horizontalActivePixels : 0;
  infoTextDescent = 8;
  infoTextXMargin = 32;
  infoGlobalAlpha = 128;
  if (width >= 1920) {
    infoX = aux == 3 ? 342 : 192, infoW = 900, infoTextHeight = 28;
  } else if (width >= 1280) {
    // Lines 28 rows apart as at 1920: at 1280 x 720 the box (616 rows at
    // y 106) ends two rows below the frame, its text still inside, and the
    // logo shows through its last lines. Kept as laid out.
    infoX = aux == 3 ? 130 : 60, infoW = 900, infoTextHeight = 28;
  } else {
    infoX = 60, infoW = 700, infoTextHeight = 18;
  }
  // 22 rows of 28 give 616, and of 18 give 396. The display list entry is made 2 higher.
  infoH = 22 * infoTextHeight;
  // Places the box 4 rows below the banner: at 1920 x 1080 the banner is 128 high and the box
  // starts at 132.
  infoY = bannerH + 4;
}

void DemoInfoFillDisplayListEntry(void) {
  DLE& e = infoscreen::dl->dlList[kBox];
  e.width = infoW;
  e.height = infoH + 2;
  e.globalAlpha = infoGlobalAlpha;
  e.hFactor = 1;
  e.vFactor = 1;
  e.depth = 2;
}

// Redraws banner, logo and box into dl and copies the result to dl2. Both lists must be out of use
// by then, as DLCopy checks that neither is busy, which is why the screen is uninstalled first.
int drawInfo(void) {
  uint32_t aux = 0;
  DetailedVideoTiming* timing = nullptr;
  QVVideoDisplay* display = nullptr;
  GetAuxTimingAndDisplayInfo(&aux, &timing, &display);
  const float ratio = display != nullptr ? display->aspectRatio : 0.0f;
  // The null check is needed because a missing display gives ratio 0, which would pass as 4 x 3.
  // 1.33 and 1.78 fall inside the two ranges, while 1.5 lies between them and gives Unknown.
  if (display != nullptr && ratio <= 1.46f)
    info.outputAspectRatio = "4 x 3";
  else if (ratio >= 1.66f && ratio <= 1.9f)
    info.outputAspectRatio = "16 x 9";
  else
    info.outputAspectRatio = "Unknown";

  FillClut();
  if (infoSem == 0) infoSem = OS_CreateBinarySemaphore("InfoSem", 1, 1);
  if (infoSem == 0) AssertPrint("demo", __LINE__, "infoSem = NULL");
  OS_TakeSemaphore(infoSem);

  DLE& banner = infoscreen::dl->dlList[kBanner];
  // The banner is made anew each time because its size follows the output size. The box below is
  // created once and then refilled.
  if (bBannerInitialized && banner.pixmap != nullptr) FreeQVPixMap(banner.pixmap);
  banner.pixmap = nullptr;
  bBannerInitialized = 0;
  bannerTextW = 1200;
  // Two output widths plus the 1200 of the text: 5040 for an output 1920 wide.
  bannerW = 2 * info.outputW + 1200;
  // Scaled from 80 rows at 1080 and rounded down to an even number: 1080 gives 129 and so 128, 720
  // gives 53 + 49 = 102.
  bannerH = ((info.outputH * 80) / 1080 + 49) & ~1;
  bannerX = bannerY = 0;
  if (CreateQVPixMap(0, 0, bannerW, bannerH, INDEX8, clut, 1, 255, kQVPixMapInDeviceMemory, &banner.pixmap,
                     "RVP Banner", 0) == 0 &&
      banner.pixmap != nullptr) {
    bBannerInitialized = 1;
    utilFontPrint(fontTimesBoldItalic18, 2 * infoTextXMargin, bannerH - 16, banner.pixmap,
                  "Thank you for using Varnholt's Halyard Plus HD MPEG2 decoder/player", 252, nullptr);
    banner.pixmap->x = bannerX;
    banner.pixmap->y = bannerY;
  }
  banner.width = bannerTextW;
  banner.height = bannerH;
  banner.globalAlpha = 128;
  banner.hFactor = banner.vFactor = 1;
  banner.depth = 3;
  DeleteClip(banner);

  if (mnglogofound) {
    LogoInit();
    logoCurrentFrame = 0;
    DLE& logo = infoscreen::dl->dlList[kLogo];
    logo = logoList;
    logoXMargin = 220;
    logoYMargin = 64;
    logoW = logo.width;
    logoH = logo.height;
    // The margins are given for 1920 x 1080 and scaled down: at 1280 x 720 the logo starts at x
    // 146 and ends 42 rows above the bottom.
    logoX = info.outputW * logoXMargin / 1920;
    logoY = info.outputH - logoH - info.outputH * logoYMargin / 1080;
    if (logo.pixmap != nullptr) {
      logo.pixmap->x = logoX;
      logo.pixmap->y = logoY;
    }
  }

  // Must follow the banner, whose height fixes infoY, and come before the box is created with
  // infoW and infoH.
  DemoInfoFillControlParameters();
  DLE& box = infoscreen::dl->dlList[kBox];
  if (!bInfoInitialized) {
    if (CreateQVPixMap(0, 0, infoW, infoH, INDEX8, clut, 1, 0, kQVPixMapInDeviceMemory, &box.pixmap, "RVP Info",
                       0) == 0 &&
        box.pixmap != nullptr)
      bInfoInitialized = 1;
  }
  DemoInfoFillDisplayListEntry();
  if (box.pixmap != nullptr) {
    FillBox(box.pixmap, 253);
    box.pixmap->x = 0;
    box.pixmap->y = 0;
    DeleteClip(box);
    DrawLines(box.pixmap, timing != nullptr ? timing->horizontalActivePixels : 0, aux);
    box.pixmap->x = infoX;
    box.pixmap->y = infoY;
  }
  if (infoscreen::dl2 == nullptr) infoscreen::dl2 = DLCreate(3);
  // Copies the entries, not the pixmaps: from here on both lists show the same images.
  DLCopy(infoscreen::dl2, infoscreen::dl);
  OS_GiveSemaphore(infoSem);
  return 0;
}

// Handles waiting messages before drawing, then does one step per vertical blank. It ends on the
// terminate event or when its time is up, and clears bTaskAlive first so that a later report
// spawns a new task.
void DemoTask(uintptr_t) {
  uint32_t t0 = Demux_GetSTC();
  if (!bDemoInitialized) AssertPrint("demo", __LINE__, "DemoTask: not initialized");
  bTaskAlive = 1;
  bTaskRunning = 1;
  for (;;) {
    uint32_t event = 0, received = 0;
    if (OS_ReceiveKernelMessage_NoWait(demoEventQ, &event, sizeof event, &received) == noError && received != 0) {
      switch (event) {
        case kEventStart:
          bTaskRunning = 1;
          t0 = Demux_GetSTC();
          break;
        case kEventStop: bTaskRunning = 0; break;
        case kEventTerminate:
          bTaskRunning = 0;
          bTaskAlive = 0;
          OS_SelfDeleteTask();
        default: break;
      }
      // Goes back for the next message without drawing, so a stop with a start behind it is
      // settled before the next step.
      continue;
    }
    if (bTaskRunning && bDemoVisible) DemoStep();
    // The unsigned difference stays right when the counter wraps: from 0xFFFFFF00 to 0x00000100
    // gives 512 ticks. The limit is 30 x 90000, counted from the last start event.
    if (bTaskRunning && static_cast<uint32_t>(Demux_GetSTC() - t0) > kScreenSeconds90k) {
      if (infoscreen::dl2 != nullptr) {
        DeleteClip(infoscreen::dl2->dlList[kBox]);
        DeleteClip(infoscreen::dl2->dlList[kBanner]);
      }
      DLUninstall(nullptr);
      bTaskRunning = 0;
      bTaskAlive = 0;
      OS_SelfDeleteTask();
    }
    QVWaitForVBI(0);
  }
}

// Brings dl2 up to date from dl, installs it and swaps the two.
void DemoStep(void) {
  OS_TakeSemaphore(infoSem);
  DLE* a = infoscreen::dl->dlList;
  DLE* b = infoscreen::dl2->dlList;
  // The inserted flags live in the list shown last, so they are carried over. Without them
  // DLEInsertReplace would skip the replacement and DLUninstall the delete.
  b[kBanner].inserted = a[kBanner].inserted;
  b[kBanner].width = info.outputW;
  b[kBanner].height = bannerH;
  b[kBox].height = a[kBox].height;
  b[kBox].inserted = a[kBox].inserted;
  if (logoInitialized && logoList.pixmap != nullptr) {
    logoCurrentFrame = 0;  // only frame 0 is kept
    b[kLogo] = logoList;
    b[kLogo].pixmap->x = logoX;
    b[kLogo].pixmap->y = logoY;
    b[kLogo].inserted = a[kLogo].inserted;
    // Shortens the logo where it meets the box. At 1080 rows the box ends at 132 + 618 = 750; a
    // logo 300 high starts at 716, overlaps by 34 and keeps 266 rows. Full overlap gives 0, never
    // a negative height.
    const int32_t boxBottom = infoY + b[kBox].height;
    if (logoY <= boxBottom) {
      const int32_t h = b[kLogo].height - (boxBottom - logoY);
      b[kLogo].height = h > 0 ? h : 0;
    }
  }
  // Names the pixmap now on screen as the one to be replaced, which is what makes the install a
  // replacement instead of an insert.
  if (a[kBanner].pixmap != nullptr) b[kBanner].installedPixmap = a[kBanner].pixmap;
  if (a[kBox].pixmap != nullptr) b[kBox].installedPixmap = a[kBox].pixmap;
  // A busy dl2 is the installed list and must not be changed. While a menu or the lock display is
  // up, the plane is left to it.
  if (bDemoVisible && !infoscreen::dl2->dlBusy && !uiMenuDisplay && !uiLockDisplay) DLInstall(infoscreen::dl2);
  // Swaps even when nothing was installed: if dl2 was busy, this makes the free list dl2 for the
  // next step.
  DL* t = infoscreen::dl;
  infoscreen::dl = infoscreen::dl2;
  infoscreen::dl2 = t;
  OS_GiveSemaphore(infoSem);
}

}  // extern "C"
