// The 9-pin, Odetics and player-specific builders: exact frames for their
// arguments, the speed byte over its whole range, clip numbers.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "halyard_commands.h"
#include "odetics.h"
#include "s9p_commands.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Calls command builders with fixed arguments and compares the whole frame, byte for byte, with
// the one written in a table. A table row pairs a label and a call with the expected bytes, and
// CheckTable walks the rows for the three command families, adding checks on the frame's own
// structure. The requests without data have a shorter loop, since their frames follow from one
// byte. The speed byte and clip number conversions are also tested alone, where whole ranges can
// be covered. Each table row builds into a packet of its own, so rows can be added or reordered
// freely.
struct BuilderCase {
  const char* name;
  // Builders that take only the packet are stored as they are; the others are wrapped in a lambda
  // that fixes their arguments.
  std::function<int(s9p_packet*)> build;
  Bytes frame;  // checksum included
};

// Copies only the first count bytes, so whatever lies in the buffer behind the frame takes no part
// in a comparison. As a vector, a mismatch is printed by the test library with all its bytes.
Bytes Frame(const s9p_packet& p) { return Bytes(p.frame, p.frame + p.count); }

// Being a void helper, it can use the ASSERT macros, but a failed one returns from here only: the
// remaining rows are skipped while the calling test goes on.
void CheckTable(const std::vector<BuilderCase>& table) {
  for (const BuilderCase& c : table) {
    // Adds the row's label to failures inside this pass of the loop; without it they would all
    // point at the same few lines.
    SCOPED_TRACE(c.name);
    s9p_packet p;
    // Fills the packet with a value that is not zero, so a builder relying on a cleared packet
    // leaves 0xAA in its frame and fails the comparison. Zeros would hide this, as many expected
    // data bytes are 0x00.
    std::memset(&p, 0xAA, sizeof p);
    ASSERT_EQ(c.build(&p), 0);
    EXPECT_EQ(Frame(p), c.frame);
    // Every frame is a 9-pin frame: CMD-1 counts its data, the sum closes it.
    ASSERT_GE(p.count, 3);
    // The low four bits of CMD-1 count the data bytes; CMD-1, CMD-2 and the checksum make the
    // other three. A cue with a time code starts with 0x24, so its count must be 4 + 3 = 7.
    EXPECT_EQ(p.count, (p.frame[0] & 0x0F) + 3);
    // The checksum is the sum of the bytes before it, kept to eight bits. For the field0 preset,
    // 0x44 + 0xB4 + 1 + 2 + 3 + 4 = 0x102, which leaves 0x02. Checking it again here also catches
    // a table row whose expected bytes were mistyped together with the builder.
    EXPECT_EQ(s9p_calculate_checksum(p.frame, p.count - 1u), p.frame[p.count - 1]);
  }
}

// Exactly eight bytes with no terminator. The zeros in the middle and the 0xFF show that the id is
// copied by length: a string copy would stop after "DEC" and pad the rest.
const std::uint8_t kDeviceName[8] = {'D', 'E', 'C', 0x00, 'K', 0x00, 0xFF, '1'};
// Goes into the frame behind the section number, so three bytes here give a data count of 4 and a
// CMD-1 of 0x44.
const std::uint8_t kSection[3] = {1, 2, 3};

// The rows fix the number formats, which differ between commands. Clip number 12 is sent as
// decimal digits, 00 12, while field numbers are binary with the high byte first: 1000 becomes 00
// 00 03 E8. Time codes are decimal digits from frames up to hours, so "01:00:00:00" ends in 01,
// and a semicolon before the frames adds 0x40 to the frames byte.
TEST(S9pBuilders, FramesOfTheCommandSet) {
  // Several rows hold edge cases. Unusable cue text still sends four zero bytes, whereas a null
  // pointer drops the data and turns CMD-1 from 0x24 into 0x20. Standby takes any of the tested
  // nonzero values as on. Values too wide for their field keep the low bits: step 257 sends 0x01,
  // and the status range 0x12, 0x13 packs into 0x23 just as 2, 3 does.
  CheckTable({
      {"stop", s9p_stop, {0x20, 0x00, 0x20}},
      {"play", s9p_play, {0x20, 0x01, 0x21}},
      {"record", s9p_record, {0x20, 0x02, 0x22}},
      {"standby on", [](s9p_packet* p) { return s9p_standby(p, 1); }, {0x20, 0x05, 0x25}},
      {"standby on 7", [](s9p_packet* p) { return s9p_standby(p, 7); }, {0x20, 0x05, 0x25}},
      {"standby off", [](s9p_packet* p) { return s9p_standby(p, 0); }, {0x20, 0x04, 0x24}},
      {"eject", s9p_eject, {0x20, 0x0F, 0x2F}},
      {"FF", s9p_FF, {0x20, 0x10, 0x30}},
      {"RW", s9p_RW, {0x20, 0x20, 0x40}},
      {"jog fwd 100", [](s9p_packet* p) { return s9p_jog_forward(p, 100); }, {0x21, 0x11, 0x40, 0x72}},
      {"var fwd 10", [](s9p_packet* p) { return s9p_var_forward(p, 10); }, {0x21, 0x12, 0x20, 0x53}},
      {"shuttle fwd 0", [](s9p_packet* p) { return s9p_shuttle_forward(p, 0); }, {0x21, 0x13, 0x00, 0x34}},
      {"jog rev 50", [](s9p_packet* p) { return s9p_jog_reverse(p, 50); }, {0x21, 0x21, 0x36, 0x78}},
      {"var rev 2", [](s9p_packet* p) { return s9p_var_reverse(p, 2); }, {0x21, 0x22, 0x09, 0x4C}},
      {"shuttle rev 50", [](s9p_packet* p) { return s9p_shuttle_reverse(p, 50); }, {0x21, 0x23, 0x36, 0x7A}},
      {"step fwd 1", [](s9p_packet* p) { return s9p_step_forward(p, 1); }, {0x21, 0x14, 0x01, 0x36}},
      {"step rev 3", [](s9p_packet* p) { return s9p_step_reverse(p, 3); }, {0x21, 0x24, 0x03, 0x48}},
      {"step fwd 257 keeps low 8 bits", [](s9p_packet* p) { return s9p_step_forward(p, 257); },
       {0x21, 0x14, 0x01, 0x36}},
      {"cue 01:00:00:00", [](s9p_packet* p) { return s9p_cueWithData(p, "01:00:00:00"); },
       {0x24, 0x31, 0x00, 0x00, 0x00, 0x01, 0x56}},
      {"cue drop-frame", [](s9p_packet* p) { return s9p_cueWithData(p, "01:00:00;00"); },
       {0x24, 0x31, 0x40, 0x00, 0x00, 0x01, 0x96}},
      {"cue unusable text", [](s9p_packet* p) { return s9p_cueWithData(p, "xyz"); },
       {0x24, 0x31, 0x00, 0x00, 0x00, 0x00, 0x55}},
      {"cue without data", [](s9p_packet* p) { return s9p_cueWithData(p, nullptr); }, {0x20, 0x31, 0x51}},
      {"EE off", s9p_EE_off, {0x20, 0x60, 0x80}},
      {"EE on", s9p_EE_on, {0x20, 0x61, 0x81}},
      {"preset current 1000", [](s9p_packet* p) { return s9p_preset_current_field(p, 1000); },
       {0x24, 0x9D, 0x00, 0x00, 0x03, 0xE8, 0xAC}},
      {"save clip parameters", [](s9p_packet* p) { return s9p_save_clip_parameters(p, 12, 256, 8192); },
       {0x2A, 0xAC, 0x00, 0x12, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x20, 0x00, 0x09}},
      {"initialize", s9p_initialize, {0x30, 0x04, 0x34}},
      {"remount", s9p_remount, {0x30, 0x07, 0x37}},
      {"reset", s9p_reset, {0x34, 0x09, 0x41, 0x53, 0x41, 0x50, 0x62}},
      {"preset channel 2", [](s9p_packet* p) { return s9p_preset_channel(p, 2); }, {0x31, 0x10, 0x02, 0x43}},
      {"preset field0", [](s9p_packet* p) { return s9p_preset_field0(p, 0x01020304); },
       {0x44, 0xB4, 0x01, 0x02, 0x03, 0x04, 0x02}},
      {"preset lastField", [](s9p_packet* p) { return s9p_preset_lastField(p, 0xFFFFFFFF); },
       {0x44, 0xB5, 0xFF, 0xFF, 0xFF, 0xFF, 0xF5}},
      {"clip prev", [](s9p_packet* p) { return s9p_preset_clip_prev(p, 3, 2); },
       {0x44, 0x96, 0x00, 0x03, 0x00, 0x02, 0xDF}},
      {"clip next", [](s9p_packet* p) { return s9p_preset_clip_next(p, 3, 4); },
       {0x44, 0x97, 0x00, 0x03, 0x00, 0x04, 0xE2}},
      {"timer mode 1", [](s9p_packet* p) { return s9p_timermode(p, 1); }, {0x41, 0x36, 0x01, 0x78}},
      {"loop on", [](s9p_packet* p) { return s9p_loopmode(p, 1); }, {0x41, 0xB7, 0x01, 0xF9}},
      {"loop off", [](s9p_packet* p) { return s9p_loopmode(p, 0); }, {0x41, 0xB7, 0x00, 0xF8}},
      {"menu save flash", s9p_menu_save_flash, {0x40, 0xC2, 0x02}},
      {"menu recall current", s9p_menu_recall_current, {0x40, 0xC3, 0x03}},
      {"menu recall flash", s9p_menu_recall_flash, {0x40, 0xC4, 0x04}},
      {"menu preset default", s9p_menu_preset_default, {0x40, 0xC5, 0x05}},
      {"menu commit 5", [](s9p_packet* p) { return s9p_menu_commit_section(p, 5); }, {0x41, 0xC1, 0x05, 0x07}},
      {"menu save 3 bytes", [](s9p_packet* p) { return s9p_menu_save_section(p, 5, kSection, 3); },
       {0x44, 0xC0, 0x05, 0x01, 0x02, 0x03, 0x0F}},
      {"menu save empty", [](s9p_packet* p) { return s9p_menu_save_section(p, 5, nullptr, 0); },
       {0x41, 0xC0, 0x05, 0x06}},
      {"device type", s9p_sense_device_type, {0x00, 0x11, 0x11}},
      {"sense tc", s9p_sense_tc, {0x61, 0x0C, 0x04, 0x71}},
      {"sense status", s9p_sense_status, {0x61, 0x20, 0x0A, 0x8B}},
      {"status range 2,3", [](s9p_packet* p) { return s9p_sense_status_range(p, 2, 3); },
       {0x61, 0x20, 0x23, 0xA4}},
      {"status range low bits", [](s9p_packet* p) { return s9p_sense_status_range(p, 0x12, 0x13); },
       {0x61, 0x20, 0x23, 0xA4}},
      {"comp ratio", s9p_sense_compRatio, {0x61, 0x94, 0x01, 0xF6}},
      {"protocol version", s9p_sense_protocol_version, {0x61, 0xB0, 0x00, 0x11}},
      {"menu read 5", [](s9p_packet* p) { return s9p_menu_read_section(p, 5); }, {0x61, 0xC0, 0x05, 0x26}},
      {"sense errors", s9p_sense_errors, {0x61, 0xC1, 0x00, 0x22}},
      {"clip range", s9p_sense_clip_range, {0x61, 0xC1, 0x02, 0x24}},
      {"clip parameters 7", [](s9p_packet* p) { return s9p_sense_clip_parameters(p, 7); },
       {0x62, 0x9A, 0x00, 0x07, 0x03}},
      {"clip parameters 1234", [](s9p_packet* p) { return s9p_sense_clip_parameters(p, 1234); },
       {0x62, 0x9A, 0x12, 0x34, 0x42}},
  });
}

// The group 6 requests without data: 60, CMD-2, checksum 60 + CMD-2.
TEST(S9pBuilders, SenseRequestsWithoutData) {
  // Plain function pointers are enough, because these builders take nothing but the packet. A new
  // request of this kind needs only its CMD-2 value here.
  const std::pair<int (*)(s9p_packet*), std::uint8_t> table[] = {
      {s9p_sense_speed, 0x2E},         {s9p_sense_preroll, 0x31},       {s9p_sense_servoRef, 0x33},
      {s9p_sense_timerMode, 0x36},     {s9p_sense_frameMode, 0x38},     {s9p_sense_postroll, 0x3C},
      {s9p_sense_recordInhibit, 0x3E}, {s9p_sense_inputSource, 0x50},   {s9p_sense_syncOffset, 0x78},
      {s9p_sense_resolution, 0x90},    {s9p_sense_chaseMode, 0x91},     {s9p_sense_version, 0x95},
      {s9p_sense_k4Capacity, 0x9F},    {s9p_sense_diskName, 0xA1},      {s9p_sense_currentField, 0xA2},
      {s9p_sense_cacheSize, 0xA8},     {s9p_sense_stepRec, 0xA9},       {s9p_sense_nrAudioChannel, 0xAD},
      {s9p_sense_videoStd, 0xAE},      {s9p_sense_hardware, 0xB0},      {s9p_sense_productName, 0xB1},
      {s9p_sense_serialNumber, 0xB2},  {s9p_sense_ipAddress, 0xB3},     {s9p_sense_field0, 0xB4},
      {s9p_sense_lastField, 0xB5},     {s9p_sense_loop_mode, 0xB7},
  };
  for (const auto& [build, cmd2] : table) {
    s9p_packet p;
    ASSERT_EQ(build(&p), 0);
    // The cast drops the carry of the sum: for 0xB7, 0x60 + 0xB7 = 0x117 gives 0x17. It is also
    // required by the braces, which refuse to narrow an int to a byte. The parentheses around
    // Bytes keep the macro from splitting its arguments at the commas, and int(cmd2) prints a
    // number instead of a character.
    EXPECT_EQ(Frame(p), (Bytes{0x60, cmd2, static_cast<std::uint8_t>(0x60 + cmd2)})) << int(cmd2);
  }
}

// The section number takes one data byte and CMD-1 can count at most 15 in its four bits, which
// leaves 14 for the contents.
TEST(S9pBuilders, MenuSectionBeyondFourteenBytesIsRefused) {
  // As long as the largest size passed below, so the refused call also names memory that really
  // exists.
  std::uint8_t bytes[15] = {};
  s9p_packet p;
  ASSERT_EQ(s9p_menu_save_section(&p, 1, bytes, 14), 0);
  // 0x40 with a data count of 15: the section number and 14 bytes. With both command bytes and the
  // checksum that makes the 18 bytes expected next.
  EXPECT_EQ(p.frame[0], 0x4F);
  EXPECT_EQ(p.count, 18);
  // Sixteen data bytes would carry out of the count's four bits into the command group, so the
  // builder must fail and leave the reason in the packet.
  EXPECT_EQ(s9p_menu_save_section(&p, 1, bytes, 15), -1);
  EXPECT_EQ(p.result, S9P_INVALID_ARGUMENT);
}

// The speed byte: 0 at or below 0, the formula from 1 to 100, four steps above.
TEST(S9pSpeedByte, WholeRange) {
  // From 1 to 100 the byte is 32 * log10(S) rounded down: 2 gives 9.63 and so 9, 50 gives 54.37
  // and so 54, 100 gives exactly 64, or 0x40. Above that, the values sit on both sides of each
  // step, such as 149 and 150, so a comparison that is off by one fails. The two int32 limits show
  // that no extreme input overflows or wraps.
  const std::pair<std::int32_t, std::uint8_t> points[] = {
      {INT32_MIN, 0x00}, {-1, 0x00}, {0, 0x00},  {1, 0},     {2, 9},      {10, 32},
      {50, 54},          {100, 0x40}, {101, 0x40}, {149, 0x40}, {150, 0x4A}, {349, 0x4A},
      {350, 0x56},       {749, 0x56}, {750, 0x60}, {100000, 0x60}, {INT32_MAX, 0x60},
  };
  for (const auto& [s, b] : points) EXPECT_EQ(s9p_speed_byte(s), b) << s;
  // Between 1 and 100 the byte is the largest b with 10^(b/32) <= S, checked
  // from the inverse so the test does not restate the formula; and it never
  // falls as the speed rises, over the whole range.
  std::uint8_t prev = 0;
  // Starts below zero and ends well past 750, the last step, so the comparison with the previous
  // byte crosses every change of rule, including the one from the formula to the steps.
  for (std::int32_t s = -200; s <= 2000; ++s) {
    const std::uint8_t b = s9p_speed_byte(s);
    EXPECT_GE(b, prev) << s;
    prev = b;
    if (s >= 1 && s <= 100) {
      // The tolerance matters where both sides are equal in theory: at S = 10 the byte is 32 and
      // 10^(32/32) is exactly 10, which pow may return a trace too high.
      EXPECT_LE(std::pow(10.0, b / 32.0), s * (1 + 1e-12)) << s;
      // The next byte up must already overshoot, which pins b to one value. For S = 50, byte 54
      // stands for about 48.7 and 55 for about 52.3, so only 54 passes both checks.
      EXPECT_GT(std::pow(10.0, (b + 1) / 32.0), s * (1 - 1e-12)) << s;
    }
  }
}

// A clip number travels as four decimal digits, two to a byte with the thousands first, so 1234
// reads as 12 34 in a hex dump.
TEST(S9pClipNumber, DigitsBothWays) {
  const std::pair<int, Bytes> table[] = {
      {0, {0x00, 0x00}}, {42, {0x00, 0x42}}, {1234, {0x12, 0x34}}, {9999, {0x99, 0x99}},
      // Outside 0..9999 the number is clamped.
      {-5, {0x00, 0x00}}, {12345, {0x99, 0x99}},
  };
  for (const auto& [n, b] : table) {
    std::uint8_t out[2];
    s9p_put_clip(out, n);
    EXPECT_EQ(Bytes(out, out + 2), b) << n;
    // Clamped numbers cannot come back as they went in: 12345 is written as 99 99, which stands
    // for 9999. Only numbers within the range are read back.
    if (n >= 0 && n <= 9999) {
      EXPECT_EQ(s9p_get_clip(out), n);
    }
  }
  // The reader weighs each half byte without checking that it is a decimal digit, so these bytes
  // give 11233. A caller can therefore get a number above 9999 from a malformed answer.
  const std::uint8_t face[2] = {0xAB, 0xCD};  // digits above 9 at face value
  EXPECT_EQ(s9p_get_clip(face), 10 * 1000 + 11 * 100 + 12 * 10 + 13);
}

// A null argument leaves its field out and the data count shows which fields are there: for the in
// preset, 0x40 has none, 0x44 a time code, 0x48 an id and 0x4C both. The id status request
// differs, sending eight spaces for a null id. Erase all and erase id share CMD-2 0x10 and differ
// only in the count, 0xA0 against 0xA8, so a lost count would change what is erased.
TEST(OdeticsBuilders, Frames) {
  // An id always fills eight bytes here, padded with spaces at the end.
  const Bytes kAB = {0x41, 0x42, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
  // With both fields the time code comes first and the id after it: 4 + 8 = 12 data bytes, hence
  // 0x4C.
  Bytes in_preset_both = {0x4C, 0x14, 0x00, 0x00, 0x00, 0x01};
  in_preset_both.insert(in_preset_both.end(), kAB.begin(), kAB.end());
  // Runs over the 14 bytes gathered so far and must come last, as the sum covers everything before
  // it. The other rows spell out their sums, so this shortcut does not leave the checksum function
  // unchecked.
  in_preset_both.push_back(s9p_calculate_checksum(in_preset_both.data(), in_preset_both.size()));
  CheckTable({
      {"in preset tc", [](s9p_packet* p) { return odetics_inPreset(p, nullptr, "01:00:00:00"); },
       {0x44, 0x14, 0x00, 0x00, 0x00, 0x01, 0x59}},
      {"in preset none", [](s9p_packet* p) { return odetics_inPreset(p, nullptr, nullptr); }, {0x40, 0x14, 0x54}},
      {"in preset id", [](s9p_packet* p) { return odetics_inPreset(p, "AB", nullptr); },
       {0x48, 0x14, 0x41, 0x42, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x9F}},
      {"in preset both", [](s9p_packet* p) { return odetics_inPreset(p, "AB", "01:00:00:00"); }, in_preset_both},
      {"out preset none", [](s9p_packet* p) { return odetics_outPreset(p, nullptr); }, {0x40, 0x15, 0x55}},
      {"out preset tc", [](s9p_packet* p) { return odetics_outPreset(p, "00:00:01:00"); },
       {0x44, 0x15, 0x00, 0x01, 0x00, 0x00, 0x5A}},
      {"in preview none", [](s9p_packet* p) { return odetics_inPreview(p, nullptr, nullptr); }, {0xA0, 0x04, 0xA4}},
      {"out preview tc", [](s9p_packet* p) { return odetics_outPreview(p, "00:00:00:05"); },
       {0xA4, 0x05, 0x05, 0x00, 0x00, 0x00, 0xAE}},
      {"record cue-up id", [](s9p_packet* p) { return odetics_recordCueUp(p, "X", nullptr); },
       {0xA8, 0x02, 0x58, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0xE2}},
      {"in reset", odetics_inreset, {0x40, 0x20, 0x60}},
      {"out reset", odetics_outreset, {0x40, 0x21, 0x61}},
      {"auto on", [](s9p_packet* p) { return odetics_automode(p, 1); }, {0x40, 0x41, 0x81}},
      {"auto off", [](s9p_packet* p) { return odetics_automode(p, 0); }, {0x40, 0x40, 0x80}},
      {"auto skip", odetics_autoskip, {0xA0, 0x01, 0xA1}},
      {"preview in reset", odetics_preview_inreset, {0xA0, 0x06, 0xA6}},
      {"preview out reset", odetics_preview_outreset, {0xA0, 0x07, 0xA7}},
      {"erase all", odetics_eraseAllID, {0xA0, 0x10, 0xB0}},
      {"erase id cut to 8", [](s9p_packet* p) { return odetics_eraseID(p, "ABCDEFGHIJKL"); },
       {0xA8, 0x10, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0xDC}},
      {"erase segment", [](s9p_packet* p) { return odetics_eraseSegment(p, "00:00:10:00", "00:00:20:00"); },
       {0xA8, 0x11, 0x00, 0x10, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0xE9}},
      {"first id", odetics_sense_firstID, {0xA0, 0x14, 0xB4}},
      {"next id", odetics_sense_nextID, {0xA0, 0x15, 0xB5}},
      {"id status null id", [](s9p_packet* p) { return odetics_sense_id_status(p, nullptr); },
       {0xA8, 0x18, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0xC0}},
      {"storage", odetics_sense_storage, {0xA0, 0x1C, 0xBC}},
      {"set device id as given", [](s9p_packet* p) { return odetics_set_deviceID(p, kDeviceName); },
       {0xA8, 0x20, 'D', 'E', 'C', 0x00, 'K', 0x00, 0xFF, '1', 0x0F}},
      {"device id", odetics_sense_deviceID, {0xA0, 0x21, 0xC1}},
      {"sense odetics", odetics_sense_odetics, {0x60, 0xAA, 0x0A}},
      {"loaded id", odetics_sense_loadedID, {0x61, 0xC1, 0x01, 0x23}},
      {"length id", [](s9p_packet* p) { return odetics_sense_lengthID(p, "X"); },
       {0x69, 0xC1, 0x03, 0x58, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x65}},
  });
}

// Names of files are padded with zeros, unlike the ids of the Odetics commands, and cut to eight
// bytes without a terminator: "LONGNAME.MPG" is sent as LONGNAME. A null name shortens the request
// to its one fixed data byte, so CMD-1 falls from 0x69 to 0x61.
TEST(HalyardBuilders, Frames) {
  // Settings are cut to their low eight bits: 0x1FF is sent as 0xFF and 0x102 as 0x02. The caption
  // mode has no data byte at all; its state is CMD-2 itself. Both audio output commands use 0xB4,
  // and the first data byte, 0 or 1, tells them apart.
  CheckTable({
      {"capture", halyard_sense_capture, {0x60, 0xB2, 0x12}},
      {"current vinfo", halyard_sense_current_vinfo, {0x61, 0xB3, 0x00, 0x14}},
      {"startup vinfo", halyard_sense_startup_vinfo, {0x61, 0xB3, 0x02, 0x16}},
      {"file vinfo null", [](s9p_packet* p) { return halyard_sense_file_vinfo(p, nullptr); },
       {0x61, 0xBB, 0x01, 0x1D}},
      {"file vinfo MOVIE", [](s9p_packet* p) { return halyard_sense_file_vinfo(p, "MOVIE"); },
       {0x69, 0xBB, 0x01, 0x4D, 0x4F, 0x56, 0x49, 0x45, 0x00, 0x00, 0x00, 0xA5}},
      {"file vinfo cut to 8", [](s9p_packet* p) { return halyard_sense_file_vinfo(p, "LONGNAME.MPG"); },
       {0x69, 0xBB, 0x01, 'L', 'O', 'N', 'G', 'N', 'A', 'M', 'E', 0x76}},
      {"current ainfo", halyard_sense_current_ainfo, {0x61, 0xB4, 0x00, 0x15}},
      {"startup ainfo", halyard_sense_startup_ainfo, {0x61, 0xB4, 0x02, 0x17}},
      {"file ainfo null", [](s9p_packet* p) { return halyard_sense_file_ainfo(p, nullptr); },
       {0x61, 0xBC, 0x01, 0x1E}},
      {"ccmode on", [](s9p_packet* p) { return halyard_ccmode(p, 1); }, {0x40, 0x01, 0x41}},
      {"ccmode off", [](s9p_packet* p) { return halyard_ccmode(p, 0); }, {0x40, 0x00, 0x40}},
      {"cc foreground", [](s9p_packet* p) { return halyard_set_cc_foreground(p, 7); }, {0x41, 0x03, 0x07, 0x4B}},
      {"cc background", [](s9p_packet* p) { return halyard_set_cc_background(p, 0x1FF); }, {0x41, 0x04, 0xFF, 0x44}},
      {"video format 2", [](s9p_packet* p) { return halyard_set_video_format(p, 2); }, {0x41, 0x05, 0x02, 0x48}},
      {"colour space", [](s9p_packet* p) { return halyard_set_video_color_space(p, 1); }, {0x41, 0x06, 0x01, 0x48}},
      {"aspect ratio", [](s9p_packet* p) { return halyard_set_video_aspect_ratio(p, 3); }, {0x41, 0x07, 0x03, 0x4B}},
      {"cc geometry", [](s9p_packet* p) { return halyard_set_cc_geometry(p, 0); }, {0x41, 0x08, 0x00, 0x49}},
      // The audio output frames carry two data bytes, and CMD-1 says so.
      {"audio rendering", [](s9p_packet* p) { return halyard_set_audio_rendering(p, 1); },
       {0x42, 0xB4, 0x00, 0x01, 0xF7}},
      {"audio spdif", [](s9p_packet* p) { return halyard_set_audio_spdif(p, 0x102); },
       {0x42, 0xB4, 0x01, 0x02, 0xF9}},
  });
}

}  // namespace
