// The board's I2C bus ("/dev/QVi2c"). One lock orders the transfers; each
// goes to the device model that acknowledges its address word (see
// HALYARD_I2C_DEVICE), or fails with ENXIO when none does. Every transfer,
// failed ones included, lands in the bus log (`qvboard log i2c`).
#include <algorithm>
#include <cstring>

#include "halyard/board/driver.h"
#include "halyard/board/i2c.h"

namespace halyard::board::i2c {
namespace {

struct BusState {
  pthread_mutex_t lock;
  std::uint32_t sequence;  // transfers so far; the log holds the last kLogEntries
  LogEntry log[kLogEntries];
  std::uint32_t failed;
};

std::vector<Device>& Devices() {
  static std::vector<Device> devices;
  return devices;
}

int LoadBus(void* s) {
  InitSharedMutex(&static_cast<BusState*>(s)->lock);
  return 0;
}

void Record(BusState* st, const Transfer& t, int error) {
  LogEntry& e = st->log[st->sequence % kLogEntries];
  e = LogEntry{};
  e.sequence = ++st->sequence;
  e.read = t.read;
  e.address = t.address;
  e.mode = t.mode;
  e.subaddress = t.subaddress;
  e.count = t.count;
  e.error = error;
  if (t.data != nullptr) std::memcpy(e.data, t.data, std::min<std::size_t>(t.count, kLogData));
  if (error != 0) ++st->failed;
}

int TransferReq(Call& c, Block* b) {
  auto* st = static_cast<BusState*>(c.state);
  if (b->count > kMaxTransfer) return Fail(EINVAL);
  if (b->count != 0 && b->buffer == 0) return Fail(EFAULT);
  Transfer t{c.request == kRead, b->address, b->mode, b->subaddress,
             reinterpret_cast<std::uint8_t*>(b->buffer), b->count};
  SharedLock lock(&st->lock);
  const Device* device = nullptr;
  for (const Device& d : Devices()) {
    if (d.answers(t.address)) {
      device = &d;
      break;
    }
  }
  int rc = device != nullptr ? device->transfer(t) : -ENXIO;
  Record(st, t, rc < 0 ? -rc : 0);
  if (rc < 0) return Fail(-rc);
  b->result = static_cast<std::uint32_t>(rc);
  return 0;
}

void Status(const void* s, std::string& out) {
  auto* st = static_cast<const BusState*>(s);
  out += "i2c: " + std::to_string(st->sequence) + " transfer(s), " + std::to_string(st->failed) +
         " failed; devices:";
  for (const Device& d : Devices()) out += std::string(" ") + d.name;
  out += "\n";
}

const RequestHandler kRequests[] = {
    {kRead, WithBlock<TransferReq>},
    {kWrite, WithBlock<TransferReq>},
};

}  // namespace

void RegisterDevice(const Device& device) { Devices().push_back(device); }

std::vector<LogEntry> Log() {
  std::vector<LogEntry> out;
  auto* st = DriverStateAs<BusState>(kDriver);
  if (st == nullptr) return out;
  SharedLock lock(&st->lock);
  std::uint32_t n = std::min<std::uint32_t>(st->sequence, kLogEntries);
  for (std::uint32_t i = st->sequence - n; i < st->sequence; ++i) out.push_back(st->log[i % kLogEntries]);
  return out;
}

void ClearLog() {
  auto* st = DriverStateAs<BusState>(kDriver);
  if (st == nullptr) return;
  SharedLock lock(&st->lock);
  std::memset(st->log, 0, sizeof st->log);
  st->sequence = 0;
  st->failed = 0;
}

HALYARD_DRIVER(i2c_bus, kRequests,
               .name = kDriver, .node = kNode, .state_size = sizeof(BusState), .load = LoadBus,
               .status = Status)

}  // namespace halyard::board::i2c
