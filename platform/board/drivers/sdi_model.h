// Pieces the SPI and GPIO drivers share for the simulated SDI board.
#pragma once

#include <cstdint>
#include <string>

namespace halyard::board::sdi {

// A ring of the last kLogLines log lines, kept in a driver's shared state
// (fixed-size text, no pointers).
struct LogRing {
  static constexpr std::uint32_t kLogLines = 4096;
  static constexpr std::uint32_t kLineBytes = 48;
  std::uint32_t next;   // slot of the next line
  std::uint32_t count;  // lines held, up to kLogLines
  char lines[kLogLines][kLineBytes];

  void Add(const std::string& line);
  std::string Text() const;
  void Clear() { next = count = 0; }
};

// Fault switches, each in its driver's state: 0, or -1 without a board.
int SetFpgaAbsent(bool absent);   // SPI driver
int SetFlashAbsent(bool absent);  // GPIO driver
int SetFlashStuck(bool stuck);    // GPIO driver
void ClearSpiLog();               // SPI driver

}  // namespace halyard::board::sdi
