/*
 * Builds the surroundings a fuzz target runs in and cuts its input into pieces. Root() is the
 * base: board loading, write confinement and file writing call it first, and its first call also
 * registers the clean-up. BringUpLibrary() goes through LoadBoard(), and flags set only after
 * success make repeated calls return at once. A failed Check ends the process, so callers get no
 * error to handle.
 */
#include "support.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "QVRegionPool.h"
#include "halyard/board/board.h"
#include "halyard/hostroot.h"
#include "sysinit.h"

namespace halyard::fuzz {

namespace {

std::string root;
bool boardLoaded = false;
bool libraryUp = false;

// The library is left as a program leaves it at exit; the board and the
// root go.
void CleanUp() {
  // The board is unloaded while its root still exists; the directory goes last.
  if (boardLoaded) board::Unload();
  // Size 0 without IPC_CREAT only looks up an existing segment, so none is made just to be
  // removed.
  int id = ::shmget(HostIpcKey(QVREGION_SHM_KEY), 0, 0);
  if (id >= 0) ::shmctl(id, IPC_RMID, nullptr);
  // With an error_code a failed removal does not throw, which in an exit handler would end in
  // std::terminate.
  std::error_code ec;
  if (!root.empty()) std::filesystem::remove_all(root, ec);
}

// Write rights beneath `dir` in the ruleset.
void AllowWrites(int ruleset, const char* dir, std::uint64_t rights) {
  int fd = ::open(dir, O_PATH | O_CLOEXEC);
  // A directory that cannot be opened gets no rule, so writes beneath it stay denied.
  if (fd < 0) return;
  landlock_path_beneath_attr rule{rights, fd};
  ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
  ::close(fd);
}

}  // namespace

const std::string& Root() {
  if (!root.empty()) return root;
  // /dev/shm when there is one: the targets write a file per input.
  const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string templ = std::string(base) + "/halyard-fuzz.XXXXXX";
  // mkdtemp fills in the X's in place, so it needs a writable, terminated copy.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  root = buf.data();
  ::setenv("HALYARD_ROOT", root.c_str(), 1);
  ::setenv("HALYARD_NO_RT", "1", 1);
  std::atexit(CleanUp);
  return root;
}

void LoadBoard() {
  if (boardLoaded) return;
  // Called for its side effect: HALYARD_ROOT is set before the board loads.
  Root();
  if (board::Load() != 0) {
    std::perror("board load");
    std::abort();
  }
  boardLoaded = true;
}

void BringUpLibrary() {
  if (libraryUp) return;
  LoadBoard();
  Ravelin_Init();
  Check(QVSys_Inited == 1, "the library came up");
  libraryUp = true;
}

void QuietStdout() {
  std::fflush(stdout);
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::perror("freopen");
}

void ConfineWrites() {
  Root();
  const std::uint64_t writes = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                               LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                               LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                               LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                               LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
  landlock_ruleset_attr attr{};
  // Rights named here are denied wherever no rule grants them; read rights are not named, so they
  // are unaffected.
  attr.handled_access_fs = writes;
  int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
  // Without Landlock the target must not run: its parsers would act on the
  // host's own files.
  Check(ruleset >= 0, "Landlock confines the target's writes");
  AllowWrites(ruleset, root.c_str(), writes);
  AllowWrites(ruleset, ".", writes);
  AllowWrites(ruleset, "/dev", writes);
  // The kernel refuses the restriction below to an unprivileged process unless this is set first.
  Check(::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0, "no new privileges");
  Check(::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0, "Landlock restricts the process");
  ::close(ruleset);
}

std::string WriteRootFile(const std::string& fixedPath, const std::uint8_t* data, std::size_t size) {
  std::string path = Root() + fixedPath;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // Opening with "wb" truncates, so a shorter input leaves no tail of the previous one.
  FILE* f = std::fopen(path.c_str(), "wb");
  Check(f != nullptr, "the input's file can be written");
  if (size != 0) Check(std::fwrite(data, 1, size, f) == size, "the input's file is written whole");
  std::fclose(f);
  return path;
}

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  // abort skips the atexit handlers, so CleanUp does not run and the scratch root stays behind.
  std::abort();
}

Bytes Input::Take(std::size_t n) {
  // Comparing with what is left cannot wrap for a huge n, as pos_ + n could. With 8 of 10 bytes
  // read, n = 5 becomes 2.
  if (n > size_ - pos_) n = size_ - pos_;
  Bytes out(data_ + pos_, data_ + pos_ + n);
  pos_ += n;
  return out;
}

Bytes TakeSection(Input& in) {
  if (in.Left() < 3) return {};
  const std::uint8_t* h = in.Here();
  // The length has 12 bits, so a section is at most 4,098 bytes. With h[1] = 0xB0 and h[2] = 0x0D
  // it is 3 + 13 = 16; if 10 bytes are left, the last 6 stay zero.
  std::size_t length = 3 + ((static_cast<std::size_t>(h[1] & 0x0F) << 8) | h[2]);
  Bytes taken = in.Take(length);
  Bytes s(length, 0);  // exactly the section's bytes
  std::copy(taken.begin(), taken.end(), s.begin());
  return s;
}

}  // namespace halyard::fuzz
