// hlycat run as a program: joins real MPEG-2 elementary streams (committed
// fixtures, indexed here by their picture start codes) with audio essence
// made by the test, and checks the result frame by frame.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "hly_test_support.h"

using hlytest::Bytes;
using hlytest::Entry;
using hlytest::InfoBuilder;
using hlytest::RunOptions;
using hlytest::RunResult;
using hlytest::RunTool;
using hlytest::ScratchDir;

namespace {

// Builds small media sources in memory, writes them to a scratch directory, runs hlycat on them as
// a separate program, and judges it by exit status, printed text and the files it leaves. A Source
// is the single description of one input: InfoOf and WriteEssence turn it into files, the tests
// run the tool through Cat, and ExpectJoined compares the result with the same Source objects. A
// test therefore has to make its changes to a Source before calling Write, unless it means to
// damage the files themselves. The codes below serve both directions, for writing a source's
// information records and for looking up those of the result.
enum : std::uint32_t {
  kVideoPath = 0x12340000, kAudioPath = 0x12340001, kId83 = 0x12340003, kStreamType = 0x12340005,
  kAudioType = 0x12340008, kStandard = 0x1234000A, kWidth = 0x1234000B, kHeight = 0x1234000C,
  kBitrate = 0x1234000D, kChroma = 0x1234000E, kFps = 0x1234000F, kFrameRate = 0x12340010,
  kSampleRate = 0x12340011, kSampleWidth = 0x12340012, kAudioFrames = 0x12340013,
  kVideoFrames = 0x12340014, kTracks = 0x12340015, kVideoIndex = 0x12340019,
  kAudioIndex = 0x1234001A, kPacking = 0x1234002C, kUuid = 0x1234002D, kTitle = 0x1234002E,
  kComment = 0x1234002F, kGop = 0x12340030, kSoftware = 0x12340032,
};

// One source media: its essence frames and the fields of its information file.
struct Source {
  std::string name;
  std::vector<Bytes> video;  // frames
  std::vector<Bytes> audio;  // frames; empty for none
  // The field holds the last frame's number, so five frames are stored as 4. Zero here means
  // "derive it from the frames"; a stored zero has to be asked for with zero_video_frames.
  std::uint32_t video_frames_field = 0;  // 0: frames - 1
  std::uint32_t audio_frames_field = 0;
  // Stores 0 as the audio length while the audio files are still written, so a test can tell what
  // the tool takes from the field from what it finds on disk.
  bool audio_field_zero = false;
  std::uint8_t tracks = 2, audio_type = 1, chroma = 1;
  // The tool compares these values between sources. Two default Sources match, and a test that
  // changes one value in the second source provokes exactly that mismatch.
  std::uint32_t standard = 3, width = 176, height = 144;
  std::uint32_t sample_rate = 48000, sample_width = 24, packing = 32;
  bool zero_video_frames = false;
};

// Deterministic filler: seed 1 starts 32, 39, 46 and seed 2 starts 63, 70, 77. Values wrap at 256,
// so the content repeats every 256 bytes, and the frame sizes have to help tell frames apart.
Bytes Pattern(std::size_t size, unsigned seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed * 31 + i * 7 + 1);
  return b;
}

// Frames of a committed MPEG-2 fixture, cut at its picture start codes.
std::vector<Bytes> StreamFrames(const std::string& file) {
  Bytes es = hlytest::ReadFile(std::string(HALYARD_TEST_DATA) + "/hlytools/" + file);
  std::vector<Bytes> frames;
  // Each pair is the byte offset and length of one picture; the bytes are copied out, so the
  // frames outlive the buffer read from the file.
  for (auto [at, size] : hlytest::ScanPictures(es)) {
    frames.emplace_back(es.begin() + static_cast<long>(at), es.begin() + static_cast<long>(at + size));
  }
  return frames;
}

std::vector<Bytes> AudioFrames(std::size_t n, unsigned seed) {
  std::vector<Bytes> frames;
  // Each frame is 37 bytes longer than the one before (1000, 1037, 1074, ...) and has its own
  // seed, so a swapped frame or a wrong offset shows up in both size and content.
  for (std::size_t k = 0; k < n; ++k) frames.push_back(Pattern(1000 + 37 * k, seed + static_cast<unsigned>(k)));
  return frames;
}

// Essence and index written with entries in file order; the flags carry
// the frame's number so the copy can be traced.
void WriteEssence(const std::string& base, const std::vector<Bytes>& frames) {
  Bytes essence;
  std::vector<Entry> entries;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    // The offset is the essence size before this frame is appended, which is where the frame will
    // start. Source frames are packed without padding: sizes 1001 and 16 give offsets 0 and 1001,
    // while the joined video is expected to have 1008 for the second.
    Entry e{static_cast<std::int64_t>(essence.size()), static_cast<std::uint32_t>(k),
            static_cast<std::int32_t>(frames[k].size()), {static_cast<std::uint8_t>(k), 0xA5, 0, 1}};
    entries.push_back(e);
    essence.insert(essence.end(), frames[k].begin(), frames[k].end());
  }
  hlytest::WriteFile(base, essence);
  hlytest::WriteFile(base + ".idx", hlytest::IndexBytes(entries));
}

Bytes InfoOf(const Source& s) {
  // The forced zero wins over an explicit value, which wins over the derived one. The derived
  // value needs at least one video frame, because size() - 1 on an empty list wraps around to a
  // huge number.
  std::uint32_t vf = s.zero_video_frames ? 0
                     : s.video_frames_field ? s.video_frames_field
                                            : static_cast<std::uint32_t>(s.video.size() - 1);
  // An empty audio list gives 0 here, which also keeps the subtraction below from wrapping.
  std::uint32_t af = s.audio_field_zero || s.audio.empty()
                         ? 0
                         : s.audio_frames_field ? s.audio_frames_field
                                                : static_cast<std::uint32_t>(s.audio.size() - 1);
  InfoBuilder b;
  b.Text(kVideoPath, s.name + ".m2v").Text(kAudioPath, s.name + ".aif");
  // The identifier and stream type differ from what the result is expected to hold ("UNTITLED" and
  // 5), so a value merely copied from a source would be noticed. The title further down serves the
  // same purpose.
  b.Raw(kId83, {'S', 'R', 'C', 0, 0, 0, 0, 0, 0}).Byte(kStreamType, 1);
  b.U32(kStandard, s.standard).U32(kWidth, s.width).U32(kHeight, s.height);
  b.U32(kBitrate, 200000).Byte(kChroma, s.chroma).Byte(kFps, 1).Pair(kFrameRate, 24000, 1001);
  b.U32(kSampleRate, s.sample_rate).U32(kSampleWidth, s.sample_width);
  b.U32(kAudioFrames, af).U32(kVideoFrames, vf).Byte(kTracks, s.tracks).Byte(kAudioType, s.audio_type);
  // The index names are recorded even when the source has no audio; Write then simply creates no
  // such files.
  b.Text(kVideoIndex, s.name + ".m2v.idx").Text(kAudioIndex, s.name + ".aif.idx");
  b.U32(kPacking, s.packing).Byte(kGop, 3).Text(kTitle, "source " + s.name);
  return b.End().bytes();
}

// Gives each test its own directory with src/ for the inputs and out/ for the results, so a check
// that no output exists cannot be disturbed by the source files.
class Concat : public testing::Test {
 protected:
  void SetUp() override {
    mkdir(Src("").c_str(), 0755);
    mkdir(Out("").c_str(), 0755);
  }
  std::string Src(const std::string& n) const { return dir_ / ("src/" + n); }
  std::string Out(const std::string& n) const { return dir_ / ("out/" + n); }

  // An audio count of 0 means "as many audio frames as video frames", not "no audio"; for a source
  // without audio, clear the list afterwards. The audio seed is the name's first character, so
  // sources should start with different letters to have different audio.
  Source Make(const std::string& name, const std::string& stream, std::size_t audio = 0) {
    Source s;
    s.name = name;
    s.video = StreamFrames(stream);
    s.audio = AudioFrames(audio == 0 ? s.video.size() : audio, static_cast<unsigned>(name[0]));
    return s;
  }
  // All file names derive from s.name, so renaming a Source before this call moves its whole set
  // of files. The returned .hly path is what goes on the hlycat command line.
  std::string Write(const Source& s) {
    WriteEssence(Src(s.name + ".m2v"), s.video);
    if (!s.audio.empty()) WriteEssence(Src(s.name + ".aif"), s.audio);
    hlytest::WriteFile(Src(s.name + ".hly"), InfoOf(s));
    return Src(s.name + ".hly");
  }
  RunResult Cat(std::vector<std::string> args, const RunOptions& o = {}) {
    return RunTool("hlycat", args, o);
  }
  // No file of the result was left behind.
  void ExpectNoOutput(const std::string& base) {
    for (const char* ext : {".hly", ".m2v", ".m2v.idx", ".aif", ".aif.idx"}) {
      EXPECT_FALSE(hlytest::Exists(Out(base + ext))) << base << ext;
    }
  }

  ScratchDir dir_;
};

// Frames copied from each source: up to the shorter of video and audio.
std::size_t Copied(const Source& s, bool with_audio) {
  // With 5 video and 3 audio frames this gives 3 when audio is joined and 5 when it is not. A
  // source with no audio list counts its video alone.
  return with_audio && !s.audio.empty() ? std::min(s.video.size(), s.audio.size()) : s.video.size();
}

// Checks one essence of the result against the sources' frames.
void ExpectJoined(const std::string& base, const std::vector<Source>& sources, bool video,
                  bool with_audio) {
  Bytes data = hlytest::ReadFile(base);
  auto index = hlytest::ReadIndex(base + ".idx");
  ASSERT_TRUE(index) << base;
  // n numbers the frames across all sources and is never reset, while k below restarts with each
  // source; at is the byte where the next frame must begin in the joined file.
  std::size_t n = 0, at = 0;
  for (const Source& s : sources) {
    for (std::size_t k = 0; k < Copied(s, with_audio); ++k, ++n) {
      // For the audio essence, each source passed in must have audio frames, and with_audio must
      // be true so that k stays within the shorter list.
      const Bytes& frame = video ? s.video[k] : s.audio[k];
      // A fatal check, because the entry is read right after it. It leaves only this helper; the
      // calling test carries on with its next statement.
      ASSERT_LT(n, index->size());
      const Entry& e = (*index)[n];
      EXPECT_EQ(e.offset, static_cast<std::int64_t>(at)) << base << " frame " << n;
      // The frame number is rewritten to run on through the result, whereas the flags checked
      // below must arrive unchanged: the first frame of a second source has number n but flag byte
      // 0.
      EXPECT_EQ(e.frame, n);
      EXPECT_EQ(e.size, static_cast<std::int32_t>(frame.size()));
      EXPECT_EQ(e.flags[0], static_cast<std::uint8_t>(k));
      EXPECT_EQ(e.flags[1], 0xA5);
      // Keeps the comparison below from reading past the end of a result that is too short.
      ASSERT_LE(at + frame.size(), data.size());
      EXPECT_TRUE(std::equal(frame.begin(), frame.end(), data.begin() + static_cast<long>(at)))
          << base << " frame " << n;
      at += frame.size();
      // Only video is padded, up to the next multiple of 16: 1001 % 16 is 9, so 7 zero bytes
      // follow, and a frame of 16 bytes gets none. The padding is not part of the size in the
      // index entry.
      std::size_t pad = video && frame.size() % 16 ? 16 - frame.size() % 16 : 0;
      ASSERT_LE(at + pad, data.size());
      for (std::size_t p = 0; p < pad; ++p) EXPECT_EQ(data[at + p], 0) << "padding of " << n;
      at += pad;
    }
  }
  // Together these two catch surplus at the end, which the loop cannot see: extra index entries,
  // or bytes after the last frame and its padding.
  EXPECT_EQ(index->size(), n);
  EXPECT_EQ(data.size(), at);
}

std::uint32_t FieldU32(const std::vector<hlytest::InfoRecord>& recs, std::uint32_t code) {
  const hlytest::InfoRecord* r = hlytest::Find(recs, code);
  // A missing record yields a value that no test expects, so the comparison fails instead of
  // following a null pointer. Zero would not do, since one test expects a real 0.
  return r != nullptr ? hlytest::ValueU32(*r) : 0xDEADBEEF;
}
std::string FieldText(const std::vector<hlytest::InfoRecord>& recs, std::uint32_t code) {
  const hlytest::InfoRecord* r = hlytest::Find(recs, code);
  // The marker has two uses: it makes a comparison with real text fail, and it lets a test assert
  // that a record is absent, as is done for the title.
  return r != nullptr ? hlytest::ValueText(*r) : "<absent>";
}

TEST_F(Concat, TwoSourcesWithAudio) {
  std::vector<Source> s = {Make("a", "a.m2v"), Make("b", "b.m2v")};
  auto r = Cat({"-o", Out("new.hly"), Write(s[0]), Write(s[1])});
  ASSERT_EQ(r.status, 0) << r.out;
  // The whole output is compared, so the order counts too: both sources are checked before the
  // first one is imported, and the information file is announced last.
  EXPECT_EQ(r.out, "checking validity for media 'a.hly'...\n"
                   "checking validity for media 'b.hly'...\n"
                   "starting import process\n"
                   "importing media 'a.hly'...\n"
                   "importing media 'b.hly'...\n"
                   "saving result file in '" + Out("new.hly") + "'\n");
  ExpectJoined(Out("new.m2v"), s, true, true);
  ExpectJoined(Out("new.aif"), s, false, true);

  auto recs = hlytest::ReadInfo(Out("new.hly"));
  ASSERT_TRUE(recs);
  std::size_t total = s[0].video.size() + s[1].video.size();
  // As in the sources, the field holds the last frame's number. The joined length is the sum of
  // the frame counts less one, not the sum of the two source fields.
  EXPECT_EQ(FieldU32(*recs, kVideoFrames), total - 1);
  EXPECT_EQ(FieldU32(*recs, kAudioFrames), total - 1);
  EXPECT_EQ(FieldText(*recs, kVideoPath), "new.m2v");
  EXPECT_EQ(FieldText(*recs, kVideoIndex), "new.m2v.idx");
  EXPECT_EQ(FieldText(*recs, kAudioPath), "new.aif");
  EXPECT_EQ(FieldText(*recs, kAudioIndex), "new.aif.idx");
  EXPECT_EQ(FieldText(*recs, kSoftware), "hlycat 1.0.1");
  EXPECT_EQ(FieldText(*recs, kId83), "UNTITLED");
  EXPECT_EQ(FieldText(*recs, kTitle), "<absent>");
  EXPECT_EQ(hlytest::Find(*recs, kStreamType)->value, Bytes{5});
  EXPECT_EQ(hlytest::Find(*recs, kTracks)->value, Bytes{2});
  EXPECT_EQ(hlytest::Find(*recs, kGop)->value, Bytes{3});
  EXPECT_EQ(FieldU32(*recs, kWidth), 176u);
  EXPECT_EQ(FieldU32(*recs, kSampleRate), 48000u);
  // Two big-endian 32-bit numbers: 0x5DC0 is 24000 and 0x03E9 is 1001, the pair InfoOf stored.
  EXPECT_EQ(hlytest::Find(*recs, kFrameRate)->value, (Bytes{0, 0, 0x5D, 0xC0, 0, 0, 0x03, 0xE9}));
  const Bytes& uuid = hlytest::Find(*recs, kUuid)->value;
  EXPECT_EQ(uuid.size(), 16u);
  // The upper half of byte 6 is the version number of a UUID; 4 marks a randomly generated one.
  EXPECT_EQ(uuid[6] >> 4, 4);

  // The result lists as a complete media file of the joined length.
  auto l = RunTool("hlyls", {"-f", "%se|%sd|%vw|%at", Out("new.hly")});
  // The listing shows the frame count itself, one more than the number stored in the field.
  EXPECT_EQ(l.out, " |" + std::to_string(total) + "|176|PCM\n");
}

TEST_F(Concat, ThreeSourcesWithNamesAndShortAudio) {
  // The middle source has three audio frames for more video frames. Its video must be cut to three
  // as well, or picture and sound of the third source would no longer line up.
  std::vector<Source> s = {Make("a", "a.m2v"), Make("b", "b.m2v", 3), Make("c", "c.m2v")};
  auto r = Cat({"-si", "LONGIDENTIFIER", "-st", "Joined", "--stream-comment", "three", "--output",
                Out("joined"), Write(s[0]), Write(s[1]), Write(s[2])});
  ASSERT_EQ(r.status, 0) << r.out;
  ExpectJoined(Out("joined.m2v"), s, true, true);
  ExpectJoined(Out("joined.aif"), s, false, true);
  auto recs = hlytest::ReadInfo(Out("joined.hly"));
  ASSERT_TRUE(recs);
  std::size_t total = s[0].video.size() + 3 + s[2].video.size();
  EXPECT_EQ(FieldU32(*recs, kVideoFrames), total - 1);
  // The identifier is cut to its first eight characters.
  EXPECT_EQ(FieldText(*recs, kId83), "LONGIDEN");
  EXPECT_EQ(FieldText(*recs, kTitle), "Joined");
  EXPECT_EQ(FieldText(*recs, kComment), "three");
}

TEST_F(Concat, OddFrameSizesArePaddedTo16) {
  Source a;
  a.name = "a";
  // These frames are plain patterns, not MPEG-2 pictures, so joining must rely on the index alone.
  // Padding of 7, 0, 1 and 15 bytes puts them at 0, 1008, 1024 and 1040, and the second source
  // then starts at 1072.
  a.video = {Pattern(1001, 1), Pattern(16, 2), Pattern(15, 3), Pattern(17, 4)};
  a.audio = AudioFrames(4, 9);
  Source b = a;
  b.name = "b";
  b.video = {Pattern(33, 5), Pattern(1, 6)};
  b.audio = AudioFrames(2, 7);
  auto r = Cat({"-o", Out("p"), Write(a), Write(b)});
  ASSERT_EQ(r.status, 0) << r.out;
  ExpectJoined(Out("p.m2v"), {a, b}, true, true);
  auto index = hlytest::ReadIndex(Out("p.m2v.idx"));
  ASSERT_TRUE(index);
  EXPECT_EQ((*index)[0].size, 1001);
  EXPECT_EQ((*index)[1].offset, 1008);  // 1001 bytes and 7 zeros
}

TEST_F(Concat, FirstSourceWithoutAudioGivesVideoOnly) {
  Source a = Make("a", "a.m2v");
  // The zero field alone makes this a source without audio, as its audio files are there. The
  // first source decides for the whole run; the same zero in a later source is an error when the
  // first has audio.
  a.audio_field_zero = true;
  Source b = Make("b", "b.m2v");
  b.audio_type = 11;  // would mismatch, but audio is not checked
  auto r = Cat({"-o", Out("v"), Write(a), Write(b)});
  ASSERT_EQ(r.status, 0) << r.out;
  // Without audio the video is not cut to a common length, so every video frame of both sources is
  // expected.
  ExpectJoined(Out("v.m2v"), {a, b}, true, false);
  EXPECT_FALSE(hlytest::Exists(Out("v.aif")));
  EXPECT_FALSE(hlytest::Exists(Out("v.aif.idx")));
  auto recs = hlytest::ReadInfo(Out("v.hly"));
  ASSERT_TRUE(recs);
  EXPECT_EQ(hlytest::Find(*recs, kTracks)->value, Bytes{0});
  EXPECT_EQ(FieldU32(*recs, kAudioFrames), 0u);
  EXPECT_EQ(FieldText(*recs, kAudioPath), "v.aif");  // named all the same
}

TEST_F(Concat, OutputNamesWithAndWithoutExtension) {
  std::string a = Write(Make("a", "a.m2v")), b = Write(Make("b", "b.m2v"));
  for (const std::string& o : {Out("new"), Out("new.hly")}) {
    auto r = Cat({"-o", o, a, b});
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* ext : {".hly", ".m2v", ".m2v.idx", ".aif", ".aif.idx"}) {
      EXPECT_TRUE(hlytest::Exists(Out(std::string("new") + ext))) << o << ext;
      // Removed so that the second spelling has to create all five files itself, rather than pass
      // on those left by the first.
      unlink(Out(std::string("new") + ext).c_str());
    }
  }
  // A bare name lands in the current directory; only a final ".hly" is taken off.
  RunOptions here;
  here.cwd = Out("");
  // The extension is compared by case, so ".HLY" stays part of the base name and the usual
  // extensions are added after it.
  auto r = Cat({"-o", "bare.HLY", a, b}, here);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(hlytest::Exists(Out("bare.HLY.hly")));
  EXPECT_TRUE(hlytest::Exists(Out("bare.HLY.m2v")));
}

TEST_F(Concat, ArgumentErrorsPrintTheUsage) {
  std::string a = Write(Make("a", "a.m2v")), b = Write(Make("b", "b.m2v"));
  const std::vector<std::vector<std::string>> cases = {
      {"-o", Out("x"), a},  // one source
      {a, b},               // no output
      {"-o"},
      {a, "-o", Out("x"), b},  // options come first: "-o" here is a source
      {"-o", Out("x"), "-st"},
      {"--stream-odetics-ID", "X", "-o", Out("x"), a, b},  // only the misspelt long form works
  };
  for (const auto& args : cases) {
    auto r = Cat(args);
    EXPECT_EQ(r.status, 255) << args[0];
    // rfind with position 0 matches only at the very start, so the usage must be the first thing
    // printed.
    EXPECT_EQ(r.out.rfind("hlycat 1.0.1 (part of hlytools)\n", 0), 0u) << args[0] << r.out;
  }
  auto ok = Cat({"--stream-odeticsd-ID", "X", "-o", Out("x"), a, b});
  EXPECT_EQ(ok.status, 0) << ok.out;
  EXPECT_EQ(Cat({"-h"}).status, 0);
}

// The message is a printf format whose one %s receives the path of the second source's .hly file.
// The spoiling acts on the Source before it is written, so the files on disk agree with each
// other.
struct CheckCase {
  const char* message;
  std::function<void(Source&)> spoil;  // applied to the second source
};

TEST_F(Concat, SourcesThatDoNotMatchAreRefused) {
  const CheckCase cases[] = {
      {"Error: mismatched audio tracks for media '%s'\n", [](Source& s) { s.tracks = 6; }},
      {"Error: mismatched audio type for media '%s'\n", [](Source& s) { s.audio_type = 11; }},
      {"Error: unexpected null audio duration for media '%s'\n",
       [](Source& s) { s.audio_field_zero = true; }},
      {"Error: mismatched audio sample rate for media '%s'\n", [](Source& s) { s.sample_rate = 44100; }},
      {"Error: mismatched audio sample width for media '%s'\n", [](Source& s) { s.sample_width = 16; }},
      {"Error: mismatched audio packing width for media '%s'\n", [](Source& s) { s.packing = 24; }},
      {"Error: Failed to open audio file for media '%s'\n", [](Source& s) { s.name += "-noaudio"; }},
      {"Error: Failed to open audio index file for media '%s'\n", [](Source& s) { s.name += "-noaidx"; }},
      {"Error: mismatched video standard for media '%s'\n", [](Source& s) { s.standard = 4; }},
      {"Error: unexpected null video duration for media '%s'\n",
       [](Source& s) { s.zero_video_frames = true; }},
      {"Error: mismatched video chroma for media '%s'\n", [](Source& s) { s.chroma = 2; }},
      {"Error: mismatched video height for media '%s'\n", [](Source& s) { s.height = 480; }},
      {"Error: mismatched video width for media '%s'\n\t176 != 720\n", [](Source& s) { s.width = 720; }},
      {"Error: Failed to open video file for media '%s'\n", [](Source& s) { s.name += "-novideo"; }},
      {"Error: Failed to open video index file for media '%s'\n", [](Source& s) { s.name += "-novidx"; }},
  };
  // The first source is written once and stays good; the second is built anew for each case, so no
  // case inherits the damage of the one before.
  std::string a = Write(Make("a", "a.m2v"));
  for (const CheckCase& c : cases) {
    Source b = Make("b", "b.m2v");
    c.spoil(b);
    std::string path = Write(b);
    // Essence files a case says are missing.
    auto drop = [&](const char* tag, const char* ext) {
      // The tag a case appended to the name picks the file to delete. Deletion has to come after
      // Write, which creates the full set, and it removes one file only: without ".aif" its
      // ".aif.idx" is still there.
      if (b.name.find(tag) != std::string::npos) unlink(Src(b.name + ext).c_str());
    };
    drop("-noaudio", ".aif");
    drop("-noaidx", ".aif.idx");
    drop("-novideo", ".m2v");
    drop("-novidx", ".m2v.idx");
    auto r = Cat({"-o", Out("x"), a, path});
    EXPECT_EQ(r.status, 255) << c.message;
    std::string want(256, '\0');
    // snprintf returns the length without the terminating zero, and the resize cuts the buffer
    // down to that, so the text can be searched for as it is.
    want.resize(static_cast<std::size_t>(std::snprintf(want.data(), want.size(), c.message, path.c_str())));
    // The error must follow directly on the line announcing the second source. This shows that the
    // first source passed and that no other complaint came earlier.
    EXPECT_NE(r.out.find("checking validity for media '" + b.name + ".hly'...\n" + want),
              std::string::npos)
        << r.out;
    ExpectNoOutput("x");
  }
}

// Unlike CheckCase, the damage is done to files already on disk, which allows contents that no
// Source can describe.
struct BadFileCase {
  const char* what;
  std::function<void(Concat&, const std::string& path)> spoil;  // gets the source's .hly
  const char* message;
};

// Changes only the position and size of entry n, keeping its frame number and flags. The index
// must be readable and have more than n entries.
void PatchIndexEntry(const std::string& idx, std::size_t n, std::int64_t offset, std::int32_t size) {
  auto entries = hlytest::ReadIndex(idx);
  (*entries)[n].offset = offset;
  (*entries)[n].size = size;
  hlytest::WriteFile(idx, hlytest::IndexBytes(*entries));
}

TEST_F(Concat, BadFilesAreRefusedBeforeAnythingIsWritten) {
  auto src = [](const std::string& hly, const char* ext) {
    // Takes off the four characters of ".hly" and adds the other extension: "b.hly" with
    // ".m2v.idx" becomes "b.m2v.idx".
    return hly.substr(0, hly.size() - 4) + ext;
  };
  const BadFileCase cases[] = {
      {"record beyond the file",
       [](Concat&, const std::string& p) {
         // The record announces 5000 bytes but carries one, and it replaces the whole information
         // file.
         hlytest::WriteFile(p, InfoBuilder().RawSized(0x1234002F, 5000, {'x'}).bytes());
       },
       "failed to read 5000 bytes for code INFO_CODE_COMMENT\nError: Failed to load media"},
      {"overlong text",
       [](Concat&, const std::string& p) {
         // Six hundred characters are reported as 601 bytes because the terminating zero counts.
         // The record goes in front of the valid ones, so the file is otherwise complete.
         Bytes b = InfoBuilder().Text(0x1234002E, std::string(600, 't')).bytes();
         Bytes rest = hlytest::ReadFile(p);
         b.insert(b.end(), rest.begin(), rest.end());
         hlytest::WriteFile(p, b);
       },
       "media_load::error - text of 601 bytes too long for code INFO_CODE_TITLE"},
      {"negative video size",
       [src](Concat&, const std::string& p) { PatchIndexEntry(src(p, ".m2v.idx"), 1, 0, -100); },
       "index file bad entry for frame#1 (offset 0, size -100)\nError: bad video index file"},
      {"negative audio offset",
       [src](Concat&, const std::string& p) { PatchIndexEntry(src(p, ".aif.idx"), 2, -1, 10); },
       "index file bad entry for frame#2 (offset -1, size 10)\nError: bad audio index file"},
      {"huge video size",
       [src](Concat&, const std::string& p) { PatchIndexEntry(src(p, ".m2v.idx"), 0, 0, 0x7FFFFFFF); },
       "Error: video index entry 0 (offset 0, size 2147483647) lies outside the video file"},
      {"huge video offset",
       [src](Concat&, const std::string& p) {
         // Offset plus size is exactly 2 to the power of 63, one more than a signed 64-bit number
         // can hold. A bounds check that simply adds the two would overflow on this entry.
         PatchIndexEntry(src(p, ".m2v.idx"), 3, 0x7FFFFFFFFFFFFFF0LL, 16);
       },
       "Error: video index entry 3 (offset 9223372036854775792, size 16) lies outside"},
      {"entry one byte past the essence",
       [src](Concat&, const std::string& p) {
         auto size = static_cast<std::int64_t>(hlytest::ReadFile(src(p, ".aif")).size());
         // Starting 9 bytes before the end with a size of 10 passes the end by one byte, the
         // smallest overrun there is.
         PatchIndexEntry(src(p, ".aif.idx"), 1, size - 9, 10);
       },
       "Error: audio index entry 1"},
      {"index shorter than the frames field",
       [src](Concat&, const std::string& p) {
         auto e = hlytest::ReadIndex(src(p, ".m2v.idx"));
         // The information file still gives 4 as the last frame, so reading must fail on entry 4,
         // the fifth and now missing one. The expected message depends on b.m2v having five
         // pictures.
         e->pop_back();
         hlytest::WriteFile(src(p, ".m2v.idx"), hlytest::IndexBytes(*e));
       },
       "index file read failure for frame#4\nError: bad video index file"},
  };
  std::string a = Write(Make("a", "a.m2v"));
  for (const BadFileCase& c : cases) {
    // Writing the source again in each round repairs the files that the previous case damaged.
    std::string b = Write(Make("b", "b.m2v"));
    c.spoil(*this, b);
    auto r = Cat({"-o", Out("x"), a, b});
    EXPECT_EQ(r.status, 255) << c.what;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.what << ":\n" << r.out;
    EXPECT_EQ(r.out.find("starting import process"), std::string::npos) << c.what;
    ExpectNoOutput("x");
  }
}

TEST_F(Concat, OutputThatIsASourceIsRefused) {
  Source sa = Make("a", "a.m2v"), sb = Make("b", "b.m2v");
  std::string a = Write(sa), b = Write(sb);
  // Copies taken before the runs, to show at the end that a refused run has not touched its
  // inputs.
  Bytes a_video = hlytest::ReadFile(Src("a.m2v"));
  Bytes a_info = hlytest::ReadFile(a);
  Bytes b_video = hlytest::ReadFile(Src("b.m2v"));
  // The same information file.
  auto r = Cat({"-o", a, a, b});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("Error: output file '" + a + "' is the same file as '" + a + "'"),
            std::string::npos)
      << r.out;
  // The new video file would be a source's video file, through a link.
  ASSERT_EQ(link(Src("b.m2v").c_str(), Out("linked.m2v").c_str()), 0);
  // The output path differs from the source's path, but a hard link leads to the same file, so the
  // refusal must rest on file identity and not on comparing names.
  r = Cat({"-o", Out("linked"), a, b});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("is the same file as '" + Src("b.m2v") + "' of media '" + b + "'"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("starting import process"), std::string::npos);
  EXPECT_EQ(hlytest::ReadFile(Src("a.m2v")), a_video);
  EXPECT_EQ(hlytest::ReadFile(a), a_info);
  EXPECT_EQ(hlytest::ReadFile(Src("b.m2v")), b_video);
}

TEST_F(Concat, FailedWriteFailsTheRunAndRemovesTheOutput) {
  std::string a = Write(Make("a", "a.m2v")), b = Write(Make("b", "b.m2v"));
  RunOptions limited;
  // The run gets through its checks and fails while copying video, when part of the output already
  // exists. That partial output is what must be gone afterwards.
  limited.file_size_limit = 8000;  // below the joined video
  auto r = Cat({"-o", Out("full"), a, b}, limited);
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("Error: video data write error\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("saving result file"), std::string::npos);
  ExpectNoOutput("full");
}

TEST_F(Concat, OutputDirectoryThatIsMissing) {
  std::string a = Write(Make("a", "a.m2v")), b = Write(Make("b", "b.m2v"));
  std::string o = dir_ / "nowhere/new";
  auto r = Cat({"-o", o, a, b});
  EXPECT_EQ(r.status, 255);
  // The message names the video file, so that is where creation fails first, and it shows the
  // extension already added to the given base name.
  EXPECT_NE(r.out.find("Error: Failed to create video file for media '" + o + ".m2v'\n"),
            std::string::npos)
      << r.out;
}

// A sink that cannot be made fails the run; the sinks made before it go.
TEST_F(Concat, SinkThatCannotBeMadeTakesTheOthersAway) {
  std::string a = Write(Make("a", "a.m2v")), b = Write(Make("b", "b.m2v"));
  // The line is a format that receives the blocked path and is matched to the letter, including
  // the double space in the last message.
  const struct {
    const char* blocked;  // made a folder, so the run cannot create it
    const char* line;
  } cases[] = {
      {".m2v.idx", "Error: Failed to create video index file '%s'\n"},
      {".aif", "Error: Failed to create audio file '%s'\n"},
      {".aif.idx", "Error: Failed to create audio index file  '%s'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocked);
    const std::string blocked = Out(std::string("new") + c.blocked);
    // A folder of that name cannot be opened for writing, whatever rights the test runs with, so
    // the failure does not depend on file permissions.
    ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
    auto r = Cat({"-o", Out("new"), a, b});
    EXPECT_EQ(r.status, 255);
    char line[512];
    std::snprintf(line, sizeof line, c.line, blocked.c_str());
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    // All sinks must be open before the first frame is copied, so no import may have been
    // announced.
    EXPECT_EQ(r.out.find("importing media"), std::string::npos) << r.out;
    for (const char* ext : {".hly", ".m2v", ".m2v.idx", ".aif", ".aif.idx"}) {
      // The blocked name is left out because the test's own folder exists there.
      if (std::string(ext) != c.blocked) EXPECT_FALSE(hlytest::Exists(Out(std::string("new") + ext))) << ext;
    }
    EXPECT_TRUE(hlytest::Exists(blocked)) << "what was there before stays";
    // Clears the way for the next case, which needs this name to be free; rmdir succeeds only
    // while the folder is empty.
    rmdir(blocked.c_str());
  }
}

}  // namespace
