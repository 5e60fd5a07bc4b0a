// Codes and sizes of the file transfer protocol. Every integer on the wire
// is big-endian; 64-bit values travel as two 32-bit words, high word first.
#pragma once

#include <cstddef>
#include <cstdint>

enum XferCommand : std::uint32_t {
  vrnCmdAuth = 0xF001FFFF,
  vrnCmdVersion = 0xF002FFFF,
  vrnCmdFileOpen = 0xF003FFFF,
  vrnCmdFilePut = 0xF004FFFF,
  vrnCmdFileStat = 0xF005FFFF,
  vrnCmdDiskSpace = 0xF006FFFF,
  vrnCmdFileCrc = 0xF007FFFF,
  vrnCmdSessionWord = 0xF008FFFF,
  vrnCmdMkdir = 0xF009FFFF,
  vrnCmdRemove = 0xF00AFFFF,
  vrnCmdRename = 0xF00BFFFF,
  vrnCmdQuit = 0xFFFFFFFF,
};

enum XferStatus : std::int32_t {
  kXferOk = 0,
  kXferLoginRefused = -1,
  kXferReceiveFailed = -2,
  kXferSendFailed = -3,
  kXferBadParameters = -4,
  kXferUnalignedOffset = -5,
  kXferSeekFailed = -6,
  kXferSystemError = -99,
};

// Exit value of the disk writer after a failed write.
inline constexpr int kXferWriteFailed = -7;

enum XferLoginMode : std::uint32_t {
  kLoginClearText = 0,  // the password follows in clear
  kLoginHash = 1,       // its crypt() hash follows
};

inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kReplySize = 16;
inline constexpr std::size_t kLoginBlockSize = 56;
inline constexpr std::size_t kLoginModeOffset = 16;
inline constexpr std::size_t kLoginUserOffset = 20;
inline constexpr std::size_t kLoginUserSize = 16;
inline constexpr std::size_t kLoginSecretOffset = 36;
inline constexpr std::size_t kLoginSecretSize = 20;

// Bits of the open command's flags word.
inline constexpr std::uint32_t kOpenCreate = 0x02;
inline constexpr std::uint32_t kOpenWriteOnly = 0x08;
inline constexpr std::uint32_t kOpenReadWrite = 0x10;
inline constexpr std::uint32_t kOpenTruncate = 0x20;
inline constexpr std::uint32_t kOpenAppend = 0x40;

// Body limits.
inline constexpr std::uint64_t kOpenBodyMin = 8, kOpenBodyMax = 4094;
inline constexpr std::uint64_t kPathBodyMin = 1, kPathBodyMax = 4094;
inline constexpr std::uint64_t kRenameBodyMin = 8, kRenameBodyMax = 8189;
inline constexpr std::uint64_t kCrcBodySize = 16;
inline constexpr std::uint64_t kSessionWordSize = 4;

// Uploads: offsets are multiples of 8192, network reads at most 32 KiB.
inline constexpr std::uint64_t kPutOffsetMask = 8192 - 1;
inline constexpr std::size_t kPutReadChunk = 32 * 1024;

// The CRC check covers the 64 KiB that end at offset + count.
inline constexpr std::size_t kCrcWindow = 65536;

// The version answer.
inline constexpr std::uint32_t kVersionWords[2] = {0x00010002, 0x00020000};
