// Timecode strings as operators and peers type them: normalised, checked,
// stepped, added, subtracted and turned into frame counts and 9-pin BCD
// time. Texts are exact copies (reads past them show), outputs get exactly
// the room the input asks for. First byte: the rate and drop flag; second:
// the output room and the wrap and direction flags; then two texts, each
// ended by a zero byte or the input's end.
#include <cstring>
#include <string>
#include <vector>

#include "support.h"
#include "tc.h"

namespace {

using halyard::fuzz::Check;

constexpr int kRates[] = {24, 25, 30, 50, 60, 0, 1, 29, 31, 120};

// An output buffer of exactly `room` bytes, its use checked.
class Out {
 public:
  explicit Out(std::size_t room) : buf_(room == 0 ? 1 : room), room_(room) {}
  char* get() { return buf_.data(); }
  std::size_t room() const { return room_; }
  // What a successful call left: a terminated text within the room.
  std::string Text(int result) {
    if (result < 0 || room_ == 0) return {};
    Check(std::memchr(buf_.data(), 0, room_) != nullptr, "an output is terminated within its room");
    return buf_.data();
  }

 private:
  std::vector<char> buf_;
  std::size_t room_;
};

std::vector<char> TakeText(const std::uint8_t*& p, const std::uint8_t* end) {
  const std::uint8_t* stop = static_cast<const std::uint8_t*>(std::memchr(p, 0, static_cast<std::size_t>(end - p)));
  if (stop == nullptr) stop = end;
  std::vector<char> t(p, stop);
  t.push_back('\0');
  p = stop == end ? end : stop + 1;
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int fps = kRates[(data[0] & 0x7F) % (sizeof kRates / sizeof kRates[0])];
  const int drop = data[0] >> 7;
  const std::size_t room = data[1] & 0x0F;
  const int wrap = (data[1] >> 4) & 1, up = (data[1] >> 5) & 1, maxHours = (data[1] >> 6) ? 24 : 100;
  const std::uint8_t* p = data + 2;
  std::vector<char> a = TakeText(p, data + size), b = TakeText(p, data + size);

  tcstr_isvalid(a.data());
  tc_validstr(a.data(), fps);
  const bool normal = tcstr_isnormal(a.data()) != 0;
  {
    Out o(room);
    o.Text(tcstr_reformat(o.get(), a.data(), o.room()));
  }
  {
    Out o(room);
    o.Text(tc_tcstrFixFormat(o.get(), a.data(), o.room()));
  }
  {
    Out o(room);
    o.Text(tc_fix_tcstr(o.get(), a.data(), o.room()));
  }
  {
    Out o(room);
    o.Text(tcstr_validate(o.get(), a.data(), maxHours, up, fps, drop, o.room()));
  }
  {
    Out o(room);
    o.Text(tcstr_compute_duration(o.get(), a.data(), b.data(), fps, wrap, maxHours, o.room()));
  }
  {
    Out o(room);
    o.Text(tcstr_compute_eom(o.get(), a.data(), b.data(), fps, drop, wrap, maxHours, o.room()));
  }
  {
    Out o(room);
    o.Text(tcstr_multiply(o.get(), a.data(), static_cast<int>(b.size()) - 3, fps, drop, wrap, maxHours, o.room()));
  }
  {
    Out o(room);
    o.Text(tc_tcstradd(o.get(), a.data(), b.data(), fps, drop, o.room()));
  }
  {
    Out o(room);
    o.Text(tc_tcstrsub(o.get(), a.data(), b.data(), fps, drop, o.room()));
  }
  // Stepping a copy in a buffer of its own size.
  {
    std::vector<char> t = a;
    tcstr_incremente(t.data(), fps, drop, wrap, maxHours, t.size());
    Check(std::memchr(t.data(), 0, t.size()) != nullptr, "a stepped text stays terminated");
    t = a;
    tcstr_decremente(t.data(), fps, drop, wrap, maxHours, t.size());
    Check(std::memchr(t.data(), 0, t.size()) != nullptr, "a stepped text stays terminated");
  }
  const std::uint32_t frames = tc_tcstr2frames(a.data(), fps, drop);
  {
    Out o(room);
    o.Text(tc_frames2tcstr(frames, fps, drop, o.get(), o.room()));
    Out c(room);
    c.Text(tc_frames2tcstr_clip24(frames, fps, drop, c.get(), c.room()));
  }
  // BCD time: four bytes, and back to the same digits for a normal label
  // of a real time of day (frames below 30).
  std::uint8_t bcd[4] = {};
  const bool fits = normal && (a[0] < '2' || (a[0] == '2' && a[1] <= '3')) && a[3] <= '5' && a[6] <= '5' &&
                    a[9] <= '2';
  if (tc_tcstr2bcd(bcd, a.data()) >= 0 && fits) {
    char back[TC_STRSIZE];
    Check(tc_bcd2tcstr(back, bcd) >= 0, "BCD time gives a label");
    for (int i : {0, 1, 3, 4, 6, 7, 9, 10}) Check(back[i] == a[i], "a normal label goes through BCD and back");
  }
  if (b.size() >= 5) {
    const std::uint8_t given[4] = {static_cast<std::uint8_t>(b[0]), static_cast<std::uint8_t>(b[1]),
                                   static_cast<std::uint8_t>(b[2]), static_cast<std::uint8_t>(b[3])};
    Out o(room);
    o.Text(tc_bcd2tcstr(o.get(), given, o.room()));
  }
  {
    Out o(room);
    o.Text(tcstr_reset(o.get(), fps, drop, o.room()));
    Out z(room);
    z.Text(tc_set_0(z.get(), z.room()));
  }
  return 0;
}
