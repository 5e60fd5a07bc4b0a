// A fresh root after `qvboard load`: the appliance's folders, an empty
// password file and the boot disk with its default environment, so that
// the tools run on it without a file made by hand; a second layout keeps
// what was changed; unload leaves the layout, changes and all.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "halyard/board/board.h"
#include "toolrun.h"

namespace {

using halyard::test::ReadFile;
using halyard::test::RunTool;
using halyard::test::ScratchRoot;

// Compared byte for byte with the whole output of vrnbootconf, so line order, the quotes around
// addresses and the final newline all count.
constexpr const char* kDefaultEnvironment =
    "bootimage:vmlinux.bin\n"
    "bootdev:hda1\n"
    "bootargs:console=ttyS0,115200 root=/dev/hda2\n"
    "serverip:\"192.168.1.1\"\n"
    "localip:\"192.168.1.100\"\n"
    "gatewayip:\"192.168.1.1\"\n"
    "netmask:\"255.255.255.0\"\n"
    "auto:1\n"
    "timeout:3\n";

// Each test gets its own scratch root with the board loaded, so changes made by one test can't
// reach another.
class RootLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no test runs on a half-made root.
    auto r = RunTool("qvboard", {"load"}, root_.path());
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // The status is dropped, so a failed unload here does not fail a test; the unload that matters
  // is checked in its own test below.
  void TearDown() override { RunTool("qvboard", {"unload"}, root_.path()); }

  // As a member it outlives TearDown, which still needs the path for the unload.
  ScratchRoot root_;
};

TEST_F(RootLayoutTest, LoadLaysOutTheAppliancesFileSystem) {
  for (const char* folder : {"/data", "/data/data", "/data/settings", "/etc/varnholt/.recstored", "/udma/settings",
                             "/udma/streams", "/varnholt/data", "/varnholt/etc/0", "/varnholt/log"})
    EXPECT_TRUE(std::filesystem::is_directory(root_.Path(folder))) << folder;
  struct stat st;
  ASSERT_EQ(stat(root_.Path("/varnholt/etc/passwd").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);  // no built-in account
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(root_.Path("/dev/hda").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 512 + 5120);
}

TEST_F(RootLayoutTest, ToolsRunOnTheFreshRoot) {
  auto r = RunTool("vrnbootconf", {}, root_.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kDefaultEnvironment);

  // One argument changes two entries: the part before the slash becomes localip, the part after it
  // netmask.
  r = RunTool("vrnbootconf", {"--update-network", "10.0.0.5/255.255.255.0"}, root_.path());
  EXPECT_EQ(r.status, 0) << r.err;
  r = RunTool("vrnbootconf", {"--update-gateway", "10.0.0.1"}, root_.path());
  EXPECT_EQ(r.status, 0) << r.err;
  r = RunTool("vrnbootconf", {}, root_.path());
  // Searching for three adjacent lines also shows that the updates replaced the entries in their
  // places instead of appending new ones.
  EXPECT_NE(r.out.find("localip:\"10.0.0.5\"\ngatewayip:\"10.0.0.1\"\nnetmask:\"255.255.255.0\"\n"),
            std::string::npos)
      << r.out;

  r = RunTool("projconf", {}, root_.path(), "192.168.1.50\n10001\nadmin\npw\nshow.pcf\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Configuration file updated.\n"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(root_.Path("/varnholt/etc/0/projconf.bin")).size(), 1168u);
}

TEST_F(RootLayoutTest, UnloadLeavesTheApplianceDiskWithWhatUsersChanged) {
  const std::string account = "operator:opkdrV6zMUjiE\n";
  halyard::test::WriteFile(root_.Path("/varnholt/etc/passwd"), account);
  auto r = RunTool("vrnbootconf", {"--update-gateway", "10.0.0.1"}, root_.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // Taken after the gateway change and before the unload, so the comparisons below cover the
  // changed disk, not the default one.
  const std::string disk = ReadFile(root_.Path("/dev/hda"));

  r = RunTool("qvboard", {"unload"}, root_.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // The state file is the one thing expected to go; the folders, password file and disk checked
  // next must stay.
  EXPECT_FALSE(std::filesystem::exists(root_.Path("/dev/board.state")));
  for (const char* kept : {"/varnholt/log", "/etc/varnholt/.recstored", "/udma/streams", "/data/settings"})
    EXPECT_TRUE(std::filesystem::is_directory(root_.Path(kept))) << kept;
  EXPECT_EQ(ReadFile(root_.Path("/varnholt/etc/passwd")), account);
  EXPECT_EQ(ReadFile(root_.Path("/dev/hda")), disk);

  // A reload finds the disk as it was left.
  r = RunTool("qvboard", {"load"}, root_.path());
  // The board is loaded again from here on, which gives TearDown something to unload.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(root_.Path("/varnholt/etc/passwd")), account);
  EXPECT_EQ(ReadFile(root_.Path("/dev/hda")), disk);
}

TEST_F(RootLayoutTest, LayingOutAgainKeepsWhatWasChanged) {
  auto r = RunTool("vrnbootconf", {"--update-gateway", "10.0.0.1"}, root_.path());
  ASSERT_EQ(r.status, 0) << r.err;
  halyard::test::WriteFile(root_.Path("/varnholt/etc/passwd"), "operator:opkdrV6zMUjiE\n");
  // LayOutRoot runs inside the test process and takes no path, so the root has to come from the
  // environment.
  setenv("HALYARD_ROOT", root_.path().c_str(), 1);
  ASSERT_EQ(halyard::board::LayOutRoot(), 0);
  unsetenv("HALYARD_ROOT");
  EXPECT_EQ(ReadFile(root_.Path("/varnholt/etc/passwd")), "operator:opkdrV6zMUjiE\n");
  // Reading back through the tool shows the disk still holds the new gateway, where a disk written
  // afresh would give 192.168.1.1.
  r = RunTool("vrnbootconf", {}, root_.path());
  EXPECT_NE(r.out.find("gatewayip:\"10.0.0.1\"\n"), std::string::npos) << r.out;
}

}  // namespace
