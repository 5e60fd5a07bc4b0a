// File access shared by the two databases: whole-block positioned reads and
// writes, and the open that takes the database's lock.
#pragma once

#include <sys/types.h>

#include <cstddef>

// 0 when all len bytes were read at off (EINTR retried); -1 otherwise.
int db_read_at(int fd, void* buf, std::size_t len, off_t off);
// 0 when all len bytes were written at off; -1 otherwise.
int db_write_at(int fd, const void* buf, std::size_t len, off_t off);
// The file's size, or -1.
off_t db_file_size(int fd);

// Opens path read-write (create: exclusively, 0600) and takes an exclusive
// advisory lock without waiting, so that only one handle at a time writes a
// database. Returns the descriptor or -1; a lock held elsewhere leaves
// errno == EWOULDBLOCK.
int db_open_locked(const char* path, bool create);
