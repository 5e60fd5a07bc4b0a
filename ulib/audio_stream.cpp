// The AUDIO_ family, first half: opening and closing streams, playback,
// mute, volume, information, callbacks and the TSD set-up. The decoder and
// output set-ups are in audio_setups.cpp.
#include <cstdarg>
#include <cstdio>

#include "audio_stream_internal.h"

using halyard::board::audio::kPlaying;

namespace qvaudio {

// Record word i goes to param word i + 1, because word[0] is kept for the code. Copying stops at
// the end of the parameter block, so words beyond it are dropped, as are trailing bytes that do
// not fill a word. Records holding host pointers should not come this way, as a 64-bit address
// would be split.
void LayWords(QVA_IOCTL_PARAM& param, const void* record, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(record);
  for (std::size_t i = 0; i < size / 4 && i + 1 < halyard::board::audio::kParamWords; ++i) {
    std::uint32_t w;
    // Copying through memcpy reads the record without depending on its alignment or field types.
    std::memcpy(&w, bytes + 4 * i, sizeof w);
    param.word[i + 1] = w;
  }
}

// The commands built in this family reach the driver through this one call, which makes it the
// place to watch the traffic.
ErrCode SendParam(HAStream stream, QVA_IOCTL_PARAM& param) {
  return static_cast<ErrCode>(QVA_Ioctl(stream, &param));
}

// Arguments start at word[1] in list order, and words not given stay zero. The count is not
// checked against kParamWords, so a caller adding arguments must keep the list within the block.
ErrCode Send(HAStream stream, QVA_IOCTL_CODE code, std::initializer_list<std::uintptr_t> args) {
  QVA_IOCTL_PARAM p{};
  p.word[0] = code;
  std::size_t i = 1;
  for (std::uintptr_t a : args) p.word[i++] = a;
  return SendParam(stream, p);
}

// The driver receives the record's words and not its address, so the caller may reuse the record
// after the call.
ErrCode SendCopy(HAStream stream, QVA_IOCTL_CODE code, const void* record, std::size_t size) {
  QVA_IOCTL_PARAM p{};
  p.word[0] = code;
  LayWords(p, record, size);
  return SendParam(stream, p);
}

namespace {
// The debug bit is tested before any formatting, so a disabled message costs little. Text is cut
// at 199 characters plus the terminator, and is then printed through %s so that percent signs in
// it are not read as formats again.
void Report(std::uint32_t bit, const char* tag, int line, const char* format, va_list args) {
  if ((AudioDebugLevel & bit) == 0) return;
  char text[200];
  std::vsnprintf(text, sizeof text, format, args);
  QVA_DbgPrint("%s: %d ::%s", tag, line, text);
}
}  // namespace

// The line argument is a fixed number chosen at the call, not the position of the call in the
// source, so it identifies a message even when code moves.
void Warning(int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Report(kDebugWarnings, "Warning", line, format, args);
  va_end(args);
}

void Error(int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Report(kDebugErrors, "ERROR", line, format, args);
  va_end(args);
}

// Works on raw memory, so the output shows offsets instead of field names, and padding bytes
// appear as well. MPEGParam gives three lines, at +0, +4 and +8.
void DumpRecord(const char* name, const void* record, std::size_t size) {
  if ((AudioDebugLevel & kDebugFields) == 0) return;
  const auto* bytes = static_cast<const std::uint8_t*>(record);
  for (std::size_t off = 0; off + 4 <= size; off += 4) {
    std::uint32_t w;
    std::memcpy(&w, bytes + off, sizeof w);
    QVA_DbgPrint("%s +%zu: 0x%08X\n", name, off, w);
  }
}

}  // namespace qvaudio

using namespace qvaudio;

namespace {

// Capture routing of a routing word: left ports in bits 4..6, right in 0..2.
struct Capture {
  // Port bits use the AUDIOInputPorts values: 0x20 is port 1 on the left and nothing on the right,
  // while 0x11 is port 0 on both sides.
  std::uint32_t pcm;
  // Same bit layout as pcm. In the table below exactly one of the two words is nonzero per input.
  std::uint32_t compressed;
};
struct CaptureRoute {
  AudioInput input;
  Capture route;
};
// Fixed routes for AUDIO_OpenStream. An input that is not listed, such as AudioInput_TRANSPORT, is
// opened without any capture command.
constexpr CaptureRoute kCaptureRoutes[] = {
    {AudioInput_AV1, {0x11, 0}},    {AudioInput_AV2, {0x20, 0}},
    {AudioInput_AV3, {0x02, 0}},    {AudioInput_IECPCM, {0x44, 0}},
    {AudioInput_IEC1, {0, 0x44}},
};

// The order of the words is part of the command: PCM routing, compressed routing, format, then
// edge.
ErrCode SendCapture(HAStream stream, Capture c, std::uint32_t format, std::uint32_t edge) {
  return Send(stream, QVA_IOCTL_set_capture_input, {c.pcm, c.compressed, format, edge});
}

// Null ports are allowed when opening and are handed to QVA_Open as they are; the size is checked
// just when there is a record.
void CheckPorts(const AUDIOPortsParam* ports, int line) {
  if (ports != nullptr)
    CheckSize(ports->Size, sizeof(AUDIOPortsParam), line, "Invalid size of AUDIOPortsParam structure\n");
}

// Open operations: the exit line shows the new handle too.
template <typename Body>
ErrCode TracedOpen(const char* name, HAStream* stream, Body body) {
  QVTRACE_IN(TRACE_AUDIO, TRACE_P1, "%s(0x%08X)", name, Low32(stream));
  if ((AudioDebugLevel & kDebugEntry) != 0) QVA_DbgPrint("%s: stream 0x%08X\n", name, Low32(stream));
  // The handle is printed after the body has run, so the exit line shows what the open stored.
  // After an early refusal it shows whatever the caller had there.
  ErrCode result = body();
  QVTRACE_OUT(TRACE_AUDIO, TRACE_P1, name, "%u handle 0x%08X", static_cast<unsigned>(result),
              stream != nullptr ? Low32(*stream) : 0u);
  return result;
}

}  // namespace

extern "C" {

// An error can come from the capture command after the handle has been stored, so the caller still
// has to close a stream that it received.
ErrCode AUDIO_OpenStream(HAStream* stream, AudioInput input, const AUDIOPortsParam* ports) {
  return TracedOpen("AUDIO_OpenStream", stream, [&]() -> ErrCode {
    CheckPorts(ports, 60);
    ErrCode result = static_cast<ErrCode>(QVA_Open(stream, 0, input, ports));
    // Both tests are needed before routing, because the capture command is sent on the new handle.
    if (!QVSucceeded(result) || *stream == nullptr) return result;
    for (const CaptureRoute& r : kCaptureRoutes)
      if (r.input == input)
        return SendCapture(*stream, r.route, AUDIOCapLeftJustified, AUDIOCapRisingEdge);
    return result;
  });
}

// Opens on AudioInput_AV1 in every case; the record, not the input number, decides which ports,
// format and edge are captured.
ErrCode AUDIO_OpenAnalogStream(HAStream* stream, const ANALOGAudioParam* analog,
                               const AUDIOPortsParam* ports) {
  return TracedOpen("AUDIO_OpenAnalogStream", stream, [&]() -> ErrCode {
    if (analog == nullptr) {
      Error(139, "Analog Input param is NULL\n");
      return illegalOperationError;
    }
    CheckPorts(ports, 145);
    CheckSize(analog->Size, sizeof(ANALOGAudioParam), 155, "Invalid size of ANALOGAudioParam structure\n");
    std::uint32_t result = noError;
    std::uint32_t open = QVA_Open(stream, 0, AudioInput_AV1, ports);
    PropagateError(open, &result);
    if (!QVSucceeded(open)) return static_cast<ErrCode>(result);
    // Each selected channel gets the full port mask. Ports 3 with the left channel alone gives
    // 0x30, and with both channels 0x33.
    Capture c{0, 0};
    if (analog->Channels & AUDIOCapLeftChannel) c.pcm |= analog->Ports << 4;
    if (analog->Channels & AUDIOCapRightChannel) c.pcm |= analog->Ports;
    PropagateError(SendCapture(*stream, c, analog->Format, analog->Edge), &result);
    return static_cast<ErrCode>(result);
  });
}

// Traces appear under the name AUDIO_OpenCompressedStream, which is the one to search for in a
// log.
ErrCode AUDIO_OpenIEC61937Stream(HAStream* stream, const IEC61937InputParam* input,
                                 const AUDIOPortsParam* ports) {
  return TracedOpen("AUDIO_OpenCompressedStream", stream, [&]() -> ErrCode {
    if (input == nullptr) {
      Error(193, "Compressed Input param is NULL\n");
      return illegalOperationError;
    }
    CheckPorts(ports, 199);
    CheckSize(input->Size, sizeof(IEC61937InputParam), 209,
              "Invalid size of IEC61937InputParam structure\n");
    std::uint32_t result = noError;
    std::uint32_t open = QVA_Open(stream, 0, AudioInput_IEC1, ports);
    PropagateError(open, &result);
    if (!QVSucceeded(open)) return static_cast<ErrCode>(result);
    // There is no channel choice, so the mask goes to both sides: Ports 4 gives 0x44, the route
    // the table holds for AudioInput_IEC1.
    Capture c{0, (input->Ports << 4) | input->Ports};
    PropagateError(SendCapture(*stream, c, input->Format, input->Edge), &result);
    return static_cast<ErrCode>(result);
  });
}

// A null handle on the operations below is answered with
// illegalOperationError rather than followed.
ErrCode AUDIO_CloseStream(HAStream stream) {
  return Traced("AUDIO_CloseStream", stream, kDebugEntry, [&]() -> ErrCode {
    if (stream == nullptr) return illegalOperationError;
    // The stream is stopped first unless it is already stopped (0) or its state cannot be read
    // (-1). The close goes ahead whatever the stop returns.
    std::int32_t state = AUDIO_getPlayState(stream);
    if (state != -1 && state != 0) AUDIO_stop(stream);
    return static_cast<ErrCode>(QVA_Close(stream));
  });
}

namespace {
// No play state is kept here; the driver holds it, and AUDIO_getPlayState asks for it afresh.
ErrCode Playback(const char* name, HAStream stream, QVA_IOCTL_CODE code) {
  return Traced(name, stream, kDebugEntry, [&]() -> ErrCode {
    if (stream == nullptr) return illegalOperationError;
    return Send(stream, code);
  });
}
}  // namespace

ErrCode AUDIO_play(HAStream stream) { return Playback("AUDIO_play", stream, QVA_IOCTL_play); }
ErrCode AUDIO_pause(HAStream stream) { return Playback("AUDIO_pause", stream, QVA_IOCTL_pause); }
ErrCode AUDIO_stop(HAStream stream) { return Playback("AUDIO_stop", stream, QVA_IOCTL_stop); }

// Any code other than noError gives -1, so the caller cannot tell a null handle from a failed
// query.
std::int32_t AUDIO_getPlayState(HAStream stream) {
  if (stream == nullptr) return -1;
  std::uint32_t state = 0;
  if (QVA_GetPlayState(stream, &state) != noError) return -1;
  return static_cast<std::int32_t>(state);
}

// On and off return noError whatever the driver answers; the state query passes the driver's
// result on.
ErrCode AUDIO_mute(HAStream stream, AUDIOMuteParam* mute) {
  return Traced("AUDIO_mute", stream, kDebugEntry, [&]() -> ErrCode {
    if (stream == nullptr || mute == nullptr) return illegalOperationError;
    CheckSize(mute->Size, sizeof(AUDIOMuteParam), 22, "Invalid size of AUDIOMuteParam structure\n");
    DumpRecord("AUDIOMuteParam", mute, sizeof *mute);
    switch (mute->mute) {
      case MuteOn:
        Send(stream, QVA_IOCTL_mute_on);
        return noError;
      case MuteOff:
        Send(stream, QVA_IOCTL_mute_off);
        return noError;
      case MuteState:
        // The driver gets the address of this one field and not of the record.
        return Send(stream, QVA_IOCTL_mute_state, {reinterpret_cast<std::uintptr_t>(&mute->muteValue)});
    }
    // Nothing is returned after this line, so the function relies on AssertPrint not coming back.
    AssertPrint(kModule, 38, "Invalid MUTE option");
  });
}

// One command serves every VolumeCtrl value. The record goes by address, which lets a query place
// its answer in it.
ErrCode AUDIO_volume(HAStream stream, AUDIOVolumeParam* volume) {
  return Traced("AUDIO_volume", stream, kDebugEntry, [&]() -> ErrCode {
    if (stream == nullptr || volume == nullptr) return illegalOperationError;
    CheckSize(volume->Size, sizeof(AUDIOVolumeParam), 436,
              "Invalid size of AUDIOVolumeParam structure\n");
    DumpRecord("AUDIOVolumeParam", volume, sizeof *volume);
    return Send(stream, QVA_IOCTL_volume, {reinterpret_cast<std::uintptr_t>(volume)});
  });
}

ErrCode AUDIO_getInfo(HAStream stream, AUDIOInfoParam* info) {
  return Traced("AUDIO_getInfo", stream, kDebugEntry, [&]() -> ErrCode {
    if (stream == nullptr || info == nullptr) return illegalOperationError;
    CheckSize(info->Size, sizeof(AUDIOInfoParam), 393, "Invalid size of AUDIOInfoParam structure\n");
    ErrCode r = Send(stream, QVA_IOCTL_get_info, {reinterpret_cast<std::uintptr_t>(info)});
    // Dumped after the call, because the fields of interest are results. This happens on failure
    // too.
    DumpRecord("AUDIOInfoParam", info, sizeof *info);
    return r;
  });
}

// A null proc is refused, so this operation cannot be used to remove an installed one.
ErrCode AUDIO_setGetInfoProc(HAStream stream, GetInfoProc proc, std::uintptr_t userParam) {
  return Traced("AUDIO_setGetInfoProc", stream, kDebugEntry, [&]() -> ErrCode {
    if (stream == nullptr || proc == nullptr) return illegalOperationError;
    return Send(stream, QVA_IOCTL_set_get_infoproc, {reinterpret_cast<std::uintptr_t>(proc), userParam});
  });
}

ErrCode AUDIO_setEventNotifier(HAStream stream, AudioEventNotifier notifier,
                               std::uintptr_t userParam, std::uint32_t eventMask) {
  return Traced("AUDIO_setEventNotifier", stream, kDebugEntry, [&]() -> ErrCode {
    if (stream == nullptr || notifier == nullptr) return illegalOperationError;
    // Just the two lowest bits are passed on: 0x7 becomes 0x3, with a log line but no special
    // return code.
    if ((eventMask & ~0x3u) != 0) {
      eventMask &= 0x3u;
      Warning(932, "parameter eventMask adjusted to %x\n", eventMask);
    }
    return Send(stream, QVA_IOCTL_set_eventNotifier,
                {reinterpret_cast<std::uintptr_t>(notifier), userParam, eventMask});
  });
}

// A null record is a request to close the TSD, not an error. The stream is stopped on both paths.
ErrCode AUDIO_setupTSD(HAStream stream, const AUDIOTsdParam* tsd) {
  return Traced("AUDIO_setupTSD", stream, kDebugEntry, [&]() -> ErrCode {
    if (stream == nullptr) return illegalOperationError;
    std::uint32_t state = 0;
    // The state has to be read before the stop, which would otherwise hide whether the stream was
    // playing.
    QVA_GetPlayState(stream, &state);
    AUDIO_stop(stream);
    if (tsd == nullptr) return Send(stream, QVA_IOCTL_close_tsd);
    CheckSize(tsd->Size, sizeof(AUDIOTsdParam), 621, "Invalid size of AUDIOTsdParam structure\n");
    DumpRecord("AUDIOTsdParam", tsd, sizeof *tsd);
    ErrCode r = SendCopy(stream, QVA_IOCTL_setup_tsd, tsd, sizeof *tsd);
    // Playback restarts even if the set-up failed, but just for a stream that was playing. A
    // paused stream stays stopped.
    if (state == kPlaying) AUDIO_play(stream);
    return r;
  });
}

// Changes the PIDs without the stop and restart of AUDIO_setupTSD. The two 16-bit PIDs share
// word[3]: on a little-endian host pid 0x100 and pcrPID 0x101 give 0x01010100.
ErrCode AUDIO_switchTSDParam(HAStream stream, std::uint16_t pid, std::uint16_t pcrPID,
                             AudioType audioType, SwitchPIDMode mode) {
  return Traced("AUDIO_switchTSDParam", stream, kDebugEntry, [&]() -> ErrCode {
    if (stream == nullptr) return illegalOperationError;
    AUDIOTsdParam p{};
    p.pid = pid;
    p.pcrPID = pcrPID;
    p.audioTypeHint = audioType;
    p.switchPIDMode = mode;
    return SendCopy(stream, QVA_IOCTL_switch_tsd_param, &p, sizeof p);
  });
}

}  // extern "C"
