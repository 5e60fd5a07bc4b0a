// The stand-in transfer client against vrnxferd, both as real processes
// over loopback, on a root as `qvboard load` lays it out with the accounts
// added the way the README says.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "halyard/board/board.h"
#include "toolrun.h"
#include "xfer_client.h"
#include "xferd_fixture.h"

namespace {

using halyard::test::RunTool;

// The README's command that adds an account to the password file.
constexpr const char* kAddAccount =
    "perl -e 'print \"$ARGV[0]:\", crypt($ARGV[1], $ARGV[0]), \"\\n\"' %s %s"
    " >> \"$HALYARD_ROOT/varnholt/etc/passwd\"";

class XferclientTest : public xfer::XferdTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "vrnxferd changes its root per session: the tests need root";
    char tmpl[] = "/tmp/xferclient-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    setenv("HALYARD_ROOT", root_.c_str(), 1);
    ASSERT_EQ(halyard::board::LayOutRoot(), 0);
    for (const auto& [user, password] : {std::pair{"admin", "secret"}, std::pair{"operator", "hunter2"}}) {
      char command[256];
      std::snprintf(command, sizeof command, kAddAccount, user, password);
      ASSERT_EQ(std::system(command), 0) << command;
    }
    StartDaemon();
  }

  // xferclient USER PASSWORD ARGS... against the daemon.
  halyard::test::RunResult Client(const std::string& user, const std::string& password,
                                  std::vector<std::string> args, std::vector<std::string> options = {}) {
    options.insert(options.end(), {"-n", std::to_string(port_), user, password});
    args.insert(args.begin(), options.begin(), options.end());
    return RunTool("xferclient", args, root_, "", 60);
  }
};

TEST_F(XferclientTest, EveryCommandOfTheProtocol) {
  // Two buffers and a piece of the daemon's upload, not a multiple of 16.
  const std::vector<std::uint8_t> data = xfer::Pattern(600'001, 7);
  const std::string local = Host("/local.bin");
  WriteFile(local, data);

  auto r = Client("operator", "hunter2", {"put", local, "/clip.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "put /clip.bin: 600001 bytes at offset 0\n");
  EXPECT_TRUE(xfer::SameBytes(data, ReadFile(Host("/data/clip.bin"))));  // a user's root is /data

  r = Client("operator", "hunter2", {"stat", "/clip.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("size 600001\nmodified ", 0), 0u) << r.out;

  // The 64 KiB that end at offset + count.
  r = Client("operator", "hunter2", {"crc", "/clip.bin", "100000", "65536"});
  ASSERT_EQ(r.status, 0) << r.err;
  char crc[32];
  std::snprintf(crc, sizeof crc, "crc 0x%08X\n", xfer::ReferenceCrc(data.data() + 100000, 65536));
  EXPECT_EQ(r.out, crc);

  r = Client("operator", "hunter2", {"df"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("total ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\navailable "), std::string::npos) << r.out;

  struct Step {
    std::vector<std::string> args;
    int status;
    std::string out;
  } steps[] = {
      {{"mkdir", "/clips"}, 0, "mkdir: 0 (done)\n"},
      {{"mkdir", "/clips"}, 1, "mkdir: 17 (File exists)\n"},
      {{"mv", "/clip.bin", "/clips/a.bin"}, 0, "mv: 0 (done)\n"},
      {{"rm", "/clips"}, 1, "rm: 39 (Directory not empty)\n"},
      {{"rm", "/clips/a.bin"}, 0, "rm: 0 (done)\n"},
      {{"version"}, 0, "version 0x00010002 0x00020000\n"},
      {{"word", "7"}, 0, ""},
      {{"quit"}, 0, ""},
  };
  for (const Step& s : steps) {
    r = Client("operator", "hunter2", s.args);
    EXPECT_EQ(r.status, s.status) << s.args[0] << ": " << r.err;
    EXPECT_EQ(r.out, s.out) << s.args[0];
  }
  EXPECT_TRUE(std::filesystem::is_directory(Host("/data/clips")));
  EXPECT_FALSE(std::filesystem::exists(Host("/data/clips/a.bin")));
}

TEST_F(XferclientTest, LoginsAndRefusals) {
  // admin's root is /varnholt; the hashed login works like the clear one.
  const std::string local = Host("/note.txt");
  WriteFile(local, {'h', 'i', '\n'});
  auto r = Client("admin", "secret", {"put", local, "/note.txt"}, {"-m", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Host("/varnholt/note.txt")), "hi\n");

  struct Case {
    const char* what;
    std::string user, password;
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {"wrong password", "operator", "wrong", {"version"}, 1, "xferclient: status -1 (login refused)\n"},
      {"unknown user", "nobody", "hunter2", {"version"}, 1, "xferclient: status -1 (login refused)\n"},
      {"upload offset", "operator", "hunter2", {"put", local, "/x", "4096"}, 1,
       "xferclient: status -5 (upload offset not a multiple of 8192)\n"},
      {"missing file", "operator", "hunter2", {"stat", "/none"}, 1,
       "xferclient: status -99 (a system call failed, the login root could not be entered, or the command "
       "is unknown)\n"},
  };
  for (const Case& c : cases) {
    r = Client(c.user, c.password, c.args);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
}

TEST_F(XferclientTest, BadCommandLinesAndNoDaemon) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"operator", "hunter2"}, {"operator", "hunter2", "fly"},
        {"operator", "hunter2", "crc", "/x", "1"}, {"-n", "70000", "a", "b", "version"}}) {
    auto r = RunTool("xferclient", args, root_);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_NE(r.err.find("usage: xferclient"), std::string::npos) << r.err;
  }
  StopDaemon();
  auto r = Client("operator", "hunter2", {"version"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot connect to 127.0.0.1:" + std::to_string(port_) + ": Connection refused"),
            std::string::npos)
      << r.err;
}

}  // namespace
