// vrnbootconf: shows the boot environment and changes its network settings.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "bootenv.h"
#include "halyard/hostroot.h"

namespace {

using namespace halyard::bootenv;

// The raw block as read, and its parsed form.
std::uint8_t bootconf_array[kBlockSize];
// Filled by ReadEnvironment, changed through SetEntry and turned back into bytes by
// WriteEnvironment; writing without reading first would build from an empty record.
Erecord record;

constexpr const char* kShown[] = {"bootimage", "bootdev", "bootargs", "serverip", "localip",
                                  "gatewayip", "netmask", "auto", "timeout"};

[[noreturn]] void SystemError(const char* what) {
  std::perror(what);
  std::exit(1);
}

std::string NodePath() {
  std::string path = halyard::HostPath(kDeviceNode);
  struct stat st;
  // Checked ahead of open so that a missing node gets its own message instead of a perror line.
  if (stat(path.c_str(), &st) != 0) {
    // The node by its system name, under whatever root it was looked for.
    std::fprintf(stderr, "ERROR: The device node %s does not exist\n", kDeviceNode);
    std::exit(1);
  }
  return path;
}

void ReadEnvironment() {
  std::string path = NodePath();
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) SystemError("open of hda");
  // lseek returns the offset it reached, so the one comparison covers both -1 and a wrong
  // position.
  if (lseek(fd, kBlockOffset, SEEK_SET) != kBlockOffset) SystemError("Cannot stat device");
  ssize_t n = read(fd, bootconf_array, kBlockSize);
  if (n != static_cast<ssize_t>(kBlockSize)) {
    if (n >= 0) errno = EIO;  // a short disk, not a failed call
    SystemError("Error reading device");
  }
  close(fd);
  // Build keeps the bytes behind the text, so a later write also puts this zero on the disk.
  bootconf_array[kBlockSize - 1] = 0;
  record = Parse(bootconf_array);
}

void WriteEnvironment() {
  std::string path = NodePath();
  std::string detail;
  // Runs before the device is opened for writing: a refusal exits with the disk as it was.
  BuildError error = Build(record, bootconf_array, &detail);
  if (error != BuildError::kNone) {
    std::fputs(Describe(error, detail).c_str(), stderr);
    std::exit(1);
  }
  int fd = open(path.c_str(), O_RDWR);
  if (fd < 0) SystemError("open of hda");
  // One request for the whole block, at its offset.
  ssize_t n = pwrite(fd, bootconf_array, kBlockSize, kBlockOffset);
  if (n != static_cast<ssize_t>(kBlockSize)) {
    if (n >= 0) errno = EIO;
    SystemError("Error reading device");
  }
  // close can report a write error that pwrite did not, so here its result counts, unlike after
  // reading.
  if (close(fd) != 0) SystemError("Error reading device");
}

void SetEntry(const char* name, const std::string& text) {
  try {
    Set(record, name, text);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Allocation Error\n");
    std::exit(1);
  }
}

void Show() {
  ReadEnvironment();
  for (const char* name : kShown) {
    // A name the block lacks still gets its line, with nothing after the colon.
    const std::string* value = Find(record, name);
    std::printf("%s:%s\n", name, value != nullptr ? value->c_str() : "");
  }
}

int UpdateNetwork(const char* operand) {
  std::string text(operand);
  std::size_t slash = text.find('/');
  std::uint8_t address[4], mask[4];
  if (slash == std::string::npos || !ParseAddress(std::string_view(text).substr(0, slash), address)) {
    std::printf("Invalid ip entry: %s\n", operand);
    return 1;
  }
  if (!ParseAddress(std::string_view(text).substr(slash + 1), mask) || !ValidNetmask(mask)) {
    std::printf("Invalid netmask entry: %s\n", operand);
    return 1;
  }
  // The disk is first touched here, once both halves are valid; the two entries then go out in a
  // single write.
  ReadEnvironment();
  SetEntry("localip", FormatAddress(address));
  SetEntry("netmask", FormatAddress(mask));
  WriteEnvironment();
  return 0;
}

int UpdateGateway(const char* operand) {
  std::uint8_t address[4];
  if (!ParseAddress(operand, address)) {
    std::printf("Invalid gateway entry: %s\n", operand);
    return 1;
  }
  ReadEnvironment();
  SetEntry("gatewayip", FormatAddress(address));
  WriteEnvironment();
  return 0;
}

int Run(int argc, char** argv) {
  if (argc == 1) {
    Show();
    return 0;
  }
  // One option per run: giving both makes argc 5 and ends at the usage line.
  if (argc == 3 && std::strcmp(argv[1], "--update-network") == 0) return UpdateNetwork(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--update-gateway") == 0) return UpdateGateway(argv[2]);
  std::printf("Usage: vrnbootconf.out  [--update-network A.B.C.D/a.b.c.d] [--update-gateway A.B.C.D]\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Catches allocation failures outside SetEntry's own handler, such as those of the strings
    // built from the operand.
    std::fprintf(stderr, "Allocation error\n");
    return 1;
  }
}
