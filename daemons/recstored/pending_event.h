// The event the daemon is storing, noted in a file beside the databases.
//
// A message stays on the queue until its record is written, so a daemon
// killed in between loses nothing; one killed after the write but before
// the message was taken off finds it again at the head of the queue. The
// note tells the two apart, and it must never name a message already taken
// off: then the next message, equal to it, would be dropped. So the note is
// mapped, and the receive that takes the message off writes the message's
// type into the note itself: the note shows the message gone in the same
// system call that removes it, and no kill falls between the two.
//
// File (4128 bytes): "RPEV"; state (0 nothing noted, 1 storing); the last
// record number before the store began; the queue's id; the text's length
// (big-endian, 32 bits each); 4 zero bytes; at 24 the taken word, 8 bytes
// that hold 0 until the receive writes the message type there (in host
// order: it is only compared with 0); at 32 the 4096-byte message text.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "record_message.h"

struct pending_event {
  int fd = -1;
  std::uint8_t* note = nullptr;  // the file, mapped; null without one
  // Found at open: the noted message was stored and is still queued.
  bool stored = false;
};

// Opens (or creates, 0600) the note; `last_number` is the record database's
// last record number before anything else is written to it. -1 when the
// file cannot be had: the daemon then goes on without a note.
int pending_event_open(pending_event* p, const char* path, std::uint32_t last_number);
// True when the message at the head of `queue` is the one a killed daemon
// stored; only the first message asked about can be, so the memory of it
// goes either way.
bool pending_event_already_stored(pending_event* p, int queue, const void* text, std::size_t len);
// Notes that the message text from `queue` is about to be stored after record
// last_number.
void pending_event_begin(pending_event* p, std::uint32_t last_number, int queue, const void* text,
                         std::size_t len);
// Takes the first message of the record type off the queue without waiting
// (its text is not kept), the removal showing in the note. 0 or -1.
int pending_event_take_off(pending_event* p, int queue, record_message* scratch);
// Unmaps and closes; the note stays as it is for the next daemon.
void pending_event_close(pending_event* p);
