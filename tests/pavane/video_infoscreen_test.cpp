// The information screen of a stream the player plays shows that stream:
// its audio PID, type, rate and channels from the audio decoder's callback,
// its picture from the video decoder's headers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "demo.h"
#include "displaylist.h"
#include "errstat_fixture.h"
#include "menu_audio.h"
#include "video_context_ops.h"
#include "video_fixture.h"

namespace {

using namespace videotest;
namespace fs = std::filesystem;

constexpr int kAdvance = 9;

TEST_F(VideoControlTest, InformationScreenShowsTheStreamPlayed) {
  fs::copy_file(std::string(HALYARD_TEST_DATA) + "/transport/sd480i_4x3_mp2_mono.ts",
                root().Host("/udma/streams/sd480i.trp"));
  // The box's fonts carry their codes, so its lines can be read back.
  for (const char* name : {"courb14", "courb18", "timbi18"}) bdf::Write(root(), name, errstat::CodeFont(kAdvance));
  InPlayer([] {
    utilFontHelperInit();
    StartPlaying(5, "/udma/streams/sd480i.trp");
    ASSERT_TRUE(PlayUntil("/udma/streams/sd480i.trp", [] {
      AUDIOInfoParam a{};
      UIGetAudioInfo(&a);
      SequenceHeader* s = GetMPEGSequenceHeader(MasterProgram->context);
      FreeMPEGSequenceHeader(s);
      return a.samplingRate != 0 && s != nullptr;
    })) << Printed();
    QVVideoDisplay* d = nullptr;
    DetailedVideoTiming* t = nullptr;
    GetCurrentQVVideoInformation(0, &d, &t);
    ASSERT_NE(t, nullptr);
    DemoNewInfo(MasterProgram->context, d, t, 5, 0);
    ASSERT_NE(infoscreen::dl, nullptr);
    const QVPixMap* box = infoscreen::dl->dlList[2].pixmap;
    ASSERT_NE(box, nullptr);
    const int height = t->horizontalActivePixels >= 1280 ? 28 : 18;
    auto line = [&](int k, std::uint32_t colour) { return errstat::TextIn(box, 32, k * height - 8, colour, kAdvance); };
    EXPECT_EQ(line(4, 249), "  Source Audio PID: 258");
    EXPECT_EQ(line(5, 249), " Source Audio Type: MPEG_1");
    EXPECT_EQ(line(6, 249), " Audio Sample Rate: 48000");
    EXPECT_EQ(line(7, 249), "Audio Sample Width: 16");
    EXPECT_EQ(line(8, 249), "Src Front Channels: 1");
    EXPECT_EQ(line(9, 249), " Src Back Channels: 0");
    EXPECT_EQ(line(10, 249), "   Src Sub Channel: 0");
    EXPECT_EQ(line(11, 249), "     Src Dual Mono: 0");
    EXPECT_EQ(line(13, 247), "  Source Video PID: 257 = 0x0101");
    EXPECT_EQ(line(14, 247), " Source Resolution: 720x480 I 29.97Hz 4:2:0");
    EXPECT_EQ(line(15, 247), "Source AspectRatio: 4 x 3");
    DemoTerminate();
    StopPlayer();
  });
}

}  // namespace
