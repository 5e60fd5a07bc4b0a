#include "halyard/ts/disk_streamer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "halyard/ts/pcr_pacer.h"
#include "halyard/ts/ts_packet.h"

namespace halyard::ts {
namespace {

constexpr std::size_t kBatch = 64;  // packets read and handed over at once

// The PCR of a packet, if its adaptation field carries one.
bool PacketPcr(const std::uint8_t* p, std::uint64_t* pcr) {
  if ((p[3] & 0x20) == 0 || p[4] < 7 || (p[5] & 0x10) == 0) return false;
  PacketHeader h;
  if (ParsePacket(p, &h) != PacketStatus::kOk || !h.hasPcr) return false;
  *pcr = h.pcr;
  return true;
}

}  // namespace

DiskStreamer::~DiskStreamer() { Stop(); }

void DiskStreamer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    cancel_ = true;
    hold_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mu_);
  cancel_ = false;
  status_.active = false;
  status_.paused = false;
}

int DiskStreamer::Start(const std::string& hostPath, const std::string& name, bool paced,
                        Sink sink, bool loop) {
  Stop();
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return err != 0 ? err : EINVAL;
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    std::uint32_t runs = status_.runs + 1;
    status_ = StreamerStatus{};
    status_.name = name;
    status_.active = true;
    status_.paced = paced;
    status_.totalPackets = static_cast<std::uint64_t>(st.st_size) / kPacketSize;
    status_.runs = runs;
    seekPending_ = false;
  }
  thread_ = std::thread(&DiskStreamer::Run, this, fd, paced, loop, std::move(sink));
  return 0;
}

void DiskStreamer::Cancel() { Stop(); }

void DiskStreamer::HoldSending(std::unique_lock<std::mutex>& lock) {
  hold_ = true;
  // The streamer's own thread (a consumer calling from its sink) is not
  // inside a send once it returns, and would wait for itself.
  if (!sending_ || std::this_thread::get_id() == worker_) return;
  const std::uint64_t round = sendRounds_;
  cv_.wait(lock, [&] { return sendRounds_ != round; });
}

void DiskStreamer::Pause() {
  std::unique_lock<std::mutex> lock(mu_);
  if (!status_.active) return;
  status_.paused = true;
  HoldSending(lock);
}

void DiskStreamer::Resume() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    status_.paused = false;
  }
  cv_.notify_all();
}

void DiskStreamer::Seek(std::uint64_t packet) {
  {
    std::unique_lock<std::mutex> lock(mu_);
    if (!status_.active) return;
    seekPending_ = true;
    seekTo_ = packet;
    HoldSending(lock);
    // Unless the thread has taken the seek already and sent on from there.
    if (seekPending_) status_.position = packet;
  }
  cv_.notify_all();
}

StreamerStatus DiskStreamer::Status() {
  std::lock_guard<std::mutex> lock(mu_);
  return status_;
}

bool DiskStreamer::WaitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, timeout, [this] { return !status_.active; });
}

void DiskStreamer::Run(int fd, bool paced, bool loop, Sink sink) {
  std::vector<std::uint8_t> buf(kBatch * kPacketSize * 2);
  std::size_t have = 0;        // bytes in buf
  std::uint64_t fileOff = 0;   // file offset of buf[0]
  bool eof = false;
  bool inSync = true;
  PcrPacer pacer;
  int pcrPid = -1;
  std::uint64_t roundSent = 0;  // packets sent since the file's start
  bool roundPcr = false;        // a PCR paced this round

  std::unique_lock<std::mutex> lock(mu_);
  worker_ = std::this_thread::get_id();
  while (!cancel_) {
    // A seek while paused moves the position and stays paused.
    if (seekPending_) {
      seekPending_ = false;
      fileOff = seekTo_ * kPacketSize;
      status_.position = seekTo_;
      if (::lseek(fd, static_cast<off_t>(fileOff), SEEK_SET) < 0) break;
      have = 0;
      eof = false;
      pacer.Reset();
    }
    if (status_.paused) {
      cv_.wait(lock, [this] { return cancel_ || !status_.paused || seekPending_; });
      pacer.Reset();
      continue;
    }
    hold_ = false;
    sending_ = true;
    lock.unlock();

    // Fill the buffer up to one batch ahead.
    while (!eof && have < kBatch * kPacketSize) {
      ssize_t n = ::read(fd, buf.data() + have, buf.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        eof = true;
        break;
      }
      have += static_cast<std::size_t>(n);
    }

    // Cut whole packets out of it, searching for the sync byte where needed.
    // Packets go to the sink until a pause, seek or cancel holds them; the
    // held ones stay in the buffer and the position names the first.
    std::size_t off = 0;
    std::size_t start = 0;
    std::uint64_t resyncs = 0;
    std::uint64_t sent = 0;
    auto flush = [&](std::size_t from, std::size_t to) {
      if (to == from) return true;
      if (hold_) return false;
      sink(buf.data() + from, (to - from) / kPacketSize);
      sent += (to - from) / kPacketSize;
      return true;
    };
    bool waitNeeded = false;
    bool held = false;
    PcrPacer::Clock::time_point due{};
    while (have - off >= kPacketSize) {
      if (buf[off] != kSyncByte) {
        if (!flush(start, off)) {
          held = true;
          off = start;
          break;
        }
        if (inSync) ++resyncs;
        inSync = false;
        ++off;
        start = off;
        continue;
      }
      inSync = true;
      std::uint64_t pcr = 0;
      if (paced && PacketPcr(buf.data() + off, &pcr)) {
        int pid = PacketPid(buf.data() + off);
        if (pcrPid < 0) pcrPid = pid;
        if (pid == pcrPid) {
          roundPcr = true;
          auto now = PcrPacer::Clock::now();
          due = pacer.Due(pcr, now);
          if (due > now) {
            waitNeeded = true;
            break;  // send what came before, wait, then this packet
          }
        }
      }
      off += kPacketSize;
    }
    if (!held && !flush(start, off)) off = start;

    lock.lock();
    sending_ = false;
    ++sendRounds_;
    if (hold_) cv_.notify_all();  // a pause or seek waits for this
    roundSent += sent;
    status_.syncLosses += resyncs;
    status_.packetsSent += sent;
    fileOff += off;
    status_.position = fileOff / kPacketSize;
    std::copy(buf.begin() + static_cast<std::ptrdiff_t>(off), buf.begin() + static_cast<std::ptrdiff_t>(have),
              buf.begin());
    have -= off;
    if (waitNeeded) {
      cv_.wait_until(lock, due, [this] { return cancel_ || status_.paused || seekPending_; });
      // The due packet is now first in the buffer; it is sent next round
      // (the pacer gives it "now" on the second look).
      continue;
    }
    if (eof && have < kPacketSize) {
      if (!loop || roundSent == 0) break;  // an empty file has nothing to go round
      // A pause holds the round where it ended, and the wait begins again
      // on the resume.
      if (paced && !roundPcr && cv_.wait_for(lock, std::chrono::seconds(1), [this] {
            return cancel_ || seekPending_ || status_.paused;
          }))
        continue;
      if (::lseek(fd, 0, SEEK_SET) < 0) break;
      fileOff = 0;
      status_.position = 0;
      have = 0;
      eof = false;
      pacer.Reset();
      roundSent = 0;
      roundPcr = false;
      ++status_.loops;
    }
  }
  status_.active = false;
  status_.paused = false;
  sending_ = false;
  ++sendRounds_;
  worker_ = {};
  lock.unlock();
  cv_.notify_all();
  ::close(fd);
}

}  // namespace halyard::ts
