// Test-side helpers for hlytools, written from the file layouts rather than
// from the program's own code: information records, index files, MPEG-2
// picture scanning, a scratch directory and a process runner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hlytest {

using Bytes = std::vector<std::uint8_t>;

// Information file records, big-endian code/size/value.
class InfoBuilder {
 public:
  InfoBuilder& Raw(std::uint32_t code, const Bytes& value);
  InfoBuilder& RawSized(std::uint32_t code, std::uint32_t size, const Bytes& value);
  InfoBuilder& Text(std::uint32_t code, const std::string& s);  // with its NUL
  InfoBuilder& Byte(std::uint32_t code, std::uint8_t v);
  InfoBuilder& U32(std::uint32_t code, std::uint32_t v);
  InfoBuilder& U64(std::uint32_t code, std::uint64_t v);
  InfoBuilder& Pair(std::uint32_t code, std::uint32_t a, std::uint32_t b);
  InfoBuilder& End();
  const Bytes& bytes() const { return out_; }

 private:
  Bytes out_;
};

// One record as read back from a file.
struct InfoRecord {
  std::uint32_t code;
  Bytes value;
};
// All records up to the end record (included); nullopt for a malformed file.
std::optional<std::vector<InfoRecord>> ReadInfo(const std::string& path);
const InfoRecord* Find(const std::vector<InfoRecord>& recs, std::uint32_t code);
std::uint32_t ValueU32(const InfoRecord& r);
std::string ValueText(const InfoRecord& r);

struct Entry {
  std::int64_t offset;
  std::uint32_t frame;
  std::int32_t size;
  std::uint8_t flags[4];
};
Bytes IndexBytes(const std::vector<Entry>& entries);
// Entries of an index file; nullopt when the header is not an index header.
std::optional<std::vector<Entry>> ReadIndex(const std::string& path);

// Frames of an MPEG-2 video elementary stream: each picture, with the
// sequence and GOP headers right before it, up to the next one.
std::vector<std::pair<std::size_t, std::size_t>> ScanPictures(const Bytes& es);

Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& data);
bool Exists(const std::string& path);

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct RunResult {
  int status = -1;  // exit status, or -1 after a signal or time-out
  std::string out;
  std::string err;
};
struct RunOptions {
  std::string cwd;
  long file_size_limit = -1;  // RLIMIT_FSIZE for the child, when not -1
  int timeout_s = 30;
};
// Runs HALYARD_BIN_DIR/program with args.
RunResult RunTool(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options = {});

}  // namespace hlytest
