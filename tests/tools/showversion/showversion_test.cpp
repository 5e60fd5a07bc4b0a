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

TEST(Showversion, RecordAgreesWithItself) {
  EXPECT_STREQ(HALYARD_VERSION_STRING, "1.5.0-36");
  EXPECT_STREQ(HALYARD_VERSION_FULL, "VarnholtLabs Halyard 1.5.0-36");
  EXPECT_NE(std::string(HALYARD_VERSION_DATE), "");
  EXPECT_NE(std::string(HALYARD_VERSION_AUTHOR), "");
}

}  // namespace
}  // namespace halyard
