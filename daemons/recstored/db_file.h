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
// True for a regular file shorter than header_size bytes.
bool db_short_file(int fd, off_t header_size, off_t* size = nullptr);

// Opens path read-write (create: exclusively, 0600) and takes an exclusive
// advisory lock without waiting, so that only one handle at a time writes a
// database. Returns the descriptor or -1; a lock held elsewhere leaves
// errno == EWOULDBLOCK.
int db_open_locked(const char* path, bool create);

// Creating a database: the file is made without a name in the database's
// folder, locked, and linked under its name by db_create_finish once its
// contents are written, so that no kill leaves a half-made database under
// the name. Where the file system cannot make a file without a name, it is
// created under its name at once. Both fail when the path exists (EEXIST).
int db_create_begin(const char* path);
int db_create_finish(int fd, const char* path);

// Removes the file at path when it is shorter than header_size and no other
// handle holds its lock: 1 when removed (*size: its size), 0 when it is
// not short, -1 on failure (EWOULDBLOCK: in use).
int db_remove_short(const char* path, off_t* size, off_t header_size = 256);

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
  const bool short_file = db_short_file(db->fd, sizeof block);
  // A read that ends early sets no errno of its own.
  errno = short_file ? ENODATA : EIO;
  if (short_file || db_read_at(db->fd, block, sizeof block, 0) != 0) {
    const int saved = errno;
    db_handle_discard(db);
    errno = saved;
    return nullptr;
  }
  decode(block, &db->header);
  return db;
}

// Creates a database at path: fill(db) writes its contents into the new
// handle's file before the file takes the name. nullptr on failure, with
// the errno of the failed step.
template <class Db, class Fill>
Db* db_create_new(const char* path, Fill fill) {
  Db* db = db_handle_new<Db>(db_create_begin(path));
  if (db == nullptr) return nullptr;
  if (fill(db) != 0 || db_create_finish(db->fd, path) != 0) {
    const int saved = errno;
    db_handle_discard(db);
    errno = saved;
    return nullptr;
  }
  return db;
}
