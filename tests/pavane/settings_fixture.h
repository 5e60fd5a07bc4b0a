// Settings tests: a scratch root with a loaded board and the settings
// directory, byte builders for hand-made settings files, and file access.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio_stream.h"
#include "genlock_task.h"
#include "halyard/board/sdi.h"
#include "halyard/hostroot.h"
#include "halyard/testing/board_fixture.h"
#include "os_kernel.h"
#include "settings_files.h"
#include "spi_library.h"
#include "video_display.h"

namespace settings_testing {

using Bytes = std::vector<std::uint8_t>;

// Appends values most significant byte first.
struct Builder {
  Bytes b;
  Builder& Word(std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
    return *this;
  }
  Builder& Half(std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Builder& Byte(std::uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Builder& Float(float f) { return Word(std::bit_cast<std::uint32_t>(f)); }
  Builder& Zeros(std::size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
  Builder& Append(const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

inline std::uint32_t WordAt(const Bytes& b, std::size_t at) {
  return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 | std::uint32_t{b.at(at + 2)} << 8 |
         b.at(at + 3);
}

inline std::string SettingsPath(const std::string& name) {
  return halyard::HostPath("/udma/settings/" + name);
}

inline void WriteFile(const std::string& name, const Bytes& bytes) {
  std::ofstream out(SettingsPath(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::string& name) {
  std::ifstream in(SettingsPath(name), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& name) {
  struct stat st {};
  return ::stat(SettingsPath(name).c_str(), &st) == 0;
}

inline QVVideoDisplay* AllFormats() {
  QVVideoDisplay* d = nullptr;
  GetStandardQVVideoDisplay(AllFormatsDisplay, &d);
  return d;
}

// The first output timing that goes with aux 4.
inline DetailedVideoTiming* SavedTiming() {
  DetailedVideoTiming* t = nullptr;
  EnumerateSupportedVideoTimings(1, AllFormats(), showAuxVideoAndGraphicsWide, &t);
  return t;
}

// The five audio records, read from the audio settings file (the defaults
// when there is none).
struct AudioRecords {
  DOLBYAC3Param* ac3 = nullptr;
  AACParam* aac = nullptr;
  MPEGParam* mpg = nullptr;
  PROLOGICParams* pl = nullptr;
  BASSParams* bass = nullptr;
  ErrCode Read() { return ReadRVPAudioSelFile(&ac3, &aac, &mpg, &pl, &bass); }
};

// A complete set of saved settings: that timing, aux 4, input `input`.
inline void SaveSettings(std::uint32_t input, bool withTiming) {
  const std::uint32_t table[13] = {1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  WriteRVPDisplayFile(AllFormats(), withTiming ? SavedTiming() : nullptr, 0, 4, 0x108080, 1, table);
  AudioRecords a;
  a.Read();
  a.ac3->outNumChannels = 2;
  WriteRVPAudioSelFile(a.ac3, a.aac, a.mpg, a.pl, a.bass);
  WriteRVPInputFile(input);
  VrnSettings maker{0, 1, 1, 2, 3};
  WriteRVPVarnholt(&maker);
}

// A fresh board and settings directory; genlock hardware present and off.
class SettingsTest : public halyard::testing::BoardTest {
 protected:
  void SetUp() override {
    SpiTerminate();
    BoardTest::SetUp();
    ::mkdir(halyard::HostPath("/udma").c_str(), 0755);
    ::mkdir(halyard::HostPath("/udma/settings").c_str(), 0755);
    bGLPresent = 1;
    bGLActive = 0;
  }
  void TearDown() override {
    SpiTerminate();
    BoardTest::TearDown();
  }
};

}  // namespace settings_testing
