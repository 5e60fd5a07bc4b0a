// The "/stats" statistics segment: a playout process publishes its identity
// and running counters here; shmstat dumps them.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace halyard {

// Size of the System V segment that holds the record.
inline constexpr std::size_t kShmemSegmentSize = 4096;
inline constexpr const char* kShmemName = "/stats";

// The record at the start of the segment. Integers are native: the segment is
// shared only between processes of one machine. Texts are zero-padded and
// carry no terminator when they fill their field.
struct shmem_stats {
  std::int32_t shmid;  // written by every read-write attach
  char software_version[32];
  char firmware_version[32];
  char copyright[32];
  char product_name[16];
  std::uint8_t uuid[16];
  char serial_number[16];
  std::uint8_t unused0[96];
  std::int32_t video_skipped;
  std::int32_t video_repeat;
  std::int32_t video_skhead;
  std::int32_t video_overflow;
  std::int32_t video_underflow;
  std::int32_t audio_skipped;
  std::int32_t audio_repeat;
  std::int32_t audio_errors;
  std::int32_t audio_overflow;
  std::int32_t audio_underflow;
  std::int32_t unused1;
  std::int32_t video_buffer_fullness;  // percent
  std::int32_t unused2;
  std::int32_t video_buffer_caching;
  std::int32_t audio_buffer_fullness;  // percent
  std::int32_t unused3;
  std::int32_t audio_buffer_caching;
  std::uint8_t unused4[12];
  char ltcin_tc[16];
  std::int32_t ltcin_status;
  std::int32_t ltcin_phase;
  char last_sync_lost_date[32];
  char last_sync_gain_date[32];
  std::int32_t sync_lost;
  std::int32_t sync_gain;
  std::uint8_t unused5[8];  // tail that initialisation clears with the rest
};

// The record of the writing process; null while none is attached.
extern shmem_stats* shm_odetic_stats;

// Segment management. shmem_init attaches to "/stats" (creating it when it
// does not exist), clears everything but the identifier word and sets
// shm_odetic_stats; 0, or -1 when the segment can be neither found nor made.
int shmem_init();
void shmem_destroy();

// System V pair: the key is the first four bytes of `name` read big-endian
// (then mapped by the host root). `flags` are open(2) flags: O_CREAT creates,
// O_RDONLY attaches read-only.
void* shmem_ipc_attach_shmem(const char* name, std::size_t size, int flags);
int shmem_ipc_detach_shmem(void* record, const char* name, std::size_t size);
key_t shmem_ipc_key(const char* name);

// The same over POSIX shared memory. With a host root set, the object's name
// gets a suffix derived from the root, so parallel roots never share one.
std::string shmem_posix_name(const char* name);
void* shmem_posix_attach_shmem(const char* name, std::size_t size, int flags);
int shmem_posix_detach_shmem(void* record, const char* name, std::size_t size);

// Setters on shm_odetic_stats; they do nothing while no record is attached.
void shmem_set_software_version(const char* text);
void shmem_set_firmware_version(const char* text);
void shmem_set_copyright(const char* text);
void shmem_set_product_name(const char* text);
void shmem_set_uuid(const std::uint8_t* bytes, std::size_t length);
void shmem_set_ident_serial_number(const char* text);

void shmem_set_video_skipped_count(int value);
void shmem_set_video_repeat_count(int value);
void shmem_set_video_skhead_count(int value);
void shmem_set_video_overflow_count(int value);
void shmem_set_video_underflow_count(int value);
void shmem_set_audio_skipped_count(int value);
void shmem_set_audio_repeat_count(int value);
void shmem_set_audio_error_count(int value);
void shmem_set_audio_overflow_count(int value);
void shmem_set_audio_underflow_count(int value);
void shmem_set_video_buffer_fullness(int value);
void shmem_set_video_buffer_caching(int value);
void shmem_set_audio_buffer_fullness(int value);
void shmem_set_audio_buffer_caching(int value);

void shmem_set_ltcin_tc(const char* text);
void shmem_set_ltcin_status(int value);
void shmem_set_ltcin_phase(int value);

void shmem_set_last_sync_lost_date();
void shmem_set_last_sync_gain_date();
void shmem_inc_sync_lost_counter();
void shmem_inc_sync_gain_counter();

// Dumps of one group each, on standard output.
void shmem_dump_ident(const shmem_stats* record);
void shmem_dump_video(const shmem_stats* record);
void shmem_dump_audio(const shmem_stats* record);
void shmem_dump_stats(const shmem_stats* record);
void shmem_dump_sync(const shmem_stats* record);

}  // namespace halyard
