// What the video decoders read from each digital context's elementary
// stream: its MPEG headers (the records of group 2 of the video driver), its
// time stamps and what happened to its pictures. Kept by the board for every
// process; written by the process that plays (drivers/video_stream.cpp).
#pragma once

#include <cstdint>

#include "halyard/board/elementary_stream.h"
#include "halyard/board/video_headers.h"

namespace halyard::board::video {

// Counts of one context's pictures; 32 bits that wrap.
struct StreamCounters {
  std::uint32_t decoded;    // pictures whose headers were read (input frames)
  std::uint32_t shown;      // frames shown: decoded - dropped + repeated (output frames)
  std::uint32_t repeated;   // frames shown again where the stream lacked pictures
  std::uint32_t dropped;    // pictures not shown: damaged, or too late
  std::uint32_t late;       // pictures whose decoding time had passed when they came
  std::uint32_t frameErrors;             // pictures that lost bytes on the way
  std::uint32_t pictureTypeErrors;       // a coding type the standard does not have
  std::uint32_t pictureStructureErrors;  // a reserved structure, or a field of a progressive sequence
  std::uint32_t headerErrors;            // headers that could not be read
  std::uint32_t skippedPictureHeaders;   // pictures whose header was unreadable, their slices skipped
  std::uint32_t underflows;  // the channel buffer ran empty before a picture came
  std::uint32_t overflows;   // more than the channel buffer holds
  std::uint32_t redZone;     // more than the channel buffer less its red zone
  std::uint32_t importantChanges;  // sequences that changed what is shown (first one included)
  std::uint32_t sequenceEnds;
};

inline constexpr std::uint32_t kChannelSize = 0x200000;  // bytes
inline constexpr std::uint32_t kChannelRedZone = 0x20000;

struct StreamView {
  bool haveSequence, haveGop, havePicture;
  SequenceHeader sequence;  // each record with its generation number
  SequenceDisplayExtension display;
  GopHeader gop;
  PictureHeader picture;
  PictureDisplayExtension pictureDisplay;
  CopyrightExtension copyright;
  bool hasPts, hasDts;  // of the last picture
  std::uint64_t pts, dts;
  std::uint32_t fullness;  // bytes waiting in the channel buffer
  StreamCounters counts;
};

// Width over height of the picture as shown (the display size of the
// sequence display extension, else the coded size), 0 when unknown.
float PictureAspect(const SequenceHeader& s, const SequenceDisplayExtension& d);

// What the board knows of `context`'s stream; false for a context it has
// seen nothing of.
bool ReadStream(std::uint32_t context, StreamView* out);
// The decoder of `context` starts: the next sequence header is news again.
void StreamStarted(std::uint32_t context);
// Clears every context's counts (the statistics' reset); with errorsOnly,
// only those of errors (the video error statistics' reset).
void ResetStreamCounters(bool errorsOnly = false);
// The stream of a context arrives (the video hook hands it over).
void ParseStream(std::uint32_t context, const ElementaryUnit& unit);

// The digital contexts of display unit `unit` (2: every unit): how many
// there are and run, the sequence of the first running one that has one,
// and their counts summed.
struct UnitSummary {
  int contexts, running;
  bool haveSequence;
  SequenceHeader sequence;
  StreamCounters counts;
};
void SummarizeUnit(std::uint32_t unit, UnitSummary* out);

// Of the context driver: whether it knows `context`; posting event `code`
// to the context's user task when its mask asks for it (true when posted).
bool ContextKnown(std::uint32_t context);
// The value GetVideoContextInformation gives for `selector` (not 7005).
bool ContextInformation(std::uint32_t context, std::uint32_t selector, std::uint32_t* value);
bool NotifyContext(std::uint32_t context, std::uint32_t code);
// The events `context`'s user task asked for (bit n: event n), 0 for none.
std::uint32_t ContextMask(std::uint32_t context);

}  // namespace halyard::board::video
