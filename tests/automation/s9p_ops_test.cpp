// The 9-pin, Odetics and player-specific operations against the playout
// stand-in: its own answers, then exact answers for each acceptance rule,
// refusals (NAK bits), malformed answers and no answer.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "halyard_commands.h"
#include "k4handler_halyard.h"
#include "k4handler_sense.h"
#include "k4handler_transport.h"
#include "k4handler_odetics.h"
#include "odetics.h"
#include "s9p_commands.h"
#include "stand_in.h"
#include "tc.h"

namespace {

using autotest::Bytes;
using autotest::HexText;
using autotest::Printed;
using autotest::WithSum;

using Op = std::function<int(k4handler_handle, Bytes*)>;

// The frame as exact bytes, used to compare the last answer the handle kept with the one that was
// scripted.
Bytes Frame(const s9p_packet* p) { return Bytes(p->frame, p->frame + p->count); }
// Text as the operations write it, with the terminating zero unless the caller declines it.
Bytes Text(const char* s, bool zero = true) {
  Bytes b(s, s + std::strlen(s));
  if (zero) b.push_back(0);
  return b;
}

// Operations that write into a buffer: the bytes they wrote are the result's
// length (or the text up to its zero for text outputs).
Op SenseBasic(int selector) {
  return [selector](k4handler_handle h, Bytes* out) {
    std::uint8_t buf[K4_SENSE_BUFFER];
    // 0xEE marks bytes that were not written. The scan below stops at the first one, so an
    // expected answer must not contain 0xEE itself.
    std::memset(buf, 0xEE, sizeof buf);
    int r = k4handler_cmd_sense_basic(h, selector, buf);
    // Everything written, the terminator included: up to the first 0xEE.
    std::size_t n = 0;
    while (n < sizeof buf && buf[n] != 0xEE) ++n;
    // Hands over what was really written, which can be more than the return value says: for "ABCD"
    // the operation returns 4 but writes five bytes, the zero included.
    out->assign(buf, buf + n);
    return r;
  };
}

// The buffer starts out as "untouched", so a refused answer can be shown to have left the caller's
// text alone.
Op Timecode(int selector) {
  return [selector](k4handler_handle h, Bytes* out) {
    char text[TC_STRSIZE] = "untouched";
    int r = k4handler_cmd_sense_timecode(h, selector, text);
    *out = Text(text);
    return r;
  };
}

// For operations that return the number of bytes written. Just that many are handed over, and a
// negative result gives an empty list instead of a reversed range.
Op Into(int (*op)(k4handler_handle, std::uint8_t*), std::size_t size) {
  return [op, size](k4handler_handle h, Bytes* out) {
    std::vector<std::uint8_t> buf(size, 0xEE);
    int r = op(h, buf.data());
    out->assign(buf.begin(), buf.begin() + (r > 0 ? r : 0));
    return r;
  };
}

// Hands over the whole buffer of eight ID characters and the closing zero, so the expected value
// needs nine bytes too.
Op IdOp(int (*op)(k4handler_handle, char*)) {
  return [op](k4handler_handle h, Bytes* out) {
    char id[ODETICS_ID_LEN + 1] = "none";
    int r = op(h, id);
    out->assign(id, id + sizeof id);
    return r;
  };
}

// Wraps a basic command; it has no output, so the second argument stays unused.
Op Basic(unsigned selector) {
  return [selector](k4handler_handle h, Bytes*) { return k4handler_cmd_basic(h, selector); };
}

// One scripted exchange and everything it must lead to. The answer is sent as written, wrong
// checksums and lengths included, and printed defaults to empty, which demands that the operation
// prints nothing.
struct Row {
  const char* name;
  Op op;
  Bytes request_prefix;  // the script line's prefix
  Bytes answer;          // sent as given
  int ret;
  std::int32_t err;
  Bytes out;             // what the operation wrote (compared when not empty)
  const char* printed = "";
};

class S9pOps : public autotest::StandInTest {
 protected:
  // Scripts one answer, runs the operation against it and compares the return value, last error,
  // output, printed text and kept answer. The ack row uses a line of the form "s9p 20 01 = 10 01
  // 11". These are soft checks, so a failing row does not hide the ones after it.
  void Check(const Row& r) {
    SCOPED_TRACE(r.name);
    Serve({"s9p " + HexText(r.request_prefix) + "= " + HexText(r.answer)});
    Bytes out;
    int ret = 0;
    const std::string printed = Printed([&] { ret = r.op(h_, &out); });
    EXPECT_EQ(ret, r.ret);
    EXPECT_EQ(k4handler_get_last_err(h_), r.err);
    // An empty expectation skips the comparison, so such a row says nothing about what the
    // operation wrote.
    if (!r.out.empty()) {
      EXPECT_EQ(out, r.out);
    }
    EXPECT_EQ(printed, r.printed);
    // The last answer must be kept as received even when the operation refused it, since callers
    // can look at it afterwards.
    EXPECT_EQ(Frame(k4handler_last_answer(h_)), r.answer);
  }
};


// The start of the request sent by basic selector 1, which is enough for the script to match it.
const Bytes kPlay = {0x20, 0x01};
// A well-formed frame with a correct checksum (0x12 + 0x11 = 0x23) that is neither an
// acknowledgement nor a NAK, so a failure comes from the kind of answer and not from damage.
const Bytes kRefused = {0x12, 0x11, 0x00, 0x00, 0x23};

// An answer with CMD-1 0x10 is an acknowledgement whatever its CMD-2. 11 12 is a NAK whose data
// byte gives the reason: 0x05 has both 0x04 and 0x01 set, and the checksum error wins. Other
// answers are protocol errors. The printed text belongs to the contract: loop mode and ccmode
// report a refusal but stay silent on a NAK, while preset current prints in both cases.
TEST_F(S9pOps, AcknowledgementRule) {
  const Row rows[] = {
      {"ack", Basic(1), kPlay, {0x10, 0x01, 0x11}, 0, 0, {}},
      {"any 10 is an ack", Basic(1), kPlay, {0x10, 0x05, 0x15}, 0, 0, {}},
      {"not an ack", Basic(1), kPlay, kRefused, -1, S9P_PROTOCOL_ERROR, {}},
      {"NAK undefined", Basic(1), kPlay, {0x11, 0x12, 0x01, 0x24}, -1, S9P_NOT_IMPLEMENTED, {}},
      {"NAK checksum", Basic(1), kPlay, {0x11, 0x12, 0x04, 0x27}, -1, S9P_CHECKSUM_ERROR, {}},
      {"NAK checksum wins", Basic(1), kPlay, {0x11, 0x12, 0x05, 0x28}, -1, S9P_CHECKSUM_ERROR, {}},
      {"NAK parity", Basic(1), kPlay, {0x11, 0x12, 0x10, 0x33}, -1, S9P_COMMUNICATION_ERROR, {}},
      {"preset current NAK", [](k4handler_handle h, Bytes*) { return k4handler_cmd_preset_current(h, 1000); },
       {0x24, 0x9D}, {0x11, 0x12, 0x01, 0x24}, -1, S9P_NOT_IMPLEMENTED, {},
       "k4handler_send_s9p failed in k4handler:1891\n"},
      {"preset current refused", [](k4handler_handle h, Bytes*) { return k4handler_cmd_preset_current(h, 1000); },
       {0x24, 0x9D}, kRefused, -1, S9P_PROTOCOL_ERROR, {}, "preset current field failed\n"},
      {"loop mode NAK is silent", [](k4handler_handle h, Bytes*) { return k4handler_cmd_loopmode(h, 1); },
       {0x41, 0xB7}, {0x11, 0x12, 0x01, 0x24}, -1, S9P_NOT_IMPLEMENTED, {}},
      {"loop mode refused", [](k4handler_handle h, Bytes*) { return k4handler_cmd_loopmode(h, 1); },
       {0x41, 0xB7}, kRefused, -1, S9P_PROTOCOL_ERROR, {}, "loopmode failed\n"},
      {"timer mode refused", [](k4handler_handle h, Bytes*) { return k4handler_cmd_timermode(h, 1); },
       {0x41, 0x36}, kRefused, -1, S9P_PROTOCOL_ERROR, {}, "timermode failed\n"},
      {"odetics ack 10 02", [](k4handler_handle h, Bytes*) { return k4handler_cmd_odetics_eraseID(h, "A"); },
       {0xA8, 0x10}, {0x10, 0x02, 0x12}, 0, 0, {}},
      {"odetics refused", [](k4handler_handle h, Bytes*) { return k4handler_cmd_odetics_eraseID(h, "A"); },
       {0xA8, 0x10}, kRefused, -1, S9P_PROTOCOL_ERROR, {}},
      {"ccmode NAK is silent", [](k4handler_handle h, Bytes*) { return k4handler_cmd_halyard_ccmode(h, 1); },
       {0x40, 0x01}, {0x11, 0x12, 0x01, 0x24}, -1, S9P_NOT_IMPLEMENTED, {}},
      {"ccmode refused", [](k4handler_handle h, Bytes*) { return k4handler_cmd_halyard_ccmode(h, 1); },
       {0x40, 0x01}, kRefused, -1, S9P_PROTOCOL_ERROR, {}, "ccmode failed\n"},
  };
  for (const Row& r : rows) Check(r);
}

// Each sense operation has its own idea of an acceptable answer. The low four bits of CMD-1 count
// the data bytes, so 0x74 promises four and is refused when two follow. Beyond that the group,
// CMD-2, the data length or the echoed first byte may be fixed: device type takes group 1 but not
// 7, and loop mode takes exactly one byte. In timecodes the frames come first in BCD, so 15 30 59
// 23 reads 23:59:30:15.
TEST_F(S9pOps, SenseAcceptanceRules) {
  const Row rows[] = {
      {"product name", SenseBasic(2), {0x60, 0xB1}, {0x74, 0xB1, 0x41, 0x42, 0x43, 0x44, 0x2F}, 4, 0, Text("ABCD")},
      {"address text", SenseBasic(30), {0x60, 0xB3}, {0x74, 0xB3, 0x0A, 0x00, 0x00, 0x01, 0x32}, 8, 0,
       Text("10.0.0.1")},
      {"address short of four bytes", SenseBasic(30), {0x60, 0xB3}, WithSum({0x72, 0xB3, 0x0A, 0x00}), -1,
       S9P_PROTOCOL_ERROR, {}},
      {"loop mode one byte, no terminator", SenseBasic(41), {0x60, 0xB7}, {0x71, 0xB7, 0x01, 0x29}, 1, 0, {0x01}},
      {"loop mode two bytes", SenseBasic(41), {0x60, 0xB7}, {0x72, 0xB7, 0x01, 0x00, 0x2A}, -1,
       S9P_PROTOCOL_ERROR, {}},
      {"device type", SenseBasic(10), {0x00, 0x11}, {0x12, 0x11, 0xF0, 0x20, 0x33}, 2, 0, {0xF0, 0x20, 0x00}},
      {"device type in group 7", SenseBasic(10), {0x00, 0x11}, {0x72, 0x11, 0xF0, 0x20, 0x93}, -1,
       S9P_PROTOCOL_ERROR, {}},
      {"protocol version", SenseBasic(40), {0x61, 0xB0}, {0x71, 0xB0, 0x00, 0x21}, 1, 0, {0x00}},
      {"protocol version echo wrong", SenseBasic(40), {0x61, 0xB0}, {0x71, 0xB0, 0x01, 0x22}, -1,
       S9P_PROTOCOL_ERROR, {}},
      {"protocol version no data", SenseBasic(40), {0x61, 0xB0}, {0x70, 0xB0, 0x20}, -1, S9P_PROTOCOL_ERROR, {}},
      {"storage", SenseBasic(7), {0xA0, 0x1C}, {0x81, 0x1C, 0x05, 0xA2}, 1, 0, {0x05}},
      {"storage in group 7", SenseBasic(7), {0xA0, 0x1C}, {0x71, 0x1C, 0x05, 0x92}, -1, S9P_PROTOCOL_ERROR, {}},
      {"status", SenseBasic(0), {0x61, 0x20, 0x0A}, {0x72, 0x20, 0x00, 0x80, 0x12}, 2, 0, {0x00, 0x80, 0x00}},
      {"status other CMD-2", SenseBasic(0), {0x61, 0x20, 0x0A}, WithSum({0x72, 0x21, 0x00, 0x80}), -1,
       S9P_PROTOCOL_ERROR, {}},
      {"loaded id needs C1", SenseBasic(9), {0x61, 0xC1, 0x01}, WithSum({0x71, 0xC0, 0x00}), -1,
       S9P_PROTOCOL_ERROR, {}},
      {"count disagrees with CMD-1", SenseBasic(2), {0x60, 0xB1}, WithSum({0x74, 0xB1, 0x41, 0x42}), -1,
       S9P_PROTOCOL_ERROR, {}},
      {"timecode", Timecode(4), {0x61, 0x0C}, {0x74, 0x04, 0x15, 0x30, 0x59, 0x23, 0x39}, 0, 0,
       Text("23:59:30:15")},
      {"timecode CMD-2 08", Timecode(4), {0x61, 0x0C}, {0x74, 0x08, 0x15, 0x30, 0x59, 0x23, 0x3D}, -1,
       S9P_PROTOCOL_ERROR, Text("untouched")},
      {"storage time", Timecode(7), {0xA0, 0x1C}, WithSum({0x84, 0x1C, 0x00, 0x10, 0x20, 0x01}), 0, 0,
       Text("01:20:10:00")},
      {"status range", [](k4handler_handle h, Bytes* out) {
         // Fifteen bytes is the most that the four-bit count in CMD-1 can announce, so any
         // accepted answer fits.
         std::uint8_t b[15];
         // Start 2 and length 3 travel together in one request byte, 0x23.
         int r = k4handler_cmd_sense_status_range(h, 2, 3, b);
         // Guards the copy: on failure the result is -1, and b - 1 would not be a valid end.
         out->assign(b, b + (r > 0 ? r : 0));
         return r;
       }, {0x61, 0x20, 0x23}, WithSum({0x73, 0x20, 0x01, 0x02, 0x03}), 3, 0, {0x01, 0x02, 0x03}},
      {"menu read", [](k4handler_handle h, Bytes* out) {
         std::uint8_t b[15];
         int r = k4handler_menu_read_section(h, 5, b);
         // The section's data arrives without the command bytes and checksum: three bytes for the
         // answer 73 C0 01 02 03.
         out->assign(b, b + (r > 0 ? r : 0));
         return r;
       }, {0x61, 0xC0}, {0x73, 0xC0, 0x01, 0x02, 0x03, 0x39}, 3, 0, {0x01, 0x02, 0x03}},
      {"menu read empty", [](k4handler_handle h, Bytes*) {
         std::uint8_t b[15];
         // An empty section is a success of length 0, which callers must keep apart from the -1 of
         // a refusal.
         return k4handler_menu_read_section(h, 5, b);
       }, {0x61, 0xC0}, {0x70, 0xC0, 0x30}, 0, 0, {}},
      {"menu read not group 7", [](k4handler_handle h, Bytes*) {
         std::uint8_t b[15];
         // An acknowledgement is not enough for a read; the answer has to come from group 7 to
         // count as section data.
         return k4handler_menu_read_section(h, 5, b);
       }, {0x61, 0xC0}, {0x10, 0x01, 0x11}, -1, S9P_PROTOCOL_ERROR, {}},
  };
  for (const Row& r : rows) Check(r);
}

// The two clip queries decode several numbers from one frame and must write none of them when the
// frame is not the expected one.
TEST_F(S9pOps, ClipSenses) {
  // The three lines serve the range query, the parameters of clip 7 and those of clip 8, the last
  // with a frame of another shape. Its checksum is right, so it must be turned down for the shape
  // alone.
  Serve({"s9p 61 C1 02 = 74 C1 00 01 01 20 57",
         "s9p 62 9A 00 07 = 7C 9A 00 00 01 00 00 00 20 00 00 11 00 13 5B",
         "s9p 62 9A 00 08 = " + HexText(WithSum({0x75, 0xC1, 0, 0, 0, 0, 0}))});
  int first = -1, last = -1;
  // The range is two BCD pairs: 00 01 is clip 1 and 01 20 is clip 120, not 0x0120 = 288.
  ASSERT_EQ(k4handler_cmd_sense_clip_range(h_, &first, &last), 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 120);
  std::uint32_t a = 0, b = 0;
  int c = 0, d = 0;
  // The same frame mixes encodings. The first two values are 32-bit binary with the high byte
  // first, so 00 00 01 00 is 256 and 00 00 20 00 is 8192; the last two are BCD, so 00 11 is 11 and
  // 00 13 is 13.
  ASSERT_EQ(k4handler_cmd_sense_clip_parameters(h_, 7, &a, &b, &c, &d), 0);
  EXPECT_EQ(a, 256u);
  EXPECT_EQ(b, 8192u);
  EXPECT_EQ(c, 11);
  EXPECT_EQ(d, 13);
  // Another frame shape than 7C 9A is refused and nothing is written.
  a = 99;
  EXPECT_EQ(k4handler_cmd_sense_clip_parameters(h_, 8, &a, &b, &c, &d), -1);
  EXPECT_EQ(k4handler_get_last_err(h_), S9P_PROTOCOL_ERROR);
  // The value set just before the call must survive, which shows that outputs are written after
  // the frame has been accepted.
  EXPECT_EQ(a, 99u);
}

// Reading the ID list: the first query accepts 88 14 alone, while the next query takes both 88 15
// and 88 14. An answer of 80 14 without data means that no ID is left and becomes S9P_NOT_FOUND
// rather than a protocol error.
TEST_F(S9pOps, OdeticsIds) {
  const Bytes id = {'C', 'L', 'I', 'P', '0', '0', '0', '1'};
  // CMD-1 0x88 announces the eight ID characters that are appended here; WithSum adds the checksum
  // in the rows.
  Bytes first = {0x88, 0x14};
  first.insert(first.end(), id.begin(), id.end());
  Bytes next15 = {0x88, 0x15};
  next15.insert(next15.end(), id.begin(), id.end());
  // What the caller gets: the eight characters and a closing zero that is not part of the answer.
  Bytes zero_id = id;
  zero_id.push_back(0);
  const Row rows[] = {
      {"first id", IdOp(k4handler_cmd_odetics_sense_firstID), {0xA0, 0x14}, WithSum(first), 0, 0, zero_id},
      {"first id none left", IdOp(k4handler_cmd_odetics_sense_firstID), {0xA0, 0x14}, {0x80, 0x14, 0x94}, -1,
       S9P_NOT_FOUND, {}},
      {"first id answered 88 15", IdOp(k4handler_cmd_odetics_sense_firstID), {0xA0, 0x14}, WithSum(next15), -1,
       S9P_PROTOCOL_ERROR, {}},
      {"next id takes 88 15", IdOp(k4handler_cmd_odetics_sense_nextID), {0xA0, 0x15}, WithSum(next15), 0, 0,
       zero_id},
      {"next id takes 88 14", IdOp(k4handler_cmd_odetics_sense_nextID), {0xA0, 0x15}, WithSum(first), 0, 0,
       zero_id},
      {"id status", [](k4handler_handle h, Bytes* out) {
         // Starts at 0 so that the 5 compared below must have come from the answer.
         std::uint8_t st = 0;
         int r = k4handler_cmd_odetics_sense_id_status(h, "CLIP0001", &st);
         *out = {st};
         return r;
       }, {0xA8, 0x18}, {0x81, 0x18, 0x05, 0x9E}, 0, 0, {0x05}},
      {"id status null output", [](k4handler_handle h, Bytes*) {
         // A null output is allowed: the exchange still takes place and succeeds, and the status
         // is simply not stored.
         return k4handler_cmd_odetics_sense_id_status(h, "CLIP0001", nullptr);
       }, {0xA8, 0x18}, {0x81, 0x18, 0x05, 0x9E}, 0, 0, {}},
      {"id length", [](k4handler_handle h, Bytes* out) {
         char t[TC_STRSIZE] = "";
         // The length comes back in timecode order, so 00 30 00 00 turns into 00:00:30:00.
         int r = k4handler_cmd_odetics_sense_id_length(h, "X", t);
         *out = Text(t);
         return r;
       }, {0x69, 0xC1}, WithSum({0x74, 0xC1, 0x00, 0x30, 0x00, 0x00}), 0, 0, Text("00:00:30:00")},
      {"id length wrong frame", [](k4handler_handle h, Bytes*) {
         // The frame kind is checked even though the caller passed no buffer, so a null output
         // does not turn a wrong answer into a success.
         return k4handler_cmd_odetics_sense_id_length(h, "X", nullptr);
       }, {0x69, 0xC1}, {0x81, 0x18, 0x05, 0x9E}, -1, S9P_PROTOCOL_ERROR, {}},
  };
  for (const Row& r : rows) Check(r);
}

// The current and start-up queries return the selector byte in front of their data, and the file
// queries drop it. Thus 73 B3 00 11 22 gives three bytes, but 73 BB 01 11 22 gives two.
TEST_F(S9pOps, PlayerInformation) {
  // CMD-1 0x7A stands for group 7 with ten data bytes, here F0 to F9, and all ten must reach the
  // caller.
  Bytes capture = {0x7A, 0xB2};
  for (int i = 0; i < 10; ++i) capture.push_back(static_cast<std::uint8_t>(0xF0 + i));
  capture = WithSum(capture);
  const Row rows[] = {
      {"current vinfo", Into(k4handler_cmd_halyard_sense_current_vinfo, 15), {0x61, 0xB3, 0x00},
       {0x73, 0xB3, 0x00, 0x11, 0x22, 0x59}, 3, 0, {0x00, 0x11, 0x22}},
      {"current vinfo with start-up selector", Into(k4handler_cmd_halyard_sense_current_vinfo, 15),
       {0x61, 0xB3, 0x00}, WithSum({0x72, 0xB3, 0x02, 0x11}), -1, S9P_PROTOCOL_ERROR, {}},
      {"file vinfo", [](k4handler_handle h, Bytes* out) {
         // One byte less than the longest answer, because the leading selector is not passed on.
         std::uint8_t b[14];
         int r = k4handler_cmd_halyard_sense_file_vinfo(h, "MOVIE", b);
         out->assign(b, b + (r > 0 ? r : 0));
         return r;
       }, {0x69, 0xBB}, {0x73, 0xBB, 0x01, 0x11, 0x22, 0x62}, 2, 0, {0x11, 0x22}},
      {"file ainfo no name", [](k4handler_handle h, Bytes*) {
         std::uint8_t b[14];
         // Without a name the request shrinks to the selector alone, 61 BC 01. An answer that
         // holds just the selector leaves no data, so the result is 0 and not an error.
         return k4handler_cmd_halyard_sense_file_ainfo(h, nullptr, b);
       }, {0x61, 0xBC, 0x01}, WithSum({0x71, 0xBC, 0x01}), 0, 0, {}},
      {"startup ainfo selector alone", Into(k4handler_cmd_halyard_sense_startup_ainfo, 15), {0x61, 0xB4, 0x02},
       {0x71, 0xB4, 0x02, 0x27}, 1, 0, {0x02}},
      {"startup ainfo refused", Into(k4handler_cmd_halyard_sense_startup_ainfo, 15), {0x61, 0xB4, 0x02},
       {0x70, 0xB3, 0x23}, -1, S9P_PROTOCOL_ERROR, {}, "sense startup ainfo failed\n"},
      {"startup ainfo NAK is silent", Into(k4handler_cmd_halyard_sense_startup_ainfo, 15), {0x61, 0xB4, 0x02},
       {0x11, 0x12, 0x01, 0x24}, -1, S9P_NOT_IMPLEMENTED, {}},
      {"capture", Into(k4handler_cmd_halyard_sense_capture, 10), {0x60, 0xB2}, capture, 10, 0,
       Bytes(capture.begin() + 2, capture.end() - 1)},
      {"capture refused", Into(k4handler_cmd_halyard_sense_capture, 10), {0x60, 0xB2}, {0x10, 0x01, 0x11}, -1,
       S9P_PROTOCOL_ERROR, {}, "sense capture failed 10.01\n"},
  };
  for (const Row& r : rows) Check(r);
}

// What each operation sends, read from the stand-in's log.
TEST_F(S9pOps, RequestsSent) {
  // No script here: playoutsim answers by itself, and what is compared is the request in its log.
  Serve();
  // The last byte is the low byte of the sum of those before it, as in 20 + 05 = 25. Direction
  // sits in CMD-2 and not in the data: jog 50 and -50 both carry 36 and differ in 11 against 21,
  // and step 0 counts as forward. Shuttle is also given INT32_MIN, whose magnitude does not fit an
  // int, so negating it without care would overflow.
  ExpectSent("udp s9p", {
      {"basic 3", [](k4handler_handle h) { return k4handler_cmd_basic(h, 3); }, "20 05 25"},
      {"basic 4", [](k4handler_handle h) { return k4handler_cmd_basic(h, 4); }, "20 04 24"},
      {"basic 17", [](k4handler_handle h) { return k4handler_cmd_basic(h, 17); }, "21 14 01 36"},
      {"jog -50", [](k4handler_handle h) { return k4handler_cmd_jog(h, -50); }, "21 21 36 78"},
      {"jog 50", [](k4handler_handle h) { return k4handler_cmd_jog(h, 50); }, "21 11 36 68"},
      {"step -3", [](k4handler_handle h) { return k4handler_cmd_step(h, -3); }, "21 24 03 48"},
      {"step 0", [](k4handler_handle h) { return k4handler_cmd_step(h, 0); }, "21 14 00 35"},
      {"var 0", [](k4handler_handle h) { return k4handler_cmd_var_play(h, 0); }, "21 12 00 33"},
      {"shuttle most negative", [](k4handler_handle h) { return k4handler_cmd_shuttle(h, INT32_MIN); },
       "21 23 60 a4"},
      {"sense status", [](k4handler_handle h) {
         std::uint8_t b[K4_SENSE_BUFFER];
         // This operation returns a length, so success of any length is folded into 0 like the
         // acknowledged operations around it.
         return k4handler_cmd_sense_status(h, b) >= 0 ? 0 : -1;
       }, "61 20 0a 8b"},
      {"audio rendering", [](k4handler_handle h) {
         s9p_packet p;
         // The builder fills p while the arguments are evaluated, so the packet is complete before
         // k4handler_exec_ack starts, and the builder's result goes along as the last argument.
         return k4handler_exec_ack(h, &p, halyard_set_audio_rendering(&p, 1));
       }, "42 b4 00 01 f7"},
  });
}

// Unknown selectors send nothing and leave the last result code.
TEST_F(S9pOps, UnknownSelectorsSendNothing) {
  // The single NAK gives the handle a known error that is not 0; without it, an untouched code
  // could not be told from one reset by the calls below.
  Serve({}, {"--fault", "nak", "--fault-count", "1"});
  EXPECT_EQ(k4handler_cmd_basic(h_, 1), -1);
  const std::int32_t before = h_->last_err;
  EXPECT_EQ(before, S9P_NOT_IMPLEMENTED);
  std::uint8_t buf[K4_SENSE_BUFFER];
  char text[TC_STRSIZE];
  EXPECT_EQ(k4handler_cmd_basic(h_, 21), -1);
  // 35 lies in the gap between the selectors up to 33 and those from 40 on, 42 is just past the
  // last one used here, and -1 is below the range.
  EXPECT_EQ(k4handler_cmd_sense_basic(h_, 35, buf), -1);
  EXPECT_EQ(k4handler_cmd_sense_basic(h_, 42, buf), -1);
  EXPECT_EQ(k4handler_cmd_sense_basic(h_, -1, buf), -1);
  EXPECT_EQ(k4handler_cmd_sense_timecode(h_, 5, text), -1);
  EXPECT_EQ(h_->last_err, before);
  // The one request counted is the NAKed command from the beginning, so none of the refused
  // selectors reached the network.
  EXPECT_EQ(Requests("udp s9p"), 1);
  // A menu section too long for a frame is refused before anything is sent.
  std::uint8_t section[15] = {};
  EXPECT_EQ(k4handler_menu_save_section(h_, 1, section, 15), -1);
  // Unlike an unknown selector, a section of bad length does replace the last error.
  EXPECT_EQ(k4handler_get_last_err(h_), S9P_INVALID_ARGUMENT);
  EXPECT_EQ(Requests("udp s9p"), 1);
}

// Malformed answers and no answer, through an acknowledged and a sense operation.
TEST_F(S9pOps, MalformedAndMissingAnswers) {
  // Scripted cases carry two lines, one for the play command and one for the product name query,
  // as both operations must report the same error. In the count rows the claimed length is one
  // more than the frame has: 4 for three bytes and 8 for seven. The other cases leave the
  // misbehaviour to playoutsim's fault options, and an answer from a foreign port is ignored until
  // the wait runs out.
  const autotest::FaultCase cases[] = {
      {"bad checksum", {"s9p 20 01 = 10 01 12", "s9p 60 B1 = 74 B1 41 42 43 44 30"}, {}, S9P_CHECKSUM_ERROR},
      {"short datagram", {"s9p 20 01 = 10 01 11 cut=12", "s9p 60 B1 = 74 B1 41 42 43 44 2F cut=12"}, {},
       S9P_PROTOCOL_ERROR},
      {"count beyond the datagram", {"s9p 20 01 = 10 01 11 count=4", "s9p 60 B1 = 74 B1 41 42 43 44 2F count=8"},
       {}, S9P_PROTOCOL_ERROR},
      {"count of 0", {}, {"--fault", "badcount"}, S9P_PROTOCOL_ERROR},
      {"no answer", {}, {"--fault", "silent"}, S9P_RECEIVE_TIMEOUT},
      {"answer too late", {}, {"--fault", "late", "--delay", "3000"}, S9P_RECEIVE_TIMEOUT},
      {"answer from another port", {}, {"--fault", "foreign"}, S9P_RECEIVE_TIMEOUT},
  };
  for (const autotest::FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    Serve(c.script, c.args);
    EXPECT_EQ(k4handler_cmd_basic(h_, 1), -1);
    EXPECT_EQ(k4handler_get_last_err(h_), c.err);
    std::uint8_t buf[K4_SENSE_BUFFER];
    // Marks the buffer so that the check at the end of the loop can prove that a failed query
    // wrote nothing into it.
    std::memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(k4handler_cmd_sense_basic(h_, 2, buf), -1);
    EXPECT_EQ(k4handler_get_last_err(h_), c.err);
    EXPECT_EQ(buf[0], 0xEE);
  }
}

// Sends the same NAK to a player-specific query and to an Odetics query, since both must decode
// the reason as the acknowledged commands do.
TEST_F(S9pOps, NakBitsDecoded) {
  // The text goes to playoutsim as an option. 0x04 outranks 0x01 when both are set, and bits other
  // than these two end up as a communication error.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"0x01", S9P_NOT_IMPLEMENTED}, {"0x04", S9P_CHECKSUM_ERROR}, {"0x05", S9P_CHECKSUM_ERROR},
      {"0x02", S9P_COMMUNICATION_ERROR}, {"0x80", S9P_COMMUNICATION_ERROR},
  };
  for (const auto& [bits, err] : cases) {
    SCOPED_TRACE(bits);
    Serve({}, {"--fault", "nak", "--nak", bits});
    std::uint8_t out[15];
    EXPECT_EQ(k4handler_cmd_halyard_sense_current_vinfo(h_, out), -1);
    EXPECT_EQ(k4handler_get_last_err(h_), err);
    // Eight ID characters and the closing zero.
    char id[9];
    EXPECT_EQ(k4handler_cmd_odetics_sense_firstID(h_, id), -1);
    EXPECT_EQ(k4handler_get_last_err(h_), err);
  }
}

// The stand-in's own answers satisfy every operation.
TEST_F(S9pOps, ServiceAnswersEveryOperation) {
  // One service instance lasts for the whole test and remembers what it is told, so the order of
  // the calls below matters.
  Serve();
  EXPECT_EQ(k4handler_cmd_var_play(h_, -150), 0);
  EXPECT_EQ(k4handler_cmd_shuttle(h_, 800), 0);
  EXPECT_EQ(k4handler_cmd_cueWithData(h_, "00:00:10:00"), 0);
  // A null timecode is accepted here, and so are several null IDs and times further down.
  EXPECT_EQ(k4handler_cmd_cueWithData(h_, nullptr), 0);
  EXPECT_EQ(k4handler_cmd_preset_field0(h_, 0), 0);
  EXPECT_EQ(k4handler_cmd_preset_lastField(h_, 100), 0);
  EXPECT_EQ(k4handler_cmd_preset_channel(h_, 1), 0);
  EXPECT_EQ(k4handler_cmd_preset_clip_prev(h_, 3, 2), 0);
  EXPECT_EQ(k4handler_cmd_preset_clip_next(h_, 3, 4), 0);
  EXPECT_EQ(k4handler_cmd_automode(h_, 1), 0);
  EXPECT_EQ(k4handler_cmd_timermode(h_, 1), 0);
  EXPECT_EQ(k4handler_menu_recall_current(h_), 0);
  EXPECT_EQ(k4handler_menu_recall_flash(h_), 0);
  EXPECT_EQ(k4handler_menu_preset_default(h_), 0);
  EXPECT_EQ(k4handler_menu_save_flash(h_), 0);
  EXPECT_EQ(k4handler_menu_commit_section(h_, 5), 0);
  // The success path must be silent; this operation prints on a NAK and on a refusal.
  EXPECT_EQ(Printed([&] { EXPECT_EQ(k4handler_cmd_preset_current(h_, 1000), 0); }), "");

  // What is set is sensed back.
  const std::uint8_t section[3] = {7, 8, 9};
  // Saves three bytes and expects the same three back, with the length as the result of the read.
  ASSERT_EQ(k4handler_menu_save_section(h_, 5, section, 3), 0);
  std::uint8_t buf[K4_SENSE_BUFFER];
  ASSERT_EQ(k4handler_menu_read_section(h_, 5, buf), 3);
  EXPECT_EQ(Bytes(buf, buf + 3), Bytes(section, section + 3));
  ASSERT_EQ(k4handler_cmd_save_clip_parameters(h_, 12, 256, 8192), 0);
  std::uint32_t a, b;
  int c, d;
  // The save passed the clip number and two values, and those two must return unchanged. The other
  // two come from playoutsim, which answers 11 and 13 for clip 12.
  ASSERT_EQ(k4handler_cmd_sense_clip_parameters(h_, 12, &a, &b, &c, &d), 0);
  EXPECT_EQ(a, 256u);
  EXPECT_EQ(b, 8192u);
  EXPECT_EQ(c, 11);
  EXPECT_EQ(d, 13);
  ASSERT_EQ(k4handler_cmd_loopmode(h_, 1), 0);
  ASSERT_EQ(k4handler_cmd_sense_basic(h_, 41, buf), 1);
  EXPECT_EQ(buf[0], 1);
  // A zero in the middle and a 0xFF at the end show that the device ID is eight raw bytes; handled
  // as text it would stop after three. That is why the result is compared as bytes.
  const std::uint8_t name[8] = {'D', 'E', 'V', 0, 'I', 'C', 'E', 0xFF};
  ASSERT_EQ(k4handler_cmd_odetics_set_deviceID(h_, name), 0);
  ASSERT_EQ(k4handler_cmd_sense_basic(h_, 8, buf), 8);
  EXPECT_EQ(Bytes(buf, buf + 8), Bytes(name, name + 8));

  // Selectors 0 to 33 without a gap must all succeed; the selector is added to the message so that
  // a failure can be placed.
  for (int s = 0; s <= 33; ++s) EXPECT_GE(k4handler_cmd_sense_basic(h_, s, buf), 0) << s;
  EXPECT_EQ(k4handler_cmd_sense_basic(h_, 40, buf), 2);
  EXPECT_EQ(k4handler_cmd_sense_basic(h_, 30, buf), 9);
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "127.0.0.1");
  EXPECT_EQ(k4handler_cmd_sense_basic(h_, 2, buf), 8);
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "HALYARD+");
  char text[TC_STRSIZE];
  EXPECT_EQ(k4handler_cmd_sense_timecode(h_, 4, text), 0);
  // The clock's value is not predictable, so just the form of the text is checked.
  EXPECT_EQ(tcstr_isnormal(text), 1);
  EXPECT_EQ(k4handler_cmd_sense_timecode(h_, 7, text), 0);
  EXPECT_EQ(tcstr_isnormal(text), 1);
  int first, last;
  ASSERT_EQ(k4handler_cmd_sense_clip_range(h_, &first, &last), 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 3);
  EXPECT_EQ(k4handler_cmd_sense_status_range(h_, 1, 2, buf), 2);

  // The ID list runs through the stand-in's clips, then reports none left.
  char id[9];
  ASSERT_EQ(k4handler_cmd_odetics_sense_firstID(h_, id), 0);
  EXPECT_STREQ(id, "PRESHOW_");
  // Preset to a value playoutsim does not answer with, so the 1 must come from the query.
  std::uint8_t status = 0xEE;
  ASSERT_EQ(k4handler_cmd_odetics_sense_id_status(h_, id, &status), 0);
  EXPECT_EQ(status, 1);
  ASSERT_EQ(k4handler_cmd_odetics_sense_id_length(h_, id, text), 0);
  EXPECT_STREQ(text, "00:01:30:00");
  // The list has three IDs, matching the clip range above: the first query and two more succeed,
  // and the fourth finds nothing left.
  EXPECT_EQ(k4handler_cmd_odetics_sense_nextID(h_, id), 0);
  EXPECT_EQ(k4handler_cmd_odetics_sense_nextID(h_, id), 0);
  EXPECT_EQ(k4handler_cmd_odetics_sense_nextID(h_, id), -1);
  EXPECT_EQ(k4handler_get_last_err(h_), S9P_NOT_FOUND);
  EXPECT_EQ(k4handler_cmd_odetics_inPreset(h_, "PRESHOW_", "00:00:01:00"), 0);
  EXPECT_EQ(k4handler_cmd_odetics_outPreset(h_, nullptr), 0);
  EXPECT_EQ(k4handler_cmd_odetics_inPreview(h_, nullptr, "00:00:01:00"), 0);
  EXPECT_EQ(k4handler_cmd_odetics_outPreview(h_, "00:00:02:00"), 0);
  EXPECT_EQ(k4handler_cmd_odetics_recordCueUp(h_, "NEWCLIP", nullptr), 0);
  EXPECT_EQ(k4handler_cmd_odetics_eraseSegment(h_, "00:00:10:00", "00:00:20:00"), 0);
  // Erasing the ID at the head moves the next one up, which the fresh first query confirms.
  EXPECT_EQ(k4handler_cmd_odetics_eraseID(h_, "PRESHOW_"), 0);
  ASSERT_EQ(k4handler_cmd_odetics_sense_firstID(h_, id), 0);
  EXPECT_STREQ(id, "TRAILER_");

  std::uint8_t info[15];
  EXPECT_GE(k4handler_cmd_halyard_sense_current_vinfo(h_, info), 1);
  // The leading byte repeats the selector, 0x00 for the current file and 0x02 for start-up, and so
  // tells the two answers apart.
  EXPECT_EQ(info[0], 0x00);
  EXPECT_GE(k4handler_cmd_halyard_sense_startup_vinfo(h_, info), 1);
  EXPECT_EQ(info[0], 0x02);
  EXPECT_GE(k4handler_cmd_halyard_sense_current_ainfo(h_, info), 1);
  EXPECT_GE(k4handler_cmd_halyard_sense_startup_ainfo(h_, info), 1);
  EXPECT_GE(k4handler_cmd_halyard_sense_file_vinfo(h_, "MOVIE", info), 0);
  EXPECT_GE(k4handler_cmd_halyard_sense_file_ainfo(h_, nullptr, info), 0);
  // Exactly the ten data bytes of a capture, well inside the fifteen reserved.
  EXPECT_EQ(k4handler_cmd_halyard_sense_capture(h_, info), 10);
  EXPECT_EQ(k4handler_cmd_halyard_ccmode(h_, 1), 0);
  s9p_packet p;
  EXPECT_EQ(k4handler_exec_ack(h_, &p, halyard_set_audio_spdif(&p, 1)), 0);
  EXPECT_EQ(k4handler_exec_ack(h_, &p, halyard_set_video_format(&p, 2)), 0);
  // A successful exchange sets the code back to 0; the S9P_NOT_FOUND from the end of the ID list
  // must not linger.
  EXPECT_EQ(k4handler_get_last_err(h_), 0);

  // Every basic command is acknowledged; selector 8 erased every ID.
  for (unsigned s = 0; s <= K4_BASIC_MAX; ++s) EXPECT_EQ(k4handler_cmd_basic(h_, s), 0) << s;
  EXPECT_EQ(k4handler_cmd_odetics_sense_firstID(h_, id), -1);
  EXPECT_EQ(k4handler_get_last_err(h_), S9P_NOT_FOUND);
}

}  // namespace
