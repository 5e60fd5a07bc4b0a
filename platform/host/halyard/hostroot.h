// The one place where fixed system paths and System V keys meet the host.
//
// On the appliance every fixed path ("/dev/QVOsal", "/udma/streams/",
// "/varnholt/log/...") is used as it stands. On a host the environment
// variable HALYARD_ROOT names a directory that stands in for "/", so tests
// and the demo never touch the host's own /dev, /etc or /data.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace halyard {

// The directory HALYARD_ROOT names, as its absolute, canonical path without
// a trailing slash (one directory spelled two ways, through a symbolic link
// or with "//", is one root); "" when HALYARD_ROOT is unset, empty or names
// "/". A relative root is resolved once, from the working directory when it is
// first seen (before main() for a program started with it): changing
// directory later does not move it. The variable is read on every call, so
// a test may change it.
std::string HostRoot();

// The host path of a fixed absolute path: HostRoot() + path. A relative path
// is returned unchanged (it names something the user chose, not a fixed path).
std::string HostPath(std::string_view path);

// C-style variant for code that works in fixed buffers. Writes the host path
// of `path` into out[size]; returns false (and writes "") when it does not fit.
bool HostPathBuf(char* out, std::size_t size, const char* path);

// The System V key to use for a fixed key of the system. Unchanged when no
// root is set. With a root, the key is derived deterministically from the
// root's canonical path (HostRoot()) and the fixed key:
//   k = FNV-1a-32(root + "#" + decimal(key)) & 0x7fffffff, and 1 when that is 0,
// so two roots never share a segment or queue by accident and the same root
// always finds its own again. IPC_PRIVATE (0) is never remapped.
key_t HostIpcKey(key_t key);

}  // namespace halyard
