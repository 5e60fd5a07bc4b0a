// playoutsim: a stand-in for the playout service. It answers 9-pin,
// management and Louth datagrams on UDP, the player link on TCP and 9-pin
// frames on a pseudo-terminal, with switches for the faults a client must
// survive. Each request is logged on standard output, one line each.
#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <getopt.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "halyard/bigendian.h"
#include "answers.h"
#include "halyard/version.h"
#include "service.h"
#include "halyard/shmem.h"

namespace {

using playout::Bytes;
using Clock = std::chrono::steady_clock;

// TakeFault picks one of these for each request. kNak and kBadSum change the bytes while the
// answer is built, kBadCount changes only the count field of a 9-pin UDP datagram, and the
// remaining faults act in Deliver, on how an answer is sent. A new fault therefore needs a place
// in one of those steps as well as a row in kFaults.
enum class Fault { kNone, kSilent, kLate, kNak, kBadSum, kForeign, kForeignFirst, kStale, kBadCount };

struct FaultName {
  const char* name;
  Fault fault;
  const char* help;
};
// Both the --fault parser and the usage text walk this table, so a fault without a row here can be
// neither chosen nor listed.
constexpr FaultName kFaults[] = {
    {"none", Fault::kNone, "answer normally"},
    {"silent", Fault::kSilent, "give no answer"},
    {"late", Fault::kLate, "answer after --delay ms"},
    {"nak", Fault::kNak, "refuse 9-pin commands with the --nak bits"},
    {"badsum", Fault::kBadSum, "answer with a wrong checksum"},
    {"foreign", Fault::kForeign, "answer from another UDP port"},
    {"foreign-first", Fault::kForeignFirst, "a NAK from another UDP port, then the real answer"},
    {"stale", Fault::kStale, "answer twice (the second is stale for the next request)"},
    {"badcount", Fault::kBadCount, "9-pin answer datagram with a count of 0"},
};

struct Options {
  std::string address = "127.0.0.1";
  int udp_port = 32896;
  int tcp_port = 32896;
  bool tcp = true;
  bool pty = false;
  std::string pty_link;
  std::string ready;
  Fault fault = Fault::kNone;
  // With 2, the first two requests get the fault and later ones are answered normally. Any
  // negative value means no limit.
  int fault_count = -1;  // requests the fault applies to; -1 all
  int delay_ms = 300;
  std::uint8_t nak_bits = 0x01;
  int data_delay_ms = 0;
  bool deny_upload = false;
  int fps = 25;
  std::string script;  // exact answers for matching requests
  bool stats = false;  // publish the "/stats" segment as a playout process does
};

// Signal handlers may portably write only a volatile sig_atomic_t or a lock-free atomic, so the
// handler sets this flag and Run tests it at the top of each pass.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

std::string Hex(const Bytes& b) {
  std::string s;
  char t[4];
  for (std::size_t i = 0; i < b.size(); ++i) {
    std::snprintf(t, sizeof t, i ? " %02x" : "%02x", b[i]);
    s += t;
  }
  return s;
}

// Gives a message code as four characters for the log: 0x76657220 becomes "ver ". Bytes outside
// printable ASCII become '?', so a garbled code cannot put control characters into the log.
std::string CodeText(std::uint32_t code) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) {
    char c = static_cast<char>(code >> (24 - 8 * i));
    s[i] = (c >= 0x20 && c < 0x7f) ? c : '?';
  }
  return s;
}

// The array reference of length 5 accepts only literals of four characters plus the terminator, so
// leaving out the trailing space of "s9p " fails to compile. Each character passes through uint8_t
// first, so that a negative char is not sign-extended over the higher bytes.
constexpr std::uint32_t Code(const char (&s)[5]) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// Builds the 12-byte header of the player link: three 32-bit big-endian words. Where an answer
// carries or announces data, a1 is its length in bytes.
Bytes Header(std::uint32_t code, std::uint32_t a1, std::uint32_t a2) {
  Bytes h(12);
  halyard::PutBE32(h.data(), code);
  halyard::PutBE32(h.data() + 4, a1);
  halyard::PutBE32(h.data() + 8, a2);
  return h;
}

// Lays out a UDP datagram: kind at byte 0, count at 2, code at 4, all big-endian, then four zero
// bytes and the body from byte 10. The count is passed in rather than taken from the body, which
// lets the badcount fault send a count of 0 in front of a full answer.
Bytes Dgram(std::uint16_t kind, std::uint16_t count, std::uint16_t code, const Bytes& body) {
  // Sized once: growing a 10-byte vector by insert trips a false
  // -Warray-bounds of gcc 12 in optimised builds.
  Bytes d(10 + body.size(), 0);
  halyard::PutBE16(d.data(), kind);
  halyard::PutBE16(d.data() + 2, count);
  halyard::PutBE16(d.data() + 4, code);
  std::copy(body.begin(), body.end(), d.begin() + 10);
  return d;
}

// Loops because send may take only part of the buffer. On an error the rest is dropped without a
// report; the connection itself is closed later, when OnConn sees recv fail or return 0.
// MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE.
void SendAll(int fd, const Bytes& b) {
  std::size_t off = 0;
  while (off < b.size()) {
    ssize_t n = send(fd, b.data() + off, b.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    off += static_cast<std::size_t>(n);
  }
}

struct Conn {
  int fd;
  Bytes in;
  Bytes pending;  // announced bulk data, sent on "data"
  // While this is above zero, incoming bytes are upload data and ProcessConn does not look for a
  // header in them.
  std::uint32_t upload_left = 0;
  std::uint32_t uploaded = 0;
};

class Sim {
 public:
  explicit Sim(const Options& o) : opt_(o), service_(o.fps) {}
  bool LoadScript();
  bool Start();
  void Run();
  void Stop();

 private:
  Fault TakeFault();
  // Queues fn for the poll loop, which runs it on the first pass at or after the due time. Since
  // fn outlives the caller, it must hold copies of what it uses, not references to locals.
  void After(int ms, std::function<void()> fn) {
    timers_.push_back({Clock::now() + std::chrono::milliseconds(ms), std::move(fn)});
  }
  // Sends an answer (or several) the way the fault says; send(bytes, foreign).
  void Deliver(Fault f, const Bytes& answer, const std::function<void(const Bytes&, bool)>& send);
  Bytes Answer9pin(const Bytes& frame, Fault f);

  void OnUdp();
  void OnAccept();
  void OnConn(int id);
  void ProcessConn(int id);
  void OnPty();

  Options opt_;
  playout::Service service_;
  playout::Answers answers_;
  playout::Script script_;
  int fault_used_ = 0;
  // A value of -1 means not open. Run leaves such descriptors out of poll and Stop skips them,
  // which is what lets Stop follow a Start that failed halfway.
  int udp_ = -1, alt_ = -1, listen_ = -1, pty_master_ = -1, pty_slave_ = -1;
  std::string pty_name_;
  Bytes pty_in_;
  std::map<int, Conn> conns_;
  int next_id_ = 1;
  struct Timer {
    Clock::time_point due;
    std::function<void()> fn;
  };
  std::vector<Timer> timers_;
};

// Returns a bound IPv4 socket, or -1 with nothing left open. Port 0 lets the kernel choose, and
// getsockname then tells the caller which port it got.
int BindSocket(int type, const std::string& address, int port, int* bound_port) {
  int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  // Lets a restarted server bind while old TCP connections linger in TIME_WAIT. UDP has no such
  // state, and on Linux the option would let two processes share one UDP port.
  if (type == SOCK_STREAM) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
      bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *bound_port = ntohs(a.sin_port);
  return fd;
}

// Opens the enabled endpoints first and announces them last, so a client that waits for the ready
// text finds them already bound. The text holds the real ports, which matters when an option asked
// for port 0.
bool Sim::Start() {
  std::string ready;
  char line[256];
  int port = 0;
  udp_ = BindSocket(SOCK_DGRAM, opt_.address, opt_.udp_port, &port);
  if (udp_ < 0) {
    std::fprintf(stderr, "playoutsim: cannot bind UDP %s:%d: %s\n", opt_.address.c_str(),
                 opt_.udp_port, std::strerror(errno));
    return false;
  }
  std::snprintf(line, sizeof line, "udp %s %d\n", opt_.address.c_str(), port);
  ready += line;
  // The second UDP socket is always on a port of the kernel's choosing. An answer sent through it
  // has the wrong source port, which is what the foreign faults need.
  alt_ = BindSocket(SOCK_DGRAM, opt_.address, 0, &port);
  if (alt_ < 0) return false;
  std::snprintf(line, sizeof line, "foreign %s %d\n", opt_.address.c_str(), port);
  ready += line;
  if (opt_.tcp) {
    listen_ = BindSocket(SOCK_STREAM, opt_.address, opt_.tcp_port, &port);
    if (listen_ < 0 || listen(listen_, 8) != 0) {
      std::fprintf(stderr, "playoutsim: cannot listen on TCP %s:%d: %s\n", opt_.address.c_str(),
                   opt_.tcp_port, std::strerror(errno));
      return false;
    }
    std::snprintf(line, sizeof line, "tcp %s %d\n", opt_.address.c_str(), port);
    ready += line;
  }
  if (opt_.pty) {
    pty_master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty_master_ < 0 || grantpt(pty_master_) != 0 || unlockpt(pty_master_) != 0) {
      std::perror("playoutsim: pseudo-terminal");
      return false;
    }
    pty_name_ = ptsname(pty_master_);
    // Held open so the master never sees a hang-up between clients.
    pty_slave_ = open(pty_name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t;
    if (pty_slave_ >= 0 && tcgetattr(pty_slave_, &t) == 0) {
      // Raw mode turns off echo, line buffering and character translation. Otherwise the terminal
      // would alter binary frames, for instance by acting on a 0x03 byte as an interrupt key.
      cfmakeraw(&t);
      tcsetattr(pty_slave_, TCSANOW, &t);
    }
    if (!opt_.pty_link.empty()) {
      // symlink fails if the path already exists, so a link left by an earlier run has to go
      // first.
      unlink(opt_.pty_link.c_str());
      if (symlink(pty_name_.c_str(), opt_.pty_link.c_str()) != 0) {
        std::perror("playoutsim: pty link");
        return false;
      }
    }
    ready += "pty " + pty_name_ + "\n";
  }
  std::fputs(ready.c_str(), stdout);
  std::fflush(stdout);
  if (!opt_.ready.empty()) {
    // Written under a temporary name and then renamed. The rename is atomic, so a process waiting
    // for the ready file never reads half of it.
    std::string tmp = opt_.ready + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (f == nullptr) return false;
    std::fputs(ready.c_str(), f);
    std::fclose(f);
    if (rename(tmp.c_str(), opt_.ready.c_str()) != 0) return false;
  }
  return true;
}

void Sim::Stop() {
  for (auto& [id, c] : conns_) close(c.fd);
  for (int fd : {udp_, alt_, listen_, pty_master_, pty_slave_}) {
    if (fd >= 0) close(fd);
  }
  if (opt_.pty && !opt_.pty_link.empty()) unlink(opt_.pty_link.c_str());
}

// Call this once per request, since every call uses up one of the counted faults. With a
// fault_count of 2, calls one and two return the chosen fault and the third returns kNone.
Fault Sim::TakeFault() {
  if (opt_.fault_count >= 0 && fault_used_ >= opt_.fault_count) return Fault::kNone;
  ++fault_used_;
  return opt_.fault;
}

void Sim::Deliver(Fault f, const Bytes& answer,
                  const std::function<void(const Bytes&, bool)>& send) {
  switch (f) {
    case Fault::kSilent:
      return;
    case Fault::kLate:
      // The lambda copies both the sender and the answer, because the caller's locals are gone by
      // the time the timer fires.
      After(opt_.delay_ms, [send, answer] { send(answer, false); });
      return;
    case Fault::kForeign:
      send(answer, true);
      return;
    case Fault::kForeignFirst:
      // Only the UDP sender replaces an empty message with a refusal. The TCP and pseudo-terminal
      // senders skip empty messages and ignore the foreign flag, so there this fault leaves just
      // the real answer.
      send(Bytes(), true);  // empty: the sender builds its own refusal
      send(answer, false);
      return;
    case Fault::kStale:
      send(answer, false);
      send(answer, false);
      return;
    default:
      send(answer, false);
  }
}

bool Sim::LoadScript() {
  std::string error;
  if (opt_.script.empty() || script_.Load(opt_.script, &error)) return true;
  std::fprintf(stderr, "playoutsim: %s\n", error.c_str());
  return false;
}

// Shared by all three transports. A scripted answer wins and is returned untouched, without the
// nak or badsum change. Otherwise answers_ is asked first, and an empty result passes the frame on
// to service_. The nak fault replaces the answer only after both have had the request.
Bytes Sim::Answer9pin(const Bytes& frame, Fault f) {
  if (const playout::Scripted* e = script_.Find("s9p", frame)) return e->answer;
  Bytes a = answers_.Answer9pin(service_, frame);
  if (a.empty()) a = service_.Answer9pin(frame);
  if (f == Fault::kNak) a = playout::Nak(opt_.nak_bits);
  // Adding one always gives a different byte, even at the end of the range, where 0xFF wraps to
  // 0x00.
  if (f == Fault::kBadSum) a.back() = static_cast<std::uint8_t>(a.back() + 1);
  return a;
}

void Sim::OnUdp() {
  std::uint8_t buf[2048];
  sockaddr_in from{};
  socklen_t from_len = sizeof from;
  ssize_t n = recvfrom(udp_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
  if (n < 10) {
    if (n >= 0) std::printf("udp: short datagram of %zd bytes\n", n);
    return;
  }
  const std::uint16_t kind = halyard::GetBE16(buf);
  // The count field is held to what really arrived: a 14-byte datagram that claims 9 body bytes
  // yields 4. Bytes beyond a smaller count are ignored.
  const std::size_t count = std::min<std::size_t>(halyard::GetBE16(buf + 2), n - 10);
  Bytes body(buf + 10, buf + 10 + count);
  // Taken before the kind is looked at, so a datagram of an unknown kind uses up a counted fault
  // too.
  const Fault f = TakeFault();
  // Makes the send function for one request. The client address and the refusal are captured by
  // value, so a late answer still reaches the right client after OnUdp has returned and its
  // buffers are gone.
  auto sender = [this, from](std::uint16_t k, const Bytes& refusal) {
    return [this, from, k, refusal](const Bytes& dgram, bool foreign) {
      const Bytes& d = dgram.empty() ? refusal : dgram;
      sendto(foreign ? alt_ : udp_, d.data(), d.size(), 0,
             reinterpret_cast<const sockaddr*>(&from), sizeof from);
      (void)k;
    };
  };
  switch (kind) {
    case 1: {
      std::printf("udp s9p %s\n", Hex(body).c_str());
      if (const playout::Scripted* e = script_.Find("s9p", body)) {
        // Each repeat goes through Deliver on its own, so the fault applies to each of them:
        // repeat=2 with the stale fault sends four datagrams. The scripted cut and count take
        // effect only here and in the Louth case, because the other transports send the bare
        // answer.
        for (int i = 0; i < e->repeat; ++i) Deliver(f, e->Datagram(1), sender(1, e->Datagram(1)));
        break;
      }
      Bytes a = Answer9pin(body, f);
      Bytes d = Dgram(1, static_cast<std::uint16_t>(f == Fault::kBadCount ? 0 : a.size()), 0, a);
      Bytes nak = playout::Nak(0x80);
      Deliver(f, d, sender(1, Dgram(1, static_cast<std::uint16_t>(nak.size()), 0, nak)));
      break;
    }
    case 3: {
      const std::uint16_t code = halyard::GetBE16(buf + 4);
      std::printf("udp mgmt %u %s\n", code, Hex(body).c_str());
      std::uint16_t acode;
      Bytes payload;
      service_.AnswerMgmt(code, body, &acode, &payload);
      Bytes d = Dgram(3, static_cast<std::uint16_t>(payload.size()), acode, payload);
      // The nak, badsum and badcount faults leave management answers unchanged; only the delivery
      // faults apply to them.
      Deliver(f, d, sender(3, Dgram(3, 0, 0xFFFF, {})));
      break;
    }
    case 5: {
      std::printf("udp louth %s\n", Hex(body).c_str());
      if (const playout::Scripted* e = script_.Find("louth", body)) {
        for (int i = 0; i < e->repeat; ++i) Deliver(f, e->Datagram(5), sender(5, e->Datagram(5)));
        break;
      }
      Bytes a = answers_.AnswerLouth(service_, body);
      if (f == Fault::kNak) a = {0x05, opt_.nak_bits};
      Bytes d = Dgram(5, static_cast<std::uint16_t>(a.size()), 0, a);
      Deliver(f, d, sender(5, Dgram(5, 2, 0, {0x05, 0x80})));
      break;
    }
    default:
      std::printf("udp: unknown datagram kind %u\n", kind);
  }
}

void Sim::OnAccept() {
  int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  // Connections are keyed by a number that is not reused, unlike descriptors. A late answer for a
  // closed connection therefore finds nothing, instead of reaching a newer client that was given
  // the same descriptor.
  int id = next_id_++;
  conns_[id] = Conn{fd, {}, {}, 0, 0};
  std::printf("tcp: connection %d\n", id);
}

void Sim::OnConn(int id) {
  Conn& c = conns_[id];
  std::uint8_t buf[4096];
  ssize_t n = recv(c.fd, buf, sizeof buf, 0);
  if (n <= 0) {
    std::printf("tcp: connection %d closed\n", id);
    close(c.fd);
    conns_.erase(id);
    return;
  }
  // TCP keeps no message boundaries, so bytes collect here until ProcessConn can take whole
  // messages from the front.
  c.in.insert(c.in.end(), buf, buf + n);
  ProcessConn(id);
}

// Handles every complete message in the buffer and returns when the rest is too short, leaving it
// for the next read. After conns_.erase the reference c is dead, so that path must return at once.
void Sim::ProcessConn(int id) {
  Conn& c = conns_[id];
  // Looks the connection up by id on each call, since it may have closed before a delayed send
  // runs.
  auto send_now = [this, id](const Bytes& b, bool) {
    auto it = conns_.find(id);
    if (it != conns_.end() && !b.empty()) SendAll(it->second.fd, b);
  };
  auto send_later = [this, send_now](const Bytes& b, int ms) {
    if (ms <= 0) {
      send_now(b, false);
    } else {
      After(ms, [send_now, b] { send_now(b, false); });
    }
  };
  for (;;) {
    if (c.upload_left > 0) {
      if (c.in.empty()) return;
      // Takes no more than the upload still needs, because the next header may follow in the same
      // read. With 100 bytes left and 112 buffered, 100 are consumed and the last 12 are parsed as
      // a header.
      std::uint32_t take = std::min<std::uint32_t>(c.upload_left, static_cast<std::uint32_t>(c.in.size()));
      c.in.erase(c.in.begin(), c.in.begin() + take);
      c.upload_left -= take;
      c.uploaded += take;
      if (c.upload_left == 0) std::printf("tcp pgop: received %u bytes\n", c.uploaded);
      continue;
    }
    if (c.in.size() < 12) return;
    const std::uint32_t code = halyard::GetBE32(c.in.data());
    const std::uint32_t a1 = halyard::GetBE32(c.in.data() + 4);
    const std::uint32_t a2 = halyard::GetBE32(c.in.data() + 8);
    if (code == Code("s9p ")) {
      if (a1 > 64) {  // no 9-pin frame is that long: the stream is garbage
        std::printf("tcp s9p: bad count %u, closing\n", a1);
        close(c.fd);
        conns_.erase(id);
        return;
      }
      // The header stays in the buffer until the whole frame is there, so the next call parses it
      // again from the start.
      if (c.in.size() < 12 + a1) return;
      Bytes frame(c.in.begin() + 12, c.in.begin() + 12 + a1);
      c.in.erase(c.in.begin(), c.in.begin() + 12 + a1);
      std::printf("tcp s9p %s\n", Hex(frame).c_str());
      const Fault f = TakeFault();
      Bytes a = Answer9pin(frame, f);
      Bytes msg = Header(Code("s9p "), static_cast<std::uint32_t>(a.size()), 0);
      msg.insert(msg.end(), a.begin(), a.end());
      Deliver(f, msg, send_now);
      continue;
    }
    // From here on a message is just its header. Faults are not taken for these messages, so they
    // neither suffer a fault nor use up the count.
    c.in.erase(c.in.begin(), c.in.begin() + 12);
    std::printf("tcp %s %u %u\n", CodeText(code).c_str(), a1, a2);
    if (code == Code("ver ")) {
      send_later(Header(code, 0x00010500u, 36), 0);
    } else if (code == Code("gfif")) {
      // Bulk answers take two steps: this reply announces only the length, and the bytes wait in
      // pending until the client sends "data". Another such request before that replaces what was
      // waiting.
      c.pending = service_.DiskInfo();
      send_later(Header(code, static_cast<std::uint32_t>(c.pending.size()), 0), 0);
    } else if (code == Code("uuuu")) {
      c.pending = service_.FileEntry(a1);
      send_later(Header(code, static_cast<std::uint32_t>(c.pending.size()), 0), 0);
    } else if (code == Code("cggp")) {
      c.pending = service_.PictureGroup();
      send_later(Header(code, static_cast<std::uint32_t>(c.pending.size()), 0), 0);
    } else if (code == Code("data")) {
      send_later(c.pending, opt_.data_delay_ms);
      // A second "data" finds pending empty and sends nothing. Clearing at once does not harm a
      // delayed send, which holds its own copy.
      c.pending.clear();
    } else if (code == Code("ggop")) {
      send_later(service_.PictureGroup(), opt_.data_delay_ms);
    } else if (code == Code("pgop")) {
      if (opt_.deny_upload) {
        send_later(Header(Code("pgna"), 0, 0), 0);
      } else {
        // a2 is the upload's length in bytes. Setting it switches the loop to consuming data,
        // starting with anything already buffered. A denied upload leaves it at zero, so whatever
        // follows is read as headers.
        c.upload_left = a2;
        c.uploaded = 0;
        send_later(Header(Code("pgac"), 0, 0), 0);
        // The loop above logs the end of an upload only when it consumes bytes, so an empty upload
        // is logged here.
        if (a2 == 0) std::printf("tcp pgop: received 0 bytes\n");
      }
    }
    // "aliv" and unknown codes need no answer.
  }
}

void Sim::OnPty() {
  std::uint8_t buf[256];
  ssize_t n = read(pty_master_, buf, sizeof buf);
  if (n <= 0) return;
  pty_in_.insert(pty_in_.end(), buf, buf + n);
  while (!pty_in_.empty()) {
    // The low four bits of the first byte give the number of data bytes; two command bytes and a
    // checksum make up the other three. A first byte of 0x24 means a frame of 7 bytes, and no
    // frame exceeds 18.
    std::size_t need = (pty_in_[0] & 0x0Fu) + 3;
    if (pty_in_.size() < need) return;
    Bytes frame(pty_in_.begin(), pty_in_.begin() + static_cast<long>(need));
    pty_in_.erase(pty_in_.begin(), pty_in_.begin() + static_cast<long>(need));
    std::printf("pty s9p %s\n", Hex(frame).c_str());
    const Fault f = TakeFault();
    Bytes a = Answer9pin(frame, f);
    int fd = pty_master_;
    Deliver(f, a, [fd](const Bytes& b, bool) {
      if (!b.empty() && write(fd, b.data(), b.size()) < 0) std::perror("playoutsim: pty write");
    });
  }
}

// The single thread that does all the work. Each pass rebuilds the poll set, waits for input or
// the nearest timer, runs the due timers and then serves the ready descriptors. Negative ids mark
// the fixed endpoints and connection ids start at 1, so the two cannot clash.
void Sim::Run() {
  while (!g_stop) {
    std::vector<pollfd> fds;
    std::vector<int> ids;
    auto add = [&](int fd, int id) {
      if (fd < 0) return;
      fds.push_back({fd, POLLIN, 0});
      ids.push_back(id);
    };
    add(udp_, -1);
    add(alt_, -2);
    add(listen_, -3);
    add(pty_master_, -4);
    for (auto& [id, c] : conns_) add(c.fd, id);
    int timeout = -1;
    auto now = Clock::now();
    for (const Timer& t : timers_) {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.due - now).count();
      // The cast drops fractions of a millisecond, so one is added: with 2.7 ms left, poll waits
      // 3. Without it, poll would wake early and spin with a zero timeout until the timer was due.
      int w = ms < 0 ? 0 : static_cast<int>(ms) + 1;
      if (timeout < 0 || w < timeout) timeout = w;
    }
    int r = poll(fds.data(), fds.size(), timeout);
    if (r < 0 && errno != EINTR) {
      std::perror("playoutsim: poll");
      return;
    }
    now = Clock::now();
    // Due timers are moved out of timers_ before any runs, so a callback may call After without
    // invalidating the iteration.
    std::vector<Timer> due;
    for (auto it = timers_.begin(); it != timers_.end();) {
      if (it->due <= now) {
        due.push_back(std::move(*it));
        it = timers_.erase(it);
      } else {
        ++it;
      }
    }
    for (Timer& t : due) t.fn();
    // After a timeout or an interrupted poll there is no input to serve. An interruption by
    // SIGTERM or SIGINT ends the loop at its next test of g_stop.
    if (r <= 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      switch (ids[i]) {
        case -1:
          OnUdp();
          break;
        case -2: {  // nothing is expected on the foreign socket; drop it
          // The datagram has to be read even though it is discarded, or poll would report the
          // socket as ready on every pass.
          std::uint8_t scratch[2048];
          recv(alt_, scratch, sizeof scratch, 0);
          break;
        }
        case -3:
          OnAccept();
          break;
        case -4:
          OnPty();
          break;
        default:
          if (conns_.count(ids[i]) != 0) OnConn(ids[i]);
      }
    }
  }
}

void Usage(FILE* out) {
  std::fprintf(out,
               "Usage: playoutsim [options]\n"
               "  --address A        address to serve on (127.0.0.1)\n"
               "  --udp-port P       UDP port for 9-pin, management and Louth datagrams (32896; 0: any)\n"
               "  --tcp-port P       TCP port of the player link (32896; 0: any)\n"
               "  --no-tcp           no player link\n"
               "  --pty              serve 9-pin on a pseudo-terminal\n"
               "  --pty-link PATH    also make PATH a link to the pseudo-terminal (implies --pty)\n"
               "  --ready FILE       write the addresses served to FILE once ready\n"
               "  --fault KIND       one of the faults below (none)\n"
               "  --fault-count N    apply the fault to the first N requests only\n"
               "  --delay MS         delay of a late answer (300)\n"
               "  --nak BITS         NAK bits of the nak fault (0x01)\n"
               "  --data-delay MS    hold bulk data of the player link this long (0)\n"
               "  --deny-upload      refuse picture-group uploads\n"
               "  --fps N            frame rate of the timecode (25)\n"
               "  --script FILE      exact answers: lines \"s9p|louth PREFIX = ANSWER\n"
               "                     [count=N] [cut=N] [repeat=N]\" in hex bytes\n"
               "  --stats            publish the \"/stats\" segment (what shmstat shows) while serving\n"
               "Faults:\n");
  for (const FaultName& f : kFaults) std::fprintf(out, "  %-14s %s\n", f.name, f.help);
}

// What a playout process shows in "/stats": its identity, steady buffers
// and one sync gained at start.
void PublishStats() {
  using namespace halyard;
  if (shmem_init() != 0) return;
  shmem_set_software_version("playoutsim " HALYARD_VERSION_STRING);
  shmem_set_firmware_version("none");
  shmem_set_copyright("stand-in playout service");
  shmem_set_product_name("playoutsim");
  shmem_set_ident_serial_number("0000-0001");
  shmem_set_video_buffer_fullness(50);
  shmem_set_audio_buffer_fullness(50);
  shmem_inc_sync_gain_counter();
  shmem_set_last_sync_gain_date();
}

// Base 0 accepts decimal, 0x hex and leading-zero octal, so "010" is 8. Empty text, trailing
// characters as in "300ms" and values outside lo to hi are refused, and out is written only on
// success.
bool ParseInt(const char* s, long lo, long hi, long* out) {
  char* end;
  errno = 0;
  long v = std::strtol(s, &end, 0);
  if (errno != 0 || end == s || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  // Values start at 256 to stay clear of the '?' that getopt_long returns for an error. They must
  // keep the order of longopts, because the error message below finds an option's name by
  // subtracting kAddress.
  enum { kAddress = 256, kUdp, kTcp, kNoTcp, kPty, kPtyLink, kReady, kFault, kFaultCount, kDelay,
         kNakBits, kDataDelay, kDeny, kFps, kHelp, kScript, kStats };
  static const option longopts[] = {
      {"address", required_argument, nullptr, kAddress}, {"udp-port", required_argument, nullptr, kUdp},
      {"tcp-port", required_argument, nullptr, kTcp},    {"no-tcp", no_argument, nullptr, kNoTcp},
      {"pty", no_argument, nullptr, kPty},               {"pty-link", required_argument, nullptr, kPtyLink},
      {"ready", required_argument, nullptr, kReady},     {"fault", required_argument, nullptr, kFault},
      {"fault-count", required_argument, nullptr, kFaultCount},
      {"delay", required_argument, nullptr, kDelay},     {"nak", required_argument, nullptr, kNakBits},
      {"data-delay", required_argument, nullptr, kDataDelay},
      {"deny-upload", no_argument, nullptr, kDeny},      {"fps", required_argument, nullptr, kFps},
      {"help", no_argument, nullptr, kHelp},             {"script", required_argument, nullptr, kScript},
      {"stats", no_argument, nullptr, kStats},           {nullptr, 0, nullptr, 0}};
  int c;
  long v;
  while ((c = getopt_long(argc, argv, "", longopts, nullptr)) != -1) {
    bool ok = true;
    switch (c) {
      case kAddress: o.address = optarg; break;
      case kUdp: ok = ParseInt(optarg, 0, 65535, &v); o.udp_port = static_cast<int>(v); break;
      case kTcp: ok = ParseInt(optarg, 0, 65535, &v); o.tcp_port = static_cast<int>(v); break;
      case kNoTcp: o.tcp = false; break;
      case kPty: o.pty = true; break;
      case kPtyLink: o.pty = true; o.pty_link = optarg; break;
      case kReady: o.ready = optarg; break;
      case kFault: {
        ok = false;
        for (const FaultName& f : kFaults) {
          if (std::strcmp(f.name, optarg) == 0) {
            o.fault = f.fault;
            ok = true;
          }
        }
        break;
      }
      case kFaultCount: ok = ParseInt(optarg, 0, 1000000, &v); o.fault_count = static_cast<int>(v); break;
      case kDelay: ok = ParseInt(optarg, 0, 60000, &v); o.delay_ms = static_cast<int>(v); break;
      case kNakBits: ok = ParseInt(optarg, 0, 255, &v); o.nak_bits = static_cast<std::uint8_t>(v); break;
      case kDataDelay: ok = ParseInt(optarg, 0, 60000, &v); o.data_delay_ms = static_cast<int>(v); break;
      case kDeny: o.deny_upload = true; break;
      case kFps: ok = ParseInt(optarg, 1, 60, &v); o.fps = static_cast<int>(v); break;
      case kHelp: Usage(stdout); return 0;
      case kScript: o.script = optarg; break;
      case kStats: o.stats = true; break;
      default: ok = false;
    }
    if (!ok) {
      // For '?' getopt_long has already printed its own message, so only values refused by this
      // loop are reported here.
      if (c != '?') std::fprintf(stderr, "playoutsim: bad value for --%s: %s\n", longopts[c - kAddress].name, optarg);
      Usage(stderr);
      return 2;
    }
  }
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  // Makes a write to a closed pipe, such as a log reader that has gone away, return an error
  // instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  Sim sim(o);
  // The script is loaded before any socket is opened, so a bad script ends the run before the
  // ready text appears. Startup failures exit with 1, bad options with 2.
  if (!sim.LoadScript() || !sim.Start()) {
    sim.Stop();
    return 1;
  }
  // Comes after Start, so a run that cannot bind its ports publishes no segment.
  if (o.stats) PublishStats();
  sim.Run();
  sim.Stop();
  if (o.stats) halyard::shmem_destroy();
  return 0;
}
