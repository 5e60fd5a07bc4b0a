#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "halyard/version.h"
#include "toolrun.h"

namespace halyard {
namespace {

TEST(Showversion, PrintsTheVersionLineAndItsLengthAsStatus) {
  test::ScratchRoot root;
  const std::vector<std::vector<std::string>> lines = {{}, {"--help"}, {"a", "b", "c"}};
  for (const auto& args : lines) {
    SCOPED_TRACE(args.size());
    test::RunResult r = test::RunTool("showversion", args, root.path());
    EXPECT_EQ(r.out, "1.5.0-36\n");
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(r.err, "");
  }
}

// The record's numbers, its texts and the build's stamp, as the build made
// them: each text is checked against the numbers and the form it must have.
TEST(Showversion, RecordIsTheDeliveredVersion) {
  EXPECT_EQ(HALYARD_VERSION_MAJOR, 1);
  EXPECT_EQ(HALYARD_VERSION_MINOR, 5);
  EXPECT_EQ(HALYARD_VERSION_REVISION, 0);
  EXPECT_EQ(HALYARD_VERSION_BUILD, 36);
  EXPECT_STREQ(HALYARD_VERSION_STRING, "1.5.0-36");
  EXPECT_STREQ(HALYARD_VERSION_FULL, "VarnholtLabs Halyard 1.5.0-36");
  // The date command's form: a time of day, and a four-digit year last.
  const std::string date = HALYARD_VERSION_DATE;
  const auto digits = [&](std::size_t at, std::size_t n) {
    if (at + n > date.size()) return false;
    for (std::size_t i = at; i < at + n; ++i) {
      if (date[i] < '0' || date[i] > '9') return false;
    }
    return true;
  };
  const std::size_t colon = date.find(':');
  EXPECT_TRUE(colon >= 2 && colon != std::string::npos && digits(colon - 2, 2) && digits(colon + 1, 2) &&
              date[colon + 3] == ':' && digits(colon + 4, 2))
      << date;
  EXPECT_TRUE(date.size() >= 4 && digits(date.size() - 4, 4) && date[date.size() - 5] == ' ') << date;
  const std::string author = HALYARD_VERSION_AUTHOR;
  EXPECT_FALSE(author.empty());
  EXPECT_EQ(author.find_first_of("\n\""), std::string::npos) << author;
}

}  // namespace
}  // namespace halyard
