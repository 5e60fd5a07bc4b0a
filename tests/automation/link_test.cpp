// The command library against peers: the playout stand-in over UDP, TCP and
// a pseudo-terminal, and a scripted UDP peer for the exact bytes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cnxn.h"
#include "k4handler.h"
#include "management.h"
#include "mgmt.h"
#include "mytime.h"
#include "halyard/testing/wait_until.h"
#include "playout_fixture.h"
#include "tc.h"

namespace {

using autotest::Playout;
using halyard::testing::WaitUntil;
using Bytes = std::vector<std::uint8_t>;

// Copies the bytes out, so the result stays valid when the next command overwrites the record. The
// count takes in the checksum byte.
Bytes Frame(const s9p_packet* p) { return Bytes(p->frame, p->frame + p->count); }

// Commands are written without a checksum and the library appends it: 20 + 01 gives 21, so 20 01
// 21 goes out.
const Bytes kPlay = {0x20, 0x01};
const Bytes kDeviceType = {0x00, 0x11};
// The low half of CMD-1 is the number of data bytes, here 2 (F0 80). The last byte is the sum of
// the others modulo 256: 12 + 11 + F0 + 80 = 193, which leaves 93.
const Bytes kDeviceTypeAnswer = {0x12, 0x11, 0xF0, 0x80, 0x93};

// A handle connected to a stand-in started with `args`.
class Link : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT in a test body as well, so the tests of this fixture don't delete
  // the handle themselves.
  void TearDown() override { k4handler_delete(h_); }

  void StartDgram(const std::vector<std::string>& args) {
    ASSERT_TRUE(sim_.Start(args, "127.0.0.1", false));
    h_ = k4handler_create();
    ASSERT_EQ(k4handler_connect_eth(h_, "127.0.0.1", sim_.udp_port().c_str()), 0);
  }
  void StartTcp(const std::vector<std::string>& args) {
    ASSERT_TRUE(sim_.Start(args, "127.0.0.1", false));
    h_ = k4handler_create();
    ASSERT_EQ(k4handler_connect_tcp(h_, "127.0.0.1", sim_.tcp_port().c_str()), 0);
  }
  void StartSerial(const std::vector<std::string>& args) {
    std::vector<std::string> a = {"--pty", "--no-tcp"};
    a.insert(a.end(), args.begin(), args.end());
    ASSERT_TRUE(sim_.Start(a, "127.0.0.1", false));
    // Without this check an empty device path would show up as a connect failure, which is harder
    // to read.
    ASSERT_FALSE(sim_.pty().empty());
    h_ = k4handler_create();
    ASSERT_EQ(k4handler_connect_serial(h_, sim_.pty().c_str()), 0);
  }
  // Takes the command without its checksum. Returns 0 when the command was accepted and -1 on a
  // NAK, a bad answer or a timeout; the reason is then in k4handler_get_last_err.
  int Cmd(const Bytes& b) { return k4handler_cmd_misc(h_, b.data(), static_cast<int>(b.size())); }

  // Lives until the fixture is destroyed, which is after TearDown, so the handle is deleted while
  // its peer still exists.
  Playout sim_;
  k4handler_handle h_ = nullptr;
};

// ---- datagrams against the stand-in

TEST_F(Link, DatagramAcceptedCommandKeepsRecords) {
  StartDgram({});
  ASSERT_EQ(Cmd(kPlay), 0);
  // The record holds the frame as sent, with the appended checksum, and not just the two bytes
  // passed in.
  EXPECT_EQ(Frame(k4handler_last_command(h_)), (Bytes{0x20, 0x01, 0x21}));
  EXPECT_EQ(Frame(k4handler_last_answer(h_)), (Bytes{0x10, 0x01, 0x11}));
  EXPECT_LT(h_->records.s9p.answer_ms, 60u);
  std::uint8_t out[S9P_FRAME_MAX];
  // The return value is the length of the whole answer frame: CMD-1, CMD-2, two data bytes and the
  // checksum make 5.
  EXPECT_EQ(k4handler_cmd_sense_misc(h_, kDeviceType.data(), 2, out), 5);
  EXPECT_EQ(Bytes(out, out + 5), kDeviceTypeAnswer);
  EXPECT_EQ(k4handler_get_last_err(h_), 0);
}

struct NakCase {
  const char* bits;
  std::int32_t result;
};
// GoogleTest finds this overload through the argument's type and prints the text instead of the
// raw bytes of the struct. It has to stay in the same namespace as the type.
void PrintTo(const NakCase& c, std::ostream* os) { *os << c.bits; }

class LinkNak : public Link, public ::testing::WithParamInterface<NakCase> {};

// A NAK is a well-formed frame: 11 12, the bits, then the checksum, 4 bytes in all. The command
// fails, yet the frame must stay readable as the last answer so that a caller can look at the
// bits.
TEST_P(LinkNak, NakSetsResultAndKeepsTheAnswer) {
  StartDgram({"--fault", "nak", "--nak", GetParam().bits});
  EXPECT_EQ(Cmd(kPlay), -1);
  EXPECT_EQ(k4handler_get_last_err(h_), GetParam().result);
  const s9p_packet* a = k4handler_last_answer(h_);
  EXPECT_EQ(a->count, 4);
  EXPECT_EQ(a->frame[0], 0x11);
  EXPECT_EQ(a->frame[1], 0x12);
}

// 0x05 has the bits of both 0x01 and 0x04 and gives the result of 0x04, so that bit is the
// stronger one. The numbers are literal here, while NinePinAnswersFromTheWire uses the S9P names
// for the same bits; together they pin the values of those names.
INSTANTIATE_TEST_SUITE_P(Bits, LinkNak,
                         ::testing::Values(NakCase{"0x01", 10}, NakCase{"0x04", 1},
                                           NakCase{"0x05", 1}, NakCase{"0x10", 2}));

// The fault is the name given to --fault, and the result is the error that the client must derive
// from it.
struct FaultCase {
  const char* fault;
  std::int32_t result;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.fault; }

class LinkFault : public Link, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(LinkFault, BadAnswersFail) {
  StartDgram({"--fault", GetParam().fault});
  MyTick t;
  GetMyTick(&t);
  EXPECT_EQ(Cmd(kPlay), -1);
  EXPECT_EQ(k4handler_get_last_err(h_), GetParam().result);
  // A missing answer is known only when the waiting time has run out. A damaged one can be judged
  // as soon as it arrives, so no lower limit is checked for it.
  if (GetParam().result == S9P_RECEIVE_TIMEOUT) {
    EXPECT_GE(ElapsedTime2ms(&t), 59u);
  }
}

// An answer from a foreign sender counts as no answer at all, hence the same result as silence. A
// wrong checksum and a wrong count are told apart by their error codes.
INSTANTIATE_TEST_SUITE_P(Faults, LinkFault,
                         ::testing::Values(FaultCase{"silent", S9P_RECEIVE_TIMEOUT},
                                           FaultCase{"foreign", S9P_RECEIVE_TIMEOUT},
                                           FaultCase{"badsum", S9P_CHECKSUM_ERROR},
                                           FaultCase{"badcount", S9P_PROTOCOL_ERROR}));

// A foreign datagram comes ahead of the real answer. The client has to go on waiting after
// dropping it, where giving up at the first datagram would fail the command.
TEST_F(Link, ForeignAnswerIsDroppedAndPeerKept) {
  StartDgram({"--fault", "foreign-first"});
  ASSERT_EQ(Cmd(kPlay), 0);
  EXPECT_EQ(Frame(k4handler_last_answer(h_)), (Bytes{0x10, 0x01, 0x11}));
  // If the client took over the address of whoever sent last, its next command would go to the
  // foreign port. The port is stored in network byte order, hence ntohs.
  EXPECT_EQ(std::to_string(ntohs(h_->link.peer.sin_port)), sim_.udp_port());
}

// The late answer to the first command waits on the socket; the second
// command drops it and takes its own answer.
TEST_F(Link, LateAnswerIsDrainedBeforeTheNextCommand) {
  // The answer is held back 150 ms, past the client's waiting time. The fault count of 1 limits
  // this to the first command, so the second is answered normally.
  StartDgram({"--fault", "late", "--fault-count", "1", "--delay", "150"});
  EXPECT_EQ(Cmd(kDeviceType), -1);
  EXPECT_EQ(k4handler_get_last_err(h_), S9P_RECEIVE_TIMEOUT);
  // Waits until the kernel has the datagram queued. If the second command went out earlier, there
  // would be nothing to drain and the test would prove nothing.
  ASSERT_TRUE(WaitUntil([&] { return autotest::QueuedDatagrams(h_->link.sock) >= 1; })) << "the late answer";
  ASSERT_EQ(Cmd(kPlay), 0);
  // The two commands differ on purpose: the stale answer would be 12 11 F0 80 93, so finding 10 01
  // 11 shows which of them was taken.
  EXPECT_EQ(Frame(k4handler_last_answer(h_)), (Bytes{0x10, 0x01, 0x11}));
}

// Here the first command succeeds and a second copy of its answer is left over. A success must not
// lead the client to assume that the socket is empty.
TEST_F(Link, DuplicateAnswerIsDrainedBeforeTheNextCommand) {
  StartDgram({"--fault", "stale", "--fault-count", "1"});
  std::uint8_t out[S9P_FRAME_MAX];
  ASSERT_EQ(k4handler_cmd_sense_misc(h_, kDeviceType.data(), 2, out), 5);
  ASSERT_TRUE(WaitUntil([&] { return autotest::QueuedDatagrams(h_->link.sock) >= 1; })) << "the duplicate";
  ASSERT_EQ(Cmd(kPlay), 0);
  EXPECT_EQ(Frame(k4handler_last_answer(h_)), (Bytes{0x10, 0x01, 0x11}));
}

TEST_F(Link, ManagementAgainstTheService) {
  StartDgram({});
  const char info[] = "disk 0: 3 clips";
  // The size leaves out the terminating zero, so 15 bytes are sent.
  EXPECT_EQ(k4handler_mgmt_put_diskinfo(h_, info, sizeof info - 1), 0);
  char buf[MGMT_ANSWER_PAYLOAD_MAX];
  int n = k4handler_mgmt_get_diskinfo(h_, buf, sizeof buf);
  // A failed call gives -1, which would turn into a huge length in the string constructor. The
  // test therefore falls back to 0 and fails by comparison.
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "disk 0: 3 clips");
  // With room for 4 bytes the answer is cut and the number of bytes copied comes back. The same
  // call over TCP returns 0 on success and refuses a buffer that is too small.
  EXPECT_EQ(k4handler_get_diskinfo(h_, buf, 4), 4);
  n = k4handler_mgmt_getlog(h_, buf);
  EXPECT_NE(std::string(buf, n > 0 ? n : 0).find("disk information written"), std::string::npos);
  EXPECT_EQ(k4handler_mgmt_get_picture(h_, buf, 40, 7), 40);
  // The first byte carries the number that was asked for, 7, which shows that the number reached
  // the service.
  EXPECT_EQ(static_cast<std::uint8_t>(buf[0]), 7);
  // A payload that does not fit the length byte is refused, and not sent.
  std::vector<char> big(256, 'x');
  EXPECT_EQ(k4handler_mgmt_put_diskinfo(h_, big.data(), 256), -1);
  EXPECT_EQ(k4handler_mgmt_put_diskinfo(h_, big.data(), 255), 0);
  // The byte 78 is 'x'. The first logged put of 'x' bytes must also be the last logged put. Had
  // the 256-byte request been sent too, there would be two such lines and the two positions would
  // differ.
  EXPECT_EQ(sim_.Log().find("udp mgmt 0 78 78 78 78"), sim_.Log().rfind("udp mgmt 0"));
}

// With no answer the log, disk information and put calls return -1, but the picture call returns
// 0, so its callers see a timeout as zero bytes.
TEST_F(Link, SilentServiceManagement) {
  StartDgram({"--fault", "silent"});
  char buf[MGMT_ANSWER_PAYLOAD_MAX];
  EXPECT_EQ(k4handler_mgmt_getlog(h_, buf), -1);
  EXPECT_EQ(k4handler_mgmt_get_diskinfo(h_, buf, sizeof buf), -1);
  EXPECT_EQ(k4handler_mgmt_put_diskinfo(h_, "a", 1), -1);
  EXPECT_EQ(k4handler_mgmt_get_picture(h_, buf, sizeof buf, 9), 0);
}

// The stand-in's clock runs while it plays and stands still when stopped.
TEST_F(Link, ServiceTimecodeAdvancesWhilePlaying) {
  StartDgram({});
  const Bytes sense = {0x61, 0x0C, 0x04};
  auto now = [&] {
    std::uint8_t out[S9P_FRAME_MAX];
    EXPECT_EQ(k4handler_cmd_sense_misc(h_, sense.data(), 3, out), 7);
    char text[TC_STRSIZE];
    tc_bcd2tcstr(text, out + 2);
    return tc_tcstr2frames(text, 25, 0);
  };
  std::uint32_t stopped = now();
  ASSERT_EQ(Cmd(kPlay), 0);
  // Polls for progress instead of sleeping for a fixed time, so a slow machine merely takes
  // longer.
  EXPECT_TRUE(WaitUntil([&] { return now() >= stopped + 4; }));
  ASSERT_EQ(Cmd({0x20, 0x00}), 0);  // stop
  // Read after the stop was acknowledged. A value taken earlier could still come from the running
  // clock.
  std::uint32_t held = now();
  // Gives a clock that was still running the time to move on; without the pause two equal readings
  // would mean little.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(now(), held);
}

// Louth frames travel in datagrams of kind 5: 04 accepts, 05 xx refuses.
TEST_F(Link, ServiceAnswersLouthDatagrams) {
  StartDgram({});
  // From CMD-1 on, a correct frame including its checksum adds up to 0 modulo 256: 10 + 01 + EF =
  // 100. With EE the sum is FF, so the service refuses the second frame.
  const struct {
    Bytes frame;
    Bytes answer;
  } cases[] = {
      {{0x02, 0x02, 0x10, 0x01, 0xEF}, {0x04}},              // play on port 0
      {{0x02, 0x02, 0x10, 0x01, 0xEE}, {0x05, 0x04}},        // bad checksum
      {{0x02, 0x02, 0x30, 0x07, 0xC9}, {0x02, 0x03, 0x30, 0x87, 0x00, 0x49}},  // current ID: none cued
  };
  for (const auto& c : cases) {
    // The 10-byte header: kind 5 in byte 1 and the frame length in bytes 2 and 3, high byte first.
    // The high byte is fixed at 0, so this form suits frames shorter than 256 bytes.
    Bytes d = {0x00, 0x05, 0x00, static_cast<std::uint8_t>(c.frame.size()), 0, 0, 0, 0, 0, 0};
    d.insert(d.end(), c.frame.begin(), c.frame.end());
    // Uses the link functions directly, below the command functions. The raw answer can then be
    // compared even when it is a refusal.
    ASSERT_EQ(k4handler_link_send_dgram(&h_->link, d.data(), d.size(), 60), 0);
    std::uint8_t buf[512];
    long n = k4handler_link_recv_dgram(&h_->link, buf, sizeof buf, 500);
    // Must be an ASSERT: with fewer than 10 bytes, the range from buf + 10 to buf + n below would
    // run backwards.
    ASSERT_GE(n, 10);
    EXPECT_EQ(buf[1], 5);
    EXPECT_EQ(Bytes(buf + 10, buf + n), c.answer) << ::testing::PrintToString(c.frame);
  }
}

// ---- a scripted UDP peer for exact request bytes

class ScriptedPeer {
 public:
  // Binds to port 0 on the loopback address, so the kernel picks a free port and test runs side by
  // side don't collide. getsockname then reads back the port that was chosen.
  ScriptedPeer() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = std::to_string(ntohs(a.sin_port));
    // Limits recvfrom to two seconds. If the client sends nothing, the serving thread still ends
    // and the joins below return.
    timeval tv{2, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  // Joins before closing, so the thread isn't left using a closed descriptor. Destroying a
  // std::thread that is still joinable would also end the whole program.
  ~ScriptedPeer() {
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  const std::string& port() const { return port_; }
  // Serves one request: records it and sends the replies back to its sender.
  void Serve(std::vector<Bytes> replies) {
    // One round at a time: the previous thread has to finish before a new one uses the socket and
    // request_.
    if (thread_.joinable()) thread_.join();
    // The replies are captured by value, because the thread outlives this call and its parameter.
    thread_ = std::thread([this, replies] {
      std::uint8_t buf[2048];
      sockaddr_in from{};
      socklen_t len = sizeof from;
      ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 0) return;
      request_.assign(buf, buf + n);
      // The replies go out back to back in the given order. The client takes the first one and the
      // rest stay on its socket as stale datagrams.
      for (const Bytes& r : replies) {
        sendto(fd_, r.data(), r.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
      }
    });
  }
  // The join makes sure the request is recorded completely and visible to this thread, which is
  // why request_ needs no lock. Call it after Serve and before the next Serve.
  Bytes Request() {
    if (thread_.joinable()) thread_.join();
    return request_;
  }

 private:
  int fd_;
  std::string port_;
  std::thread thread_;
  Bytes request_;
};

// Builds a management answer: kind 3, then length and code with the high byte first. The length
// field is separate from the real payload size, so a test can announce more than it sends. For
// example, 2000 is 07 D0 in bytes 2 and 3, whatever the payload.
Bytes MgmtAnswer(std::uint16_t length_field, std::uint16_t code, std::size_t payload) {
  Bytes d(10 + payload, 0xAB);
  // The constructor filled everything with AB; the 10 header bytes go back to 0 and the payload
  // keeps its pattern.
  std::memset(d.data(), 0, 10);
  d[1] = 3;
  d[2] = static_cast<std::uint8_t>(length_field >> 8);
  d[3] = static_cast<std::uint8_t>(length_field);
  d[4] = static_cast<std::uint8_t>(code >> 8);
  d[5] = static_cast<std::uint8_t>(code);
  return d;
}

class Scripted : public ::testing::Test {
 protected:
  // The peer has its port from construction on, so the connect works before anything is served:
  // over UDP no answer is needed for it.
  void SetUp() override {
    h_ = k4handler_create();
    ASSERT_EQ(k4handler_connect_eth(h_, "127.0.0.1", peer_.port().c_str()), 0);
    // Leaves the peer's thread 500 ms to start and reply, so a busy machine doesn't turn an
    // expected answer into a timeout.
    k4handler_set_timeout(h_, 500);
  }
  void TearDown() override { k4handler_delete(h_); }
  ScriptedPeer peer_;
  k4handler_handle h_ = nullptr;
};

TEST_F(Scripted, ManagementRequestBytes) {
  std::uint8_t buf[MGMT_ANSWER_PAYLOAD_MAX];
  // The log request carries code 2 and no payload, and so does its answer. Length 0 is a success
  // with 0 bytes, not an error.
  peer_.Serve({MgmtAnswer(0, 2, 0)});
  EXPECT_EQ(k4handler_mgmt_getlog(h_, buf), 0);
  EXPECT_EQ(peer_.Request(), (Bytes{0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0, 0, 0, 0}));

  // A put has code 0 and its payload follows the 10-byte header, with the length 3 in byte 3.
  const std::uint8_t abc[] = {0xAA, 0xBB, 0xCC};
  peer_.Serve({MgmtAnswer(0, 0, 0)});
  EXPECT_EQ(k4handler_mgmt_put_diskinfo(h_, abc, 3), 0);
  EXPECT_EQ(peer_.Request(),
            (Bytes{0x00, 0x03, 0x00, 0x03, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB, 0xCC}));
  // The put carried code 0, so an answer with code 5 makes it fail although the datagram itself is
  // well formed.
  peer_.Serve({MgmtAnswer(0, 5, 0)});
  EXPECT_EQ(k4handler_mgmt_put_diskinfo(h_, abc, 3), -1);
  peer_.Serve({Bytes{0x00, 0x03}});  // too short to carry a code
  EXPECT_EQ(k4handler_mgmt_put_diskinfo(h_, abc, 3), -1);
}

// The number of bytes copied is the smallest of three limits: the length field, what arrived and
// the caller's capacity. With 100, 100 and 40 it is 40; with 110, 100 and 1000 it is 100.
TEST_F(Scripted, ManagementAnswersAreBounded) {
  std::uint8_t buf[MGMT_ANSWER_PAYLOAD_MAX];
  peer_.Serve({MgmtAnswer(100, 1, 100)});
  EXPECT_EQ(k4handler_mgmt_get_diskinfo(h_, buf, 40), 40);
  peer_.Serve({MgmtAnswer(110, 9, 100)});
  EXPECT_EQ(k4handler_mgmt_get_picture(h_, buf, 1000, 9), 100);
  // A length field beyond what arrived copies only what arrived.
  peer_.Serve({MgmtAnswer(2000, 2, 50)});
  EXPECT_EQ(k4handler_mgmt_getlog(h_, buf), 50);
  // A length field of 60000 is far beyond the buffer, and 1490 bytes of payload arrived, so 1490
  // is the result.
  peer_.Serve({MgmtAnswer(60000, 1, 1490)});
  EXPECT_EQ(k4handler_mgmt_get_diskinfo(h_, buf, sizeof buf), 1490);
}

TEST_F(Scripted, TwoLateDatagramsGiveTwoFlushLines) {
  std::uint8_t buf[MGMT_ANSWER_PAYLOAD_MAX];
  // The first reply answers the request; the other two stay queued. Their lengths, 1 and 2, differ
  // from the 3 of the fresh answer below, so the return value shows which datagram was used.
  peer_.Serve({MgmtAnswer(0, 2, 0), MgmtAnswer(1, 2, 1), MgmtAnswer(2, 2, 2)});
  EXPECT_EQ(k4handler_mgmt_getlog(h_, buf), 0);
  // Both must be queued before the next request, or fewer flush lines would be printed.
  ASSERT_TRUE(WaitUntil([&] { return autotest::QueuedDatagrams(h_->link.sock) >= 2; }));
  peer_.Serve({MgmtAnswer(3, 2, 3)});
  ::testing::internal::CaptureStdout();
  int n = k4handler_mgmt_getlog(h_, buf);
  // One line for each dropped datagram, compared as a whole: an extra or a missing line fails.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "mgmt_send_cmd: flush\nmgmt_send_cmd: flush\n");
  EXPECT_EQ(n, 3);
}

TEST_F(Scripted, NinePinAnswersFromTheWire) {
  // Each answer has a 10-byte header of kind 1 with the frame length in byte 3. In the second row
  // the length says 3 but two bytes follow, which is a protocol error. In the third, 10 + 01 is 11
  // and not 12. The NAK rows have correct checksums, so their errors come from the bits alone.
  const struct {
    Bytes answer;
    int ret;
    std::int32_t err;
  } cases[] = {
      {{0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0x10, 0x01, 0x11}, 0, 0},
      {{0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0x10, 0x01}, -1, S9P_PROTOCOL_ERROR},
      {{0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0x10, 0x01, 0x12}, -1, S9P_CHECKSUM_ERROR},
      {{0, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0x11, 0x12, 0x01, 0x24}, -1, S9P_NOT_IMPLEMENTED},
      {{0, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0x11, 0x12, 0x04, 0x27}, -1, S9P_CHECKSUM_ERROR},
      {{0, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0x11, 0x12, 0x05, 0x28}, -1, S9P_CHECKSUM_ERROR},
      {{0, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0x11, 0x12, 0x10, 0x33}, -1, S9P_COMMUNICATION_ERROR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.answer));
    peer_.Serve({c.answer});
    EXPECT_EQ(k4handler_cmd_misc(h_, kPlay.data(), 2), c.ret);
    EXPECT_EQ(k4handler_get_last_err(h_), c.err);
    // The request must be the same in each round, whatever error the round before left behind.
    // Request() also waits for the peer's thread.
    EXPECT_EQ(peer_.Request(), (Bytes{0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0x20, 0x01, 0x21}));
  }
}

// ---- the player link

TEST_F(Link, StreamNinePinAndVersion) {
  // The same command functions are used over TCP as over UDP, and the answer records must look the
  // same.
  StartTcp({});
  ASSERT_EQ(Cmd(kPlay), 0);
  EXPECT_EQ(Frame(k4handler_last_answer(h_)), (Bytes{0x10, 0x01, 0x11}));
  std::uint8_t out[S9P_FRAME_MAX];
  EXPECT_EQ(k4handler_cmd_sense_misc(h_, kDeviceType.data(), 2, out), 5);
  EXPECT_EQ(Bytes(out, out + 5), kDeviceTypeAnswer);
  std::uint32_t w1 = 0, w2 = 0;
  ASSERT_EQ(k4handler_cnxn_version(h_, &w1, &w2), 0);
  EXPECT_EQ(w1, 0x00010500u);
  EXPECT_EQ(w2, 36u);
  // The log shows that the checksum is part of the frame on the stream as well.
  EXPECT_NE(sim_.Log().find("tcp s9p 20 01 21"), std::string::npos);
}

TEST_F(Link, StreamNakAndSilence) {
  StartTcp({"--fault", "nak", "--fault-count", "1"});
  EXPECT_EQ(Cmd(kPlay), -1);
  EXPECT_EQ(k4handler_get_last_err(h_), S9P_NOT_IMPLEMENTED);
  // The fault is used up after one command. This success shows that a NAK leaves the stream in
  // step and the connection usable.
  EXPECT_EQ(Cmd(kPlay), 0);
}

TEST_F(Link, StreamSilentServiceTimesOut) {
  StartTcp({"--fault", "silent"});
  ::testing::internal::CaptureStderr();
  // The output is captured to keep it out of the test log. Reading it back ends the capture, and
  // its text isn't checked.
  EXPECT_EQ(Cmd(kPlay), -1);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(k4handler_get_last_err(h_), S9P_RECEIVE_TIMEOUT);
}

TEST_F(Link, StreamDiskInfoFitsTheCapacityExactly) {
  StartTcp({});
  char buf[4096];
  // The stand-in's disk information is its clip list.
  const std::string expected = "0001 PRESHOW_LOOP 2250\n0002 TRAILER_A 3750\n0003 FEATURE_LEADER 500\n";
  ::testing::internal::CaptureStderr();
  // One byte too few: the call fails instead of cutting the text, unlike the datagram version.
  EXPECT_EQ(k4handler_cnxn_get_diskinfo(h_, buf, static_cast<std::uint32_t>(expected.size() - 1)), -1);
  EXPECT_EQ(k4handler_get_last_err(h_), S9P_PROTOCOL_ERROR);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("size too big"), std::string::npos);
  // The exact size is enough, as no terminating zero is added; the string below is built with an
  // explicit length for that reason. It also shows that the connection still works after the
  // refusal.
  ASSERT_EQ(k4handler_get_diskinfo(h_, buf, static_cast<std::uint32_t>(expected.size())), 0);
  EXPECT_EQ(std::string(buf, expected.size()), expected);
}

TEST_F(Link, StreamPictureGroupsAndFileEntries) {
  StartTcp({});
  std::vector<std::uint8_t> buf(8192);
  std::uint32_t size = 0;
  ASSERT_EQ(k4handler_cnxn_get_gop(h_, buf.data(), &size, 8192), 0);
  EXPECT_EQ(size, 4096u);
  // 00 00 01 B8 is the start code of a group of pictures in MPEG video, so the data begins where
  // it should.
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 4), (Bytes{0, 0, 1, 0xB8}));
  // The group has 4096 bytes, so a capacity of 100 is refused.
  EXPECT_EQ(k4handler_cnxn_get_gop(h_, buf.data(), &size, 100), -1);
  EXPECT_EQ(k4handler_get_last_err(h_), S9P_INVALID_ARGUMENT);
  // The old transfer reads exactly the capacity; the rest is dropped before the next request.
  h_->gop_protocol = 0;
  // Cleared first, so that the check below sees whether the old transfer writes a size; it leaves
  // the 0.
  size = 0;
  ASSERT_EQ(k4handler_cnxn_get_gop(h_, buf.data(), &size, 1000), 0);
  EXPECT_EQ(size, 0u);
  h_->gop_protocol = 1;

  char entry[64];
  // Entries count from 0, so index 1 is the second clip. This is also the request after the
  // partial read above, and leftover bytes would spoil its answer.
  ASSERT_EQ(k4handler_cnxn_get_file_entry(h_, 1, entry, &size, sizeof entry), 0);
  EXPECT_EQ(std::string(entry, size), "0002 TRAILER_A 3750");
  ::testing::internal::CaptureStdout();
  // The entry has 19 characters and doesn't fit into 4.
  EXPECT_EQ(k4handler_cnxn_get_file_entry(h_, 1, entry, &size, 4), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "size too small\n");

  std::vector<std::uint8_t> gop(3000, 0x5A);
  ASSERT_EQ(k4handler_cnxn_put_gop(h_, 1, gop.data(), 3000), 0);
  ASSERT_EQ(Cmd(kPlay), 0);  // one more exchange: the upload has been read by now
  EXPECT_NE(sim_.Log().find("tcp pgop: received 3000 bytes"), std::string::npos) << sim_.Log();
}

// The refusal of an upload has its own error code, apart from the protocol and timeout errors, so
// a caller can tell that the service said no.
TEST_F(Link, StreamUploadRefused) {
  StartTcp({"--deny-upload"});
  std::uint8_t gop[16] = {};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(k4handler_cnxn_put_gop(h_, 1, gop, sizeof gop), -1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("k4handler_cnxn_put_gop: got permission denied\n"),
            std::string::npos);
  EXPECT_EQ(k4handler_get_last_err(h_), S9P_PERMISSION_DENIED);
}

// While bulk data is late, the client sends a keep-alive every 20 ms.
TEST_F(Link, StreamKeepAliveWhileWaitingForData) {
  // 150 ms of delay leaves room for several keep-alives, so one of them being late doesn't matter.
  StartTcp({"--data-delay", "150"});
  char buf[4096];
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(k4handler_get_diskinfo(h_, buf, sizeof buf), 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  // The match includes the number in the printed prefix, so a change to that prefix needs a change
  // here too.
  EXPECT_NE(err.find("cnxn:549> send alive"), std::string::npos);
  // This exchange comes after the keep-alives on the same stream, so they have been read and
  // logged before the log is searched.
  ASSERT_EQ(Cmd(kPlay), 0);
  EXPECT_NE(sim_.Log().find("tcp aliv 0 0"), std::string::npos);
}

TEST_F(Link, ReconnectClosesThePreviousStream) {
  StartTcp({});
  ASSERT_EQ(Cmd(kPlay), 0);
  // Connects again without disconnecting first. The library itself has to close the old stream,
  // which the log line for connection 1 confirms.
  ASSERT_EQ(k4handler_connect_tcp(h_, "127.0.0.1", sim_.tcp_port().c_str()), 0);
  ASSERT_EQ(Cmd(kPlay), 0);
  EXPECT_NE(sim_.Log().find("tcp: connection 1 closed"), std::string::npos);
  k4handler_disconnect(h_);
  EXPECT_EQ(h_->link.kind, K4_LINK_NONE);
  // Without a link the call fails before it needs the buffer, and the last error keeps the 0 of
  // the play command.
  EXPECT_EQ(k4handler_get_diskinfo(h_, nullptr, 0), -1);
  EXPECT_EQ(k4handler_get_last_err(h_), 0);
}

// A stream peer that answers the first header in two pieces, then closes
// the next answer after five bytes.
TEST(StreamPieces, HeaderInPiecesAndEarlyClose) {
  int lfd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
  // Listening starts before the client connects. The kernel then completes the connection even if
  // the thread hasn't reached accept yet.
  ASSERT_EQ(listen(lfd, 1), 0);
  std::thread peer([lfd] {
    int fd = accept(lfd, nullptr, nullptr);
    if (fd < 0) return;
    std::uint8_t req[12];
    // A 12-byte header: four characters and two 32-bit words with the high byte first, here 9 and
    // 8.
    const std::uint8_t answer[12] = {'v', 'e', 'r', ' ', 0, 0, 0, 9, 0, 0, 0, 8};
    if (recv(fd, req, 12, MSG_WAITALL) == 12) {
      // The cut falls inside the first word, after one of its four bytes. The pause keeps the two
      // pieces apart, so a client that takes one short read for a whole header would fail.
      send(fd, answer, 5, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      send(fd, answer + 5, 7, 0);
    }
    if (recv(fd, req, 12, MSG_WAITALL) == 12) send(fd, answer, 5, 0);
    close(fd);
  });
  k4handler_handle h = k4handler_create();
  ASSERT_EQ(k4handler_connect_tcp(h, "127.0.0.1", std::to_string(ntohs(a.sin_port)).c_str()), 0);
  std::uint32_t w1 = 0, w2 = 0;
  EXPECT_EQ(k4handler_cnxn_version(h, &w1, &w2), 0);
  EXPECT_EQ(w1, 9u);
  EXPECT_EQ(w2, 8u);
  ::testing::internal::CaptureStderr();
  MyTick t;
  GetMyTick(&t);
  EXPECT_EQ(k4handler_cnxn_version(h, &w1, &w2), -1);
  // An early close is reported like silence: as a timeout, and not before the waiting time is
  // over.
  EXPECT_GE(ElapsedTime2ms(&t), 60u);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "k4handler_cnxn_version: cnxn_rcv_cmd() failure\n");
  EXPECT_EQ(k4handler_get_last_err(h), S9P_RECEIVE_TIMEOUT);
  k4handler_delete(h);
  // The thread accepts on lfd, so the listening socket is closed after the join.
  peer.join();
  close(lfd);
}

TEST(StreamConnect, RefusedConnectFails) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Holding the port bound keeps other programs from listening on it, which makes the refusal
  // certain while the test runs.
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string port = std::to_string(ntohs(a.sin_port));  // bound, not listening
  k4handler_handle h = k4handler_create();
  EXPECT_EQ(k4handler_connect_tcp(h, "127.0.0.1", port.c_str()), -1);
  // A failed connect must leave the handle without a link, not with a half-open one.
  EXPECT_EQ(h->link.kind, K4_LINK_NONE);
  EXPECT_EQ(k4handler_get_last_err(h), S9P_INVALID_ARGUMENT);
  k4handler_delete(h);
  close(fd);
}

// ---- the serial line

TEST(Serial, LineSettings) {
  termios saved{};
  // Starts from settings that would harm binary data, to show that they are replaced and not just
  // added to. c_line is the field that must be carried over.
  saved.c_line = 3;
  saved.c_iflag = ISTRIP | ICRNL | IXON;
  saved.c_lflag = ICANON | ECHO;
  termios t = serial_line_settings(saved);
  // 8 data bits, odd parity and one stop bit. The mask is needed because c_cflag also holds the
  // speed bits on Linux.
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB | CREAD | CLOCAL),
            static_cast<tcflag_t>(CS8 | PARENB | PARODD | CREAD | CLOCAL));
  EXPECT_EQ(t.c_iflag, static_cast<tcflag_t>(IGNBRK | INPCK | IXANY));  // no ISTRIP
  EXPECT_EQ(t.c_oflag, 0u);
  EXPECT_EQ(t.c_lflag, 0u);
  EXPECT_EQ(t.c_line, 3);
  EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B38400));
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B38400));
  // With VMIN 0 and VTIME 1 a read returns as soon as a byte is there, or with 0 bytes after a
  // tenth of a second. The client can thus check its own time limit between reads.
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 1);
}

TEST_F(Link, SerialKeepsTheEighthBit) {
  StartSerial({});
  // A pseudo-terminal keeps what it can of the settings (it has no parity).
  termios t;
  ASSERT_EQ(tcgetattr(h_->link.serial->fd, &t), 0);
  // ISTRIP clears the top bit of each input byte: F0 80 93 in the device type answer would arrive
  // as 70 00 13.
  EXPECT_EQ(t.c_iflag & ISTRIP, 0u);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 1);
  // Line mode would hold bytes back until a newline, echo would send the answers back to the peer,
  // and ISIG would turn some byte values into signals.
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);

  std::uint8_t out[S9P_FRAME_MAX];
  ASSERT_EQ(k4handler_cmd_sense_misc(h_, kDeviceType.data(), 2, out), 5);
  EXPECT_EQ(Bytes(out, out + 5), kDeviceTypeAnswer);
  ASSERT_EQ(Cmd(kPlay), 0);
  EXPECT_EQ(Frame(k4handler_last_answer(h_)), (Bytes{0x10, 0x01, 0x11}));
  // 74 04 + four BCD bytes: the answer's length comes from CMD-1.
  const Bytes tc = {0x61, 0x0C, 0x04};
  // A serial line has no header with a length. The low half of 74 announces 4 data bytes, which
  // with two command bytes and the checksum makes 7.
  ASSERT_EQ(k4handler_cmd_sense_misc(h_, tc.data(), 3, out), 7);
  EXPECT_EQ(out[0], 0x74);
}

TEST_F(Link, SerialFaults) {
  StartSerial({"--fault", "nak", "--nak", "0x04", "--fault-count", "1"});
  EXPECT_EQ(Cmd(kPlay), -1);
  EXPECT_EQ(k4handler_get_last_err(h_), S9P_CHECKSUM_ERROR);
  // The second command shows that the line is still in step after the refusal.
  ASSERT_EQ(Cmd(kPlay), 0);
}

TEST_F(Link, SerialSilenceTimesOut) {
  StartSerial({"--fault", "silent"});
  MyTick t;
  // Taken before the command, so the measured time covers sending and the full wait.
  GetMyTick(&t);
  EXPECT_EQ(Cmd(kPlay), -1);
  EXPECT_EQ(k4handler_get_last_err(h_), S9P_RECEIVE_TIMEOUT);
  EXPECT_GE(ElapsedTime2ms(&t), 60u);
  // Nothing on the line: a read gives 0 bytes after 0.1 s.
  GetMyTick(&t);
  std::uint8_t b[4];
  EXPECT_EQ(serial_read(h_->link.serial, b, sizeof b), 0);
  // The limit is 90 and not 100, which leaves some room for timer granularity.
  EXPECT_GE(ElapsedTime2ms(&t), 90u);
}

}  // namespace
