// The data of an upload: the session thread receives it into the transfer
// buffers in turn while disk writers write the filled ones to the open file,
// several writes on their way to the disk at once.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>

struct XferSession;

// Writes in flight. Each writer takes every kUploadWriters-th block, so a
// buffer always goes to the same writer.
inline constexpr int kUploadWriters = 4;

struct XferUpload;

struct XferDiskWriter {
  XferUpload* upload;
  int first;          // its first block; then every kUploadWriters-th
  std::int64_t next;  // the first of its blocks not yet in the file
  pthread_t thread;
};

struct XferUpload {
  XferSession* session;
  int file;
  bool regular;    // a regular file: its space is reserved and its size kept right
  bool inPlace;    // written at each block's offset by every writer; else in order by one
  int writers;
  off_t base;      // where the data starts in the file
  off_t end;       // where it ends once all of it has arrived
  off_t startSize; // the file's size before the upload
  std::atomic<bool> failed;             // a writer failed: the receiver stops
  std::atomic<std::int64_t> failedBlock;  // the first block whose write failed
  std::atomic<std::int64_t> lastBlock;  // the receiver's last block, once it has one
  bool locked;     // held shared against a cut by another session's failed upload
  pthread_mutex_t sizeMutex;
  off_t size;      // the size this upload gave the file, ahead of the writes or by them
  bool growing;    // the file system gives sizes ahead
  XferDiskWriter writer[kUploadWriters];
};

// Receives an upload into the session's file, which is positioned at offset;
// length is the command's body length (the 8 offset bytes already read count
// in it). Returns 0 once every byte arrived and is on the disk, -2 when the
// data or the disk failed, -99 when no writer could be started.
int uploadReceive(XferSession* session, std::uint64_t offset, std::uint64_t length);

// One disk writer of an upload (a pthread start routine; arg is its
// XferDiskWriter). Ends with 0, or -7 after a failed write, -99 when the last
// block could not be given a file that takes any length.
void* _vrnCmdFilePutDiskThread(void* writer);
