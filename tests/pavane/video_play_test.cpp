// A start request leads through the PAT and PMT to a digital context on the
// main display and an opened, playing audio stream; program and PMT changes;
// events of programs no longer in the list are dropped; library failures
// are printed and survived.
#include <gtest/gtest.h>

#include <cerrno>

#include "halyard/board/audio.h"
#include "halyard/board/board.h"
#include "halyard/board/video.h"
#include "halyard/board/video_ops.h"
#include "menu_audio.h"
#include "video_fixture.h"

namespace {

using namespace videotest;
namespace hv = halyard::board::video;
namespace ha = halyard::board::audio;

hv::ContextImage Image(QVVideoContext c) {
  hv::ContextImage image{};
  EXPECT_EQ(hv::ReadContextImage(c, &image), 0);
  return image;
}

bool AudioPlaying() {
  if (hAudioStream == nullptr) return false;
  ha::StreamView v{};
  return ha::ViewStream(hAudioStream->streamId, &v) && v.open && v.play_state != 0;
}

// Posts a PMT to video control as the PMT monitor would.
void PostPMT(std::uint32_t serial, MPEG_PMT* pmt) {
  DecodeEventMessage m{};
  m.code = decodeEventPMTChange;
  m.param = serial;
  m.table = reinterpret_cast<std::uintptr_t>(pmt);
  ASSERT_EQ(OS_SendKernelMessage(eventQ, &m, sizeof m), 0u);
}

// Posts a PAT to video control as the PAT monitor would.
void PostPAT(MPEG_PAT* table) {
  DecodeEventMessage m{};
  m.code = decodeEventPATChange;
  m.param = eventQ;
  m.table = reinterpret_cast<std::uintptr_t>(table);
  ASSERT_EQ(OS_SendKernelMessage(eventQ, &m, sizeof m), 0u);
}

// The PMT of the master program, read from the stream played again.
MPEG_PMT* ReadMasterPMT(const char* file = kOneProgram) {
  Restream(file);
  MPEG_PMT* pmt = nullptr;
  EXPECT_EQ(GetPMT(Tsd, static_cast<std::uint16_t>(MasterProgram->pmtPID),
                   static_cast<std::uint16_t>(MasterProgram->programNumber), &pmt, 5 * OS_GetTicksPerSecond()),
            noError);
  return pmt;
}

TEST_F(VideoControlTest, StartRequestShowsTheProgramAndPlaysItsAudio) {
  InPlayer([] {
    StartPlaying(5, kOneProgram);
    EXPECT_EQ(currentInput, 5u);
    EXPECT_EQ(Tsd, Demux_getTSD(114));
    ASSERT_NE(pat, nullptr);
    EXPECT_EQ(NumProgramsInPAT, 1u);
    EXPECT_EQ(CurrentProgramIndex, 1u);
    EXPECT_EQ(VideoGetCurrentProgramIndex(), 1u);
    ProgramEntry* m = MasterProgram;
    EXPECT_EQ(m, &ProgramList[0]);
    EXPECT_EQ(m->pmtPID, 0x100u);
    EXPECT_EQ(m->videoPID, 0x101u);
    EXPECT_EQ(m->audioPID, 0x102u);
    EXPECT_EQ(m->audioType, 5u);  // MPEG-1 layer 2
    EXPECT_NE(m->serialNumber, 0u);
    hv::ContextImage image = Image(m->context);
    EXPECT_EQ(image.type, 600u);
    EXPECT_EQ(image.videoPid, 0x101);
    hv::PlacementView v{};
    ASSERT_TRUE(hv::Placement(m->context, &v));
    EXPECT_TRUE(v.single);
    EXPECT_EQ(v.unit, 0u);
    EXPECT_EQ(v.adjustment, static_cast<std::uint32_t>(LETTERBOX));
    EXPECT_EQ(v.memoryFlags, 0x50u);
    EXPECT_TRUE(Eventually(AudioPlaying)) << Printed();
    EXPECT_TRUE(PrintedEventually("patChange\n"));
    // A decoder that starts reports its first sequence header as an
    // important change; with the output following the picture it is matched.
    StartVideoContext(m->context);
    EXPECT_TRUE(PrintedEventually("ImportantVideoChange:  720x 480 I 29.97Hz")) << Printed();
    // A new PAT that still lists the master's program leaves everything
    // running.
    QVVideoContext before = m->context;
    MPEG_PAT* again = nullptr;
    Restream(kOneProgram);
    ASSERT_EQ(GetPAT(Tsd, &again, 5 * OS_GetTicksPerSecond()), noError);
    again->transport_stream_id ^= 1;
    PostPAT(again);
    EXPECT_TRUE(PrintedEventually("PatChange ignored\n"));
    EXPECT_EQ(m->context, before);
    // The task keeps the new table after printing its notice.
    EXPECT_TRUE(Eventually([&] { return pat == again; }));
    StopPlayer();
    EXPECT_EQ(pat, nullptr);
    EXPECT_EQ(NumActivePrograms, 0u);
  });
}

TEST_F(VideoControlTest, ProgramChangeDropsStaleEventsOfTheOldProgram) {
  InPlayer([] {
    StartPlaying(5, kThreePrograms);
    ASSERT_EQ(NumProgramsInPAT, 3u);
    const std::uint32_t firstSerial = MasterProgram->serialNumber;
    const std::uint32_t firstPmt = MasterProgram->pmtPID;
    MPEG_PMT* stale = ReadMasterPMT(kThreePrograms);
    ASSERT_NE(stale, nullptr);
    // Out of range and the current index change nothing.
    VideoSetProgramIndex(4);
    VideoSetProgramIndex(1);
    VideoSetProgramIndex(2);
    ASSERT_TRUE(PlayUntil(kThreePrograms, [&] { return CurrentProgramIndex == 2 && MasterShown(); })) << Printed();
    EXPECT_NE(MasterProgram->pmtPID, firstPmt);
    EXPECT_EQ(MasterProgram->pmtPID, pat->programs[1].program_map_PID);
    EXPECT_GT(MasterProgram->serialNumber, firstSerial);
    EXPECT_EQ(Image(MasterProgram->context).videoPid, MasterProgram->videoPID);
    // The old program's PMT arrives late: it finds no entry and is dropped.
    const QVVideoContext shown = MasterProgram->context;
    const int rebuilds = CountPrinted("pmtChange");
    PostPMT(firstSerial, stale);
    Eventually([] { return false; }, 1500);  // the task serves it meanwhile
    EXPECT_EQ(CountPrinted("pmtChange"), rebuilds);
    EXPECT_EQ(MasterProgram->context, shown);
    EXPECT_EQ(searchForProgramSerialNumber(firstSerial), nullptr);
    StopPlayer();
  });
}

TEST_F(VideoControlTest, PMTChangesAreIgnoredFollowedSeamlesslyOrRebuilt) {
  InPlayer([] {
    StartPlaying(5, kOneProgram);
    ProgramEntry* m = MasterProgram;
    const QVVideoContext first = m->context;
    const std::uint32_t serial = m->serialNumber;

    // Same PIDs, also without the audio stream: ignored.
    MPEG_PMT* same = ReadMasterPMT();
    ASSERT_NE(same, nullptr);
    same->numStreams = 1;  // video only
    PostPMT(serial, same);
    ASSERT_TRUE(PrintedEventually("pmtChange: ignored\n"));
    EXPECT_EQ(m->context, first);

    // A new audio PID with seamless switching: the context stays, the audio
    // is re-pointed.
    SetVideoSeamlessMode(1);
    MPEG_PMT* moved = ReadMasterPMT();
    ASSERT_NE(moved, nullptr);
    ASSERT_EQ(moved->numStreams, 2);
    moved->streams[1].elementary_PID = 0x1F0;
    PostPMT(serial, moved);
    ASSERT_TRUE(PrintedEventually("pmtChange: seamless switch\n"));
    EXPECT_EQ(m->context, first);
    EXPECT_EQ(m->audioPID, 0x1F0u);

    // A new video PID without seamless switching: a new context.
    SetVideoSeamlessMode(-1);
    MPEG_PMT* rebuilt = ReadMasterPMT();
    ASSERT_NE(rebuilt, nullptr);
    rebuilt->streams[0].elementary_PID = 0x1E0;
    PostPMT(serial, rebuilt);
    ASSERT_TRUE(Eventually([&] { return m->videoPID == 0x1E0 && MasterShown(); })) << Printed();
    EXPECT_NE(m->context, first);
    EXPECT_EQ(Image(m->context).videoPid, 0x1E0);
    EXPECT_EQ(m->audioPID, 0x102u);
    StopPlayer();
  });
}

TEST_F(VideoControlTest, ForcedBitRateSwitchesBetweenTheProgramsVideoStreams) {
  InPlayer([] {
    StartPlaying(5, kOneProgram);
    ProgramEntry* m = MasterProgram;
    const QVVideoContext c = m->context;
    m->altVideoPID = 0x1E1;  // as a program with a low-bit-rate stream has
    VideoForceBitRate(-1);
    ASSERT_TRUE(Eventually([&] { return lowBitrate != 0; }));
    EXPECT_TRUE(Eventually([&] { return Image(c).videoPid == 0x1E1; }));
    VideoForceBitRate(1);
    ASSERT_TRUE(Eventually([&] { return lowBitrate == 0; }));
    EXPECT_TRUE(Eventually([&] { return Image(c).videoPid == 0x101; }));
    EXPECT_EQ(m->context, c);  // the same context all along
    // Automatic: the error rate of a clean stream keeps the normal stream.
    VideoForceBitRate(0);
    Eventually([] { return false; }, 2500);
    EXPECT_EQ(lowBitrate, 0);
    StopPlayer();
  });
}

TEST_F(VideoControlTest, LibraryFailuresArePrintedAndSurvived) {
  InPlayer([] {
    // The first context creation fails: printed, the PMT is kept and the
    // creation is retried in the next idle second.
    ASSERT_EQ(halyard::board::InjectFault(hv::kNode, hv::kCreateDigitalQVVideoContext, EIO), 0);
    StartPlaying(5, kOneProgram);
    std::string out = Printed();
    EXPECT_NE(out.find("handlePMTChange: CreateDigitalQV20VideoContext returned generalError\n"), std::string::npos)
        << out;

    // The display request fails once: printed, video control goes on.
    Restart(5);
    ASSERT_EQ(halyard::board::InjectFault(hv::kNode, hv::kSetSingleVideoDisplay, EIO), 0);
    EXPECT_TRUE(PlayUntil(kOneProgram, [] {
      return Printed().find("displayDigital: SetSingleVideoDisplay returned generalError\n") != std::string::npos;
    }));
    // The next start shows the program again.
    Restart(5);
    EXPECT_TRUE(PlayUntil(kOneProgram, MasterShown)) << Printed();
    StopPlayer();
  });
}

}  // namespace
