// The video plane of the board's display composer: what a context plays,
// through the transport's elementary-stream hook into the coded-picture
// store and the decoder, on the screen by the single display's aspect-ratio
// adjustment or at its position among several; black while stopped, its
// last picture while paused. And the store's rules on made-up streams.
#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio_gateway.h"
#include "display_unit.h"
#include "halyard/board/screen.h"
#include "halyard/board/transport.h"
#include "pes_library.h"
#include "screen/picture_store.h"
#include "screen/video_frames.h"
#include "transport_library.h"
#include "video_context.h"
#include "video_context_ops.h"
#include "video_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace screen = halyard::board::screen;
namespace tp = halyard::board::transport;
using halyard::testing::Eventually;

// The 75 % bars of smptebars and the colours of the other samples.
bool Red(std::uint32_t p) { return (p >> 16 & 0xFF) > 150 && (p >> 8 & 0xFF) < 60 && (p & 0xFF) < 60; }
bool Grey(std::uint32_t p) {
  const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
  return r > 150 && r < 230 && std::abs(r - g) < 20 && std::abs(r - b) < 20;
}
bool Blue(std::uint32_t p) { return (p >> 16 & 0xFF) < 60 && (p >> 8 & 0xFF) < 60 && (p & 0xFF) > 150; }
bool Black(std::uint32_t p) { return (p >> 16 & 0xFF) < 24 && (p >> 8 & 0xFF) < 24 && (p & 0xFF) < 24; }

class VideoPlane : public halyard::testing::VideoTest {
 protected:
  void SetUp() override {
    TransportTerminate();
    AudioTerminate();
    VideoTest::SetUp();
    fs::create_directories(root().Host("/udma/streams"));
    ASSERT_EQ(GetStandardQVVideoDisplay(SMPTE_274M_StandardDisplay, &display_), noError);
    for (std::uint32_t i = 0; i < display_->numDetailedTimings; ++i)
      if (display_->detailedTimings[i].atsc == FORMAT_1920_1080_30x_I_16x9) timing_ = &display_->detailedTimings[i];
    ASSERT_NE(timing_, nullptr);
    ASSERT_EQ(InitializeMainQVDisplay(display_, timing_, 0x108080, noForceColorSpace, 1), noError);
    tsd_ = Demux_getTSD(tp::TU_TSD2);
    Demux_tsdStart(tsd_, 0x8000);
  }
  void TearDown() override {
    for (QVVideoContext& c : contexts_)
      if (c != 0) DeleteQVVideoContext(&c);
    Demux_tsdStop(tsd_);
    VideoTest::TearDown();
  }
  QVVideoContext Context(std::uint16_t pid) {
    QVVideoContext c = 0;
    EXPECT_EQ(CreateDigitalQVVideoContext(0, tsd_, pid, pid, 0, 0, 0, nullptr, 0, 0, 700, 1, &c), noError);
    contexts_.push_back(c);
    return c;
  }
  void Show(QVVideoContext c, std::uint32_t adjustment) {
    ASSERT_EQ(SetSingleVideoDisplay(display_, 0, timing_, 0, 0x108080, c, 0, adjustment, nullptr, 0), noError);
  }
  // Streams a sample file as fast as it goes, to its end.
  void Play(const std::string& name) {
    fs::copy_file(std::string(HALYARD_TEST_DATA) + "/transport/" + name + ".ts", root().Host("/udma/streams/s.ts"),
                  fs::copy_options::overwrite_existing);
    PlayFile("/udma/streams/s.ts");
  }
  // Streams a file of the board's root as fast as it goes, to its end.
  void PlayFile(const std::string& path) {
    ASSERT_EQ(StreamTransportFromDisk(path.c_str(), 0), noError);
    ASSERT_TRUE(tp::WaitStreamerIdle(10000));
  }
  static screen::Picture Shot() {
    screen::Picture p;
    EXPECT_EQ(screen::Compose(0, &p), screen::Status::kComposed);
    return p;
  }
  QVVideoDisplay* display_ = nullptr;
  DetailedVideoTiming* timing_ = nullptr;
  TSD_HANDLE tsd_ = 0;
  std::vector<QVVideoContext> contexts_;
};

TEST_F(VideoPlane, DecodedPictureShowsTheStreamsOwnColours) {
  const QVVideoContext c = Context(0x101);
  Show(c, 0);
  Play("hd1080i_16x9_ac3_51");  // smptebars, 16:9 on a 16:9 display: the whole screen
  const screen::Picture shot = Shot();
  // The seven bars across the upper two thirds: grey first, blue last.
  EXPECT_TRUE(Grey(shot.At(100, 300))) << std::hex << shot.At(100, 300);
  EXPECT_TRUE(Red(shot.At(1920 * 11 / 14, 300))) << std::hex << shot.At(1920 * 11 / 14, 300);
  EXPECT_TRUE(Blue(shot.At(1900, 300))) << std::hex << shot.At(1900, 300);
  const auto frame = screen::CurrentFrame(c);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width, 1920);
  EXPECT_EQ(frame->height, 1080);
  EXPECT_NEAR(frame->aspect, 16.0 / 9, 0.01);
}

// A damaged stream shows what the decoder makes of it; its complaints stay
// out of the output of whoever looks at the screen.
TEST_F(VideoPlane, DamagedPicturesAreDecodedQuietly) {
  const QVVideoContext c = Context(0x101);
  Show(c, 0);
  std::ifstream in(std::string(HALYARD_TEST_DATA) + "/transport/hd1080i_16x9_ac3_51.ts", std::ios::binary);
  std::string ts((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(ts.size(), 188u * 100);
  // Payload bytes of every seventh packet overwritten, headers kept.
  std::uint32_t noise = 12345;
  for (std::size_t at = 0; at + 188 <= ts.size(); at += 7 * 188)
    for (std::size_t i = 20; i < 188; i += 9) ts[at + i] = static_cast<char>((noise = noise * 1103515245 + 12345) >> 24);
  std::ofstream(root().Host("/udma/streams/damaged.ts"), std::ios::binary) << ts;
  PlayFile("/udma/streams/damaged.ts");
  testing::internal::CaptureStderr();
  const screen::Picture shot = Shot();
  const auto frame = screen::CurrentFrame(c);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width, 1920);
}

struct FitCase {
  const char* name;
  std::uint32_t adjustment;
  bool bars;          // black at the left and right edges
  std::int32_t left;  // first picture column, when there are bars
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class Fits : public VideoPlane, public ::testing::WithParamInterface<FitCase> {};

// A 4:3 picture (smptebars, grey at its left edge) on the 16:9 screen.
TEST_P(Fits, AdjustmentFitsThePictureIntoTheWindow) {
  const FitCase& f = GetParam();
  const QVVideoContext c = Context(0x101);
  Show(c, f.adjustment);
  Play("sd480i_4x3_mp2_mono");
  const screen::Picture shot = Shot();
  if (f.bars) {
    EXPECT_TRUE(Black(shot.At(f.left - 8, 300))) << std::hex << shot.At(f.left - 8, 300);
    EXPECT_TRUE(Grey(shot.At(f.left + 8, 300))) << std::hex << shot.At(f.left + 8, 300);
    EXPECT_TRUE(Black(shot.At(1919, 300)));
  } else {
    EXPECT_TRUE(Grey(shot.At(8, 300))) << std::hex << shot.At(8, 300);
    EXPECT_TRUE(Blue(shot.At(1911, 300))) << std::hex << shot.At(1911, 300);
  }
}

INSTANTIATE_TEST_SUITE_P(Screen, Fits,
                         ::testing::Values(FitCase{"letterbox", 1, true, 240}, FitCase{"correctFit", 0, true, 240},
                                           FitCase{"panAndScan", 3, false, 0}, FitCase{"anamorphic", 4, false, 0}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(VideoPlane, StoppedShowsBlackAndPausedKeepsItsPicture) {
  const QVVideoContext c = Context(0x310);  // the red program
  Show(c, 4);
  Play("multi_program");
  EXPECT_TRUE(Red(Shot().At(960, 540)));
  StopVideoContext(c);
  EXPECT_TRUE(Black(Shot().At(960, 540)));
  StartVideoContext(c);
  EXPECT_TRUE(Red(Shot().At(960, 540)));
  // Paused, the context takes no new pictures: switched to the other
  // program's PID it still shows red, until it runs on.
  ASSERT_EQ(SetVideoTrickMode(c, trickModeStop, 0, 0, 0), noError);
  ASSERT_EQ(ChangeVideoContextPIDs(c, 0x312, 0x312, SwitchPID_Immediate), noError);
  Play("multi_program");
  EXPECT_TRUE(Red(Shot().At(960, 540)));
  ASSERT_EQ(SetVideoTrickMode(c, trickModeNone, 0, 0, 0), noError);
  Play("multi_program");
  EXPECT_FALSE(Red(Shot().At(960, 540)));
}

// Two contexts placed at positions, as in picture-in-picture: the second,
// reshuffled on top, shows its program in its third of the screen.
TEST_F(VideoPlane, ContextsShowAtTheirPositionsByLevel) {
  const QVVideoContext main = Context(0x310), small = Context(0x312);
  QV_RECT whole{0, 0, 1920, 1080}, corner{960, 540, 640, 360}, source{0, 0, 720, 480};
  ASSERT_EQ(AddQVVideoContextToDisplay(main, &whole, &source, &source, &source, 0), noError);
  ASSERT_EQ(AddQVVideoContextToDisplay(small, &corner, &source, &source, &source, 0), noError);
  ASSERT_EQ(ReshuffleQVVideoContext(-1, small, 0), noError);
  Play("multi_program");
  const screen::Picture shot = Shot();
  EXPECT_TRUE(Red(shot.At(400, 300)));
  EXPECT_TRUE(Red(shot.At(950, 900)));   // left of the small picture
  EXPECT_TRUE(Red(shot.At(1700, 500)));  // above it
  int red = 0;
  for (int y = 550; y < 890; y += 10)
    for (int x = 970; x < 1590; x += 10) red += Red(shot.At(x, y));
  EXPECT_LT(red, 34 * 62 / 4) << "the small picture is the other program's";
  // The unit's video plane hidden: only the background.
  ASSERT_EQ(TempHideQVVideoPlane(0, 1), noError);
  EXPECT_TRUE(Black(Shot().At(400, 300)));
}

// --- the store on made-up elementary streams ------------------------------------

using Bytes = std::vector<std::uint8_t>;
const Bytes kSequence = {0, 0, 1, 0xB3, 0x2D, 0x01, 0xE0, 0x24, 0xFF, 0xFF, 0xE0, 0x18, 0, 0, 1, 0xB5, 0x14, 0x8A};
const Bytes kGroup = {0, 0, 1, 0xB8, 0, 8, 0, 0};
Bytes Picture(std::uint8_t type, std::size_t body) {
  Bytes b = {0, 0, 1, 0, 0, static_cast<std::uint8_t>(type << 3), 0xFF, 0xF8};
  b.resize(b.size() + body, 0x55);
  return b;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
constexpr std::uint32_t kContext = 0x56000007;  // a handle the video driver does not hold

class PictureStore : public halyard::testing::BoardTest {
 protected:
  static void Store(const Bytes& b) { screen::StorePictures(kContext, b.data(), b.size()); }
  static Bytes Held() {
    screen::StoredPictures s;
    return screen::ReadPictures(kContext, &s) ? s.bytes : Bytes{};
  }
};

TEST_F(PictureStore, KeepsTheGroupFromTheLastIPicture) {
  Store(Picture(2, 10));  // a P-picture before any I-picture: nothing to decode from
  EXPECT_TRUE(Held().empty());
  const Bytes first = Cat({kSequence, kGroup, Picture(1, 20)});
  Store(first);
  Store(Picture(3, 5));
  EXPECT_EQ(Held(), Cat({first, Picture(3, 5)}));
  // The next group starts over, from its headers; the P-picture before them
  // in the same unit closes the old one.
  const Bytes next = Cat({kSequence, kGroup, Picture(1, 7)});
  Store(Cat({Picture(2, 4), next}));
  EXPECT_EQ(Held(), next);
  // A group without a sequence header of its own gets the last one.
  Store(Cat({kGroup, Picture(1, 9)}));
  EXPECT_EQ(Held(), Cat({kSequence, kGroup, Picture(1, 9)}));
}

TEST_F(PictureStore, AFullStoreKeepsWhatItHasUntilTheNextIPicture) {
  const Bytes group = Cat({kSequence, kGroup, Picture(1, 100)});
  Store(group);
  const Bytes big = Picture(2, 1 << 20);
  for (int i = 0; i < 3; ++i) Store(big);
  const std::size_t before = Held().size();
  EXPECT_EQ(before, group.size() + 3 * big.size());
  Store(big);  // would pass the bound
  Store(Picture(3, 10));  // and so waits for the next group
  EXPECT_EQ(Held().size(), before);
  Store(group);
  EXPECT_EQ(Held(), group);
}

TEST_F(PictureStore, AnotherContextInTheSlotStartsEmpty) {
  Store(Cat({kSequence, kGroup, Picture(1, 10)}));
  ASSERT_FALSE(Held().empty());
  const Bytes p = Picture(2, 10);
  screen::StorePictures(kContext + 16, p.data(), p.size());  // the same slot
  EXPECT_TRUE(Held().empty());
}

}  // namespace
