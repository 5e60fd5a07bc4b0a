// Transport driver, "/dev/QVTransport": partial transport and live recording
// (group 0, 34 to 49). A TSD's recording unit passes the packets of the
// chosen PIDs into the TSD's output file, drops the packets of the tables it
// replaces and sends the replacement and inserted sections in their place,
// repeated at their intervals of the system time clock.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/board/transport_pvr.h"
#include "halyard/ts/ts_crc.h"
#include "halyard/ts/ts_packet.h"
#include "transport_runtime.h"

namespace halyard::board::transport {
namespace {

// These codes go into a block's result field while the call itself returns 0. A request for a TSD
// without a usable unit fails with -1 and errno instead.
constexpr std::uint32_t kBadFormat = 3713;
constexpr std::uint32_t kIllegalOperation = 3704;
constexpr std::uint32_t kRange = 3728;

// One section with the PID it is sent on. The two times count the 27 MHz clock that Stc27 returns,
// and a fresh Table has due27 at 0, so it goes out with the next packet the tap sees.
struct Table {
  std::vector<std::uint8_t> section;
  std::uint16_t pid = 0;
  std::uint64_t interval27 = 0;  // 0: once
  std::uint64_t due27 = 0;       // 0: with the next packet
};

// Recording state of one TSD. Handlers change it under the runtime lock and Tap reads it for each
// packet. The unit owns fd but has no destructor, so fd must be closed before the unit is
// overwritten.
struct Unit {
  bool initialized = false;
  bool started = false;
  std::uint32_t words[4] = {};
  std::uint8_t stopFlag = 0;
  std::bitset<8192> include;
  bool replacePat = false, replaceSit = false;
  Table pat, sit;
  std::map<std::uint16_t, Table> replacePmt, insertPmt;
  std::vector<Table> once;  // inserted SIT and DIT sections
  std::map<std::uint16_t, std::uint8_t> cc;  // continuity of the sections it sends
  int fd = -1;
};

// One set of units per process, indexed by the zero-based TSD index and built on first use.
std::array<Unit, kTsdCount>& units() {
  static std::array<Unit, kTsdCount> u;
  return u;
}

std::string OutputName(int tsd) { return "partial_tsd" + std::to_string(tsd) + ".ts"; }

void Emit(Unit& u, const std::uint8_t* packet) {
  if (u.fd < 0) return;
  // The output file stands for the port: a short write is a lost packet.
  if (::write(u.fd, packet, ts::kPacketSize) != static_cast<ssize_t>(ts::kPacketSize)) return;
}

// Cuts a section into packets padded with 0xFF. The first carries the start flag and a pointer
// byte, leaving 183 bytes; later ones hold 184. A section of 200 bytes becomes 183 + 17, the
// second packet ending in padding.
void SendSection(Unit& u, std::uint16_t pid, const std::vector<std::uint8_t>& section) {
  std::size_t at = 0;
  bool first = true;
  while (first || at < section.size()) {
    std::uint8_t p[ts::kPacketSize];
    std::memset(p, 0xFF, sizeof p);
    // The counter belongs to the PID, not the table, so a replaced table or an inserted section on
    // the same PID continues the sequence modulo 16.
    std::uint8_t& cc = u.cc[pid];
    p[0] = ts::kSyncByte;
    p[1] = static_cast<std::uint8_t>((first ? 0x40 : 0x00) | (pid >> 8));
    p[2] = static_cast<std::uint8_t>(pid);
    p[3] = static_cast<std::uint8_t>(0x10 | (cc & 0x0F));
    cc = static_cast<std::uint8_t>((cc + 1) & 0x0F);
    std::size_t body = 4;
    if (first) p[body++] = 0;  // pointer_field
    std::size_t n = std::min(section.size() - at, ts::kPacketSize - body);
    std::memcpy(p + body, section.data() + at, n);
    at += n;
    first = false;
    Emit(u, p);
  }
}

// Example: a table with interval 2,700,000 sent at 10,000,000 is next due at 12,700,000. If the
// clock falls back to 1,000,000, that lies beyond 3,700,000, so it is sent at once and then due at
// 3,700,000. After a forward jump it is sent once, with no catching up.
void SendDue(Unit& u, Table& t, std::uint64_t now) {
  // A clock that went back (a new PCR) must not hold the table for long.
  if (t.due27 > now + t.interval27) t.due27 = 0;
  if (t.due27 > now) return;
  SendSection(u, t.pid, t.section);
  t.due27 = now + t.interval27;
}

// Runs per packet of the TSD. Sections go out before the packet that triggered them, so without
// incoming packets nothing is sent, however long a table has been due.
void Tap(int index, const std::uint8_t* packet) {
  Unit& u = units()[index];
  if (!u.initialized || !u.started) return;
  std::uint64_t now = Runtime::Get().Stc27();
  for (Table& t : u.once) SendSection(u, t.pid, t.section);
  u.once.clear();
  if (u.replacePat) SendDue(u, u.pat, now);
  for (auto& [pid, t] : u.replacePmt) SendDue(u, t, now);
  for (auto& [pid, t] : u.insertPmt) SendDue(u, t, now);
  if (u.replaceSit) SendDue(u, u.sit, now);

  std::uint16_t pid = ts::PacketPid(packet);
  // A replaced PID is dropped even if it is in the include set. PIDs in insertPmt are not tested
  // here, so an inserted table does not suppress packets already on its PID.
  bool replaced = (u.replacePat && pid == 0) || (u.replaceSit && pid == kSitPid) || u.replacePmt.count(pid) != 0;
  if (!replaced && u.include.test(pid)) Emit(u, packet);
}

// Adds the tap once per process, as a second entry would write every packet twice. Unloading
// leaves it in place; the reset units then make Tap return early.
void EnsureTap() {
  static bool installed = false;  // under rt.mu
  if (installed) return;
  Runtime::Get().taps.emplace_back(Tap);
  installed = true;
}

// The unit of a request's TSD with the runtime locked, or nullptr (errno set).
Unit* UnitOf(std::uint32_t tsd, bool mustBeInitialized) {
  int i = TsdIndex(tsd);
  if (i < 0) {
    errno = EINVAL;
    return nullptr;
  }
  Unit& u = units()[i];
  if (mustBeInitialized && !u.initialized) {
    errno = EINVAL;
    return nullptr;
  }
  return &u;
}

// 0, or badFormatError for a section the unit cannot send as it stands.
std::uint32_t CheckSection(const std::uint8_t* s, std::uint32_t length) {
  // The header is three bytes, and the length in it counts what follows: 0xB0 0x0D gives 13, so
  // the block must say 16. With the syntax bit set, the CRC over the whole section, its own CRC
  // field included, must come out as 0.
  if (length < 3 || length > kSectionField) return kBadFormat;
  std::uint32_t sectionLength = ((s[1] & 0x0Fu) << 8) | s[2];
  if (sectionLength + 3 != length) return kBadFormat;
  if ((s[1] & 0x80) != 0 && (length < 12 || ts::Crc32Mpeg(s, length) != 0)) return kBadFormat;
  return 0;
}

// Declares rt, lock and u in the calling handler and may return from it, so it belongs once, at
// the top. The lock is then held until the handler ends.
#define PARTIAL_UNIT(block, mustInit)                              \
  Runtime& rt = Runtime::Get();                                    \
  std::lock_guard<std::mutex> lock(rt.mu);                         \
  Unit* u = UnitOf((block)->tsd, (mustInit));                      \
  if (u == nullptr) return -1

int Init(Call&, RecordLiveInitBlock* b) {
  PARTIAL_UNIT(b, false);
  EnsureTap();
  // A second init keeps the open file, PIDs and tables and changes only the four words.
  if (!u->initialized) {
    *u = Unit{};
    u->fd = ::open(BoardFilePath(OutputName(TsdIndex(b->tsd))).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (u->fd < 0) return Fail(ENODEV);
    u->initialized = true;
  }
  u->words[0] = b->a;
  u->words[1] = b->b;
  u->words[2] = b->c;
  u->words[3] = b->d;
  b->result = 0;
  return 0;
}

// Accepts a unit that was never initialized, so repeating it does no harm. The reset also drops
// the PIDs, tables and continuity counters.
int Deactivate(Call&, TsdBlock* b) {
  PARTIAL_UNIT(b, false);
  if (u->fd >= 0) ::close(u->fd);
  *u = Unit{};
  return 0;
}

int StartStop(Call& c, TsdFlagBlock* b) {
  PARTIAL_UNIT(b, true);
  if (c.request == kRecordStreamLiveStart) {
    // Bit 0 of the flag empties the file first. The file is open with O_APPEND, so the next write
    // lands at the new end, offset 0, and leaves no hole. Stopping keeps the PIDs and tables for a
    // later start.
    if ((b->flag & 0x01) != 0 && ::ftruncate(u->fd, 0) != 0) return Fail(EIO);
    u->started = true;
  } else {
    u->started = false;
    u->stopFlag = b->flag;
  }
  return 0;
}

int Include(Call&, TsdPidResultBlock* b) {
  PARTIAL_UNIT(b, true);
  // The bound keeps the PID inside the 8192 bits; bitset::set throws beyond them.
  if (b->pid > ts::kNullPid) {
    b->result = kRange;
    return 0;
  }
  u->include.set(b->pid);
  b->result = 0;
  return 0;
}

int Exclude(Call&, TsdPidBlock* b) {
  PARTIAL_UNIT(b, true);
  if (b->pid > ts::kNullPid) return Fail(EINVAL);
  u->include.reset(b->pid);
  return 0;
}

int StartTable(Call& c, TableBlock* b) {
  PARTIAL_UNIT(b, true);
  // The length is compared with the field size before any byte of the section is read.
  if (b->length > kSectionField || CheckSection(b->section, b->length) != 0) {
    b->result = kBadFormat;
    return 0;
  }
  Table t;
  t.section.assign(b->section, b->section + b->length);
  // Turns a 90 kHz count into 27 MHz: 9000 becomes 2,700,000, a tenth of a second. Widening first
  // keeps large intervals from overflowing 32 bits.
  t.interval27 = std::uint64_t{b->interval} * 300;
  switch (c.request) {
    case kPartialStartReplacePAT:
      t.pid = 0;
      u->pat = t;
      u->replacePat = true;
      break;
    case kPartialStartReplaceEIT_SIT:
      t.pid = kSitPid;
      u->sit = t;
      u->replaceSit = true;
      break;
    default:
      if (b->key > ts::kNullPid) {
        b->result = kIllegalOperation;
        return 0;
      }
      t.pid = b->key;
      (c.request == kPartialStartReplacePMT ? u->replacePmt : u->insertPmt)[b->key] = t;
      break;
  }
  b->result = 0;
  return 0;
}

// PAT and SIT only lose their flag, while PMT entries are erased by key; an unknown key changes
// nothing. The stream's own packets then pass again only if their PID is included.
int StopTable(Call& c, TsdKeyBlock* b) {
  PARTIAL_UNIT(b, true);
  switch (c.request) {
    case kPartialStopReplacePAT: u->replacePat = false; break;
    case kPartialStopReplaceEIT_SIT: u->replaceSit = false; break;
    case kPartialStopReplacePMT: u->replacePmt.erase(b->key); break;
    default: u->insertPmt.erase(b->key); break;
  }
  return 0;
}

int InsertDit(Call&, InsertDitBlock* b) {
  PARTIAL_UNIT(b, true);
  // A discontinuity information table: short form, one byte of body.
  Table t;
  t.pid = kDitPid;
  // Bit 0 of the flag becomes the top bit of the body byte: 1 gives 0xFF, 0 gives 0x7F.
  t.section = {0x7E, 0x70, 0x01, static_cast<std::uint8_t>(((b->flag & 1) << 7) | 0x7F)};
  u->once.push_back(t);
  b->result = 0;
  return 0;
}

int InsertSit(Call&, InsertSitBlock* b) {
  PARTIAL_UNIT(b, true);
  if (b->length > kSectionField || CheckSection(b->section, b->length) != 0) {
    b->result = kBadFormat;
    return 0;
  }
  Table t;
  t.pid = kSitPid;
  t.section.assign(b->section, b->section + b->length);
  u->once.push_back(t);
  b->result = 0;
  return 0;
}

// The units of this process write into the files of a board that goes.
void UnloadPartial(void*) {
  std::lock_guard<std::mutex> lock(Runtime::Get().mu);
  for (Unit& u : units()) {
    if (u.fd >= 0) ::close(u.fd);
    u = Unit{};
  }
}

int LoadPartial(void*) {
  for (int i = 0; i < kTsdCount; ++i)
    if (int e = CreateBoardFile(OutputName(i), 0)) return e;
  return 0;
}

// StartStop, StartTable and StopTable tell their requests apart by c.request. The last two treat a
// request they do not name as the insert PMT case, so a new entry needs its own case there.
const RequestHandler kRequests[] = {
    {kRecordStreamLiveInit, WithBlock<Init>},
    {kRecordStreamLiveDeactivate, WithBlock<Deactivate>},
    {kRecordStreamLiveStart, WithBlock<StartStop>},
    {kRecordStreamLiveStop, WithBlock<StartStop>},
    {kPartialIncludePID, WithBlock<Include>},
    {kPartialExcludePID, WithBlock<Exclude>},
    {kPartialStartReplacePAT, WithBlock<StartTable>},
    {kPartialStartReplacePMT, WithBlock<StartTable>},
    {kPartialStartReplaceEIT_SIT, WithBlock<StartTable>},
    {kPartialStopReplacePAT, WithBlock<StopTable>},
    {kPartialStopReplacePMT, WithBlock<StopTable>},
    {kPartialStopReplaceEIT_SIT, WithBlock<StopTable>},
    {kPartialInsertDIT, WithBlock<InsertDit>},
    {kPartialInsertSIT, WithBlock<InsertSit>},
    {kPartialStartInsertPMT, WithBlock<StartTable>},
    {kPartialStopInsertPMT, WithBlock<StopTable>},
};

}  // namespace

std::string PartialOutputPath(int tsd) { return "/dev/" + OutputName(tsd); }

HALYARD_DRIVER(transport_partial, kRequests,
               .name = "transport.partial", .node = kNode, .load = LoadPartial, .unload = UnloadPartial)

}  // namespace halyard::board::transport
