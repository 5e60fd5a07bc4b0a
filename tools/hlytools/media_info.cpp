#include "media_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "halyard/bigendian.h"
#include "halyard/bytereader.h"
#include "halyard/fullio.h"

namespace {

// How a record's value is laid out and which field it fills.
enum class Kind {
  Text,       // text with its NUL, at most kMediaMaxText bytes
  Id83,       // the 9-byte identifier
  Byte,       // one byte, held in an int
  U32,        // unsigned 32-bit
  S32,        // signed 32-bit
  Date,       // 32-bit seconds; a short value fails without a message
  FrameRate,  // numerator and denominator, 32-bit each
  Offset,     // 64-bit, or a signed 32-bit value when reading
  Key,        // 16 bytes, size checked
  Uuid,       // 16 bytes whatever the size says
  TotalSize,  // 8 bytes whatever the size says; the low word is kept
  Version4,   // four version bytes
  Discard,    // read and dropped
  Obsolete,   // read, dropped, with an alert
};

// When media_save writes the record.
enum class When { Always, Set, NotZero, AboveZero, Never };

struct Record {
  std::uint32_t code;
  const char* name;
  Kind kind;
  When when;
  // The field: the member pointer that matches `kind` (others stay null).
  MediaText MediaInfo::*text = nullptr;
  int MediaInfo::*byte = nullptr;
  std::uint32_t MediaInfo::*u32 = nullptr;
  std::int32_t MediaInfo::*s32 = nullptr;
  std::int64_t MediaInfo::*off = nullptr;
  std::uint8_t (MediaInfo::*b16)[16] = nullptr;
};

#define CODE(c) INFO_CODE_##c, "INFO_CODE_" #c
constexpr Record T(std::uint32_t c, const char* n, MediaText MediaInfo::*m, When w = When::Set) {
  Record r{c, n, Kind::Text, w};
  r.text = m;
  return r;
}
constexpr Record B(std::uint32_t c, const char* n, int MediaInfo::*m, When w = When::Always) {
  Record r{c, n, Kind::Byte, w};
  r.byte = m;
  return r;
}
constexpr Record U(std::uint32_t c, const char* n, std::uint32_t MediaInfo::*m,
                   When w = When::Always) {
  Record r{c, n, Kind::U32, w};
  r.u32 = m;
  return r;
}
constexpr Record S(std::uint32_t c, const char* n, std::int32_t MediaInfo::*m,
                   When w = When::Always) {
  Record r{c, n, Kind::S32, w};
  r.s32 = m;
  return r;
}
constexpr Record O(std::uint32_t c, const char* n, std::int64_t MediaInfo::*m) {
  Record r{c, n, Kind::Offset, When::Always};
  r.off = m;
  return r;
}
constexpr Record X(std::uint32_t c, const char* n, Kind k, std::uint8_t (MediaInfo::*m)[16]) {
  Record r{c, n, k, When::NotZero};
  r.b16 = m;
  return r;
}
constexpr Record Other(std::uint32_t c, const char* n, Kind k, When w) { return Record{c, n, k, w}; }

// Every known record, in the order media_save writes them; the end record
// is written after them.
const Record kRecords[] = {
    T(CODE(VIDEO_PATH), &MediaInfo::video_path, When::Always),
    T(CODE(AUDIO_PATH), &MediaInfo::audio_path, When::Always),
    Other(CODE(ID83), Kind::Id83, When::Always),
    B(CODE(LOOP_MODE), &MediaInfo::loop_mode),
    B(CODE(STREAM_TYPE), &MediaInfo::stream_type),
    B(CODE(VIDEO_ID), &MediaInfo::video_id),
    B(CODE(AUDIO_ID), &MediaInfo::audio_id),
    B(CODE(AUDIO_TYPE), &MediaInfo::audio_type),
    B(CODE(AUDIO_SUBID), &MediaInfo::audio_subid),
    S(CODE(VIDEO_STANDARD), &MediaInfo::video_standard),
    U(CODE(VIDEO_WIDTH), &MediaInfo::video_width),
    U(CODE(VIDEO_HEIGHT), &MediaInfo::video_height),
    U(CODE(VIDEO_BITRATE), &MediaInfo::video_bitrate),
    B(CODE(VIDEO_CHROMA), &MediaInfo::video_chroma),
    B(CODE(VIDEO_FPS), &MediaInfo::video_fps),
    Other(CODE(VIDEO_FRAME_RATE), Kind::FrameRate, When::Always),
    U(CODE(AUDIO_SAMPLE_RATE), &MediaInfo::sample_rate),
    U(CODE(AUDIO_SAMPLE_WIDTH), &MediaInfo::sample_width),
    U(CODE(AUDIO_FRAMES), &MediaInfo::audio_frames),
    U(CODE(VIDEO_FRAMES), &MediaInfo::video_frames),
    B(CODE(AUDIO_TRACKS), &MediaInfo::audio_tracks),
    O(CODE(VIDEO_OFFSET), &MediaInfo::video_offset),
    O(CODE(AUDIO_OFFSET), &MediaInfo::audio_offset),
    T(CODE(VIDEO_INDEX_PATH), &MediaInfo::video_index_path),
    T(CODE(AUDIO_INDEX_PATH), &MediaInfo::audio_index_path),
    S(CODE(AUDIO_DELAY), &MediaInfo::audio_delay),
    T(CODE(SUBTITLE_PATH), &MediaInfo::subtitle_path),
    T(CODE(FONT_PATH), &MediaInfo::font_path),
    O(CODE(AUDIO_INDEX_OFFSET), &MediaInfo::audio_index_offset),
    O(CODE(VIDEO_INDEX_OFFSET), &MediaInfo::video_index_offset),
    S(CODE(FRAME_OFFSET), &MediaInfo::frame_offset, When::AboveZero),
    X(CODE(CPL_ID), Kind::Key, &MediaInfo::cpl_id),
    X(CODE(VIDEO_KEY_ID), Kind::Key, &MediaInfo::video_key_id),
    X(CODE(AUDIO_KEY_ID), Kind::Key, &MediaInfo::audio_key_id),
    S(CODE(TIMECODE_OFFSET), &MediaInfo::timecode_offset, When::AboveZero),
    B(CODE(TIMECODE_DROP), &MediaInfo::timecode_drop),
    U(CODE(AUDIO_PACKING_WIDTH), &MediaInfo::packing_width),
    X(CODE(UUID), Kind::Uuid, &MediaInfo::uuid),
    T(CODE(TITLE), &MediaInfo::title),
    T(CODE(COMMENT), &MediaInfo::comment),
    B(CODE(MPEG_GOP_STRUCT), &MediaInfo::gop_struct, When::NotZero),
    Other(CODE(AUTHORING_VERSION), Kind::Version4, When::NotZero),
    T(CODE(AUTHORING_SOFTWARE), &MediaInfo::authoring_software),
    Other(CODE(AUTHORING_DATE), Kind::Date, When::NotZero),
    Other(CODE(TOTAL_SIZE), Kind::TotalSize, When::NotZero),
    U(CODE(HLY_VERSION), &MediaInfo::hly_version, When::NotZero),
    T(CODE(ORIG_VIDEO_FILENAME), &MediaInfo::orig_video_filename),
    T(CODE(AUTHORING_VIDEO_PATHNAME), &MediaInfo::authoring_video_pathname),
    T(CODE(ORIG_AUDIO_FILENAME), &MediaInfo::orig_audio_filename),
    T(CODE(AUTHORING_AUDIO_PATHNAME), &MediaInfo::authoring_audio_pathname),
    X(CODE(VIDEO_UUID), Kind::Uuid, &MediaInfo::video_uuid),
    X(CODE(AUDIO_UUID), Kind::Uuid, &MediaInfo::audio_uuid),
    X(CODE(SUB_UUID), Kind::Uuid, &MediaInfo::sub_uuid),
    B(CODE(VIDEO_CLOSEDGOP), &MediaInfo::closed_gop, When::NotZero),
    // Read, never written.
    Other(CODE(INDEX_PATH), Kind::Obsolete, When::Never),
    Other(CODE(VIDEO_AESKEY_CLEAR), Kind::Discard, When::Never),
    Other(CODE(AUDIO_AESKEY_CLEAR), Kind::Discard, When::Never),
};
#undef CODE

const Record* FindRecord(std::uint32_t code) {
  for (const Record& r : kRecords) {
    if (r.code == code) return &r;
  }
  return nullptr;
}

// The size a fixed-size record must have, or 0 for the others.
std::uint32_t FixedSize(Kind kind) {
  switch (kind) {
    case Kind::Byte: return 1;
    case Kind::U32:
    case Kind::S32:
    case Kind::Date:
    case Kind::Version4: return 4;
    case Kind::FrameRate: return 8;
    case Kind::Key: return 16;
    default: return 0;
  }
}

bool AllZero(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

// A value that runs past the end of the file: reported, never overread.
bool ShortValue(const char* name, std::uint32_t size) {
  std::printf("failed to read %u bytes for code %s\n", size, name);
  return false;
}

// Parses one record's value into the media. The reader holds the rest of
// the file; returns false (after its message) for a bad record.
bool LoadValue(const Record& r, std::uint32_t size, halyard::ByteReader& in, MediaInfo* m) {
  std::uint32_t fixed = FixedSize(r.kind);
  if (fixed != 0 && size != fixed) {
    std::printf("unexpected size for %s %lu instead of %d bytes\n", r.name,
                static_cast<unsigned long>(size), static_cast<int>(fixed));
    return false;
  }
  if (r.kind == Kind::Offset && size != 8 && size != 4) {
    std::printf("unexpected size for %s %lu instead of %d bytes\n", r.name,
                static_cast<unsigned long>(size), 4);
    return false;
  }
  // Identifiers and the total size have a fixed length whatever their size says.
  std::uint32_t need = r.kind == Kind::Uuid ? 16 : r.kind == Kind::TotalSize ? 8 : size;
  if (need > in.remaining()) {
    if (r.kind == Kind::Date) return false;
    return ShortValue(r.name, need);
  }
  if ((r.kind == Kind::Text && size > kMediaMaxText) ||
      (r.kind == Kind::Id83 && size > sizeof m->id83)) {
    std::printf("media_load::error - text of %u bytes too long for code %s (at most %u)\n", size,
                r.name,
                static_cast<unsigned>(r.kind == Kind::Text ? kMediaMaxText : sizeof m->id83));
    return false;
  }
  switch (r.kind) {
    case Kind::Text: {
      const char* v = reinterpret_cast<const char*>(in.view(size));
      m->*r.text = std::string(v, strnlen(v, size));
      break;
    }
    case Kind::Id83:
      std::memset(m->id83, 0, sizeof m->id83);
      in.bytes(m->id83, size);
      m->id83[sizeof m->id83 - 1] = '\0';
      break;
    case Kind::Byte: m->*r.byte = in.u8(); break;
    case Kind::U32: m->*r.u32 = in.be32(); break;
    case Kind::S32: m->*r.s32 = static_cast<std::int32_t>(in.be32()); break;
    case Kind::Date: m->authoring_date = in.be32(); break;
    case Kind::FrameRate:
      m->frame_rate_num = in.be32();
      m->frame_rate_den = in.be32();
      break;
    case Kind::Offset:
      m->*r.off = size == 8 ? static_cast<std::int64_t>(in.be64())
                            : static_cast<std::int64_t>(static_cast<std::int32_t>(in.be32()));
      break;
    case Kind::Key:
    case Kind::Uuid: in.bytes(m->*r.b16, 16); break;
    case Kind::TotalSize: m->total_size = static_cast<std::uint32_t>(in.be64()); break;
    case Kind::Version4: in.bytes(m->authoring_version, 4); break;
    case Kind::Discard: in.skip(size); break;
    case Kind::Obsolete:
      in.skip(size);
      std::printf("ALERT: obsolete code INFO_CODE_INDEX_PATH found -- ignored\n");
      break;
  }
  return in.ok();
}

// Record encoder for media_save.
class RecordWriter {
 public:
  void Header(std::uint32_t code, std::uint32_t size) {
    Be32(code);
    Be32(size);
  }
  void Be32(std::uint32_t v) {
    std::uint8_t b[4];
    halyard::PutBE32(b, v);
    Bytes(b, 4);
  }
  void Be64(std::uint64_t v) {
    std::uint8_t b[8];
    halyard::PutBE64(b, v);
    Bytes(b, 8);
  }
  void Bytes(const void* p, std::size_t n) {
    auto b = static_cast<const std::uint8_t*>(p);
    out_.insert(out_.end(), b, b + n);
  }
  const std::vector<std::uint8_t>& data() const { return out_; }

 private:
  std::vector<std::uint8_t> out_;
};

void SaveRecord(const Record& r, const MediaInfo* m, RecordWriter& w) {
  switch (r.kind) {
    case Kind::Text: {
      const MediaText& t = m->*r.text;
      if (r.when == When::Set && !t) return;
      const std::string& s = t ? *t : std::string();
      w.Header(r.code, static_cast<std::uint32_t>(s.size() + 1));
      w.Bytes(s.c_str(), s.size() + 1);
      return;
    }
    case Kind::Id83:
      w.Header(r.code, sizeof m->id83);
      w.Bytes(m->id83, sizeof m->id83);
      return;
    case Kind::Byte: {
      int v = m->*r.byte;
      if (r.when == When::NotZero && v == 0) return;
      w.Header(r.code, 1);
      std::uint8_t b = static_cast<std::uint8_t>(v);
      w.Bytes(&b, 1);
      return;
    }
    case Kind::U32: {
      std::uint32_t v = m->*r.u32;
      if (r.when == When::NotZero && v == 0) return;
      w.Header(r.code, 4);
      w.Be32(v);
      return;
    }
    case Kind::S32: {
      std::int32_t v = m->*r.s32;
      if (r.when == When::AboveZero && v <= 0) return;
      w.Header(r.code, 4);
      w.Be32(static_cast<std::uint32_t>(v));
      return;
    }
    case Kind::Date:
      if (m->authoring_date == 0) return;
      w.Header(r.code, 4);
      w.Be32(m->authoring_date);
      return;
    case Kind::FrameRate:
      w.Header(r.code, 8);
      w.Be32(m->frame_rate_num);
      w.Be32(m->frame_rate_den);
      return;
    case Kind::Offset:
      w.Header(r.code, 8);
      w.Be64(static_cast<std::uint64_t>(m->*r.off));
      return;
    case Kind::Key:
    case Kind::Uuid:
      if (AllZero(m->*r.b16, 16)) return;
      w.Header(r.code, 16);
      w.Bytes(m->*r.b16, 16);
      return;
    case Kind::TotalSize:
      if (m->total_size == 0) return;
      w.Header(r.code, 8);
      w.Be64(m->total_size);
      return;
    case Kind::Version4:
      if (AllZero(m->authoring_version, 4)) return;
      w.Header(r.code, 4);
      w.Bytes(m->authoring_version, 4);
      return;
    case Kind::Discard:
    case Kind::Obsolete: return;
  }
}

// Information files are small; anything larger is not one.
constexpr std::size_t kMaxInfoFile = 64u << 20;

}  // namespace

void media_new_uuid(std::uint8_t uuid[16]) {
  uuid_t u;
  uuid_generate_random(u);
  std::memcpy(uuid, u, 16);
  uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x40);
  uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);
}

MediaInfo* media_alloc() {
  auto* m = new MediaInfo{};
  media_init(m);
  return m;
}

void media_free(MediaInfo* media) {
  if (media == nullptr) return;
  media_reset(media);
  delete media;
}

void media_init(MediaInfo* media) {
  *media = MediaInfo{};
  media_reset(media);
  media_new_uuid(media->uuid);
  const std::uint8_t version[4] = {1, 0, 1, 0};
  std::memcpy(media->authoring_version, version, 4);
  media->hly_version = 1;
  media->authoring_date = static_cast<std::uint32_t>(std::time(nullptr));
}

void media_reset(MediaInfo* media) {
  *media = MediaInfo{};
  media->video_standard = -1;
  media->frame_rate_den = 1;
}

int media_detect(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::uint8_t head[16];
  bool whole = halyard::ReadFull(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head);
  close(fd);
  return whole && head[0] == 0x12 && head[1] == 0x34 ? 1 : 0;
}

int media_load(const char* path, MediaInfo* media) {
  std::vector<std::uint8_t> data;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0 || !halyard::ReadAll(fd, data, kMaxInfoFile)) {
    if (fd >= 0) close(fd);
    std::printf("media_load('%s') failed\n", path);
    return 0;
  }
  close(fd);
  halyard::ByteReader in(data.data(), data.size());
  for (;;) {
    if (in.remaining() < 4) return 1;
    std::uint32_t code = in.be32();
    if (in.remaining() < 4) return 0;
    std::uint32_t size = in.be32();
    if ((code >> 16) != 0x1234) {
      std::printf("media_load::error - invalid code %08lx\n", static_cast<unsigned long>(code));
      return 0;
    }
    if (code == INFO_CODE_END) return 1;
    const Record* r = FindRecord(code);
    if (r == nullptr) {
      std::printf("media_load::warning - unknown code %08lx length %lu\n",
                  static_cast<unsigned long>(code), static_cast<unsigned long>(size));
      if (size > in.remaining()) {
        char name[16];
        std::snprintf(name, sizeof name, "%08lx", static_cast<unsigned long>(code));
        return ShortValue(name, size);
      }
      in.skip(size);
      continue;
    }
    if (!LoadValue(*r, size, in, media)) return 0;
  }
}

int media_save(const char* path, const MediaInfo* media) {
  RecordWriter w;
  for (const Record& r : kRecords) {
    if (r.when != When::Never) SaveRecord(r, media, w);
  }
  w.Header(INFO_CODE_END, 0);

  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::printf("media_save('%s') failed\n", path);
    return 0;
  }
  const auto& bytes = w.data();
  bool written = halyard::WriteFull(fd, bytes.data(), bytes.size());
  int saved_errno = errno;
  if (close(fd) != 0 && written) {
    written = false;
    saved_errno = errno;
  }
  if (!written) {
    std::printf("media_save('%s') write failed: %s\n", path, std::strerror(saved_errno));
    return 0;
  }
  return 1;
}
