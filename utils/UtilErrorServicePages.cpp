// The screens of the error-statistics service: the main menu, the pages of
// one statistics group with their paging and continuation, the help screen
// and the PNG dump. Everything runs in the service's task.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "QVBlt.h"
#include "QVErrServ.h"
#include "QVPng.h"
#include "UtilErrorService.h"
#include "UtilText.h"
#include "halyard/hostroot.h"

extern "C" {

const uint32_t ESVideoSelectors[] = {
    6005, 6006, 6007, 6008, 6009, 6010, 6011, 6012, 6013, 6014, 6015, 6016,
    6029, 6030, 6031, 6032, 6033, 6034, 6035, 6036, 6037, 6038, 6039, 6040,
    6041, 6042, 6043, 6044, 6045, 6046, 6026, 6027, 6028, 6064, 6065, 6066, 0xFFFFFFFFu};
const uint32_t ESAudioSelectors[] = {6000, 6047, 6048, 6049, 6050, 6051,
                                     6052, 6053, 6054, 6055, 0xFFFFFFFFu};
const uint32_t ESTransportSelectors[] = {6004, 6001, 6002, 6003, 6017, 6018, 6019, 6020, 6021, 6022,
                                         6023, 6024, 6025, 6059, 6060, 6061, 6062, 6063, 0xFFFFFFFFu};
const uint32_t ESAribSelectors[] = {0xFFFFFFFFu};
const uint32_t ESISRSelectors[] = {6067, 6068, 6069, 6070, 6071, 6072, 6073, 6074, 6075, 6076,
                                   6077, 6078, 6079, 6080, 6081, 6082, 6083, 6084, 6085, 6086,
                                   6087, 6088, 6089, 6090, 6091, 6092, 6093, 6094, 0xFFFFFFFFu};

int gCurrRow = 0;
int gCols = 0;
int gLineWidth = 0;
int value_col_w = 0, general_col_w = 0, short_desc_w = 0;
int gColsPopulated = 0;
int gNextPosition = 0;
int refreshCnt = 0;
int pngCnt = 0;

}  // extern "C"

namespace {

constexpr uint32_t kEnd = 0xFFFFFFFFu;
constexpr int kRow = 30;
constexpr int kBar = 25;
constexpr int kHeadings = 10;
constexpr int kHeadingChars = 19;

const char* const firstLevelNames[] = {
    "Video Error Services", "Audio Error Services", "Transport Error Services",
    "Arib Error Services",  "ISR Error Services",   "Help", "Exit",
};

const char* const kHelpText[ES_KEYS] = {
    ": Displays Error Service Menu", ": Select key", ": Next/Refresh page", ": Refresh page",
    ": Exit", ": Move up", ": Move down", ": Move right", ": Move left", ": Go back to main menu",
    ": Enable/disable auto refresh", ": Dump PNG @ %s", ": Clear data statistics",
    ": Displays help menu",
};

// gCols, value, general and attribute widths of a group, by width class
// (>= 1920, >= 1250, below).
struct Layout {
  int cols, value, general, attribute;
};
const Layout kLayouts[5][3] = {
    {{8, 165, 120, 190}, {8, 175, 110, 190}, {8, 120, 85, 130}},
    {{12, 170, 120, 180}, {12, 110, 70, 110}, {12, 63, 40, 70}},
    {{9, 160, 150, 190}, {9, 130, 150, 190}, {9, 74, 90, 130}},
    {{2, 0, 300, 210}, {2, 0, 300, 210}, {2, 0, 300, 190}},
    {{2, 0, 300, 190}, {2, 0, 300, 190}, {2, 0, 300, 190}},
};

utilFont* gFont = nullptr;
char subHeading[kHeadings][kHeadingChars + 1];

QVPixMap* Screen() { return attr.pixmap; }

void Fill(int32_t x, int32_t y, int32_t w, int32_t h, int slot) {
  QV_RECT r{x, y, w, h};
  if (QVBLTFill(colorClut[slot], 0xF0, 1, Screen(), &r, 3) != 0) WaitForQVBLTDone();
}

void Text(utilFont* font, int32_t x, int32_t y, const char* text, int slot) {
  if (font != nullptr) utilFontPrint(font, x, y, Screen(), text, colorClut[slot], nullptr);
}

int ListLength(const uint32_t* list) {
  int n = 0;
  while (list[n] != kEnd) ++n;
  return n;
}

// The column of a heading name, appended (and drawn) when new; -1 when the
// store is full.
int HeadingColumn(const char* name) {
  char clipped[kHeadingChars + 1];
  std::snprintf(clipped, sizeof clipped, "%s", name);
  for (int k = 0; k < gColsPopulated; ++k)
    if (std::strcmp(subHeading[k], clipped) == 0) return k;
  if (gColsPopulated == kHeadings) return -1;
  std::memcpy(subHeading[gColsPopulated], clipped, sizeof clipped);
  const int k = gColsPopulated++;
  Text(gFont, short_desc_w + general_col_w + k * value_col_w, 55, subHeading[k], ES_EMPHASIS);
  return k;
}

// Kinds 2 and 4 write a decimal, 3 and 5 a 32-bit integer in hexadecimal.
std::string ValueText(int kind, float value) {
  char text[64];
  if (kind == 2 || kind == 4) {
    std::snprintf(text, sizeof text, "%.3f\n", double(value));
  } else {
    // Not a number and values past 32 bits have no integer: they show as
    // the lowest one instead of an undefined conversion.
    int32_t i = INT32_MIN;
    if (!std::isnan(value) && value > -2147483648.0f && value < 2147483648.0f) i = int32_t(value);
    std::snprintf(text, sizeof text, "0x%x\n", uint32_t(i));
  }
  return text;
}

// A value >= 0 is shown as a decimal, any other (negative, not a number)
// in hexadecimal.
int ValueKind(int decimalKind, float value) { return value >= 0 ? decimalKind : decimalKind + 1; }

int gRowBaseline = 0;

}  // namespace

extern "C" {

void FillPixMap(uint32_t colour) {
  QVPixMap* p = Screen();
  if (QVBLTFill(colour, 0xF0, 1, p, QVPixMapRect(p), 3) != 0) WaitForQVBLTDone();
}

void PrepareFirstLevelLayout(void) {
  OS_TakeSemaphore(esPixmapSema4);
  FillPixMap(colorClut[ES_BACKGROUND]);
  Fill(100, 10, 500, 240, ES_PANEL);
  OS_GiveSemaphore(esPixmapSema4);
  PopulateList();
}

void PopulateList(void) {
  OS_TakeSemaphore(esPixmapSema4);
  for (int k = 1; k <= int(std::size(firstLevelNames)); ++k)
    Text(fontTimesBold18, 110, kRow * k + 5, firstLevelNames[k - 1],
         k == gLevel1Grp ? ES_EMPHASIS : ES_TEXT);
  OS_GiveSemaphore(esPixmapSema4);
}

void SetDisplayCoordinates(void) {
  const int w = Screen()->w;
  const int wide = w >= 1920 ? 0 : w >= 1250 ? 1 : 2;
  gFont = wide == 0 ? fontTimesBold18 : wide == 1 ? fontTimesRegular10 : fontTimesRegular08;
  const int group = (gLevel1Grp >= 1 && gLevel1Grp <= 5) ? gLevel1Grp - 1 : 0;
  const Layout& l = kLayouts[group][wide];
  gCols = l.cols;
  value_col_w = l.value;
  general_col_w = l.general;
  short_desc_w = l.attribute;
  gLineWidth = short_desc_w + general_col_w + (gCols - 2) * value_col_w;
}

void GfxDumpErrorStatistics(int kind, const char* name, float value) {
  switch (kind) {
    case 1: {
      const int r = gCurrRow;
      Fill(0, kRow * r + 4, gLineWidth, kBar, ES_BAR);
      gCurrRow = r + 1;
      gRowBaseline = kRow * (r + 1) - 5;
      Text(gFont, 8, gRowBaseline, name, ES_EMPHASIS);
      break;
    }
    case 2:
    case 3: {
      const int k = HeadingColumn(name);
      if (k < 0) break;  // more columns than the store holds: not drawn
      Text(gFont, short_desc_w + general_col_w + k * value_col_w, gRowBaseline,
           ValueText(kind, value).c_str(), ES_VALUE);
      break;
    }
    case 4:
    case 5:
      Text(gFont, short_desc_w, gRowBaseline, ValueText(kind, value).c_str(), ES_VALUE);
      break;
    default:
      break;
  }
}

void UtilDumpErrorStatistics(uint32_t id) {
  int32_t count = 0;
  const char* label = "";
  if (!QVSucceeded(QVStatisticsInfo(id, -2, &count, &label))) return;
  GfxDumpErrorStatistics(1, label, 0);
  if (count > 0) {
    for (int32_t c = 0; c < count; ++c) {
      int32_t unused = 0;
      const char* column = "";
      float value = 0;
      QVStatisticsInfo(id, c, &unused, &column);
      QVStatistics(id, c, &value);
      GfxDumpErrorStatistics(ValueKind(2, value), column, value);
    }
  } else {
    float value = 0;
    QVStatistics(id, -1, &value);
    GfxDumpErrorStatistics(ValueKind(4, value), "", value);
  }
}

void UtilErrServSelector(int mode, const uint32_t* list, const char* title) {
  OS_TakeSemaphore(esPixmapSema4);
  FillPixMap(colorClut[ES_BACKGROUND]);
  gCurrRow = 1;
  gColsPopulated = 0;
  const int length = ListLength(list);
  int position = 0;
  if (mode == 2)
    position = gNextPosition;
  else if (mode == 3)
    position = refreshCnt;
  if (position >= length) position = 0;

  SetDisplayCoordinates();
  Fill(0, 4, gLineWidth, kBar, ES_TITLE_BAR);
  Fill(0, 34, gLineWidth, kBar, ES_BAR);
  Text(gFont, gLineWidth / 3, 25, title, ES_TEXT);
  Text(gFont, 8, 55, "Attribute", ES_EMPHASIS);
  Text(gFont, short_desc_w + 4, 55, "General", ES_EMPHASIS);

  gCurrRow = 2;
  refreshCnt = position;
  // A pixmap too low for any row shows the headings and the continuation.
  while (position < length && gCurrRow < gRows - 1) {
    UtilDumpErrorStatistics(list[position]);
    ++position;
  }
  if (position < length) {
    Fill(0, kRow * (gRows - 1) + 4, gLineWidth, kBar, ES_BAR);
    Text(gFont, 2 * gLineWidth / 3, kRow * gRows - 5, "Contd...", ES_MARK);
  }
  gNextPosition = position;
  OS_GiveSemaphore(esPixmapSema4);
  ESUpdateDisplay();
}

void PrepareHelpScreen(void) {
  OS_TakeSemaphore(esPixmapSema4);
  FillPixMap(colorClut[ES_BACKGROUND]);
  Fill(4, 5, 600, 450, ES_PANEL);
  Fill(4, 5, 600, 30, ES_TITLE_BAR);
  Text(fontTimesBold18, 200, 25, "HELP MENU", ES_MARK);
  int n = 0;
  for (int e = 0; e < ES_KEYS; ++e) {
    if (std::strcmp(attr.keyNames[e], "NOT_SUPPORTED") == 0) continue;
    char description[128];
    std::snprintf(description, sizeof description, kHelpText[e], esPngDirectory);
    const int baseline = kRow * (n + 2) - 5;
    Text(fontTimesBold18, 8, baseline, attr.keyNames[e], ES_EMPHASIS);
    Text(fontTimesBold18, 208, baseline, description, ES_TEXT);
    ++n;
  }
  OS_GiveSemaphore(esPixmapSema4);
}

ErrCode HandleESEvent_DumpPNG(void) {
  if (gMainLevel != 2) return noError;
  char path[ES_PNG_DIRECTORY_BYTES + 32];
  std::snprintf(path, sizeof path, "%sESDump%d.png", esPngDirectory, pngCnt);
  OS_TakeSemaphore(esPixmapSema4);
  const int written = PutPNG(Screen(), halyard::HostPath(path).c_str());
  OS_GiveSemaphore(esPixmapSema4);
  // The writer answers 0 for a written file, 1 or -1 for a failure.
  const ErrCode result = written == 0 ? noError : generalError;
  if (written == 0)
    ++pngCnt;
  else
    std::printf("\n PutPNG returned %s", ErrorString(result));
  return result;
}

}  // extern "C"
