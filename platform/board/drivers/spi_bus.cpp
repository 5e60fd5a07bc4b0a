// The SPI master behind "/dev/QVSpi" and, on slave 0, the SDI board's FPGA.
//
// The FPGA takes one address byte per chip-select period: bit 7 set means
// the bytes that follow are written from that register on, bit 7 clear
// that the bytes read next come from it; the address steps after each
// byte. Register 0 is the board version and cannot be written.
#include <cstdio>
#include <cstring>

#include "halyard/board/driver.h"
#include "halyard/board/sdi.h"
#include "halyard/board/spi.h"
#include "sdi_model.h"

namespace halyard::board::spi {
namespace {

constexpr std::uint32_t kRegisters = 128;  // bit 7 of the address byte is the write flag
constexpr int kNoSlave = -1;

enum Phase : std::uint32_t { kWantAddress, kWriting, kReading };

struct SpiState {
  pthread_mutex_t lock;
  std::uint32_t inited, master_set;
  std::uint8_t mode, phase_bits, word_bits, pad;
  std::uint32_t divider, clock;
  std::int32_t selected;
  std::uint32_t fpga_phase, fpga_address, absent;
  std::uint32_t bytes_written, bytes_read;
  std::uint8_t regs[kRegisters];
  sdi::LogRing log;
};

SpiState* BoardState() { return DriverStateAs<SpiState>(kDriver); }

std::vector<Slave>& Slaves() {
  static std::vector<Slave> slaves;
  return slaves;
}

// The model that has the line now, or none (the board's own wiring).
const Slave* ModelOn(std::int32_t slave) {
  if (slave < 0) return nullptr;
  for (const Slave& s : Slaves())
    if (s.answers(static_cast<std::uint8_t>(slave))) return &s;
  return nullptr;
}

int Load(void* s) {
  auto* st = static_cast<SpiState*>(s);
  InitSharedMutex(&st->lock);
  st->selected = kNoSlave;
  st->regs[0] = sdi::kDefaultVersion;
  return 0;
}

std::string Hex(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02x", v & 0xFF);
  return b;
}

// One byte from the master to the FPGA.
void FpgaTake(SpiState* st, std::uint8_t byte) {
  switch (st->fpga_phase) {
    case kWantAddress:
      st->fpga_address = byte & 0x7F;
      st->fpga_phase = (byte & 0x80) ? kWriting : kReading;
      break;
    case kWriting:
      if (st->fpga_address != 0) st->regs[st->fpga_address] = byte;
      st->fpga_address = (st->fpga_address + 1) % kRegisters;
      break;
    default:
      break;  // a byte sent while reading is a dummy
  }
}

// One byte from the FPGA to the master; 0xFF (the line's pull-up) when it
// does not drive the line.
std::uint8_t FpgaGive(SpiState* st) {
  if (st->fpga_phase != kReading) return 0xFF;
  std::uint8_t v = st->regs[st->fpga_address];
  st->fpga_address = (st->fpga_address + 1) % kRegisters;
  return v;
}

int Init(Call& c, InitBlock* b) {
  auto* st = static_cast<SpiState*>(c.state);
  SharedLock lock(&st->lock);
  st->inited = 1;
  b->result = 0;
  return 0;
}

int InitMaster(Call& c, InitMasterBlock* b) {
  auto* st = static_cast<SpiState*>(c.state);
  SharedLock lock(&st->lock);
  if (!st->inited) {
    b->result = kNotReady;
    return 0;
  }
  st->mode = b->b0;
  st->phase_bits = b->b1;
  st->divider = b->w2;
  st->word_bits = b->b3;
  st->clock = b->w4;
  st->master_set = 1;
  b->result = 0;
  return 0;
}

int Transfer(Call& c, TransferBlock* b, bool write) {
  auto* st = static_cast<SpiState*>(c.state);
  if (b->count > kMaxTransfer) {
    b->result = kBadLength;
    return 0;
  }
  auto* buf = reinterpret_cast<std::uint8_t*>(b->buffer);
  if (buf == nullptr && b->count != 0) return Fail(EFAULT);
  SharedLock lock(&st->lock);
  if (!st->master_set || st->selected != b->slave) {
    b->result = kNotReady;  // nothing is clocked to a slave that is not selected
    return 0;
  }
  const Slave* model = ModelOn(b->slave);
  bool fpga = model == nullptr && b->slave == 0 && !st->absent;
  std::string slave = std::to_string(b->slave);
  for (std::uint32_t i = 0; i < b->count; ++i) {
    if (write) {
      if (model != nullptr) model->take(buf[i]);
      else if (fpga) FpgaTake(st, buf[i]);
      ++st->bytes_written;
      st->log.Add("write " + slave + " " + Hex(buf[i]));
    } else {
      buf[i] = model != nullptr ? model->give() : fpga ? FpgaGive(st) : 0xFF;
      ++st->bytes_read;
      st->log.Add("read " + slave + " " + Hex(buf[i]));
    }
  }
  b->result = 0;
  return 0;
}

int Write(Call& c, TransferBlock* b) { return Transfer(c, b, true); }
int Read(Call& c, TransferBlock* b) { return Transfer(c, b, false); }

int Select(Call& c, SlaveBlock* b) {
  auto* st = static_cast<SpiState*>(c.state);
  SharedLock lock(&st->lock);
  if (!st->master_set) {
    b->result = kNotReady;
    return 0;
  }
  if (const Slave* old = ModelOn(st->selected)) old->select(false);
  st->selected = b->slave;
  st->fpga_phase = kWantAddress;
  if (const Slave* model = ModelOn(b->slave)) model->select(true);
  st->log.Add("select " + std::to_string(b->slave));
  b->result = 0;
  return 0;
}

int Unselect(Call& c, SlaveBlock* b) {
  auto* st = static_cast<SpiState*>(c.state);
  SharedLock lock(&st->lock);
  if (st->selected == b->slave) {
    if (const Slave* model = ModelOn(b->slave)) model->select(false);
    st->selected = kNoSlave;
    st->fpga_phase = kWantAddress;
  }
  st->log.Add("unselect " + std::to_string(b->slave));
  return 0;
}

void Status(const void* s, std::string& out) {
  auto* st = static_cast<const SpiState*>(s);
  char line[160];
  std::snprintf(line, sizeof line,
                "spi: master %s, %u-bit words, clock %u; %u bytes written, %u read; "
                "sdi board %s, version 0x%02x\n",
                st->master_set ? "set up" : "not set up", st->word_bits, st->clock,
                st->bytes_written, st->bytes_read, st->absent ? "absent" : "present", st->regs[0]);
  out += line;
}

const RequestHandler kRequests[] = {
    {kInit, WithBlock<Init>},             {kInitMaster, WithBlock<InitMaster>},
    {kWrite, WithBlock<Write>},           {kRead, WithBlock<Read>},
    {kSelect, WithBlock<Select>},         {kUnselect, WithBlock<Unselect>},
};

}  // namespace

void RegisterSlave(const Slave& slave) { Slaves().push_back(slave); }

}  // namespace halyard::board::spi

namespace halyard::board::sdi {

using spi::BoardState;

int GetRegister(std::uint8_t reg) {
  auto* st = BoardState();
  if (st == nullptr || reg >= spi::kRegisters) return -1;
  SharedLock lock(&st->lock);
  return st->regs[reg];
}

int SetRegister(std::uint8_t reg, std::uint8_t value) {
  auto* st = BoardState();
  if (st == nullptr || reg >= spi::kRegisters) return -1;
  SharedLock lock(&st->lock);
  st->regs[reg] = value;
  return 0;
}

int SetFpgaAbsent(bool absent) {
  auto* st = BoardState();
  if (st == nullptr) return -1;
  SharedLock lock(&st->lock);
  st->absent = absent;
  return 0;
}

std::string SpiLog() {
  auto* st = BoardState();
  if (st == nullptr) return "";
  SharedLock lock(&st->lock);
  return st->log.Text();
}

void ClearSpiLog() {
  auto* st = BoardState();
  if (st == nullptr) return;
  SharedLock lock(&st->lock);
  st->log.Clear();
}

HALYARD_DRIVER(spi_bus, spi::kRequests,
               .name = spi::kDriver, .node = spi::kNode, .state_size = sizeof(spi::SpiState),
               .load = spi::Load, .status = spi::Status)

}  // namespace halyard::board::sdi
