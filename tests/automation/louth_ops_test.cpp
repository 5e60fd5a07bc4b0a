// The Louth operations against the playout stand-in: its own answers, exact
// answers for each judging rule, malformed answers, no answer, stale
// answers, and outputs bounded by the caller's buffer.
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "halyard/testing/wait_until.h"
#include "k4handler_louth.h"
#include "stand_in.h"
#include "tc.h"

namespace {

using autotest::Bytes;
using autotest::HexText;

Bytes Frame(const louth_packet* p) { return Bytes(p->frame, p->frame + p->count); }

// A Louth answer frame with its checksum.
Bytes Answer(std::uint8_t cmd1, std::uint8_t cmd2, const Bytes& data) {
  // The byte count covers the two command bytes and the data, but not the checksum: one data byte
  // gives 3.
  Bytes b{0x02, static_cast<std::uint8_t>(2 + data.size()), cmd1, cmd2};
  b.insert(b.end(), data.begin(), data.end());
  // The sum starts at CMD-1 and skips the 02 and the byte count. It brings the total to 0 modulo
  // 256: for 30 81 01 the sum is B2, so the checksum is 4E.
  b.push_back(louth_calculate_checksum(b.data() + 2, static_cast<int>(b.size() - 2)));
  return b;
}

using Op = std::function<int(k4handler_handle, Bytes*)>;

// Binds selector, port and buffer size now; the handle comes later, when Check runs the operation.
// The size is the capacity that the operation is told.
Op Sense(int selector, int port = 0, std::size_t size = 256) {
  return [=](k4handler_handle h, Bytes* out) {
    // The buffer is filled with EE, and the bytes before the first EE are taken as what was
    // written. An untouched buffer thus gives an empty result. Test data for this helper must not
    // contain EE, or the result would be cut short there.
    std::vector<std::uint8_t> buf(size, 0xEE);
    int r = k4handler_cmd_louth_sense_basic(h, selector, port, buf.data(), buf.size());
    std::size_t n = 0;
    while (n < buf.size() && buf[n] != 0xEE) ++n;
    out->assign(buf.begin(), buf.begin() + n);
    return r;
  };
}

// Takes the function itself as a parameter, because the first and next ID calls have the same
// signature. The marker is a char here so that the comparison also works where char is signed.
Op IdList(int (*op)(k4handler_handle, int, char*, std::size_t), std::size_t size = 256) {
  return [=](k4handler_handle h, Bytes* out) {
    std::vector<char> buf(size, '\xEE');
    int r = op(h, 0, buf.data(), buf.size());
    std::size_t n = 0;
    while (n < buf.size() && buf[n] != '\xEE') ++n;
    out->assign(buf.begin(), buf.begin() + n);
    return r;
  };
}

// Runs a plain command on port 0. It has no output, so out stays empty and the rows expect {}.
Op Basic(unsigned selector) {
  return [=](k4handler_handle h, Bytes*) { return k4handler_cmd_louth_basic(h, selector, 0); };
}

struct Row {
  const char* name;
  Op op;
  Bytes request_prefix;
  Bytes answer;
  int ret;
  std::int32_t err;
  Bytes out;  // compared as a whole: what the operation wrote
};

class LouthOps : public autotest::StandInTest {
 protected:
  void Check(const Row& r) {
    SCOPED_TRACE(r.name);
    // Scripts one answer for requests that begin with the prefix. An operation sending something
    // else would not get the answer under test.
    Serve({"louth " + HexText(r.request_prefix) + "= " + HexText(r.answer)});
    Bytes out;
    EXPECT_EQ(r.op(h_, &out), r.ret);
    // The error is checked on success too, where it must be 0, so a leftover error from an earlier
    // step is noticed.
    EXPECT_EQ(k4handler_get_last_err(h_), r.err);
    EXPECT_EQ(out, r.out);
  }
};

// Includes the terminating zero, so a row with this output also checks that the operation wrote
// one.
Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s) + 1); }

const Bytes kPlay = {0x02, 0x02, 0x10, 0x01};
// The last byte, 43, is the status request's data. A good answer repeats it as its first data
// byte, and the operation leaves that echo out of its output.
const Bytes kStatus = {0x02, 0x03, 0x30, 0x05, 0x43};
const Bytes kTc = {0x02, 0x03, 0x30, 0x06};
const Bytes kFirst = {0x02, 0x02, 0x30, 0x11};

TEST_F(LouthOps, JudgingRules) {
  // Eight letters fill an ID. The operations return 8, the length without the zero, but write nine
  // bytes.
  Bytes id10 = {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48};
  Bytes id10z = id10;
  id10z.push_back(0);
  // Timecodes travel as frames, seconds, minutes, hours behind one leading byte: 01 15 30 59 23
  // reads as 23:59:30:15. That makes five data bytes and a byte count of 7, so the row with six is
  // refused. For the status, 43 A1 B2 gives 2 bytes, as the echo doesn't count.
  const Row rows[] = {
      {"ack", Basic(1), kPlay, {0x04}, 0, 0, {}},
      {"nak is not an ack", Basic(1), kPlay, {0x05, 0x01}, -1, S9P_PROTOCOL_ERROR, {}},
      {"frame is not an ack", Basic(1), kPlay, Answer(0x10, 0x81, {}), -1, S9P_PROTOCOL_ERROR, {}},
      {"misc takes a nak", [](k4handler_handle h, Bytes*) {
         // This call accepts any well-formed answer and leaves the judging to its caller. The same
         // 05 01 that fails a basic command gives 0 here.
         const std::uint8_t b[] = {0x10, 0x01};
         return k4handler_cmd_louth_misc(h, b, 2);
       }, kPlay, {0x05, 0x01}, 0, 0, {}},
      {"misc takes a frame", [](k4handler_handle h, Bytes*) {
         const std::uint8_t b[] = {0x10, 0x01};
         return k4handler_cmd_louth_misc(h, b, 2);
       }, kPlay, Answer(0x30, 0x81, {0x01}), 0, 0, {}},
      {"port granted", [](k4handler_handle h, Bytes*) { return k4handler_cmd_louth_open_port(h, 0, 1, 0); },
       {0x02, 0x04, 0x30, 0x01}, {0x02, 0x03, 0x30, 0x81, 0x01, 0x4E}, 0, 0, {}},
      {"port refused", [](k4handler_handle h, Bytes*) { return k4handler_cmd_louth_open_port(h, 0, 1, 0); },
       {0x02, 0x04, 0x30, 0x01}, {0x02, 0x03, 0x30, 0x81, 0x00, 0x4F}, -1, S9P_PERMISSION_DENIED, {}},
      {"port granted on another port", [](k4handler_handle h, Bytes*) {
         // The answer names port 5 in the low half of 35 although the request went to port 0. For
         // this operation the grant byte decides, while the status rows refuse an answer from
         // another port.
         return k4handler_cmd_louth_open_port(h, 0, 1, 0);
       }, {0x02, 0x04, 0x30, 0x01}, {0x02, 0x03, 0x35, 0x81, 0x01, 0x49}, 0, 0, {}},
      {"port answer of another shape", [](k4handler_handle h, Bytes*) {
         return k4handler_cmd_louth_open_port(h, 0, 1, 0);
       }, {0x02, 0x04, 0x30, 0x01}, {0x04}, -1, S9P_PROTOCOL_ERROR, {}},
      {"status", Sense(0), kStatus, {0x02, 0x05, 0x30, 0x85, 0x43, 0xA1, 0xB2, 0xB5}, 2, 0, {0xA1, 0xB2}},
      {"status without bytes", Sense(0), kStatus, Answer(0x30, 0x85, {0x43}), 0, 0, {}},
      {"status too short for its echo", Sense(0), kStatus, Answer(0x30, 0x85, {}), -1, S9P_PROTOCOL_ERROR, {}},
      {"status from another port", Sense(0), kStatus, Answer(0x31, 0x85, {0x43, 0x01}), -1,
       S9P_PROTOCOL_ERROR, {}},
      {"status as a nak", Sense(0), kStatus, {0x05, 0x01}, -1, S9P_PROTOCOL_ERROR, {}},
      {"error status", Sense(1), {0x02, 0x03, 0x30, 0x05, 0x24}, Answer(0x30, 0x85, {0x24, 0x00, 0x07}), 2, 0,
       {0x00, 0x07}},
      {"timecode", Sense(4), kTc, {0x02, 0x07, 0x30, 0x86, 0x01, 0x00, 0x00, 0x00, 0x01, 0x48}, 11, 0,
       Text("01:00:00:00")},
      {"timecode byte count 8", Sense(4), kTc, Answer(0x30, 0x86, {0x01, 0x00, 0x00, 0x00, 0x01, 0x00}), -1,
       S9P_PROTOCOL_ERROR, {}},
      {"timecode on port 2", Sense(4, 2), {0x02, 0x03, 0x32, 0x06},
       Answer(0x32, 0x86, {0x01, 0x15, 0x30, 0x59, 0x23}), 11, 0, Text("23:59:30:15")},
      {"current id", Sense(9), {0x02, 0x02, 0x30, 0x07}, Answer(0x30, 0x87, {0x00, 'C', 'L', 'I', 'P'}), 4, 0,
       Text("CLIP")},
      {"current id none", Sense(9), {0x02, 0x02, 0x30, 0x07}, Answer(0x30, 0x87, {0x00}), 0, 0, {}},
      {"first id", IdList(k4handler_cmd_louth_sense_firstID), kFirst, Answer(0x30, 0x91, id10), 8, 0, id10z},
      {"first id byte count 4", IdList(k4handler_cmd_louth_sense_firstID), kFirst, Answer(0x30, 0x91, {1, 2}),
       -1, S9P_NOT_FOUND, {}},
      {"first id wrong CMD-2", IdList(k4handler_cmd_louth_sense_firstID), kFirst, Answer(0x30, 0x82, id10), -1,
       S9P_PROTOCOL_ERROR, {}},
      {"next id", IdList(k4handler_cmd_louth_sense_nextID), {0x02, 0x02, 0x30, 0x02},
       Answer(0x30, 0x82, {'A', 'B', 'C'}), 3, 0, Text("ABC")},
      {"id length", [](k4handler_handle h, Bytes* out) {
         // Starts as an empty string, so text found afterwards was written by the operation. The
         // four bytes have no leading byte here: 00 30 00 00 gives 00:00:30:00.
         char t[TC_STRSIZE] = "";
         int r = k4handler_cmd_louth_sense_id_length(h, 0, "X", t);
         *out = Text(t);
         return r;
       }, {0x02, 0x0A, 0x30, 0x14}, Answer(0x30, 0x94, {0x00, 0x30, 0x00, 0x00}), 0, 0, Text("00:00:30:00")},
      {"id length without data", [](k4handler_handle h, Bytes* out) {
         // An answer without data still counts as success and yields a timecode of zeros, not an
         // untouched buffer.
         char t[TC_STRSIZE] = "";
         int r = k4handler_cmd_louth_sense_id_length(h, 0, "X", t);
         *out = Text(t);
         return r;
       }, {0x02, 0x0A, 0x30, 0x14}, Answer(0x30, 0x94, {}), 0, 0, Text("00:00:00:00")},
      {"id length null output", [](k4handler_handle h, Bytes*) {
         // The output is optional: with a null pointer the request is still sent and its answer
         // judged.
         return k4handler_cmd_louth_sense_id_length(h, 0, "X", nullptr);
       }, {0x02, 0x0A, 0x30, 0x14}, Answer(0x30, 0x94, {0x00, 0x30, 0x00, 0x00}), 0, 0, {}},
  };
  for (const Row& r : rows) Check(r);
}

// Outputs are bounded by the caller's buffer: an answer that does not fit
// is refused and nothing is written.
TEST_F(LouthOps, OutputsBoundedByTheBuffer) {
  // 200 characters need 201 bytes with the terminating zero, so the rows below try 201 and 200 as
  // the capacity.
  Bytes long_id(200, 'Z');
  Bytes long_z = long_id;
  long_z.push_back(0);
  Bytes long_status = {0x43};
  // The echo and 249 bytes make 250 data bytes; with the two command bytes that is 252.
  long_status.insert(long_status.end(), 249, 0x5A);  // byte count 252, the largest
  // Text needs room for its zero: a timecode has 11 characters and doesn't fit into 11 bytes, nor
  // a 4-letter ID into 4. Status bytes get no terminator, so 249 of them fit into exactly 249.
  const Row rows[] = {
      {"id fits", IdList(k4handler_cmd_louth_sense_firstID, 201), kFirst, Answer(0x30, 0x91, long_id), 200, 0,
       long_z},
      {"id one byte short", IdList(k4handler_cmd_louth_sense_firstID, 200), kFirst, Answer(0x30, 0x91, long_id),
       -1, S9P_INVALID_ARGUMENT, {}},
      {"status of 249 bytes into 248", Sense(0, 0, 248), kStatus, Answer(0x30, 0x85, long_status), -1,
       S9P_INVALID_ARGUMENT, {}},
      {"status of 249 bytes", Sense(0, 0, 249), kStatus, Answer(0x30, 0x85, long_status), 249, 0,
       Bytes(249, 0x5A)},
      {"timecode into 11 bytes", Sense(4, 0, 11), kTc, Answer(0x30, 0x86, {0x01, 0, 0, 0, 1}), -1,
       S9P_INVALID_ARGUMENT, {}},
      {"current id into its length", Sense(9, 0, 4), {0x02, 0x02, 0x30, 0x07},
       Answer(0x30, 0x87, {0x00, 'C', 'L', 'I', 'P'}), -1, S9P_INVALID_ARGUMENT, {}},
  };
  for (const Row& r : rows) Check(r);
}

TEST_F(LouthOps, MalformedAndMissingAnswers) {
  // The prefix "louth 02" fits any Louth frame, so both operations below meet the same fault. In
  // the first row 30 + 81 + 01 + 4F is 101, one more than a correct sum. In the fourth a byte
  // count of 5 promises more than the four bytes that follow it.
  const autotest::FaultCase cases[] = {
      {"bad checksum", {"louth 02 = 02 03 30 81 01 4F"}, {}, S9P_CHECKSUM_ERROR},
      {"datagram of 10 bytes", {"louth 02 = 04 cut=10"}, {}, S9P_PROTOCOL_ERROR},
      {"count beyond the datagram", {"louth 02 = 02 03 30 81 01 4E count=9"}, {}, S9P_PROTOCOL_ERROR},
      {"byte count beyond the datagram's count", {"louth 02 = 02 05 30 81 01 4E"}, {}, S9P_PROTOCOL_ERROR},
      {"frame too short for its checksum", {"louth 02 = 02 02"}, {}, S9P_PROTOCOL_ERROR},
      {"no answer", {}, {"--fault", "silent"}, S9P_RECEIVE_TIMEOUT},
      {"answer from another port", {}, {"--fault", "foreign"}, S9P_RECEIVE_TIMEOUT},
  };
  for (const autotest::FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    Serve(c.script, c.args);
    // A plain command and a query must end with the same error, since the fault lies in the answer
    // and not in the operation.
    EXPECT_EQ(k4handler_cmd_louth_basic(h_, 1, 0), -1);
    EXPECT_EQ(k4handler_get_last_err(h_), c.err);
    std::uint8_t buf[64];
    // The marker shows whether a failed query touched the caller's buffer.
    std::memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(k4handler_cmd_louth_sense_status(h_, 0, buf, sizeof buf), -1);
    EXPECT_EQ(k4handler_get_last_err(h_), c.err);
    EXPECT_EQ(buf[0], 0xEE);
  }
}

// Every answer waiting before a send is stale and dropped, however many.
TEST_F(LouthOps, EveryStaleAnswerIsDrained) {
  Serve({"louth 02 02 10 01 = 05 01 repeat=3"});
  EXPECT_EQ(k4handler_cmd_louth_basic(h_, 1, 0), -1);  // play: refused, two more refusals on their way
  EXPECT_EQ(k4handler_get_last_err(h_), S9P_PROTOCOL_ERROR);
  // Both must have arrived before the stop is sent, since the drain can drop only what is already
  // queued.
  ASSERT_TRUE(halyard::testing::WaitUntil([&] { return autotest::QueuedDatagrams(h_->link.sock) >= 2; }))
      << "both late refusals are waiting";
  // If just one stale refusal were dropped, the other would be taken as the answer and the stop
  // would fail.
  EXPECT_EQ(k4handler_cmd_louth_basic(h_, 0, 0), 0);  // stop: its own 04
  EXPECT_EQ(Frame(k4handler_last_louth_answer(h_)), Bytes{0x04});
}

TEST_F(LouthOps, UnknownSelectorsSendNothing) {
  Serve({"louth 02 = 05 01"});
  // Provokes a real error first. The comparison below then has a value to hold on to, and the
  // request count starts from a known 1.
  EXPECT_EQ(k4handler_cmd_louth_basic(h_, 1, 0), -1);
  const std::int32_t before = h_->last_err;
  std::uint8_t buf[16];
  // The two functions have separate selector sets: 9 is unknown here but asks for the current ID
  // in the sense function.
  for (unsigned s : {5u, 6u, 7u, 9u, 16u, 18u, 1000u}) EXPECT_EQ(k4handler_cmd_louth_basic(h_, s, 0), -1) << s;
  for (int s : {2, 3, 5, 8, 10, -1}) EXPECT_EQ(k4handler_cmd_louth_sense_basic(h_, s, 0, buf, sizeof buf), -1) << s;
  // An unknown selector returns -1 without recording an error, so callers can't learn the reason
  // from the last error.
  EXPECT_EQ(h_->last_err, before);
  EXPECT_EQ(Requests("udp louth"), 1);
  // One byte more than the largest byte count, 252. It is refused before sending as well, but this
  // time the error is recorded.
  std::uint8_t big[253] = {};
  EXPECT_EQ(k4handler_cmd_louth_misc(h_, big, 253), -1);
  EXPECT_EQ(k4handler_get_last_err(h_), S9P_INVALID_ARGUMENT);
  EXPECT_EQ(Requests("udp louth"), 1);
}

// What the operations send, and the stand-in's own answers to them.
TEST_F(LouthOps, ServiceAnswersEveryOperation) {
  Serve();
  // The low half of CMD-1 is the port, as in 11 for port 1 and 22 for port 2. A jog of -5 fits one
  // signed byte, fb, while 300 takes four bytes, 00 00 01 2c. Port -2 is sent as 82: the top bit
  // is the sign and 2 the amount. Several rows end before the checksum.
  ExpectSent("udp louth", {
      {"play", [](k4handler_handle h) { return k4handler_cmd_louth_basic(h, 1, 0); }, "02 02 10 01 ef"},
      {"stop port 1", [](k4handler_handle h) { return k4handler_cmd_louth_basic(h, 0, 1); }, "02 02 11 00 ef"},
      {"record", [](k4handler_handle h) { return k4handler_cmd_louth_basic(h, 2, 0); }, "02 02 10 02 ee"},
      {"still", [](k4handler_handle h) { return k4handler_cmd_louth_basic(h, 3, 0); }, "02 02 10 04 ec"},
      {"resume", [](k4handler_handle h) { return k4handler_cmd_louth_basic(h, 4, 0); }, "02 02 10 06 ea"},
      {"step", [](k4handler_handle h) { return k4handler_cmd_louth_basic(h, 17, 0); }, "02 02 10 05 eb"},
      {"jog -5", [](k4handler_handle h) { return k4handler_cmd_louth_jog(h, 0, -5); }, "02 03 10 07 fb ee"},
      {"jog 300", [](k4handler_handle h) { return k4handler_cmd_louth_jog(h, 0, 300); },
       "02 06 10 07 00 00 01 2c bc"},
      {"var 150", [](k4handler_handle h) { return k4handler_cmd_louth_var_play(h, 0, 150); },
       "02 05 10 08 01 7d 00 6a"},
      {"select port -2", [](k4handler_handle h) { return k4handler_cmd_louth_select_port(h, 0, -2); },
       "02 03 20 22 82 3c"},
      {"cue", [](k4handler_handle h) { return k4handler_cmd_louth_cue_play(h, 0, "TRAILER_"); },
       "02 0a 20 24 54 52 41 49 4c 45 52 5f"},
      {"cue with data", [](k4handler_handle h) {
         // Short IDs are padded with spaces to eight characters. Each timecode follows in reverse
         // order, so 01:00:00:00 becomes 00 00 00 01.
         return k4handler_cmd_louth_cue_play_data(h, 0, "AB", "01:00:00:00", "00:00:30:00");
       }, "02 12 20 25 41 42 20 20 20 20 20 20 00 00 00 01 00 30 00 00 47"},
      {"record init", [](k4handler_handle h) { return k4handler_cmd_louth_record_init(h, 0, "NEW"); },
       "02 0a 20 23 4e 45 57 20"},
      {"record init with data", [](k4handler_handle h) {
         return k4handler_cmd_louth_record_init_data(h, 0, "NEW", "00:00:01:00", "00:00:02:00");
       }, "02 12 20 23 4e 45 57"},
      {"erase id", [](k4handler_handle h) { return k4handler_cmd_louth_eraseID(h, 2, "CLIP1"); },
       "02 0a 22 26 43 4c 49 50 31 20 20 20 ff"},
      {"open port 0", [](k4handler_handle h) { return k4handler_cmd_louth_open_port(h, 0, 0, 1); },
       "02 04 30 01 00 01 ce"},
  });
  // The stand-in grants ports 0 to 3 only.
  EXPECT_EQ(k4handler_cmd_louth_open_port(h_, 0, 9, 0), -1);
  EXPECT_EQ(k4handler_get_last_err(h_), S9P_PERMISSION_DENIED);

  char text[256];
  // The running value isn't predictable, so the length and the form of the text are checked, not
  // its digits.
  ASSERT_EQ(k4handler_cmd_louth_sense_basic(h_, 4, 0, text, sizeof text), 11);
  EXPECT_EQ(tcstr_isnormal(text), 1);
  std::uint8_t status[16];
  EXPECT_EQ(k4handler_cmd_louth_sense_status(h_, 0, status, sizeof status), 3);
  EXPECT_EQ(k4handler_cmd_louth_sense_errors(h_, 0, status, sizeof status), 2);
  ASSERT_EQ(k4handler_cmd_louth_sense_basic(h_, 9, 0, text, sizeof text), 8);
  EXPECT_STREQ(text, "AB      ");  // the last cue above
  ASSERT_EQ(k4handler_cmd_louth_sense_id_length(h_, 0, "TRAILER_", text), 0);
  EXPECT_STREQ(text, "00:02:30:00");

  // The ID list, less the erased clip, then none left.
  std::vector<std::string> ids;
  char id[64];
  // The first call starts the list and each further call moves on by one. The loop ends at a
  // result of 0 or less; at the end of the list that is -1 with S9P_NOT_FOUND, which is the normal
  // end and not a fault.
  for (int r = k4handler_cmd_louth_sense_firstID(h_, 0, id, sizeof id); r > 0;
       r = k4handler_cmd_louth_sense_nextID(h_, 0, id, sizeof id)) {
    ids.push_back(id);
  }
  EXPECT_EQ(k4handler_get_last_err(h_), S9P_NOT_FOUND);
  EXPECT_EQ(ids, (std::vector<std::string>{"PRESHOW_", "TRAILER_", "FEATURE_"}));
  EXPECT_EQ(k4handler_cmd_louth_basic(h_, 8, 0), 0);  // erase all
  // With an empty list the first call already reports the end, with the same error as after the
  // last ID.
  EXPECT_EQ(k4handler_cmd_louth_sense_firstID(h_, 0, id, sizeof id), -1);
  EXPECT_EQ(k4handler_get_last_err(h_), S9P_NOT_FOUND);
}

}  // namespace
