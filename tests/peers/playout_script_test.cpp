// The playout stand-in's script: lines of scripted answers, found again by
// the requests they begin with, and the lines it refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "answers.h"
#include "halyard/testing/board_fixture.h"

namespace {

struct Loaded {
  bool ok;
  std::string error;
  playout::Script script;
};

Loaded Load(const std::string& text) {
  halyard::testing::ScratchRoot root;
  const std::string path = root.path() + "/script.txt";
  std::ofstream(path) << text;
  Loaded l;
  l.ok = l.script.Load(path, &l.error);
  return l;
}

TEST(PlayoutScript, LinesAndTheirOptions) {
  Loaded l = Load("# comment\ns9p 61 20 = 71 20 00 cut=12 count=3\nlouth 02 = 04 repeat=2\n\n");
  ASSERT_TRUE(l.ok) << l.error;
  const playout::Scripted* e = l.script.Find("s9p", {0x61, 0x20, 0x0F});
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->cut, 12);
  EXPECT_EQ(e->count, 3);
  EXPECT_EQ(e->Datagram(1).size(), 12u);
  ASSERT_NE(l.script.Find("louth", {0x02, 0x02}), nullptr);
  EXPECT_EQ(l.script.Find("louth", {0x02, 0x02})->repeat, 2);
  EXPECT_EQ(l.script.Find("s9p", {0x20}), nullptr);
}

TEST(PlayoutScript, BadLinesAreRefusedWithTheirNumber) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"s9p 61 20 71 20\n", ":1: bad script line"},               // no "="
      {"pin 61 = 71\n", ":1: bad script line"},                     // unknown kind
      {"s9p 61 = 71\ns9p 20 = 10 repeat\n", ":2: bad script line"},  // an option without its value
      {"s9p 61 = 71 cut=x\n", ":1: bad script line"},
      {"s9p 61 = 71 count=70000\n", ":1: bad script line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Loaded l = Load(c.text);
    EXPECT_FALSE(l.ok);
    EXPECT_NE(l.error.find(c.error), std::string::npos) << l.error;
  }
}

}  // namespace
