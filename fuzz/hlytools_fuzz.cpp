// hlytools' files: a media information file (loaded, listed through every
// template, saved; what was saved must load and save to the same bytes),
// an index file (every entry read; written again, it must read back the
// same), and a listing format of the command line expanded over a loaded
// media file. The first byte picks the file.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "index_file.h"
#include "listing.h"
#include "media_info.h"
#include "support.h"

namespace {

using halyard::fuzz::Bytes;
using halyard::fuzz::Check;
using halyard::fuzz::Input;
using halyard::fuzz::Root;
using halyard::fuzz::WriteRootFile;

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void Info(const Bytes& file, const std::string& format) {
  const std::string path = WriteRootFile("/data/in.hly", file.data(), file.size());
  media_detect(path.c_str());
  MediaInfo* m = media_alloc();
  if (m == nullptr) return;
  if (media_load(path.c_str(), m) == 1) {
    for (const char* t : {"default", "ftp", "all"}) listing_expand(listing_template(t), *m, path.c_str());
    if (!format.empty()) listing_expand(format.c_str(), *m, path.c_str());
    media_stream_duration(*m);
    media_complete(*m);
    const std::string once = Root() + "/data/once.hly", twice = Root() + "/data/twice.hly";
    Check(media_save(once.c_str(), m) == 1, "a loaded media file saves");
    // Read back into a reset object: a record left out because its value was
    // 0 then reads as 0 again, where a fresh object's defaults would differ.
    MediaInfo* again = media_alloc();
    media_reset(again);
    Check(media_load(once.c_str(), again) == 1, "a saved media file loads");
    Check(media_save(twice.c_str(), again) == 1, "a reloaded media file saves");
    Check(ReadAll(once) == ReadAll(twice), "a saved media file loads and saves to the same bytes");
    media_free(again);
  }
  media_free(m);
}

void Index(const Bytes& file) {
  const std::string path = WriteRootFile("/data/in.m2v.idx", file.data(), file.size());
  IndexFile idx;
  index_initialize(&idx);
  if (index_open(path.c_str(), &idx) != 1) return;
  std::vector<IndexEntry> entries;
  for (unsigned long n = 0; n < 64; ++n) {
    IndexEntry e{};
    if (index_read_dp(&idx, n, &e) != 1) break;
    entries.push_back(e);
  }
  index_close(&idx);
  const std::string copy = Root() + "/data/copy.m2v.idx";
  IndexFile out;
  index_initialize(&out);
  Check(index_create(copy.c_str(), &out) == 1, "an index file is created");
  for (unsigned long n = 0; n < entries.size(); ++n)
    Check(index_save_dp(&out, n, &entries[n]) == 1, "an index entry is written");
  Check(index_close(&out) == 1, "a written index file closes");
  IndexFile back;
  index_initialize(&back);
  Check(index_open(copy.c_str(), &back) == 1, "a written index file opens");
  for (unsigned long n = 0; n < entries.size(); ++n) {
    IndexEntry e{};
    Check(index_read_dp(&back, n, &e) == 1 && e.offset == entries[n].offset && e.frame == entries[n].frame &&
              e.size == entries[n].size && std::equal(e.flags, e.flags + 4, entries[n].flags),
          "a written index entry reads back the same");
  }
  index_close(&back);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halyard::fuzz::QuietStdout();
  halyard::fuzz::Root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t which = in.U8() % 3;
  if (which == 2) {
    // A listing format (up to its NUL), then the media file.
    Bytes f = in.Take(in.U8());
    std::string format(f.begin(), f.end());
    format = format.substr(0, format.find('\0'));
    Info(in.Rest(), format.empty() ? "%" : format);
    return 0;
  }
  const Bytes file = in.Rest();
  if (which == 0)
    Info(file, "");
  else
    Index(file);
  return 0;
}
