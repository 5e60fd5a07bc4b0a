// vrns9p's answers: one command operation of the client's command layers
// (Sony 9-pin sense requests, the player's own sense requests, Odetics ID
// requests, Louth requests, management requests) against a stand-in
// service on loopback that answers each datagram it receives with the next
// datagram of the input. The first byte picks the operation; then come the
// answer datagrams, each after a 16-bit length. Output buffers are exactly
// as large as the operations' contracts say, so that any overrun shows.
// With HALYARD_FUZZ_SEEDS set it writes the seed corpus instead, from the
// answers of the playout stand-in's machine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "answers.h"
#include "halyard/bigendian.h"
#include "k4handler.h"
#include "k4handler_halyard.h"
#include "k4handler_louth.h"
#include "k4handler_odetics.h"
#include "k4handler_sense.h"
#include "k4handler_transport.h"
#include "management.h"
#include "service.h"
#include "support.h"

namespace {

using halyard::fuzz::Bytes;
using halyard::fuzz::Check;

int service = -1;
k4handler_handle handle = nullptr;
std::mutex lock;
std::deque<Bytes> answers;

// Making seeds: the playout stand-in's machine answers, and its answers are
// kept.
bool recording = false;
std::vector<Bytes> recorded;
playout::Service machine(25);
playout::Answers machineAnswers;

Bytes Dgram(std::uint16_t kind, std::uint16_t code, const Bytes& body) {
  Bytes d(10, 0);
  halyard::PutBE16(d.data(), kind);
  halyard::PutBE16(d.data() + 2, static_cast<std::uint16_t>(body.size()));
  halyard::PutBE16(d.data() + 4, code);
  d.insert(d.end(), body.begin(), body.end());
  return d;
}

// The stand-in machine's answer datagram to a request datagram.
Bytes MachineAnswer(const std::uint8_t* request, std::size_t n) {
  if (n < 10) return {};
  const std::uint16_t kind = halyard::GetBE16(request);
  const std::size_t count = std::min<std::size_t>(halyard::GetBE16(request + 2), n - 10);
  const Bytes body(request + 10, request + 10 + count);
  if (kind == K4_DGRAM_S9P) {
    Bytes a = machineAnswers.Answer9pin(machine, body);
    return Dgram(kind, 0, a.empty() ? machine.Answer9pin(body) : a);
  }
  if (kind == K4_DGRAM_LOUTH) return Dgram(kind, 0, machineAnswers.AnswerLouth(machine, body));
  if (kind == K4_DGRAM_MGMT) {
    std::uint16_t code = 0;
    Bytes payload;
    machine.AnswerMgmt(halyard::GetBE16(request + 4), body, &code, &payload);
    return Dgram(kind, code, payload);
  }
  return {};
}

// The stand-in service: every request gets the next answer, if any is left.
void Serve() {
  std::vector<std::uint8_t> request(2048);
  for (;;) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(service, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) continue;
    Bytes answer;
    {
      std::lock_guard<std::mutex> g(lock);
      if (recording) {
        answer = MachineAnswer(request.data(), static_cast<std::size_t>(n));
        recorded.push_back(answer);
      } else {
        if (answers.empty()) continue;
        answer = std::move(answers.front());
        answers.pop_front();
      }
    }
    ::sendto(service, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
  }
}

template <std::size_t N>
struct Out {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(N);
  std::uint8_t* u8() { return bytes.data(); }
  char* text() { return reinterpret_cast<char*>(bytes.data()); }
};

using Op = std::function<void()>;

const std::vector<Op>& Operations() {
  static const std::vector<Op> ops = {
      [] { Out<16> o; k4handler_cmd_sense_basic(handle, 0, o.u8()); },
      [] { Out<16> o; k4handler_cmd_sense_basic(handle, 30, o.u8()); },
      [] { Out<16> o; k4handler_cmd_sense_status(handle, o.u8()); },
      [] { Out<12> o; k4handler_cmd_sense_timecode(handle, 4, o.text()); },
      [] { Out<12> o; k4handler_cmd_sense_timecode(handle, 7, o.text()); },
      [] { int a = 0, b = 0; k4handler_cmd_sense_clip_range(handle, &a, &b); },
      [] {
        std::uint32_t a = 0, b = 0;
        int c = 0, d = 0;
        k4handler_cmd_sense_clip_parameters(handle, 3, &a, &b, &c, &d);
      },
      [] { Out<15> o; k4handler_cmd_sense_status_range(handle, 2, 9, o.u8()); },
      [] { Out<S9P_FRAME_MAX> o; const std::uint8_t c[] = {0x61, 0x20, 0x0F}; k4handler_cmd_sense_misc(handle, c, 3, o.u8()); },
      [] { const std::uint8_t c[] = {0x20, 0x01}; k4handler_cmd_misc(handle, c, 2); },
      [] { k4handler_cmd_basic(handle, 1); },
      [] { k4handler_cmd_cueWithData(handle, "01:02:03:04"); },
      [] { Out<10> o; k4handler_cmd_halyard_sense_capture(handle, o.u8()); },
      [] { Out<15> o; k4handler_cmd_halyard_sense_current_vinfo(handle, o.u8()); },
      [] { Out<15> o; k4handler_cmd_halyard_sense_current_ainfo(handle, o.u8()); },
      [] { Out<14> o; k4handler_cmd_halyard_sense_file_vinfo(handle, "clip0001", o.u8()); },
      [] { Out<9> o; k4handler_cmd_odetics_sense_firstID(handle, o.text()); },
      [] { Out<9> o; k4handler_cmd_odetics_sense_nextID(handle, o.text()); },
      [] { std::uint8_t s = 0; k4handler_cmd_odetics_sense_id_status(handle, "clip0001", &s); },
      [] { Out<12> o; k4handler_cmd_odetics_sense_id_length(handle, "clip0001", o.text()); },
      [] { k4handler_cmd_odetics_inPreset(handle, "clip0001", "00:00:10:00"); },
      [] { Out<64> o; k4handler_cmd_louth_sense_status(handle, 1, o.u8(), 64); },
      [] { Out<64> o; k4handler_cmd_louth_sense_errors(handle, 1, o.u8(), 64); },
      [] { Out<9> o; k4handler_cmd_louth_sense_firstID(handle, 1, o.text(), 9); },
      [] { Out<9> o; k4handler_cmd_louth_sense_nextID(handle, 1, o.text(), 9); },
      [] { Out<12> o; k4handler_cmd_louth_sense_id_length(handle, 1, "clip0001", o.text()); },
      [] { k4handler_cmd_louth_cue_play(handle, 1, "clip0001"); },
      [] { const std::uint8_t c[] = {0x10, 0x01}; k4handler_cmd_louth_misc(handle, c, 2); },
      [] { Out<MGMT_ANSWER_PAYLOAD_MAX> o; k4handler_mgmt_getlog(handle, o.u8()); },
      [] { Out<700> o; k4handler_mgmt_get_diskinfo(handle, o.u8(), 700); },
      [] { Out<900> o; k4handler_mgmt_get_picture(handle, o.u8(), 900, 1); },
  };
  return ops;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halyard::fuzz::QuietStdout();
  service = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Check(::bind(service, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0, "the stand-in service's socket");
  socklen_t len = sizeof a;
  ::getsockname(service, reinterpret_cast<sockaddr*>(&a), &len);
  handle = k4handler_create();
  Check(handle != nullptr, "a controller handle");
  Check(k4handler_connect_eth(handle, "127.0.0.1", std::to_string(ntohs(a.sin_port)).c_str()) == 0,
        "the controller reaches the service");
  // Answers the input does not give are waited for this long.
  k4handler_set_timeout(handle, 25);
  std::thread(Serve).detach();
  // HALYARD_FUZZ_SEEDS=DIR: one seed per operation, answered by the stand-in
  // machine, then the program ends.
  if (const char* dir = std::getenv("HALYARD_FUZZ_SEEDS")) {
    k4handler_set_timeout(handle, 200);
    const std::vector<Op>& ops = Operations();
    for (std::size_t i = 0; i < ops.size(); ++i) {
      {
        std::lock_guard<std::mutex> g(lock);
        recording = true;
        recorded.clear();
      }
      ops[i]();
      std::lock_guard<std::mutex> g(lock);
      Bytes seed = {static_cast<std::uint8_t>(i)};
      for (const Bytes& a : recorded) {
        seed.push_back(static_cast<std::uint8_t>(a.size() >> 8));
        seed.push_back(static_cast<std::uint8_t>(a.size()));
        seed.insert(seed.end(), a.begin(), a.end());
      }
      std::FILE* f = std::fopen((std::string(dir) + "/seed-op-" + std::to_string(i)).c_str(), "wb");
      Check(f != nullptr, "a seed file");
      std::fwrite(seed.data(), 1, seed.size(), f);
      std::fclose(f);
    }
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  halyard::fuzz::Input in(data, size);
  const std::vector<Op>& ops = Operations();
  const Op& op = ops[in.U8() % ops.size()];
  {
    std::lock_guard<std::mutex> g(lock);
    answers.clear();
    while (in.Left() > 0) answers.push_back(in.Take(in.U16() % 1500));
  }
  op();
  std::lock_guard<std::mutex> g(lock);
  answers.clear();
  return 0;
}
