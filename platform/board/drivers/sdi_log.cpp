// The transaction log rings of the SDI board's drivers; the fault switch
// that covers both of them.
#include <cstring>

#include "halyard/board/sdi.h"
#include "sdi_model.h"

namespace halyard::board::sdi {

void LogRing::Add(const std::string& line) {
  std::size_t n = line.size() < kLineBytes - 1 ? line.size() : kLineBytes - 1;
  std::memcpy(lines[next], line.data(), n);
  lines[next][n] = '\0';
  next = (next + 1) % kLogLines;
  if (count < kLogLines) ++count;
}

std::string LogRing::Text() const {
  std::string out;
  std::uint32_t first = (next + kLogLines - count) % kLogLines;
  for (std::uint32_t i = 0; i < count; ++i) {
    out += lines[(first + i) % kLogLines];
    out += '\n';
  }
  return out;
}

int SetFault(Fault fault, bool on) {
  if (fault == Fault::kStuckProgram) return SetFlashStuck(on);
  if (SetFpgaAbsent(on) != 0) return -1;
  return SetFlashAbsent(on);
}

}  // namespace halyard::board::sdi
