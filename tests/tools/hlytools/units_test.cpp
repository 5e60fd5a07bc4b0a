// In-process tests of the hlytools modules: path and UUID helpers, index
// files and the information file reader and writer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "file_utils.h"
#include "hly_test_support.h"
#include "index_file.h"
#include "media_info.h"

using hlytest::Bytes;
using hlytest::InfoBuilder;
using hlytest::ScratchDir;

namespace {

// Takes ownership of a string allocated by the path helpers and frees it after copying. A null
// result becomes "<null>", so a failed call shows up as a mismatch in the table and does not crash
// the test.
std::string Str(char* p) {
  std::string s = p != nullptr ? p : "<null>";
  std::free(p);
  return s;
}

// ---------------------------------------------------------------- paths

struct PathCase {
  // Results are computed while the table is built; the loop then merely compares them.
  const char* what;
  std::string got;
  std::string want;
};

TEST(PathUtils, SplitAndJoin) {
  char ext[64];
  // All rows share one buffer, so the result is copied into a string before the next call
  // overwrites it.
  auto extension = [&ext](const char* p) {
    return get_extension_from_path(ext, sizeof ext, p) == 0 ? std::string(ext) : "<fail>";
  };
  // Fetched beforehand because a null pointer must not reach the std::string in the table. The dot
  // in "a.b/c" belongs to the directory, so there is no extension to find.
  const char* none = find_extension("a.b/c");
  // A null buffer of size 0 makes the helpers allocate the result, which Str frees. Backslashes
  // count as separators and come out as slashes, and repeated slashes collapse to one. The two
  // extension functions differ when there is none: for "a.b/c" one gives an empty text and the
  // other null, while "plain" comes back whole. lookup_filename leaves "/abc" as it is, although
  // it strips "/x/" from "/x/y.hly".
  const PathCase cases[] = {
      {"dir of a/b//c", Str(get_directory_from_path(nullptr, 0, "a/b//c")), "a/b/"},
      {"dir of c", Str(get_directory_from_path(nullptr, 0, "c")), ""},
      {"dir of /c", Str(get_directory_from_path(nullptr, 0, "/c")), "/"},
      {"dir of a\\b", Str(get_directory_from_path(nullptr, 0, "a\\b")), "a/"},
      {"file of a/b/c.hly", Str(get_filename_from_path(nullptr, 0, "a/b/c.hly")), "c.hly"},
      {"file of c", Str(get_filename_from_path(nullptr, 0, "c")), "c"},
      {"file of x\\y", Str(get_filename_from_path(nullptr, 0, "x\\y")), "y"},
      {"join dir/// x\\y", Str(get_absolute_path(nullptr, 0, "dir///", "x\\y")), "dir/x/y"},
      {"join '' x", Str(get_absolute_path(nullptr, 0, "", "x")), "x"},
      {"join / a", Str(get_absolute_path(nullptr, 0, "/", "a")), "/a"},
      {"ext movie.hly", extension("movie.hly"), "hly"},
      {"ext a.b/c", extension("a.b/c"), ""},
      {"ext plain", extension("plain"), "plain"},
      {"lookup /x/y.hly", lookup_filename("/x/y.hly"), "y.hly"},
      {"lookup /abc", lookup_filename("/abc"), "/abc"},
      {"lookup a\\b", lookup_filename("a\\b"), "b"},
      {"find_extension d/e.f", find_extension("d/e.f"), "f"},
      {"find_extension a.b/c", none == nullptr ? "<null>" : none, "<null>"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(count_separators("a/b\\c/"), 3);
  EXPECT_EQ(count_separators(nullptr), 0);
  // The high word comes first: 1 and 2 make 4294967296 + 2.
  EXPECT_EQ(make_offset64(1, 2), (std::int64_t{1} << 32) + 2);
}

TEST(PathUtils, BuffersThatAreTooSmallAreRefused) {
  // Each helper holds back a different part of the buffer, so the same 8 bytes give limits of 4,
  // 6, 5 and 6 in the messages below. The lengths they report are those of the result: "abc", a
  // slash and "defg" make 8.
  char buf[8];
  testing::internal::CaptureStderr();
  EXPECT_EQ(get_directory_from_path(buf, sizeof buf, "abcdefgh/x"), nullptr);
  EXPECT_EQ(get_filename_from_path(buf, sizeof buf, "abcdefgh"), nullptr);
  EXPECT_EQ(get_absolute_path(buf, sizeof buf, "abc", "defg"), nullptr);
  EXPECT_EQ(get_extension_from_path(buf, sizeof buf, "a.abcdefg"), -1);
  // Capturing must end before the checks, so that the messages of all four calls are in one
  // string.
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error::get_directory_from_path index_path (8) > maxchar (4)"), std::string::npos);
  EXPECT_NE(err.find("Error::get_filename_from_path pathlen (8) > maxchar (6)"), std::string::npos);
  EXPECT_NE(err.find("Error::get_absolute_path resulting_pathlen (8) > maxchar (5)"), std::string::npos);
  EXPECT_NE(err.find("Error::get_extension_from_path result_pathlen(7) > maxchar (6)"), std::string::npos);
  // Exactly at the limit still fits.
  EXPECT_STREQ(get_absolute_path(buf, sizeof buf, "ab", "c"), "ab/c");
}

TEST(PathUtils, FileTestsAndCopies) {
  ScratchDir d;
  std::string a = d / "a", b = d / "b", hard = d / "hard";
  hlytest::WriteFile(a, {1, 2, 3});
  // These helpers answer 0 for yes and -1 for no, so they must not be used as plain booleans. A
  // directory is not an existing file here, nor a file an existing directory.
  EXPECT_EQ(test_existing_file(a.c_str()), 0);
  EXPECT_EQ(test_existing_file(d.path().c_str()), -1);
  EXPECT_EQ(test_existing_directory(d.path().c_str()), 0);
  EXPECT_EQ(test_existing_directory(a.c_str()), -1);
  EXPECT_EQ(test_existing_path(b.c_str()), -1);

  // A hard link gives one file two names, so a comparison of the path texts would not find them
  // equal.
  ASSERT_EQ(link(a.c_str(), hard.c_str()), 0);
  EXPECT_EQ(same_file(a.c_str(), hard.c_str()), 0);
  EXPECT_EQ(same_file(a.c_str(), d.path().c_str()), -1);
  // Neither path exists, so there is no file to compare and the names decide; a trailing slash
  // makes no difference.
  EXPECT_EQ(same_file("no/such/", "no/such"), 0);
  EXPECT_EQ(same_file("no/such", "no/such2"), -1);

  // A copy onto itself (here through a hard link) must not truncate it.
  EXPECT_NE(copy_file(hard.c_str(), a.c_str()), 0);
  EXPECT_EQ(hlytest::ReadFile(a), (Bytes{1, 2, 3}));
  EXPECT_EQ(copy_file(b.c_str(), a.c_str()), 0);
  EXPECT_EQ(hlytest::ReadFile(b), (Bytes{1, 2, 3}));
  std::string moved = d / "moved";
  EXPECT_EQ(move_file(moved.c_str(), b.c_str()), 0);
  // A move has to remove the old name, not just create the new one.
  EXPECT_FALSE(hlytest::Exists(b));
  EXPECT_EQ(hlytest::ReadFile(moved), (Bytes{1, 2, 3}));
  std::string touched = d / "t";
  EXPECT_EQ(touch_file(touched.c_str()), 0);
  EXPECT_EQ(test_existing_file(touched.c_str()), 0);
  std::string sub = d / "sub";
  EXPECT_EQ(make_directory(sub.c_str(), 0755), 0);
  EXPECT_EQ(remove_directory(sub.c_str()), 0);
}

TEST(UuidText, FormsAndValidation) {
  const std::uint8_t zero[16] = {};
  // Room for the 9 characters of "urn:uuid:", 36 of UUID text and the terminating NUL.
  char urn[46];
  EXPECT_STREQ(uuid_to_urn(urn, zero), "urn:uuid:00000000-0000-0000-0000-000000000000");
  const std::uint8_t u[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                              0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
  EXPECT_STREQ(uuid_to_urn(urn, u), "urn:uuid:01234567-89ab-cdef-fedc-ba9876543210");

  std::uint8_t back[16] = {};
  // Skips the 9-character prefix, since the parser takes the bare 36-character form.
  ASSERT_NE(uuid_from_text(back, urn + 9), nullptr);
  EXPECT_EQ(std::memcmp(back, u, 16), 0);
  // Upper-case digits are accepted and give the same bytes.
  EXPECT_NE(uuid_from_text(back, "01234567-89AB-CDEF-FEDC-BA9876543210"), nullptr);
  EXPECT_EQ(std::memcmp(back, u, 16), 0);

  const struct {
    const char* text;
    // 0 means valid and -1 invalid, as uuid_text_valid returns it.
    int valid;
  } cases[] = {
      {"01234567-89ab-cdef-fedc-ba9876543210", 0},
      {"012345678-9ab-cdef-fedc-ba9876543210", -1},  // first dash at 9
      {"01234567-89ab-cdef-fedc-ba987654321", -1},   // 35 characters
      {"01234567-89ab-cdef-fedc-ba98765432100", -1}, // 37
      {"0123456g-89ab-cdef-fedc-ba9876543210", -1},  // not hexadecimal
      {"01234567-89ab-cdef-fedc_ba9876543210", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(uuid_text_valid(c.text), c.valid) << c.text;
    // The parser and the validator have to agree on each text, so a string refused by one must not
    // be converted by the other.
    EXPECT_EQ(uuid_from_text(back, c.text) != nullptr, c.valid == 0) << c.text;
  }
}

TEST(Messages, LevelsAndAssertText) {
  testing::internal::CaptureStderr();
  // Messages with a level up to the current one are shown, so at level 1 the level 2 text must be
  // missing from the capture.
  set_message_level(1);
  level_message(1, "shown %d\n", 1);
  level_message(2, "hidden\n");
  warning_message("warn %s\n", "x");
  assert_message("a == b", "file.cpp", 12);
  // The level outlives this test, so it is set back to 0; the last check reads it again.
  set_message_level(0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "shown 1\nwarn x\nfile.cpp:12: FXASSERT(a == b) failed.\n");
  EXPECT_EQ(get_message_level(), 0);
}

// ---------------------------------------------------------------- index files

TEST(IndexFiles, HeaderAndEntryPositions) {
  ScratchDir d;
  std::string path = d / "v.idx";
  IndexFile idx;
  index_initialize(&idx);
  // Unlike the path helpers, the index functions return 1 for success and 0 for failure.
  EXPECT_EQ(index_valid(&idx), 0);
  ASSERT_EQ(index_create(path.c_str(), &idx), 1);
  EXPECT_EQ(index_valid(&idx), 1);
  Bytes want(512, 0);
  want[0] = 0x28, want[1] = 0x10, want[2] = 0x42, want[3] = 0x29, want[7] = 1, want[25] = 24;
  // The file is read while the handle is still open, so index_create must have written the full
  // 512-byte header by the time it returns.
  EXPECT_EQ(hlytest::ReadFile(path), want);

  IndexEntry e{0x0102030405LL, 7, 1001, {9, 8, 7, 6}};
  ASSERT_EQ(index_save_dp(&idx, 0, &e), 1);
  // One entry after the header: 512 + 24 = 536 bytes.
  EXPECT_EQ(hlytest::ReadFile(path).size(), 536u);
  index_close(&idx);
  // Closing resets the descriptor, so the same handle can be used again for the next file.
  EXPECT_EQ(idx.fd, -1);

  std::string holes = d / "h.idx";
  ASSERT_EQ(index_create(holes.c_str(), &idx), 1);
  // Entries are placed by their number, not appended. Entry 9 starts at 512 + 9 * 24 = 728 and
  // ends at 752, although entries 0 to 8 were never written.
  ASSERT_EQ(index_save_dp(&idx, 9, &e), 1);
  index_close(&idx);
  EXPECT_EQ(hlytest::ReadFile(holes).size(), 752u);

  // Read back through a fresh handle; the fields survive as written.
  index_initialize(&idx);
  ASSERT_EQ(index_open(path.c_str(), &idx), 1);
  EXPECT_EQ(idx.version, 1u);
  IndexEntry got{};
  ASSERT_EQ(index_read_dp(&idx, 0, &got), 1);
  // The offset needs more than 32 bits, so a lost high word would show here.
  EXPECT_EQ(got.offset, e.offset);
  EXPECT_EQ(got.frame, 7u);
  EXPECT_EQ(got.size, 1001);
  EXPECT_EQ(std::memcmp(got.flags, e.flags, 4), 0);

  testing::internal::CaptureStdout();
  // The file holds entry 0 only. Entry 3 would start at 512 + 72 = 584, beyond the end at 536, so
  // the read fails and says so on standard output.
  EXPECT_EQ(index_read_dp(&idx, 3, &got), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "index file read failure for frame#3\n");
  index_close(&idx);
}

TEST(IndexFiles, OpenFailuresLeaveTheHandleClosed) {
  ScratchDir d;
  std::string bad = d / "bad.idx";
  // An index without entries is a bare 512-byte header; changing its fourth byte spoils the
  // signature and leaves the length right.
  Bytes b = hlytest::IndexBytes({});
  b[3] = 0x28;
  hlytest::WriteFile(bad, b);
  std::string shorter = d / "short.idx";
  // Three bytes that match the signature as far as they go, so the refusal comes from the length.
  hlytest::WriteFile(shorter, {0x28, 0x10, 0x42});
  for (const std::string& p : {bad, shorter, d / "missing.idx"}) {
    IndexFile idx;
    index_initialize(&idx);
    EXPECT_EQ(index_open(p.c_str(), &idx), 0) << p;
    EXPECT_EQ(index_valid(&idx), 0) << p;
  }
  // Never opened: version 0, fails without a word.
  IndexFile idx;
  // The capture must stay empty, in contrast to a read past the end of an opened index, which
  // prints a message.
  index_initialize(&idx);
  IndexEntry e;
  testing::internal::CaptureStdout();
  EXPECT_EQ(index_read_dp(&idx, 0, &e), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(IndexFiles, BaseOffsetInsideALargerFile) {
  ScratchDir d;
  // The index starts at byte 1000, behind filler that could not pass for a header, so opening
  // succeeds only if the base offset is applied.
  std::string path = d / "big";
  Bytes file(1000, 0xEE);
  Bytes idx_bytes = hlytest::IndexBytes({{10, 0, 20, {1, 2, 3, 4}}, {30, 1, 40, {0, 0, 0, 0}}});
  file.insert(file.end(), idx_bytes.begin(), idx_bytes.end());
  hlytest::WriteFile(path, file);
  IndexFile idx;
  index_initialize(&idx);
  // Set between index_initialize and index_open, because the header is already looked for at this
  // position.
  idx.base_offset = 1000;
  ASSERT_EQ(index_open(path.c_str(), &idx), 1);
  IndexEntry e{};
  // Entry 1 lies at 1000 + 512 + 24 = 1536.
  ASSERT_EQ(index_read_dp(&idx, 1, &e), 1);
  // The stored offset comes back unchanged; the base position of the index is not added to it.
  EXPECT_EQ(e.offset, 30);
  EXPECT_EQ(e.size, 40);
  index_close(&idx);
}

TEST(IndexFiles, NegativeEntriesAreBad) {
  ScratchDir d;
  std::string path = d / "n.idx";
  // One entry with a negative offset, one with a negative size and a good one last, to show that a
  // bad entry does not stop later reads through the same handle.
  hlytest::WriteFile(path, hlytest::IndexBytes({{-16, 0, 10, {}}, {0, 1, -5, {}}, {0, 2, 5, {}}}));
  IndexFile idx;
  index_initialize(&idx);
  ASSERT_EQ(index_open(path.c_str(), &idx), 1);
  IndexEntry e;
  testing::internal::CaptureStdout();
  EXPECT_EQ(index_read_dp(&idx, 0, &e), 0);
  EXPECT_EQ(index_read_dp(&idx, 1, &e), 0);
  EXPECT_EQ(index_read_dp(&idx, 2, &e), 1);
  // The largest frame number cannot be turned into a usable file position, so the call must fail
  // at the seek. The number in the message below is that of a 64-bit unsigned long.
  EXPECT_EQ(index_read_dp(&idx, ~0UL, &e), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("index file bad entry for frame#0 (offset -16, size 10)"), std::string::npos);
  EXPECT_NE(out.find("index file bad entry for frame#1 (offset 0, size -5)"), std::string::npos);
  EXPECT_NE(out.find("index file lseek failure for frame #18446744073709551615"), std::string::npos);
  index_close(&idx);
}

TEST(IndexFiles, WriteFailuresAreReported) {
  ScratchDir d;
  std::string path = d / "ro.idx";
  hlytest::WriteFile(path, hlytest::IndexBytes({}));
  IndexFile idx;
  index_initialize(&idx);
  // Both streams are captured, because the failing function reports the frame or header on
  // standard output and the system's error text on standard error.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // On Linux /dev/full can be opened but refuses writes with ENOSPC, so the failure occurs at the
  // header and the handle must end up closed.
  EXPECT_EQ(index_create("/dev/full", &idx), 0);
  EXPECT_EQ(index_valid(&idx), 0);
  // A descriptor that refuses writes stands for a failing disk.
  idx.fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(idx.fd, 0);
  // Fills in by hand the version a successful open would leave, since this handle got its
  // descriptor without index_open.
  idx.version = 1;
  IndexEntry e{0, 0, 1, {}};
  EXPECT_EQ(index_save_dp(&idx, 0, &e), 0);
  std::string err = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("index file header write failure"), std::string::npos);
  EXPECT_NE(out.find("index file write failure for frame #0"), std::string::npos);
  EXPECT_NE(err.find("write: No space left on device"), std::string::npos);
  EXPECT_NE(err.find("write: Bad file descriptor"), std::string::npos);
  index_close(&idx);
}

// ---------------------------------------------------------------- information files

// What media_save writes for a fresh object, in order, and the value sizes.
struct SavedRecord {
  std::uint32_t code;
  std::uint32_t size;
};

// Fixes the layout of a saved file record by record. The codes do not simply ascend: 0x1234001F
// comes before 0x1234001E, and the end record 0x12340016 closes the list. Text sizes include the
// NUL, so "v.m2v" takes 6 bytes. Optional texts that were never set, such as the title, have no
// record at all.
TEST(MediaFile, FreshObjectSavesDefaultsInOrder) {
  ScratchDir d;
  std::string path = d / "m.hly";
  MediaInfo* m = media_alloc();
  m->video_path = "v.m2v";
  m->audio_path = "a.aif";
  ASSERT_EQ(media_save(path.c_str(), m), 1);
  auto recs = hlytest::ReadInfo(path);
  ASSERT_TRUE(recs);
  const SavedRecord want[] = {
      {0x12340000, 6}, {0x12340001, 6}, {0x12340003, 9}, {0x12340004, 1}, {0x12340005, 1},
      {0x12340006, 1}, {0x12340007, 1}, {0x12340008, 1}, {0x12340009, 1}, {0x1234000A, 4},
      {0x1234000B, 4}, {0x1234000C, 4}, {0x1234000D, 4}, {0x1234000E, 1}, {0x1234000F, 1},
      {0x12340010, 8}, {0x12340011, 4}, {0x12340012, 4}, {0x12340013, 4}, {0x12340014, 4},
      {0x12340015, 1}, {0x12340017, 8}, {0x12340018, 8}, {0x1234001B, 4}, {0x1234001F, 8},
      {0x1234001E, 8}, {0x1234002B, 1}, {0x1234002C, 4}, {0x1234002D, 16}, {0x12340031, 4},
      {0x12340033, 4}, {0x12340035, 4}, {0x12340016, 0},
  };
  // Has to stop the test on a mismatch, since the loop indexes the expected table by the number of
  // records read.
  ASSERT_EQ(recs->size(), std::size(want));
  for (std::size_t i = 0; i < recs->size(); ++i) {
    EXPECT_EQ((*recs)[i].code, want[i].code) << i;
    EXPECT_EQ((*recs)[i].value.size(), want[i].size) << std::hex << want[i].code;
  }
  // The default is all ones, which is -1 as a signed 32-bit number.
  EXPECT_EQ(hlytest::ValueU32(*hlytest::Find(*recs, 0x1234000A)), 0xFFFFFFFFu);
  // The default frame rate is 0 over 1, so the denominator is not zero even when no rate was set.
  EXPECT_EQ(hlytest::Find(*recs, 0x12340010)->value, (Bytes{0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(hlytest::ValueU32(*hlytest::Find(*recs, 0x12340035)), 1u);
  EXPECT_EQ(hlytest::Find(*recs, 0x12340031)->value, (Bytes{1, 0, 1, 0}));
  const Bytes& uuid = hlytest::Find(*recs, 0x1234002D)->value;
  EXPECT_EQ(uuid[6] >> 4, 4);        // random UUID
  EXPECT_EQ(uuid[8] & 0xC0, 0x80);   // RFC 4122 variant
  media_free(m);
}

// Sets the fields to values other than their defaults, so that a field lost on saving or loading
// cannot pass unnoticed as an untouched default.
TEST(MediaFile, EveryFieldSurvivesARoundTrip) {
  ScratchDir d;
  std::string path = d / "m.hly", again = d / "again.hly";
  MediaInfo* m = media_alloc();
  m->title = "Title";
  m->comment = "Comment";
  m->orig_video_filename = "ov";
  m->orig_audio_filename = "oa";
  m->authoring_software = "sw 1";
  m->authoring_video_pathname = "avp";
  m->authoring_audio_pathname = "aap";
  m->total_size = 123456;
  m->hly_version = 3;
  // Eight characters and the NUL fill the 9 bytes that the ID83 record holds.
  std::strcpy(m->id83, "ABCDEFGH");
  m->stream_type = 5;
  m->loop_mode = 2;
  m->frame_offset = 12;
  std::memset(m->cpl_id, 0x11, 16);
  m->timecode_offset = 90;
  m->timecode_drop = 1;
  m->video_path = "v.m2v";
  m->video_index_path = "v.m2v.idx";
  std::memset(m->video_key_id, 0x22, 16);
  m->video_standard = 7;
  m->video_width = 1920;
  m->video_height = 1080;
  m->video_bitrate = 80000000;
  m->video_chroma = 2;
  m->gop_struct = 3;
  m->frame_rate_num = 24000;
  m->frame_rate_den = 1001;
  m->video_fps = 1;
  m->video_id = 0xE0;
  m->video_frames = 99;
  // Negative here and in audio_delay, to show that the sign survives the unsigned words of the
  // file.
  m->video_offset = -2;
  // The low word is zero, so a reader that dropped the high word would return 0.
  m->video_index_offset = std::int64_t{5} << 32;
  std::memset(m->video_uuid, 0x33, 16);
  m->closed_gop = 1;
  m->audio_path = "a.aif";
  m->audio_index_path = "a.aif.idx";
  std::memset(m->audio_key_id, 0x44, 16);
  m->audio_type = 11;
  m->audio_id = 0xC0;
  m->audio_subid = 0x80;
  m->sample_rate = 48000;
  m->sample_width = 24;
  m->packing_width = 32;
  m->audio_frames = 98;
  m->audio_tracks = 6;
  m->audio_offset = 77;
  m->audio_index_offset = 88;
  m->audio_delay = -40;
  std::memset(m->audio_uuid, 0x55, 16);
  std::memset(m->sub_uuid, 0x66, 16);
  m->subtitle_path = "s.xml";
  m->font_path = "f.ttf";
  ASSERT_EQ(media_save(path.c_str(), m), 1);

  MediaInfo back{};
  // Brings the object to its defaults first, because media_load leaves fields without a record as
  // they were.
  media_reset(&back);
  ASSERT_EQ(media_load(path.c_str(), &back), 1);
  EXPECT_EQ(back.title, "Title");
  EXPECT_EQ(back.authoring_video_pathname, "avp");
  EXPECT_STREQ(back.id83, "ABCDEFGH");
  EXPECT_EQ(back.video_standard, 7);
  EXPECT_EQ(back.frame_rate_num, 24000u);
  EXPECT_EQ(back.frame_rate_den, 1001u);
  EXPECT_EQ(back.video_offset, -2);
  EXPECT_EQ(back.video_index_offset, std::int64_t{5} << 32);
  EXPECT_EQ(back.audio_delay, -40);
  EXPECT_EQ(back.total_size, 123456u);
  // The test never sets this UUID; it comes from media_alloc, and the reloaded object must carry
  // the same one and not a new random one.
  EXPECT_EQ(std::memcmp(back.uuid, m->uuid, 16), 0);
  EXPECT_EQ(back.sub_uuid[15], 0x66);
  EXPECT_EQ(back.font_path, "f.ttf");
  // Everything else: the reloaded object saves the same bytes.
  ASSERT_EQ(media_save(again.c_str(), &back), 1);
  // A field that was saved but not loaded would be written with its default or left out, and the
  // two files would differ.
  EXPECT_EQ(hlytest::ReadFile(again), hlytest::ReadFile(path));
  media_free(m);
}

struct LoadCase {
  const char* what;
  Bytes file;
  // The value media_load must return: 1 for success, 0 for failure.
  int result;
  const char* message;  // expected in the output ("" for none)
};

// The claimed size is independent of the bytes supplied, which is how the table makes records that
// are cut short.
Bytes Rec(std::uint32_t code, std::uint32_t size, Bytes value = {}) {
  return InfoBuilder().RawSized(code, size, value).bytes();
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(MediaFile, LoadCasesAndBadFiles) {
  // A valid record placed around the odd ones, to show that loading goes on past an unknown or
  // obsolete code.
  const Bytes title = InfoBuilder().Text(INFO_CODE_TITLE, "t").bytes();
  // The end record is optional for this reader, and up to a partial code may trail the last
  // record: two spare bytes are accepted, but a whole code with an incomplete size is an error.
  // Text limits count the NUL, so 511 characters make 512 bytes and fit, while 512 make 513 and
  // are refused; ID83 allows 8 characters and the NUL. A size beyond the file, even 0x7FFFFFF0,
  // has to end in a failed read with its message.
  const LoadCase cases[] = {
      {"no end record", title, 1, ""},
      {"trailing bytes shorter than a code", Cat({title, {0x12, 0x34}}), 1, ""},
      {"code without its size", Cat({title, {0x12, 0x34, 0, 0x2E, 0}}), 0, ""},
      {"invalid code", Rec(0x56780000, 0), 0, "media_load::error - invalid code 56780000\n"},
      {"unknown code skipped", Cat({Rec(0x12340040, 3, {1, 2, 3}), title}), 1,
       "media_load::warning - unknown code 12340040 length 3\n"},
      {"obsolete index path", Cat({InfoBuilder().Text(INFO_CODE_INDEX_PATH, "x").bytes(), title}), 1,
       "ALERT: obsolete code INFO_CODE_INDEX_PATH found -- ignored\n"},
      {"byte of two bytes", Rec(INFO_CODE_LOOP_MODE, 2, {0, 0}), 0,
       "unexpected size for INFO_CODE_LOOP_MODE 2 instead of 1 bytes\n"},
      {"32-bit of three", Rec(INFO_CODE_VIDEO_WIDTH, 3, {0, 0, 0}), 0,
       "unexpected size for INFO_CODE_VIDEO_WIDTH 3 instead of 4 bytes\n"},
      {"frame rate of four", Rec(INFO_CODE_VIDEO_FRAME_RATE, 4, {0, 0, 0, 0}), 0,
       "unexpected size for INFO_CODE_VIDEO_FRAME_RATE 4 instead of 8 bytes\n"},
      {"key of 15", Rec(INFO_CODE_VIDEO_KEY_ID, 15, Bytes(15)), 0,
       "unexpected size for INFO_CODE_VIDEO_KEY_ID 15 instead of 16 bytes\n"},
      {"offset of 5", Rec(INFO_CODE_VIDEO_OFFSET, 5, Bytes(5)), 0,
       "unexpected size for INFO_CODE_VIDEO_OFFSET 5 instead of 4 bytes\n"},
      // Sizes beyond the file: reported, never read past the end.
      {"text beyond the file", Rec(INFO_CODE_TITLE, 40, {'a', 'b'}), 0,
       "failed to read 40 bytes for code INFO_CODE_TITLE\n"},
      {"unknown code beyond the file", Rec(0x12340040, 0x7FFFFFF0, {1}), 0,
       "failed to read 2147483632 bytes for code 12340040\n"},
      {"discarded key beyond the file", Rec(INFO_CODE_VIDEO_AESKEY_CLEAR, 100, Bytes(10)), 0,
       "failed to read 100 bytes for code INFO_CODE_VIDEO_AESKEY_CLEAR\n"},
      {"uuid cut short", Rec(INFO_CODE_UUID, 16, Bytes(7)), 0,
       "failed to read 16 bytes for code INFO_CODE_UUID\n"},
      {"32-bit cut short", Rec(INFO_CODE_VIDEO_WIDTH, 4, {0, 1}), 0,
       "failed to read 4 bytes for code INFO_CODE_VIDEO_WIDTH\n"},
      {"date cut short fails quietly", Rec(INFO_CODE_AUTHORING_DATE, 4, {0}), 0, ""},
      // Texts longer than their fields.
      {"text of 513 bytes", InfoBuilder().Text(INFO_CODE_COMMENT, std::string(512, 'c')).bytes(), 0,
       "media_load::error - text of 513 bytes too long for code INFO_CODE_COMMENT (at most 512)\n"},
      {"text of 512 bytes", InfoBuilder().Text(INFO_CODE_COMMENT, std::string(511, 'c')).bytes(), 1, ""},
      {"ID83 of 10 bytes", InfoBuilder().Text(INFO_CODE_ID83, "ABCDEFGHI").bytes(), 0,
       "media_load::error - text of 10 bytes too long for code INFO_CODE_ID83 (at most 9)\n"},
  };
  ScratchDir d;
  for (const LoadCase& c : cases) {
    std::string path = d / "case.hly";
    hlytest::WriteFile(path, c.file);
    MediaInfo m{};
    // Each case starts from a fresh object, so fields loaded by one case cannot leak into the
    // next.
    media_reset(&m);
    testing::internal::CaptureStdout();
    int result = media_load(path.c_str(), &m);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, c.result) << c.what;
    // Needs its own branch, because searching for an empty string succeeds in any output and would
    // prove nothing.
    if (*c.message == '\0') {
      EXPECT_EQ(out, "") << c.what;
    } else {
      EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
    }
  }
}

TEST(MediaFile, ReaderValueRules) {
  ScratchDir d;
  std::string path = d / "m.hly";
  // One file with several special cases. The UUID record claims size 0, yet 16 bytes follow and
  // are read. The 64-bit total size holds 7 in its high word and 9 in its low word, and 9 is what
  // remains. The comment stands after the end record, where reading has stopped.
  Bytes file = InfoBuilder()
                   .U32(INFO_CODE_VIDEO_OFFSET, 0xFFFFFFFF)             // 4-byte offset
                   .RawSized(INFO_CODE_UUID, 0, Bytes(16, 0xAB))        // size ignored
                   .U64(INFO_CODE_TOTAL_SIZE, 0x0000000700000009ULL)    // low word kept
                   .Raw(INFO_CODE_ID83, {'S', 'H', 'O', 'R', 'T'})      // no NUL
                   .Text(INFO_CODE_TITLE, "first")
                   .Text(INFO_CODE_TITLE, "second")                     // replaces
                   .End()
                   .Text(INFO_CODE_COMMENT, "after the end")
                   .bytes();
  hlytest::WriteFile(path, file);
  MediaInfo m{};
  media_reset(&m);
  m.video_width = 640;  // not in the file: kept
  ASSERT_EQ(media_load(path.c_str(), &m), 1);
  // The 4-byte form is taken as signed, so FFFFFFFF becomes -1 and not 4294967295.
  EXPECT_EQ(m.video_offset, -1);
  EXPECT_EQ(m.uuid[0], 0xAB);
  EXPECT_EQ(m.uuid[15], 0xAB);
  EXPECT_EQ(m.total_size, 9u);
  // The record holds five bytes without a NUL; the reader has to terminate the text itself.
  EXPECT_STREQ(m.id83, "SHORT");
  EXPECT_EQ(m.title, "second");
  EXPECT_FALSE(m.comment);
  EXPECT_EQ(m.video_width, 640u);
}

TEST(MediaFile, Detect) {
  ScratchDir d;
  std::string path = d / "x.hly";
  hlytest::WriteFile(path, {0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // Detection needs at least 16 bytes; the same beginning with one more zero byte is accepted
  // below.
  EXPECT_EQ(media_detect(path.c_str()), 0);  // 15 bytes
  hlytest::WriteFile(path, Bytes{0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(media_detect(path.c_str()), 1);
  // Long enough, but the second byte is 0x12 where 0x34 is expected. The parentheses matter:
  // braces would make a vector of two bytes.
  hlytest::WriteFile(path, Bytes(16, 0x12));
  EXPECT_EQ(media_detect(path.c_str()), 0);
  EXPECT_EQ(media_detect((d / "missing").c_str()), 0);
}

TEST(MediaFile, SaveFailuresAreReported) {
  ScratchDir d;
  MediaInfo* m = media_alloc();
  m->video_path = "v";
  m->audio_path = "a";
  // The parent directories do not exist, so saving fails when the file is created, whereas
  // /dev/full fails later, when the data is written; the two messages differ accordingly.
  std::string nowhere = d / "no/such/dir.hly";
  testing::internal::CaptureStdout();
  EXPECT_EQ(media_save(nowhere.c_str(), m), 0);
  EXPECT_EQ(media_save("/dev/full", m), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("media_save('" + nowhere + "') failed\n"), std::string::npos);
  EXPECT_NE(out.find("media_save('/dev/full') write failed: No space left on device"),
            std::string::npos);
  media_free(m);
}

TEST(MediaFile, LoadFailsForMissingFile) {
  MediaInfo m{};
  media_reset(&m);
  testing::internal::CaptureStdout();
  EXPECT_EQ(media_load("/no/such/file.hly", &m), 0);
  // An exact comparison: a missing file gives this one line and no follow-up error about its
  // content.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "media_load('/no/such/file.hly') failed\n");
}

}  // namespace
