// The media information file (".hly"): typed records (code, size, value),
// big-endian, and MediaInfo, its in-memory form. Operations return 1 for
// success and 0 for failure; their messages go to standard output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

enum InfoCode : std::uint32_t {
  INFO_CODE_VIDEO_PATH = 0x12340000,
  INFO_CODE_AUDIO_PATH = 0x12340001,
  INFO_CODE_INDEX_PATH = 0x12340002,
  INFO_CODE_ID83 = 0x12340003,
  INFO_CODE_LOOP_MODE = 0x12340004,
  INFO_CODE_STREAM_TYPE = 0x12340005,
  INFO_CODE_VIDEO_ID = 0x12340006,
  INFO_CODE_AUDIO_ID = 0x12340007,
  INFO_CODE_AUDIO_TYPE = 0x12340008,
  INFO_CODE_AUDIO_SUBID = 0x12340009,
  INFO_CODE_VIDEO_STANDARD = 0x1234000A,
  INFO_CODE_VIDEO_WIDTH = 0x1234000B,
  INFO_CODE_VIDEO_HEIGHT = 0x1234000C,
  INFO_CODE_VIDEO_BITRATE = 0x1234000D,
  INFO_CODE_VIDEO_CHROMA = 0x1234000E,
  INFO_CODE_VIDEO_FPS = 0x1234000F,
  INFO_CODE_VIDEO_FRAME_RATE = 0x12340010,
  INFO_CODE_AUDIO_SAMPLE_RATE = 0x12340011,
  INFO_CODE_AUDIO_SAMPLE_WIDTH = 0x12340012,
  INFO_CODE_AUDIO_FRAMES = 0x12340013,
  INFO_CODE_VIDEO_FRAMES = 0x12340014,
  INFO_CODE_AUDIO_TRACKS = 0x12340015,
  INFO_CODE_END = 0x12340016,
  INFO_CODE_VIDEO_OFFSET = 0x12340017,
  INFO_CODE_AUDIO_OFFSET = 0x12340018,
  INFO_CODE_VIDEO_INDEX_PATH = 0x12340019,
  INFO_CODE_AUDIO_INDEX_PATH = 0x1234001A,
  INFO_CODE_AUDIO_DELAY = 0x1234001B,
  INFO_CODE_SUBTITLE_PATH = 0x1234001C,
  INFO_CODE_FONT_PATH = 0x1234001D,
  INFO_CODE_VIDEO_INDEX_OFFSET = 0x1234001E,
  INFO_CODE_AUDIO_INDEX_OFFSET = 0x1234001F,
  INFO_CODE_VIDEO_AESKEY_CLEAR = 0x12340020,
  INFO_CODE_AUDIO_AESKEY_CLEAR = 0x12340021,
  INFO_CODE_FRAME_OFFSET = 0x12340024,
  INFO_CODE_CPL_ID = 0x12340025,
  INFO_CODE_VIDEO_KEY_ID = 0x12340026,
  INFO_CODE_AUDIO_KEY_ID = 0x12340027,
  INFO_CODE_TIMECODE_OFFSET = 0x1234002A,
  INFO_CODE_TIMECODE_DROP = 0x1234002B,
  INFO_CODE_AUDIO_PACKING_WIDTH = 0x1234002C,
  INFO_CODE_UUID = 0x1234002D,
  INFO_CODE_TITLE = 0x1234002E,
  INFO_CODE_COMMENT = 0x1234002F,
  INFO_CODE_MPEG_GOP_STRUCT = 0x12340030,
  INFO_CODE_AUTHORING_VERSION = 0x12340031,
  INFO_CODE_AUTHORING_SOFTWARE = 0x12340032,
  INFO_CODE_AUTHORING_DATE = 0x12340033,
  INFO_CODE_TOTAL_SIZE = 0x12340034,
  INFO_CODE_HLY_VERSION = 0x12340035,
  INFO_CODE_ORIG_VIDEO_FILENAME = 0x12340036,
  INFO_CODE_AUTHORING_VIDEO_PATHNAME = 0x12340037,
  INFO_CODE_ORIG_AUDIO_FILENAME = 0x12340038,
  INFO_CODE_AUTHORING_AUDIO_PATHNAME = 0x12340039,
  INFO_CODE_VIDEO_UUID = 0x1234003A,
  INFO_CODE_AUDIO_UUID = 0x1234003B,
  INFO_CODE_SUB_UUID = 0x1234003C,
  INFO_CODE_VIDEO_CLOSEDGOP = 0x1234003D,
};

// Longest text value a record may carry.
inline constexpr std::uint32_t kMediaMaxText = 512;

using MediaText = std::optional<std::string>;

struct MediaInfo {
  MediaText title;
  MediaText comment;
  MediaText orig_video_filename;
  MediaText orig_audio_filename;
  MediaText authoring_software;
  std::uint8_t authoring_version[4];
  std::uint32_t authoring_date;
  MediaText authoring_video_pathname;
  MediaText authoring_audio_pathname;
  std::uint32_t total_size;
  std::uint32_t hly_version;
  char id83[9];
  int stream_type;
  int loop_mode;
  std::int32_t frame_offset;
  std::uint8_t cpl_id[16];
  std::uint8_t uuid[16];
  std::int32_t timecode_offset;
  int timecode_drop;
  MediaText video_path;
  MediaText video_index_path;
  std::uint8_t video_key_id[16];
  std::int32_t video_standard;
  std::uint32_t video_width;
  std::uint32_t video_height;
  std::uint32_t video_bitrate;
  int video_chroma;
  int gop_struct;
  std::uint32_t frame_rate_num;
  std::uint32_t frame_rate_den;
  int video_fps;
  int video_id;
  std::uint32_t video_frames;
  std::int64_t video_offset;
  std::int64_t video_index_offset;
  std::uint8_t video_uuid[16];
  int closed_gop;
  MediaText audio_path;
  MediaText audio_index_path;
  std::uint8_t audio_key_id[16];
  int audio_type;
  int audio_id;
  int audio_subid;
  std::uint32_t sample_rate;
  std::uint32_t sample_width;
  std::uint32_t packing_width;
  std::uint32_t audio_frames;
  int audio_tracks;
  std::int64_t audio_offset;
  std::int64_t audio_index_offset;
  std::int32_t audio_delay;
  std::uint8_t audio_uuid[16];
  std::uint8_t sub_uuid[16];
  MediaText subtitle_path;
  MediaText font_path;
};

MediaInfo* media_alloc();
void media_free(MediaInfo* media);
void media_init(MediaInfo* media);
void media_reset(MediaInfo* media);
int media_detect(const char* path);
int media_load(const char* path, MediaInfo* media);
int media_save(const char* path, const MediaInfo* media);

// A fresh random (version 4) UUID.
void media_new_uuid(std::uint8_t uuid[16]);
