// The ATSC virtual channel summary: up to ten channels, up to five streams
// each, and what stays when no table comes.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "atsc_builder.h"
#include "halyard/board/transport.h"
#include "halyard/testing/wait_until.h"
#include "pes_library.h"
#include "psip.h"
#include "ts_builder.h"
#include "video_fixture.h"

namespace {

using namespace videotest;

atsct::Channel Ch(std::uint16_t minor, std::size_t streams) {
  atsct::Channel c;
  c.name = u"KHAL";
  c.major = 30;
  c.minor = minor;
  c.program = minor;
  c.sourceId = static_cast<std::uint16_t>(0x100 + minor);
  c.serviceType = 2;
  std::vector<atsct::Element> elements;
  for (std::size_t i = 0; i < streams; ++i) {
    elements.push_back({static_cast<std::uint8_t>(i == 0 ? 0x02 : 0x81), static_cast<std::uint16_t>(0x40 + i), "eng"});
  }
  if (streams != 0) c.descriptors = atsct::ServiceLocation(0x40, elements);
  return c;
}

TEST_F(VideoControlTest, ChannelSummaryKeepsTenChannelsOfFiveStreams) {
  const std::string file = root().Host("/udma/streams/psip.ts");
  InPlayer([&] {
    std::vector<atsct::Channel> channels;
    for (std::uint16_t i = 1; i <= 12; ++i) channels.push_back(Ch(i, i == 2 ? 7 : (i == 3 ? 0 : 2)));
    std::uint8_t cc = 0;
    tsb::Bytes packets = tsb::Packetize(0x1FFB, &cc, {atsct::Vct(0xC8, 0x0ABC, channels)});
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(packets.data()), static_cast<std::streamsize>(packets.size()));

    PSIPChannelSummary* s = GetPSIPResult();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->num_channels, 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(s->short_name[9]), 7), u"N/A    ");

    const TSD_HANDLE tsd = Demux_getTSD(114);
    Demux_tsdStart(tsd, 0x8000);
    // The table is waited for while the stream arrives; played until seen.
    for (int attempt = 0; attempt < 5 && s->num_channels == 0; ++attempt) {
      const int monitors = halyard::board::transport::ActivePsiMonitors();
      auto done = std::async(std::launch::async, [&] { GetPSIPInfo(tsd); });
      ASSERT_TRUE(halyard::testing::WaitUntil(
          [&] { return halyard::board::transport::ActivePsiMonitors() > monitors; }));
      ASSERT_EQ(StreamTransportFromDisk("/udma/streams/psip.ts", 0), noError);
      done.get();
    }
    ASSERT_EQ(s->num_channels, 10);
    EXPECT_EQ(s->transport_stream_id, 0x0ABC);
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(s->short_name[i]), 4), u"KHAL") << i;
      EXPECT_EQ(s->major_channel_number[i], 30);
      EXPECT_EQ(s->minor_channel_number[i], i + 1);
      EXPECT_EQ(s->program_number[i], i + 1);
      EXPECT_EQ(s->source_id[i], 0x101 + i);
    }
    EXPECT_EQ(s->num_elements[0], 2);
    EXPECT_EQ(s->num_elements[1], 5);  // seven in the descriptor
    EXPECT_EQ(s->num_elements[2], 0);  // no service location descriptor
    EXPECT_EQ(s->pcr_pid[1], 0x40);
    EXPECT_EQ(s->stream_type[1][0], 0x02);
    EXPECT_EQ(s->stream_type[1][4], 0x81);
    EXPECT_EQ(s->elementary_pid[1][4], 0x44u);

    // No table within a second: no channels, the rest stays.
    GetPSIPInfo(tsd);
    EXPECT_EQ(s->num_channels, 0);
    EXPECT_EQ(s->minor_channel_number[9], 10);
  });
}

}  // namespace
