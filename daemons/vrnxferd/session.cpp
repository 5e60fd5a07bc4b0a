#include "session.h"

#include <arpa/inet.h>
#include <crypt.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "app.h"
#include "auth.h"
#include "buffer.h"
#include "crc32.h"
#include "daemonize.h"
#include "halyard/bigendian.h"
#include "halyard/hostroot.h"
#include "output.h"
#include "protocol.h"
#include "socket.h"
#include "upload.h"

using halyard::GetBE32;
using halyard::GetBE64;
using halyard::PutBE32;
using halyard::PutBE64;

namespace {

// Every body read goes through these two: an exact read of a whole body, or
// one receive of a single 64-bit value.
bool ReadExact(XferSession* s, void* buf, std::uint64_t len) {
  return socketReadn(s->socket, buf, len, sessionTimeout(s)) == static_cast<ssize_t>(len);
}

bool ReadValue64(XferSession* s, std::uint64_t* value) {
  unsigned char raw[8];
  if (socketRead(s->socket, raw, sizeof raw, sessionTimeout(s)) != static_cast<ssize_t>(sizeof raw)) return false;
  *value = GetBE64(raw);
  return true;
}

// A header (status 0, reserved 0, data length) and the data, in one send.
int SendAnswer(XferSession* s, const unsigned char* data, std::size_t len) {
  unsigned char out[kHeaderSize + 16] = {};
  if (len > sizeof out - kHeaderSize) return kXferSystemError;
  PutBE64(out + 8, len);
  std::memcpy(out + kHeaderSize, data, len);
  std::size_t total = kHeaderSize + len;
  return socketWrite(s->socket, out, total, sessionTimeout(s)) == static_cast<ssize_t>(total) ? kXferOk
                                                                                             : kXferSendFailed;
}

int SendTwoWords(XferSession* s, std::uint32_t a, std::uint32_t b) {
  unsigned char data[8];
  PutBE32(data, a);
  PutBE32(data + 4, b);
  return SendAnswer(s, data, sizeof data);
}

// A path field ends at its first NUL or at the end of its bytes.
std::size_t FieldLength(const char* p, std::size_t max) { return strnlen(p, max); }

// The admin's root holds the password file. Whatever a session writes or
// renames there, the file stays unreadable for group and others.
void ProtectPasswordFile(const XferSession* s) {
  if (std::strcmp(s->user, kXferAdminName) != 0) return;
  std::string root = kXferAdminRoot;
  std::string file = kXferPasswordFile;
  if (file.compare(0, root.size() + 1, root + "/") != 0) return;
  std::string inside = file.substr(root.size());
  struct stat st;
  if (stat(inside.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if ((st.st_mode & 077) != 0) (void)chmod(inside.c_str(), st.st_mode & 0700);
}

// ---- login -------------------------------------------------------------

int Login(XferSession* s) {
  unsigned char block[kLoginBlockSize];
  if (!ReadExact(s, block, sizeof block)) return kXferReceiveFailed;

  // Fixed-width fields are copied out with their width and terminated.
  char user[kLoginUserSize + 1] = {};
  char secret[kLoginSecretSize + 1] = {};
  std::memcpy(user, block + kLoginUserOffset, kLoginUserSize);
  std::memcpy(secret, block + kLoginSecretOffset, kLoginSecretSize);
  std::uint32_t mode = GetBE32(block + kLoginModeOffset);

  const char* hash = nullptr;
  if (mode == kLoginClearText) {
    char salt[3] = {user[0], user[0] != '\0' ? user[1] : '\0', '\0'};
    hash = crypt(secret, salt);
    // libcrypt reports a bad salt with a token starting with '*'.
    if (hash == nullptr || hash[0] == '*') hash = nullptr;
    if (hash == nullptr) {
      explicit_bzero(secret, sizeof secret);
      explicit_bzero(block, sizeof block);
      return kXferBadParameters;
    }
  } else if (mode == kLoginHash) {
    hash = secret;
  } else {
    return kXferBadParameters;
  }
  int match = authCmp(user, hash);
  explicit_bzero(secret, sizeof secret);
  explicit_bzero(block, sizeof block);
  if (match != 0) return kXferLoginRefused;

  bool admin = std::strcmp(user, kXferAdminName) == 0;
  const char* fixedRoot = admin ? kXferAdminRoot : kXferUserRoot;
  std::string root = halyard::HostPath(fixedRoot);
  if (chdir(root.c_str()) != 0 || chroot(root.c_str()) != 0) {
    outputWrite(0, "vrnCmdAuth: Failed to chroot() in %s\n", fixedRoot);
    return kXferSystemError;
  }
  outputWrite(0, "CmdAuth: OK.\n");
  std::memcpy(s->user, user, sizeof s->user - 1);
  s->user[sizeof s->user - 1] = '\0';
  s->authenticated = 1;
  return kXferOk;
}

// ---- commands ----------------------------------------------------------

int CmdVersion(XferSession* s, std::uint64_t) {
  return SendTwoWords(s, kVersionWords[0], kVersionWords[1]);
}

int MapOpenFlags(std::uint32_t flags) {
  int f = O_RDONLY;
  if (flags & kOpenReadWrite) {
    f = O_RDWR;
  } else if (flags & kOpenWriteOnly) {
    f = O_WRONLY;
  }
  if (flags & kOpenCreate) f |= O_CREAT;
  if (flags & kOpenTruncate) f |= O_TRUNC;
  if (flags & kOpenAppend) f |= O_APPEND;
  return f | O_DIRECT | O_LARGEFILE;
}

int CmdFileOpen(XferSession* s, std::uint64_t len) {
  if (len < kOpenBodyMin || len > kOpenBodyMax) return kXferBadParameters;
  unsigned char body[kOpenBodyMax + 1] = {};
  if (!ReadExact(s, body, len)) return kXferReceiveFailed;
  std::uint32_t flags = GetBE32(body);
  std::uint32_t mode = GetBE32(body + 4);
  const char* path = reinterpret_cast<const char*>(body + 8);
  std::size_t n = FieldLength(path, len - 8);
  std::memset(s->path, 0, sizeof s->path);
  std::memcpy(s->path, path, n);
  outputWrite(0, "CmdFileOpen: %s (flags: 0x%X, mode: %o)\n", outputEscaped(s->path).c_str(), flags, mode);
  if (s->file != -1) {
    close(s->file);
    s->file = -1;
  }
  int oflags = MapOpenFlags(flags);
  // Only permission bits: a client never creates set-id or sticky files.
  s->file = open(s->path, oflags, static_cast<mode_t>(mode & 0777));
  if (s->file < 0) {
    s->file = -1;
    return kXferSystemError;
  }
  if ((oflags & O_ACCMODE) != O_RDONLY || (oflags & O_CREAT) != 0) ProtectPasswordFile(s);
  return kXferOk;
}

// ---- upload ------------------------------------------------------------

int CmdFilePut(XferSession* s, std::uint64_t len) {
  if (s->file == -1) return kXferBadParameters;
  // The length counts the offset too; less than that cannot be an upload.
  if (len < 8) return kXferBadParameters;
  std::uint64_t offset = 0;
  if (!ReadValue64(s, &offset)) return kXferReceiveFailed;
  if ((offset & kPutOffsetMask) != 0) return kXferUnalignedOffset;

  outputWrite(0, "CmdFilePut: Seek at offset: %lld\n", static_cast<long long>(offset));
  time_t now = std::time(nullptr);
  // _ctime and inet_ntoa share static buffers: copy one before the other.
  std::string when = _ctime(&now);
  // Names come from the client: escaped, they cannot start a log line of their own.
  outputWrite(1, "%s %s CmdFilePut %s %s\n", when.c_str(), inet_ntoa(s->peer), outputEscaped(s->path).c_str(),
              outputEscaped(s->user).c_str());

  if (offset > static_cast<std::uint64_t>(INT64_MAX) ||
      lseek(s->file, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return kXferSeekFailed;
  }
  return uploadReceive(s, offset, len);
}

// ---- queries -----------------------------------------------------------

int CmdFileStat(XferSession* s, std::uint64_t len) {
  if (len != 0 || s->file == -1) return kXferBadParameters;
  struct stat st;
  if (fstat(s->file, &st) != 0) return kXferSystemError;
  unsigned char data[16] = {};
  PutBE64(data, static_cast<std::uint64_t>(st.st_size));
  PutBE32(data + 8, static_cast<std::uint32_t>(st.st_mtime));
  return SendAnswer(s, data, sizeof data);
}

int CmdDiskSpace(XferSession* s, std::uint64_t len) {
  if (len != 0) return kXferBadParameters;
  struct statfs fs;
  if (statfs("/data", &fs) != 0) return kXferSystemError;
  unsigned char data[16];
  auto bsize = static_cast<std::uint64_t>(fs.f_bsize);
  PutBE64(data, bsize * static_cast<std::uint64_t>(fs.f_blocks));
  PutBE64(data + 8, bsize * static_cast<std::uint64_t>(fs.f_bavail));
  return SendAnswer(s, data, sizeof data);
}

int CmdFileCrc(XferSession* s, std::uint64_t len) {
  if (s->file == -1 || len != kCrcBodySize) return kXferBadParameters;
  std::uint64_t offset = 0, count = 0;
  if (!ReadValue64(s, &offset) || !ReadValue64(s, &count)) return kXferReceiveFailed;
  auto pos = static_cast<off_t>(offset + count - kCrcWindow);
  if (lseek(s->file, pos, SEEK_SET) < 0) return kXferSeekFailed;

  // The file is open with direct I/O: read whole aligned blocks into an
  // aligned buffer and hash only the window's bytes that really arrived.
  constexpr std::size_t kAlign = kTransferBufferAlign;
  alignas(kAlign) static unsigned char buf[kCrcWindow + 2 * kAlign];
  off_t start = pos & ~static_cast<off_t>(kAlign - 1);
  auto skip = static_cast<std::size_t>(pos - start);
  std::size_t need = (skip + kCrcWindow + kAlign - 1) & ~(kAlign - 1);
  std::size_t got = 0;
  while (got < need) {
    ssize_t n = pread(s->file, buf + got, need - got, start + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kXferSystemError;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    if (got % kAlign != 0) break;  // a short block is the end of the file
  }
  std::size_t bytes = got > skip ? std::min(got - skip, kCrcWindow) : 0;
  return SendTwoWords(s, crc32(buf + skip, bytes, 0), 0);
}

int CmdSessionWord(XferSession* s, std::uint64_t len) {
  if (len != kSessionWordSize) return kXferOk;
  unsigned char raw[kSessionWordSize];
  if (!ReadExact(s, raw, sizeof raw)) return kXferReceiveFailed;
  s->sessionWord = GetBE32(raw);
  return kXferOk;
}

// ---- file system changes: the answer carries errno, the status is 0 -------

int SendErrno(XferSession* s, int result) {
  return SendTwoWords(s, static_cast<std::uint32_t>(result == 0 ? 0 : errno), 0);
}

int CmdMkdir(XferSession* s, std::uint64_t len) {
  if (len < kPathBodyMin || len > kPathBodyMax) return kXferBadParameters;
  char path[kPathBodyMax + 1] = {};
  if (!ReadExact(s, path, len)) return kXferReceiveFailed;
  return SendErrno(s, mkdir(path, 0755));
}

int CmdRemove(XferSession* s, std::uint64_t len) {
  if (len < kPathBodyMin || len > kPathBodyMax) return kXferBadParameters;
  char path[kPathBodyMax + 1] = {};
  if (!ReadExact(s, path, len)) return kXferReceiveFailed;
  return SendErrno(s, std::remove(path));
}

int CmdRename(XferSession* s, std::uint64_t len) {
  if (len < kRenameBodyMin || len > kRenameBodyMax) return kXferBadParameters;
  unsigned char body[kRenameBodyMax + 9] = {};
  if (!ReadExact(s, body, len)) return kXferReceiveFailed;
  std::uint32_t newAt = GetBE32(body);
  std::size_t area = len - 8;
  if (newAt >= area) return kXferBadParameters;
  const char* names = reinterpret_cast<const char*>(body + 8);
  // The old name ends at its NUL or where the new name starts.
  std::string from(names, FieldLength(names, newAt));
  const char* to = names + newAt;  // terminated: the buffer is longer than any body
  int r = std::rename(from.c_str(), to);
  int err = errno;
  if (r == 0) ProtectPasswordFile(s);
  errno = err;
  return SendErrno(s, r);
}

int CmdQuit(XferSession*, std::uint64_t) { return kXferOk; }

struct Command {
  std::uint32_t code;
  int (*run)(XferSession*, std::uint64_t len);
  bool continues;      // the session goes on after success
  bool repliesStatus;  // success is answered with a status reply
};

constexpr Command kCommands[] = {
    {vrnCmdVersion, CmdVersion, false, false},
    {vrnCmdFileOpen, CmdFileOpen, true, false},
    {vrnCmdFilePut, CmdFilePut, false, true},
    {vrnCmdFileStat, CmdFileStat, false, false},
    {vrnCmdDiskSpace, CmdDiskSpace, false, false},
    {vrnCmdFileCrc, CmdFileCrc, false, false},
    {vrnCmdSessionWord, CmdSessionWord, true, false},
    {vrnCmdMkdir, CmdMkdir, false, false},
    {vrnCmdRemove, CmdRemove, false, false},
    {vrnCmdRename, CmdRename, false, false},
    {vrnCmdQuit, CmdQuit, false, true},
};

const Command* FindCommand(std::uint32_t code) {
  for (const Command& c : kCommands) {
    if (c.code == code) return &c;
  }
  return nullptr;
}

}  // namespace

void sessionInit(XferApp* app, XferSession* session) {
  std::memset(static_cast<void*>(session), 0, sizeof *session);
  session->socket = -1;
  session->file = -1;
  session->timeout = &app->timeout;
}

int sessionReply(XferSession* session, int status) {
  unsigned char reply[kReplySize] = {};
  PutBE32(reply, static_cast<std::uint32_t>(status));
  return socketWrite(session->socket, reply, sizeof reply, sessionTimeout(session)) ==
                 static_cast<ssize_t>(sizeof reply)
             ? 0
             : -1;
}

int sessionMainLoop(XferSession* s) {
  int status = kXferOk;
  for (;;) {
    if (!s->authenticated) {
      status = Login(s);
      if (status != kXferOk) break;
      continue;
    }
    unsigned char header[kHeaderSize];
    if (socketRead(s->socket, header, sizeof header, sessionTimeout(s)) != static_cast<ssize_t>(sizeof header)) {
      status = kXferReceiveFailed;
      break;
    }
    std::uint32_t code = GetBE32(header);
    std::uint64_t len = GetBE64(header + 8);
    const Command* cmd = FindCommand(code);
    if (cmd == nullptr) {
      status = kXferSystemError;
      break;
    }
    status = cmd->run(s, len);
    if (status != kXferOk) break;
    if (cmd->continues) continue;
    if (cmd->repliesStatus) sessionReply(s, kXferOk);
    return kXferOk;
  }
  outputWrite(0, "Client error: %d\n", status);
  sessionReply(s, status);
  return status;
}

void sessionCleanup(XferSession* session) {
  if (session->file != -1) {
    close(session->file);
    session->file = -1;
  }
  if (session->socket != -1) {
    close(session->socket);
    session->socket = -1;
  }
}
