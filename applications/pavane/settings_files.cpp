// Readers and writers of the player's settings files. Each file is read
// whole (up to a bound) and parsed with one bounded reader; records are
// coded field by field by one description per record that serves both
// directions, so the reader and the writer cannot disagree on a layout.
// A file is written to a temporary beside it and renamed over the old one,
// so a failed save never leaves a damaged or empty settings file.
#include "settings_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio_stream.h"
#include "genlock_task.h"
#include "halyard/bytereader.h"
#include "halyard/hostroot.h"
#include "menus.h"
#include "os_task.h"

extern "C" {
// These values stay in force until ReadRVPVarnholt succeeds; a missing or refused file does not
// touch them.
VrnSettings g_vrn_settings = {1, 1, 1, 0, 1};
std::uint32_t inputSources[kInputTableWords] = {1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
}

namespace {

constexpr const char* kInputFile = "/udma/settings/RVPInput.set";
constexpr const char* kDisplayFile = "/udma/settings/RVPDsp40.set";
constexpr const char* kAC3File = "/udma/settings/RVPAC3Audio.set";
constexpr const char* kAACFile = "/udma/settings/RVPAACAudio.set";
constexpr const char* kMPGFile = "/udma/settings/RVPMPGAudio.set";
constexpr const char* kPLFile = "/udma/settings/RVPPLAudio.set";
constexpr const char* kBRFile = "/udma/settings/RVPBRAudio.set";
constexpr const char* kVarnholtFile = "/udma/settings/RVPVarnholt.set";
constexpr const char* kTVStdFile = "/udma/settings/RVPTVStd.set";

// Each file starts with its magic word, and a reader refuses any other value before it looks at
// the rest.
constexpr std::uint32_t kInputMagic = 0x88208866u;
constexpr std::uint32_t kDisplayMagic = 0x9C3780DDu;
constexpr std::uint32_t kAudioMagic = 0x41554432u;  // "AUD2"
constexpr std::uint32_t kVarnholtMagic = 0x20051972u;

// These are sizes in the file, not of the structs, and must equal what the field descriptions
// below visit. A format is 2 + 2 + 4 single bytes + 4 + 4 = 16. Adding a field without changing
// its size makes the readers refuse or misread the blocks.
constexpr std::uint32_t kDisplayBytes = 76;
constexpr std::uint32_t kFormatBytes = 16;
constexpr std::uint32_t kTimingBytes = 120;
constexpr std::uint32_t kWordBytes = 4;
constexpr std::uint32_t kInputTableBytes = kInputTableWords * kWordBytes;
constexpr std::uint32_t kVarnholtBytes = sizeof(VrnSettings);

// No settings file comes near this; a larger one is read only this far.
constexpr std::size_t kMaxFileBytes = 1 << 20;

// The offsets the genlock menus allow; stored values are kept within them.
constexpr std::int32_t kMaxVerticalOffset = 5;
constexpr std::int32_t kMaxHorizontalOffset = 1375;

// --- Field coding ---------------------------------------------------------------

// Reads fields in the order a record description visits them.
class FieldReader {
 public:
  // Holds a reference, so each field read moves the caller's reader on. Nothing here reports
  // running out of data; callers must check ok() on the reader before they use the values.
  explicit FieldReader(halyard::ByteReader& r) : r_(r) {}
  template <typename T>
  void u8(T& v) { v = static_cast<T>(r_.u8()); }
  void flag(bool& v) { v = r_.u8() != 0; }
  void u16(std::uint16_t& v) { v = r_.be16(); }
  template <typename T>
  void u32(T& v) { v = static_cast<T>(r_.be32()); }
  void f32(float& v) { v = std::bit_cast<float>(r_.be32()); }
  void text(char* p, std::size_t n) {
    r_.bytes(p, n);
    p[n - 1] = '\0';  // a name without its terminator is cut short, never overrun
  }
  void pad(std::size_t n) { r_.skip(n); }
  // A pointer slot keeps its four bytes in the layout, but its value means nothing in another
  // process, so it is passed over.
  void address() { r_.skip(kWordBytes); }

 private:
  halyard::ByteReader& r_;
};

// Appends fields most significant byte first; padding and addresses are 0.
class FieldWriter {
 public:
  explicit FieldWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  template <typename T>
  void u8(const T& v) { out_.push_back(static_cast<std::uint8_t>(v)); }
  void flag(const bool& v) { out_.push_back(v ? 1 : 0); }
  void u16(const std::uint16_t& v) {
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
    out_.push_back(static_cast<std::uint8_t>(v));
  }
  template <typename T>
  void u32(const T& v) { Word(static_cast<std::uint32_t>(v)); }
  void f32(const float& v) { Word(std::bit_cast<std::uint32_t>(v)); }
  void text(const char* p, std::size_t n) {
    // At most n - 1 characters are copied, so at least one zero always follows. A name of 3
    // characters in a field of 21 gives 3 bytes and 18 zeros.
    std::size_t len = strnlen(p, n - 1);
    out_.insert(out_.end(), p, p + len);
    out_.insert(out_.end(), n - len, 0);
  }
  void pad(std::size_t n) { out_.insert(out_.end(), n, 0); }
  void address() { Word(0); }
  void Word(std::uint32_t v) {
    // The shifts run 24, 16, 8, 0, so 0x88208866 is stored as 88 20 88 66 whatever the byte order
    // of the machine.
    for (int shift = 24; shift >= 0; shift -= 8) out_.push_back(static_cast<std::uint8_t>(v >> shift));
  }

 private:
  std::vector<std::uint8_t>& out_;
};

// One description per stored record, in the appliance's byte layout.
template <typename Io, typename D>
void DisplayFields(Io& io, D& d) {
  // The order of these calls is the file format: moving, adding or dropping one makes existing
  // files unreadable. The name and its padding take 24 of the 76 bytes, and the other fields the
  // remaining 52.
  io.text(d.monitorName, sizeof d.monitorName);
  io.pad(3);
  io.f32(d.aspectRatio);
  io.flag(d.wide_4_3);
  io.flag(d.externalSidebar240);
  io.flag(d.analogOut);
  io.u8(d.digitalOut);
  io.flag(d.syncCodes);
  io.flag(d.compositeSync);
  io.flag(d.syncOnGreen);
  io.pad(1);
  io.u32(d.separateSync);
  io.flag(d.extSync);
  io.pad(3);
  io.u32(d.pclk);
  io.flag(d.mainClip);
  io.flag(d.auxClip);
  io.pad(2);
  // The two counts tell the reader which array blocks follow the record. A count of 0 means that
  // its block is absent altogether, length word included.
  io.u32(d.numFormats);
  io.address();
  io.u32(d.numDetailedTimings);
  io.address();
  io.u32(d.standard);
  io.flag(d.RGB);
  io.pad(3);
}

template <typename Io, typename F>
void FormatFields(Io& io, F& f) {
  io.u16(f.horizontalActivePixels);
  io.u16(f.verticalActiveLines);
  io.u8(f.frameRate);
  io.flag(f.tweak1001);
  io.flag(f.progressive);
  io.flag(f.wideScreen);
  io.u32(f.source);
  io.u32(f.atsc);
}

template <typename Io, typename T>
void TimingFields(Io& io, T& t) {
  io.u16(t.horizontalActivePixels);
  io.u16(t.verticalActiveLines);
  io.f32(t.horizontalFrequency);
  io.f32(t.frameRate);
  io.f32(t.pixelClock);
  io.flag(t.progressive);
  io.flag(t.horizontalSyncPolarity);
  io.flag(t.verticalSyncPolarity);
  io.pad(1);
  // Pointers to the members are walked so that one loop serves both directions. The 19 halfwords
  // take 38 bytes, and the padding after them brings that to 40, which puts the next word back on
  // a multiple of four.
  for (auto* field : {&t.horizontalBlankingPixels, &t.rightBorder, &t.horizontalFrontPorch,
                      &t.horizontalSyncPulseWidth, &t.horizontalBackPorch, &t.leftBorder,
                      &t.verticalBlankingLines, &t.verticalSyncPulseWidth0, &t.verticalBackPorch0,
                      &t.topBorder0, &t.verticalActive0, &t.bottomBorder0, &t.verticalFrontPorch0,
                      &t.verticalSyncPulseWidth1, &t.verticalBackPorch1, &t.topBorder1, &t.verticalActive1,
                      &t.bottomBorder1, &t.verticalFrontPorch1}) {
    io.u16(*field);
  }
  io.pad(2);
  io.u32(t.atsc);
  io.u32(t.detailedSource);
  io.flag(t.pedestal);
  io.pad(3);
  io.u32(t.compSyncType);
  // Nine floats, 36 bytes. With the colour type and the last flag and its padding they bring the
  // record to 120.
  for (auto* field : {&t.gamma, &t.redX, &t.redY, &t.greenX, &t.greenY, &t.blueX, &t.blueY, &t.whiteX,
                      &t.whiteY}) {
    io.f32(*field);
  }
  io.u32(t.colorType);
  io.flag(t.sincFix);
  io.pad(3);
}

template <typename Io, typename R>
void AC3Fields(Io& io, R& r) {
  // Size is both stored and checked: ReadAudioFile refuses a record whose Size differs from the
  // struct's, so it must stay the first field and be filled in by whoever makes the record.
  io.u32(r.Size);
  io.u32(r.outNumChannels);
  io.u32(r.outLfeChannel);
  io.u32(r.outChannelConfig);
  io.u32(r.outDualMonoMode);
  io.u32(r.outLineCompression);
  io.f32(r.dynRangeHighsCut);
  io.f32(r.dynRangeLowsBoost);
  io.u32(r.ac3SplitMono);
  io.u32(r.Mono_DualMonoAtten);
}

template <typename Io, typename R>
void AACFields(Io& io, R& r) {
  io.u32(r.Size);
  io.u32(r.outNumChannels);
  io.u32(r.outChannelConfig);
  io.u32(r.outDualMonoMode);
  io.u32(r.aacDownmixEq);
  io.u32(r.aacDownmixMult);
  io.u32(r.Mono_DualMonoAtten);
}

template <typename Io, typename R>
void MPGFields(Io& io, R& r) {
  io.u32(r.Size);
  io.u32(r.outDualMonoMode);
  io.u32(r.Mono_DualMonoAtten);
}

template <typename Io, typename R>
void PLFields(Io& io, R& r) {
  io.u32(r.Size);
  io.u32(r.PL2_DimCtrl);
  io.u32(r.PL2_CenterSpreading);
  io.u32(r.PL2_RightSurrPol);
  io.u32(r.PL2_PanMode);
  io.u32(r.PL2_SFEnable);
  io.u32(r.PL2_AutoBalance);
  io.u32(r.PL2_Mode);
  io.u32(r.PL2_ChanCfg);
  io.u32(r.PL2_SampleRate);
  io.f32(r.PL2_PCMScale);
}

template <typename Io, typename R>
void BassFields(Io& io, R& r) {
  io.u32(r.Size);
  // A single byte is padded to a full word, so the record takes 4 + 4 + 4 + 4 = 16 bytes.
  io.u8(r.BassEnable);
  io.pad(3);
  io.u32(r.BassConfigMode);
  io.u8(r.BassOptionSubwoofer);
  io.pad(3);
}

template <typename Io, typename R>
void VarnholtFields(Io& io, R& r) {
  // Five words, 20 bytes. A shorter stored block is filled up with zeros, so a new field belongs
  // at the end, where older blocks give it 0.
  io.u32(r.showProgramInformation);
  io.u32(r.showInputInformation);
  io.u32(r.showErrorInformation);
  io.u32(r.iecOutputMode);
  io.u32(r.iecSelectPair);
}

// --- Files ------------------------------------------------------------------------

enum class Load { kRead, kMissing, kFailed };

// The file's bytes, at most kMaxFileBytes of them.
Load ReadWhole(const char* path, std::vector<std::uint8_t>& data) {
  int fd = ::open(halyard::HostPath(path).c_str(), O_RDONLY | O_CLOEXEC);
  // Every failure to open counts as missing, a refused permission included, not just an absent
  // file.
  if (fd < 0) return Load::kMissing;
  data.clear();
  std::uint8_t chunk[4096];
  Load result = Load::kRead;
  while (data.size() < kMaxFileBytes) {
    // The last request shrinks to what is left of the bound, so the vector never grows past
    // 1048576 bytes, which is 256 full chunks.
    ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, kMaxFileBytes - data.size()));
    if (n < 0 && errno == EINTR) continue;
    // Bytes read before the error stay in data, so callers must test the result and not the size.
    if (n < 0) result = Load::kFailed;
    if (n <= 0) break;
    data.insert(data.end(), chunk, chunk + n);
  }
  ::close(fd);
  return result;
}

// Writes the whole file through a temporary and a rename; false when any
// step failed (the old file is then as it was).
bool WriteWhole(const char* path, const std::vector<std::uint8_t>& data) {
  std::string target = halyard::HostPath(path);
  // The temporary sits in the same directory because a rename replaces a file in one step only
  // within one file system. A leftover from an interrupted save is truncated when it is opened.
  std::string temp = target + ".new";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < data.size()) {
    // write may take fewer bytes than asked, so the loop goes on from done. An interrupted call is
    // repeated, and a result of 0 counts as failure instead of looping for ever.
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename; otherwise a power loss could leave the final
  // name on an empty or partial file.
  if (ok && ::fsync(fd) != 0) ok = false;
  // Runs after a failed write too, so the descriptor does not leak, and an error reported only at
  // close still stops the rename.
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

std::vector<std::uint8_t> Start(std::uint32_t magic) {
  std::vector<std::uint8_t> out;
  FieldWriter(out).Word(magic);
  return out;
}

// --- Reader slots -----------------------------------------------------------------

QVVideoDisplay* displaySlot = nullptr;
// The slots own the records last handed out. Callers borrow them and must not free them; the next
// read of the same kind frees them even if that read then fails.
DetailedVideoTiming* timingSlot = nullptr;

DOLBYAC3Param* ac3Slot = nullptr;
AACParam* aacSlot = nullptr;
MPEGParam* mpgSlot = nullptr;
PROLOGICParams* plSlot = nullptr;
BASSParams* bassSlot = nullptr;

void FreeDisplay(QVVideoDisplay*& d) {
  if (d != nullptr) FreeQVVideoDisplay(d);
  d = nullptr;
}

// The display record with its arrays from the blocks of the display file.
QVVideoDisplay* ReadDisplayRecord(halyard::ByteReader& r) {
  // The length word must be exactly 76. The fields are then read from a block of their own, so
  // they cannot run into the data behind it.
  if (r.be32() != kDisplayBytes || !r.ok()) return nullptr;
  halyard::ByteReader block = r.sub(kDisplayBytes);
  auto* d = static_cast<QVVideoDisplay*>(std::calloc(1, sizeof(QVVideoDisplay)));
  if (d == nullptr) return nullptr;
  FieldReader fr(block);
  DisplayFields(fr, *d);
  d->formats = nullptr;
  d->detailedTimings = nullptr;
  bool ok = block.ok();
  if (ok && d->numFormats != 0) {
    // Computed in 64 bits because the count comes from the file: 0x10000000 formats of 16 bytes
    // would wrap to 0 in 32 bits and pass for an empty block.
    std::uint64_t bytes = std::uint64_t{d->numFormats} * kFormatBytes;
    // The length must match and the data must be there before anything is allocated.
    ok = r.be32() == bytes && r.ok() && bytes <= r.remaining();
    if (ok) d->formats = static_cast<VideoFormat*>(std::calloc(d->numFormats, sizeof(VideoFormat)));
    ok = ok && d->formats != nullptr;
    for (std::uint32_t i = 0; ok && i < d->numFormats; ++i) {
      // Reads from the outer reader, not a block; the length check above has already shown that
      // all the entries are there.
      FieldReader f(r);
      FormatFields(f, d->formats[i]);
    }
  }
  if (ok && d->numDetailedTimings != 0) {
    std::uint64_t bytes = std::uint64_t{d->numDetailedTimings} * kTimingBytes;
    // The same checks in the same order as for the formats: the length agrees with the count, and
    // the bytes are there, before memory is taken for them.
    ok = r.be32() == bytes && r.ok() && bytes <= r.remaining();
    if (ok) {
      d->detailedTimings =
          static_cast<DetailedVideoTiming*>(std::calloc(d->numDetailedTimings, sizeof(DetailedVideoTiming)));
    }
    ok = ok && d->detailedTimings != nullptr;
    for (std::uint32_t i = 0; ok && i < d->numDetailedTimings; ++i) {
      FieldReader f(r);
      TimingFields(f, d->detailedTimings[i]);
    }
  }
  // All failures after the record was allocated end here, so the caller gets either a complete
  // record or null, never a half-filled one.
  if (!ok || !r.ok()) {
    FreeQVVideoDisplay(d);
    return nullptr;
  }
  return d;
}

// The selected timing block: any length; the record takes the first 120
// bytes (fewer leave the rest 0), more are passed over.
bool ReadTimingBlock(halyard::ByteReader& r, DetailedVideoTiming** timing) {
  std::uint32_t length = r.be32();
  if (!r.ok() || length > r.remaining()) return false;
  *timing = nullptr;
  // An empty block is valid and means that no timing was chosen; the writer stores a null timing
  // this way. It returns true with *timing null, so callers must not take null for a failure.
  if (length == 0) return true;
  std::uint8_t bytes[kTimingBytes] = {};
  halyard::ByteReader block = r.sub(length);
  // The copy goes into a buffer of zeros that always has 120 bytes, so the field reads below
  // cannot run short. A block of 60 gives the first 60 bytes from the file and 0 for every later
  // field; in one of 200 the last 80 are ignored.
  block.bytes(bytes, std::min<std::uint32_t>(length, kTimingBytes));
  auto* t = static_cast<DetailedVideoTiming*>(std::calloc(1, sizeof(DetailedVideoTiming)));
  if (t == nullptr) return false;
  halyard::ByteReader whole(bytes, sizeof bytes);
  FieldReader fr(whole);
  TimingFields(fr, *t);
  *timing = t;
  return true;
}

// One word in a block of length 4.
bool ReadWordBlock(halyard::ByteReader& r, std::uint32_t* value) {
  std::uint32_t length = r.be32();
  std::uint32_t v = r.be32();
  // The length is checked after both words were read. That is enough because a wrong length fails
  // the whole file and *value is then left as it was.
  if (!r.ok() || length != kWordBytes) return false;
  *value = v;
  return true;
}

std::int32_t Clamp(std::int32_t v, std::int32_t limit) { return std::clamp(v, -limit, limit); }

// The genlock words at the end of the display file; each is optional.
void ApplyGenlockWords(halyard::ByteReader& r) {
  std::uint32_t active = r.be32();
  // A file that ends before a word leaves that setting and the ones after it as they are; it is no
  // error.
  if (!r.ok()) return;
  if (active == 1) ToggleGenlock();
  auto vertical = static_cast<std::int32_t>(r.be32());
  if (!r.ok()) return;
  // The word is taken as signed before it is limited: 0xFFFFFFF7 is -9 and becomes -5.
  SetGLVer(Clamp(vertical, kMaxVerticalOffset));
  auto horizontal = static_cast<std::int32_t>(r.be32());
  if (!r.ok()) return;
  SetGLHor(Clamp(horizontal, kMaxHorizontalOffset));
}

// One audio file: "AUD2", the record's size, the record over the defaults.
template <typename R, typename Fields>
ErrCode ReadAudioFile(const char* path, R* record, Fields fields) {
  std::vector<std::uint8_t> data;
  Load load = ReadWhole(path, data);
  // A missing file gives a warning and a damaged one noDataError. In both cases *record keeps the
  // defaults it came with.
  if (load == Load::kMissing) return generalWarning;
  if (load == Load::kFailed) return noDataError;
  halyard::ByteReader r(data.data(), data.size());
  std::uint32_t magic = r.be32();
  std::uint32_t length = r.be32();
  if (!r.ok() || magic != kAudioMagic || length != sizeof(R) || length > r.remaining()) return noDataError;
  // The fields go into a copy, so a record that fails the last check cannot leave the caller's
  // defaults partly overwritten.
  R read = *record;
  FieldReader fr(r);
  fields(fr, read);
  // The library takes a record only with its own size in it.
  if (!r.ok() || read.Size != sizeof(R)) return noDataError;
  *record = read;
  return noError;
}

template <typename R, typename Fields>
bool WriteAudioFile(const char* path, const R* record, Fields fields) {
  std::vector<std::uint8_t> out = Start(kAudioMagic);
  FieldWriter w(out);
  w.Word(sizeof(R));
  // A copy because the field descriptions take a non-const reference, which the reading direction
  // needs.
  R copy = *record;
  fields(w, copy);
  return WriteWhole(path, out);
}

template <typename R>
R* NewRecord(R*& slot, const R& defaults) {
  // The old record is freed first, so pointers from an earlier read are dead from here on. If the
  // allocation fails the slot is null, and the caller must stop.
  OS_Free(&slot);
  slot = static_cast<R*>(std::calloc(1, sizeof(R)));
  if (slot != nullptr) *slot = defaults;
  return slot;
}

}  // namespace

extern "C" {

ErrCode ReadRVPInputFile(std::uint32_t* input) {
  std::vector<std::uint8_t> data;
  Load load = ReadWhole(kInputFile, data);
  if (load == Load::kMissing) return generalWarning;
  halyard::ByteReader r(data.data(), data.size());
  std::uint32_t magic = r.be32();
  std::uint32_t length = r.be32();
  std::uint32_t value = r.be32();
  // Three words are expected: the magic, a length of 4 and the number. *input changes only when
  // all of them are right. The number's range is not checked here; ChooseStartInput does that at
  // start-up.
  if (load == Load::kFailed || !r.ok() || magic != kInputMagic || length != kWordBytes) return noDataError;
  if (input != nullptr) *input = value;
  return noError;
}

ErrCode WriteRVPInputFile(std::uint32_t input) {
  std::vector<std::uint8_t> out = Start(kInputMagic);
  FieldWriter w(out);
  w.Word(kWordBytes);
  w.Word(input);
  return WriteWhole(kInputFile, out) ? noError : generalWarning;
}

ErrCode ReadRVPDisplayFile(QVVideoDisplay** display, DetailedVideoTiming** timing, std::uint32_t* force,
                           std::uint32_t* aux, std::uint32_t* background, std::uint32_t* aspect,
                           std::uint32_t* inputTable) {
  // Freed before the file is opened, so the display and timing of an earlier call are gone even
  // when this one fails.
  FreeDisplay(displaySlot);
  OS_Free(&timingSlot);

  std::vector<std::uint8_t> data;
  if (ReadWhole(kDisplayFile, data) != Load::kRead) return noDataError;
  halyard::ByteReader r(data.data(), data.size());
  if (r.be32() != kDisplayMagic || !r.ok()) return noDataError;

  QVVideoDisplay* d = ReadDisplayRecord(r);
  if (d == nullptr) return noDataError;
  DetailedVideoTiming* t = nullptr;
  std::uint32_t words[4] = {};
  bool ok = ReadTimingBlock(r, &t);
  // The blocks come in a fixed order: timing, force, aux, background, aspect, input table. After
  // the first failure ok stops further block reads, as the position in the file is then unknown.
  for (std::uint32_t& w : words) ok = ok && ReadWordBlock(r, &w);
  std::uint32_t table[kInputTableWords] = {};
  if (ok) {
    ok = r.be32() == kInputTableBytes && r.ok();
    // Read into a local table of 13 words, 52 bytes, so a file cut off inside the table does not
    // leave the caller's half changed.
    for (std::uint32_t& w : table) w = r.be32();
    ok = ok && r.ok();
  }
  if (!ok) {
    FreeQVVideoDisplay(d);
    OS_Free(&t);
    return noDataError;
  }
  // From here on the file is accepted. The out-parameters and the genlock state are touched only
  // now, so a refused file changes neither.
  if (inputTable != nullptr) std::memcpy(inputTable, table, sizeof table);
  ApplyGenlockWords(r);

  displaySlot = d;
  timingSlot = t;
  if (display != nullptr) *display = d;
  if (timing != nullptr) *timing = t;
  if (force != nullptr) *force = words[0];
  if (aux != nullptr) *aux = words[1];
  if (background != nullptr) *background = words[2];
  if (aspect != nullptr) *aspect = words[3];
  return noError;
}

ErrCode WriteRVPDisplayFile(const QVVideoDisplay* display, const DetailedVideoTiming* timing,
                            std::uint32_t force, std::uint32_t aux, std::uint32_t background,
                            std::uint32_t aspect, const std::uint32_t* inputTable) {
  if (display == nullptr || inputTable == nullptr) return noDataError;
  // A shallow copy: the counts can be corrected without changing the caller's record, while the
  // arrays are still the caller's and are only read.
  QVVideoDisplay d = *display;
  // A count without its array would make a file that no reader accepts.
  if (d.formats == nullptr) d.numFormats = 0;
  if (d.detailedTimings == nullptr) d.numDetailedTimings = 0;

  std::vector<std::uint8_t> out = Start(kDisplayMagic);
  FieldWriter w(out);
  w.Word(kDisplayBytes);
  DisplayFields(w, d);
  if (d.numFormats != 0) {
    // The length is that of the whole array, which the reader compares with count times size: 3
    // formats give 48.
    w.Word(d.numFormats * kFormatBytes);
    for (std::uint32_t i = 0; i < d.numFormats; ++i) {
      VideoFormat f = d.formats[i];
      FormatFields(w, f);
    }
  }
  if (d.numDetailedTimings != 0) {
    w.Word(d.numDetailedTimings * kTimingBytes);
    for (std::uint32_t i = 0; i < d.numDetailedTimings; ++i) {
      DetailedVideoTiming t = d.detailedTimings[i];
      TimingFields(w, t);
    }
  }
  if (timing != nullptr) {
    w.Word(kTimingBytes);
    DetailedVideoTiming t = *timing;
    TimingFields(w, t);
  } else {
    w.Word(0);
  }
  // The order must match words[0] to words[3] in ReadRVPDisplayFile. Each value has its own length
  // word, so a swapped pair would be read back without an error.
  for (std::uint32_t v : {force, aux, background, aspect}) {
    w.Word(kWordBytes);
    w.Word(v);
  }
  w.Word(kInputTableBytes);
  for (int i = 0; i < kInputTableWords; ++i) w.Word(inputTable[i]);
  // The genlock state is taken from the running genlock and not from the parameters, so each save
  // of the display file also stores the current offsets.
  w.Word(isGLactive() ? 1 : 0);
  w.Word(static_cast<std::uint32_t>(GetGLVer()));
  w.Word(static_cast<std::uint32_t>(GetGLHor()));
  return WriteWhole(kDisplayFile, out) ? noError : generalWarning;
}

ErrCode ReadRVPAudioSelFile(DOLBYAC3Param** ac3, AACParam** aac, MPEGParam** mpg, PROLOGICParams** pl,
                            BASSParams** bass) {
  DOLBYAC3Param ac3Defaults{};
  // Size must be set in each default record; the files are checked against it, and a record saved
  // without it would be refused when read back.
  ac3Defaults.Size = sizeof(DOLBYAC3Param);
  ac3Defaults.outNumChannels = 6;
  ac3Defaults.outLfeChannel = AC3LFEChan_Yes;
  ac3Defaults.outChannelConfig = AC3ChanConfig_3_2_LCRlr;
  ac3Defaults.outDualMonoMode = AC3DualMonoMode_LeftMono;
  ac3Defaults.outLineCompression = AC3CompressMode_DEFAULT;
  ac3Defaults.dynRangeHighsCut = 1.0f;
  ac3Defaults.dynRangeLowsBoost = 1.0f;
  ac3Defaults.ac3SplitMono = AC3SplitMono_Split;
  ac3Defaults.Mono_DualMonoAtten = AC3MonoNoAtten;
  AACParam aacDefaults{};
  aacDefaults.Size = sizeof(AACParam);
  aacDefaults.outNumChannels = 6;
  aacDefaults.outChannelConfig = AACChanConfig_3_2_LCRlr2;
  aacDefaults.outDualMonoMode = AACDualMonoMode_LeftMono;
  aacDefaults.aacDownmixEq = AACDownMix_Eq1;
  aacDefaults.aacDownmixMult = AACDownMixMult_A1;
  aacDefaults.Mono_DualMonoAtten = AACMonoNoAtten;
  MPEGParam mpgDefaults{};
  mpgDefaults.Size = sizeof(MPEGParam);
  mpgDefaults.outDualMonoMode = MPEGDualMonoMode_Left;
  mpgDefaults.Mono_DualMonoAtten = MPEGMonoNoAtten;
  PROLOGICParams plDefaults{};
  plDefaults.Size = sizeof(PROLOGICParams);
  plDefaults.PL2_Mode = PL2Mode_Disable;
  BASSParams bassDefaults{};
  bassDefaults.Size = sizeof(BASSParams);

  // All five records are made with their defaults before a file is read, so a missing file still
  // leaves the caller usable records. If memory runs out, the out-parameters are not written.
  if (NewRecord(ac3Slot, ac3Defaults) == nullptr || NewRecord(aacSlot, aacDefaults) == nullptr ||
      NewRecord(mpgSlot, mpgDefaults) == nullptr || NewRecord(plSlot, plDefaults) == nullptr ||
      NewRecord(bassSlot, bassDefaults) == nullptr) {
    return outOfOSResourcesError;
  }
  if (ac3 != nullptr) *ac3 = ac3Slot;
  if (aac != nullptr) *aac = aacSlot;
  if (mpg != nullptr) *mpg = mpgSlot;
  if (pl != nullptr) *pl = plSlot;
  if (bass != nullptr) *bass = bassSlot;

  ErrCode result = ReadAudioFile(kAC3File, ac3Slot, [](auto& io, auto& r) { AC3Fields(io, r); });
  // The chain stops at the first file that is missing or refused, and the records after it keep
  // their defaults. Without the AAC file only AC3 comes from disk, and the result is
  // generalWarning.
  if (result == noError) result = ReadAudioFile(kAACFile, aacSlot, [](auto& io, auto& r) { AACFields(io, r); });
  if (result == noError) result = ReadAudioFile(kMPGFile, mpgSlot, [](auto& io, auto& r) { MPGFields(io, r); });
  if (result == noError) result = ReadAudioFile(kPLFile, plSlot, [](auto& io, auto& r) { PLFields(io, r); });
  if (result == noError) result = ReadAudioFile(kBRFile, bassSlot, [](auto& io, auto& r) { BassFields(io, r); });
  return result;
}

ErrCode WriteRVPAudioSelFile(const DOLBYAC3Param* ac3, const AACParam* aac, const MPEGParam* mpg,
                             const PROLOGICParams* pl, const BASSParams* bass) {
  if (ac3 != nullptr) WriteAudioFile(kAC3File, ac3, [](auto& io, auto& r) { AC3Fields(io, r); });
  if (aac != nullptr) WriteAudioFile(kAACFile, aac, [](auto& io, auto& r) { AACFields(io, r); });
  if (mpg != nullptr) WriteAudioFile(kMPGFile, mpg, [](auto& io, auto& r) { MPGFields(io, r); });
  if (pl != nullptr) WriteAudioFile(kPLFile, pl, [](auto& io, auto& r) { PLFields(io, r); });
  if (bass != nullptr && !WriteAudioFile(kBRFile, bass, [](auto& io, auto& r) { BassFields(io, r); })) {
    return generalWarning;
  }
  return noError;
}

ErrCode ReadRVPVarnholt(VrnSettings* block) {
  std::vector<std::uint8_t> data;
  Load load = ReadWhole(kVarnholtFile, data);
  if (load == Load::kMissing) return generalWarning;
  halyard::ByteReader r(data.data(), data.size());
  std::uint32_t magic = r.be32();
  std::uint32_t length = r.be32();
  // A length from 1 to the size of the settings is accepted, as long as that many bytes follow; a
  // longer block is refused, not cut.
  if (load == Load::kFailed || !r.ok() || magic != kVarnholtMagic || length > kVarnholtBytes || length == 0 ||
      length > r.remaining()) {
    return noDataError;
  }
  // A shorter block fills the first bytes of the words and leaves the rest 0.
  std::uint8_t bytes[kVarnholtBytes] = {};
  // A block of 8 bytes fills the first two settings and leaves the other three 0, not at their
  // start-up defaults.
  r.bytes(bytes, length);
  halyard::ByteReader whole(bytes, sizeof bytes);
  FieldReader fr(whole);
  VrnSettings read{};
  VarnholtFields(fr, read);
  if (block != nullptr) *block = read;
  DumpRVPVarnholt(block);
  return noError;
}

ErrCode WriteRVPVarnholt(const VrnSettings* block) {
  if (block == nullptr) return noDataError;
  DumpRVPVarnholt(block);
  std::vector<std::uint8_t> out = Start(kVarnholtMagic);
  FieldWriter w(out);
  w.Word(kVarnholtBytes);
  // Copied for the shared field description, which needs a non-const record; the caller's block is
  // not changed.
  VrnSettings copy = *block;
  VarnholtFields(w, copy);
  return WriteWhole(kVarnholtFile, out) ? noError : generalWarning;
}

void DumpRVPVarnholt(const VrnSettings*) {}

int DeleteRVPConfigurationSettings(void) {
  int result = 0;
  for (const char* path : {kDisplayFile, kAC3File, kAACFile, kInputFile, kTVStdFile, kVarnholtFile}) {
    result = (::unlink(halyard::HostPath(path).c_str()) == 0 || errno == ENOENT) ? 0 : -1;
  }
  return result;
}

}  // extern "C"
