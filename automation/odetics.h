// Odetics extensions of the 9-pin protocol, the frame layer's builders: ID
// (clip) handling, presets and previews with a timecode and an ID, ID lists
// and status, device ID, auto mode. Each fills a 9-pin packet; the operations
// that send them are in k4handler_odetics.h.
#pragma once

#include <cstdint>

#include "sony9p.h"

constexpr unsigned ODETICS_ID_LEN = 8;

// id and tc may each be null (left out); with both, the BCD time comes first.
int odetics_inPreset(s9p_packet* p, const char* id, const char* tc);
int odetics_outPreset(s9p_packet* p, const char* tc);
int odetics_inPreview(s9p_packet* p, const char* id, const char* tc);
int odetics_outPreview(s9p_packet* p, const char* tc);
int odetics_recordCueUp(s9p_packet* p, const char* id, const char* tc);
int odetics_inreset(s9p_packet* p);
int odetics_outreset(s9p_packet* p);
int odetics_automode(s9p_packet* p, int on);
int odetics_autoskip(s9p_packet* p);
int odetics_preview_inreset(s9p_packet* p);
int odetics_preview_outreset(s9p_packet* p);
int odetics_eraseAllID(s9p_packet* p);
int odetics_eraseID(s9p_packet* p, const char* id);
int odetics_eraseSegment(s9p_packet* p, const char* tc1, const char* tc2);
int odetics_sense_firstID(s9p_packet* p);
int odetics_sense_nextID(s9p_packet* p);
int odetics_sense_id_status(s9p_packet* p, const char* id);
int odetics_sense_storage(s9p_packet* p);
// name: 8 bytes taken as they are (zero bytes included).
int odetics_set_deviceID(s9p_packet* p, const std::uint8_t* name);
int odetics_sense_deviceID(s9p_packet* p);
int odetics_sense_odetics(s9p_packet* p);
int odetics_sense_loadedID(s9p_packet* p);
int odetics_sense_lengthID(s9p_packet* p, const char* id);
