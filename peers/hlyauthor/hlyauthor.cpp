// hlyauthor: a stand-in for the authoring system that makes the appliance's
// media files. From an MPEG-2 video elementary stream (as ffmpeg writes it
// with -f mpeg2video) and, optionally, raw PCM audio it writes a media file:
// the information file NAME.hly, the essence NAME.m2v (and NAME.aif) and
// their frame index files NAME.m2v.idx (and NAME.aif.idx). hlytools lists
// and joins what it makes; it is no part of the appliance.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "file_utils.h"
#include "halyard/fullio.h"
#include "index_file.h"
#include "media_info.h"

namespace {

constexpr const char* kUsage =
    "usage: hlyauthor [-t TITLE] [-c COMMENT] [-i ID] [-a AUDIO] VIDEO OUT[.hly]\n"
    "Makes the media file OUT.hly with OUT.m2v and its index OUT.m2v.idx from the\n"
    "MPEG-2 video elementary stream VIDEO (ffmpeg ... -c:v mpeg2video -f mpeg2video),\n"
    "and with -a also OUT.aif and OUT.aif.idx, one audio frame per picture.\n"
    "  -t TITLE    the media's title\n"
    "  -c COMMENT  its comment\n"
    "  -i ID       its identifier, at most 8 characters (default: OUT's name)\n"
    "  -a AUDIO    raw PCM: 48 kHz, 2 channels, 24-bit big-endian samples\n"
    "              (ffmpeg ... -ar 48000 -ac 2 -f s24be)\n";

constexpr std::uint32_t kSampleRate = 48000;
constexpr std::uint32_t kChannels = 2;
constexpr std::uint32_t kSampleBytes = 3;
constexpr int kAudioTypePcm = 1;
constexpr int kStreamType = 5;
constexpr const char* kSoftware = "hlyauthor 1.0";

using Bytes = std::vector<std::uint8_t>;

// One picture of the stream with the sequence and GOP headers before it.
struct Picture {
  std::size_t offset, size;
  int coding_type;  // 1 I, 2 P, 3 B
  bool sequence_header;
};

struct Sequence {
  std::uint32_t width = 0, height = 0;
  int frame_rate_code = 0;
  std::uint32_t rate_num = 0, rate_den = 1;
  int chroma = 1;
  bool closed_gop = false;
};

bool StartCodeAt(const Bytes& es, std::size_t i) { return es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1; }

// The nominal frame rates of frame_rate_code 1 to 8.
constexpr std::uint32_t kRates[9][2] = {{0, 1},     {24000, 1001}, {24, 1},       {25, 1},   {30000, 1001},
                                        {30, 1},    {50, 1},       {60000, 1001}, {60, 1}};

// Splits the stream into pictures and reads its first sequence header,
// sequence extension and GOP header. An access unit begins at a sequence
// header, a GOP header or a picture, whichever comes first after the
// previous picture's slices.
bool Scan(const Bytes& es, Sequence* seq, std::vector<Picture>* pictures, std::string* error) {
  bool have_sequence = false, have_gop = false, picture_open = false;
  std::size_t unit_start = 0;
  bool unit_has_sequence = false;
  int coding_type = 0;
  auto close_unit = [&](std::size_t end) {
    if (picture_open) pictures->push_back({unit_start, end - unit_start, coding_type, unit_has_sequence});
    picture_open = false;
    unit_start = end;
    unit_has_sequence = false;
  };
  for (std::size_t i = 0; i + 4 <= es.size(); ++i) {
    if (!StartCodeAt(es, i)) continue;
    const std::uint8_t code = es[i + 3];
    const std::size_t left = es.size() - i - 4;
    const std::uint8_t* p = es.data() + i + 4;
    if (code == 0xB3 || code == 0xB8 || code == 0x00) {
      if (picture_open) close_unit(i);
      if (code == 0xB3) unit_has_sequence = true;
    }
    if (code == 0xB3 && !have_sequence && left >= 8) {
      seq->width = (p[0] << 4) | (p[1] >> 4);
      seq->height = ((p[1] & 0x0F) << 8) | p[2];
      seq->frame_rate_code = p[3] & 0x0F;
      have_sequence = true;
    } else if (code == 0xB5 && have_sequence && left >= 6 && (p[0] >> 4) == 1 && pictures->empty()) {
      // Sequence extension: chroma format and the high bits of the size.
      seq->chroma = (p[1] >> 1) & 3;
      seq->width |= ((p[1] & 1) << 13) | ((p[2] >> 7) << 12);
      seq->height |= ((p[2] >> 5) & 3) << 12;
      const std::uint32_t n = ((p[5] >> 5) & 3) + 1, d = (p[5] & 0x1F) + 1;
      if (seq->frame_rate_code >= 1 && seq->frame_rate_code <= 8) {
        seq->rate_num = kRates[seq->frame_rate_code][0] * n;
        seq->rate_den = kRates[seq->frame_rate_code][1] * d;
      }
    } else if (code == 0xB8 && !have_gop && left >= 4) {
      seq->closed_gop = (p[3] >> 6) & 1;
      have_gop = true;
    } else if (code == 0x00 && left >= 2) {
      coding_type = (p[1] >> 3) & 7;
      picture_open = true;
    }
    i += 3;
  }
  close_unit(es.size());
  if (!have_sequence) {
    *error = "no MPEG-2 sequence header (not an MPEG-2 video elementary stream)";
    return false;
  }
  if (pictures->empty()) {
    *error = "no picture";
    return false;
  }
  if (seq->rate_num == 0 && seq->frame_rate_code >= 1 && seq->frame_rate_code <= 8) {
    seq->rate_num = kRates[seq->frame_rate_code][0];
    seq->rate_den = kRates[seq->frame_rate_code][1];
  }
  if (seq->rate_num == 0) {
    *error = "no valid frame rate in the sequence header";
    return false;
  }
  return true;
}

// 1 intra only, 2 I and P, 3 I, B and P, 4 I and B.
int GopStructure(const std::vector<Picture>& pictures) {
  bool p = false, b = false;
  for (const Picture& pic : pictures) {
    p = p || pic.coding_type == 2;
    b = b || pic.coding_type == 3;
  }
  return p && b ? 3 : p ? 2 : b ? 4 : 1;
}

bool ReadFile(const std::string& path, Bytes* out) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = halyard::ReadAll(fd, *out, out->max_size());
  const int err = errno;
  close(fd);
  errno = err;
  return ok;
}

bool WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = halyard::WriteFull(fd, data, size);
  return close(fd) == 0 && ok;
}

// Writes an index of (offset, size, flags) entries, frame numbers 0, 1, ...
bool WriteIndex(const std::string& path, const std::vector<IndexEntry>& entries) {
  IndexFile idx;
  index_initialize(&idx);
  if (!index_create(path.c_str(), &idx)) return false;
  bool ok = true;
  for (std::size_t n = 0; n < entries.size() && ok; ++n) ok = index_save_dp(&idx, n, &entries[n]) != 0;
  index_close(&idx);
  return ok;
}

std::string BaseName(const std::string& path) {
  const char* name = lookup_filename(path.c_str());
  return name != nullptr ? name : path;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "hlyauthor: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string title, comment, id, audio_path;
  int opt;
  while ((opt = getopt(argc, argv, "t:c:i:a:h")) != -1) {
    switch (opt) {
      case 't': title = optarg; break;
      case 'c': comment = optarg; break;
      case 'i': id = optarg; break;
      case 'a': audio_path = optarg; break;
      case 'h': std::fputs(kUsage, stdout); return 0;
      default: std::fputs(kUsage, stderr); return 2;
    }
  }
  if (argc - optind != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string video_path = argv[optind];
  std::string out = argv[optind + 1];
  if (out.size() > 4 && out.compare(out.size() - 4, 4, ".hly") == 0) out.resize(out.size() - 4);
  const std::string name = BaseName(out);
  if (name.empty()) return Fail("OUT names no file");

  Bytes es;
  if (!ReadFile(video_path, &es)) return Fail(video_path + ": " + std::strerror(errno));
  Sequence seq;
  std::vector<Picture> pictures;
  std::string error;
  if (!Scan(es, &seq, &pictures, &error)) return Fail(video_path + ": " + error);

  Bytes pcm;
  if (!audio_path.empty() && !ReadFile(audio_path, &pcm)) return Fail(audio_path + ": " + std::strerror(errno));

  // Video: the stream as it is, one index entry per picture.
  std::vector<IndexEntry> video_entries;
  for (const Picture& pic : pictures) {
    IndexEntry e{};
    e.offset = static_cast<std::int64_t>(pic.offset);
    e.size = static_cast<std::int32_t>(pic.size);
    e.flags[0] = static_cast<std::uint8_t>(pic.coding_type);
    e.flags[1] = pic.sequence_header ? 1 : 0;
    video_entries.push_back(e);
  }
  // Audio: the samples that play during picture j make audio frame j (the
  // boundaries rounded down, so frames of a fractional rate differ by one
  // sample); what is left after the last whole frame is dropped.
  std::vector<IndexEntry> audio_entries;
  const std::uint64_t sample_size = kChannels * kSampleBytes;
  const std::uint64_t samples = pcm.size() / sample_size;
  for (std::uint64_t j = 0; j < pictures.size(); ++j) {
    const std::uint64_t first = j * kSampleRate * seq.rate_den / seq.rate_num;
    const std::uint64_t end = (j + 1) * kSampleRate * seq.rate_den / seq.rate_num;
    if (end > samples) break;
    IndexEntry e{};
    e.offset = static_cast<std::int64_t>(first * sample_size);
    e.size = static_cast<std::int32_t>((end - first) * sample_size);
    audio_entries.push_back(e);
  }
  if (!pcm.empty() && audio_entries.empty()) return Fail(audio_path + ": shorter than one picture");

  MediaInfo* media = media_alloc();
  media->video_path = name + ".m2v";
  media->video_index_path = name + ".m2v.idx";
  media->audio_path = name + ".aif";
  media->audio_index_path = name + ".aif.idx";
  std::string ident = id.empty() ? name : id;
  if (id.empty()) std::transform(ident.begin(), ident.end(), ident.begin(), [](unsigned char c) { return std::toupper(c); });
  std::snprintf(media->id83, sizeof media->id83, "%.8s", ident.c_str());
  if (!title.empty()) media->title = title;
  if (!comment.empty()) media->comment = comment;
  media->authoring_software = kSoftware;
  media->orig_video_filename = BaseName(video_path);
  media->stream_type = kStreamType;
  media->video_width = seq.width;
  media->video_height = seq.height;
  media->video_chroma = seq.chroma;
  media->video_fps = seq.frame_rate_code;
  media->frame_rate_num = seq.rate_num;
  media->frame_rate_den = seq.rate_den;
  media->gop_struct = GopStructure(pictures);
  media->closed_gop = seq.closed_gop;
  media->video_frames = static_cast<std::uint32_t>(pictures.size() - 1);
  media->video_bitrate = static_cast<std::uint32_t>(
      es.size() * 8ull * seq.rate_num / (static_cast<std::uint64_t>(seq.rate_den) * pictures.size()));
  media_new_uuid(media->video_uuid);
  std::uint64_t audio_bytes = 0;
  if (!audio_entries.empty()) {
    const IndexEntry& last = audio_entries.back();
    audio_bytes = static_cast<std::uint64_t>(last.offset) + static_cast<std::uint64_t>(last.size);
    media->orig_audio_filename = BaseName(audio_path);
    media->audio_type = kAudioTypePcm;
    media->sample_rate = kSampleRate;
    media->sample_width = kSampleBytes * 8;
    media->packing_width = kSampleBytes * 8;
    media->audio_tracks = kChannels;
    media->audio_frames = static_cast<std::uint32_t>(audio_entries.size() - 1);
    media_new_uuid(media->audio_uuid);
  }
  media->total_size = static_cast<std::uint32_t>(es.size() + audio_bytes);

  bool ok = WriteFile(out + ".m2v", es.data(), es.size()) && WriteIndex(out + ".m2v.idx", video_entries);
  if (ok && !audio_entries.empty())
    ok = WriteFile(out + ".aif", pcm.data(), audio_bytes) && WriteIndex(out + ".aif.idx", audio_entries);
  ok = ok && media_save((out + ".hly").c_str(), media) == 1;
  media_free(media);
  if (!ok) return Fail(out + ": cannot write the media files");
  std::printf("%s.hly: %zu pictures %ux%u at %u/%u, %zu audio frames\n", out.c_str(), pictures.size(), seq.width,
              seq.height, seq.rate_num, seq.rate_den, audio_entries.size());
  return 0;
}
