// The password table of vrnxferd: two entries read once from the password
// file, lines of the form name ":" hash, the first two lines with a ":".
#pragma once

#include <cstddef>

inline constexpr std::size_t kAuthNameSize = 16;  // at most 15 characters and a NUL
inline constexpr std::size_t kAuthHashSize = 14;  // 13 characters and a NUL
inline constexpr std::size_t kAuthUserCount = 2;
inline constexpr std::size_t kAuthFileLimit = 65536;

struct AuthUser {
  char name[kAuthNameSize];
  char hash[kAuthHashSize];
};

extern AuthUser _authUsers[kAuthUserCount];

// Loads the table from the file; 0, or -1 when it cannot be opened or read.
int authInit(const char* path);

// Fills the table from the text of a password file (what authInit read).
void authParse(const char* text, std::size_t len);

// 0 when an entry's name equals the first 15 characters of name and its hash
// the first 13 characters of hash; -1 otherwise. Both are NUL-terminated
// texts; an entry with an empty name or hash never matches.
int authCmp(const char* name, const char* hash);
