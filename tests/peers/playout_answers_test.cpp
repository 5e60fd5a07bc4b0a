// The playout stand-in's 9-pin answers, request by request: clip parameters
// and their links, the ID list, the loaded ID and an ID's length, and the
// frames it leaves to the service or refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "answers.h"
#include "service.h"

namespace {

using playout::Bytes;

// The frame with its checksum.
Bytes Framed(Bytes b) {
  b.push_back(playout::Sum8(b.data(), b.size()));
  return b;
}

Bytes WithName(Bytes b, const std::string& name8) {
  b.insert(b.end(), name8.begin(), name8.end());
  return b;
}

struct Exchange {
  Bytes request;  // without its checksum
  Bytes answer;   // without its checksum; empty: left to the service
};

struct Case {
  const char* name;
  std::vector<Exchange> steps;
};

TEST(PlayoutAnswers, NinePinRequestsInTurn) {
  const Bytes kAck{0x10, 0x01};
  const Case cases[] = {
      {"clip parameters come back with the clip's links",
       {{{0x2A, 0xAC, 0x00, 0x12, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x20, 0x00}, {}},
        {{0x62, 0x9A, 0x00, 0x12},
         {0x7C, 0x9A, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x11, 0x00, 0x13}}}},
      {"the highest clip's next link keeps its digits",
       {{{0x2A, 0xAC, 0x99, 0x99, 0, 0, 0, 1, 0, 0, 0, 2}, {}},
        {{0x62, 0x9A, 0x99, 0x99}, {0x7C, 0x9A, 0, 0, 0, 1, 0, 0, 0, 2, 0x99, 0x98, 0xA0, 0x00}}}},
      {"an unknown clip senses zeros",
       {{{0x62, 0x9A, 0x00, 0x05}, {0x7A, 0x9A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}},
      {"an erased ID is no longer known",
       {{WithName({0xA8, 0x18}, "TRAILER_"), {0x81, 0x18, 0x01}},
        {WithName({0xA8, 0x10}, "TRAILER_"), kAck},
        {WithName({0xA8, 0x18}, "TRAILER_"), {0x81, 0x18, 0x00}}}},
      {"the ID list runs out",
       {{{0xA0, 0x14}, WithName({0x88, 0x14}, "PRESHOW_")},
        {{0xA0, 0x15}, WithName({0x88, 0x15}, "TRAILER_")},
        {{0xA0, 0x15}, WithName({0x88, 0x15}, "FEATURE_")},
        {{0xA0, 0x15}, {0x80, 0x15}}}},
      {"a cue-up with an ID makes it the loaded one",
       {{{0x61, 0xC1, 0x01}, WithName({0x78, 0xC1}, "PRESHOW_")},
        {WithName({0xA8, 0x02}, "FEATURE_"), kAck},
        {{0x61, 0xC1, 0x01}, WithName({0x78, 0xC1}, "FEATURE_")}}},
      {"an ID's length, and none for an unknown one",
       {{WithName({0x69, 0xC1, 0x03}, "PRESHOW_"), {0x74, 0xC1, 0x00, 0x30, 0x01, 0x00}},
        {WithName({0x69, 0xC1, 0x03}, "NOSUCHID"), {0x74, 0xC1, 0x00, 0x00, 0x00, 0x00}}}},
      {"a menu section is kept and read back",
       {{{0x43, 0xC0, 0x02, 0xAB, 0xCD}, {}}, {{0x61, 0xC0, 0x02}, {0x72, 0xC0, 0xAB, 0xCD}}}},
      {"fixed and left-over requests",
       {{{0x60, 0xA1}, {0x75, 0xA1, 'M', 'E', 'D', 'I', 'A'}},
        {{0x30, 0x04}, kAck},
        {{0x61, 0x20, 0x0A}, {}},  // status: the service's own
        {{0x20, 0x01}, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    playout::Service service(25);
    playout::Answers answers;
    for (const Exchange& e : c.steps) {
      const Bytes got = answers.Answer9pin(service, Framed(e.request));
      EXPECT_EQ(got, e.answer.empty() ? Bytes{} : Framed(e.answer));
    }
  }
}

TEST(PlayoutAnswers, DamagedFramesAreLeftAlone) {
  playout::Service service(25);
  playout::Answers answers;
  EXPECT_EQ(answers.Answer9pin(service, {0x30, 0x04, 0x00}), Bytes{});  // bad checksum
  EXPECT_EQ(answers.Answer9pin(service, {0x30, 0x30}), Bytes{});        // too short
  EXPECT_EQ(answers.Answer9pin(service, Framed({0x62, 0x9A})), Framed({0x7A, 0x9A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
