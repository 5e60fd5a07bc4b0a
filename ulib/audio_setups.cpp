// The AUDIO_ family, second half: output routing and delays, the decoder
// set-ups (AC-3, AAC, MPEG, DTS), post-processing, direct PES, additional
// audio, tones, soft mute and the output clock source.
#include "audio_stream_internal.h"

using namespace qvaudio;
using halyard::board::audio::kPlaying;

namespace {

// Parameter words are pointer-sized, so an address can travel in one of them beside plain values
// without being cut short on a 64-bit host.
std::uintptr_t AddressOf(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// A decoder or post-processing set-up: null checks, the size check and a
// copy of the record.
template <typename Record>
ErrCode SetUp(const char* name, HAStream stream, const Record* record, QVA_IOCTL_CODE code,
              int line, const char* message, std::uint32_t entry_bit = kDebugEntry) {
  // The null test has to come first because the later steps read through the record. A refused
  // call sends nothing to the driver.
  return Traced(name, stream, entry_bit, [&]() -> ErrCode {
    if (stream == nullptr || record == nullptr) return illegalOperationError;
    CheckSize(record->Size, sizeof(Record), line, message);
    DumpRecord(name, record, sizeof(Record));
    // The length comes from the record type and not from the caller's Size field. The record lands
    // behind the code: the 12 bytes of MPEGParam fill word[1] to word[3], with Size in word[1].
    return SendCopy(stream, code, record, sizeof(Record));
  });
}

}  // namespace

extern "C" {

// The send runs inside Held, while the read-back in AUDIO_getPortsParams goes straight to Send.
ErrCode AUDIO_setPortsParams(HAStream stream, AUDIOPortsParam* ports) {
  return Traced("AUDIO_setPortsParams", stream, kDebugEntry, [&]() -> ErrCode {
    if (stream == nullptr || ports == nullptr) return illegalOperationError;
    CheckSize(ports->Size, sizeof(AUDIOPortsParam), 265, "Invalid size of AUDIOPortsParam structure\n");
    DumpRecord("AUDIOPortsParam", ports, sizeof *ports);
    // A single word carries the address of the 80-byte record instead of a copy of its fields, so
    // the record has to stay valid until the call returns.
    return Held(stream, [&] { return Send(stream, QVA_IOCTL_set_ports_params, {AddressOf(ports)}); });
  });
}

// The caller must fill in Size beforehand, even though the record is there to receive values,
// because the check reads it.
ErrCode AUDIO_getPortsParams(HAStream stream, AUDIOPortsParam* ports) {
  return Traced("AUDIO_getPortsParams", stream, kDebugEntry, [&]() -> ErrCode {
    if (stream == nullptr || ports == nullptr) return illegalOperationError;
    CheckSize(ports->Size, sizeof(AUDIOPortsParam), 300, "Invalid size of AUDIOPortsParam structure\n");
    return Send(stream, QVA_IOCTL_get_ports_params, {AddressOf(ports)});
  });
}

namespace {
// Shared by the set and get operations, which differ just in the code and in the number reported
// by the size check. The record goes by address in both directions.
ErrCode IecPorts(const char* name, HAStream stream, AUDIOIECPortsParam* ports, QVA_IOCTL_CODE code,
                 int line) {
  return Traced(name, stream, kDebugEntry, [&]() -> ErrCode {
    if (stream == nullptr || ports == nullptr) return illegalOperationError;
    CheckSize(ports->Size, sizeof(AUDIOIECPortsParam), line,
              "Invalid size of AUDIOIECPortsParam structure\n");
    return Send(stream, code, {AddressOf(ports)});
  });
}
}  // namespace

ErrCode AUDIO_setIECPortsParams(HAStream stream, AUDIOIECPortsParam* ports) {
  return IecPorts("AUDIO_setIECPortsParams", stream, ports, QVA_IOCTL_set_iec_ports_params, 1028);
}

ErrCode AUDIO_getIECPortsParams(HAStream stream, AUDIOIECPortsParam* ports) {
  return IecPorts("AUDIO_getIECPortsParams", stream, ports, QVA_IOCTL_get_iec_ports_params, 1057);
}

ErrCode AUDIO_setSpeakerDelay(HAStream stream, const SPKRDELAYParam* delay) {
  return Traced("AUDIO_setSpeakerDelay", stream, kDebugFields, [&]() -> ErrCode {
    if (stream == nullptr || delay == nullptr) return illegalOperationError;
    CheckSize(delay->Size, sizeof(SPKRDELAYParam), 468, "Invalid size of SPKRDELAYParam structure\n");
    DumpRecord("SPKRDELAYParam", delay, sizeof *delay);
    return Held(stream, [&] {
      // The three delays go as separate values in word[1] to word[3]. Size is checked above but is
      // not part of the command.
      return Send(stream, QVA_IOCTL_set_speaker_delay,
                  {delay->delayPort[0], delay->delayPort[1], delay->delayPort[2]});
    });
  });
}

// Both delays are forwarded unchecked, delay in word[1] and iec61937Delay in word[2], inside Held
// as for the speaker delays.
ErrCode AUDIO_setPTSDelay(HAStream stream, std::uint32_t delay, std::uint32_t iec61937Delay) {
  return Traced("AUDIO_setPTSDelay", stream, kDebugEntry, [&]() -> ErrCode {
    if (stream == nullptr) return illegalOperationError;
    return Held(stream, [&] { return Send(stream, QVA_IOCTL_set_pts_delay, {delay, iec61937Delay}); });
  });
}

ErrCode AUDIO_SetAVSynchDriftWindow(HAStream stream, std::uint32_t windowSize) {
  return Traced("AUDIO_SetAVSynchDriftWindow", stream, kDebugEntry, [&]() -> ErrCode {
    if (stream == nullptr) return illegalOperationError;
    return Send(stream, QVA_IOCTL_set_av_sync_drift_window, {windowSize});
  });
}

// The ten words of the record follow the code. Its two float fields travel as raw bit patterns,
// since the copy moves memory and converts nothing.
ErrCode AUDIO_setupAC3(HAStream stream, const DOLBYAC3Param* ac3) {
  return SetUp("AUDIO_setupAC3", stream, ac3, QVA_IOCTL_setup_ac3, 509,
               "Invalid size of DOLBYAC3Param structure\n");
}

ErrCode AUDIO_setupAAC(HAStream stream, const AACParam* aac) {
  return SetUp("AUDIO_setupAAC", stream, aac, QVA_IOCTL_setup_aac, 540,
               "Invalid size of AACParam structure\n");
}

// Passing kDebugFields ties the entry line to the same debug bit that enables the record dump,
// instead of the default kDebugEntry.
ErrCode AUDIO_setupMPEG(HAStream stream, const MPEGParam* mpeg) {
  return SetUp("AUDIO_setupMPEG", stream, mpeg, QVA_IOCTL_setup_mpeg, 565,
               "Invalid size of MPEGParam structure\n", kDebugFields);
}

ErrCode AUDIO_setupDTS(HAStream stream, const DTSParam* dts) {
  return SetUp("AUDIO_setupDTS", stream, dts, QVA_IOCTL_setup_dts, 595,
               "Invalid size of DTSParam structure\n");
}

ErrCode AUDIO_setupProLogic(HAStream stream, const PROLOGICParams* prologic) {
  return SetUp("AUDIO_setupProLogic", stream, prologic, QVA_IOCTL_setup_prologic, 700,
               "Invalid size of PROLOGICParams structure\n");
}

ErrCode AUDIO_GenerateTone(HAStream stream, const AUDIOToneParam* tone) {
  return SetUp("AUDIO_GenerateTone", stream, tone, QVA_IOCTL_generate_tone, 960,
               "Invalid structure size\n");
}

// Written out instead of using SetUp because the copy must be sent inside Held, which SetUp does
// not do.
ErrCode AUDIO_setupBassRedir(HAStream stream, const BASSParams* bass) {
  return Traced("AUDIO_setupBassRedir", stream, kDebugEntry, [&]() -> ErrCode {
    if (stream == nullptr || bass == nullptr) return illegalOperationError;
    CheckSize(bass->Size, sizeof(BASSParams), 798, "Invalid size of BASSParams structure\n");
    DumpRecord("BASSParams", bass, sizeof *bass);
    return Held(stream, [&] { return SendCopy(stream, QVA_IOCTL_setup_bass_redir, bass, sizeof *bass); });
  });
}

// Out-of-range fields are corrected in the caller's own record, which is why it is not const. The
// caller learns of it through parametersAdjustedWarning and can read back the values used.
ErrCode AUDIO_setupVSpeakers(HAStream stream, VSPEAKERSParams* s) {
  return Traced("AUDIO_setupVSpeakers", stream, kDebugEntry, [&]() -> ErrCode {
    if (stream == nullptr || s == nullptr) return illegalOperationError;
    CheckSize(s->Size, sizeof(VSPEAKERSParams), 731, "Invalid size of VSPEAKERSParams structure\n");
    bool adjusted = false;
    // Logs one correction and remembers that there was one. The field itself is changed by the
    // code around the call.
    auto adjust = [&](int line, const char* text) {
      Warning(line, "%s", text);
      adjusted = true;
    };
    // Modes 0 to 7 are accepted; a value of 9, for example, becomes DVSWideMode (7).
    if (s->vSpkr_Mode >= 8) {
      s->vSpkr_Mode = DVSWideMode;
      adjust(736, "Invalid VSpkr mode: setting to Wide mode\n");
    }
    if (s->vSpkr_Subwoofer >= 2) {
      s->vSpkr_Subwoofer = VSPKR_Subwoofer_Yes;
      adjust(742, "Invalid subwoofer config: setting to Yes\n");
    }
    // Replacing the input layout also forces the subwoofer on, even if the caller validly chose
    // none: layout 1 with VSPKR_Subwoofer_No leaves as layout 7 with VSPKR_Subwoofer_Yes. The
    // valid range starts at 2, so a zeroed field is corrected too.
    if (s->vSpkr_InChanCfg < 2 || s->vSpkr_InChanCfg > 7) {
      s->vSpkr_InChanCfg = VSPKR_InChanConfig_3_2_LCRlr;
      s->vSpkr_Subwoofer = VSPKR_Subwoofer_Yes;
      adjust(750, "Invalid In channel config: setting to 3/2\n");
    }
    // The output layouts end at 5, not 7 as for the input, so the two limits must not be merged.
    if (s->vSpkr_OutChanCfg < 2 || s->vSpkr_OutChanCfg > 5) {
      s->vSpkr_OutChanCfg = VSPKR_OutChanConfig_2_0_LR;
      adjust(757, "Invalid Out channel config: setting to 2/0\n");
    }
    if (s->vSpkr_SampleRate >= 2) {
      s->vSpkr_SampleRate = VSPKR_48KHZ;
      adjust(763, "Invalid in SR: setting to 48 khz\n");
    }
    // Dumped after the corrections, so the log shows the values the driver is given.
    DumpRecord("VSPEAKERSParams", s, sizeof *s);
    ErrCode r = SendCopy(stream, QVA_IOCTL_setup_vspeakers, s, sizeof *s);
    // A result other than noError from the driver takes precedence over the adjustment warning.
    if (r != noError) return r;
    return adjusted ? parametersAdjustedWarning : noError;
  });
}

// The record carries two procs: their words go in whole (pointer-sized on
// the host) at the positions of their byte offsets.
ErrCode AUDIO_setupDirectPES(HAStream stream, const AUDIODirectPESParam* pes) {
  // The fields are placed by hand because LayWords moves 4-byte pieces and would split a 64-bit
  // address over two words. The index is the 32-bit byte offset divided by 4, plus 1: userParam at
  // offset 20 goes to word[6].
  return Traced("AUDIO_setupDirectPES", stream, kDebugEntry, [&]() -> ErrCode {
    if (stream == nullptr || pes == nullptr) return illegalOperationError;
    CheckSize(pes->Size, sizeof(AUDIODirectPESParam), 834, "Invalid direct PES size");
    QVA_IOCTL_PARAM p{};
    p.word[0] = QVA_IOCTL_setup_directPES;
    p.word[1] = pes->Size;
    p.word[2] = pes->audioType;
    p.word[3] = AddressOf(reinterpret_cast<const void*>(pes->acquisitionProc));
    p.word[4] = AddressOf(reinterpret_cast<const void*>(pes->stcProc));
    p.word[5] = pes->maxBufSize;
    p.word[6] = pes->userParam;
    p.word[7] = pes->isDirectPES;
    return SendParam(stream, p);
  });
}

// Corrections are written into the caller's record and logged, but the return value is the
// driver's result alone.
ErrCode AUDIO_SendAdditionalAudio(HAStream stream, AUDIOAdditionalParam* a) {
  return Traced("AUDIO_SendAdditionalAudio", stream, kDebugEntry, [&]() -> ErrCode {
    // The clip pointer is tested here because its Size is read through it further down.
    if (stream == nullptr || a == nullptr || a->fCallback == nullptr || a->audioClip == nullptr)
      return illegalOperationError;
    CheckSize(a->Size, sizeof(AUDIOAdditionalParam), 886, "Invalid AUDIOAdditionalParam size");
    CheckSize(a->audioClip->Size, sizeof(AUDIOBufferParam), 887, "Invalid AUDIOBufferParam size");
    // Both limits are accepted. A value outside them becomes 0 and is not pulled to the nearest
    // limit, so -80 turns into 0 and not into -73.
    if (a->Volume < -73.0f || a->Volume > 24.0f) {
      a->Volume = 0.0f;
      Warning(891, "parameter Volumeto %f\n", static_cast<double>(a->Volume));
    }
    // The unsigned cast lets one comparison catch negative levels as well: -1 becomes 4294967295,
    // which is above 100, and the level is set to 50.
    if (static_cast<std::uint32_t>(a->MixingLevel) > 100) {
      a->MixingLevel = 50;
      Warning(896, "parameter MixingLevel adjusted to %d\n", a->MixingLevel);
    }
    // This one is a true clamp: 40 becomes 32, while smaller values are kept.
    if (a->rampTime > 32) {
      a->rampTime = 32;
      Warning(901, "adjusting ramp time to %d\n", a->rampTime);
    }
    QVA_IOCTL_PARAM p{};
    // The same numbering as in AUDIO_setupDirectPES applies: fCallback, at offset 32 in the 32-bit
    // layout, goes to word[9]. Fields must not be reordered here without regard to that layout.
    p.word[0] = QVA_IOCTL_load_Internal;
    p.word[1] = a->Size;
    p.word[2] = a->SampleWidth;
    p.word[3] = a->port2Channel.L;
    p.word[4] = a->port2Channel.R;
    // Going through a 32-bit unsigned type keeps a signed value from being sign-extended into the
    // upper half of a 64-bit word.
    p.word[5] = static_cast<std::uint32_t>(a->samplingRate);
    p.word[6] = AddressOf(a->audioClip);
    std::uint32_t volume;
    // The driver word needs the float's bits, not its numeric value. For 1.0f the word is
    // 0x3F800000, whereas a plain conversion would give 1 and lose any fraction.
    std::memcpy(&volume, &a->Volume, sizeof volume);
    p.word[7] = volume;
    p.word[8] = static_cast<std::uint32_t>(a->MixingLevel);
    p.word[9] = AddressOf(reinterpret_cast<const void*>(a->fCallback));
    p.word[10] = a->userParam;
    p.word[11] = a->rampTime;
    return SendParam(stream, p);
  });
}

// A ramp above 500 is cut and still sent: 750 goes out as 500, and if the driver answers noError
// the caller gets parametersAdjustedWarning.
ErrCode AUDIO_SoftMute(HAStream stream, BOOLEAN muteOn, std::uint32_t rampTime) {
  return Traced("AUDIO_SoftMute", stream, kDebugEntry, [&]() -> ErrCode {
    if (stream == nullptr) return illegalOperationError;
    bool cut = false;
    if (rampTime > 500) {
      rampTime = 500;
      cut = true;
      Warning(1107, "rampTime > 500, max limit is 500\n");
    }
    std::uint32_t word1 = 0;  // the flag is the word's first byte
    // Just one byte is copied and the rest stay zero. On a little-endian host muteOn = 1 therefore
    // gives word 1.
    std::memcpy(&word1, &muteOn, sizeof muteOn);
    ErrCode r = Send(stream, QVA_IOCTL_soft_mute, {word1, rampTime});
    if (!QVSucceeded(r)) Error(1115, "AUDIO_SoftMute returns err %s\n", ErrorString(r));
    // Any code other than noError is passed on unchanged, so the ramp warning can never hide it.
    if (r != noError) return r;
    return cut ? parametersAdjustedWarning : noError;
  });
}

// A null stream is answered with noError here, where the other operations in this group return
// illegalOperationError.
ErrCode AUDIO_OutputClkSrcMode(HAStream stream, OUTPUTClkSrcMode mode) {
  return Traced("AUDIO_OutputClkSrcMode", stream, 0, [&]() -> ErrCode {
    if (stream == nullptr) return noError;
    std::uint32_t result = noError;
    // Starting from 0 means that a query which stores nothing is treated as not playing.
    std::uint32_t state = 0;
    QVA_GetPlayState(stream, &state);
    const bool playing = state == kPlaying;
    // The hold must be paired with the resume below, so both depend on the state saved before the
    // mode change and not on a fresh query.
    if (playing) Send(stream, QVA_IOCTL_hold_output);
    // The enum defines 0 and 1; a value such as 5 is replaced by OUTPUTClkSrcModeMaster before
    // anything is sent.
    if (mode >= 2) {
      Warning(1140, "Invalid output clk src mode %d, setting it to master\n", static_cast<int>(mode));
      result = parametersAdjustedWarning;
      mode = OUTPUTClkSrcModeMaster;
    }
    ErrCode r = Send(stream, QVA_IOCTL_output_clk_src_mode, {mode});
    PropagateError(r, &result);
    if (!QVSucceeded(r)) Error(1146, "AUDIO_OutputClkSrcMode returns err %s\n", ErrorString(r));
    if (playing) result = Send(stream, QVA_IOCTL_resume_output);
    return static_cast<ErrCode>(result);
  });
}

}  // extern "C"
