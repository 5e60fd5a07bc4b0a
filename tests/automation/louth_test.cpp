// Louth frames: builders, checksum, datagrams and answers, and the serial
// reader against a pseudo-terminal the test drives.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "k4handler.h"
#include "louth.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies just the first count bytes, so whatever a builder left behind the end of its frame takes
// no part in a comparison.
Bytes Frame(const louth_packet& p) { return Bytes(p.frame, p.frame + p.count); }

// One builder call with the complete frame it must produce, checksum included. The build callback
// returns the builder's own result, 0 for success.
struct LouthCase {
  const char* name;
  std::function<int(louth_packet*)> build;
  Bytes frame;
};

// Pins the bytes on the wire. A frame is 0x02, a byte count, CMD-1 with the port in its low four
// bits, CMD-2, data and a checksum that brings the sum from CMD-1 on to 0 modulo 256. Play on port
// 3 gives 0x13 + 0x01 = 0x14, so the checksum is 0xEC; port 19 is 0x13, whose low four bits are 3
// again, and yields the same frame.
TEST(LouthBuilders, Frames) {
  // Jog has two forms: -127 to 127 fits one signed byte, anything further out takes four bytes,
  // high byte first (300 is 00 00 01 2C), and -128 already uses the long form. In the var rows 150
  // becomes 0x01 and 50 * 250 / 100 = 125 = 0x7D, while -150 becomes 0xFF and -125 = 0x83. IDs are
  // padded with spaces or cut to eight bytes, a null ID being all spaces. Timecodes go out frames
  // first in BCD, and open port -2 is sent as 0x82, bit 7 plus the magnitude.
  const std::vector<LouthCase> table = {
      {"play port 0", [](louth_packet* p) { return louth_play(p, 0); }, {0x02, 0x02, 0x10, 0x01, 0xEF}},
      {"play port 3", [](louth_packet* p) { return louth_play(p, 3); }, {0x02, 0x02, 0x13, 0x01, 0xEC}},
      {"play port 19 keeps 4 bits", [](louth_packet* p) { return louth_play(p, 19); },
       {0x02, 0x02, 0x13, 0x01, 0xEC}},
      {"stop port 1", [](louth_packet* p) { return louth_stop(p, 1); }, {0x02, 0x02, 0x11, 0x00, 0xEF}},
      {"record", [](louth_packet* p) { return louth_record(p, 0); }, {0x02, 0x02, 0x10, 0x02, 0xEE}},
      {"still", [](louth_packet* p) { return louth_still(p, 0); }, {0x02, 0x02, 0x10, 0x04, 0xEC}},
      {"step", [](louth_packet* p) { return louth_step_forward(p, 0); }, {0x02, 0x02, 0x10, 0x05, 0xEB}},
      {"resume", [](louth_packet* p) { return louth_resume(p, 0); }, {0x02, 0x02, 0x10, 0x06, 0xEA}},
      {"jog 5", [](louth_packet* p) { return louth_jog(p, 0, 5); }, {0x02, 0x03, 0x10, 0x07, 0x05, 0xE4}},
      {"jog -5", [](louth_packet* p) { return louth_jog(p, 0, -5); }, {0x02, 0x03, 0x10, 0x07, 0xFB, 0xEE}},
      {"jog 127", [](louth_packet* p) { return louth_jog(p, 0, 127); }, {0x02, 0x03, 0x10, 0x07, 0x7F, 0x6A}},
      {"jog -127", [](louth_packet* p) { return louth_jog(p, 0, -127); }, {0x02, 0x03, 0x10, 0x07, 0x81, 0x68}},
      {"jog 128", [](louth_packet* p) { return louth_jog(p, 0, 128); },
       {0x02, 0x06, 0x10, 0x07, 0x00, 0x00, 0x00, 0x80, 0x69}},
      {"jog -128", [](louth_packet* p) { return louth_jog(p, 0, -128); },
       {0x02, 0x06, 0x10, 0x07, 0xFF, 0xFF, 0xFF, 0x80, 0x6C}},
      {"jog 300", [](louth_packet* p) { return louth_jog(p, 0, 300); },
       {0x02, 0x06, 0x10, 0x07, 0x00, 0x00, 0x01, 0x2C, 0xBC}},
      {"var 150", [](louth_packet* p) { return louth_var(p, 0, 150); },
       {0x02, 0x05, 0x10, 0x08, 0x01, 0x7D, 0x00, 0x6A}},
      {"var 100", [](louth_packet* p) { return louth_var(p, 0, 100); },
       {0x02, 0x05, 0x10, 0x08, 0x01, 0x00, 0x00, 0xE7}},
      {"var 75", [](louth_packet* p) { return louth_var(p, 0, 75); },
       {0x02, 0x05, 0x10, 0x08, 0x00, 0xBB, 0x00, 0x2D}},
      {"var -150", [](louth_packet* p) { return louth_var(p, 0, -150); },
       {0x02, 0x05, 0x10, 0x08, 0xFF, 0x83, 0x00, 0x66}},
      {"EE mode", [](louth_packet* p) { return louth_EE_mode(p, 0, 0x101); },
       {0x02, 0x03, 0x10, 0x0A, 0x01, 0xE5}},
      {"select port 1", [](louth_packet* p) { return louth_select_port(p, 0, 1); },
       {0x02, 0x03, 0x20, 0x22, 0x01, 0xBD}},
      {"erase CLIP1 port 2", [](louth_packet* p) { return louth_eraseID(p, 2, "CLIP1"); },
       {0x02, 0x0A, 0x22, 0x26, 0x43, 0x4C, 0x49, 0x50, 0x31, 0x20, 0x20, 0x20, 0xFF}},
      {"erase id cut to 8", [](louth_packet* p) { return louth_eraseID(p, 2, "CLIP1XYZAB"); },
       {0x02, 0x0A, 0x22, 0x26, 'C', 'L', 'I', 'P', '1', 'X', 'Y', 'Z', 0x54}},
      {"erase null id", [](louth_packet* p) { return louth_eraseID(p, 0, nullptr); },
       {0x02, 0x0A, 0x20, 0x26, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0xBA}},
      {"erase all", [](louth_packet* p) { return louth_eraseAll(p, 0); }, {0x02, 0x02, 0x20, 0x29, 0xB7}},
      {"record init", [](louth_packet* p) { return louth_record_init(p, 0, "A"); },
       {0x02, 0x0A, 0x20, 0x23, 0x41, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x9C}},
      {"play cue", [](louth_packet* p) { return louth_play_cue(p, 0, "A"); },
       {0x02, 0x0A, 0x20, 0x24, 0x41, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x9B}},
      {"play cue data", [](louth_packet* p) { return louth_play_cue_data(p, 0, "AB", "01:00:00:00", "00:00:30:00"); },
       {0x02, 0x12, 0x20, 0x25, 0x41, 0x42, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x00, 0x00, 0x00, 0x01,
        0x00, 0x30, 0x00, 0x00, 0x47}},
      {"record init data (same CMD-2, byte count 18)",
       [](louth_packet* p) { return louth_record_init_data(p, 0, "AB", "01:00:00:00", "00:00:30:00"); },
       {0x02, 0x12, 0x20, 0x23, 0x41, 0x42, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x00, 0x00, 0x00, 0x01,
        0x00, 0x30, 0x00, 0x00, 0x49}},
      {"open port -2", [](louth_packet* p) { return louth_open_port(p, 0, -2, 0); },
       {0x02, 0x04, 0x30, 0x01, 0x82, 0x00, 0x4D}},
      {"next id", [](louth_packet* p) { return louth_sense_nextID(p, 0); }, {0x02, 0x02, 0x30, 0x02, 0xCE}},
      {"status", [](louth_packet* p) { return louth_sense_status(p, 0); }, {0x02, 0x03, 0x30, 0x05, 0x43, 0x88}},
      {"errors", [](louth_packet* p) { return louth_sense_errors(p, 0); }, {0x02, 0x03, 0x30, 0x05, 0x24, 0xA7}},
      {"tc", [](louth_packet* p) { return louth_sense_tc(p, 0); }, {0x02, 0x03, 0x30, 0x06, 0x01, 0xC9}},
      {"current id", [](louth_packet* p) { return louth_sense_currentID(p, 0); }, {0x02, 0x02, 0x30, 0x07, 0xC9}},
      {"first id", [](louth_packet* p) { return louth_sense_firstID(p, 0); }, {0x02, 0x02, 0x30, 0x11, 0xBF}},
      {"length id", [](louth_packet* p) { return louth_sense_lengthID(p, 1, "X"); },
       {0x02, 0x0A, 0x31, 0x14, 0x58, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x83}},
      {"misc 30 11", [](louth_packet* p) { const std::uint8_t b[] = {0x30, 0x11}; return louth_misc(p, b, 2); },
       {0x02, 0x02, 0x30, 0x11, 0xBF}},
  };
  for (const LouthCase& c : table) {
    SCOPED_TRACE(c.name);
    louth_packet p;
    // Fills the record with a pattern first, so a byte the builder forgets to set shows up as 0xAA
    // instead of passing as an accidental zero.
    std::memset(&p, 0xAA, sizeof p);
    // A failed build ends the whole test here, because the frame would hold nothing worth
    // comparing.
    ASSERT_EQ(c.build(&p), 0);
    EXPECT_EQ(Frame(p), c.frame);
    // Every frame: count = byte count + 3, and CMD-1 .. checksum add up to 0.
    EXPECT_EQ(p.count, p.frame[1] + 3);
    // Checks the sum through the library as well as against the table, so the verifying function
    // is tested on frames whose checksums are written out by hand.
    EXPECT_TRUE(louth_frame_sum_ok(&p));
  }
}

// Covers the edges of the checksum and of the raw builder: no input, a sum that wraps, the longest
// payload that fits and the first one that does not.
TEST(LouthBuilders, ChecksumAndMiscLimits) {
  EXPECT_EQ(louth_calculate_checksum(nullptr, 0), 0);
  const std::uint8_t zero_sum[] = {0x80, 0x80};
  // 0x80 + 0x80 is 0x100, whose low byte is 0, and the complement of 0 must again be 0 in a single
  // byte.
  EXPECT_EQ(louth_calculate_checksum(zero_sum, 2), 0);
  // One byte longer than the longest payload allowed, so the same buffer serves the accepted and
  // the refused call.
  std::uint8_t big[253];
  std::memset(big, 0x11, sizeof big);
  louth_packet p;
  // 252 payload bytes plus the leading 0x02, the byte count and the checksum make 255, the largest
  // total that is accepted.
  ASSERT_EQ(louth_misc(&p, big, 252), 0);
  EXPECT_EQ(p.count, 255);
  EXPECT_TRUE(louth_frame_sum_ok(&p));
  // 253 bytes need a count of 256, which the record cannot hold.
  EXPECT_EQ(louth_misc(&p, big, 253), -1);
  // The reason for a refusal is left in the packet's result field; the return value just says -1.
  EXPECT_EQ(p.result, S9P_INVALID_ARGUMENT);
}

// Takes a frame into its datagram and answers back out of theirs. The datagram is a ten-byte
// header followed by the frame, and the header's fourth byte carries the frame's length.
TEST(LouthDatagram, BuildAndParse) {
  louth_packet p;
  louth_play(&p, 0);
  // Room for the ten header bytes in front of the longest frame.
  std::uint8_t d[10 + LOUTH_FRAME_MAX];
  const std::size_t n = louth_build_dgram(&p, d);
  EXPECT_EQ(Bytes(d, d + n),
            (Bytes{0x00, 0x05, 0x00, 0x05, 0, 0, 0, 0, 0, 0, 0x02, 0x02, 0x10, 0x01, 0xEF}));

  // A datagram with its expected outcome; the answer is compared for accepted datagrams and left
  // empty for the others.
  struct ParseCase {
    const char* name;
    Bytes dgram;
    int result;  // 0 accepted, else the code
    Bytes answer;
  };
  const Bytes hdr = {0x00, 0x05, 0x00};
  // Builds a datagram from a claimed count and a body that need not agree, which is how the
  // malformed rows are made. The six zero bytes fill the header up to ten.
  auto D = [&](std::uint8_t count, Bytes body) {
    Bytes b = hdr;
    b.push_back(count);
    b.insert(b.end(), 6, 0);
    b.insert(b.end(), body.begin(), body.end());
    return b;
  };
  // Two lengths must hold together: the header's count against the datagram, and the frame's byte
  // count against the header's count. A frame with byte count 5 needs 5 + 3 = 8 bytes, so a header
  // count of 6 is refused. A surplus behind the count does no harm.
  const ParseCase table[] = {
      {"10 bytes", D(0, {}), S9P_PROTOCOL_ERROR, {}},
      {"ack", D(1, {0x04}), 0, {0x04}},
      {"nak", D(2, {0x05, 0x01}), 0, {0x05, 0x01}},
      {"frame", D(6, {0x02, 0x03, 0x30, 0x81, 0x01, 0x4E}), 0, {0x02, 0x03, 0x30, 0x81, 0x01, 0x4E}},
      {"count 0", D(0, {0x04}), S9P_PROTOCOL_ERROR, {}},
      {"count beyond the datagram", D(3, {0x05, 0x01}), S9P_PROTOCOL_ERROR, {}},
      {"frame too short for a checksum", D(2, {0x02, 0x00}), S9P_PROTOCOL_ERROR, {}},
      {"byte count beyond the datagram's count", D(6, {0x02, 0x05, 0x30, 0x81, 0x01, 0x4E}),
       S9P_PROTOCOL_ERROR, {}},
      {"extra bytes after the count are ignored", D(1, {0x04, 0x99, 0x99}), 0, {0x04}},
  };
  for (const ParseCase& c : table) {
    SCOPED_TRACE(c.name);
    louth_packet a{};
    const int r = louth_parse_dgram(&a, c.dgram.data(), c.dgram.size());
    if (c.result == 0) {
      ASSERT_EQ(r, 0);
      EXPECT_EQ(Frame(a), c.answer);
    } else {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(a.result, c.result);
    }
  }
}

// The serial reader, with the test as the far end of a pseudo-terminal.
class LouthSerial : public ::testing::Test {
 protected:
  // Opens the master side for the test and lets the client open the other side by name. If a step
  // fails, the test body is skipped but TearDown still runs.
  void SetUp() override {
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    // The slave side can be opened by its name once access is granted and the lock removed, so
    // both calls come before the client connects.
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    h_ = k4handler_create();
    // The client's own line settings (raw, all eight bits) hold for both ends.
    ASSERT_EQ(k4handler_connect_serial(h_, ptsname(master_)), 0);
  }
  void TearDown() override {
    k4handler_delete(h_);
    close(master_);
  }
  // Sends play, answers with `answer`, reads it back.
  int Exchange(const Bytes& answer, louth_packet* a) {
    louth_packet p;
    louth_play(&p, 0);
    EXPECT_EQ(louth_send_cmd(&h_->link, &p, 100), 0);
    std::uint8_t got[5] = {};
    std::size_t have = 0;
    // A terminal may hand over the command in pieces, so the loop collects until all five bytes
    // are there. Two seconds of silence or a failed read leave the loop, and the comparison below
    // then reports the partial bytes instead of hanging.
    while (have < sizeof got) {
      pollfd pfd{master_, POLLIN, 0};
      if (poll(&pfd, 1, 2000) <= 0) break;
      ssize_t n = read(master_, got + have, sizeof got - have);
      if (n <= 0) break;
      have += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(Bytes(got, got + have), (Bytes{0x02, 0x02, 0x10, 0x01, 0xEF}));
    // An empty answer writes nothing, which leaves the reader to run into its timeout.
    if (!answer.empty()) {
      EXPECT_EQ(write(master_, answer.data(), answer.size()), ssize_t(answer.size()));
    }
    return louth_read_answer(&h_->link, a, 500);
  }

  int master_ = -1;
  k4handler_handle h_ = nullptr;
};

// Runs the reader over complete, damaged, oversized and missing answers. Its length limit matches
// that of the builder.
TEST_F(LouthSerial, Answers) {
  struct Case {
    const char* name;
    Bytes answer;
    int result;
    std::uint8_t count;
  };
  // Builds the longest frame that fits: resize keeps the four bytes given and fills up to 254 with
  // 0x41, and the checksum makes 255. That checksum covers the 252 bytes behind the byte count;
  // they add up to 0x402C, so it is 0xD4.
  Bytes bc252 = {0x02, 252, 0x30, 0x82};
  bc252.resize(2 + 252, 0x41);
  bc252.push_back(louth_calculate_checksum(bc252.data() + 2, 252));
  // The rows with byte counts 253 and 255 send next to nothing more and still expect a protocol
  // error rather than a timeout, so the reader must refuse the length at once. The frame cut short
  // announces 5 + 3 = 8 bytes and delivers four, which has to end as a timeout.
  const Case table[] = {
      {"ack", {0x04}, 0, 1},
      {"nak without a checksum test", {0x05, 0x77}, 0, 2},
      {"frame", {0x02, 0x03, 0x30, 0x81, 0x01, 0x4E}, 0, 6},
      {"frame bits 7 kept", {0x02, 0x03, 0x30, 0x81, 0xF0, 0x5F}, 0, 6},
      {"bad checksum", {0x02, 0x03, 0x30, 0x81, 0x01, 0x4F}, S9P_CHECKSUM_ERROR, 0},
      {"other first byte", {0x06}, S9P_PROTOCOL_ERROR, 0},
      {"largest frame", bc252, 0, 255},
      {"byte count 253 does not fit", {0x02, 253, 0x30, 0x82}, S9P_PROTOCOL_ERROR, 0},
      {"byte count 255 does not fit", {0x02, 255}, S9P_PROTOCOL_ERROR, 0},
      {"no answer", {}, S9P_RECEIVE_TIMEOUT, 0},
      {"frame cut short", {0x02, 0x05, 0x30, 0x85}, S9P_RECEIVE_TIMEOUT, 0},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    louth_packet a;
    const int r = Exchange(c.answer, &a);
    if (c.result == 0) {
      ASSERT_EQ(r, 0);
      EXPECT_EQ(Frame(a), c.answer);
    } else {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(a.result, c.result);
    }
    // Drops bytes still queued in either direction, so that the unread rest of one answer is not
    // taken for the start of the next.
    tcflush(master_, TCIOFLUSH);
  }
}

// Sending and reading must fail on a link that is not a Louth link, with the reason in the packet.
TEST(LouthLink, StreamAndUnconnectedLinksRefuse) {
  k4handler_handle h = k4handler_create();
  louth_packet p;
  // The packet holds a valid frame, so a refusal can only come from the link.
  louth_play(&p, 0);
  EXPECT_EQ(louth_send_cmd(&h->link, &p, 10), -1);
  EXPECT_EQ(p.result, S9P_NOT_CONNECTED);
  h->link.kind = K4_LINK_STREAM;  // Louth frames do not travel the player link
  EXPECT_EQ(louth_send_cmd(&h->link, &p, 10), -1);
  EXPECT_EQ(p.result, S9P_NOT_CONNECTED);
  EXPECT_EQ(louth_read_answer(&h->link, &p, 10), -1);
  EXPECT_EQ(p.result, S9P_NOT_CONNECTED);
  // No stream was ever opened behind this handle, so the kind goes back to none before the handle
  // is deleted.
  h->link.kind = K4_LINK_NONE;
  k4handler_delete(h);
}

}  // namespace
