// Feeds a transport stream file into a sink, packet by packet, either paced
// by the stream's PCR (real time) or as fast as the sink takes it. Runs in
// its own thread; pause, resume, seek and cancel may come from any thread.
// The end of the file ends the streaming (active goes to false), or, when
// looping, starts it over from the first packet; a paced file that showed
// no PCR in a whole round waits a second before the next.
//
// Pause and Seek return once the streamer's thread is outside a call of
// the sink: no packet of the old position follows, and the status they
// leave is final. Called from the sink itself they return at once, and no
// further call of the sink follows.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace halyard::ts {

struct StreamerStatus {
  std::string name;              // the name the stream was started with
  bool active = false;
  bool paused = false;
  bool paced = false;
  std::uint64_t position = 0;    // next packet to send, counted from the file's start
  std::uint64_t totalPackets = 0;
  std::uint64_t packetsSent = 0;
  std::uint64_t syncLosses = 0;  // times the reader had to search for 0x47
  std::uint32_t runs = 0;        // streams started so far (tells a new one from an old one)
  std::uint32_t loops = 0;       // rounds completed by a looping stream
};

class DiskStreamer {
 public:
  // Called in the streamer's thread with whole 188-byte packets.
  using Sink = std::function<void(const std::uint8_t* packets, std::size_t count)>;

  DiskStreamer() = default;
  DiskStreamer(const DiskStreamer&) = delete;
  DiskStreamer& operator=(const DiskStreamer&) = delete;
  ~DiskStreamer();

  // Starts streaming `hostPath` (ending a stream that still runs). Returns 0
  // or the errno of the failed open.
  int Start(const std::string& hostPath, const std::string& name, bool paced, Sink sink, bool loop = false);
  void Cancel();
  void Pause();
  void Resume();
  // Moves to packet `packet` of the file; past the end ends the stream.
  void Seek(std::uint64_t packet);
  StreamerStatus Status();
  // Waits until no stream is active; false on timeout.
  bool WaitIdle(std::chrono::milliseconds timeout);

 private:
  void Run(int fd, bool paced, bool loop, Sink sink);
  void Stop();
  // Stops the sending between two calls of the sink and waits for the one
  // in progress; mu_ held.
  void HoldSending(std::unique_lock<std::mutex>& lock);

  std::mutex mu_;
  std::condition_variable cv_;
  std::thread thread_;
  StreamerStatus status_;
  bool cancel_ = false;
  bool seekPending_ = false;
  std::uint64_t seekTo_ = 0;
  bool sending_ = false;            // the thread is between reading and handing packets over
  std::uint64_t sendRounds_ = 0;    // sends ended so far
  std::atomic<bool> hold_{false};   // a pause, seek or cancel: no further call of the sink
  std::thread::id worker_;
};

}  // namespace halyard::ts
