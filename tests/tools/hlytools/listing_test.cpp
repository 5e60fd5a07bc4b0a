// hlyls run as a program: directives, templates, walking and mode choice.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "hly_test_support.h"

using hlytest::Bytes;
using hlytest::InfoBuilder;
using hlytest::RunTool;
using hlytest::RunOptions;
using hlytest::ScratchDir;

namespace {

// Record codes, as the file layout numbers them.
enum : std::uint32_t {
  // The end record 0x12340016 is not listed, because InfoBuilder::End writes it.
  kVideoPath = 0x12340000, kAudioPath = 0x12340001, kId83 = 0x12340003,
  kAudioType = 0x12340008, kWidth = 0x1234000B, kHeight = 0x1234000C, kBitrate = 0x1234000D,
  kChroma = 0x1234000E, kFrameRate = 0x12340010, kAudioFrames = 0x12340013,
  kVideoFrames = 0x12340014, kTracks = 0x12340015, kVideoIndex = 0x12340019,
  kAudioIndex = 0x1234001A, kVideoKey = 0x12340026, kAudioKey = 0x12340027, kUuid = 0x1234002D,
  kTitle = 0x1234002E, kComment = 0x1234002F, kGop = 0x12340030, kSoftware = 0x12340032,
  kDate = 0x12340033, kVideoUuid = 0x1234003A, kAudioUuid = 0x1234003B,
};

// Consecutive bytes make a shifted or shortened hex dump visible: 0xA0 gives A0, A1 and so on up
// to AF.
Bytes Run16(std::uint8_t first) {
  Bytes b(16);
  for (int i = 0; i < 16; ++i) b[i] = static_cast<std::uint8_t>(first + i);
  return b;
}

// The fields of a listed media file; tests change one at a time.
struct Media {
  // The defaults are chosen together with the expected texts of the tests below. The bit rate of
  // 80500000 must print as 80, which shows that the fraction is dropped and not rounded up.
  std::uint32_t width = 1920, height = 1080, bitrate = 80500000;
  std::uint8_t chroma = 2, gop = 3, audio_type = 11, tracks = 6;
  std::uint32_t rate_num = 24000, rate_den = 1001;
  std::uint32_t video_frames = 99, audio_frames = 97;
  std::uint32_t date = 1700000000;  // 2023-11-14 22:13:20 UTC
  std::string title = "Feature Presentation";
  bool with_video_index = true;

  // Serialises the fields as a complete information file that ends with the end record. An empty
  // title, a zero date or a cleared with_video_index leaves the record out altogether, which is
  // how the tests get a file lacking that field.
  Bytes File() const {
    InfoBuilder b;
    b.Text(kVideoPath, "v.m2v").Text(kAudioPath, "a.aif").Raw(kId83, {'S', 'P', 'O', 'T', '0', '0', '0', '1', 0});
    b.U32(kWidth, width).U32(kHeight, height).U32(kBitrate, bitrate).Byte(kChroma, chroma);
    b.Pair(kFrameRate, rate_num, rate_den).U32(kAudioFrames, audio_frames);
    b.U32(kVideoFrames, video_frames).Byte(kTracks, tracks).Byte(kAudioType, audio_type);
    if (with_video_index) b.Text(kVideoIndex, "v.m2v.idx");
    b.Text(kAudioIndex, "a.aif.idx");
    b.Raw(kVideoKey, Run16(0xA0)).Raw(kAudioKey, Run16(0xB0)).Raw(kUuid, Run16(0x00));
    b.Raw(kVideoUuid, Run16(0xC0)).Raw(kAudioUuid, Run16(0xD0));
    if (!title.empty()) b.Text(kTitle, title);
    b.Text(kComment, "note").Byte(kGop, gop).Text(kSoftware, "hlycat 1.0.1");
    if (date != 0) b.U32(kDate, date);
    return b.End().bytes();
  }
};

class Listing : public testing::Test {
 protected:
  // Dates are printed in local time, so the zone is fixed here; the child started by RunTool
  // inherits the environment.
  void SetUp() override { setenv("TZ", "UTC", 1); }

  // Lists one media file with a format; the program's whole output.
  std::string List(const Media& m, const std::string& format) {
    std::string path = dir_ / "m.hly";
    hlytest::WriteFile(path, m.File());
    auto r = RunTool("hlyls", {"-f", format, path});
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
  }
  std::string Path() const { return dir_ / "m.hly"; }

  ScratchDir dir_;
};

struct DirectiveCase {
  const char* format;
  const char* want;
};

TEST_F(Listing, EachDirective) {
  // The number in a directive acts differently by kind. Text is padded and cut to it (%3st gives
  // "Fea"), integers are padded but never cut (%3vw still gives 1920), the frame rate takes it as
  // decimals, and UUIDs and keys as bytes, so %4su prints eight digits and %99su stops at the full
  // 32. Durations are one above the stored frame counts: 99 video frames print as 100, 97 audio
  // frames as 98, and %sd takes the smaller of the two.
  const DirectiveCase cases[] = {
      {"%vb", "80"}, {"%4vb", "  80"}, {"%vc", "4:2:2"}, {"%3vc", "4:2"},
      {"%vd", "100"}, {"%vg", "IBP"}, {"%vh", "1080"},
      {"%vk", "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF"}, {"%2vk", "A0A1"},
      {"%vr", "23.976024"}, {"%2vr", "23.98"}, {"%vt", "MPG2"},
      {"%vu", "C0C1C2C3C4C5C6C7C8C9CACBCCCDCECF"}, {"%vw", "1920"}, {"%3vw", "1920"},
      {"%6vw", "  1920"}, {"%ac", "6"}, {"%ad", "98"}, {"%ak", "B0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF"},
      {"%at", "AC3"}, {"%5at", "AC3  "}, {"%au", "D0D1D2D3D4D5D6D7D8D9DADBDCDDDEDF"},
      {"%sc", "note"}, {"%6sc", "note  "}, {"%sd", "98"}, {"%se", " "}, {"%si", "SPOT0001"},
      {"%4si", "SPOT"}, {"%st", "Feature Presentation"}, {"%3st", "Fea"},
      {"%22st", "Feature Presentation  "}, {"%su", "000102030405060708090A0B0C0D0E0F"},
      {"%4su", "00010203"}, {"%99su", "000102030405060708090A0B0C0D0E0F"},
      {"%sw", "2023/11/14 22:13:20"}, {"%20sw", "20231114T221320.0000"}, {"%10sw", "2023/11/14"},
      {"%is", "hlycat 1.0.1"}, {"%%", "%"}, {"a%%b%5%c", "a%b%c"}, {"[%vw]x", "[1920]x"},
  };
  for (const DirectiveCase& c : cases) {
    // The program ends each listed file with a newline, hence the one added to the expected text.
    EXPECT_EQ(List(Media{}, c.format), std::string(c.want) + "\n") << c.format;
  }
  // Kept out of the table because the scratch directory, and so the path, differs from run to run.
  EXPECT_EQ(List(Media{}, "%ff"), Path() + "\n");
}

struct ValueCase {
  const char* what;
  // Applied to a fresh Media for each case, so changes do not add up across the table.
  std::function<void(Media&)> change;
  const char* format;
  const char* want;
};

TEST_F(Listing, DirectivesFollowTheirFields) {
  // Brackets in the formats make trailing blanks visible. A missing stream drops out of %sd: with
  // no video frames it gives the audio's 98, with no audio frames or no channels the video's 100,
  // and with neither it gives 0. Note that %vd still prints 1 for zero video frames. A zero
  // denominator gives five blanks whatever the number of decimals, and a missing title or date is
  // blank to the given width, or empty without one.
  const ValueCase cases[] = {
      {"chroma 4:2:0", [](Media& m) { m.chroma = 1; }, "%vc", "4:2:0"},
      {"chroma 4:4:4", [](Media& m) { m.chroma = 3; }, "%vc", "4:4:4"},
      {"chroma unknown", [](Media& m) { m.chroma = 4; }, "[%vc]", "[   ]"},
      {"gop intra", [](Media& m) { m.gop = 1; }, "[%vg]", "[I  ]"},
      {"gop I P", [](Media& m) { m.gop = 2; }, "%vg", "I P"},
      {"gop I B", [](Media& m) { m.gop = 4; }, "[%vg]", "[IB ]"},
      {"gop unset", [](Media& m) { m.gop = 0; }, "[%vg]", "[   ]"},
      {"no video frames", [](Media& m) { m.video_frames = 0; }, "[%vt] %vd %sd", "[    ] 1 98"},
      {"pcm", [](Media& m) { m.audio_type = 1; }, "%at", "PCM"},
      {"other audio", [](Media& m) { m.audio_type = 7; }, "%at", "NULL"},
      {"no channels", [](Media& m) { m.tracks = 0; }, "[%at] %sd", "[    ] 100"},
      {"no audio frames", [](Media& m) { m.audio_frames = 0; }, "%sd", "100"},
      {"nothing at all", [](Media& m) { m.audio_frames = m.video_frames = 0; }, "%sd|%se", "0|!"},
      {"zero denominator", [](Media& m) { m.rate_den = 0; }, "[%vr][%2vr]", "[     ][     ]"},
      {"25 Hz", [](Media& m) { m.rate_num = 25, m.rate_den = 1; }, "%1vr", "25.0"},
      {"no date", [](Media& m) { m.date = 0; }, "[%8sw][%sw]", "[        ][]"},
      {"no title", [](Media& m) { m.title = ""; }, "[%5st][%st]", "[     ][]"},
      {"incomplete", [](Media& m) { m.with_video_index = false; }, "[%se]", "[!]"},
  };
  for (const ValueCase& c : cases) {
    Media m;
    c.change(m);
    EXPECT_EQ(List(m, c.format), std::string(c.want) + "\n") << c.what;
  }
}

TEST_F(Listing, Templates) {
  // The expected text is a std::string and not a literal because the "all" template prints the
  // path, which is known at run time only.
  struct {
    const char* name;
    std::string want;
  } cases[] = {
      {"default", "  SPOT0001 23.98 1920x1080       98 6xAC3  Feature Presentation\n"},
      {"ftp", "SPOT0001 4:2:2 IBP MPG2 80 23.98 AC3   6       98 20231114T221320.0000\n"},
      {"all", "Filename:\t" + Path() +
                  "\nOID:\tSPOT0001\nTitle:\tFeature Presentation\nComment:\tnote\n"
                  "UUID:\t000102030405060708090A0B0C0D0E0F\nImage:\t1920x1080\n"
                  "Video key:\tA0A1A2A3A4A5A6A7A8A9AAABACADAEAF\nAudio: AC3 x 6 channels\n"
                  "Audio key:\tB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF\n"},
  };
  hlytest::WriteFile(Path(), Media{}.File());
  for (const auto& c : cases) {
    auto r = RunTool("hlyls", {"-t", c.name, Path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.want) << c.name;
  }
  // The default template is in force without any option.
  EXPECT_EQ(RunTool("hlyls", {Path()}).out, cases[0].want);
  // A format applies to the paths after it only.
  auto r = RunTool("hlyls", {Path(), "-f", "%vw", Path()});
  EXPECT_EQ(r.out, cases[0].want + "1920\n");
}

TEST_F(Listing, BadDirectivesAreReportedAndSkipped) {
  // The report quotes the rest of the format from the group letter on, not the bad directive
  // alone, and comes out before the line itself. The percent sign and the unknown letters are
  // dropped and the remainder is still expanded: "%sq-%vw" reports "sq-%vw" and then prints
  // "-1920". A lone percent sign at the end leaves nothing to quote.
  EXPECT_EQ(List(Media{}, "x%qy"), "Error: bad format 'qy'\nxy\n");
  EXPECT_EQ(List(Media{}, "%vz!"), "Error: bad format vz!\n!\n");
  EXPECT_EQ(List(Media{}, "%sq-%vw"), "Error: bad format 'sq-%vw'\n-1920\n");
  EXPECT_EQ(List(Media{}, "end%"), "Error: bad format ''\nend\n");
}

TEST_F(Listing, LineIsCutAtItsBuffer) {
  // Each directive pads the title to 1000 characters, so the full line would have 2000 and has to
  // be cut inside the second one.
  std::string out = List(Media{}, "%1000st%1000st");
  EXPECT_EQ(out.size(), 1024u);  // 1023 characters and the newline
}

// Directory entries come in no fixed order, so both sides are compared sorted. The order is by
// byte value, which puts "B.HLY" before "a.hly".
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST_F(Listing, WalksDirectories) {
  // The same valid content goes under several names, so what is listed or skipped depends on the
  // name alone; fake.hly is the reverse, a fitting name with unfit content.
  const Bytes media = Media{}.File();
  mkdir((dir_ / "sub").c_str(), 0755);
  hlytest::WriteFile(dir_ / "a.hly", media);
  hlytest::WriteFile(dir_ / "B.HLY", media);
  hlytest::WriteFile(dir_ / ".hly", media);                      // name too short
  hlytest::WriteFile(dir_ / "notes.txt", media);                 // not a .hly name
  hlytest::WriteFile(dir_ / "fake.hly", Bytes(32, 'x'));         // not a media file
  hlytest::WriteFile(dir_ / "sub/c.hly", media);
  ASSERT_EQ(symlink("..", (dir_ / "sub/up").c_str()), 0);        // a loop under -r

  RunOptions here;
  // With no path argument the program lists its current directory, and the results carry the
  // prefix "./".
  here.cwd = dir_.path();
  auto r = RunTool("hlyls", {"-f", "%ff"}, here);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(SortedLines(r.out), (std::vector<std::string>{"./B.HLY", "./a.hly"}));

  r = RunTool("hlyls", {"-r", "-f", "%ff"}, here);
  // The link sub/up leads back to the top directory. If it were followed, a.hly would turn up
  // again below ./sub/up and the exact comparison would fail.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(SortedLines(r.out),
            (std::vector<std::string>{"./B.HLY", "./a.hly", "./sub/c.hly"}));

  // A directory given by name is walked the same way, but its own path replaces the "./" prefix.
  r = RunTool("hlyls", {"-f", "%ff", dir_.path()});
  EXPECT_EQ(SortedLines(r.out), (std::vector<std::string>{dir_ / "B.HLY", dir_ / "a.hly"}));

  // Named files are loaded whatever their names.
  r = RunTool("hlyls", {"-f", "%vw", dir_ / "notes.txt", dir_ / "fake.hly", dir_ / "missing"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("1920\n"), std::string::npos);
  // The slash operator binds tighter than plus, so the path is joined first and the text is
  // appended to it.
  EXPECT_NE(r.out.find(dir_ / "fake.hly" + ": FAILURE\n"), std::string::npos);
  EXPECT_NE(r.out.find("1.stat failure on " + dir_ / "missing" + "\n"), std::string::npos);
}

struct ModeCase {
  const char* program;
  std::vector<std::string> args;
  int status;
  // Just the beginning of the output is compared, so a row need not repeat the whole usage text.
  const char* starts;
};

TEST_F(Listing, ModeChoiceAndUsage) {
  hlytest::WriteFile(Path(), Media{}.File());
  const std::string p = Path();
  // Usage that was asked for (-h, --help, -v) exits with 0, while a missing or unknown option or a
  // missing option value prints the same kind of text and exits with 255. The rows for hlytools
  // also check that the mode option is taken off and the rest of the arguments reach the chosen
  // tool.
  const ModeCase cases[] = {
      {"hlytools", {}, 255, "Usage:\n\t-v,--version: shows program version\n\t-i,--info\n"
                            "\t-l,--list: shows hly file informations\n"
                            "\t-c,--concat: multiplex multiple hly files\n"},
      {"hlytools", {"-v"}, 0, "Usage:\n"},
      {"hlytools", {"--help"}, 0, "Usage:\n"},
      {"hlytools", {"-x"}, 255, "Usage:\n"},
      {"hlytools", {"-l", "-f", "%vh", p}, 0, "1080\n"},
      {"hlytools", {"--list", "-f", "%vh", p}, 0, "1080\n"},
      {"hlytools", {"-i", "-f", "%vw", p}, 0, "1920\n"},
      {"hlytools", {"--info", "-f", "%vw", p}, 0, "1920\n"},
      {"hlytools", {"-c"}, 255, "hlycat 1.0.1 (part of hlytools)\n"},
      {"hlytools", {"--concat", "-h"}, 0, "hlycat 1.0.1 (part of hlytools)\n"},
      {"hlyls", {"-v"}, 0, "hlyls 1.0.1 (part of hlytools)\ndump hly files informations"},
      {"hlyls", {"--help"}, 0, "hlyls 1.0.1 (part of hlytools)\n"},
      {"hlyls", {"-t", "bogus"}, 255, "hlyls 1.0.1 (part of hlytools)\n"},
      {"hlyls", {"-t"}, 255, "hlyls 1.0.1 (part of hlytools)\n"},
      {"hlyls", {"-f"}, 255, "hlyls 1.0.1 (part of hlytools)\n"},
      {"hlycat", {"--version"}, 0, "hlycat 1.0.1 (part of hlytools)\n"},
  };
  for (const ModeCase& c : cases) {
    auto r = RunTool(c.program, c.args);
    // The guard is needed because the first row has no arguments to name in the failure text.
    std::string what = std::string(c.program) + " " + (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(r.status, c.status) << what;
    // rfind with position 0 can match at the start only, so this is a prefix test.
    EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << what << ":\n" << r.out;
  }
}

TEST_F(Listing, UsageListsEveryDirective) {
  auto r = RunTool("hlyls", {"-h"});
  // These fragments span the section borders, so they check the order of the sections and the
  // blank lines between them as well as the wording. The comparison is byte for byte, tabs and
  // spelling included.
  EXPECT_NE(r.out.find("       hlyls -f \"%so %vr\": display specific information for files "
                       "in current directory\n\nDisplay format options\n"
                       " Video format options: (%v-):\n\t%vb: video bitrate (Mb/s).\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("\t%vw: video width (number of pixels).\n\n"
                       " Audio format options: (%a-):\n\t%ac: number audio channels.\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("\t%sw: craetion date.\n\n File format options: (%f-):\n"
                       "\t%ff: complete file pathname.\n\n Misc format options:\n"
                       "\t%is: authoring software.\n\t%%: to insert the % character.\n"),
            std::string::npos);
  const std::string last = "\t%%: to insert the % character.\n";
  // Stops the test before the subtraction below could wrap around on short output.
  ASSERT_GT(r.out.size(), last.size());
  EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
}

}  // namespace
