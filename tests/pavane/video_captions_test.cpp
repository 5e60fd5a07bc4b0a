// Caption control: the operator's switch, type and service choices, and
// attaching the caption service to the shown program's context.
#include <gtest/gtest.h>

#include <chrono>

#include "settings_files.h"
#include "video_fixture.h"

namespace {

using namespace videotest;

TEST(CaptionChoices, TypeAndServiceByMenuChoice) {
  struct Type {
    std::uint32_t choice, type;
  } types[] = {{0, 1}, {1, 3}, {2, 2}, {7, 2}, {3, 2}};  // 7 and 3 keep the last choice
  for (const Type& t : types) {
    SetCCType(t.choice);
    EXPECT_EQ(currentCCType, t.type) << t.choice;
  }
  struct Service {
    std::uint32_t choice, service;
  } services[] = {{0, 64}, {3, 67}, {4, 1}, {5, 2}, {6, 2}, {1, 65}};
  for (const Service& s : services) {
    SetServiceType(s.choice);
    EXPECT_EQ(currentServiceType, s.service) << s.choice;
  }
  const std::uint32_t before = CCactive;
  ToggleClosedCaption();
  EXPECT_EQ(isCCactive(), before ? 0u : 1u);
  ToggleClosedCaption();
  EXPECT_EQ(CCactive, before);
}

TEST_F(VideoControlTest, CaptionsFollowTheShownProgram) {
  InPlayer([] {
    StartPlaying(5, kOneProgram);
    // Wanted only from now on: nothing is shown until the next show.
    ToggleClosedCaption();
    EXPECT_EQ(CCregistered, 0u);
    currentCCType = 0;
    EXPECT_EQ(ShowClosedCaption(), 0u);
    EXPECT_NE(Printed().find("\nInvalid CCType"), std::string::npos);
    EXPECT_EQ(CCregistered, 0u);
    SetCCType(1);
    ShowClosedCaption();
    EXPECT_TRUE(PrintedEventually("CC is now ON\n")) << Printed();
    EXPECT_EQ(CCregistered, 1u);
    EXPECT_EQ(ShowClosedCaption(), 1u);  // already registered
    const auto t0 = std::chrono::steady_clock::now();
    HideClosedCaption(1);
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(1700));
    EXPECT_EQ(CCregistered, 0u);
    EXPECT_NE(Printed().find("CC is now OFF\n"), std::string::npos);
    const auto t1 = std::chrono::steady_clock::now();
    HideClosedCaption(1);  // nothing registered: at once
    EXPECT_LT(std::chrono::steady_clock::now() - t1, std::chrono::milliseconds(1000));
    // Shown again; the stop takes them off.
    ShowClosedCaption();
    EXPECT_EQ(CCregistered, 1u);
    StopPlayer();
    EXPECT_EQ(CCregistered, 0u);
  });
}

TEST_F(VideoControlTest, AnalogInputShowsTheAnalogContext) {
  InPlayer([] {
    inputSources[0] = 6;
    ASSERT_EQ(VideoInit(), noError);
    EXPECT_TRUE(Eventually([] { return analogContext != 0 && MasterShown(); })) << Printed();
    EXPECT_EQ(analogSource, 101);
    EXPECT_TRUE(MasterProgram->isAnalog);
    EXPECT_EQ(MasterProgram->analogInput, 2u);
    EXPECT_TRUE(VideoContextIsAnalog(MasterProgram->context));
    EXPECT_EQ(RVPIsContextAnalog(), 1u);
    EXPECT_EQ(patPsiCtl, nullptr);
    StopPlayer();
  });
}

}  // namespace
