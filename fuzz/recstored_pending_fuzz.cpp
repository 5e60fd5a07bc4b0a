// recstored's pending-event file as a restarted daemon finds it: whatever
// the file holds, what it remembers lies within the file, and a note the
// daemon wrote over it tells the next start whether its record was written.
// First four bytes: the record number a note is written after; the next
// two: the length of the note's text, taken from the end of the input; the
// rest before the text is the file as found.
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  path = halyard::fuzz::Root() + "/pending_event";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint32_t last = in.U32();
  const std::size_t textLength = std::min<std::size_t>(in.U16(), in.Left());
  const Bytes file = in.Take(in.Left() - textLength);
  const Bytes text = in.Rest();
  halyard::fuzz::WriteRootFile("/pending_event", file.data(), file.size());

  // The file as found, opened after a record numbered `last`.
  pending_event p;
  Check(pending_event_open(&p, path.c_str(), last) == 0, "the pending-event file opens");
  Check(p.stored.size() + 12 <= std::max<std::size_t>(file.size(), 12), "what the file remembers lies within it");
  const bool found = !p.stored.empty();
  const Bytes remembered = p.stored;
  Check(pending_event_already_stored(&p, remembered.data(), remembered.size()) == found,
        "the remembered text is recognised once");
  Check(!pending_event_already_stored(&p, remembered.data(), remembered.size()), "and only once");

  // A note written over it: the next start after a new record knows the
  // text, one without a new record does not.
  Check(pending_event_begin(&p, last, text.data(), text.size()) == 0, "a note is written");
  pending_event after;
  Check(pending_event_open(&after, path.c_str(), last + 1) == 0, "the file opens again");
  Check(pending_event_already_stored(&after, text.data(), text.size()) == !text.empty(),
        "a note whose record was written is recognised");
  ::close(after.fd);
  pending_event before;
  Check(pending_event_open(&before, path.c_str(), last) == 0, "the file opens again");
  Check(!pending_event_already_stored(&before, text.data(), text.size()), "a note whose record was not written is not");
  pending_event_close(&before);
  ::close(p.fd);
  return 0;
}
