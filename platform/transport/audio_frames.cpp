/*
 * Recognises compressed audio frames by their headers and follows an elementary stream from frame
 * to frame. One reader per coding checks the sync and the reserved codes, fills an AudioFrameInfo
 * and returns the frame length, or 0 to refuse; ReadAudioFrame tries them in turn. The parser
 * buffers what Feed is given, and its loop uses those lengths first to find two consecutive
 * headers, then to step through the stream, handing the sink a description of each frame. The sink
 * is called inside Feed, on the caller's thread. SMPTE 302M payloads have a separate reader that
 * the parser does not use.
 */
#include "halyard/ts/audio_frames.h"

#include <array>
#include <cstring>
#include <iterator>

#include "halyard/bitreader.h"

namespace halyard::ts {
namespace {

// MPEG audio bit rates in kbit/s by [MPEG-1 or not][layer - 1][index].
constexpr int kMpegRates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
constexpr int kMpegSampleRates[3] = {44100, 48000, 32000};  // MPEG-1; /2 MPEG-2, /4 MPEG-2.5

// Two neighbouring size codes share an entry: 28 and 29 both mean 384 kbit/s.
constexpr int kAc3Rates[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr int kAc3SampleRates[3] = {48000, 44100, 32000};
// Front and back channels of AC-3's acmod and DTS's amode.
constexpr int kAc3Front[8] = {2, 1, 2, 3, 2, 3, 2, 3}, kAc3Back[8] = {0, 0, 0, 0, 1, 1, 2, 2};
constexpr int kDtsFront[10] = {1, 2, 2, 2, 2, 3, 2, 3, 2, 3}, kDtsBack[10] = {0, 0, 0, 0, 0, 0, 1, 1, 2, 2};

constexpr int kAacSampleRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                     22050, 16000, 12000, 11025, 8000,  7350};
constexpr int kAacFront[8] = {0, 1, 2, 3, 3, 3, 3, 5}, kAacBack[8] = {0, 0, 0, 0, 1, 2, 2, 2},
              kAacLfe[8] = {0, 0, 0, 0, 0, 0, 1, 1};

// A zero marks a code that Dts refuses.
constexpr int kDtsSampleRates[16] = {0, 8000, 16000, 32000, 0, 0, 11025, 22050, 44100, 0, 0, 12000, 24000, 48000, 0, 0};
constexpr int kDtsRates[29] = {32,  56,  64,  96,  112, 128,  192,  224,  256,  320,  384,  448,  512,  576, 640,
                               768, 960, 1024, 1152, 1280, 1344, 1408, 1411, 1472, 1536, 1920, 2048, 3072, 3840};

std::size_t Mpeg(const std::uint8_t* p, std::size_t n, AudioFrameInfo* f) {
  if (n < 4) return 0;
  BitReader r(p, 4);
  if (r.u(11) != 0x7FF) return 0;
  unsigned version = r.u(2), layer = r.u(2);
  r.skip(1);  // protection: the CRC is not checked
  // Declarators are evaluated left to right, so their order must stay the order of the header's
  // fields; the same holds in the other readers.
  unsigned rate = r.u(4), freq = r.u(2), padding = r.u(1);
  r.skip(1);
  unsigned mode = r.u(2);
  // Rate 0 names no bit rate to compute a length from; rate 15, freq 3 and layer 0 would index
  // past the tables below. Refusing layer 0 also keeps ADTS headers out, as Aac accepts no other
  // layer value.
  if (version == 1 || layer == 0 || rate == 0 || rate == 15 || freq == 3) return 0;
  f->coding = AudioCoding::kMpeg;
  f->version = version == 3 ? 1 : version == 2 ? 2 : 25;
  f->layer = 4 - static_cast<int>(layer);
  f->bitRate = kMpegRates[version == 3 ? 0 : 1][f->layer - 1][rate] * 1000;
  f->sampleRate = kMpegSampleRates[freq] / (version == 3 ? 1 : version == 2 ? 2 : 4);
  f->front = mode == 3 ? 1 : 2;
  f->dualMono = mode == 2;
  if (f->layer == 1) {
    f->samples = 384;
    f->bytes = static_cast<std::size_t>((12 * f->bitRate / f->sampleRate + static_cast<int>(padding)) * 4);
  } else {
    f->samples = f->layer == 3 && f->version != 1 ? 576 : 1152;
    // For MPEG-1 layer III at 128 kbit/s and 44100 Hz, 144 * 128000 / 44100 truncates to 417, and
    // padding makes it 418.
    f->bytes = static_cast<std::size_t>(f->samples / 8 * f->bitRate / f->sampleRate + static_cast<int>(padding));
  }
  return f->bytes >= 4 ? f->bytes : 0;
}

std::size_t Ac3(const std::uint8_t* p, std::size_t n, AudioFrameInfo* f) {
  if (n < 8) return 0;
  BitReader r(p, n < 16 ? n : 16);
  if (r.u(16) != 0x0B77) return 0;
  // bsid sits at the same place in both syntaxes: 5 bits at byte 5.
  unsigned bsid = p[5] >> 3;
  if (bsid <= 10) {
    r.skip(16);  // crc1
    unsigned fscod = r.u(2), frmsizecod = r.u(6);
    r.skip(5 + 3);  // bsid, bsmod
    unsigned acmod = r.u(3);
    // The mix level and surround fields exist only in some channel modes and have to be skipped to
    // land on the LFE bit: acmod 7 skips four bits, acmod 1 none.
    if ((acmod & 1) && acmod != 1) r.skip(2);
    if (acmod & 4) r.skip(2);
    if (acmod == 2) r.skip(2);
    unsigned lfeon = r.u(1);
    if (!r.ok() || fscod == 3 || frmsizecod > 37) return 0;
    int kbps = kAc3Rates[frmsizecod / 2];
    f->coding = AudioCoding::kAc3;
    f->sampleRate = kAc3SampleRates[fscod];
    f->bitRate = kbps * 1000;
    // Frame size in 16-bit words: 1536 samples' worth, 44.1 kHz rounded up on odd codes.
    std::size_t words = fscod == 0 ? kbps * 2 : fscod == 2 ? kbps * 3 : kbps * 1536 * 1000 / 44100 / 16 + (frmsizecod & 1);
    f->bytes = words * 2;
    f->samples = 1536;
    f->front = kAc3Front[acmod];
    f->back = kAc3Back[acmod];
    f->lfe = static_cast<int>(lfeon);
    f->dualMono = acmod == 0;
    return f->bytes;
  }
  if (bsid > 16) return 0;
  // E-AC-3.
  r.skip(2 + 3);  // strmtyp, substreamid
  // The size field counts 16-bit words less one: 767 means 1536 bytes. The block count starts at 6
  // because with fscod 3 a second rate code takes the place of the block count field.
  unsigned frmsiz = r.u(11), fscod = r.u(2), blocks = 6;
  int rate;
  if (fscod == 3) {
    unsigned fscod2 = r.u(2);
    if (fscod2 == 3) return 0;
    rate = kAc3SampleRates[fscod2] / 2;
  } else {
    static constexpr unsigned kBlocks[4] = {1, 2, 3, 6};
    blocks = kBlocks[r.u(2)];
    rate = kAc3SampleRates[fscod];
  }
  unsigned acmod = r.u(3), lfeon = r.u(1);
  if (!r.ok()) return 0;
  f->coding = AudioCoding::kEac3;
  f->sampleRate = rate;
  f->bytes = (frmsiz + 1) * 2;
  f->samples = static_cast<int>(blocks) * 256;
  // The header holds no bit rate, so it is derived from the size: 1536 bytes for 1536 samples at
  // 48000 Hz give 384000 bit/s.
  f->bitRate = static_cast<int>(f->bytes * 8 * static_cast<std::size_t>(rate) / static_cast<std::size_t>(f->samples));
  f->front = kAc3Front[acmod];
  f->back = kAc3Back[acmod];
  f->lfe = static_cast<int>(lfeon);
  f->dualMono = acmod == 0;
  return f->bytes >= 8 ? f->bytes : 0;
}

std::size_t Aac(const std::uint8_t* p, std::size_t n, AudioFrameInfo* f) {
  if (n < 7) return 0;
  BitReader r(p, 7);
  if (r.u(12) != 0xFFF) return 0;
  unsigned id = r.u(1), layer = r.u(2);
  r.skip(1 + 2);  // protection_absent, profile
  unsigned freq = r.u(4);
  r.skip(1);
  unsigned config = r.u(3);
  r.skip(4);
  unsigned length = r.u(13);
  r.skip(11);
  unsigned blocks = r.u(2) + 1;
  // The length includes the seven header bytes, so a smaller one cannot be a frame, and the parser
  // would step into the header itself.
  if (layer != 0 || freq >= std::size(kAacSampleRates) || length < 7) return 0;
  f->coding = AudioCoding::kAac;
  f->version = id == 1 ? 2 : 4;
  f->sampleRate = kAacSampleRates[freq];
  f->samples = static_cast<int>(blocks) * 1024;
  f->bytes = length;
  // 64 bits are needed: the longest frame, 8191 bytes at 96000 Hz, makes a product of over six
  // thousand million.
  f->bitRate = static_cast<int>(static_cast<std::uint64_t>(length) * 8 * static_cast<std::uint64_t>(f->sampleRate) /
                                static_cast<std::uint64_t>(f->samples));
  // Config 0 leaves all the channel counts at zero, since the header then does not give the
  // layout.
  f->front = kAacFront[config];
  f->back = kAacBack[config];
  f->lfe = kAacLfe[config];
  return f->bytes;
}

std::size_t Dts(const std::uint8_t* p, std::size_t n, AudioFrameInfo* f) {
  if (n < 11) return 0;
  BitReader r(p, 11);
  if (r.u(32) != 0x7FFE8001u) return 0;
  r.skip(1 + 5 + 1);  // frame type, deficit samples, CRC present
  unsigned blocks = r.u(7) + 1, size = r.u(14) + 1, amode = r.u(6), sfreq = r.u(4), rate = r.u(5);
  r.skip(1 + 1 + 1 + 1 + 1 + 3 + 1 + 1);
  unsigned lff = r.u(2);
  if (!r.ok() || size < 96 || kDtsSampleRates[sfreq] == 0 || blocks < 6) return 0;
  f->coding = AudioCoding::kDts;
  f->sampleRate = kDtsSampleRates[sfreq];
  // Rate codes past the table carry no fixed rate and are reported as 0; the frame is still
  // accepted, because its length comes from its own field.
  f->bitRate = rate < std::size(kDtsRates) ? kDtsRates[rate] * 1000 : 0;
  f->bytes = size;
  f->samples = static_cast<int>(blocks) * 32;
  f->front = amode < std::size(kDtsFront) ? kDtsFront[amode] : 0;
  f->back = amode < std::size(kDtsBack) ? kDtsBack[amode] : 0;
  f->lfe = lff != 0;
  f->dualMono = amode == 1;
  return f->bytes;
}

}  // namespace

// The result can be passed back as crc to continue over the next piece of the same data.
std::uint16_t Crc16Ac3(const std::uint8_t* p, std::size_t n, std::uint16_t crc) {
  // A byte at a time from a table of the polynomial's remainders.
  static const auto kTable = [] {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
      std::uint16_t r = static_cast<std::uint16_t>(i << 8);
      // Shifts out one bit and subtracts the polynomial when that bit was set; entry 1 reaches
      // 0x8000 after seven shifts and ends as 0x8005.
      for (int b = 0; b < 8; ++b) r = static_cast<std::uint16_t>(r & 0x8000 ? (r << 1) ^ 0x8005 : r << 1);
      t[i] = r;
    }
    return t;
  }();
  for (std::size_t i = 0; i < n; ++i) crc = static_cast<std::uint16_t>(crc << 8 ^ kTable[(crc >> 8 ^ p[i]) & 0xFF]);
  return crc;
}

// *out is written only on success; a return of 0 leaves the caller's value alone.
std::size_t ReadAudioFrame(const std::uint8_t* p, std::size_t n, AudioCoding coding, AudioFrameInfo* out) {
  AudioFrameInfo f;
  std::size_t bytes = 0;
  auto is = [&](AudioCoding c) { return coding == AudioCoding::kNone || coding == c; };
  // ADTS and MPEG audio share the sync; the layer bits tell them apart.
  if (bytes == 0 && is(AudioCoding::kAac)) bytes = Aac(p, n, &f);
  if (bytes == 0 && is(AudioCoding::kMpeg)) bytes = Mpeg(p, n, &f);
  if (bytes == 0 && (is(AudioCoding::kAc3) || is(AudioCoding::kEac3))) {
    bytes = Ac3(p, n, &f);
    // Ac3 reads both syntaxes, so a caller asking for one must not be given the other.
    if (bytes != 0 && !is(f.coding)) bytes = 0;
  }
  if (bytes == 0 && is(AudioCoding::kDts)) bytes = Dts(p, n, &f);
  if (bytes == 0) return 0;
  *out = f;
  return bytes;
}

bool ReadSmpte302(const std::uint8_t* p, std::size_t n, AudioFrameInfo* out) {
  BitReader r(p, n < 4 ? n : 4);
  unsigned size = r.u(16), channels = (r.u(2) + 1) * 2;
  r.skip(8);
  unsigned bits = r.u(2);
  // r.ok() has to be tested first: with fewer than four bytes it is false, and n - 4 would wrap
  // round.
  if (!r.ok() || bits == 3 || size != n - 4) return false;
  AudioFrameInfo f;
  f.coding = AudioCoding::kSmpte302;
  f.sampleRate = 48000;
  f.sampleWidth = 16 + 4 * static_cast<int>(bits);
  f.front = static_cast<int>(channels < 2 ? channels : 2);
  f.back = static_cast<int>(channels - static_cast<unsigned>(f.front));
  // A pair of samples with its four bits of status: 5, 6 or 7 bytes.
  unsigned pairBytes = 5 + bits;
  // Four channels of 24 bits take two pairs of 7 bytes per sample time, so a size of 1680 gives
  // 120 samples.
  f.samples = static_cast<int>(size / (channels / 2 * pairBytes));
  f.bytes = n;
  f.bitRate = 48000 * static_cast<int>(channels) * f.sampleWidth;
  *out = f;
  return true;
}

// The dropped bytes are not added to skippedBytes, nor is this counted as a sync loss; the
// counters run on.
void AudioFrameParser::Resync() {
  buf_.clear();
  at_ = 0;
  locked_ = false;
}

void AudioFrameParser::Feed(const std::uint8_t* data, std::size_t size) {
  // Compacting only once half the buffer is consumed keeps the bytes moved in proportion to the
  // bytes fed, even with many small pieces.
  if (at_ > 0 && at_ >= buf_.size() / 2) {
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(at_));
    at_ = 0;
  }
  buf_.insert(buf_.end(), data, data + size);
  Run();
  // Never more than a few frames held: data that holds no sync goes.
  constexpr std::size_t kHold = 64 * 1024;
  if (buf_.size() - at_ > kHold) {
    counters_.skippedBytes += buf_.size() - at_ - kHold;
    at_ = buf_.size() - kHold;
  }
}

void AudioFrameParser::Run() {
  for (;;) {
    const std::uint8_t* p = buf_.data() + at_;
    std::size_t n = buf_.size() - at_;
    AudioFrameInfo f;
    if (locked_) {
      std::size_t len = ReadAudioFrame(p, n, coding_, &f);
      // 16 bytes are enough for every header reader, so from there on a 0 is a real refusal and
      // the sync is lost.
      if (len == 0 && n < 16) return;  // perhaps only short
      if (len == 0) {
        ++counters_.syncLosses;
        locked_ = false;
        continue;
      }
      if (len > n) return;  // the rest of the frame is to come
      if (f.coding == AudioCoding::kAc3 || f.coding == AudioCoding::kEac3) {
        f.crcChecked = true;
        // The sum leaves out the two sync bytes and runs over the stored check word, which brings
        // an intact frame to 0. A bad frame is counted but still goes to the sink.
        f.crcOk = Crc16Ac3(p + 2, len - 2) == 0;
        if (!f.crcOk) ++counters_.crcErrors;
      }
      at_ += len;
      ++counters_.frames;
      sink_->Frame(f);
      continue;
    }
    // Looking for the sync: a header whose frame ends where another begins.
    std::size_t skip = 0;
    bool found = false;
    for (; skip + 16 <= n; ++skip) {
      std::size_t len = ReadAudioFrame(p + skip, n - skip, AudioCoding::kNone, &f);
      if (len == 0) continue;
      // The break leaves skip on this candidate, so the next Feed tries it again once its
      // successor's first 16 bytes are there.
      if (skip + len + 16 > n) break;  // wait for the next header
      AudioFrameInfo next;
      // A sync pattern inside other data seldom has a header of the same coding exactly at its
      // end; if it has none, the search moves on by one byte.
      if (ReadAudioFrame(p + skip + len, n - skip - len, f.coding, &next) == 0) continue;
      found = true;
      break;
    }
    counters_.skippedBytes += skip;
    at_ += skip;
    if (!found) return;
    // The frame found is not consumed here: the next pass reads it again in the locked branch,
    // which checks, counts and delivers it.
    locked_ = true;
    coding_ = f.coding;
  }
}

}  // namespace halyard::ts
