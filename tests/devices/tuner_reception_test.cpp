// Reception through the tuner module: with a channel map, a channel tuned
// and locked puts its stream on the tuner's transport input (TSD1), where
// its PSIP is acquired as from the air; an empty channel, a lost lock or no
// map deliver nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "DTT7600Tuner.h"
#include "Routines.h"
#include "atsc_psip.h"
#include "halyard/board/transport.h"
#include "halyard/board/transport_blocks.h"
#include "halyard/testing/wait_until.h"
#include "mpeg_si.h"
#include "os_kernel.h"
#include "psip_mux.h"
#include "transport_library.h"
#include "tuner_module_fixture.h"

namespace {

using namespace tuner_testing;
namespace fs = std::filesystem;
namespace tp = halyard::board::transport;

constexpr const char* kStream = "/udma/broadcast/khal.ts";

class TunerReception : public TunerModuleTest {
 protected:
  void SetUp() override {
    TunerModuleTest::SetUp();
    // The ffmpeg fixture (one program: PMT 0x100, video 0x101, audio 0x102)
    // with PSIP for virtual channel 30.1.
    const fs::path fixture = fs::path(__FILE__).parent_path().parent_path() / "data/transport/mpeg2_mp2_480i.ts";
    std::ifstream in(fixture, std::ios::binary);
    const psipmux::Bytes ts((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    psipmux::Options options;
    options.names = {u"KHAL"};
    std::string error;
    const psipmux::Bytes onAir = psipmux::AddPsip(ts, options, &error);
    ASSERT_FALSE(onAir.empty()) << error;
    fs::create_directories(root().Host("/udma/broadcast"));
    std::ofstream(root().Host(kStream), std::ios::binary)
        .write(reinterpret_cast<const char*>(onAir.data()), static_cast<std::streamsize>(onAir.size()));
    ASSERT_EQ(InitTuner(), 0);  // the DSP runs, as after the player's start-up
    Ravelin_SelectTransportInput(0x60);
    tsd_ = Demux_getTSD(tp::TU_TSD1);
    ASSERT_NE(tsd_, 0u);
    Demux_tsdStart(tsd_, 0x8000);
  }
  void TearDown() override {
    Demux_tsdStop(tsd_);
    TunerModuleTest::TearDown();
  }
  void WriteMap(const std::string& text) {
    std::ofstream(root().Host("/dev/channels.map")) << text;
  }
  // Tunes as the player does; true when the demodulator locked.
  static bool Tune(unsigned char channel) {
    if (SetTunerDTT7600ATSC(0, &channel, 2, 1, 0, 0, 1) != 0) return false;
    OS_Delay(8);
    ChannelChange(1, 0, 0, 0, 0);
    std::uint32_t status = 0;
    return IsLocked(&status) == 1;
  }
  // Packets keep reaching TSD1: fifty more come, however long the machine
  // takes to bring them.
  static bool Flowing() {
    const std::uint64_t before = tp::TsdPackets(1);
    return halyard::testing::WaitUntil([before] { return tp::TsdPackets(1) - before > 50; });
  }
  // Packets that reach TSD1 in half a second, once the receiver has seen
  // the change (it looks every tenth of a second).
  static std::uint64_t Arriving() {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::uint64_t before = tp::TsdPackets(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return tp::TsdPackets(1) - before;
  }
  static std::string Tool() {
    std::string out;
    EXPECT_EQ(halyard::testing::RunProgram("qvboard", "tuner", &out), 0) << out;
    return out;
  }
  TSD_HANDLE tsd_ = 0;
};

TEST_F(TunerReception, MappedChannelIsOnAirWhileTheTunerIsLockedThere) {
  WriteMap("# the sample\n30 /udma/broadcast/khal.ts\n");
  ASSERT_TRUE(Tune(30));
  AtscVirtualChannelTable* t = nullptr;
  ASSERT_EQ(GetTvct(tsd_, &t, 3 * OS_GetTicksPerSecond()), noError);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->transport_stream_id, 1);  // ffmpeg's
  ASSERT_EQ(t->num_channels, 1);
  const auto* ch = static_cast<const AtscVirtualChannel*>(t->channels);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ch->short_name), 4), u"KHAL");
  EXPECT_EQ(ch->major_channel_number, 30);
  EXPECT_EQ(ch->minor_channel_number, 1);
  EXPECT_EQ(ch->program_number, 1);
  EXPECT_EQ(ch->service_type, 2u);
  FreeAtscTable(t);
  AtscSystemTimeTable* stt = nullptr;
  ASSERT_EQ(GetSttSection(tsd_, &stt, 3 * OS_GetTicksPerSecond()), noError);
  EXPECT_GE(stt->system_time, 1300000000u);
  FreeAtscSection(stt);
  EXPECT_TRUE(Flowing());
  EXPECT_NE(Tool().find("reception: 569.000 MHz (RF channel 30), locked, on air: /udma/broadcast/khal.ts\n"),
            std::string::npos)
      << Tool();

  // An empty channel: no lock, nothing on the input; not even when the
  // lock is forced.
  EXPECT_FALSE(Tune(40));
  EXPECT_EQ(Arriving(), 0u);
  EXPECT_NE(Tool().find("reception: 629.000 MHz (RF channel 40), not locked\n"), std::string::npos) << Tool();
  ASSERT_EQ(tm::SetLock(tm::Lock::kOn), 0);
  EXPECT_EQ(Arriving(), 0u);
  EXPECT_NE(Tool().find("locked, nothing on air at this frequency\n"), std::string::npos) << Tool();
  ASSERT_EQ(tm::SetLock(tm::Lock::kAuto), 0);

  // Back on the channel, until the lock goes.
  ASSERT_TRUE(Tune(30));
  EXPECT_TRUE(Flowing());
  ASSERT_EQ(tm::SetLock(tm::Lock::kOff), 0);
  EXPECT_EQ(Arriving(), 0u);
}

TEST_F(TunerReception, WithoutAMapEveryTuningLocksAndNothingIsOnAir) {
  ASSERT_TRUE(Tune(30));
  EXPECT_TRUE(Tune(40));
  EXPECT_EQ(Arriving(), 0u);
  AtscVirtualChannelTable* t = reinterpret_cast<AtscVirtualChannelTable*>(1);
  EXPECT_EQ(GetTvct(tsd_, &t, OS_GetTicksPerSecond() / 2), timeoutError);
  EXPECT_EQ(t, nullptr);
  EXPECT_NE(Tool().find("locked, nothing on air (no channel map)\n"), std::string::npos) << Tool();
}

TEST_F(TunerReception, ChangedMapIsFollowedAndBadLinesAreShown) {
  // The channel locks, but its stream is not there.
  WriteMap("31 /udma/broadcast/none.ts\nthirty-one /udma/x.ts\n");
  ASSERT_TRUE(Tune(31));
  EXPECT_EQ(Arriving(), 0u);
  std::string out = Tool();
  EXPECT_NE(out.find("locked, on air: /udma/broadcast/none.ts\n"), std::string::npos) << out;
  EXPECT_NE(out.find("channel map: line 2: not a channel number or frequency: thirty-one\n"), std::string::npos)
      << out;
  // The operator mends the map: the channel comes on air.
  WriteMap("575000000 /udma/broadcast/khal.ts\n");
  EXPECT_TRUE(Flowing());
  // A map that no longer has the channel takes it off the air.
  WriteMap("30 /udma/broadcast/khal.ts\n");
  EXPECT_EQ(Arriving(), 0u);
}

}  // namespace
