// recstored's pending-event file as a restarted daemon finds it: whatever
// the file holds, what it remembers lies within the file, and a note the
// daemon wrote over it tells the next start whether its record was written.
// First four bytes: the record number a note is written after; the next
// four: the queue's id; the next two: the length of the note's text, taken
// from the end of the input; the rest before the text is the file as found.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "pending_event.h"
#include "support.h"

namespace {

using halyard::fuzz::Bytes;
using halyard::fuzz::Check;
using halyard::fuzz::Input;

std::string path;
constexpr std::size_t kNoteFileSize = 32 + RECSTOREDLIB_QUEUE_MSIZE;  // header and message text

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  path = halyard::fuzz::Root() + "/pending_event";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint32_t last = in.U32();
  const int queue = static_cast<int>(in.U32() & 0x7FFFFFFF);
  const std::size_t textLength = std::min<std::size_t>({in.U16(), in.Left(), RECSTOREDLIB_QUEUE_MSIZE});
  const Bytes file = in.Take(in.Left() - textLength);
  const Bytes text = in.Rest();
  halyard::fuzz::WriteRootFile("/pending_event", file.data(), file.size());

  // The file as found, opened after a record numbered `last`: whatever it
  // held, a note it names is recognised at most once.
  pending_event p;
  Check(pending_event_open(&p, path.c_str(), last) == 0, "the pending-event file opens");
  const bool found = p.stored;
  pending_event_already_stored(&p, queue, text.data(), text.size());
  Check(!p.stored && !pending_event_already_stored(&p, queue, text.data(), text.size()),
        "a note is asked about once");
  Check(!found || file.size() == kNoteFileSize, "a note is found only in a file of a note's size");

  // A note written over it: the next start after a new record knows the
  // text from that queue, one without a new record does not.
  pending_event_begin(&p, last, queue, text.data(), text.size());
  pending_event_close(&p);
  pending_event after;
  Check(pending_event_open(&after, path.c_str(), last + 1) == 0, "the file opens again");
  Check(pending_event_already_stored(&after, queue, text.data(), text.size()),
        "a note whose record was written is recognised");
  pending_event_close(&after);
  pending_event before;
  Check(pending_event_open(&before, path.c_str(), last) == 0, "the file opens again");
  Check(!pending_event_already_stored(&before, queue, text.data(), text.size()),
        "a note whose record was not written is not");
  pending_event_close(&before);
  return 0;
}
