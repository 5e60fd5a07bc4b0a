// Group 9 of the graphics driver: caption decoding. Caption bytes handed in
// by board-side code (the picture user data of the decoded video) are
// classified into caption event records and written into the FIFO the
// library bound; the library's own messages go through the same FIFO.
// Control codes are passed on every time they arrive (the library drops the
// doubled copy); only the doubled special and extended characters, which
// are printable text, are dropped here.
#include <cstring>
#include <iterator>
#include <vector>

#include "halyard/board/board.h"
#include "halyard/board/captions.h"
#include "halyard/board/driver.h"

namespace halyard::board::captions {
namespace {

struct State {
  pthread_mutex_t lock;
  Status st;
  // Line 21, per field: the data channel of the last control code, text
  // mode per channel, and the last special-character pair.
  std::uint32_t channel[2];
  bool textMode[2][2];
  std::uint16_t lastSpecial[2];
  Holder holder;  // the process the caption plane serves
};

State* S(Call& c) { return static_cast<State*>(c.state); }

int LoadCaptions(void* s) {
  auto* st = static_cast<State*>(s);
  InitSharedMutex(&st->lock);
  st->channel[0] = st->channel[1] = channel1;
  return 0;
}

void StatusLines(const void* s, std::string& out) {
  const Status& k = static_cast<const State*>(s)->st;
  char line[200];
  std::snprintf(line, sizeof line,
                "captions: %s, events %s, fifo %d, type %u, service %u, context 0x%08X, posted %u, dropped %u\n",
                k.initialized ? "started" : "stopped", k.enabled ? "on" : "off", k.fifo, k.ccType, k.serviceType,
                k.context, k.posted, k.dropped);
  out += line;
  const Holder holder = static_cast<const State*>(s)->holder;
  if ((k.initialized || k.fifo != 0) && holder != kBoardHolder) out += "  captions of " + HolderLabel(holder) + "\n";
}

// Posts one record into the bound FIFO; the caller holds the lock.
bool Post(State* s, const CCMsg& m) {
  if (s->st.fifo <= 0) return false;
  if (FifoPush(s->st.fifo, &m, sizeof m) != static_cast<ssize_t>(sizeof m)) {
    ++s->st.dropped;
    return false;
  }
  ++s->st.posted;
  return true;
}

// Takes every whole record waiting in the bound FIFO; the caller holds the
// lock. Records are written whole and read in whole records, so a pull
// never splits one.
template <typename Each>
void Drain(State* s, Each each) {
  CCMsg buf[64];
  for (;;) {
    ssize_t n = FifoPull(s->st.fifo, buf, sizeof buf, 0);
    if (n <= 0) return;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n) / sizeof(CCMsg); ++i) each(buf[i]);
  }
}

int GetServiceType(Call& c, CCServiceTypeBlock* b) {
  SharedLock g(&S(c)->lock);
  b->serviceType = S(c)->st.initialized ? S(c)->st.serviceType : invalidService;
  return 0;
}

int GetCaptionType(Call& c, CCCaptionTypeBlock* b) {
  SharedLock g(&S(c)->lock);
  b->context = S(c)->st.context;
  b->ccType = S(c)->st.ccType;
  return 0;
}

int Initialize(Call& c, CCInitializeBlock* b) {
  SharedLock g(&S(c)->lock);
  // The ARIB flag, level and unit go back as asked: the board's plane
  // composer takes captions in either model.
  if (b->displayUnit > 1) {
    b->result = 3704;
    return 0;
  }
  S(c)->st.initialized = true;
  S(c)->holder = c.holder;
  b->result = 0;
  return 0;
}

bool ServiceFitsType(std::uint32_t type, std::uint32_t service) {
  if (type == native708CC) return service >= 1 && service <= 63;
  if (type == native608CC || type == transcoded608CC) return service >= 64 && service <= 67;
  return false;
}

int Register(Call& c, CCRegisterBlock* b) {
  SharedLock g(&S(c)->lock);
  Status& k = S(c)->st;
  if (!k.initialized) {
    b->result = 3719;  // notActiveError
    return 0;
  }
  if (b->context == 0 || !ServiceFitsType(b->ccType, b->serviceType)) {
    b->result = 3704;
    return 0;
  }
  k.ccType = b->ccType;
  k.serviceType = b->serviceType;
  k.context = b->context;
  b->result = 0;
  return 0;
}

void Unbind(Status& k) {
  k.ccType = 0;
  k.serviceType = 0;
  k.context = 0;
}

int Terminate(Call& c, CCTerminateBlock* b) {
  SharedLock g(&S(c)->lock);
  S(c)->st.initialized = false;
  S(c)->st.enabled = false;
  Unbind(S(c)->st);
  b->result = 0;
  return 0;
}

int TerminateOnError(Call& c) {
  SharedLock g(&S(c)->lock);
  S(c)->st.initialized = false;
  S(c)->st.enabled = false;
  Unbind(S(c)->st);
  return 0;
}

int LibraryStatus(Call& c, CCLibraryStatusBlock* b) {
  SharedLock g(&S(c)->lock);
  if (b->aspect == CC_STATUS_GRAPHICS_LIBRARY) S(c)->st.libraryReady = b->state;
  if (b->aspect == CC_STATUS_DISPLAY_SWITCH) S(c)->st.displaySwitch = b->state;
  return 0;
}

int UpdateContext(Call& c, CCContextBlock* b) {
  SharedLock g(&S(c)->lock);
  S(c)->st.analog = b->analog;
  S(c)->st.digital = b->digital;
  S(c)->st.line21 = b->line21;
  return 0;
}

int UpdateLineEvent(Call& c, CCLineEventBlock* b) {
  SharedLock g(&S(c)->lock);
  S(c)->st.lineEvent = b->serviceType;
  return 0;
}

int SendMessage(Call& c, CCMessageBlock* b) {
  SharedLock g(&S(c)->lock);
  b->result = Post(S(c), b->msg) ? 0 : 3731;  // queueFullError
  return 0;
}

// The FIFO is a pipe: take out what waits, put the urgent record first and
// the rest back behind it, all under the lock so no feeder interleaves.
int SendUrgentMessage(Call& c, CCMessageBlock* b) {
  SharedLock g(&S(c)->lock);
  State* s = S(c);
  if (s->st.fifo <= 0) {
    b->result = 3731;
    return 0;
  }
  std::vector<CCMsg> waiting;
  Drain(s, [&](const CCMsg& m) { waiting.push_back(m); });
  b->result = Post(s, b->msg) ? 0 : 3731;
  for (const CCMsg& m : waiting) FifoPush(s->st.fifo, &m, sizeof m);
  return 0;
}

int CreateFifo(Call& c, CCFifoBlock* b) {
  if (b->fifoId == 0 || b->fifoId >= static_cast<std::uint32_t>(kFifoCount)) return Fail(EINVAL);
  SharedLock g(&S(c)->lock);
  S(c)->st.fifo = static_cast<int>(b->fifoId);
  S(c)->holder = c.holder;
  return 0;
}

int DeleteFifo(Call& c) {
  SharedLock g(&S(c)->lock);
  S(c)->st.fifo = 0;
  return 0;
}

// Drops the caption data still waiting; the library's own control events
// (termination, re-initialisation) stay, in order, or a flush racing with
// them would lose them.
bool LibraryEvent(std::uint32_t e) { return e == CCTaskDelete || e == CCReinitialize || e == CCReinitDone; }

int Flush(Call& c) {
  SharedLock g(&S(c)->lock);
  State* s = S(c);
  if (s->st.fifo <= 0) return 0;
  std::vector<CCMsg> kept;
  Drain(s, [&](const CCMsg& m) {
    if (LibraryEvent(m.mainEvent)) kept.push_back(m);
  });
  for (const CCMsg& m : kept) FifoPush(s->st.fifo, &m, sizeof m);
  return 0;
}

int EnableEvents(Call& c, CCEnableBlock* b) {
  SharedLock g(&S(c)->lock);
  S(c)->st.enabled = b->enable != 0;
  return 0;
}

int Unregister(Call& c, CCUnregisterBlock* b) {
  SharedLock g(&S(c)->lock);
  if (b->context != 0 && b->context == S(c)->st.context) {
    Unbind(S(c)->st);
    b->result = 0;
  } else {
    b->result = 1709;  // inconsistencyWarning: nothing bound to it
  }
  return 0;
}

// The caption plane of an ended process stops, as its terminate would, and
// lets its FIFO go.
void Release(void* state, Holder holder) {
  auto* s = static_cast<State*>(state);
  SharedLock g(&s->lock);
  if (s->holder != holder) return;
  s->st.initialized = false;
  s->st.enabled = false;
  s->st.fifo = 0;
  Unbind(s->st);
  s->holder = kBoardHolder;
}

const RequestHandler kRequests[] = {
    {QVGFX_CC_GET_SERVICE_TYPE, WithBlock<GetServiceType>},
    {QVGFX_CC_GET_CAPTION_TYPE, WithBlock<GetCaptionType>},
    {QVGFX_CC_INITIALIZE, WithBlock<Initialize>},
    {QVGFX_CC_REGISTER, WithBlock<Register>},
    {QVGFX_CC_TERMINATE, WithBlock<Terminate>},
    {QVGFX_CC_LIBRARY_STATUS, WithBlock<LibraryStatus>},
    {QVGFX_CC_UPDATE_CONTEXT, WithBlock<UpdateContext>},
    {QVGFX_CC_UPDATE_LINE_EVENT, WithBlock<UpdateLineEvent>},
    {QVGFX_CC_SEND_MESSAGE, WithBlock<SendMessage>},
    {QVGFX_CC_SEND_URGENT_MESSAGE, WithBlock<SendUrgentMessage>},
    {QVGFX_CC_CREATE_FIFO, WithBlock<CreateFifo>},
    {QVGFX_CC_DELETE_FIFO, DeleteFifo},
    {QVGFX_CC_FLUSH, Flush},
    {QVGFX_CC_TERMINATE_ON_ERROR, TerminateOnError},
    {QVGFX_CC_ENABLE_EVENTS, WithBlock<EnableEvents>},
    {QVGFX_CC_UNREGISTER, WithBlock<Unregister>},
};

// --- EIA-608 --------------------------------------------------------------

bool OddParity(std::uint8_t b) { return __builtin_popcount(b) % 2 == 1; }

// Line-21 characters that differ from ASCII, in the library's byte codes.
std::uint8_t Standard608(std::uint8_t c) {
  switch (c) {
    case 0x2A: return 0xE1;
    case 0x5C: return 0xE9;
    case 0x5E: return 0xED;
    case 0x5F: return 0xF3;
    case 0x60: return 0xFA;
    case 0x7B: return 0xE7;
    case 0x7C: return 0xF7;
    case 0x7D: return 0xD1;
    case 0x7E: return 0xF1;
    case 0x7F: return 0x90;  // solid block
    default: return c;
  }
}

// Special characters (0x11 0x30..0x3F) and the two extended sets (0x12 and
// 0x13, 0x20..0x3F), approximated where the caption font has no glyph.
constexpr std::uint8_t kSpecial[16] = {0xAE, 0xB0, 0xBD, 0xBF, 0x99, 0xA2, 0xA3, 0x7F,
                                       0xE0, 0x20, 0xE8, 0xE2, 0xEA, 0xEE, 0xF4, 0xFB};
constexpr std::uint8_t kExtended12[32] = {0xC1, 0xC9, 0xD3, 0xDA, 0xDC, 0xFC, 0x91, 0xA1, '*',  0x92, '-',
                                          0xA9, 0x9D, 0x95, 0x93, 0x94, 0xC0, 0xC2, 0xC7, 0xC8, 0xCA, 0xCB,
                                          0xEB, 0xCE, 0xCF, 0xEF, 0xD4, 0xD9, 0xF9, 0xDB, 0xAB, 0xBB};
constexpr std::uint8_t kExtended13[32] = {0xC3, 0xE3, 0xCD, 0xCC, 0xEC, 0xD2, 0xF2, 0xD5, 0xF5, '{', '}',
                                          '\\', '^',  '_',  '|',  '~',  0xC4, 0xE4, 0xD6, 0xF6, 0xDF, 0xA5,
                                          0xA4, 0xA6, 0xC5, 0xE5, 0xD8, 0xF8, 0x84, '+',  0x86, '+'};

// Miscellaneous control codes 0x20..0x2F of the second byte; 0 = not used.
constexpr std::uint32_t kMisc[16] = {resumeCaptionLoading, backspace, 0, 0, deleteToEOR, rollUp2Rows,
                                     rollUp3Rows, rollUp4Rows, flashOn, resumeDirectCaptioning, textRestart,
                                     resumeTextDisplay, eraseDisplayedMemory, carriageReturn,
                                     eraseNonDisplayedMemory, endOfCaption};

// Rows of the preamble codes by the first byte (channel bit cleared) and
// bit 5 of the second; 0 = no row.
std::uint32_t PacRow(std::uint8_t c1, std::uint8_t c2) {
  static constexpr std::uint8_t kRows[8][2] = {{11, 0}, {1, 2}, {3, 4}, {12, 13}, {14, 15}, {5, 6}, {7, 8}, {9, 10}};
  std::uint8_t r = kRows[c1 & 0x07][(c2 & 0x20) ? 1 : 0];
  return r == 0 ? 0 : row1 + r - 1;
}

struct Line21 {
  State* s;
  int field;
  int posted = 0;

  std::uint32_t Service(std::uint32_t channel) const {
    return 64 + static_cast<std::uint32_t>(field) * 2 + (channel == channel2 ? 1 : 0);
  }
  bool Wanted(std::uint32_t channel) const {
    const Status& k = s->st;
    return k.enabled && (k.ccType == native608CC || k.ccType == transcoded608CC) &&
           k.serviceType == Service(channel);
  }
  void Send(std::uint32_t main, std::uint32_t nonDisplay, std::uint32_t display, std::uint32_t channel,
            std::uint8_t d1 = 0, std::uint8_t d2 = 0) {
    if (!Wanted(channel)) return;
    CCMsg m{};
    m.mainEvent = main;
    m.nonDisplayEvent = nonDisplay;
    m.displayEvent = display;
    m.channel = channel;
    m.data1 = d1;
    m.data2 = d2;
    m.serviceType = Service(channel);
    if (Post(s, m)) ++posted;
  }
  void Drop() { ++s->st.dropped; }

  void Text(std::uint8_t a, std::uint8_t b) {
    std::uint32_t ch = s->channel[field];
    if (s->textMode[field][ch == channel2]) return;
    Send(printableText, 0, 0, ch, a, b);
  }

  void Pair(std::uint8_t b1, std::uint8_t b2) {
    std::uint8_t c1 = b1 & 0x7F, c2 = b2 & 0x7F;
    bool p1 = OddParity(b1), p2 = OddParity(b2);
    if (c1 >= 0x10 && c1 <= 0x1F) {
      if (!p1 || !p2) return Drop();  // a control code with a parity error is ignored
      Control(c1, c2);
      return;
    }
    s->lastSpecial[field] = 0;
    if (c1 == 0 && c2 == 0) return;    // padding
    if (c1 < 0x10) return Drop();      // extended data services are not captions
    std::uint8_t a = p1 ? Standard608(c1) : 0x90;
    std::uint8_t b = c2 < 0x20 ? 0 : (p2 ? Standard608(c2) : 0x90);
    Text(a, b);
  }

  void Control(std::uint8_t c1, std::uint8_t c2) {
    std::uint32_t channel = (c1 & 0x08) ? channel2 : channel1;
    std::uint32_t cls = channel == channel2 ? secondaryLine21Code : primaryLine21Code;
    std::uint8_t base = c1 & 0x17;
    std::uint16_t pair = static_cast<std::uint16_t>(c1 << 8 | c2);
    if (c2 < 0x20) return Drop();
    s->channel[field] = channel;
    if (c2 >= 0x40) {
      std::uint32_t row = PacRow(base, c2);
      if (row == 0) return Drop();
      std::uint32_t a = (c2 & 0x1E) >> 1, u = c2 & 1;
      std::uint32_t attr = a < 8 ? whiteNoUnderline + a * 2 + u : whiteIndent0NoUnderline + (a - 8) * 2 + u;
      s->lastSpecial[field] = 0;
      return Send(preambleAddressCode, row, attr, channel);
    }
    bool special = (base == 0x11 && c2 >= 0x30) || base == 0x12 || base == 0x13;
    if (special) {
      // Sent twice like control codes: the repeat is not a second character.
      if (s->lastSpecial[field] == pair) {
        s->lastSpecial[field] = 0;
        return;
      }
      s->lastSpecial[field] = pair;
      if (base == 0x11) return Text(kSpecial[c2 - 0x30], 0);
      // An extended character replaces the standard one sent before it. The
      // backspace goes out doubled, as a transmitted control code does: the
      // library acts on one copy of a pair whatever code it saw last, so two
      // extended characters with no other control code between them each
      // take back their letter.
      Send(miscControlCode, cls, backspace, channel);
      Send(miscControlCode, cls, backspace, channel);
      return Text(base == 0x12 ? kExtended12[c2 - 0x20] : kExtended13[c2 - 0x20], 0);
    }
    s->lastSpecial[field] = 0;
    if (base == 0x11 && c2 < 0x30) return Send(midRowControlCode, cls, whiteNoUnderline + (c2 - 0x20), channel);
    if ((base == 0x14 || base == 0x15) && c2 < 0x30) {
      std::uint32_t code = kMisc[c2 - 0x20];
      if (code == 0) return Drop();
      bool& text = s->textMode[field][channel == channel2];
      if (code == textRestart || code == resumeTextDisplay) text = true;
      if (code == resumeCaptionLoading || code == resumeDirectCaptioning ||
          (code >= rollUp2Rows && code <= rollUp4Rows))
        text = false;
      return Send(miscControlCode, cls, code, channel);
    }
    if (base == 0x17 && c2 >= 0x21 && c2 <= 0x23)
      return Send(miscControlCode, cls, tabOffset1 + (c2 - 0x21), channel);
    if (base == 0x10 && c2 < 0x30) return Send(extendedCode, cls, bgWhiteOpaque + (c2 - 0x20), channel);
    if (base == 0x17 && c2 >= 0x24 && c2 <= 0x2A)
      return Send(extendedCode, cls, standardNormalFont + (c2 - 0x24), channel);
    if (base == 0x17 && c2 >= 0x2D && c2 <= 0x2F)
      return Send(extendedCode, cls, bgTransparent + (c2 - 0x2D), channel);
    Drop();
  }
};

// --- CEA-708 --------------------------------------------------------------

// Parameter bytes of the C1 commands 0x80..0x9F.
constexpr std::uint8_t kC1Params[32] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0,
                                        2, 3, 2, 0, 0, 0, 0, 4, 6, 6, 6, 6, 6, 6, 6, 6};

std::uint32_t C1Event(std::uint8_t code) {
  if (code <= 0x87) return setWindow0 + (code - 0x80);
  if (code >= 0x98) return defineWindow0 + (code - 0x98);
  switch (code) {
    case 0x88: return clearWindows;
    case 0x89: return displayWindows;
    case 0x8A: return hideWindows;
    case 0x8B: return toggleWindows;
    case 0x8C: return deleteWindows;
    case 0x8D: return delay;
    case 0x8E: return delayCancel;
    case 0x8F: return reset;
    case 0x90: return setPenAttributes;
    case 0x91: return setPenColor;
    case 0x92: return setPenLocation;
    case 0x97: return setWindowAttributes;
    default: return 0;  // reserved
  }
}

// G2 and G3 characters in the library's byte codes; unknown ones show as
// an underscore.
std::uint8_t Extended708(std::uint8_t c) {
  switch (c) {
    case 0x20: case 0x21: return ' ';
    case 0x25: return 0x85;
    case 0x2A: return 0x8A;
    case 0x2C: return 0x8C;
    case 0x30: return 0x90;
    case 0x31: return 0x91;
    case 0x32: return 0x92;
    case 0x33: return 0x93;
    case 0x34: return 0x94;
    case 0x35: return 0x95;
    case 0x39: return 0x99;
    case 0x3A: return 0x9A;
    case 0x3C: return 0x9C;
    case 0x3D: return 0x9D;
    case 0x3F: return 0x9F;
    case 0x76: return 0x96;
    case 0x77: return 0x97;
    case 0x78: return 0x98;
    case 0x79: return 0x9B;
    case 0x7A: return 0x88;
    case 0x7C: return 0x86;
    case 0x7D: return 0x89;
    case 0x7F: return 0x84;
    case 0xA0: return 0x87;  // captions logo
    default: return '_';
  }
}

struct Service708 {
  State* s;
  std::uint32_t service;
  int posted = 0;

  void Send(std::uint32_t main, std::uint8_t d1 = 0, std::uint32_t index = 0) {
    CCMsg m{};
    m.mainEvent = main;
    m.data1 = d1;
    m.paramCount = index;
    m.serviceType = service;
    if (Post(s, m)) ++posted;
  }

  void Block(const std::uint8_t* d, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
      std::uint8_t c = d[i++];
      if (c >= 0x20 && c <= 0x7F) {
        Send(printableText, c);
      } else if (c >= 0xA0) {
        Send(printableText, c);
      } else if (c >= 0x80) {
        std::size_t p = kC1Params[c - 0x80];
        if (i + p > n) {  // parameters cut off by the end of the block
          ++s->st.dropped;
          return;
        }
        std::uint32_t event = C1Event(c);
        if (event == 0) {
          i += p;
          continue;
        }
        Send(event);
        if (c <= 0x87) Send(commandParameters, c - 0x80, 1);  // the window switch acts on its parameter
        for (std::size_t k = 0; k < p; ++k) Send(commandParameters, d[i + k], static_cast<std::uint32_t>(k + 1));
        i += p;
      } else if (c == 0x10) {
        if (i >= n) return;
        std::uint8_t e = d[i++];
        std::size_t skip = 0;
        if (e < 0x08) skip = 0;
        else if (e < 0x10) skip = 1;
        else if (e < 0x18) skip = 2;
        else if (e < 0x20) skip = 3;
        else if (e < 0x88 && e >= 0x80) skip = 4;
        else if (e >= 0x88 && e < 0x90) skip = 5;
        else if (e >= 0x90 && e < 0xA0) skip = i < n ? 1 + (d[i] & 0x3F) : 1;
        else Send(printableText, Extended708(e));
        if (i + skip > n) return;
        i += skip;
      } else {
        switch (c) {
          case 0x03: Send(endofText); break;
          case 0x08: Send(backSpace); break;
          case 0x0C: Send(formFeed); break;
          case 0x0D: Send(carriageReturn); break;
          case 0x0E: Send(hcr); break;
          default:
            // Other C0 codes carry one (0x11..0x17) or two (0x18..0x1F) bytes.
            if (c >= 0x18) i += 2;
            else if (c >= 0x11) i += 1;
            if (i > n) return;
        }
      }
    }
  }
};

}  // namespace

int Feed608(int field, std::uint8_t byte1, std::uint8_t byte2) {
  auto* s = DriverStateAs<State>("gfx.captions");
  if (s == nullptr) return -1;
  if (field != 1 && field != 2) return 0;
  SharedLock g(&s->lock);
  Line21 l{s, field - 1};
  l.Pair(byte1, byte2);
  return l.posted;
}

int Feed708(std::uint32_t service, const std::uint8_t* data, std::size_t length) {
  auto* s = DriverStateAs<State>("gfx.captions");
  if (s == nullptr) return -1;
  SharedLock g(&s->lock);
  const Status& k = s->st;
  if (data == nullptr || !k.enabled || k.ccType != native708CC || k.serviceType != service) return 0;
  Service708 v{s, service};
  v.Block(data, length);
  return v.posted;
}

bool GetStatus(Status* out) {
  auto* s = DriverStateAs<State>("gfx.captions");
  if (s == nullptr || out == nullptr) return false;
  SharedLock g(&s->lock);
  *out = s->st;
  return true;
}

HALYARD_DRIVER(gfx_captions, kRequests,
               .name = "gfx.captions", .node = "/dev/QVGFX", .state_size = sizeof(State),
               .load = LoadCaptions, .status = StatusLines, .release = Release)

}  // namespace halyard::board::captions
