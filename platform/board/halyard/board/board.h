// The device seam: the only way the library reaches the chip's drivers.
//
// On the appliance these are the system calls on the driver nodes. On the
// host they are served by the simulated board in $HALYARD_ROOT/dev/. Paths
// are the system's fixed paths ("/dev/QVOsal", "/dev/rtf3"): the seam puts
// the host root in front. Every call fails the way a system call fails:
// -1 (MAP_FAILED for Map) with errno set.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace halyard::board {

// Opens a driver node or an rtf FIFO node. A node of a board that is not
// loaded fails with ENOENT, like a missing driver. FIFO nodes are opened
// read-write whatever `flags` asks (O_NONBLOCK is kept), so a reader blocks
// on an empty FIFO instead of seeing end of file, as on the board.
int Open(const char* path, int flags);

// Issues the numbered request (group << 16) + index with the address of its
// argument block. Returns what the driver returns (>= 0), or -1 and errno:
// ENODEV when the board was unloaded, ENOTTY for a request the node does not
// serve, EBADF for a descriptor that is not a driver node, or the errno of
// an injected fault.
int Request(int fd, unsigned long request, void* block);

// Maps a driver node (addr may be a fixed address with MAP_FIXED_NOREPLACE).
void* Map(void* addr, std::size_t length, int prot, int flags, int fd, off_t offset);
int Unmap(void* addr, std::size_t length);

ssize_t Read(int fd, void* buf, std::size_t count);
ssize_t Write(int fd, const void* buf, std::size_t count);
int Close(int fd);

// --- Loading the board (qvboard and the test fixture) -------------------

// Creates the board under $HALYARD_ROOT/dev/: the state file, every
// registered node, the rtf FIFOs; then runs every driver's load hook.
// 0, or -1 with errno (EEXIST when a board is already loaded).
int Load();
// Lays out the appliance's file system under $HALYARD_ROOT where it is
// missing: the boot disk "/dev/hda" with the default boot environment, the
// folders of the daemons, tools and player (/data, /udma/..., /varnholt/...,
// /etc/varnholt/.recstored) and an empty "/varnholt/etc/passwd". Load does
// it; Unload leaves it (it is the appliance's disk, not the board's).
// Nothing without a root. 0, or -1 with errno.
int LayOutRoot();
// Runs every driver's unload hook and removes what Load created.
// 0, or -1 with errno (ENOENT when no board is loaded).
int Unload();
bool IsLoaded();
// Counts the boards this process has attached to: it changes when the board
// under the root was unloaded and another loaded (seen at IsLoaded or at
// the open of a node), so a process can drop what it kept of the old one.
std::uint32_t BoardGeneration();
// The human-readable status (what `qvboard status` prints).
std::string Status();

// The host directory of the board: $HALYARD_ROOT/dev.
std::string BoardDir();

// Number of rtf FIFO nodes; ids 1 .. kFifoCount-1 are handed out (0 is none).
inline constexpr int kFifoCount = 64;

// --- Fault injection ------------------------------------------------------

// The next `count` calls of `request` on `node` (a fixed path such as
// "/dev/QVOsal", or nullptr/"" for every node) fail with `err`.
// `request` may also be kFaultOpen or kFaultMap to fail an open or a map of
// the node. Faults live in the board state: they hit every process.
inline constexpr std::uint32_t kFaultOpen = 0xFFFFFFF0u;
inline constexpr std::uint32_t kFaultMap = 0xFFFFFFF1u;
// As `err`: the calling process stops itself (SIGSTOP) at the request,
// which it then issues as usual once continued; a test kills a process at
// exactly that point.
inline constexpr int kFaultStop = 0x10000;
int InjectFault(const char* node, std::uint32_t request, int err, std::uint32_t count = 1);
void ClearFaults();

}  // namespace halyard::board
