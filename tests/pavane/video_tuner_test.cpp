// Broadcast reception in the player: a channel of the board's channel map,
// tuned as the channel menu tunes it, plays from the tuner input, and its
// virtual channels come into the channel summary from its PSIP.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Routines.h"
#include "menus.h"
#include "psip.h"
#include "psip_mux.h"
#include "settings_files.h"
#include "video_fixture.h"

namespace {

using namespace videotest;

// The three-program fixture with PSIP, on air on RF channel 32.
void PutOnAir(const halyard::testing::ScratchRoot& root) {
  std::ifstream in(root.Host(kThreePrograms), std::ios::binary);
  const psipmux::Bytes ts((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  psipmux::Options options;
  options.major = 32;
  options.names = {u"KVRN-1", u"KVRN-2", u"KVRN-R"};
  std::string error;
  const psipmux::Bytes onAir = psipmux::AddPsip(ts, options, &error);
  ASSERT_FALSE(onAir.empty()) << error;
  std::ofstream(root.Host("/udma/streams/kvrn.bin"), std::ios::binary)
      .write(reinterpret_cast<const char*>(onAir.data()), static_cast<std::streamsize>(onAir.size()));
  std::ofstream(root.Host("/dev/channels.map")) << "32 /udma/streams/kvrn.bin\n";
}

std::u16string Name(const PSIPChannelSummary* s, int i) {
  return std::u16string(reinterpret_cast<const char16_t*>(s->short_name[i]), 6);
}

TEST_F(VideoControlTest, TunedChannelPlaysFromTheTunerInputWithItsVirtualChannels) {
  PutOnAir(root());
  InPlayer([] {
    ASSERT_EQ(InitTuner(), 0);
    EXPECT_EQ(TuneATSC(33), 1);  // nothing on air there: "Tuner Failed"
    ASSERT_EQ(TuneATSC(32), 0);
    inputSources[0] = 4;  // the digital tuner
    ASSERT_EQ(VideoInit(), noError);
    ASSERT_TRUE(Eventually(MasterShown, 20000)) << Printed();
    EXPECT_EQ(NumProgramsInPAT, 3u);
    EXPECT_EQ(MasterProgram->programNumber, 10u);
    EXPECT_EQ(MasterProgram->videoPID, 0x310u);

    // The information refresh reads the channels from the air.
    GetPSIPInfo(Tsd);
    const PSIPChannelSummary* s = GetPSIPResult();
    ASSERT_EQ(s->num_channels, 3);
    EXPECT_EQ(s->transport_stream_id, 1);
    const std::u16string names[] = {u"KVRN-1", u"KVRN-2", u"KVRN-R"};
    const std::uint16_t programs[] = {10, 20, 30};
    const std::uint8_t streams[] = {2, 2, 1};
    const std::uint16_t pcrs[] = {0x310, 0x312, 0x314};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Name(s, i), names[i]);
      EXPECT_EQ(s->major_channel_number[i], 32);
      EXPECT_EQ(s->minor_channel_number[i], i + 1);
      EXPECT_EQ(s->program_number[i], programs[i]);
      EXPECT_EQ(s->num_elements[i], streams[i]);
      EXPECT_EQ(s->pcr_pid[i], pcrs[i]);
    }
    EXPECT_EQ(s->stream_type[0][0], 0x02);
    EXPECT_EQ(s->elementary_pid[0][0], 0x310u);
    EXPECT_EQ(s->elementary_pid[0][1], 0x311u);
    EXPECT_EQ(s->elementary_pid[2][0], 0x314u);

    // The next virtual channel's program plays as well.
    VideoSetProgramIndex(2);
    ASSERT_TRUE(Eventually([] { return CurrentProgramIndex == 2 && MasterShown(); }, 20000)) << Printed();
    EXPECT_EQ(MasterProgram->programNumber, 20u);

    // Tuned away, the channel is off the air: the next refresh finds none.
    EXPECT_EQ(TuneATSC(33), 1);
    GetPSIPInfo(Tsd);
    EXPECT_EQ(s->num_channels, 0);
    StopPlayer();
  });
}

}  // namespace
