// The appliance's file system on a fresh root, as an appliance leaves the
// factory: the boot disk with its default boot environment, the daemons'
// and tools' folders, and the transfer daemon's password file, empty (no
// account until one is added). Only what is missing is made. It is the
// appliance's disk, not the board's: unload leaves it, so the accounts and
// boot settings a user made survive a reload of the drivers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/hostroot.h"

namespace halyard::board {

namespace {

constexpr const char* kFolders[] = {
    "/data",                     // the transfer daemon's root for users; media files
    "/data/data",                // "/data" as a user's session sees it (free space)
    "/data/settings",            // the player's settings menu
    "/dev",                      // the boot disk, the board
    "/etc/varnholt/.recstored",  // the record store's databases
    "/udma/settings",            // the player's settings files
    "/udma/streams",             // the player's stream files
    "/varnholt/data",            // "/data" as the admin's session sees it
    "/varnholt/etc/0",           // the projector configuration
    "/varnholt/log",             // the daemons' logs
};

// The boot disk: the boot loader's environment block is the 5,120 bytes
// at byte 512; 13 header bytes, then "set" lines ended by a zero byte.
constexpr off_t kEnvironmentOffset = 512;
constexpr std::size_t kEnvironmentSize = 5120;
constexpr std::size_t kEnvironmentHeader = 13;
constexpr const char* kDefaultEnvironment =
    "set bootimage vmlinux.bin\n"
    "set bootdev hda1\n"
    "set bootargs console=ttyS0,115200 root=/dev/hda2\n"
    "set serverip \"192.168.1.1\"\n"
    "set localip \"192.168.1.100\"\n"
    "set gatewayip \"192.168.1.1\"\n"
    "set netmask \"255.255.255.0\"\n"
    "set auto 1\n"
    "set timeout 3\n";

// Writes `bytes` at `offset` into a new file of `length` bytes at the fixed
// path; an existing one is kept.
int CreateFile(const char* fixed_path, mode_t mode, const void* bytes, std::size_t size, off_t offset,
               off_t length) {
  const std::string path = HostPath(fixed_path);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return errno == EEXIST ? 0 : -1;
  bool ok = ::ftruncate(fd, length) == 0 &&
            (size == 0 || ::pwrite(fd, bytes, size, offset) == static_cast<ssize_t>(size));
  int err = errno;
  ::close(fd);
  if (ok) return 0;
  ::unlink(path.c_str());
  errno = err;
  return -1;
}

}  // namespace

int LayOutRoot() {
  if (HostRoot().empty()) return 0;  // the appliance's own file system
  for (const char* folder : kFolders) {
    if (int err = MakeLastingDirectories(folder)) return Fail(err);
  }
  if (CreateFile("/varnholt/etc/passwd", 0600, nullptr, 0, 0, 0) != 0) return -1;
  char block[kEnvironmentSize] = {};
  std::memcpy(block + kEnvironmentHeader, kDefaultEnvironment, std::strlen(kDefaultEnvironment));
  return CreateFile("/dev/hda", 0644, block, sizeof block, kEnvironmentOffset,
                    kEnvironmentOffset + static_cast<off_t>(kEnvironmentSize));
}

}  // namespace halyard::board
