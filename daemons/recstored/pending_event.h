// The event the daemon is storing, kept in a file beside the databases.
//
// A message stays on the queue until its record is written, so a daemon
// killed in between loses nothing; one killed after the write but before
// the message was taken off finds it again at the head of the queue. The
// file tells the two apart: it holds the message text and the number of
// the last record before the store began, so the next daemon knows whether
// that store completed and then takes the message off without storing it
// again. File format (big-endian): "RPEV", last record number (32 bits),
// text length (32 bits), the text.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

struct pending_event {
  int fd = -1;
  // The text of a message whose record a previous daemon wrote, when the
  // file showed one at open; empty otherwise.
  std::vector<std::uint8_t> stored;
};

// Opens (or creates, 0600) the file; `last_number` is the record database's
// last record number before anything else is written to it. -1 when the
// file cannot be opened.
int pending_event_open(pending_event* p, const char* path, std::uint32_t last_number);
// Notes that the message text is about to be stored after record
// last_number; -1 when the file could not be written.
int pending_event_begin(pending_event* p, std::uint32_t last_number, const void* text, std::size_t len);
// True when the text is the message a previous daemon already stored; the
// memory of it is dropped either way (only the head of the queue can be it).
bool pending_event_already_stored(pending_event* p, const void* text, std::size_t len);
// Empties the file (nothing pending) and closes it.
void pending_event_close(pending_event* p);
