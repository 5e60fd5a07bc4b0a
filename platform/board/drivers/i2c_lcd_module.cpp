// The front panel's LCD module on the I2C bus. Bytes written to it are
// text at the cursor, or 254 and a command letter with its parameter bytes;
// a read gives the keypad's next byte (0 when no key is waiting). Writes
// with the programming flags in the address word reach the module whatever
// its address, so its address can be set again.
#include <cstring>

#include "halyard/board/driver.h"
#include "halyard/board/i2c.h"
#include "halyard/board/lcd_module.h"

namespace halyard::board::lcd {
namespace {

constexpr std::uint8_t kCommandByte = 254;
constexpr std::uint32_t kKeypadLength = 16;

// The lock guards all the fields below it; Write, Put, NewLine and Bar take no lock themselves and
// count on Transfer holding it.
struct LcdState {
  pthread_mutex_t lock;
  std::uint8_t text[kRows][kColumns];
  // Both count from 1, so the cell under the cursor is text[row - 1][column - 1]. Column may rest
  // at kColumns + 1 after a line is filled; the move to a new line waits for the next byte.
  std::int32_t column, row;
  std::uint8_t wrap, scroll, cursor, blink, bump, backlight, bar_mode;
  std::int32_t backlight_minutes, contrast;
  std::uint8_t address;  // 0: unplugged
  std::uint8_t custom[8][8];
  std::uint32_t unknown_commands;
  std::uint8_t keys[kKeypadLength];
  // A ring: key_head is the oldest key and the next free place is key_head + key_count, modulo the
  // length. Holding a count instead of a tail index tells a full ring from an empty one.
  std::uint32_t key_head, key_count;
};

// Touches the text and the cursor only; wrap, scroll, backlight and the custom glyphs survive a
// clear.
void Clear(LcdState* st) {
  std::memset(st->text, ' ', sizeof st->text);
  st->column = st->row = 1;
}

// Clear has to run before the first write arrives, because Put subtracts 1 from row and column and
// a zero in either would index before the array.
int LoadLcd(void* s) {
  auto* st = static_cast<LcdState*>(s);
  InitSharedMutex(&st->lock);
  Clear(st);
  st->wrap = 1;
  st->backlight = 1;
  st->contrast = 128;
  st->address = kDefaultAddress;
  return 0;
}

void NewLine(LcdState* st) {
  st->column = 1;
  if (st->row < kRows) {
    ++st->row;
  } else if (st->scroll) {
    std::memmove(st->text[0], st->text[1], kColumns);
    std::memset(st->text[kRows - 1], ' ', kColumns);
  } else {
    st->row = 1;
  }
}

// Filling the last column does not start a new line by itself. The next byte does, or is dropped
// when wrap is off, so a '\n' straight after a full line moves down one row and not two.
void Put(LcdState* st, std::uint8_t c) {
  if (st->column > kColumns) {
    if (!st->wrap) return;  // off the end of the line
    NewLine(st);
  }
  st->text[st->row - 1][st->column - 1] = c;
  ++st->column;
}

// Guards parameter bytes that are about to become array indexes; the commands using it do nothing
// when it says false.
bool OnScreen(int column, int row) {
  return column >= 1 && column <= kColumns && row >= 1 && row <= kRows;
}

// Draws the bar in five-pixel cells from `column` rightwards (flag 0) or
// from the cell left of it leftwards (flag 1), clearing the rest of its way.
void Bar(LcdState* st, int column, int row, bool leftwards, int length) {
  std::uint8_t* line = st->text[row - 1];
  // A rightward bar includes `column` itself, a leftward one does not: from column 4 leftwards
  // there are three cells, and from column 1 none.
  int cells = leftwards ? column - 1 : kColumns - column + 1;
  for (int k = 0; k < cells; ++k) {
    // A length of 12 leaves 12, 7, 2 and -3 pixels for the first four cells, which clamp to 5, 5,
    // 2 and 0: two full cells, a partial one and a blank.
    int pixels = length - 5 * k;
    pixels = pixels < 0 ? 0 : pixels > 5 ? 5 : pixels;
    std::uint8_t glyph = pixels == 5   ? kBarFull
                         : pixels == 0 ? ' '
                                       : static_cast<std::uint8_t>(kBarPartial + pixels);
    // Indexes count from 0 while columns count from 1: with column 4, leftwards writes to 2, 1, 0
    // and rightwards to 3, 4 and on.
    line[leftwards ? column - 2 - k : column - 1 + k] = glyph;
  }
}

using Apply = void (*)(LcdState*, const std::uint8_t*);
// `params` is the number of bytes after the letter. Write makes sure that they are all there
// before it calls `apply`, so a handler may read that many bytes without a check of its own.
struct Command {
  std::uint8_t letter;
  std::uint8_t params;
  Apply apply;
};
// A wrong parameter count here upsets more than its own command, since Write uses it to find where
// the next byte of text begins.
const Command kCommands[] = {
    {'X', 0, [](LcdState* s, const std::uint8_t*) { Clear(s); }},
    {'H', 0, [](LcdState* s, const std::uint8_t*) { s->column = s->row = 1; }},
    {'G', 2,
     [](LcdState* s, const std::uint8_t* p) {
       // A position off the screen leaves the cursor where it was, which keeps Put's indexes in
       // range.
       if (OnScreen(p[0], p[1])) s->column = p[0], s->row = p[1];
     }},
    {'C', 0, [](LcdState* s, const std::uint8_t*) { s->wrap = 1; }},
    {'D', 0, [](LcdState* s, const std::uint8_t*) { s->wrap = 0; }},
    {'Q', 0, [](LcdState* s, const std::uint8_t*) { s->scroll = 1; }},
    {'R', 0, [](LcdState* s, const std::uint8_t*) { s->scroll = 0; }},
    {'B', 1, [](LcdState* s, const std::uint8_t* p) { s->backlight = 1, s->backlight_minutes = p[0]; }},
    {'F', 0, [](LcdState* s, const std::uint8_t*) { s->backlight = 0; }},
    {'J', 0, [](LcdState* s, const std::uint8_t*) { s->cursor = 1; }},
    {'K', 0, [](LcdState* s, const std::uint8_t*) { s->cursor = 0; }},
    {'S', 0, [](LcdState* s, const std::uint8_t*) { s->blink = 1; }},
    {'T', 0, [](LcdState* s, const std::uint8_t*) { s->blink = 0; }},
    {'L', 0, [](LcdState* s, const std::uint8_t*) { s->bump = 1; }},
    {'M', 0, [](LcdState* s, const std::uint8_t*) { s->bump = 0; }},
    {'P', 1, [](LcdState* s, const std::uint8_t* p) { s->contrast = p[0]; }},
    {'h', 0, [](LcdState* s, const std::uint8_t*) { s->bar_mode = 1; }},
    {'|', 4,
     [](LcdState* s, const std::uint8_t* p) {
       // The parameters are column, row, direction and length in pixels. The length needs no
       // check, as Bar stops at the edge of the line.
       if (OnScreen(p[0], p[1])) Bar(s, p[0], p[1], p[2] != 0, p[3]);
     }},
    {'N', 9,
     [](LcdState* s, const std::uint8_t* p) {
       // The first byte picks one of eight glyphs and the other eight are its data. A glyph number
       // of 8 or more changes nothing, yet its nine bytes are still consumed.
       if (p[0] < 8) std::memcpy(s->custom[p[0]], p + 1, 8);
     }},
    {'3', 1, [](LcdState* s, const std::uint8_t* p) { s->address = p[0]; }},
};

// Letters are matched by exact value, so 'H' (home) and 'h' (bar mode) are different commands.
const Command* FindCommand(std::uint8_t letter) {
  for (const Command& c : kCommands)
    if (c.letter == letter) return &c;
  return nullptr;
}

// Takes text and commands mixed in one write. For 254, 'G', 3, 2, 'A' the command moves `i` on by
// 2 + 2, and the 'A' then lands in column 3 of row 2.
void Write(LcdState* st, const std::uint8_t* d, std::uint32_t n) {
  std::uint32_t i = 0;
  while (i < n) {
    std::uint8_t b = d[i];
    if (b != kCommandByte) {
      if (b == '\n')
        NewLine(st);
      else if (b == '\r')
        st->column = 1;
      else
        Put(st, b);
      ++i;
      continue;
    }
    // A command cut short by the end of the write is dropped.
    const Command* c = i + 1 < n ? FindCommand(d[i + 1]) : nullptr;
    if (c == nullptr || i + 2 + c->params > n) {
      ++st->unknown_commands;
      i += 2;
      continue;
    }
    c->apply(st, d + i + 2);
    i += 2 + c->params;
  }
}

LcdState* State() { return DriverStateAs<LcdState>(kDriver); }

bool Answers(std::uint16_t address) {
  LcdState* st = State();
  if (st == nullptr) return false;
  SharedLock lock(&st->lock);
  // Has to come before the programming test, or an unplugged module would still answer at the
  // default address.
  if (st->address == 0) return false;
  // Lets the module be found at the default address after command '3' or SetAddress has moved it
  // elsewhere.
  if ((i2c::Flags(address) & kProgrammingFlags) && i2c::BusAddress(address) == kDefaultAddress)
    return true;
  return i2c::BusAddress(address) == st->address;
}

int Transfer(i2c::Transfer& t) {
  LcdState* st = State();
  if (st == nullptr) return -ENXIO;
  SharedLock lock(&st->lock);
  if (!t.read) {
    Write(st, t.data, t.count);
    return 0;
  }
  for (std::uint32_t i = 0; i < t.count; ++i) {
    t.data[i] = 0;
    // Carries on instead of stopping, so the rest of the buffer is zeroed: with two keys waiting,
    // a read of four bytes gives both keys and then 0, 0.
    if (st->key_count == 0) continue;
    t.data[i] = st->keys[st->key_head];
    st->key_head = (st->key_head + 1) % kKeypadLength;
    --st->key_count;
  }
  return 0;
}

void Status(const void* s, std::string& out) {
  auto* st = static_cast<const LcdState*>(s);
  char head[96];
  std::snprintf(head, sizeof head, "lcd: address 0x%02X, cursor %d,%d, backlight %s, contrast %d\n",
                st->address, st->column, st->row, st->backlight ? "on" : "off", st->contrast);
  out += head;
}

}  // namespace

// Copies everything under one hold of the lock, so text, cursor and settings belong to the same
// moment. The column given out can be kColumns + 1, when the last line written is exactly full.
bool ReadScreen(Screen* out) {
  LcdState* st = State();
  if (st == nullptr) return false;
  SharedLock lock(&st->lock);
  for (int r = 0; r < kRows; ++r) out->line[r].assign(reinterpret_cast<const char*>(st->text[r]), kColumns);
  out->column = st->column;
  out->row = st->row;
  out->wrap = st->wrap;
  out->scroll = st->scroll;
  out->cursor = st->cursor;
  out->blink = st->blink;
  out->bump = st->bump;
  out->backlight = st->backlight;
  out->backlight_minutes = st->backlight_minutes;
  out->contrast = st->contrast;
  out->bar_mode = st->bar_mode;
  out->address = st->address;
  std::memcpy(out->custom, st->custom, sizeof out->custom);
  out->unknown_commands = st->unknown_commands;
  return true;
}

int PressButton(std::uint8_t code) {
  LcdState* st = State();
  if (st == nullptr) return Fail(ENOENT);
  SharedLock lock(&st->lock);
  // A full ring refuses the new key and keeps the older ones.
  if (st->key_count == kKeypadLength) return Fail(ENOSPC);
  // With the head at 14 and three keys waiting, the new one goes to 17 % 16 = 1.
  st->keys[(st->key_head + st->key_count) % kKeypadLength] = code;
  ++st->key_count;
  return 0;
}

// Address 0 unplugs the module. Text, settings and waiting keys stay in the state and are there
// again once a nonzero address is set.
int SetAddress(std::uint8_t address) {
  LcdState* st = State();
  if (st == nullptr) return Fail(ENOENT);
  SharedLock lock(&st->lock);
  st->address = address;
  return 0;
}

HALYARD_DRIVER(i2c_lcd_module, nullptr,
               .name = kDriver, .node = i2c::kNode, .state_size = sizeof(LcdState), .load = LoadLcd,
               .status = Status)

}  // namespace halyard::board::lcd
HALYARD_I2C_DEVICE(lcd_module, ::halyard::board::i2c::Device{
                                   .name = "lcd",
                                   .answers = ::halyard::board::lcd::Answers,
                                   .transfer = ::halyard::board::lcd::Transfer,
                               })
