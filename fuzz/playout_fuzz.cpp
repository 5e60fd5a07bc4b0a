// The playout stand-in: its script file (lines of scripted answers, each
// found again by a request and built into its datagram), and the 9-pin and
// Louth request frames its machine answers. The first byte picks which;
// the script file or the frames (each after a length byte) follow.
#include <string>

#include "answers.h"
#include "service.h"
#include "support.h"

using halyard::fuzz::Bytes;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halyard::fuzz::QuietStdout();
  halyard::fuzz::Root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  halyard::fuzz::Input in(data, size);
  const std::uint8_t which = in.U8() % 3;
  if (which == 0) {
    const Bytes file = in.Rest();
    const std::string path = halyard::fuzz::WriteRootFile("/playout/script.txt", file.data(), file.size());
    playout::Script script;
    std::string error;
    if (!script.Load(path, &error)) return 0;
    for (const char* kind : {"s9p", "louth"}) {
      for (const Bytes& request : {Bytes{}, Bytes{0x61, 0x20}, Bytes{0x02, 0x02, 0x30, 0x05}, Bytes{0x20, 0x01, 0x21}}) {
        if (const playout::Scripted* e = script.Find(kind, request)) e->Datagram(1);
      }
    }
    return 0;
  }
  playout::Service service(25);
  playout::Answers answers;
  while (in.Left() > 0) {
    const Bytes frame = in.Take(in.U8());
    if (which == 1) {
      if (answers.Answer9pin(service, frame).empty()) service.Answer9pin(frame);
    } else {
      answers.AnswerLouth(service, frame);
      service.AnswerLouth(frame);
    }
  }
  service.Log();
  return 0;
}
