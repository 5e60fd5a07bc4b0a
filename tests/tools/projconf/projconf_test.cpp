#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "halyard/bigendian.h"
#include "projconf.h"
#include "pty_session.h"
#include "toolrun.h"

namespace halyard {
namespace {

using projconf::projconf_record;
using test::PtySession;
using test::ReadFile;
using test::ScratchRoot;
using test::WriteFile;

const std::string kBanner =
    "+-------------------------------+\n"
    "| Cinecanvas DLP Setup          |\n"
    "+-------------------------------+\n";

// One step of a dialogue: wait for the prompt, then type the answer (or
// Ctrl-D when `eof`).
struct Step {
  std::string prompt;
  std::string answer;
  bool eof = false;
};

class ProjconfTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(root_.Path("/varnholt/etc/0")); }

  std::string File() const { return root_.Path(projconf::kConfigPath); }

  // Runs the tool through the steps; returns the transcript, sets status.
  std::string Dialogue(const std::vector<Step>& steps, int* status) {
    PtySession s("projconf", {}, root_.path());
    for (const Step& step : steps) {
      if (!s.WaitFor(step.prompt)) {
        ADD_FAILURE() << "no prompt \"" << step.prompt << "\" in:\n" << s.Output();
        break;
      }
      if (step.eof) {
        s.Eof();
      } else {
        s.Line(step.answer);
      }
    }
    *status = s.Finish();
    return s.Output();
  }

  projconf_record Load() {
    projconf_record r;
    std::memset(&r, 0xEE, sizeof r);
    EXPECT_EQ(projconf::projconf_load(File().c_str(), &r), 0);
    return r;
  }

  std::size_t EntriesOfFolder() const {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(root_.Path("/varnholt/etc/0"))) n += !e.path().empty();
    return n;
  }

  void Store(const projconf_record& r) { ASSERT_EQ(projconf::projconf_create(File().c_str(), &r), 0); }

  static projconf_record Configured() {
    projconf_record r{};
    inet_pton(AF_INET, "10.1.2.3", &r.address);
    r.port = 5000;
    std::strcpy(r.username, "dlp");
    std::strcpy(r.password, "pw");
    std::strcpy(r.pcf_filename, "/data/old.pcf");
    return r;
  }

  ScratchRoot root_;
};

// The file's own bytes: header, then the record unscrambled with the key.
struct FileView {
  explicit FileView(const std::string& bytes) : raw(bytes) {
    if (raw.size() != projconf::kHeaderSize + projconf::kRecordSize) return;
    std::memcpy(body, raw.data() + projconf::kHeaderSize, sizeof body);
    projconf::Scramble(body, sizeof body);
  }
  std::string raw;
  std::uint8_t body[projconf::kRecordSize] = {};
  std::string Text(std::size_t at) const { return reinterpret_cast<const char*>(body + at); }
};

TEST_F(ProjconfTest, DialogueWritesTheScrambledFile) {
  int status = 0;
  std::string out = Dialogue({{"IP Address (0.0.0.0): ", "192.168.1.20"},
                              {"Port (0): ", " 8080 "},
                              {"Username (): ", " admin "},
                              {"Password (): ", "s3cret!"},
                              {"PCF filename (): ", "  /data/show.pcf  "}},
                             &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, kBanner +
                     "IP Address (0.0.0.0): 192.168.1.20\n"
                     "Port (0):  8080 \n"
                     "Username ():  admin \n"
                     "Password (): \n"  // typed without echo
                     "PCF filename ():   /data/show.pcf  \n"
                     "Configuration file updated.\n");

  FileView f(ReadFile(File()));
  ASSERT_EQ(f.raw.size(), 1168u);
  EXPECT_EQ(f.raw.substr(0, 8), std::string("VRNI\x00\x01\x00\x00", 8));
  EXPECT_EQ(f.raw.find("s3cret"), std::string::npos) << "password stored as typed";
  EXPECT_EQ(GetBE32(f.body), 0xC0A80114u);
  EXPECT_EQ(GetBE16(f.body + 4), 8080);
  EXPECT_EQ(GetBE16(f.body + 6), 0);
  EXPECT_EQ(f.Text(8), " admin ");  // the user name is not trimmed
  EXPECT_EQ(f.Text(72), "s3cret!");
  EXPECT_EQ(f.Text(136), "/data/show.pcf");
  // Filler after the PCF name's zero: not left as zeros.
  std::size_t zeros = 0;
  for (std::size_t i = 136 + 15; i < 1160; ++i) zeros += f.body[i] == 0;
  EXPECT_LT(zeros, 100u);

  struct stat st;
  ASSERT_EQ(stat(File().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(EntriesOfFolder(), 1u);  // no temporary file left beside it
}

TEST_F(ProjconfTest, AnswersOnStandardInputKeepThePasswordHidden) {
  test::RunResult r = test::RunTool("projconf", {}, root_.path(), "10.9.8.7\n21\nops\nhunter2\n/p.pcf\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("hunter2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Password (): "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Configuration file updated.\n"), std::string::npos) << r.out;
  projconf_record rec = Load();
  EXPECT_EQ(ntohl(rec.address), 0x0A090807u);
  EXPECT_EQ(rec.port, 21);
  EXPECT_STREQ(rec.username, "ops");
  EXPECT_STREQ(rec.password, "hunter2");
  EXPECT_STREQ(rec.pcf_filename, "/p.pcf");
}

TEST_F(ProjconfTest, EmptyAnswersKeepTheRecord) {
  Store(Configured());
  const std::string before = ReadFile(File());
  int status = 0;
  std::string out = Dialogue({{"IP Address (10.1.2.3): ", ""},
                              {"Port (5000): ", ""},
                              {"Username (dlp): ", ""},
                              {"Password (***): ", ""},
                              {"PCF filename (/data/old.pcf): ", ""}},
                             &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("Configuration file updated.\n"), std::string::npos) << out;
  FileView a(before), b(ReadFile(File()));
  ASSERT_EQ(b.raw.size(), 1168u);
  // Same texts and numbers; only the filler may differ.
  EXPECT_EQ(std::memcmp(a.body, b.body, 8), 0);
  EXPECT_EQ(b.Text(8), "dlp");
  EXPECT_EQ(b.Text(72), "pw");
  EXPECT_EQ(b.Text(136), "/data/old.pcf");
}

TEST_F(ProjconfTest, ZeroClearsEverythingAndAsksNothingElse) {
  Store(Configured());
  int status = 0;
  std::string out = Dialogue({{"IP Address (10.1.2.3): ", " 0 "}}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, kBanner + "IP Address (10.1.2.3):  0 \nConfiguration file updated.\n");
  projconf_record r = Load();
  EXPECT_EQ(r.address, 0u);
  EXPECT_EQ(r.port, 0);
  EXPECT_EQ(r.unused, 0);
  EXPECT_EQ(r.username[0], '\0');
  EXPECT_EQ(r.password[0], '\0');
  EXPECT_EQ(r.pcf_filename[0], '\0');
}

TEST_F(ProjconfTest, BadAnswersAskAgain) {
  int status = 0;
  std::string out = Dialogue({{"IP Address (0.0.0.0): ", "10.0.0.300"},
                              {"Invalid IP address!\nIP Address (0.0.0.0): ", "   "},
                              {"Invalid IP address!\nIP Address (0.0.0.0): ", "10.0.0.9"},
                              {"Port (0): ", "abc"},
                              {"Invalid port value!\nPort (0): ", "70000"},
                              {"Username (): ", "u"},
                              {"Password (): ", "p"},
                              {"PCF filename (): ", "   "}},
                             &status);
  EXPECT_EQ(status, 0) << out;
  projconf_record r = Load();
  EXPECT_EQ(ntohl(r.address), 0x0A000009u);
  EXPECT_EQ(r.port, 4464);  // 70000 modulo 65536
  EXPECT_EQ(std::string(r.pcf_filename, 2), std::string(" \0", 2));  // blanks only keep one blank
}

TEST_F(ProjconfTest, TextsAreCutToTheirField) {
  const std::string longname(80, 'n');
  int status = 0;
  Dialogue({{"IP Address (0.0.0.0): ", "10.0.0.9"},
            {"Port (0): ", ""},
            {"Username (): ", longname},
            {"Password (): ", ""},
            {"PCF filename (): ", ""}},
           &status);
  EXPECT_EQ(status, 0);
  projconf_record r = Load();
  EXPECT_EQ(std::string(r.username, 64), longname.substr(0, 64));
  EXPECT_EQ(r.password[0], '\0');
  // A full field shows as its 64 characters, not running into the next.
  std::string out = Dialogue({{"IP Address (10.0.0.9): ", ""},
                              {"Port (0): ", ""},
                              {"Username (" + longname.substr(0, 64) + "): ", ""},
                              {"Password (): ", ""},
                              {"PCF filename (): ", ""}},
                             &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(std::string(Load().username, 64), longname.substr(0, 64));
}

TEST_F(ProjconfTest, EndOfInputAtAnyPromptKeepsTheFile) {
  const std::vector<Step> answers = {{"IP Address (10.1.2.3): ", "192.168.7.7"},
                                     {"Port (5000): ", "6000"},
                                     {"Username (dlp): ", "other"},
                                     {"Password (***): ", "newpw"},
                                     {"PCF filename (/data/old.pcf): ", "/x.pcf"}};
  for (std::size_t at = 0; at < answers.size(); ++at) {
    SCOPED_TRACE(answers[at].prompt);
    Store(Configured());
    const std::string before = ReadFile(File());
    std::vector<Step> steps(answers.begin(), answers.begin() + static_cast<long>(at));
    steps.push_back({answers[at].prompt, "", true});
    int status = 0;
    std::string out = Dialogue(steps, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("Configuration file not modified.\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("updated"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(File()), before);
  }
}

TEST_F(ProjconfTest, UnreadableFilesCountAsAbsent) {
  const std::string good = [&] {
    Store(Configured());
    return ReadFile(File());
  }();
  std::string wrong_magic = good;
  wrong_magic[0] = 'X';
  std::string version_2 = good;
  version_2[5] = 2;
  version_2[6] = 0;
  struct Case {
    const char* label;
    std::string bytes;
  };
  const Case cases[] = {
      {"wrong magic", wrong_magic},
      {"version 2.0", version_2},
      {"short header", good.substr(0, 6)},
      {"short record", good.substr(0, 1000)},
      {"trailing bytes", good + "x"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(File(), c.bytes);
    projconf_record r = Configured();
    EXPECT_EQ(projconf::projconf_load(File().c_str(), &r), -1);
    int status = 0;
    std::string out = Dialogue({{"IP Address (0.0.0.0): ", "10.0.0.1"},
                                {"Port (0): ", ""},
                                {"Username (): ", ""},
                                {"Password (): ", ""},
                                {"PCF filename (): ", "", true}},
                               &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(File()), c.bytes);
  }
  EXPECT_EQ(projconf::projconf_load(root_.Path("/nothing").c_str(), nullptr), -1);
}

TEST_F(ProjconfTest, LoadLeavesTheRecordAloneOnWrongMagicOnly) {
  Store(Configured());
  std::string bytes = ReadFile(File());
  bytes[0] = 'X';
  WriteFile(File(), bytes);
  projconf_record r = Configured();
  EXPECT_EQ(projconf::projconf_load(File().c_str(), &r), -1);
  EXPECT_STREQ(r.username, "dlp");
  bytes[0] = 'V';
  bytes[4] = 2;
  WriteFile(File(), bytes);
  EXPECT_EQ(projconf::projconf_load(File().c_str(), &r), -1);
  EXPECT_EQ(r.username[0], '\0');
  EXPECT_EQ(r.address, 0u);
}

TEST_F(ProjconfTest, FailedWriteIsReported) {
  struct Case {
    const char* label;
    void (*prepare)(const std::string& file);
  };
  const Case cases[] = {
      {"no folder", [](const std::string& file) {
         std::filesystem::remove_all(std::filesystem::path(file).parent_path());
       }},
      {"file is a folder", [](const std::string& file) { std::filesystem::create_directories(file + "/x"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(root_.Path("/varnholt"));
    std::filesystem::create_directories(root_.Path("/varnholt/etc/0"));
    c.prepare(File());
    int status = 0;
    std::string out = Dialogue({{"IP Address (0.0.0.0): ", "0"}}, &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("Configuration file not updated.\n"), std::string::npos) << out;
    EXPECT_NE(out.find(File() + ": "), std::string::npos) << out;  // the path under the root
    EXPECT_EQ(out.find("Configuration file updated."), std::string::npos) << out;
    // Nothing half-written is left beside it.
    if (std::filesystem::exists(root_.Path("/varnholt/etc/0"))) {
      EXPECT_EQ(EntriesOfFolder(), 1u);
    }
  }
}

TEST(ProjconfScramble, KeyRepeatsEveryFiveBytes) {
  std::uint8_t zeros[20] = {};
  projconf::Scramble(zeros, sizeof zeros);
  for (std::size_t i = 5; i < sizeof zeros; ++i) EXPECT_EQ(zeros[i], zeros[i % 5]);
  std::size_t nonzero = 0;
  for (std::size_t i = 0; i < 5; ++i) nonzero += zeros[i] != 0;
  EXPECT_EQ(nonzero, 5u);
  projconf::Scramble(zeros, sizeof zeros);
  for (std::uint8_t b : zeros) EXPECT_EQ(b, 0);
}

}  // namespace
}  // namespace halyard
