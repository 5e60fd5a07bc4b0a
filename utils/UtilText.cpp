// Font table, font and glyph records, and the two-pass BDF reader: pass 1
// sizes one pool for every bitmap of the font, pass 2 fills it.
#include "UtilText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "halyard/hostroot.h"
#include "qv_errors.h"

namespace {

constexpr const char* kSource = "utils/UtilText";

#define UT_CHECK(cond, text) \
  do {                       \
    if (!(cond)) AssertPrint(kSource, __LINE__, text); \
  } while (0)

bool Aligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % sizeof(uint32_t) == 0; }

void CheckTable(const utilFontTable* fonttable) {
  UT_CHECK(fonttable != nullptr, "fonttable != (utilFontTable *)0");
  UT_CHECK(Aligned(fonttable), "(((UINT32)fonttable) % sizeof(UINT32)) == 0");
  UT_CHECK(fonttable->fonttableMagic == FONTTABLE_MAGIC,
           "fonttable->fonttableMagic == FONTTABLE_MAGIC");
}

void CheckFont(const utilFont* font) {
  UT_CHECK(font != nullptr, "font != (utilFont *)0");
  UT_CHECK(Aligned(font), "(((UINT32)font) % sizeof(UINT32)) == 0");
  UT_CHECK(font->fontMagic == FONT_MAGIC, "font->fontMagic == FONT_MAGIC");
}

void CheckGlyph(const utilGlyph* glyph) {
  UT_CHECK(glyph != nullptr, "glyph != (utilGlyph *)0");
  UT_CHECK(Aligned(glyph), "(((UINT32)glyph) % sizeof(UINT32)) == 0");
  UT_CHECK(glyph->glyphMagic == GLYPH_MAGIC, "glyph->glyphMagic == GLYPH_MAGIC");
}


// Bytes of the pool a glyph takes, without overflow for any metrics.
int64_t GlyphBytes(int64_t bbxW, int64_t bbxH) { return ((bbxW + 3) / 4) * 4 * bbxH; }

// A font's pool is at most this large: a tiny file can declare huge boxes.
constexpr int64_t kMaxPoolBytes = 64ll << 20;

// The reader's error numbers, printed in its abort line.
enum BdfError : int {
  kEofBeforeStartFont = 388,
  kEofInHeader = 391,
  kEofInProperties = 408,
  kCharsWithoutCount = 415,
  kEofBeforeStartChar = 427,
  kEofInChar = 429,
  kEncodingWithoutNumber = 438,
  kDwidthFirstMissing = 447,
  kDwidthSecondMissing = 450,
  kBbxWidthMissing = 456,
  kBbxHeightMissing = 459,
  kBbxXMissing = 462,
  kBbxYMissing = 465,
  kSecondBitmap = 476,
  kCodeTaken = 480,
  kEofInRowsPass1 = 492,
  kEofInRowsPass2 = 505,
  kEofInDroppedRows = 533,
  kBadCharKeyword = 538,
  kBadHeaderKeyword = 543,
  kNoPool = 549,
};

// One line at a time, at most 255 characters; the first token ends at the
// first blank or tab and the rest stays for the numbers.
class BdfReader {
 public:
  explicit BdfReader(FILE* file) : file_(file) {}

  void Rewind() {
    std::rewind(file_);
    line_ = 0;
  }
  int line() const { return line_; }

  bool Next() {
    if (std::fgets(buf_, sizeof buf_, file_) == nullptr) return false;
    ++line_;
    size_t n = std::strcspn(buf_, " \t");
    std::memcpy(token_, buf_, n);
    token_[n] = '\0';
    rest_ = buf_ + n;
    return true;
  }
  // A keyword matches a token that begins with it.
  bool Is(const char* keyword) const {
    return std::strncmp(token_, keyword, std::strlen(keyword)) == 0;
  }
  bool Int(int* out) { return FETCH_INT_FUNC(&rest_, out) != 0; }
  const char* text() const { return buf_; }

 private:
  FILE* file_;
  int line_ = 0;
  char buf_[256] = {};
  char token_[256] = {};
  const char* rest_ = buf_;
};

class BdfLoad {
 public:
  BdfLoad(utilFont* font, FILE* file) : font_(font), in_(file) {}

  // 0, or the error number.
  int Run() {
    int64_t total = 0;
    if (int e = Pass(1, &total)) return e;
    if (total > kMaxPoolBytes) return kNoPool;
    void* pool = utilT_QVMalloc(uint32_t(total), "Glyphs for font @ 0x%08X", font_);
    if (pool == nullptr) return kNoPool;
    utilT_KeepForever(font_->glyphPool);  // a font loaded again keeps its old glyphs' bitmaps
    font_->glyphPool = static_cast<uint8_t*>(pool);
    font_->glyphPoolNext = font_->glyphPool;
    font_->glyphPoolFree = int32_t(total);
    in_.Rewind();
    return Pass(2, &total);
  }
  int line() const { return in_.line(); }

 private:
  int Pass(int pass, int64_t* total) {
    encoding_ = dwidthX_ = dwidthY_ = bbxW_ = bbxH_ = bbxX_ = bbxY_ = 0;
    do {
      if (!in_.Next()) return kEofBeforeStartFont;
    } while (!in_.Is("STARTFONT"));
    for (;;) {
      if (!in_.Next()) return kEofInHeader;
      if (in_.Is("COMMENT")) continue;
      if (in_.Is("ENDFONT")) return 0;
      if (in_.Is("FONT") || in_.Is("SIZE")) continue;  // FONT covers FONTBOUNDINGBOX
      if (in_.Is("STARTPROPERTIES")) {
        do {
          if (!in_.Next()) return kEofInProperties;
        } while (!in_.Is("ENDPROPERTIES"));
        continue;
      }
      if (in_.Is("CHARS")) {
        int n = 0;
        if (!in_.Int(&n)) return kCharsWithoutCount;
        for (int i = 0; i < n; ++i)
          if (int e = CharBlock(pass, total)) return e;
        continue;
      }
      return kBadHeaderKeyword;
    }
  }

  int CharBlock(int pass, int64_t* total) {
    do {
      if (!in_.Next()) return kEofBeforeStartChar;
    } while (!in_.Is("STARTCHAR"));
    utilGlyph* created = nullptr;
    for (;;) {
      if (!in_.Next()) return kEofInChar;
      if (in_.Is("COMMENT") || in_.Is("SWIDTH") || in_.Is("ATTRIBUTES")) continue;
      if (in_.Is("ENCODING")) {
        if (!in_.Int(&encoding_)) return kEncodingWithoutNumber;
      } else if (in_.Is("DWIDTH")) {
        if (!in_.Int(&dwidthX_)) return kDwidthFirstMissing;
        if (!in_.Int(&dwidthY_)) return kDwidthSecondMissing;
      } else if (in_.Is("BBX")) {
        if (!in_.Int(&bbxW_)) return kBbxWidthMissing;
        if (!in_.Int(&bbxH_)) return kBbxHeightMissing;
        if (!in_.Int(&bbxX_)) return kBbxXMissing;
        if (!in_.Int(&bbxY_)) return kBbxYMissing;
      } else if (in_.Is("BITMAP")) {
        if (created != nullptr) return kSecondBitmap;
        if (int e = Bitmap(pass, total, &created)) return e;
      } else if (in_.Is("ENDCHAR")) {
        return 0;
      } else {
        return kBadCharKeyword;
      }
    }
  }

  int DropRows(int error) {
    for (int r = 0; r < bbxH_; ++r)
      if (!in_.Next()) return error;
    return 0;
  }

  int Bitmap(int pass, int64_t* total, utilGlyph** created) {
    if (encoding_ < 0 || uint32_t(encoding_) >= font_->fontCount) return DropRows(kEofInDroppedRows);
    // An empty box cannot be stored; the glyph is left out.
    if (bbxW_ < 1 || bbxH_ < 1) return DropRows(pass == 1 ? kEofInRowsPass1 : kEofInRowsPass2);
    const int64_t bytes = GlyphBytes(bbxW_, bbxH_);
    if (pass == 1) {
      *total += bytes;
      if (*total > kMaxPoolBytes) return kNoPool;
      return DropRows(kEofInRowsPass1);
    }
    if (font_->fontTable[encoding_] != nullptr) return kCodeTaken;
    if (bytes > font_->glyphPoolFree) return kNoPool;  // the file changed between the passes
    utilGlyph* g =
        GlyphCreate(font_, encoding_, dwidthX_, dwidthY_, bbxW_, bbxH_, bbxX_, bbxY_);
    *created = g;
    for (int r = 0; r < bbxH_; ++r) {
      if (!in_.Next()) return kEofInRowsPass2;
      CONVERT_BITMAP_HEX_FUNC(g->bitmap + size_t(r) * (g->rowBytes / 4), g->rowBytes, in_.text());
    }
    return 0;
  }

  utilFont* font_;
  BdfReader in_;
  int encoding_ = 0, dwidthX_ = 0, dwidthY_ = 0, bbxW_ = 0, bbxH_ = 0, bbxX_ = 0, bbxY_ = 0;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

extern "C" {

int FETCH_INT_FUNC(const char** cursor, int* out) {
  const char* p = *cursor;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return 0;
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > int64_t(INT32_MAX) + 1) return 0;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) return 0;
  while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
  *cursor = p;
  *out = int(v);
  return 1;
}

void CONVERT_BITMAP_HEX_FUNC(uint32_t* row, uint32_t rowBytes, const char* text) {
  const uint32_t words = rowBytes / 4;
  uint32_t word = 0, index = 0, digits = 0;
  for (; text != nullptr && HexDigit(*text) >= 0; ++text) {
    word |= uint32_t(HexDigit(*text)) << (28 - 4 * digits);
    if (++digits == 8) {
      if (index < words) row[index] = word;
      ++index;
      word = 0;
      digits = 0;
    }
  }
  if (index < words) row[index] = word;
}

void* utilT_QVMalloc(uint32_t size, const char* tag, const void* argument) {
  (void)tag;
  (void)argument;
  return std::calloc(1, size == 0 ? 1 : size);
}

void utilT_QVFree(void* block) { std::free(block); }

void utilT_KeepForever(void* block) {
  // Never destroyed, so the blocks stay reachable past the leak check.
  static auto* kept = new std::vector<void*>;
  if (block != nullptr) kept->push_back(block);
}

utilFontTable* utilFontTableCreate(const char* path, int count) {
  UT_CHECK(path != nullptr, "path != (char *)0");
  UT_CHECK(count > 0, "count > 0");
  auto* fonttable = static_cast<utilFontTable*>(std::calloc(1, sizeof(utilFontTable)));
  UT_CHECK(fonttable != nullptr, "fonttable != (utilFontTable *)0");
  fonttable->fonttableMagic = FONTTABLE_MAGIC;
  fonttable->path = strdup(path);
  fonttable->count = uint32_t(count);
  fonttable->slots = static_cast<utilFont**>(std::calloc(size_t(count), sizeof(utilFont*)));
  UT_CHECK(fonttable->path != nullptr && fonttable->slots != nullptr,
           "fonttable != (utilFontTable *)0");
  return fonttable;
}

void utilFontTableDestroy(utilFontTable* fonttable) {
  CheckTable(fonttable);
  fonttable->fonttableMagic = 0xFFFFFFFFu;
  std::free(fonttable->path);
  std::free(fonttable->slots);
  std::free(fonttable);
}

utilFont* utilFontCreate(utilFontTable* fonttable, const char* name, int count) {
  CheckTable(fonttable);
  UT_CHECK(name != nullptr, "name != (char *)0");
  UT_CHECK(std::strlen(name) > 0, "strlen(name) > 0");
  UT_CHECK(count > 0, "count > 0");
  auto* font = static_cast<utilFont*>(std::calloc(1, sizeof(utilFont)));
  if (font == nullptr) return nullptr;
  font->name = strdup(name);
  font->fontTable = static_cast<utilGlyph**>(std::calloc(size_t(count), sizeof(utilGlyph*)));
  if (font->name == nullptr || font->fontTable == nullptr) {
    std::free(font->name);
    std::free(font->fontTable);
    std::free(font);
    return nullptr;
  }
  font->fontMagic = FONT_MAGIC;
  font->fonttable = fonttable;
  font->fontCount = uint32_t(count);
  return font;
}

int utilFontLoad(utilFont* font) {
  CheckFont(font);
  CheckTable(font->fonttable);
  char name[1024];
  std::snprintf(name, sizeof name, "%s%s.bdf", font->fonttable->path, font->name);
  FILE* file = std::fopen(halyard::HostPath(name).c_str(), "r");
  if (file == nullptr) {
    std::printf("utilFontLoad(): Error: cannot open font file \"%s\"\n", name);
    return -1;
  }
  BdfLoad load(font, file);
  int error = load.Run();
  std::fclose(file);
  if (error == 0) return 0;
  std::printf("utilFontLoad(): Error: Source file \"%s\", line %d: Aborting at font file \"%s\", line %d\n",
              kSource, error, name, load.line());
  return -1;
}

void utilFontDestroy(utilFont* font) {
  CheckFont(font);
  font->fontMagic = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < font->fontCount; ++i) {
    if (font->fontTable[i] != nullptr) {
      GlyphDestroy(font->fontTable[i]);
      font->fontTable[i] = nullptr;
    }
  }
  std::free(font->fontTable);
  utilT_KeepForever(font->name);
  utilT_KeepForever(font->glyphPool);
  std::free(font);
}

int GlyphSize(utilFont* font, int value, int dwidthX, int dwidthY, int bbxW, int bbxH, int bbxX,
              int bbxY) {
  (void)font, (void)value, (void)dwidthX, (void)dwidthY, (void)bbxX, (void)bbxY;
  return int(GlyphBytes(bbxW, bbxH));
}

utilGlyph* GlyphCreate(utilFont* font, int value, int dwidthX, int dwidthY, int bbxW, int bbxH,
                       int bbxX, int bbxY) {
  CheckFont(font);
  UT_CHECK(value >= 0, "value >= 0");
  UT_CHECK(value < int(font->fontCount), "value < (int)(font->fontCount)");
  UT_CHECK(bbxW > 0, "bbxW > 0");
  UT_CHECK(bbxH > 0, "bbxH > 0");
  UT_CHECK(font->fontTable[value] == nullptr, "font->fontTable[value] == (utilGlyph *)0");
  auto* glyph = static_cast<utilGlyph*>(std::calloc(1, sizeof(utilGlyph)));
  UT_CHECK(glyph != nullptr, "glyph != (utilGlyph *)0");
  glyph->glyphMagic = GLYPH_MAGIC;
  glyph->font = font;
  glyph->value = value;
  glyph->dwidthX = dwidthX;
  glyph->dwidthY = dwidthY;
  glyph->bbxW = bbxW;
  glyph->bbxH = bbxH;
  glyph->bbxX = bbxX;
  glyph->bbxY = bbxY;
  glyph->rowBytes = uint32_t(((int64_t(bbxW) + 3) / 4) * 4);
  const int64_t bytes = int64_t(glyph->rowBytes) * bbxH;
  UT_CHECK(bytes <= font->glyphPoolFree, "GlyphCreate: glyph space exhausted");
  glyph->bitmap = reinterpret_cast<uint32_t*>(font->glyphPoolNext);
  font->glyphPoolNext += bytes;
  font->glyphPoolFree -= int32_t(bytes);
  font->fontTable[value] = glyph;
  return glyph;
}

void GlyphDestroy(utilGlyph* glyph) {
  CheckGlyph(glyph);
  glyph->glyphMagic = 0xFFFFFFFFu;
  std::free(glyph);
}

}  // extern "C"
