/*
 * Joins two or more recordings into new essence files with rebuilt indexes and one info record.
 * hlycat parses the arguments and hands them to a Concatenation, whose Run names the outputs,
 * takes the format from the first source and checks every source before it opens an output for
 * writing. The frames of each source are then appended in turn to the same Sink objects, where the
 * running frame number and the end offset supply the new index entries. The info record is saved
 * last, after the sinks have closed. From the opening of the sinks on, a failure goes through
 * Fail, which removes what the run created.
 */
#include "concat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "file_utils.h"
#include "halyard/fullio.h"
#include "index_file.h"
#include "listing.h"
#include "media_info.h"

namespace {

// Exit status of a usage error and return value of a failed run.
constexpr int kFailed = 255;
// Frames are copied through one buffer of this size (plus the padding).
constexpr std::size_t kCopyChunk = 4u << 20;
// Each video frame is filled up with zero bytes to a multiple of this, so every video frame in the
// result starts at a multiple of 16.
constexpr std::size_t kVideoAlign = 16;

// Pairs media_alloc with media_free, so that early returns release the record.
struct MediaDeleter {
  void operator()(MediaInfo* m) const { media_free(m); }
};
using MediaPtr = std::unique_ptr<MediaInfo, MediaDeleter>;

// Ends the process, so ParseArguments needs no error return. It is called only before a
// Concatenation exists, when there are no outputs to remove.
[[noreturn]] void concat_usage(int status) {
  std::printf("hlycat %s (part of hlytools)\n", kHlytoolsVersion);
  std::printf("concat hly files to build a new one.\n");
  std::printf("\t-v,--version:  show version string for this program\n");
  std::printf("\t-h,--help:     show this present usage information\n");
  std::printf("\t-o,--output filename: set destination complete pathname\n");
  std::printf("\t-si,--stream-odetics-ID string: set a 8 chars ID used to identify the stream\n");
  std::printf("\t-st,--stream-title string: set the stream title\n");
  std::printf("\t-sc,--stream-comment string: set the stream comment\n");
  std::printf("\n");
  std::fflush(stdout);
  std::exit(status);
}

// The helper is called without a buffer and hands back heap memory, which is freed here once
// copied. A null result becomes an empty string, a path that open and stat reject.
std::string Join(const std::string& dir, const std::string& name) {
  char* p = get_absolute_path(nullptr, 0, dir.c_str(), name.c_str());
  std::string s = p != nullptr ? p : "";
  std::free(p);
  return s;
}

std::string DirectoryOf(const std::string& path) {
  char* p = get_directory_from_path(nullptr, 0, path.c_str());
  std::string s = p != nullptr ? p : "";
  std::free(p);
  return s;
}

// A source's files, resolved against the source's own directory.
struct SourceFiles {
  std::string info, video, video_index, audio, audio_index;
};

SourceFiles FilesOf(const std::string& info, const MediaInfo& m) {
  std::string dir = DirectoryOf(info);
  // A name absent from the record is joined as an empty string, so an unset MediaText is never
  // dereferenced.
  auto at = [&dir](const MediaText& t) { return Join(dir, t ? *t : std::string()); };
  return {info, at(m.video_path), at(m.video_index_path), at(m.audio_path),
          at(m.audio_index_path)};
}

// The base offset is set between index_initialize and index_open; a negative one counts as 0.
// After success the caller has to call index_close.
bool OpenIndex(const std::string& path, std::int64_t base, IndexFile* idx) {
  index_initialize(idx);
  idx->base_offset = base > 0 ? base : 0;
  return index_open(path.c_str(), idx) != 0;
}

// Gives -1 when the file cannot be examined. CheckEntries then finds any entry with an offset of 0
// or more out of bounds.
off_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The last frame to copy from a source.
std::uint32_t LastFrame(const MediaInfo& m) {
  // The frame fields hold the number of the last frame, counted from 0, which is why the loops run
  // to last inclusive. With 99 for video and 89 for audio the result is 89, so 90 frames are
  // copied and the longer stream is cut. Audio without tracks or frames does not limit the video.
  if (m.audio_tracks != 0 && m.audio_frames != 0) return std::min(m.video_frames, m.audio_frames);
  return m.video_frames;
}

// Checks every entry that will be copied: it must lie inside its essence.
bool CheckEntries(const std::string& index_path, std::int64_t base, off_t essence_size,
                  std::uint32_t last, const char* kind, const std::string& source) {
  IndexFile idx;
  if (!OpenIndex(index_path, base, &idx)) return false;
  bool ok = true;
  // The counter is 64 bits wide because last may be the largest 32-bit value; a 32-bit counter
  // would wrap and never exceed it.
  for (std::uint64_t j = 0; j <= last && ok; ++j) {
    IndexEntry e;
    // The bounds test that follows subtracts the offset from the file size instead of adding
    // offset and size, which could overflow. In a file of 1000 bytes, an entry at offset 900 may
    // have at most 100.
    if (!index_read_dp(&idx, static_cast<unsigned long>(j), &e)) {
      std::printf("Error: bad %s index file for media '%s'\n", kind, source.c_str());
      ok = false;
    } else if (e.offset > essence_size || e.size > essence_size - e.offset) {
      std::printf("Error: %s index entry %" PRIu64 " (offset %" PRId64 ", size %" PRId32
                  ") lies outside the %s file of media '%s'\n",
                  kind, j, e.offset, e.size, kind, source.c_str());
      ok = false;
    }
  }
  index_close(&idx);
  return ok;
}

// Validates one source against the new media; prints the first fault.
bool CheckSource(const std::string& path, const MediaInfo& out) {
  std::printf("checking validity for media '%s'...\n", lookup_filename(path.c_str()));
  MediaPtr m(media_alloc());
  if (!media_load(path.c_str(), m.get())) {
    std::printf("Error: Failed to load media '%s'\n", path.c_str());
    return false;
  }
  SourceFiles f = FilesOf(path, *m);
  const char* p = path.c_str();
  // Each format passed here must take exactly one string, the source's path. The false it returns
  // lets a check report and leave in one statement.
  auto fail = [p](const char* fmt) {
    std::printf(fmt, p);
    return false;
  };
  IndexFile idx;
  // The first source decides whether there is audio. If it has none, the audio of later sources is
  // neither checked nor copied; if it has some, a source with a different number of tracks is
  // refused.
  if (out.audio_tracks != 0) {
    if (m->audio_tracks != out.audio_tracks) return fail("Error: mismatched audio tracks for media '%s'\n");
    if (m->audio_type != out.audio_type) return fail("Error: mismatched audio type for media '%s'\n");
    if (m->audio_frames == 0) return fail("Error: unexpected null audio duration for media '%s'\n");
    if (m->sample_rate != out.sample_rate) return fail("Error: mismatched audio sample rate for media '%s'\n");
    if (m->sample_width != out.sample_width) return fail("Error: mismatched audio sample width for media '%s'\n");
    if (m->packing_width != out.packing_width) return fail("Error: mismatched audio packing width for media '%s'\n");
    if (test_existing_file(f.audio.c_str()) != 0) return fail("Error: Failed to open audio file for media '%s'\n");
    // Opened only to prove that it can be; CopySource opens it again for the copy.
    if (!OpenIndex(f.audio_index, m->audio_index_offset, &idx)) return fail("Error: Failed to open audio index file for media '%s'\n");
    index_close(&idx);
  }
  if (m->video_standard != out.video_standard) return fail("Error: mismatched video standard for media '%s'\n");
  // As the field is the last frame's number, an accepted source has at least two frames.
  if (m->video_frames == 0) return fail("Error: unexpected null video duration for media '%s'\n");
  if (m->video_chroma != out.video_chroma) return fail("Error: mismatched video chroma for media '%s'\n");
  if (m->video_height != out.video_height) return fail("Error: mismatched video height for media '%s'\n");
  if (m->video_width != out.video_width) {
    fail("Error: mismatched video width for media '%s'\n");
    std::printf("\t%d != %d\n", static_cast<int>(out.video_width), static_cast<int>(m->video_width));
    return false;
  }
  if (test_existing_file(f.video.c_str()) != 0) return fail("Error: Failed to open video file for media '%s'\n");
  if (!OpenIndex(f.video_index, m->video_index_offset, &idx)) return fail("Error: Failed to open video index file for media '%s'\n");
  index_close(&idx);

  // Every entry to be copied must lie inside its essence file.
  std::uint32_t last = LastFrame(*m);
  // Reads the index entries of all frames to be copied now, so that a bad entry late in the last
  // source stops the run before anything is written.
  if (!CheckEntries(f.video_index, m->video_index_offset, FileSize(f.video), last, "video", path)) {
    return false;
  }
  if (out.audio_tracks != 0 &&
      !CheckEntries(f.audio_index, m->audio_index_offset, FileSize(f.audio), last, "audio", path)) {
    return false;
  }
  return true;
}

// The files a run writes, removed again when it fails.
struct Outputs {
  // Only paths in created are ever unlinked, so a path must be added once the run has opened or is
  // about to write it, and not before.
  std::string info, video, video_index, audio, audio_index;
  std::vector<std::string> created;

  void RemoveCreated() {
    for (const std::string& p : created) unlink(p.c_str());
    // Emptied so that a second call removes nothing.
    created.clear();
  }
};

// Refuses an output that already exists as one of the sources' files.
bool CheckOutputsAreNotSources(const Outputs& out, bool with_audio,
                               const std::vector<std::string>& sources) {
  // The pointers refer to strings inside out. The audio names are left out for a silent result,
  // since those files will not be opened.
  std::vector<const std::string*> targets = {&out.info, &out.video, &out.video_index};
  if (with_audio) {
    targets.push_back(&out.audio);
    targets.push_back(&out.audio_index);
  }
  for (const std::string& src : sources) {
    MediaPtr m(media_alloc());
    if (!media_load(src.c_str(), m.get())) {
      std::printf("Error: Failed to load media '%s'\n", src.c_str());
      return false;
    }
    SourceFiles f = FilesOf(src, *m);
    for (const std::string* t : targets) {
      // An output that does not exist yet cannot be a source, so a failed stat skips it.
      struct stat ts {};
      if (stat(t->c_str(), &ts) != 0) continue;
      // All five files of a source are compared, even its audio when only video is copied, because
      // opening an output truncates it.
      for (const std::string* s : {&f.info, &f.video, &f.video_index, &f.audio, &f.audio_index}) {
        struct stat ss {};
        // Device and inode identify the file itself, so a symbolic link, a hard link or another
        // spelling of the path is caught as well.
        if (stat(s->c_str(), &ss) == 0 && ss.st_dev == ts.st_dev && ss.st_ino == ts.st_ino) {
          std::printf("Error: output file '%s' is the same file as '%s' of media '%s'\n",
                      t->c_str(), s->c_str(), src.c_str());
          return false;
        }
      }
    }
  }
  return true;
}

// One essence file being written, with its index.
struct Sink {
  // The -1 means not open. For a silent result the audio sink stays in this initial state and is
  // still passed to index_close.
  int fd = -1;
  off_t end = 0;  // where the next frame goes
  IndexFile index{0, 0, -1};
};

// One source's essence and index being read.
struct Source {
  int fd = -1;
  IndexFile index{0, 0, -1};
  // Source has no destructor, so CopySource calls this on every way out. It also accepts a source
  // of which nothing, or only the essence, has been opened.
  void Close() {
    if (fd >= 0) close(fd);
    fd = -1;
    index_close(&index);
  }
};

enum class Stream { Video, Audio };

// Copies frame j of `src` as frame n of `dst`; prints the fault and
// returns false when it cannot.
bool CopyFrame(Stream kind, Source& src, Sink& dst, std::uint32_t j, std::uint32_t n,
               std::vector<char>& buf) {
  bool video = kind == Stream::Video;
  IndexEntry e;
  if (!index_read_dp(&src.index, j, &e)) {
    std::printf(video ? "Error: index read video error\n" : "Error: index read audio error\n");
    return false;
  }
  // Noted before the writes below move dst.end, because the index entry needs the frame's start.
  std::int64_t new_offset = dst.end;
  std::size_t left = static_cast<std::size_t>(e.size);
  // A video frame of 100 bytes leaves 4 over a multiple of 16 and gets 12 bytes of padding; one of
  // 96 gets none. Audio is never padded.
  std::size_t pad = video && left % kVideoAlign != 0 ? kVideoAlign - left % kVideoAlign : 0;
  // Positioned reads and appends: a frame costs four system calls with its
  // two index entries.
  off_t from = static_cast<off_t>(e.offset);
  if (from < 0) {
    if (video) std::printf("Error: %d: lseek video error for frame %d\n", src.fd, static_cast<int>(j));
    else std::printf("Error: lseek audio error\n");
    return false;
  }
  // Runs at least once, so an empty frame passes through with a piece of 0 bytes. A frame of 10 MB
  // is copied as pieces of 4, 4 and 2 MB.
  do {
    std::size_t piece = std::min(left, kCopyChunk);
    // Anything short of the full piece is a failure, so a source that was shortened after the
    // check stops the run.
    if (halyard::PreadFull(src.fd, buf.data(), piece, from) != static_cast<ssize_t>(piece)) {
      std::printf(video ? "Error: video data read error\n" : "Error: audio data read error\n");
      return false;
    }
    left -= piece;
    from += static_cast<off_t>(piece);
    // The padding rides on the frame's last write.
    std::size_t extra = left == 0 ? pad : 0;
    // The buffer must have kVideoAlign bytes beyond kCopyChunk, as Run allocates it: the last
    // piece may fill the chunk and still need up to 15 zero bytes.
    std::memset(buf.data() + piece, 0, extra);
    if (!halyard::WriteFull(dst.fd, buf.data(), piece + extra)) {
      std::printf(video ? "Error: video data write error\n" : "Error: audio data write error\n");
      return false;
    }
    // Writes are sequential from an empty file, so end stays equal to the file position.
    dst.end += static_cast<off_t>(piece + extra);
  } while (left > 0);
  // Only offset and frame number are replaced. The size remains that of the source frame, so the
  // padding is not counted in the index.
  e.offset = new_offset;
  e.frame = n;
  if (!index_save_dp(&dst.index, n, &e)) {
    std::printf(video ? "Error: video index write error\n" : "Error: audio index write error\n");
    return false;
  }
  return true;
}

// A null pointer means the option was not given. The pointers refer to the argument strings
// themselves, which must outlive this object; the source names are copied.
struct Options {
  const char* output = nullptr;
  const char* id = nullptr;
  const char* title = nullptr;
  const char* comment = nullptr;
  std::vector<std::string> sources;
};

Options ParseArguments(int argc, char* const argv[]) {
  Options o;
  // Starts at 0, so argv must hold the arguments alone, without the program's name in front.
  int i = 0;
  for (; i < argc; ++i) {
    const char* a = argv[i];
    auto is = [a](const char* s) { return std::strcmp(a, s) == 0; };
    const char** value = nullptr;
    // Takes effect as soon as it is met, whatever the arguments after it.
    if (is("-v") || is("--version") || is("-h") || is("--help")) concat_usage(0);
    // value points at the field that the next argument fills. A repeated option overwrites the
    // earlier value, and the first argument that is no option ends the loop.
    if (is("-o") || is("--output")) value = &o.output;
    else if (is("-si") || is("--stream-odeticsd-ID")) value = &o.id;
    else if (is("-st") || is("--stream-title")) value = &o.title;
    else if (is("-sc") || is("--stream-comment")) value = &o.comment;
    else break;
    if (i + 1 >= argc) concat_usage(kFailed);
    *value = argv[++i];
  }
  // Everything from there on is a source, even if it starts with a dash, so options must come
  // before the sources.
  for (; i < argc; ++i) o.sources.emplace_back(argv[i]);
  if (o.output == nullptr || o.sources.size() < 2) concat_usage(kFailed);
  return o;
}

// One run: the result's names and record, the sinks it writes, and what it
// has created so far (removed again when a later step fails).
class Concatenation {
 public:
  // Keeps a reference to the options, which must outlive the run.
  explicit Concatenation(const Options& opt) : opt_(opt), media_(media_alloc()) {}
  int Run();

 private:
  bool NameOutputs();
  void DescribeResult();
  bool TakeFormatOfFirst();
  bool OpenSink(const std::string& path, const std::string& index_path, Sink* sink, const char* file_error,
                const char* index_error);
  bool OpenSinks();
  bool CopySource(const std::string& path);
  bool CloseSinks();
  int Fail();

  const Options& opt_;
  std::string out_dir_, base_;
  Outputs out_;
  MediaPtr media_;
  bool with_audio_ = false;
  Sink video_, audio_;
  // Shared by all frames of both streams, so it is allocated once.
  std::vector<char> buf_;
  std::uint32_t n_ = 0;  // frames written
};

int Concatenation::Run() {
  // Up to OpenSinks nothing has been created, so failures return directly; from there on they have
  // to go through Fail.
  if (!NameOutputs()) return kFailed;
  DescribeResult();
  if (!TakeFormatOfFirst()) return kFailed;
  with_audio_ = media_->audio_tracks != 0;
  // The first source is checked too. Its format matches trivially, but its files and index entries
  // still need the test.
  for (const std::string& src : opt_.sources) {
    if (!CheckSource(src, *media_)) return kFailed;
  }
  if (!CheckOutputsAreNotSources(out_, with_audio_, opt_.sources)) return kFailed;

  std::printf("starting import process\n");
  if (!OpenSinks()) return Fail();
  buf_.resize(kCopyChunk + kVideoAlign);
  for (const std::string& path : opt_.sources) {
    if (!CopySource(path)) return Fail();
  }
  // The sinks are closed before the record is saved, so an error that appears only on close still
  // prevents a result from being announced.
  if (!CloseSinks()) return Fail();

  std::printf("saving result file in '%s'\n", out_.info.c_str());
  // Noted before the save, so that a record written only in part is removed as well.
  out_.created.push_back(out_.info);
  if (!media_save(out_.info.c_str(), media_.get())) return Fail();
  return 0;
}

// The result's base name and folder, and its record's file.
bool Concatenation::NameOutputs() {
  out_dir_ = DirectoryOf(opt_.output);
  char* name = get_filename_from_path(nullptr, 0, opt_.output);
  base_ = name != nullptr ? name : "";
  std::free(name);
  // "show.hly" and "show" both give the base "show". A bare ".hly" leaves nothing and is refused
  // below.
  if (base_.size() >= 4 && base_.compare(base_.size() - 4, 4, ".hly") == 0) base_.resize(base_.size() - 4);
  if (base_.empty()) {
    std::printf("Error: no file name in output '%s'\n", opt_.output);
    return false;
  }
  out_.info = Join(out_dir_, base_ + ".hly");
  return true;
}

// The essence files, the software and the texts of the new record.
void Concatenation::DescribeResult() {
  MediaInfo& nm = *media_;
  // The record stores bare names, which FilesOf resolves against the record's own folder when the
  // result is read; out_ keeps the full paths for opening.
  nm.video_path = base_ + ".m2v";
  nm.video_index_path = base_ + ".m2v.idx";
  nm.audio_path = base_ + ".aif";
  nm.audio_index_path = base_ + ".aif.idx";
  out_.video = Join(out_dir_, *nm.video_path);
  out_.video_index = Join(out_dir_, *nm.video_index_path);
  out_.audio = Join(out_dir_, *nm.audio_path);
  out_.audio_index = Join(out_dir_, *nm.audio_index_path);

  char software[64];
  std::snprintf(software, sizeof software, "%s %s", "hlycat", kHlytoolsVersion);
  nm.authoring_software = software;
  nm.stream_type = 5;
  nm.loop_mode = 0;
  if (opt_.title != nullptr) nm.title = opt_.title;
  if (opt_.comment != nullptr) nm.comment = opt_.comment;
  // At most eight characters are kept: "MYSTREAM01" becomes "MYSTREAM".
  std::snprintf(nm.id83, sizeof nm.id83, "%.8s", opt_.id != nullptr ? opt_.id : "UNTITLED");
}

// The video and audio format come from the first source.
bool Concatenation::TakeFormatOfFirst() {
  MediaPtr first(media_alloc());
  if (!media_load(opt_.sources[0].c_str(), first.get())) {
    std::printf("ERROR: failed to load media '%s'\n", opt_.sources[0].c_str());
    return false;
  }
  const MediaInfo& f = *first;
  MediaInfo& nm = *media_;
  nm.video_chroma = f.video_chroma;
  nm.gop_struct = f.gop_struct;
  nm.video_bitrate = f.video_bitrate;
  nm.video_height = f.video_height;
  nm.video_width = f.video_width;
  nm.video_standard = f.video_standard;
  nm.video_fps = f.video_fps;
  nm.frame_rate_num = f.frame_rate_num;
  nm.frame_rate_den = f.frame_rate_den;
  nm.audio_delay = f.audio_delay;
  nm.packing_width = f.packing_width;
  nm.sample_rate = f.sample_rate;
  nm.sample_width = f.sample_width;
  nm.audio_type = f.audio_type;
  // A first source with tracks but no audio frames counts as silent, which turns audio off for the
  // whole run.
  nm.audio_tracks = f.audio_frames != 0 ? f.audio_tracks : 0;
  return true;
}

// One essence file and its index; each is noted as created once it is.
bool Concatenation::OpenSink(const std::string& path, const std::string& index_path, Sink* sink,
                             const char* file_error, const char* index_error) {
  // Empties a file that already exists, which is why CheckOutputsAreNotSources must have passed
  // before.
  sink->fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (sink->fd < 0) {
    std::printf(file_error, path.c_str());
    return false;
  }
  // Added before the index is attempted, so that a failure there still removes the essence file.
  out_.created.push_back(path);
  if (!index_create(index_path.c_str(), &sink->index)) {
    std::printf(index_error, index_path.c_str());
    return false;
  }
  out_.created.push_back(index_path);
  return true;
}

bool Concatenation::OpenSinks() {
  if (!OpenSink(out_.video, out_.video_index, &video_, "Error: Failed to create video file for media '%s'\n",
                "Error: Failed to create video index file '%s'\n")) {
    return false;
  }
  return !with_audio_ || OpenSink(out_.audio, out_.audio_index, &audio_, "Error: Failed to create audio file '%s'\n",
                                  "Error: Failed to create audio index file  '%s'\n");
}

// Appends every frame of one source to the sinks.
bool Concatenation::CopySource(const std::string& path) {
  std::printf("importing media '%s'...\n", lookup_filename(path.c_str()));
  MediaPtr m(media_alloc());
  if (!media_load(path.c_str(), m.get())) {
    std::printf("Error: failed to load media '%s'\n", path.c_str());
    return false;
  }
  SourceFiles f = FilesOf(path, *m);
  std::uint32_t last = LastFrame(*m);
  // Both exist before source_fail is defined, so it can close them whichever open failed.
  Source sv, sa;
  auto source_fail = [&](const char* fmt) {
    // The format is null when CopyFrame has already printed the fault.
    if (fmt != nullptr) std::printf(fmt, path.c_str());
    sv.Close();
    sa.Close();
    return false;
  };
  sv.fd = open(f.video.c_str(), O_RDONLY | O_CLOEXEC);
  if (sv.fd < 0) return source_fail("Error: Failed to open video file for media '%s'\n");
  if (!OpenIndex(f.video_index, m->video_index_offset, &sv.index)) {
    return source_fail("Error: Failed to open video index file for media '%s'\n");
  }
  if (with_audio_) {
    sa.fd = open(f.audio.c_str(), O_RDONLY | O_CLOEXEC);
    if (sa.fd < 0) return source_fail("Error: Failed to open audio file for media '%s'\n");
    if (!OpenIndex(f.audio_index, m->audio_index_offset, &sa.index)) {
      return source_fail("Error: Failed to open audio index file for media '%s'\n");
    }
  }
  MediaInfo& nm = *media_;
  // j restarts with each source while n_ runs on. With last frames 99 and 49, the second source's
  // frames 0 to 49 become 100 to 149.
  for (std::uint64_t j = 0; j <= last; ++j, ++n_) {
    auto frame = static_cast<std::uint32_t>(j);
    if (!CopyFrame(Stream::Video, sv, video_, frame, n_, buf_)) return source_fail(nullptr);
    // Set to the number of the frame just written and not to a count, in line with how LastFrame
    // reads it: the example above ends with 149.
    nm.video_frames = n_;
    if (with_audio_) {
      // Uses the same frame and n_ as the video, so entry n of both indexes belongs to the same
      // moment.
      if (!CopyFrame(Stream::Audio, sa, audio_, frame, n_, buf_)) return source_fail(nullptr);
      nm.audio_frames = n_;
    }
  }
  sv.Close();
  sa.Close();
  return true;
}

// Closes the essence files and indexes; every failure is told.
bool Concatenation::CloseSinks() {
  bool closed = true;
  // A failed close does not stop the loop, so the other file is closed too. The descriptors are
  // then set to -1, which keeps Fail from closing them again.
  for (int* fd : {&video_.fd, &audio_.fd}) {
    if (*fd >= 0 && close(*fd) != 0) {
      std::printf("Error: failed to close essence file: %s\n", std::strerror(errno));
      closed = false;
    }
    *fd = -1;
  }
  // index_close stands on the left of the && so that it runs even after an earlier failure.
  closed = index_close(&video_.index) && closed;
  closed = index_close(&audio_.index) && closed;
  return closed;
}

int Concatenation::Fail() {
  // Close results are ignored here, since the files are about to be removed.
  for (int fd : {video_.fd, audio_.fd}) {
    if (fd >= 0) close(fd);
  }
  index_close(&video_.index);
  index_close(&audio_.index);
  out_.RemoveCreated();
  return kFailed;
}

int Concatenate(const Options& opt) { return Concatenation(opt).Run(); }

}  // namespace

// Returns 0 or kFailed, except that help, version and usage errors end the process inside
// ParseArguments.
int hlycat(int argc, char* const argv[]) {
  Options opt = ParseArguments(argc, argv);
  return Concatenate(opt);
}
