// The player's settings files: the input file, the display file (with its
// genlock words), the five audio files and the maker block, each read from
// the input; what was read is written back and must read the same again.
// The first byte picks the file; for the audio files, each of the five
// takes a part of the input with a 16-bit length before it.
#include <cstring>

#include "audio_stream.h"
#include "settings_files.h"
#include "support.h"

namespace {

using halyard::fuzz::Bytes;
using halyard::fuzz::Check;
using halyard::fuzz::Input;
using halyard::fuzz::WriteRootFile;

// The bytes are compared whole, any padding included, so R must be a plain record that memcmp can
// judge.
template <typename R>
bool Same(const R* a, const R& b) {
  return std::memcmp(a, &b, sizeof(R)) == 0;
}

void Audio(Input& in) {
  static const char* const kFiles[] = {"/udma/settings/RVPAC3Audio.set", "/udma/settings/RVPAACAudio.set",
                                       "/udma/settings/RVPMPGAudio.set", "/udma/settings/RVPPLAudio.set",
                                       "/udma/settings/RVPBRAudio.set"};
  for (const char* f : kFiles) {
    // The remainder keeps each part to 0 to 511 bytes: a length word of 0x0203 (515) asks for 3.
    // Once the input runs out the length reads as 0, so the remaining files are written empty
    // rather than keeping an earlier input's bytes.
    Bytes part = in.Take(in.U16() % 512);
    WriteRootFile(f, part.data(), part.size());
  }
  DOLBYAC3Param* ac3 = nullptr;
  AACParam* aac = nullptr;
  MPEGParam* mpg = nullptr;
  PROLOGICParams* pl = nullptr;
  BASSParams* bass = nullptr;
  if (ReadRVPAudioSelFile(&ac3, &aac, &mpg, &pl, &bass) != noError) return;
  // The second read sets the same five pointers again, so the first result is held by value to
  // have something separate to compare with.
  const DOLBYAC3Param a = *ac3;
  const AACParam b = *aac;
  const MPEGParam c = *mpg;
  const PROLOGICParams d = *pl;
  const BASSParams e = *bass;
  Check(WriteRVPAudioSelFile(&a, &b, &c, &d, &e) == noError, "the audio files are written");
  Check(ReadRVPAudioSelFile(&ac3, &aac, &mpg, &pl, &bass) == noError, "written audio files read back");
  Check(Same(ac3, a) && Same(aac, b) && Same(mpg, c) && Same(pl, d) && Same(bass, e),
        "written audio files read back the same records");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halyard::fuzz::QuietStdout();
  // Standard output is already redirected by now, so what the bring-up prints there is dropped
  // too.
  halyard::fuzz::BringUpLibrary();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t which = in.U8() % 4;
  // Audio cuts its own parts from the input, so it has to run before Rest() takes everything. A
  // first byte of 6 lands here (6 % 4 = 2); an empty input gives 0 and so an empty input file.
  if (which == 2) {
    Audio(in);
    return 0;
  }
  const Bytes file = in.Rest();
  switch (which) {
    case 0: {
      WriteRootFile("/udma/settings/RVPInput.set", file.data(), file.size());
      std::uint32_t input = 0;
      // A refused file ends the case without a failure; only accepted values have to survive the
      // round trip.
      if (ReadRVPInputFile(&input) != noError) break;
      Check(WriteRVPInputFile(input) == noError, "the input file is written");
      // Starting from the complement (5 becomes 0xFFFFFFFA) makes a read that reports success
      // without storing a value fail the check.
      std::uint32_t again = ~input;
      Check(ReadRVPInputFile(&again) == noError && again == input, "a written input file reads back the same");
      break;
    }
    case 1: {
      WriteRootFile("/udma/settings/RVPDsp40.set", file.data(), file.size());
      QVVideoDisplay* display = nullptr;
      DetailedVideoTiming* timing = nullptr;
      std::uint32_t force = 0, aux = 0, background = 0, aspect = 0, table[kInputTableWords] = {};
      if (ReadRVPDisplayFile(&display, &timing, &force, &aux, &background, &aspect, table) != noError) break;
      Check(WriteRVPDisplayFile(display, timing, force, aux, background, aspect, table) == noError,
            "the display file is written");
      std::uint32_t f2 = 0, a2 = 0, b2 = 0, s2 = 0, t2[kInputTableWords] = {};
      // The comparison covers the table and the four words; display and timing only serve again as
      // outputs.
      Check(ReadRVPDisplayFile(&display, &timing, &f2, &a2, &b2, &s2, t2) == noError &&
                std::memcmp(table, t2, sizeof table) == 0 && f2 == force && a2 == aux && b2 == background &&
                s2 == aspect,
            "a written display file reads back the same");
      break;
    }
    case 3: {
      WriteRootFile("/udma/settings/RVPVarnholt.set", file.data(), file.size());
      VrnSettings block{};
      if (ReadRVPVarnholt(&block) != noError) break;
      Check(WriteRVPVarnholt(&block) == noError, "the maker file is written");
      // Both blocks start zeroed, so a member the reader leaves unset does not make them differ.
      VrnSettings again{};
      Check(ReadRVPVarnholt(&again) == noError && std::memcmp(&again, &block, sizeof block) == 0,
            "a written maker file reads back the same");
      break;
    }
  }
  return 0;
}
