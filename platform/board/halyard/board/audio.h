// The audio driver behind "/dev/QVAudio": its seven requests and argument
// blocks, the sub-request codes and parameter record of request 6, the
// callback contexts the driver reads its FIFO ids from, and the FIFO
// messages. Shared with libqvapi, like a kernel's user-space header; the
// board-side calls at the end are for tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "halyard/board/types.h"

// Sub-request codes of request 6 (the first word of its parameter record).
enum QVA_IOCTL_CODE : std::uint32_t {
  QVA_IOCTL_play = 1,
  QVA_IOCTL_pause = 2,
  QVA_IOCTL_reopen = 3,
  QVA_IOCTL_stop = 4,
  QVA_IOCTL_mute_on = 5,
  QVA_IOCTL_mute_off = 6,
  QVA_IOCTL_mute_state = 7,
  QVA_IOCTL_volume = 8,
  QVA_IOCTL_get_info = 10,
  QVA_IOCTL_setup_tsd = 11,
  QVA_IOCTL_setup_ac3 = 12,
  QVA_IOCTL_setup_mpeg = 13,
  QVA_IOCTL_setup_aac = 14,
  QVA_IOCTL_set_ports_params = 15,
  QVA_IOCTL_setup_prologic = 16,
  QVA_IOCTL_setup_vspeakers = 18,
  QVA_IOCTL_set_pts_delay = 19,
  QVA_IOCTL_set_speaker_delay = 20,
  QVA_IOCTL_setup_directPES = 21,
  QVA_IOCTL_set_capture_input = 22,
  QVA_IOCTL_get_ports_params = 23,
  QVA_IOCTL_load_Internal = 24,
  QVA_IOCTL_close_tsd = 26,
  QVA_IOCTL_set_get_infoproc = 27,
  QVA_IOCTL_resume_output = 28,
  QVA_IOCTL_hold_output = 29,
  QVA_IOCTL_set_eventNotifier = 30,
  QVA_IOCTL_generate_tone = 31,
  QVA_IOCTL_setup_bass_redir = 32,
  QVA_IOCTL_set_iec_ports_params = 34,
  QVA_IOCTL_get_iec_ports_params = 35,
  QVA_IOCTL_switch_tsd_param = 36,
  QVA_IOCTL_set_av_sync_drift_window = 37,
  QVA_IOCTL_setup_dts = 38,
  QVA_IOCTL_soft_mute = 39,
  QVA_IOCTL_output_clk_src_mode = 40,
};

enum AUDIO_Event : std::uint32_t {
  AUDIO_EventFirstFrameAcquired = 1,
  AUDIO_EventSyncLost = 2,
  AUDIO_EventSyncDrift = 3,
  AUDIO_EventSyncGain = 4,
};

// Stream information, filled by the driver (sub-request 10) and carried by
// the get-info message. No address fields: 60 bytes on every host.
struct AUDIOAACInfoParam {
  std::uint32_t Size;
  std::uint8_t MatrixMixDownPresent;
  std::uint8_t PseudoSurroundEnable;
  std::uint8_t pad[2];
  std::uint32_t MatrixMixValue;
};
struct AUDIOInfoParam {
  std::uint32_t Size;
  std::uint32_t audioInput;  // AudioInput
  std::uint32_t audioType;   // AudioType
  std::uint32_t programID;
  std::uint32_t streamID;
  std::int32_t samplingRate;
  std::int32_t sampleWidth;
  std::int32_t totalChannels;
  std::int32_t frontChannels;
  std::int32_t backChannels;
  std::int32_t subChannel;
  std::uint8_t dualMono;
  std::uint8_t is_data;
  std::uint8_t pad[2];
  union {
    AUDIOAACInfoParam aacInfo;
  } StreamSpecific;
};
static_assert(sizeof(AUDIOAACInfoParam) == 12);
static_assert(sizeof(AUDIOInfoParam) == 60);
static_assert(offsetof(AUDIOInfoParam, dualMono) == 44);
static_assert(offsetof(AUDIOInfoParam, StreamSpecific) == 48);

namespace halyard::board::audio {

inline constexpr const char* kNode = "/dev/QVAudio";
inline constexpr const char* kDriverName = "audio";

// Group 0: (0 << 16) + index.
enum Request : std::uint32_t {
  kSetup = 0,
  kShutDown = 1,
  kOpenStreams = 2,
  kOpen = 3,
  kClose = 4,
  kPlayState = 5,
  kIoctl = 6,
};

struct ResultBlock {  // requests 0 and 1
  std::uint32_t result;
};
struct CountsBlock {  // request 2
  std::uint32_t count[3];
};
struct OpenBlock {  // request 3
  std::uint32_t stream;  // out
  std::uint32_t kind;    // 0
  std::uint32_t input;   // AudioInput
  Addr ports;            // the caller's AUDIOPortsParam, or 0
  std::uint32_t result;
};
struct CloseBlock {  // request 4
  std::uint32_t stream;
  std::uint32_t result;
};
struct PlayStateBlock {  // request 5
  std::uint32_t stream;
  std::uint32_t state;  // out: 0 stopped, 2 playing
  std::uint32_t result;
};
struct IoctlBlock {  // request 6
  std::uint32_t stream;
  Addr param;  // the sub-request's parameter record
  std::uint32_t result;
};

inline constexpr std::uint32_t kStopped = 0;
inline constexpr std::uint32_t kPaused = 1;
inline constexpr std::uint32_t kPlaying = 2;

// The parameter record of request 6. Word 0 is the code; the record copies
// and addresses follow word for word. Every word is pointer-sized on the
// host, so an address fits in any of them: a record's 32-bit word at byte
// offset B sits (zero-extended) in word B / 4 + 1, an address field of it
// whole in that word.
inline constexpr std::size_t kParamWords = 19;  // the code and a tone record
struct IoctlParam {
  Addr word[kParamWords];
};

// Positions in the parameter record that the registrations use.
inline constexpr std::size_t kInfoProcWord = 1;      // 27: proc
inline constexpr std::size_t kInfoUserWord = 2;      // 27: user parameter
inline constexpr std::size_t kNotifierWord = 1;      // 30: notifier
inline constexpr std::size_t kNotifierUserWord = 2;  // 30: user parameter
inline constexpr std::size_t kEventMaskWord = 3;     // 30: event mask
inline constexpr std::size_t kPesAcquisitionWord = 3;  // 21: acquisitionProc (offset 8)
inline constexpr std::size_t kPesStcWord = 4;          // 21: stcProc (offset 12)
inline constexpr std::size_t kPesUserWord = 6;         // 21: userParam (offset 20)
inline constexpr std::size_t kAdditionalClipWord = 6;      // 24: audioClip (offset 20)
inline constexpr std::size_t kAdditionalCallbackWord = 9;  // 24: fCallback (offset 32)
inline constexpr std::size_t kAdditionalUserWord = 10;     // 24: userParam (offset 36)

// The FIFO ids a registration hands the driver: the user task reads the
// first and answers on the second. Contexts 27, 30 and 24 begin with it;
// the direct-PES context holds it at word 3.
struct FifoPair {
  std::int32_t read;
  std::int32_t write;
};

struct GetInfoContext {
  FifoPair fifo;
  Addr proc;  // GetInfoProc
  Addr user;
};
struct EventContext {
  FifoPair fifo;
  Addr notifier;  // AudioEventNotifier
  Addr user;
  std::uint32_t mask;
};
struct AdditionalContext {
  FifoPair fifo;
  std::uint32_t stream;
  Addr callback;  // AdditionalAudioCallback
  Addr user;
};
struct DirectPesContext {
  Addr acquisition;  // DirectSAcquisitionProc
  Addr stc;          // DirectSSTCProc
  Addr user;
  FifoPair fifo;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(OpenBlock) == 20 && offsetof(OpenBlock, result) == 16);
static_assert(sizeof(IoctlBlock) == 12);
static_assert(sizeof(GetInfoContext) == 16 && sizeof(EventContext) == 20);
static_assert(sizeof(AdditionalContext) == 20 && offsetof(DirectPesContext, fifo) == 12);
#endif

// FIFO messages (driver to task), read whole by one read of their size.
inline constexpr std::uint32_t kEndOfService = 1;  // kind word of 27, 30, 24

struct InfoMessage {  // 64 bytes
  AUDIOInfoParam info;
  std::uint32_t kind;
};
struct EventMessage {  // 8 bytes
  std::uint32_t event;  // AUDIO_Event
  std::uint32_t kind;
};
struct AdditionalMessage {  // 8 bytes
  std::uint32_t argument;
  std::uint32_t kind;
};
static_assert(sizeof(InfoMessage) == 64 && sizeof(EventMessage) == 8 &&
              sizeof(AdditionalMessage) == 8);

// Direct-PES request and reply: 60 bytes, the same positions both ways.
enum DirectPesKind : std::uint32_t { kPesStc = 0, kPesAcquire = 1, kPesEnd = 2 };
inline constexpr std::uint32_t kPesNoData = 4;  // flags: the acquisition returns no data
struct DirectPesMessage {
  std::uint32_t id;             // 0
  std::uint32_t kind;           // 4
  std::uint32_t stc_argument;   // 8
  std::uint32_t stc_out1;       // 12 (reply)
  std::uint32_t stc_out2;       // 16 (reply)
  std::uint32_t buffer;         // 20: device-memory space
  std::uint32_t buffer_size;    // 24
  std::uint32_t returned_size;  // 28 (reply)
  std::uint32_t flags;          // 32
  std::int32_t optional;        // 36: -1 when absent
  std::uint8_t may_fill_output; // 40
  std::uint8_t pad[3];
  std::uint32_t optional_output;  // 44 (reply)
  std::uint32_t reserved[2];
  std::uint32_t result;  // 56 (reply)
};
static_assert(sizeof(DirectPesMessage) == 60 && offsetof(DirectPesMessage, optional_output) == 44 &&
              offsetof(DirectPesMessage, result) == 56);

// --- Board side (tests) ---------------------------------------------------

enum class Service { kGetInfo, kEvent, kAdditional, kDirectPes };

// What the driver knows of one stream.
struct StreamView {
  bool open;
  std::uint32_t input;
  std::uint32_t play_state;
  std::uint32_t mute;
  bool held;  // between hold_output and resume_output
  std::uint32_t ioctls;          // requests 6 served
  std::uint32_t last_code;       // code of the last one
  Addr last_param[kParamWords];  // its parameter record as received
  FifoPair fifo[4];              // registrations by Service; 0 when none
  std::uint32_t event_mask;
};
// False when the board is not loaded or the stream is unknown.
bool ViewStream(std::uint32_t stream, StreamView* out);

// Requests 0..6 served since load, by number.
std::uint32_t RequestCount(std::uint32_t request);

// Sends `message` (length bytes) to the stream's registered service and
// waits at most timeout_ms for its answer (answer_length bytes). Returns
// the answer's length, or -1 with errno: ENOENT (no such registration),
// ETIMEDOUT, or the FIFO's error. An end-of-service message also ends the
// registration in the driver.
int Exchange(std::uint32_t stream, Service service, const void* message, std::size_t length,
             void* answer, std::size_t answer_length, int timeout_ms);

// The three one-word protocols: the callback's answer, or -1 as Exchange.
std::int64_t RaiseInfo(std::uint32_t stream, const AUDIOInfoParam& info, std::uint32_t kind,
                       int timeout_ms);
std::int64_t RaiseEvent(std::uint32_t stream, std::uint32_t event, std::uint32_t kind,
                        int timeout_ms);
std::int64_t RaiseAdditional(std::uint32_t stream, std::uint32_t argument, std::uint32_t kind,
                             int timeout_ms);

}  // namespace halyard::board::audio
