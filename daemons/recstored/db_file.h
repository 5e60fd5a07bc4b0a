// File access shared by the two databases: whole-block positioned reads and
// writes, and the open that takes the database's lock.
#pragma once

#include <sys/types.h>

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <new>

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

// Closes a database descriptor after its header flush; prints the failed
// step ("Can't flush <what> header on disk.", "Can't close the <what>
// database.") with fn and returns -1 when either failed.
int db_close_reporting(int fd, bool flushed, const char* fn, const char* what);

// A new handle for an open descriptor (closed when there is no memory).
template <class Db>
Db* db_handle_new(int fd) {
  if (fd < 0) return nullptr;
  Db* db = new (std::nothrow) Db;
  if (db == nullptr) {
    close(fd);
    return nullptr;
  }
  db->fd = fd;
  return db;
}

// Gives up a handle whose open or create failed.
template <class Db>
void db_handle_discard(Db* db) {
  close(db->fd);
  delete db;
}

// Opens an existing database (taking its lock) and decodes the header block
// at the start of the file into db->header with decode(block, &header).
// nullptr on failure; a file too short for its header leaves errno ENODATA
// (not a lock held elsewhere).
template <class Db, class Decode>
Db* db_open_existing(const char* path, Decode decode) {
  Db* db = db_handle_new<Db>(db_open_locked(path, false));
  if (db == nullptr) return nullptr;
  std::uint8_t block[256];
  if (db_read_at(db->fd, block, sizeof block, 0) != 0) {
    db_handle_discard(db);
    errno = ENODATA;
    return nullptr;
  }
  decode(block, &db->header);
  return db;
}
