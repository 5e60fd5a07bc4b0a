// Path, file, UUID-text and message helpers of hlytools. Path functions that
// take a destination buffer write into it and fail when the result does not
// fit; given no buffer (nullptr) they return a malloc'd string the caller
// frees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// Paths; "/" and "\" both separate.
char* get_directory_from_path(char* dst, std::size_t size, const char* path);
char* get_filename_from_path(char* dst, std::size_t size, const char* path);
int get_extension_from_path(char* dst, std::size_t size, const char* path);
char* get_absolute_path(char* dst, std::size_t size, const char* dir, const char* name);
const char* lookup_filename(const char* path);
const char* find_extension(const char* path);
void to_forward_slashes(char* path);
int count_separators(const char* path);
int same_file(const char* a, const char* b);

// Files: 0 for success, -1 (or the call's result) for failure.
int test_existing_file(const char* path);
int test_existing_directory(const char* path);
int test_existing_path(const char* path);
int touch_file(const char* path);
int make_directory(const char* path, mode_t mode);
int remove_directory(const char* path);
int rename_file(const char* to, const char* from);
int copy_file(const char* to, const char* from);
int move_file(const char* to, const char* from);
std::int64_t make_offset64(std::uint32_t high, std::uint32_t low);

// UUID texts. uuid_to_urn needs a buffer of at least 46 bytes.
char* uuid_to_urn(char* buf, const std::uint8_t uuid[16]);
int uuid_text_valid(const char* text);
std::uint8_t* uuid_from_text(std::uint8_t buf[16], const char* text);

// Messages, all on standard error.
void set_message_level(int level);
int get_message_level();
void level_message(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void warning_message(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fatal_message(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void assert_message(const char* expression, const char* file, int line);
