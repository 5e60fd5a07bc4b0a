// The menu core: input stepping, the typed number, the stream listing and
// chooser, channel stepping, error injection and the volume, each checked
// by what it posts to video control or changes on the audio stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "displaylist.h"
#include "menus_fixture.h"
#include "pes_library.h"

using menus_testing::MenusTest;
using menus_testing::Posted;

namespace {

std::vector<std::string> Page() {
  char* list[kStreamsPage + 1];
  ReadStreamsDir(list);
  std::vector<std::string> out;
  for (int i = 0; list[i] != nullptr; ++i) {
    out.push_back(list[i]);
    std::free(list[i]);
  }
  return out;
}

// A short stream file: null packets.
void WriteStream(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  std::string packet(188, '\xFF');
  packet[0] = 0x47;
  packet[1] = 0x1F;
  packet[2] = '\xFF';
  packet[3] = 0x10;
  for (int i = 0; i < 50; ++i) out << packet;
}

struct InputCase {
  std::vector<int> enabled;
  std::int32_t current;
  std::int32_t next;
};

TEST_F(MenusTest, InputNextStepsToTheNextEnabledInput) {
  const InputCase cases[] = {
      {{1}, 1, 1},  // one input: stays
      {{3, 7}, 7, 3},
      {{3, 7}, 3, 7},
      {{1, 5, 12}, 12, 1},
      {{2, 5}, 9, 2},  // from a disabled input to the next enabled one
  };
  for (const InputCase& c : cases) {
    for (int i = 1; i <= 12; ++i) inputs_[i] = 0;
    for (int i : c.enabled) inputs_[i] = 1;
    inputSource = c.current;
    EXPECT_EQ(UIInputNext(), c.next) << "from " << c.current;
  }
}

TEST_F(MenusTest, TypedNumberKeepsSixDigitsAndOtherKeysDropIt) {
  for (int d = 1; d <= 7; ++d) UINumberButton(d);
  EXPECT_EQ(dl->dlBusy, 1u);  // the number is shown on the panel
  EXPECT_EQ(ClearNumberIfAny(0), 123456);
  EXPECT_EQ(ClearNumberIfAny(0), -1);

  UINumberButton(4);
  UIMute();  // no audio stream: only the typed number goes
  EXPECT_EQ(ClearNumberIfAny(0), -1);
  // A number stored from outside counts as typed.
  EXPECT_EQ(ClearNumberIfAny(77), 0);
}

TEST_F(MenusTest, StreamListingPagesThroughTheDirectory) {
  std::filesystem::create_directories(root().Host("/udma/streams"));
  std::set<std::string> names;
  for (int i = 0; i < 43; ++i) names.insert("s" + std::to_string(100 + i) + ".trp");
  names.insert("CLIP.TRP");
  names.insert("a.ts.bak");
  for (const std::string& n : names) std::ofstream(root().Host("/udma/streams/" + n)) << "x";
  std::ofstream(root().Host("/udma/streams/notes.txt")) << "x";
  std::ofstream(root().Host("/udma/streams/movie.mpg")) << "x";

  // Earlier listings of this process may have moved the page: find the last one.
  for (int i = 0; i < 3 && Page().size() != 5; ++i) {
  }
  std::set<std::string> seen;
  std::vector<size_t> sizes;
  for (int page = 0; page < 3; ++page) {
    std::vector<std::string> p = Page();
    sizes.push_back(p.size());
    for (const std::string& path : p) {
      ASSERT_EQ(path.rfind("/udma/streams/", 0), 0u) << path;
      seen.insert(path.substr(14));
    }
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{20, 20, 5}));
  EXPECT_EQ(seen, names);  // case kept, the two other files left out
  EXPECT_EQ(Page().size(), 20u);  // and round again
}

TEST_F(MenusTest, EmptyStreamDirectoryShowsTheHint) {
  SwitchToMenuDisplayList();
  EXPECT_EQ(dl->dlBusy, 1u);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(MenusTest, StreamChooserPlaysTheChosenFileOrNothing) {
  std::filesystem::create_directories(root().Host("/udma/streams"));
  WriteStream(root().Host("/udma/streams/only.trp"));
  sources_[INPUT_DISK] = 0;

  Press({MENU_KEY_EXIT});
  SwitchToMenuDisplayList();
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(streamFile[0], '\0');
  EXPECT_EQ(dlMenu->dlList[0].pixmap, nullptr);

  Press({MENU_KEY_OK});
  SwitchToMenuDisplayList();
  EXPECT_EQ(inputSource, INPUT_DISK);
  EXPECT_STREQ(streamFile, "/udma/streams/only.trp");
  const std::vector<Posted> posted = Drain();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0], (Posted{decodeEventStop, 0}));
  EXPECT_EQ(posted[1], (Posted{decodeEventStart, makeVideoStartPara(INPUT_DISK, 0)}));
  DiskStreamerStatus status{};
  ASSERT_EQ(diskStreamerGetInfo(&status), 0u);
  EXPECT_STREQ(status.fileName, "/udma/streams/only.trp");
  CancelDiskStream();
}

TEST_F(MenusTest, ChannelKeysWrapOverThePrograms) {
  struct Case {
    bool up;
    std::uint32_t programs;
    bool analogue;
    std::uint32_t current;
    std::uint32_t selected;
  };
  const Case cases[] = {
      {true, 3, false, 1, 2}, {true, 3, false, 3, 1}, {true, 3, true, 3, 4},  // the analogue slot counts
      {false, 3, false, 2, 1}, {false, 3, false, 1, 3}, {false, 3, true, 1, 4}, {false, 0, false, 1, 1},
  };
  for (const Case& c : cases) {
    NumProgramsInPAT = c.programs;
    multiContext = analogContext = c.analogue ? 1 : 0;
    CurrentProgramIndex = c.current;
    if (c.up) {
      UIChannelUp();
    } else {
      UIChannelDown();
    }
    EXPECT_EQ(Drain(), (std::vector<Posted>{{decodeEventSetProgramIndex, c.selected}}))
        << (c.up ? "up" : "down") << " from " << c.current << " of " << c.programs;
  }
  // Inputs without programs step nothing.
  inputSource = INPUT_SVIDEO;
  UIChannelUp();
  UIChannelDown();
  EXPECT_TRUE(Drain().empty());
  NumProgramsInPAT = CurrentProgramIndex = 0;
  multiContext = analogContext = 0;
}

TEST_F(MenusTest, TvKeyStepsThroughTheErrorInjectionTable) {
  // Sixteen error rates (1 in 10007 down to 1 in 3) with the bit rate left
  // alone, then high, low, no injected errors, and round to 1 in 10007.
  std::vector<std::int32_t> want(16, 0);
  for (std::int32_t v : {1, -1, 0, 0}) want.push_back(v);
  std::vector<std::int32_t> forced;
  for (std::size_t i = 0; i < want.size(); ++i) {
    UIWarningTVMode();
    const std::vector<Posted> posted = Drain();
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_EQ(posted[0].code, decodeEventForceBitRate);
    forced.push_back(static_cast<std::int32_t>(posted[0].param));
  }
  EXPECT_EQ(forced, want);
}

TEST_F(MenusTest, VolumeStepsWithinTheKeptRange) {
  OpenAudio();
  // The driver reports -73 to 24 in steps of 0.5: the player uses -48 to
  // 12 in 60 steps of 1.
  float min = 0, normal = 0, max = 0, step = 0;
  UIAudioLock();
  ASSERT_EQ(UIVolumeBound(&min, &normal, &max, &step), 0u);
  UIAudioUnlock();
  EXPECT_EQ(max, 24.0f);
  EXPECT_EQ(min, -73.0f);
  EXPECT_EQ(step, 0.5f);
  auto volume = [&] {
    AUDIOVolumeParam v{sizeof v, GetVol, 0.0f, MasterVol};
    EXPECT_EQ(AUDIO_volume(hAudioStream, &v), 0u);
    return v.VolumeValue;
  };
  AUDIOVolumeParam set{sizeof set, SetVol, 10.5f, MasterVol};
  ASSERT_EQ(AUDIO_volume(hAudioStream, &set), 0u);
  UIVolumeUp();
  EXPECT_EQ(volume(), 11.5f);
  UIVolumeUp();
  EXPECT_EQ(volume(), 12.0f);
  UIVolumeUp();
  EXPECT_EQ(volume(), 12.0f);
  set.VolumeValue = -47.0f;
  ASSERT_EQ(AUDIO_volume(hAudioStream, &set), 0u);
  UIVolumeDown();
  UIVolumeDown();
  EXPECT_EQ(volume(), -48.0f);

  // Volume keys unmute; the mute key toggles.
  auto muted = [&] {
    AUDIOMuteParam m{sizeof m, MuteState, 0};
    EXPECT_EQ(AUDIO_mute(hAudioStream, &m), 0u);
    return m.muteValue;
  };
  UIMute();
  EXPECT_EQ(muted(), 1u);
  UIVolumeUp();
  EXPECT_EQ(muted(), 0u);
  UIMute();
  UIMute();
  EXPECT_EQ(muted(), 0u);
}

TEST_F(MenusTest, RampBringsTheVolumeBackInTenSteps) {
  OpenAudio();
  AUDIOVolumeParam set{sizeof set, SetVol, 2.0f, MasterVol};
  ASSERT_EQ(AUDIO_volume(hAudioStream, &set), 0u);
  AUDIOMuteParam on{sizeof on, MuteOn, 0};
  ASSERT_EQ(AUDIO_mute(hAudioStream, &on), 0u);
  newAudioInfo.audioType = AudioType_MPEG_2;
  const std::size_t before = halyard::board::audio::SentCodes(hAudioStream->streamId).size();
  const long long t0 = menus_testing::NowMs();
  rampVolume();
  EXPECT_GE(menus_testing::NowMs() - t0, 900);
  std::vector<std::uint32_t> codes = halyard::board::audio::SentCodes(hAudioStream->streamId);
  codes.erase(codes.begin(), codes.begin() + static_cast<long>(std::min(before, codes.size())));
  EXPECT_EQ(std::count(codes.begin(), codes.end(), static_cast<std::uint32_t>(QVA_IOCTL_mute_off)), 1);
  // Four bound queries, the read, the minimum, ten steps, the target, the read-back.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), static_cast<std::uint32_t>(QVA_IOCTL_volume)), 4 + 1 + 1 + 10 + 1 + 1);
  AUDIOVolumeParam get{sizeof get, GetVol, 0.0f, MasterVol};
  ASSERT_EQ(AUDIO_volume(hAudioStream, &get), 0u);
  EXPECT_EQ(get.VolumeValue, 2.0f);

  // AAC only unmutes.
  ASSERT_EQ(AUDIO_mute(hAudioStream, &on), 0u);
  newAudioInfo.audioType = AudioType_AAC;
  const long long t1 = menus_testing::NowMs();
  rampVolume();
  EXPECT_LT(menus_testing::NowMs() - t1, 900);
  AUDIOMuteParam state{sizeof state, MuteState, 1};
  ASSERT_EQ(AUDIO_mute(hAudioStream, &state), 0u);
  EXPECT_EQ(state.muteValue, 0u);
}

}  // namespace
