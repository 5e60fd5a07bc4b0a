// The tuner module's transport output, wired to the input port of TSD1
// (which the SPI and tuner inputs both take). While the demodulator is
// locked on a frequency the channel map has a channel at, that channel's
// stream file arrives on TSD1, paced by its PCR and going round as a
// broadcast does; tuning away, losing the lock or a changed map ends it.
// Each process that starts TSD1 receives for itself, as it demultiplexes
// for itself; the receiver watches the board every tenth of a second while
// that process's TSD1 runs.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "halyard/board/channel_map.h"
#include "halyard/board/tuner_module.h"
#include "halyard/hostroot.h"
#include "transport_runtime.h"

namespace halyard::board::transport {
namespace {

constexpr int kTunerTsd = 1;
constexpr auto kWatch = std::chrono::milliseconds(100);

// The map is read again only when its file changes.
class MapCache {
 public:
  const channel_map::Map& Get() {
    struct stat st {};
    bool exists = ::stat(BoardFilePath(channel_map::kFileName).c_str(), &st) == 0;
    Key key{exists, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    if (!read_ || !(key == key_)) {
      map_ = channel_map::Read();
      key_ = key;
      read_ = true;
    }
    return map_;
  }

 private:
  struct Key {
    bool exists;
    ino_t ino;
    off_t size;
    time_t sec;
    long nsec;
    bool operator==(const Key&) const = default;
  };
  bool read_ = false;
  Key key_{};
  channel_map::Map map_;
};

bool TsdRunning(Runtime& rt) {
  std::lock_guard<std::mutex> lock(rt.mu);
  return rt.tsds[kTunerTsd].started;
}

// The stream on air where the module is locked now, "" for none.
std::string OnAir(MapCache& maps) {
  tuner_module::Reception r;
  if (!tuner_module::ReadReception(&r) || !r.locked) return "";
  const channel_map::Entry* e = channel_map::Find(maps.Get(), r.frequency_hz);
  return e != nullptr ? e->stream : "";
}

[[noreturn]] void Receive(ts::DiskStreamer* streamer) {
  Runtime& rt = Runtime::Get();
  MapCache maps;
  std::string playing;  // the stream the streamer was started on, "" for none
  for (;;) {
    std::string want = TsdRunning(rt) ? OnAir(maps) : "";
    if (want != playing) {
      streamer->Cancel();
      playing = want;
      // A stream that cannot be opened is not tried again until the
      // reception or the map changes.
      if (!want.empty()) {
        {
          std::lock_guard<std::mutex> lock(rt.mu);
          rt.NewSource(kTunerTsd);
          rt.tsds[kTunerTsd].source = want;
        }
        streamer->Start(HostPath(want), want, true,
                        [&rt](const std::uint8_t* p, std::size_t n) { rt.Feed(kTunerTsd, p, n); }, true);
      }
    }
    std::this_thread::sleep_for(kWatch);
  }
}

}  // namespace

void StartTunerInput() {
  static std::mutex mu;
  static pid_t receiving = 0;  // the process whose receiver runs (a fork has none)
  std::lock_guard<std::mutex> lock(mu);
  if (receiving == ::getpid()) return;
  receiving = ::getpid();
  // Both live as long as the process, like the rest of the activity.
  std::thread(Receive, new ts::DiskStreamer).detach();
}

}  // namespace halyard::board::transport
