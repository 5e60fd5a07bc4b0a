// 9-pin frames, datagrams and player link headers built and read back
// without a peer; result codes and texts; the trace filter; the clock.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli.h"
#include "cnxn.h"
#include "k4handler.h"
#include "mgmt.h"
#include "mytime.h"
#include "select.h"
#include "sony9p.h"
#include "trace.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the layers around a 9-pin command with no player attached: s9p_misc completes a command
// to a frame, and the datagram and link header tests wrap such a frame and compare the bytes that
// would be sent. Answers are handwritten bytes given to the parser and the dump. Printed text is
// caught by a capture that must start before the call and be collected after it. Where a
// descriptor is needed, the tests use local sockets, and the management test receives its own
// datagrams on one. The trace limit outlives a test, so the test that changes it sets it back.
Bytes Frame(const s9p_packet& p) { return Bytes(p.frame, p.frame + p.count); }

// An empty frame can mark a refusal because the shortest real frame has three bytes.
struct BuildCase {
  Bytes command;
  Bytes frame;  // empty: refused with 8
};

TEST(S9pMisc, FramesAndChecksums) {
  // A command must hold exactly two bytes plus the count in the low four bits of CMD-1, so 0xFF
  // allows the longest, 2 + 15 = 17. Its sum is 0xFF + 0xFF + 120 = 0x276, which leaves the
  // checksum 0x76. The refused rows are one byte too long, one too short, or lack CMD-2.
  const BuildCase cases[] = {
      {{0x20, 0x01}, {0x20, 0x01, 0x21}},                          // play
      {{0x20, 0x00}, {0x20, 0x00, 0x20}},                          // stop
      {{0x61, 0x0C, 0x04}, {0x61, 0x0C, 0x04, 0x71}},              // current time sense
      {{0x21, 0x11, 0x80}, {0x21, 0x11, 0x80, 0xB2}},              // bit 7 in data
      {{0x44, 0x04, 0x00, 0x00, 0x00, 0x01}, {0x44, 0x04, 0x00, 0x00, 0x00, 0x01, 0x49}},
      {{0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},  // 17 bytes: the most
       {0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x76}},
      {{0x20, 0x01, 0x00}, {}},  // data count 0, three bytes
      {{0x21, 0x11}, {}},        // data count 1, none given
      {{0x20}, {}},
      {{}, {}},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.command));
    s9p_packet p;
    ::testing::internal::CaptureStdout();
    // For the empty command, data() may be a null pointer, so the length has to be looked at
    // before any byte.
    int r = s9p_misc(&p, c.command.data(), static_cast<int>(c.command.size()));
    std::string out = ::testing::internal::GetCapturedStdout();
    if (c.frame.empty()) {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(p.result, S9P_INVALID_ARGUMENT);
      EXPECT_EQ(out, "s9p_misc: invalid arg\n");
    } else {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(Frame(p), c.frame);
      // An accepted command must print nothing; the message belongs to refusals only.
      EXPECT_EQ(out, "");
    }
  }
}

// 18 bytes whose CMD-1 says no data: refused whole, never cut to 2 bytes.
TEST(S9pMisc, EighteenBytesAreNotCutToTwo) {
  // The length disagrees with CMD-1: 0x20 announces no data, yet 16 more bytes follow. Sending
  // just 20 01 would start playback from input that was malformed.
  Bytes cmd(18, 0);
  cmd[0] = 0x20;
  cmd[1] = 0x01;
  s9p_packet p;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(s9p_misc(&p, cmd.data(), 18), -1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(p.result, S9P_INVALID_ARGUMENT);
  // A refusal leaves no bytes counted, so the packet holds no frame to send.
  EXPECT_EQ(p.count, 0);
}

TEST(S9pDatagram, PlayCommandIsThirteenBytes) {
  s9p_packet p;
  const std::uint8_t play[] = {0x20, 0x01};
  ASSERT_EQ(s9p_misc(&p, play, 2), 0);
  std::uint8_t d[S9P_DGRAM_HEADER + S9P_FRAME_MAX];
  std::size_t n = s9p_build_dgram(&p, d);
  // Ten header bytes come before the frame: 00 01, then the frame's length with its checksum, here
  // 00 03, then six zeros. With the three frame bytes this makes 13.
  EXPECT_EQ(Bytes(d, d + n), (Bytes{0x00, 0x01, 0x00, 0x03, 0, 0, 0, 0, 0, 0, 0x20, 0x01, 0x21}));
}

// A refusal shows in two places: the parser returns -1, and the packet's result holds the code
// given here.
struct ParseCase {
  Bytes dgram;
  int result;  // 0: accepted
};

TEST(S9pDatagram, AnswerDatagramsAreBounded) {
  const Bytes ack = {0x00, 0x01, 0x00, 0x03, 0, 0, 0, 0, 0, 0, 0x10, 0x01, 0x11};
  // Announces 19 bytes, one more than the longest frame, and then really supplies them with five
  // to spare. The refusal can thus only come from the limit on the length, not from missing bytes.
  Bytes long_count = ack;
  long_count[3] = 19;
  long_count.resize(10 + 19 + 5, 0);
  Bytes zero_count = ack;
  zero_count[3] = 0;
  // Announces four bytes where three follow. Accepting it would take a byte from behind the
  // received data into the frame.
  Bytes short_of_count = ack;
  short_of_count[3] = 4;
  const ParseCase cases[] = {
      {ack, 0},
      {Bytes(ack.begin(), ack.begin() + 12), S9P_PROTOCOL_ERROR},
      {zero_count, S9P_PROTOCOL_ERROR},
      {long_count, S9P_PROTOCOL_ERROR},
      {short_of_count, S9P_PROTOCOL_ERROR},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.dgram));
    s9p_packet p{};
    int r = s9p_parse_dgram(&p, c.dgram.data(), c.dgram.size());
    if (c.result == 0) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(Frame(p), (Bytes{0x10, 0x01, 0x11}));
    } else {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(p.result, c.result);
    }
  }
}

// The checksum bit decides the result even when another is set: 0x05 holds 0x04 and 0x01 and still
// gives the checksum error. The text is looked up for the whole value, so the same 0x05 reads
// "unknown".
TEST(S9pResult, NakBitsGiveResultCodes) {
  const struct {
    std::uint8_t bits;
    std::int32_t result;
    const char* text;
  } cases[] = {
      {0x01, S9P_NOT_IMPLEMENTED, "undefined"}, {0x04, S9P_CHECKSUM_ERROR, "bad checksum"},
      {0x05, S9P_CHECKSUM_ERROR, "unknown"},    {0x10, S9P_COMMUNICATION_ERROR, "Parity error"},
      {0x02, S9P_COMMUNICATION_ERROR, "drive not ready"},
      {0x20, S9P_COMMUNICATION_ERROR, "Overrun error"},
      {0x40, S9P_COMMUNICATION_ERROR, "Framing error"},
      {0x80, S9P_COMMUNICATION_ERROR, "TimeOut"}, {0x00, S9P_COMMUNICATION_ERROR, "unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(s9p_nak_result(c.bits), c.result) << int(c.bits);
    EXPECT_STREQ(s9p_nak_text(c.bits), c.text) << int(c.bits);
  }
  EXPECT_STREQ(s9p_err_string[1], "Cheksum error");
  EXPECT_STREQ(s9p_err_string[5], "Timeout error (receive)");
  EXPECT_STREQ(s9p_err_string[12], "Unknown error");
}

// Hex digits are taken in pairs, and any other character ends the byte begun. So "20.1" gives 20
// 01, and "0x20" gives 00 20, because the x closes the first 0 as a byte of its own.
TEST(Cli, DecodeArg) {
  const struct {
    const char* text;
    Bytes bytes;
    const char* lowered;
  } cases[] = {
      {"20.01", {0x20, 0x01}, "20.01"},
      {"2001", {0x20, 0x01}, "2001"},
      {"20 01", {0x20, 0x01}, "20 01"},
      {"20.1", {0x20, 0x01}, "20.1"},
      {"0x20", {0x00, 0x20}, "0x20"},
      {"AB.Cd", {0xAB, 0xCD}, "ab.cd"},
      {"1g2", {0x01, 0x02}, "1g2"},
      {"zz", {}, "zz"},
      {"", {}, ""},
  };
  for (const auto& c : cases) {
    // decode_arg turns the text to lower case in place, so it needs a writable copy and not the
    // literal.
    std::string text = c.text;
    std::uint8_t buf[VRNS9P_COMMAND_MAX];
    int n = decode_arg(text.data(), buf);
    EXPECT_EQ(Bytes(buf, buf + n), c.bytes) << c.text;
    EXPECT_EQ(text, c.lowered);
  }
  // Eighty digits amount to 40 bytes; the count returned must stop at the size of the buffer.
  std::string many(80, '1');
  std::uint8_t buf[VRNS9P_COMMAND_MAX];
  EXPECT_EQ(decode_arg(many.data(), buf), VRNS9P_COMMAND_MAX);
}

// Only ACK and NAK answers get a remark, and the NAK's comes from its data byte: 0x04 reads "bad
// checksum", while the combined 0x05 reads "unknown". No line break is printed, so a caller has to
// add one.
TEST(Cli, DumpS9p) {
  const struct {
    Bytes frame;
    const char* text;
  } cases[] = {
      {{0x10, 0x01, 0x11}, "0x10.0x01.0x11 [ACK]"},
      {{0x11, 0x12, 0x04, 0x27}, "0x11.0x12.0x04.0x27 [NAK: bad checksum]"},
      {{0x11, 0x12, 0x05, 0x28}, "0x11.0x12.0x05.0x28 [NAK: unknown]"},
      {{0x74, 0x04, 0x00, 0x00, 0x00, 0x01, 0x79}, "0x74.0x04.0x00.0x00.0x00.0x01.0x79"},
  };
  for (const auto& c : cases) {
    s9p_packet p{};
    std::memcpy(p.frame, c.frame.data(), c.frame.size());
    p.count = static_cast<std::uint8_t>(c.frame.size());
    ::testing::internal::CaptureStdout();
    dump_s9p(&p);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.text);
  }
}

TEST(Cnxn, HeadersOnTheWire) {
  s9p_packet p;
  const std::uint8_t play[] = {0x20, 0x01};
  ASSERT_EQ(s9p_misc(&p, play, 2), 0);
  cnxn_msg m;
  // The header is 12 bytes: a code of four characters, here "s9p" and a space, and two numbers
  // with the high byte first. The first number is the frame's length, 3, and the frame follows.
  cnxn_sony9p_command(&m, &p);
  std::uint8_t wire[CNXN_HEADER + CNXN_INLINE_MAX];
  std::size_t n = cnxn_encode(&m, wire);
  EXPECT_EQ(Bytes(wire, wire + n),
            (Bytes{0x73, 0x39, 0x70, 0x20, 0, 0, 0, 3, 0, 0, 0, 0, 0x20, 0x01, 0x21}));
  // Reuses the message that carried a frame. The result must be 12 bytes again, so the builder has
  // to drop the old payload.
  cnxn_putgop_command(&m, 7, 0x01020304);
  n = cnxn_encode(&m, wire);
  EXPECT_EQ(Bytes(wire, wire + n), (Bytes{'p', 'g', 'o', 'p', 0, 0, 0, 7, 1, 2, 3, 4}));
  cnxn_getfinfo_command(&m, 1000);
  EXPECT_EQ(m.code, cnxn_code("gfif"));
  EXPECT_EQ(m.arg1, 1000u);
  EXPECT_EQ(m.send_len, CNXN_HEADER);
}

TEST(Handle, CreateConnectAndLastError) {
  k4handler_handle h = k4handler_create();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->link.kind, K4_LINK_NONE);
  EXPECT_EQ(h->link.sock, -1);
  EXPECT_EQ(h->timeout, 60u);
  EXPECT_EQ(h->gop_protocol, 1);

  const std::uint8_t play[] = {0x20, 0x01};
  EXPECT_EQ(k4handler_cmd_misc(h, play, 2), -1);  // not connected
  EXPECT_EQ(k4handler_get_last_err(h), S9P_NOT_CONNECTED);
  // Reading the last error clears it, so a second read gives 0. In the loop below this ensures
  // that each code seen belongs to the connect just tried.
  EXPECT_EQ(k4handler_get_last_err(h), 0);

  k4handler_set_timeout(h, 500);
  ASSERT_EQ(k4handler_connect_eth(h, "127.0.0.1", "32896"), 0);
  EXPECT_EQ(h->link.kind, K4_LINK_DGRAM);
  // Connecting puts the time limit back to 60, discarding the 500 set before, so a caller has to
  // set its own limit after the connect.
  EXPECT_EQ(h->timeout, 60u);
  EXPECT_EQ(k4handler_set_timeout(h, 100), 100u);
  EXPECT_EQ(ntohs(h->link.peer.sin_port), 32896);
  EXPECT_EQ(ntohl(h->link.peer.sin_addr.s_addr), 0x7F000001u);
  EXPECT_GT(selectout(h->link.sock, 0), 0);

  const char* bad[][2] = {{"bogus", "1"}, {"1.2.3", "1"}, {"1.2.3.4.", "1"}, {"1.2.3.4", "x"},
                          {"1.2.3.4", ""}, {"", "1"}};
  for (const auto& b : bad) {
    EXPECT_EQ(k4handler_connect_eth(h, b[0], b[1]), -1) << b[0] << " " << b[1];
    // The first bad address meets a handle that is still connected: a failed connect gives up the
    // old link as well.
    EXPECT_EQ(h->link.kind, K4_LINK_NONE);
    EXPECT_EQ(k4handler_get_last_err(h), S9P_INVALID_ARGUMENT);
  }
  // Low bits of each number, as the address text is read.
  sockaddr_in a;
  // 383 is 0x17F and keeps 0x7F, or 127; 98432 is 0x18080 and keeps 0x8080, or 32896.
  ASSERT_TRUE(k4handler_parse_peer("383.0.0.1", "98432", &a));
  EXPECT_EQ(ntohl(a.sin_addr.s_addr), 0x7F000001u);
  EXPECT_EQ(ntohs(a.sin_port), 32896);

  EXPECT_EQ(k4handler_connect_serial(h, "/nonexistent/tty"), -1);
  EXPECT_EQ(k4handler_get_last_err(h), S9P_INVALID_ARGUMENT);
  EXPECT_EQ(h->link.serial, nullptr);
  k4handler_delete(h);
  k4handler_delete(nullptr);
}

// A message is printed only when its level lies below the limit: under 200, level 199 appears and
// 200 does not. The first two calls rely on the starting limit letting 200 through and holding
// back 500.
TEST(Trace, LevelLimit) {
  ::testing::internal::CaptureStderr();
  vrnlibtrace(200, "a%d\n", 1);
  vrnlibtrace(500, "b\n");
  _vrnlib_set_trace_level(200);
  vrnlibtrace(200, "c\n");
  vrnlibtrace(199, "d\n");
  // Puts the limit back to 500 for whatever runs later in the same process.
  _vrnlib_set_trace_level(500);
  vrnlibassert("n > 0", "tc", 12);
  vrnlibmessage("m%s", "x");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "a1\nd\ntc:12: FXASSERT(n > 0) failed.\nmx");
  EXPECT_EQ(_vrnlib_get_trace_level(), 500u);
}

TEST(Select, TimesOutAndRefusesBadDescriptors) {
  EXPECT_EQ(selectin(-1, 100), -1);
  EXPECT_EQ(selectout(-1, 100), -1);
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  MyTick t;
  GetMyTick(&t);
  EXPECT_EQ(selectin(fds[0], 50), 0);
  // Allows one millisecond less than the 50 asked for, as the elapsed time is given in whole
  // milliseconds.
  EXPECT_GE(ElapsedTime2ms(&t), 49u);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  EXPECT_GT(selectin(fds[0], 50), 0);
  close(fds[0]);
  close(fds[1]);
}

TEST(Clock, ElapsedAndDump) {
  // Microseconds come first and seconds second: 5.9 s and 6.1 s. The microseconds fall while the
  // second rises, so the difference needs a borrow: 1000 - 800 = 200 ms.
  MyTick a{900000, 5}, b{100000, 6};
  EXPECT_EQ(TickDiff2ms(&a, &b), 200u);
  MyTick c{42, 7};
  ::testing::internal::CaptureStdout();
  dumpTick(&c);
  // The microseconds are printed without leading zeros, so 7.42 means 7 s and 42 microseconds.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "tick: 7.42\n");
  EXPECT_EQ(ExtractMyTickMilliSeconds(&a), 900u);
}

// The header each builder leaves (the request code at offset 4, the rest
// zero until the send fills the kind and the length), and the datagram that
// goes out: kind 3, the length, the code, four zero bytes, the payload.
TEST(Mgmt, RequestLayout) {
  struct Case {
    const char* name;
    int (*build)(mgmt_packet*);
    Bytes header;
    std::uint8_t length;
  };
  const Case cases[] = {
      {"log", mgmt_getlog, {0, 0, 0, 0, 0x00, 0x02, 0, 0, 0, 0}, 0},
      {"disk info", mgmt_getdiskinfo, {0, 0, 0, 0, 0x00, 0x01, 0, 0, 0, 0}, 0},
      {"put disk info", [](mgmt_packet* p) { return mgmt_putdiskinfo(p, 3); },
       {0, 0, 0, 0, 0x00, 0x00, 0, 0, 0, 0}, 3},
      {"picture", [](mgmt_packet* p) { return mgmt_getpicture(p, 0x1234); },
       {0, 0, 0, 0, 0x12, 0x34, 0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mgmt_packet p;
    // Header bytes that a builder fails to clear would show up as 0xEE.
    std::memset(&p, 0xEE, sizeof p);
    EXPECT_EQ(c.build(&p), 0);
    EXPECT_EQ(Bytes(p.header, p.header + MGMT_HEADER), c.header);
    EXPECT_EQ(p.length, c.length);
  }

  // The send fills the kind and the length; the peer is a local socket.
  const int peer = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(peer, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t at_len = sizeof at;
  ASSERT_EQ(bind(peer, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  // The bind left the port at 0, so the system chose a free one; it is read back here for the link
  // to aim at.
  ASSERT_EQ(getsockname(peer, reinterpret_cast<sockaddr*>(&at), &at_len), 0);
  k4handler_link link{};
  link.kind = K4_LINK_NONE;
  link.sock = -1;
  ASSERT_EQ(k4handler_link_open_socket(&link, "127.0.0.1", std::to_string(ntohs(at.sin_port)).c_str(),
                                       false),
            S9P_NO_ERROR);
  mgmt_packet p;
  mgmt_putdiskinfo(&p, 3);
  // The builder only notes the length; the caller fills in the payload before sending.
  std::memcpy(p.payload, "abc", 3);
  // Must succeed before the recv below, which would otherwise wait for a datagram that never
  // comes.
  ASSERT_EQ(mgmt_send_cmd(&link, &p, 100), 0);
  std::uint8_t got[64];
  const ssize_t n = recv(peer, got, sizeof got, 0);
  // A failed recv returns -1, which would put the end of the range before its start; raised to 0,
  // it gives an empty vector and a plain mismatch.
  EXPECT_EQ(Bytes(got, got + std::max<ssize_t>(n, 0)),
            (Bytes{0x00, 0x03, 0x00, 0x03, 0x00, 0x00, 0, 0, 0, 0, 'a', 'b', 'c'}));
  // The same packet is used again, and its length of 0 keeps the old "abc" out of the second
  // datagram.
  mgmt_getpicture(&p, 0xBEEF);
  ASSERT_EQ(mgmt_send_cmd(&link, &p, 100), 0);
  const ssize_t m = recv(peer, got, sizeof got, 0);
  EXPECT_EQ(Bytes(got, got + std::max<ssize_t>(m, 0)),
            (Bytes{0x00, 0x03, 0x00, 0x00, 0xBE, 0xEF, 0, 0, 0, 0}));
  k4handler_link_close(&link);
  close(peer);
}

}  // namespace
