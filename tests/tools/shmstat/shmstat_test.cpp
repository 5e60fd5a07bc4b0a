/*
 * Runs the shmstat tool as a separate process against a shared memory segment that the test
 * process itself fills through the shmem setters, and compares the printed text byte for byte. The
 * two sides meet through the scratch root: the test puts its path in HALYARD_ROOT, from which the
 * segment key is derived, and RunTool gets the same path. The fixture's tests share the global
 * shm_odetic_stats pointer, which is usable between shmem_init and shmem_destroy. The plain tests
 * at the end do without the fixture and look at a missing segment, a forked publisher, the key and
 * the POSIX variant.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "halyard/version.h"
#include "halyard/shmem.h"
#include "toolrun.h"

namespace halyard {
namespace {

using test::RunTool;
using test::ScratchRoot;

// A segment made by the module's own setters in a scratch root.
class ShmstatTest : public ::testing::Test {
 protected:
  // HALYARD_ROOT goes first because the key depends on it. In the other order the segment would
  // get the unmapped key, and a tool run with this root would not find it. A failed ASSERT here
  // skips the test body, but TearDown still runs.
  void SetUp() override {
    setenv("HALYARD_ROOT", root_.path().c_str(), 1);
    ASSERT_EQ(shmem_init(), 0);
    ASSERT_NE(shm_odetic_stats, nullptr);
  }
  // The variable is removed last, so a later test in the same process does not inherit a root that
  // is gone.
  void TearDown() override {
    shmem_destroy();
    unsetenv("HALYARD_ROOT");
  }

  // The ten audio and video counters get the distinct values 1 to 10, so two swapped fields show
  // up in the output. The uuid and the ltcin values are set too, though no expected group prints
  // them.
  void Fill() {
    shmem_set_software_version("SW-0123456789abcdef0123456789ABC");  // 32: no terminator
    shmem_set_firmware_version("fw 2.1");
    shmem_set_copyright("(c) VarnholtLabs");
    shmem_set_product_name("Halyard Plus");
    shmem_set_ident_serial_number("SN000123");
    const std::uint8_t uuid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    shmem_set_uuid(uuid, sizeof uuid);
    shmem_set_video_skipped_count(1);
    shmem_set_video_repeat_count(2);
    shmem_set_video_skhead_count(3);
    shmem_set_video_overflow_count(4);
    shmem_set_video_underflow_count(5);
    shmem_set_audio_skipped_count(6);
    shmem_set_audio_repeat_count(7);
    shmem_set_audio_error_count(8);
    shmem_set_audio_overflow_count(9);
    shmem_set_audio_underflow_count(10);
    shmem_set_video_buffer_fullness(55);
    shmem_set_video_buffer_caching(1);
    shmem_set_audio_buffer_fullness(40);
    // A negative value checks that the field is stored and printed as signed.
    shmem_set_audio_buffer_caching(-3);
    shmem_set_ltcin_tc("10:00:00:00");
    shmem_set_ltcin_status(1);
    shmem_set_ltcin_phase(2);
    // Two gains against one loss keep the two sync counters apart in the output.
    shmem_inc_sync_gain_counter();
    shmem_inc_sync_gain_counter();
    shmem_inc_sync_lost_counter();
    shmem_set_last_sync_gain_date();
    shmem_set_last_sync_lost_date();
  }

  // Builds the text the tool should print for one tag after Fill. The order is the tool's, not
  // that of the setters: video_skhead comes last although Fill sets it third. A tag that matches
  // no branch yields the sync text, so a misspelt tag here is not reported. That branch reads the
  // dates from the live segment, so it needs Fill to have run.
  std::string Group(const std::string& tag) const {
    if (tag == "ident") {
      return "--ident--\n"
             "\tsoftware_version:\tSW-0123456789abcdef0123456789ABC\n"
             "\tfirmware_version:\tfw 2.1\n"
             "\tproduct_name:\t\tHalyard Plus\n"
             "\tserial_number:\t\tSN000123\n"
             "\tcopyright:\t\t(c) VarnholtLabs\n";
    }
    if (tag == "video") {
      return "--video--\n\tvideo_skip:\t1\n\tvideo_repeat:\t2\n\tvideo_overflow:\t4\n"
             "\tvideo_underflow:\t5\n\tvideo_skhead:\t3\n";
    }
    if (tag == "audio") {
      return "--audio--\n\taudio_skip:\t6\n\taudio_repeat:\t7\n\taudio_overflow:\t9\n"
             "\taudio_underflow:\t10\n\taudio_errors:\t8\n";
    }
    if (tag == "stats") {
      return "--stats--\n\taudio_caching:\t-3\n\taudio_fullness:\t40 %\n"
             "\tvideo_caching:\t1\n\tvideo_fullness:\t55 %\n";
    }
    // The dates are the setters' own clock texts.
    return "--sync--\n\tsync_gain:\t2\n\tlast_gain:\t" +
           std::string(shm_odetic_stats->last_sync_gain_date) + "\n\tsync_lost:\t1\n\tlast_lost:\t" +
           std::string(shm_odetic_stats->last_sync_lost_date) + "\n";
  }

  std::string All() const {
    return Group("ident") + Group("video") + Group("audio") + Group("stats") + Group("sync");
  }

  // Being a member, the root exists before SetUp and outlives TearDown, so its path stays valid
  // for the whole test.
  ScratchRoot root_;
};

TEST_F(ShmstatTest, DumpsTheGroupsItsTagsName) {
  Fill();
  const std::string unknown_foo = "Error: unknown tag 'foo' - try tag 'all'\n";
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  // The table is built after Fill because All() copies the dates out of the segment. The rows pin
  // these rules: tags match in any letter case, groups come out in argument order, and "all" ends
  // the run, so video, all, audio gives video and then the full dump with no second audio. An
  // unknown tag is reported on standard output and the tags after it are still handled.
  const Case cases[] = {
      {{}, All()},
      {{"all"}, All()},
      {{"ALL", "video"}, All()},
      {{"ident"}, Group("ident")},
      {{"video"}, Group("video")},
      {{"audio"}, Group("audio")},
      {{"stats"}, Group("stats")},
      {{"sync"}, Group("sync")},
      {{"VIDEO", "sync"}, Group("video") + Group("sync")},
      {{"video", "all", "audio"}, Group("video") + All()},
      {{"foo"}, unknown_foo},
      {{"Ident", "foo", "StAtS"}, Group("ident") + unknown_foo + Group("stats")},
      {{""}, "Error: unknown tag '' - try tag 'all'\n"},
  };
  for (const Case& c : cases) {
    std::string label;
    // The brackets tell an empty argument, shown as [], from no argument at all, shown as nothing.
    for (const std::string& a : c.args) label += "[" + a + "]";
    SCOPED_TRACE(label);
    test::RunResult r = RunTool("shmstat", c.args, root_.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(ShmstatTest, DatesAreCalendarTextWithoutLineFeed) {
  shmem_set_last_sync_gain_date();
  const char* text = shm_odetic_stats->last_sync_gain_date;
  // The usual ctime text has 24 characters and then a line feed, so 24 means the line feed alone
  // was cut off.
  EXPECT_EQ(std::strlen(text), 24u) << text;
  EXPECT_EQ(std::strchr(text, '\n'), nullptr);
}

// The field is 16 bytes wide. Of the 26 letters A to P stay, with no room for a terminator, which
// is why the strings are built with an explicit length. The shorter second text must also zero the
// 14 bytes behind it, or the old tail "CDEFGHIJKLMNOP" would follow "xy".
TEST_F(ShmstatTest, TextSettersTruncateAndPad) {
  shmem_set_product_name("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(std::string(shm_odetic_stats->product_name, 16), "ABCDEFGHIJKLMNOP");
  shmem_set_product_name("xy");
  EXPECT_EQ(std::string(shm_odetic_stats->product_name, 16), std::string("xy") + std::string(14, '\0'));
  // The field after the product name is untouched by its setter.
  EXPECT_EQ(shm_odetic_stats->uuid[0], 0);
}

TEST_F(ShmstatTest, InitOnExistingSegmentClearsAllButTheIdentifier) {
  Fill();
  const int id = shm_odetic_stats->shmid;
  // Size 0 and no flags make shmget look up an existing segment without creating one, so this
  // proves that the key leads to the segment in use.
  ASSERT_EQ(shmget(shmem_ipc_key(kShmemName), 0, 0), id);
  // A second writer attaches the same segment and clears it.
  ASSERT_EQ(shmem_init(), 0);
  EXPECT_EQ(shm_odetic_stats->shmid, id);
  const auto* bytes = reinterpret_cast<const unsigned char*>(shm_odetic_stats);
  // The loop starts behind the four bytes of shmid and checks every byte up to the end of the
  // struct, so a field added later is covered as well.
  for (std::size_t i = 4; i < sizeof(shmem_stats); ++i) ASSERT_EQ(bytes[i], 0) << "offset " << i;
}

TEST_F(ShmstatTest, SegmentIsWritableByItsOwnerOnly) {
  shmid_ds ds{};
  ASSERT_EQ(shmctl(shm_odetic_stats->shmid, IPC_STAT, &ds), 0);
  // The mask drops the status bits that Linux keeps in the same mode word. 0644 lets the owner
  // write and everyone else just read.
  EXPECT_EQ(ds.shm_perm.mode & 0777, 0644u);
  EXPECT_EQ(ds.shm_segsz, kShmemSegmentSize);
}

// A fresh root has a key of its own with no segment behind it. The tool's own message goes to
// standard output and the system error to standard error, yet the status stays 0, so a caller has
// to look at the text.
TEST(ShmstatMissing, NoSegmentPrintsBothErrorLines) {
  ScratchRoot root;
  test::RunResult r = RunTool("shmstat", {"all"}, root.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Error: failed to find statistic data\n");
  EXPECT_EQ(r.err, "shmget: No such file or directory\n");
}

// The stand-in playout service publishes the segment while it serves, and
// removes it when it is stopped.
TEST(ShmstatWithPlayout, ShowsWhatThePlayoutStandInPublishes) {
  ScratchRoot root;
  pid_t pid = fork();
  if (pid == 0) {
    // Set in the child, the variable reaches the new program while the test's own environment
    // stays as it was.
    setenv("HALYARD_ROOT", root.path().c_str(), 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(HALYARD_BIN_DIR "/playoutsim", "playoutsim", "--stats", "--udp-port", "0", "--tcp-port", "0",
          static_cast<char*>(nullptr));
    // Reached just when execl fails. _exit leaves without running the exit handlers or flushing
    // the buffers copied from the test process.
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  test::RunResult r;
  // The publisher needs time to create the segment, so the tool is run again until its output
  // starts with the ident group. The pauses add up to at most 500 times 20 ms, or 10 seconds. If
  // that runs out, the checks below fail on the last output.
  for (int i = 0; i < 500; ++i) {
    r = RunTool("shmstat", {"ident", "stats"}, root.path());
    if (r.out.rfind("--ident--", 0) == 0) break;
    usleep(20000);
  }
  EXPECT_EQ(r.out.substr(0, r.out.find("\tfirmware")), "--ident--\n\tsoftware_version:\tplayoutsim " +
                                                          std::string(HALYARD_VERSION_STRING) + "\n");
  EXPECT_NE(r.out.find("\tvideo_fullness:\t50 %\n"), std::string::npos) << r.out;
  kill(pid, SIGTERM);
  int status = 0;
  // Waiting for the exit before the last tool run makes sure the segment's removal is over. Status
  // 0 also shows that SIGTERM was handled, since its default action would end the process by
  // signal and WIFEXITED would be false.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  r = RunTool("shmstat", {}, root.path());
  EXPECT_EQ(r.out, "Error: failed to find statistic data\n");
}

TEST(ShmstatKey, KeyIsTheNameHeadUnlessARootRemapsIt) {
  unsetenv("HALYARD_ROOT");
  // The key is made of the first four characters, the first one in the highest byte: '/' 2F, 's'
  // 73, 't' 74, 'a' 61. Names that share these four characters therefore share a key when no root
  // is set.
  EXPECT_EQ(shmem_ipc_key("/stats"), static_cast<key_t>(0x2F737461));
  ScratchRoot a, b;
  setenv("HALYARD_ROOT", a.path().c_str(), 1);
  key_t ka = shmem_ipc_key("/stats");
  setenv("HALYARD_ROOT", b.path().c_str(), 1);
  key_t kb = shmem_ipc_key("/stats");
  unsetenv("HALYARD_ROOT");
  // Different roots must give different keys, or tests running side by side would write into one
  // segment.
  EXPECT_NE(ka, kb);
  EXPECT_NE(ka, static_cast<key_t>(0x2F737461));
}

TEST(ShmemPosix, AttachSharesDetachUnlinks) {
  ScratchRoot root;
  setenv("HALYARD_ROOT", root.path().c_str(), 1);
  const std::string host_name = shmem_posix_name("/stats");
  EXPECT_NE(host_name, "/stats");
  EXPECT_EQ(host_name.rfind("/stats.", 0), 0u);

  // The writer creates and empties the object, and the reader below maps it a second time. Text
  // written through one pointer and read through the other shows that both map the same memory.
  auto* w = static_cast<shmem_stats*>(
      shmem_posix_attach_shmem("/stats", kShmemSegmentSize, O_RDWR | O_CREAT | O_TRUNC));
  ASSERT_NE(w, nullptr);
  std::strcpy(w->product_name, "posix");
  auto* r = static_cast<const shmem_stats*>(
      shmem_posix_attach_shmem("/stats", kShmemSegmentSize, O_RDONLY));
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->product_name, "posix");
  // The reader drops just its own mapping. The detach call would also remove the name, which the
  // writer does further down.
  munmap(const_cast<shmem_stats*>(r), kShmemSegmentSize);

  EXPECT_EQ(shmem_posix_detach_shmem(w, "/stats", kShmemSegmentSize), 0);
  testing::internal::CaptureStderr();
  // Without O_CREAT the open fails once the name is gone. The call then returns null and writes
  // the system error to standard error, which is captured here.
  EXPECT_EQ(shmem_posix_attach_shmem("/stats", kShmemSegmentSize, O_RDONLY), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "shm_open: No such file or directory\n");
  unsetenv("HALYARD_ROOT");
}

}  // namespace
}  // namespace halyard
