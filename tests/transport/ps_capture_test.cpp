// Program-stream capture on a real board: the PES streams of a fixture
// stream packed into the ring and handed to the user's write procedure; the
// packs are parsed back and checked against the input's PES packets.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <mutex>
#include <utility>

#include "../ulib/stdout_death.h"
#include "halyard/board/board.h"
#include "halyard/board/transport.h"
#include "halyard/board/transport_pvr.h"
#include "halyard/testing/board_fixture.h"
#include "halyard/testing/task_list.h"
#include "halyard/ts/ts_packet.h"
#include "pes_library.h"
#include "ps_capture.h"
#include "ts_builder.h"

namespace {

namespace fs = std::filesystem;
namespace tp = halyard::board::transport;
namespace ts = halyard::ts;
using tsb::Bytes;

constexpr std::uint16_t kVideo = 0x101, kAudio = 0x102;

// What the user procedures saw.
struct Seen {
  std::mutex mu;
  Bytes data;
  bool badCall = false;
  std::vector<std::uint32_t> errors;
  CapturePSDevice* device = nullptr;
  int stallFirstMs = 0;  // the write procedure's first call takes this long
};

void Write(CapturePSDevice* device, std::uint8_t* address, std::uint32_t length, std::uintptr_t param) {
  auto* s = reinterpret_cast<Seen*>(param);
  if (int ms = std::exchange(s->stallFirstMs, 0); ms != 0) OS_Delay(ms / 10);
  std::lock_guard<std::mutex> lock(s->mu);
  // Whole 512-byte stretches inside the ring.
  if (length % 512 != 0 || length == 0 || address < device->ringBase ||
      address + length > device->ringBase + tp::kCaptureRingSize)
    s->badCall = true;
  s->data.insert(s->data.end(), address, address + length);
}

void Error(CapturePSDevice*, std::uint32_t value, std::uintptr_t param) {
  auto* s = reinterpret_cast<Seen*>(param);
  std::lock_guard<std::mutex> lock(s->mu);
  s->errors.push_back(value);
}

// One elementary stream: payload bytes and the PTS/DTS fields in order.
struct Elementary {
  Bytes payload;
  std::vector<Bytes> stamps;
};

// Adds one PES packet (header and payload) to its stream.
void AddPes(const Bytes& pes, Elementary* e) {
  ASSERT_GE(pes.size(), 9u);
  ASSERT_EQ(pes[0] | pes[1] | (pes[2] ^ 1), 0);
  std::size_t end = pes.size();
  std::size_t declared = (std::size_t{pes[4]} << 8) | pes[5];
  if (declared != 0) end = std::min(end, 6 + declared);
  std::uint8_t ptsDts = pes[7] >> 6;
  if (ptsDts >= 2) e->stamps.emplace_back(pes.begin() + 9, pes.begin() + 9 + (ptsDts == 3 ? 10 : 5));
  e->payload.insert(e->payload.end(), pes.begin() + 9 + pes[8], pes.begin() + static_cast<std::ptrdiff_t>(end));
}

// The input's PES packets of one PID, by the start flag of the packets.
Elementary FromTransport(const Bytes& stream, std::uint16_t pid, std::uint8_t* streamId) {
  Elementary e;
  Bytes pes;
  for (std::size_t at = 0; at + ts::kPacketSize <= stream.size(); at += ts::kPacketSize) {
    ts::PacketHeader h;
    if (ts::ParsePacket(&stream[at], &h) != ts::PacketStatus::kOk || h.pid != pid || !h.hasPayload) continue;
    if (h.payloadUnitStart && !pes.empty()) {
      AddPes(pes, &e);
      pes.clear();
    }
    if (h.payloadUnitStart || !pes.empty()) pes.insert(pes.end(), h.payload, h.payload + h.payloadSize);
  }
  if (!pes.empty()) AddPes(pes, &e);
  if (!pes.empty()) *streamId = pes[3];
  return e;
}

std::uint64_t Scr27(const std::uint8_t* p) {
  std::uint64_t base = (std::uint64_t{p[4] & 0x38u} << 27) | (std::uint64_t{p[4] & 0x03u} << 28) |
                       (std::uint64_t{p[5]} << 20) | (std::uint64_t{p[6] & 0xF8u} << 12) |
                       (std::uint64_t{p[6] & 0x03u} << 13) | (std::uint64_t{p[7]} << 5) | (p[8] >> 3);
  std::uint32_t ext = ((p[8] & 0x03u) << 7) | (p[9] >> 1);
  return base * 300 + ext;
}

// Parses the captured program stream into its elementary streams by stream
// id, checking every pack header on the way. The SCR follows the input's
// PCR, so it only goes up while the input does not start again.
std::map<std::uint8_t, Elementary> FromProgramStream(const Bytes& ps, bool oneRun = true) {
  std::map<std::uint8_t, Elementary> out;
  EXPECT_EQ(ps.size() % tp::kPackSize, 0u);
  std::uint64_t lastScr = 0;
  for (std::size_t at = 0; at + tp::kPackSize <= ps.size(); at += tp::kPackSize) {
    const std::uint8_t* p = &ps[at];
    EXPECT_EQ((Bytes{p, p + 4}), (Bytes{0, 0, 1, 0xBA})) << at;
    // '01', then marker bits after every SCR part, the mux rate's two markers.
    EXPECT_EQ(p[4] & 0xC4, 0x44);
    EXPECT_EQ(p[6] & 0x04, 0x04);
    EXPECT_EQ(p[8] & 0x04, 0x04);
    EXPECT_EQ(p[9] & 0x01, 0x01);
    EXPECT_EQ(p[12] & 0x03, 0x03);
    EXPECT_NE((p[10] << 14) | (p[11] << 6) | (p[12] >> 2), 0);
    std::uint64_t scr = Scr27(p);
    if (oneRun) {
      EXPECT_GE(scr, lastScr);
    }
    lastScr = scr;
    std::size_t i = 14 + (p[13] & 0x07);
    while (i < tp::kPackSize) {
      EXPECT_EQ(p[i] | p[i + 1] | (p[i + 2] ^ 1), 0) << at + i;
      std::uint8_t sid = p[i + 3];
      std::size_t length = 6 + ((std::size_t{p[i + 4]} << 8) | p[i + 5]);
      EXPECT_LE(i + length, tp::kPackSize);
      if (i + length > tp::kPackSize) return out;
      if (sid != 0xBE) AddPes(Bytes(p + i, p + i + length), &out[sid]);
      i += length;
    }
  }
  return out;
}

class PsCapture : public halyard::testing::BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    fs::create_directories(root().Host("/udma/streams"));
    fs::copy_file(std::string(HALYARD_TEST_DATA) + "/transport/mpeg2_mp2_480i.ts", root().Host("/udma/streams/in.ts"));
    std::ifstream in(root().Host("/udma/streams/in.ts"), std::ios::binary);
    input_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    tsd_ = Demux_getTSD(tp::TU_TSD2);
    Demux_tsdStart(tsd_, 0x8000);
  }
  void Play(const char* path, int times = 1) {
    for (int i = 0; i < times; ++i) {
      ASSERT_EQ(StreamTransportFromDisk(path, 0), noError);
      ASSERT_TRUE(tp::WaitStreamerIdle(10000));
    }
  }
  void ExpectAllGone() {
    EXPECT_EQ(tp::ActiveCaptureDevices(), 0);
    for (int i = 0; i < 200 && tp::FifosInUse() != 0; ++i) OS_Delay(1);
    EXPECT_EQ(tp::FifosInUse(), 0);
  }

  Bytes input_;
  TSD_HANDLE tsd_ = 0;
};

TEST_F(PsCapture, PacksTheChosenPesStreamsForTheWriteProcedure) {
  Seen seen;
  CapturePSDevice* dev = nullptr;
  ASSERT_EQ(CapturePS_Create(&dev, Write, Error, reinterpret_cast<std::uintptr_t>(&seen)), noError);
  ASSERT_NE(dev, nullptr);
  EXPECT_NE(dev->writeTaskId.load(), 0u);
  EXPECT_NE(dev->errorTaskId.load(), 0u);
  EXPECT_EQ(dev->freeBytes, tp::kCaptureRingSize);
  EXPECT_EQ(CapturePS_IncludePES(dev, tsd_, kVideo, 0, 0), noError);
  EXPECT_EQ(CapturePS_IncludePES(dev, tsd_, kAudio, 0, 0), noError);
  EXPECT_EQ(CapturePS_Start(dev), noError);
  Play("/udma/streams/in.ts");
  EXPECT_EQ(CapturePS_Stop(dev, 0), noError);  // packs what was gathered
  EXPECT_EQ(CapturePS_Delete(dev), noError);   // after the write task handed out everything
  ExpectAllGone();

  EXPECT_FALSE(seen.badCall);
  EXPECT_TRUE(seen.errors.empty());
  std::uint8_t videoId = 0, audioId = 0;
  Elementary video = FromTransport(input_, kVideo, &videoId);
  Elementary audio = FromTransport(input_, kAudio, &audioId);
  ASSERT_FALSE(video.payload.empty());
  ASSERT_FALSE(audio.payload.empty());
  auto captured = FromProgramStream(seen.data);
  ASSERT_EQ(captured.size(), 2u);
  EXPECT_EQ(captured[videoId].payload, video.payload);
  EXPECT_EQ(captured[videoId].stamps, video.stamps);
  EXPECT_EQ(captured[audioId].payload, audio.payload);
  EXPECT_EQ(captured[audioId].stamps, audio.stamps);
}

// The ring's free bytes as the driver counts them, asked under the write
// lock: the record's count changes only when the write task has handed
// something out, so it reads "empty" while a late write task has yet to
// see the driver's news.
std::uint32_t DriverFreeBytes(CapturePSDevice* dev) {
  CapturePS_TakeSem(dev->writeLock, tp::kCaptureWaitForever);
  EXPECT_EQ(Update_KernelCapturePSDevice_ptrs(dev, 0), noError);
  const std::uint32_t free = dev->freeBytes;
  CapturePS_GiveSem(dev->writeLock);
  return free;
}

class PsCaptureReader : public PsCapture, public testing::WithParamInterface<int> {};

// A reader that keeps up, and one whose write procedure stalls at first
// (a write task that falls behind).
INSTANTIATE_TEST_SUITE_P(Readers, PsCaptureReader, testing::Values(0, 300),
                         [](const testing::TestParamInfo<int>& i) {
                           return i.param == 0 ? std::string("Prompt") : "StallsAtFirst";
                         });

TEST_P(PsCaptureReader, RingWrapsAndExcludedStreamsStop) {
  Seen seen;
  seen.stallFirstMs = GetParam();
  CapturePSDevice* dev = nullptr;
  // No error procedure: no error FIFO or task.
  ASSERT_EQ(CapturePS_Create(&dev, Write, nullptr, reinterpret_cast<std::uintptr_t>(&seen)), noError);
  EXPECT_EQ(dev->errorFifo, 0);
  EXPECT_EQ(dev->errorTaskId.load(), 0u);
  EXPECT_EQ(CapturePS_IncludePES(dev, tsd_, kVideo, 0, 0), noError);
  EXPECT_EQ(CapturePS_IncludePES(dev, tsd_, kAudio, 0, 0), noError);
  EXPECT_EQ(CapturePS_ExcludePES(dev, kAudio), noError);
  EXPECT_EQ(CapturePS_ExcludePES(dev, kAudio), notFoundError);
  EXPECT_EQ(CapturePS_Start(dev), noError);
  // Far more than the ring holds, so the write task wraps around it.
  std::uint8_t videoId = 0;
  Elementary once = FromTransport(input_, kVideo, &videoId);
  int times = static_cast<int>(3 * tp::kCaptureRingSize / once.payload.size()) + 1;
  for (int i = 0; i < times; ++i) {
    // Unpaced input outruns any reader: let the write task drain the ring
    // between runs, as a paced stream would.
    Play("/udma/streams/in.ts");
    // A loaded machine may take its time: the wait ends once the ring is drained.
    for (int t = 0; t < 10000 && DriverFreeBytes(dev) < tp::kCaptureRingSize; ++t) OS_Delay(1);
  }
  EXPECT_EQ(CapturePS_Stop(dev, 0), noError);
  testing::internal::CaptureStdout();
  EXPECT_EQ(CapturePS_Delete(dev), noError);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ExpectAllGone();

  EXPECT_FALSE(seen.badCall);
  EXPECT_GT(seen.data.size(), 2u * tp::kCaptureRingSize);
  auto captured = FromProgramStream(seen.data, false);
  ASSERT_EQ(captured.size(), 1u);
  Bytes expected;
  for (int i = 0; i < times; ++i) expected.insert(expected.end(), once.payload.begin(), once.payload.end());
  EXPECT_EQ(captured[videoId].payload.size(), expected.size());
  EXPECT_TRUE(captured[videoId].payload == expected);
}

TEST_F(PsCapture, AFullRingDropsPacksAndSaysSo) {
  static std::atomic<bool> held{true};
  Seen seen;
  auto slowWrite = [](CapturePSDevice* device, std::uint8_t* address, std::uint32_t length, std::uintptr_t param) {
    while (held) OS_Delay(1);  // a reader that has stalled
    Write(device, address, length, param);
  };
  CapturePSDevice* dev = nullptr;
  ASSERT_EQ(CapturePS_Create(&dev, slowWrite, Error, reinterpret_cast<std::uintptr_t>(&seen)), noError);
  EXPECT_EQ(CapturePS_IncludePES(dev, tsd_, kVideo, 0, 0), noError);
  EXPECT_EQ(CapturePS_Start(dev), noError);
  std::uint8_t videoId = 0;
  Elementary once = FromTransport(input_, kVideo, &videoId);
  Play("/udma/streams/in.ts", static_cast<int>(2 * tp::kCaptureRingSize / once.payload.size()) + 1);
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard<std::mutex> lock(seen.mu);
      if (!seen.errors.empty()) break;
    }
    OS_Delay(1);
  }
  held = false;
  EXPECT_EQ(CapturePS_Stop(dev, 1), noError);
  EXPECT_EQ(CapturePS_Delete(dev), noError);
  ExpectAllGone();
  ASSERT_FALSE(seen.errors.empty());
  // Ring full, and the input's counters starting again with each run.
  EXPECT_NE(std::find(seen.errors.begin(), seen.errors.end(), tp::kCaptureRingFull), seen.errors.end());
  for (std::uint32_t e : seen.errors) EXPECT_TRUE(e == tp::kCaptureRingFull || e == tp::kCaptureContinuity) << e;
  // What was kept is whole packs, never more than the ring held.
  EXPECT_FALSE(seen.badCall);
  EXPECT_LT(seen.data.size(), tp::kCaptureRingSize);
  auto captured = FromProgramStream(seen.data, false);
  ASSERT_EQ(captured.size(), 1u);
  // The first run came through whole, before the ring filled.
  const Bytes& got = captured[videoId].payload;
  ASSERT_GT(got.size(), once.payload.size());
  EXPECT_TRUE(std::equal(once.payload.begin(), once.payload.end(), got.begin()));
}

TEST_F(PsCapture, LostPacketsReachTheErrorProcedure) {
  Seen seen;
  CapturePSDevice* dev = nullptr;
  ASSERT_EQ(CapturePS_Create(&dev, Write, Error, reinterpret_cast<std::uintptr_t>(&seen)), noError);
  EXPECT_EQ(CapturePS_IncludePES(dev, tsd_, 0x44, 0, 0), noError);
  EXPECT_EQ(CapturePS_Start(dev), noError);
  std::uint8_t cc = 0;
  Bytes pes = {0, 0, 1, 0xE0, 0, 0, 0x80, 0x80, 5, 0x21, 0, 1, 0, 1};
  Bytes stream = tsb::PayloadPacket(0x44, &cc, true, pes);
  ++cc;  // one packet lost
  Bytes next = tsb::PayloadPacket(0x44, &cc, false, Bytes(100, 0xAA));
  Bytes garbage = tsb::PayloadPacket(0x44, &cc, true, Bytes(20, 0x55));  // no start code
  Bytes last = tsb::PayloadPacket(0x44, &cc, true, pes);
  for (const Bytes* b : {&next, &garbage, &last}) stream.insert(stream.end(), b->begin(), b->end());
  std::ofstream(root().Host("/udma/streams/lost.ts"), std::ios::binary)
      .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  Play("/udma/streams/lost.ts");
  EXPECT_EQ(CapturePS_Stop(dev, 1), noError);  // drops what was gathered
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard<std::mutex> lock(seen.mu);
      if (seen.errors.size() >= 2) break;
    }
    OS_Delay(1);
  }
  EXPECT_EQ(CapturePS_Delete(dev), noError);
  ExpectAllGone();
  EXPECT_EQ(seen.errors, (std::vector<std::uint32_t>{tp::kCaptureContinuity, tp::kCaptureBadPes}));
  EXPECT_TRUE(seen.data.empty());  // the broken PES went, the last one was dropped by the stop
}

TEST_F(PsCapture, FailedRequestsAndBadArguments) {
  Seen seen;
  CapturePSDevice* dev = reinterpret_cast<CapturePSDevice*>(0x1);
  ASSERT_EQ(halyard::board::InjectFault("/dev/QVTransport", tp::kCaptureCreate, EIO), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(CapturePS_Create(&dev, Write, Error, reinterpret_cast<std::uintptr_t>(&seen)), generalError);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "CapturePS_Create: ioctl failed\n: Input/output error\n");
  EXPECT_EQ(dev, nullptr);
  ExpectAllGone();  // tasks and FIFOs undone

  ASSERT_EQ(CapturePS_Create(&dev, Write, Error, reinterpret_cast<std::uintptr_t>(&seen)), noError);
  struct Case {
    std::uint32_t request;
    std::function<std::uint32_t()> call;
    const char* message;
  };
  const Case cases[] = {
      {tp::kCaptureStart, [&] { return CapturePS_Start(dev); }, "CapturePS_Start: ioctl failed\n: Input/output error\n"},
      {tp::kCaptureStop, [&] { return CapturePS_Stop(dev, 0); }, "CapturePS_Stop: ioctl failed\n: Input/output error\n"},
      {tp::kCaptureIncludePES, [&] { return CapturePS_IncludePES(dev, tsd_, kVideo, 0, 0); },
       "CapturePS_IncludePES: ioctl failed\n: Input/output error\n"},
      {tp::kCaptureUpdatePointers, [&] { return Update_KernelCapturePSDevice_ptrs(dev, 512); },
       "Update_KernelCapturePSDevice_ptrs: ioctl failed\n: Input/output error\n"},
      {tp::kCaptureDelete, [&] { return CapturePS_Delete(dev); },  // the device is kept
       "CapturePS_Delete: ioctl failed\n: Input/output error\n"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(halyard::board::InjectFault("/dev/QVTransport", c.request, EIO), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.call(), generalError) << c.message;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
  }
  // Arguments the driver refuses: an unknown TSD, a PID beyond 13 bits.
  EXPECT_EQ(CapturePS_IncludePES(dev, 0x1234, kVideo, 0, 0), illegalOperationError);
  EXPECT_EQ(CapturePS_IncludePES(dev, tsd_, 0x2000, 0, 0), illegalOperationError);
  EXPECT_EQ(Update_KernelCapturePSDevice_ptrs(dev, 512), noError);
  EXPECT_EQ(dev->freeBytes, tp::kCaptureRingSize);  // never more than the ring
  // Only the devices' own locks.
  testing::internal::CaptureStdout();
  CapturePS_TakeSem(dev->writeLock + 1000, 1);
  CapturePS_GiveSem(0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "CapturePS_TakeSem: ioctl failed\n: Invalid argument\n"
            "CapturePS_GiveSem: ioctl failed\n: Invalid argument\n");
  CapturePS_TakeSem(dev->writeLock, 10);
  CapturePS_GiveSem(dev->writeLock);
  EXPECT_EQ(CapturePS_Delete(dev), noError);
  ExpectAllGone();
}

// Devices made and deleted for days (a recorder's every recording), also
// ones whose creation failed: their tasks leave the task list.
TEST_F(PsCapture, DeletedDevicesLeaveNoTasks) {
  using halyard::testing::TaskListSize;
  Seen seen;
  const int before = TaskListSize();
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    CapturePSDevice* dev = nullptr;
    ASSERT_EQ(CapturePS_Create(&dev, Write, round % 2 == 0 ? Error : nullptr, reinterpret_cast<std::uintptr_t>(&seen)),
              noError);
    // The tasks end before the device goes: none of them asks for it after.
    testing::internal::CaptureStdout();
    EXPECT_EQ(CapturePS_Delete(dev), noError);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(halyard::board::InjectFault("/dev/QVTransport", tp::kCaptureCreate, EIO), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(CapturePS_Create(&dev, Write, Error, reinterpret_cast<std::uintptr_t>(&seen)), generalError);
    testing::internal::GetCapturedStdout();
  }
  int now = TaskListSize();
  for (int i = 0; i < 300 && now != before; ++i, now = TaskListSize()) OS_Delay(1);
  EXPECT_EQ(now, before);
  ExpectAllGone();
}

TEST_F(PsCapture, TsdBitCountAndMemory) {
  EXPECT_EQ(GetTSBitCount(2), 0.0f);  // nothing has passed yet
  std::size_t packets = input_.size() / ts::kPacketSize;
  Play("/udma/streams/in.ts");
  EXPECT_FLOAT_EQ(GetTSBitCount(2), static_cast<float>(packets * 1504 / 1e6));
  EXPECT_EQ(GetTSBitCount(2), 0.0f);
  EXPECT_EQ(GetTSBitCount(7), 0.0f);  // no such TSD
  void* block = xGetTSDMemory(tsd_, 4096, __FILE__, __LINE__);
  ASSERT_NE(block, nullptr);
  FreeTSDMemory(block);
}

TEST(PsCaptureDeath, NullDevicesAreProgrammingErrors) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_LIB_DEATH(CapturePS_Start(nullptr), "ASSERT Failure at capturePS_library line [0-9]+: Device is not created");
  EXPECT_LIB_DEATH(CapturePS_Delete(nullptr), "Device is not created");
  EXPECT_LIB_DEATH(xGetTSDMemory(0, 16, "f", 1), "GetTSDMemory: tsd is NULL");
}

}  // namespace
