// The standard displays and their timings, from SMPTE 274M, 295M, 296M,
// 293M, 170M, EIA-770.2/.3, AS 4933, ARIB D1 to D4 and VESA. Every timing is
// built from a geometry (active area, blanking, porches, fields), a rate row
// (frame rate, pixel clock, line rate, source) and a colour set.
#include <iterator>

#include "video_display.h"

namespace {

struct Geometry {
  std::uint16_t w, h;
  bool progressive, hPositive, vPositive;
  std::uint16_t hBlank, left, right, hFront, hSync, hBack, vBlank;
  std::uint16_t f0[6], f1[6];  // sync, back porch, top border, active, bottom border, front porch
  bool pedestal;
  compositeSyncType sync;
};

constexpr bool P = true, I = false;
constexpr compositeSyncType Tri = triLevelSync, Neg = negativeSync;

constexpr Geometry kGeometry[] = {
    {},  // G0 unused
    {1280, 720, P, 0, 0, 370, 0, 0, 74, 80, 216, 30, {5, 20, 0, 720, 0, 5}, {}, 0, Tri},           // G1
    {1920, 1080, I, 0, 0, 280, 0, 0, 48, 88, 144, 45, {5, 15, 0, 540, 0, 2}, {5, 16, 0, 540, 0, 2}, 0, Tri},
    {704, 480, I, 0, 0, 154, 8, 8, 16, 63, 59, 45, {3, 14, 2, 240, 1, 2}, {3, 15, 2, 240, 0, 3}, 1, Neg},
    {720, 480, I, 0, 0, 138, 0, 0, 16, 63, 59, 45, {3, 14, 2, 240, 1, 2}, {3, 15, 2, 240, 0, 3}, 1, Neg},
    {704, 480, P, 0, 0, 154, 8, 8, 16, 63, 59, 45, {6, 30, 0, 480, 3, 6}, {}, 0, Neg},             // G5
    {720, 483, P, 0, 0, 138, 0, 0, 16, 63, 59, 42, {6, 30, 0, 483, 0, 6}, {}, 0, Neg},
    {1920, 1080, P, 0, 0, 280, 0, 0, 44, 88, 148, 45, {5, 36, 0, 1080, 0, 4}, {}, 0, Tri},
    {1920, 1080, P, 0, 0, 720, 0, 0, 484, 88, 148, 45, {5, 36, 0, 1080, 0, 4}, {}, 0, Tri},
    {1920, 1080, I, 0, 0, 280, 0, 0, 44, 88, 148, 45, {5, 15, 0, 540, 0, 2}, {5, 16, 0, 540, 0, 2}, 0, Tri},
    {1920, 1080, I, 0, 0, 720, 0, 0, 484, 88, 148, 45, {5, 15, 0, 540, 0, 2}, {5, 16, 0, 540, 0, 2}, 0, Tri},
    {1920, 1080, P, 0, 0, 830, 0, 0, 594, 88, 148, 45, {5, 36, 0, 1080, 0, 4}, {}, 0, Tri},        // G11
    {1920, 1080, I, 0, 0, 830, 0, 0, 594, 88, 148, 45, {5, 15, 0, 540, 0, 2}, {5, 16, 0, 540, 0, 2}, 0, Tri},
    {720, 484, I, 0, 0, 138, 0, 0, 16, 63, 59, 41, {3, 13, 1, 242, 1, 3}, {3, 13, 0, 242, 1, 3}, 1, Neg},
    {704, 484, I, 0, 0, 154, 8, 8, 16, 63, 59, 41, {3, 13, 1, 242, 1, 3}, {3, 13, 0, 242, 1, 3}, 1, Neg},
    {720, 483, P, 0, 0, 155, 0, 0, 25, 63, 67, 42, {6, 30, 0, 483, 0, 6}, {}, 0, Neg},             // G15
    {720, 484, I, 0, 0, 138, 0, 0, 16, 63, 59, 41, {3, 13, 1, 242, 1, 3}, {3, 13, 1, 242, 0, 3}, 1, Neg},
    {720, 576, I, 0, 0, 144, 0, 0, 54, 64, 26, 49, {3, 19, 0, 288, 0, 2}, {3, 20, 0, 288, 0, 2}, 0, Neg},
    {1920, 1080, I, 0, 0, 456, 0, 0, 81, 132, 243, 170, {1, 80, 0, 540, 0, 4}, {1, 80, 0, 540, 0, 4}, 0, Tri},
    {1920, 1080, I, 0, 0, 720, 0, 0, 600, 88, 32, 45, {5, 15, 0, 540, 0, 2}, {5, 16, 0, 540, 0, 2}, 0, Tri},
    {1920, 1080, I, 0, 0, 720, 0, 0, 627, 88, 5, 45, {5, 15, 0, 540, 0, 2}, {5, 16, 0, 540, 0, 2}, 0, Tri},
    {1280, 720, P, 0, 0, 700, 0, 0, 400, 84, 216, 30, {5, 20, 0, 720, 0, 5}, {}, 0, Tri},          // G21
    {720, 576, P, 0, 0, 144, 0, 0, 54, 64, 26, 49, {5, 39, 0, 576, 0, 5}, {}, 0, Neg},
    {702, 576, I, 0, 0, 162, 0, 0, 22, 64, 76, 59, {3, 24, 0, 288, 0, 2}, {3, 25, 0, 288, 0, 2}, 0, Neg},
    {1920, 1080, I, 0, 0, 720, 0, 0, 488, 88, 144, 45, {5, 15, 0, 540, 0, 2}, {5, 16, 0, 540, 0, 2}, 0, Tri},
    {1280, 720, P, 0, 0, 700, 0, 0, 408, 80, 212, 30, {5, 20, 0, 720, 0, 5}, {}, 0, Tri},          // G25
    {720, 576, P, 0, 0, 144, 0, 0, 15, 64, 65, 49, {5, 39, 0, 576, 0, 5}, {}, 0, Neg},
    {720, 576, I, 0, 0, 144, 0, 0, 10, 64, 70, 49, {3, 19, 0, 288, 0, 2}, {3, 20, 0, 288, 0, 2}, 0, Neg},
    {1280, 720, P, 0, 0, 700, 0, 0, 400, 80, 220, 30, {5, 20, 0, 720, 0, 5}, {}, 0, Tri},
    {1920, 1080, P, 0, 0, 456, 0, 0, 81, 132, 243, 170, {1, 159, 0, 1080, 0, 10}, {}, 0, Tri},
    {1920, 480, P, 0, 0, 360, 0, 0, 64, 168, 128, 45, {3, 14, 19, 480, 6, 3}, {}, 0, Neg},         // G30
    {1920, 480, P, 0, 0, 368, 0, 0, 68, 168, 132, 45, {3, 14, 19, 480, 6, 3}, {}, 0, Neg},
    {1440, 484, I, 0, 0, 276, 0, 0, 32, 126, 118, 41, {3, 13, 1, 242, 1, 3}, {3, 13, 0, 242, 1, 3}, 1, Neg},
    {720, 480, I, 0, 0, 138, 0, 0, 16, 63, 59, 45, {3, 13, 3, 240, 1, 2}, {3, 14, 3, 240, 0, 3}, 0, Neg},
    {720, 480, P, 0, 0, 138, 0, 0, 16, 63, 59, 45, {6, 28, 4, 480, 1, 6}, {}, 0, Neg},
    {1920, 1080, I, 1, 1, 280, 0, 0, 48, 88, 144, 45, {5, 13, 2, 540, 0, 2}, {5, 14, 2, 540, 0, 2}, 0, Tri},
    {1280, 720, P, 1, 1, 370, 24, 0, 74, 80, 192, 30, {5, 18, 2, 720, 0, 5}, {}, 0, Tri},          // G36
    {1024, 768, P, 0, 0, 320, 0, 0, 24, 136, 160, 38, {6, 29, 0, 768, 0, 3}, {}, 0, Neg},
    {640, 480, P, 0, 0, 160, 8, 8, 8, 96, 40, 49, {2, 25, 8, 480, 8, 6}, {}, 0, Neg},
    {640, 480, P, 0, 0, 160, 8, 8, 8, 96, 40, 45, {2, 25, 8, 480, 8, 2}, {}, 0, Neg},
};
static_assert(std::size(kGeometry) == 40);

struct Colours {
  float gamma, rx, ry, gx, gy, bx, by, wx, wy;
  videoColorType type;
};
constexpr Colours kColours[] = {
    {},
    {2.2222f, 0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.329f, ITU_R_BT_709},
    {2.2222f, 0.63f, 0.34f, 0.31f, 0.595f, 0.155f, 0.07f, 0.3127f, 0.329f, SMPTE_170M},
    {2.2f, 0.735f, 0.265f, 0.274f, 0.717f, 0.167f, 0.009f, 0.3333f, 0.3333f, CIE_RGB},
    {2.8f, 0.64f, 0.33f, 0.29f, 0.60f, 0.15f, 0.06f, 0.313f, 0.329f, ITU_R_BT_470_2_System_BG},
};

struct Row {
  int geometry;
  float rate, clock, lineRate;
  videoSpecSource source;
  int colours;
};

constexpr float k60x = static_cast<float>(60.0 / 1.001);
constexpr float k30x = static_cast<float>(30.0 / 1.001);
constexpr float k24x = static_cast<float>(24.0 / 1.001);
constexpr float k74x = static_cast<float>(74.25 / 1.001);
constexpr float k148x = static_cast<float>(148.5 / 1.001);
constexpr float k13up = static_cast<float>(13.5 * 1.001);
constexpr float k27up = static_cast<float>(27.0 * 1.001);

constexpr Row kRows[] = {
    {},
    {1, 60, 74.25f, 45, smpte296M, 1},                 // T1
    {1, k60x, k74x, 44.955f, smpte296M, 1},
    {2, 30, 74.25f, 33.75f, smpte274M, 1},
    {2, k30x, k74x, 33.7163f, smpte274M, 1},
    {3, 30, k13up, 15.75f, eia770_2, 2},               // T5
    {3, k30x, 13.5f, 15.7343f, eia770_2, 2},
    {4, 30, k13up, 15.75f, eia770_2, 2},
    {4, k30x, 13.5f, 15.7343f, eia770_2, 2},
    {5, 60, k27up, 31.5f, eia770_2, 2},
    {5, k60x, 27, 31.4685f, eia770_2, 2},              // T10
    {6, 60, k27up, 31.5f, eia770_2, 2},
    {6, k60x, 27, 31.4685f, eia770_2, 2},
    {7, 60, 148.5f, 67.5f, smpte274M, 1},
    {7, k60x, k148x, 67.4326f, smpte274M, 1},
    {8, 50, 148.5f, 56.25f, smpte274M, 1},             // T15
    {9, 30, 74.25f, 33.75f, smpte274M, 1},
    {9, k30x, k74x, 33.7163f, smpte274M, 1},
    {10, 25, 74.25f, 28.125f, smpte274M, 1},
    {7, 30, 74.25f, 33.75f, smpte274M, 1},
    {7, k30x, k74x, 33.7163f, smpte274M, 1},           // T20
    {8, 25, 74.25f, 28.125f, smpte274M, 1},
    {11, 24, 74.25f, 27, smpte274M, 1},
    {11, k24x, k74x, 26.973f, smpte274M, 1},
    {12, 24, 74.25f, 27, smpte274M, 1},
    {12, k24x, k74x, 26.973f, smpte274M, 1},           // T25
    {6, k60x, 27, 31.4685f, smpte293M, 2},
    {13, k30x, 13.5f, 15.7343f, standardDefinition60hz, 2},
    {14, k30x, 13.5f, 15.7343f, standardDefinition60hz, 2},
    {15, 60, 27.5625f, 31.5f, eia770_2, 2},
    {16, 30, k13up, 15.75f, eia770_2, 2},              // T30
    {9, 30, 74.25f, 33.75f, smpte274M, 3},
    {9, k30x, k74x, 33.7163f, smpte274M, 3},
    {1, 60, 74.25f, 45, smpte296M, 3},
    {1, k60x, k74x, 44.955f, smpte296M, 3},
    {15, 60, 27.5625f, 31.5f, eia770_2, 3},            // T35
    {6, k60x, 27, 31.4685f, eia770_2, 3},
    {2, 30, 74.25f, 33.75f, smpte274M, 3},
    {2, k30x, k74x, 33.7163f, smpte274M, 3},
    {6, 60, k27up, 31.5f, eia770_2, 3},
    {17, 25, 13.5f, 15.625f, smpte293M, 4},            // T40
    {18, 25, 74.25f, 31.25f, smpte295M, 1},
    {19, 25, 74.25f, 28.125f, smpte274M, 1},
    {20, 25, 74.25f, 28.125f, smpte274M, 1},
    {21, 50, 74.25f, 37.5f, smpte296M, 1},
    {22, 50, 27, 31.25f, smpte293M, 4},                // T45
    {23, 50, 27, 31.25f, smpte293M, 4},
    {24, 25, 74.25f, 28.125f, smpte274M, 1},
    {25, 50, 74.25f, 37.5f, smpte296M, 1},
    {26, 50, 27, 31.25f, smpte293M, 4},
    {27, 25, 13.5f, 15.625f, smpte293M, 4},            // T50
    {28, 50, 74.25f, 37.5f, smpte296M, 1},
    {29, 50, 148.5f, 62.5f, smpte295M, 1},
    {30, 60, 71.82f, 31.5f, eia770_2, 3},
    {31, k60x, 72, 31.4685f, eia770_2, 3},
    {32, k30x, 27, 15.7343f, standardDefinition60hz, 3},  // T55
    {33, k30x, 13.5f, 15.7343f, eia770_2, 2},
    {34, k60x, 27, 31.4685f, eia770_2, 2},
    {35, k30x, k74x, 33.7163f, smpte274M, 1},
    {36, k60x, k74x, 44.955f, smpte296M, 1},
    {37, 60.004f, 65, 48.363f, vesaGuidelinesTiming, 1},  // T60
    {38, 59.46f, 25.175f, 31.469f, vesaGuidelinesTiming, 2},
    {39, 59.94f, 25.175f, 31.469f, vesaGuidelinesTiming, 2},
};
static_assert(std::size(kRows) == 63);

constexpr DetailedVideoTiming T(int row, std::uint32_t atsc) {
  const Row& r = kRows[row];
  const Geometry& g = kGeometry[r.geometry];
  const Colours& c = kColours[r.colours];
  DetailedVideoTiming t{};
  t.horizontalActivePixels = g.w;
  t.verticalActiveLines = g.h;
  t.horizontalFrequency = r.lineRate;
  t.frameRate = r.rate;
  t.pixelClock = r.clock;
  t.progressive = g.progressive;
  t.horizontalSyncPolarity = g.hPositive;
  t.verticalSyncPolarity = g.vPositive;
  t.horizontalBlankingPixels = g.hBlank;
  t.rightBorder = g.right;
  t.horizontalFrontPorch = g.hFront;
  t.horizontalSyncPulseWidth = g.hSync;
  t.horizontalBackPorch = g.hBack;
  t.leftBorder = g.left;
  t.verticalBlankingLines = g.vBlank;
  t.verticalSyncPulseWidth0 = g.f0[0];
  t.verticalBackPorch0 = g.f0[1];
  t.topBorder0 = g.f0[2];
  t.verticalActive0 = g.f0[3];
  t.bottomBorder0 = g.f0[4];
  t.verticalFrontPorch0 = g.f0[5];
  t.verticalSyncPulseWidth1 = g.f1[0];
  t.verticalBackPorch1 = g.f1[1];
  t.topBorder1 = g.f1[2];
  t.verticalActive1 = g.f1[3];
  t.bottomBorder1 = g.f1[4];
  t.verticalFrontPorch1 = g.f1[5];
  t.atsc = atsc;
  t.detailedSource = r.source;
  t.pedestal = g.pedestal;
  t.compSyncType = g.sync;
  t.gamma = c.gamma;
  t.redX = c.rx;
  t.redY = c.ry;
  t.greenX = c.gx;
  t.greenY = c.gy;
  t.blueX = c.bx;
  t.blueY = c.by;
  t.whiteX = c.wx;
  t.whiteY = c.wy;
  t.colorType = c.type;
  t.sincFix = false;
  return t;
}

enum Flags : unsigned { kComposite = 1, kRGB = 2, kSyncOnGreen = 4, kWide43 = 8, kSidebar = 16 };
constexpr float kWide = 16.0f / 9.0f;
constexpr float kNarrow = 4.0f / 3.0f;
constexpr unsigned kArib = kComposite | kSyncOnGreen;

template <std::size_t N>
constexpr QVVideoDisplay D(const char* name, float aspect, unsigned flags, std::uint8_t digitalOut,
                           const DetailedVideoTiming (&timings)[N], StandardVideoDisplay standard) {
  QVVideoDisplay d{};
  for (int i = 0; i < 21 && name[i] != '\0'; ++i) d.monitorName[i] = name[i];  // a 21-character name fills the field
  d.aspectRatio = aspect;
  d.wide_4_3 = flags & kWide43;
  d.externalSidebar240 = flags & kSidebar;
  d.analogOut = true;
  d.digitalOut = digitalOut;
  d.syncCodes = true;
  d.compositeSync = flags & kComposite;
  d.syncOnGreen = flags & kSyncOnGreen;
  d.separateSync = regularSeparateSync;
  d.extSync = false;
  d.pclk = pclkIgnore;
  d.numFormats = 0;
  d.formats = nullptr;
  d.numDetailedTimings = N;
  d.detailedTimings = const_cast<DetailedVideoTiming*>(timings);
  d.standard = standard;
  d.RGB = flags & kRGB;
  return d;
}

constexpr DetailedVideoTiming EIA770_3DetailedTimings[] = {T(1, 12), T(2, 11), T(3, 6), T(4, 5)};
constexpr DetailedVideoTiming EIA770_2DetailedTimings[] = {T(5, 20), T(6, 19), T(7, 51),  T(8, 50),
                                                           T(9, 18), T(10, 17), T(11, 49), T(12, 48)};
constexpr DetailedVideoTiming EIA770_2NarrowDetailedTimings[] = {T(5, 28), T(6, 27),  T(7, 59),  T(8, 58),
                                                                 T(9, 26), T(10, 25), T(11, 57), T(12, 56)};
constexpr DetailedVideoTiming SMPTE274MDetailedTimings[] = {T(13, 0),  T(14, 0),  T(15, 0),  T(16, 6),  T(17, 5),
                                                            T(18, 64), T(19, 4),  T(20, 3),  T(21, 103),
                                                            T(22, 2),  T(23, 1),  T(24, 102), T(25, 101)};
constexpr DetailedVideoTiming SMPTE296MDetailedTimings[] = {T(1, 12), T(2, 11)};
constexpr DetailedVideoTiming SMPTE293MDetailedTimings[] = {T(26, 48)};
constexpr DetailedVideoTiming SMPTE170MDetailedTimings[] = {T(27, 58), T(28, 27)};
constexpr DetailedVideoTiming AllFormatDetailedTimings[] = {T(16, 6),  T(17, 5),  T(1, 12), T(2, 11),
                                                            T(29, 49), T(12, 48), T(7, 51), T(27, 50)};
constexpr DetailedVideoTiming AllFormatNarrowDetailedTimings[] = {T(3, 91),  T(4, 90),  T(1, 97),  T(2, 96),
                                                                  T(11, 57), T(12, 56), T(30, 59), T(27, 58)};
constexpr DetailedVideoTiming ComputerDetailedTimings[] = {T(31, 6), T(32, 5), T(33, 12),
                                                           T(34, 11), T(35, 49), T(36, 48)};
constexpr DetailedVideoTiming ComputerNarrowDetailedTimings[] = {T(37, 91), T(38, 90), T(33, 97),
                                                                 T(34, 96), T(39, 57), T(36, 56)};
constexpr DetailedVideoTiming SMPTEPALDetailedTimings[] = {T(40, 80)};
constexpr DetailedVideoTiming AS4933DetailedTimings[] = {T(41, 0),  T(18, 64), T(42, 65), T(43, 66),
                                                         T(44, 67), T(45, 68), T(46, 70), T(40, 69),
                                                         T(47, 71), T(48, 72), T(49, 73), T(50, 74)};
constexpr DetailedVideoTiming AS4933NarrowDetailedTimings[] = {T(41, 0),  T(18, 75), T(42, 76), T(43, 77),
                                                               T(51, 78), T(45, 79), T(46, 81), T(40, 80),
                                                               T(47, 82), T(48, 83), T(49, 84), T(50, 85)};
constexpr DetailedVideoTiming SMPTE295MDetailedTimings[] = {T(52, 0), T(41, 64)};
constexpr DetailedVideoTiming SpecialTimings_DetailedTimings[] = {T(53, 98), T(54, 99), T(55, 100)};
constexpr DetailedVideoTiming ARIB_D1Wide_DetailedTimings[] = {T(56, 50)};
constexpr DetailedVideoTiming ARIB_D1_4x3Wide_DetailedTimings[] = {T(56, 58)};
constexpr DetailedVideoTiming ARIB_D1Narrow_DetailedTimings[] = {T(56, 58)};
constexpr DetailedVideoTiming ARIB_D2Wide_DetailedTimings[] = {T(57, 48), T(56, 50)};
constexpr DetailedVideoTiming ARIB_D2_4x3Wide_DetailedTimings[] = {T(57, 56), T(56, 58)};
constexpr DetailedVideoTiming ARIB_D2Narrow_DetailedTimings[] = {T(57, 56), T(56, 58)};
constexpr DetailedVideoTiming ARIB_D3Wide_DetailedTimings[] = {T(58, 5), T(57, 48), T(56, 50)};
constexpr DetailedVideoTiming ARIB_D3_4x3Wide_DetailedTimings[] = {T(58, 90), T(57, 56), T(56, 58)};
constexpr DetailedVideoTiming ARIB_D3Narrow_DetailedTimings[] = {T(58, 90), T(57, 56), T(56, 58)};
constexpr DetailedVideoTiming ARIB_D4Wide_DetailedTimings[] = {T(58, 5), T(59, 11), T(57, 48), T(56, 50)};
constexpr DetailedVideoTiming ARIB_D4_4x3Wide_DetailedTimings[] = {T(58, 90), T(59, 96), T(57, 56), T(56, 58)};
constexpr DetailedVideoTiming ARIB_D4Narrow_DetailedTimings[] = {T(58, 90), T(59, 96), T(57, 56), T(56, 58)};
constexpr DetailedVideoTiming ARIB_1125_DetailedTimings[] = {T(58, 5)};
constexpr DetailedVideoTiming ARIB_DTV_DetailedTimings[] = {T(58, 5), T(59, 11), T(57, 48), T(56, 50)};
constexpr DetailedVideoTiming VESADetailedTimings[] = {T(60, 0), T(61, 33), T(62, 34)};

constexpr QVVideoDisplay EIA770_3Display =
    D("HDTV Display 16:9", kWide, kComposite, 12, EIA770_3DetailedTimings, EIA770_3_StandardDisplay);
constexpr QVVideoDisplay EIA770_2Display =
    D("SDTV Display 16:9", kWide, kComposite, 12, EIA770_2DetailedTimings, EIA770_2_StandardDisplay);
constexpr QVVideoDisplay EIA770_2NarrowDisplay = D("SDTV Display 4:3", kNarrow, kComposite, 12,
                                                   EIA770_2NarrowDetailedTimings, EIA770_2_StandardNarrowDisplay);
constexpr QVVideoDisplay SMPTE274MDisplay =
    D("1080I Display 16:9", kWide, kComposite, 12, SMPTE274MDetailedTimings, SMPTE_274M_StandardDisplay);
constexpr QVVideoDisplay SMPTE296MDisplay =
    D("720P Display 16:9", kWide, kComposite, 12, SMPTE296MDetailedTimings, SMPTE_296M_StandardDisplay);
constexpr QVVideoDisplay SMPTE293MDisplay =
    D("480P Display 16:9", kWide, kComposite, 12, SMPTE293MDetailedTimings, SMPTE_293M_StandardDisplay);
constexpr QVVideoDisplay SMPTE170MDisplay =
    D("NTSC Display 4:3", kNarrow, kComposite, 12, SMPTE170MDetailedTimings, SMPTE_170M_StandardDisplay);
constexpr QVVideoDisplay AllFormatDisplay =
    D("All Formats 16:9", kWide, kComposite, 12, AllFormatDetailedTimings, AllFormatsDisplay);
constexpr QVVideoDisplay AllFormatNarrowDisplay =
    D("All Formats 4:3", kNarrow, kComposite, 12, AllFormatNarrowDetailedTimings, AllFormatsNarrowDisplay);
constexpr QVVideoDisplay ComputerDisplay =
    D("PC Monitor 16:9", kWide, kRGB, 12, ComputerDetailedTimings, PCMonitorWideDisplay);
constexpr QVVideoDisplay ComputerNarrowDisplay =
    D("PC Monitor 4:3", kNarrow, kRGB, 12, ComputerNarrowDetailedTimings, PCMonitorNarrowDisplay);
constexpr QVVideoDisplay SMPTEPALDisplay =
    D("PAL Display", kNarrow, kComposite, 12, SMPTEPALDetailedTimings, PAL_StandardDisplay);
constexpr QVVideoDisplay AS4933Display =
    D("AS4933 Display", kWide, kComposite, 12, AS4933DetailedTimings, AS4933_StandardDisplay);
constexpr QVVideoDisplay AS4933NarrowDisplay = D("AS4933 Narrow Display", kNarrow, kComposite, 12,
                                                 AS4933NarrowDetailedTimings, AS4933_StandardNarrowDisplay);
constexpr QVVideoDisplay SMPTE295MDisplay =
    D("SMPTE 295M Display", kWide, kComposite, 12, SMPTE295MDetailedTimings, SMPTE_295M_StandardDisplay);
constexpr QVVideoDisplay SpecialTimings_Display =
    D("Special Display 16:9", kWide, kRGB, 12, SpecialTimings_DetailedTimings, SpecialTimingsDisplay);
constexpr QVVideoDisplay ARIB_D1Wide_Display =
    D("ARIB D1 16:9", kWide, kArib | kWide43, 16, ARIB_D1Wide_DetailedTimings, ARIB_D1_WideDisplay);
constexpr QVVideoDisplay ARIB_D1_4x3Wide_Display =
    D("ARIB D1 4:3 Wide", kNarrow, kArib | kWide43, 16, ARIB_D1_4x3Wide_DetailedTimings, ARIB_D1_4x3WideDisplay);
constexpr QVVideoDisplay ARIB_D1Narrow_Display =
    D("ARIB D1 4:3", kNarrow, kArib, 16, ARIB_D1Narrow_DetailedTimings, ARIB_D1_NarrowDisplay);
constexpr QVVideoDisplay ARIB_D2Wide_Display =
    D("ARIB D2 16:9", kWide, kArib | kWide43, 16, ARIB_D2Wide_DetailedTimings, ARIB_D2_WideDisplay);
constexpr QVVideoDisplay ARIB_D2_4x3Wide_Display =
    D("ARIB D2 4:3 Wide", kNarrow, kArib | kWide43, 16, ARIB_D2_4x3Wide_DetailedTimings, ARIB_D2_4x3WideDisplay);
constexpr QVVideoDisplay ARIB_D2Narrow_Display =
    D("ARIB D2 4:3", kNarrow, kArib, 16, ARIB_D2Narrow_DetailedTimings, ARIB_D2_NarrowDisplay);
constexpr QVVideoDisplay ARIB_D3Wide_Display =
    D("ARIB D3 16:9", kWide, kArib | kWide43, 16, ARIB_D3Wide_DetailedTimings, ARIB_D3_WideDisplay);
constexpr QVVideoDisplay ARIB_D3_4x3Wide_Display =
    D("ARIB D3 4:3 Wide", kNarrow, kArib | kWide43, 16, ARIB_D3_4x3Wide_DetailedTimings, ARIB_D3_4x3WideDisplay);
constexpr QVVideoDisplay ARIB_D3Narrow_Display =
    D("ARIB D3 4:3", kNarrow, kArib, 16, ARIB_D3Narrow_DetailedTimings, ARIB_D3_NarrowDisplay);
constexpr QVVideoDisplay ARIB_D4Wide_Display =
    D("ARIB D4 16:9", kWide, kArib | kWide43, 16, ARIB_D4Wide_DetailedTimings, ARIB_D4_WideDisplay);
constexpr QVVideoDisplay ARIB_D4_4x3Wide_Display =
    D("ARIB D4 4:3 Wide", kNarrow, kArib | kWide43, 16, ARIB_D4_4x3Wide_DetailedTimings, ARIB_D4_4x3WideDisplay);
constexpr QVVideoDisplay ARIB_D4Narrow_Display =
    D("ARIB D4 4:3", kNarrow, kArib, 16, ARIB_D4Narrow_DetailedTimings, ARIB_D4_NarrowDisplay);
constexpr QVVideoDisplay ARIB_1125_Display =
    D("ARIB 1125", kWide, kArib, 16, ARIB_1125_DetailedTimings, ARIB_1125Display);
constexpr QVVideoDisplay ARIB_DTV_Display =
    D("ARIB DTV 16:9", kWide, kArib | kWide43 | kSidebar, 16, ARIB_DTV_DetailedTimings, ARIB_DTVDisplay);
constexpr QVVideoDisplay VESADisplay =
    D("VESA Display", kNarrow, kComposite, 12, VESADetailedTimings, VESA_StandardDisplay);

template <typename T>
constexpr T* Mutable(const T& record) {
  return const_cast<T*>(&record);
}

}  // namespace

extern "C" {

// The records are read-only: a caller that writes one faults at once.
QVVideoDisplay* const SMPTEVideoDisplayList[31] = {
    Mutable(EIA770_3Display),       Mutable(EIA770_2Display),        Mutable(EIA770_2NarrowDisplay),
    Mutable(SMPTE274MDisplay),      Mutable(SMPTE296MDisplay),       Mutable(SMPTE293MDisplay),
    Mutable(SMPTE170MDisplay),      Mutable(AllFormatDisplay),       Mutable(AllFormatNarrowDisplay),
    Mutable(ComputerDisplay),       Mutable(ComputerNarrowDisplay),  Mutable(SMPTEPALDisplay),
    Mutable(AS4933Display),         Mutable(AS4933NarrowDisplay),    Mutable(SMPTE295MDisplay),
    Mutable(SpecialTimings_Display), Mutable(ARIB_D1Wide_Display),   Mutable(ARIB_D1_4x3Wide_Display),
    Mutable(ARIB_D1Narrow_Display), Mutable(ARIB_D2Wide_Display),    Mutable(ARIB_D2_4x3Wide_Display),
    Mutable(ARIB_D2Narrow_Display), Mutable(ARIB_D3Wide_Display),    Mutable(ARIB_D3_4x3Wide_Display),
    Mutable(ARIB_D3Narrow_Display), Mutable(ARIB_D4Wide_Display),    Mutable(ARIB_D4_4x3Wide_Display),
    Mutable(ARIB_D4Narrow_Display), Mutable(ARIB_1125_Display),      Mutable(ARIB_DTV_Display),
    Mutable(VESADisplay),
};
const std::uint32_t NumSMPTEVideoDisplays = 31;
QVVideoDisplay* const DefaultVideoDisplay = Mutable(SMPTE296MDisplay);
DetailedVideoTiming* const DefaultVideoTiming = Mutable(SMPTE296MDetailedTimings[0]);
QVVideoDisplay* pnpDisplay = nullptr;

}  // extern "C"
