/*
 * Keeps one process's statistics record in shared memory, where other processes can attach and
 * print it. shmem_init attaches or creates the System V segment, clears the record and points
 * shm_odetic_stats at it; from then on the setters write straight into the segment, until
 * shmem_destroy detaches and removes it. The dump functions instead take the record as an
 * argument, so they also work on a read-only attachment. The POSIX functions offer the same kind
 * of mapping by object name, but shmem_init and shmem_destroy use the System V pair.
 */
#include "halyard/shmem.h"

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "halyard/bigendian.h"
#include "halyard/hostroot.h"

namespace halyard {

// Separately built programs map the same bytes, so the layout is pinned here: a field that is
// moved or resized stops the build. For example, serial_number starts at 132, takes 16 bytes and
// is followed by 96 unused ones, which puts video_skipped at 244.
static_assert(offsetof(shmem_stats, software_version) == 4);
static_assert(offsetof(shmem_stats, firmware_version) == 36);
static_assert(offsetof(shmem_stats, copyright) == 68);
static_assert(offsetof(shmem_stats, product_name) == 100);
static_assert(offsetof(shmem_stats, uuid) == 116);
static_assert(offsetof(shmem_stats, serial_number) == 132);
static_assert(offsetof(shmem_stats, video_skipped) == 244);
static_assert(offsetof(shmem_stats, audio_underflow) == 280);
static_assert(offsetof(shmem_stats, video_buffer_fullness) == 288);
static_assert(offsetof(shmem_stats, video_buffer_caching) == 296);
static_assert(offsetof(shmem_stats, audio_buffer_fullness) == 300);
static_assert(offsetof(shmem_stats, audio_buffer_caching) == 308);
static_assert(offsetof(shmem_stats, ltcin_tc) == 324);
static_assert(offsetof(shmem_stats, ltcin_status) == 340);
static_assert(offsetof(shmem_stats, ltcin_phase) == 344);
static_assert(offsetof(shmem_stats, last_sync_lost_date) == 348);
static_assert(offsetof(shmem_stats, last_sync_gain_date) == 380);
static_assert(offsetof(shmem_stats, sync_lost) == 412);
static_assert(offsetof(shmem_stats, sync_gain) == 416);
// Initialisation clears the 424 bytes behind the identifier word.
static_assert(sizeof(shmem_stats) == 4 + 424);

shmem_stats* shm_odetic_stats = nullptr;

namespace {

// Readers get a read-only mapping, so the segment itself need not be
// writable by anyone but its owner.
bool ReadOnly(int flags) { return (flags & O_ACCMODE) == O_RDONLY; }

// Like strncpy: at most `size` bytes, the rest of the field zeroed.
void CopyText(char* field, std::size_t size, const char* text) {
  // strnlen looks no further than the field is wide, so a longer text is cut: 20 characters for a
  // 16-byte field store the first 16 and no terminator. A null text counts as empty and clears the
  // field.
  std::size_t n = text != nullptr ? strnlen(text, size) : 0;
  if (n != 0) std::memcpy(field, text, n);
  // Clearing the rest removes the tail of a longer text stored earlier.
  std::memset(field + n, 0, size - n);
}

// N is deduced from the member pointer, so the width passed on is the field's own.
template <std::size_t N>
void SetText(char (shmem_stats::*field)[N], const char* text) {
  if (shm_odetic_stats != nullptr) CopyText(shm_odetic_stats->*field, N, text);
}

void SetInt(std::int32_t shmem_stats::*field, int value) {
  if (shm_odetic_stats != nullptr) shm_odetic_stats->*field = value;
}

template <std::size_t N>
void SetNow(char (shmem_stats::*field)[N]) {
  if (shm_odetic_stats == nullptr) return;
  std::time_t now = std::time(nullptr);
  // ctime_r needs room for at least 26 bytes, its newline and terminator included.
  char text[32] = {};
  if (ctime_r(&now, text) == nullptr) return;
  // The newline would otherwise break the line that shmem_dump_sync prints.
  text[strcspn(text, "\n")] = '\0';
  CopyText(shm_odetic_stats->*field, N, text);
}

void Increment(std::int32_t shmem_stats::*field) {
  // Wraps instead of overflowing: the counter is only ever shown.
  if (shm_odetic_stats != nullptr) {
    // The addition is done unsigned because signed overflow is undefined; 2147483647 is followed
    // by -2147483648.
    shm_odetic_stats->*field =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(shm_odetic_stats->*field) + 1u);
  }
}

// A text field may fill its whole width without a terminator.
template <std::size_t N>
int Width(const char (&)[N]) {
  // printf takes the precision of "%.*s" as an int, so a size_t must not be passed there.
  return static_cast<int>(N);
}

}  // namespace

key_t shmem_ipc_key(const char* name) {
  // A name shorter than four bytes is padded with zeros. "/stats" gives 0x2f737461 before the host
  // mapping; names that share their first four bytes share a key, so "/state" would meet the same
  // segment.
  unsigned char head[4] = {};
  if (name != nullptr) std::memcpy(head, name, strnlen(name, sizeof head));
  return HostIpcKey(static_cast<key_t>(GetBE32(head)));
}

void* shmem_ipc_attach_shmem(const char* name, std::size_t size, int flags) {
  const bool read_only = ReadOnly(flags);
  // For an existing segment these bits are the access asked for, so a reader asks for read
  // permission only and can attach to a segment of another user created with 0644.
  int shmflg = read_only ? 0444 : 0644;
  // Without IPC_EXCL an existing segment is joined rather than refused. O_TRUNC has no effect on
  // this path.
  if ((flags & O_CREAT) != 0) shmflg = IPC_CREAT | 0644;
  int id = shmget(shmem_ipc_key(name), size, shmflg);
  if (id < 0) {
    std::perror("shmget");
    return nullptr;
  }
  void* record = shmat(id, nullptr, read_only ? SHM_RDONLY : 0);
  // shmat reports failure as -1, not as a null pointer.
  if (record == reinterpret_cast<void*>(-1)) {
    std::perror("shmat");
    return nullptr;
  }
  // The identifier is left in the record because shmem_ipc_detach_shmem gets only the address and
  // needs the identifier to remove the segment. Writing through a read-only mapping would fault,
  // hence the test.
  if (!read_only) static_cast<shmem_stats*>(record)->shmid = id;
  return record;
}

int shmem_ipc_detach_shmem(void* record, const char* /*name*/, std::size_t /*size*/) {
  if (record == nullptr) return -1;
  // Must be read before shmdt, after which the record is no longer mapped.
  int id = static_cast<shmem_stats*>(record)->shmid;
  int result = 0;
  if (shmdt(record) < 0) {
    std::perror("shmdt");
    result = -1;
  }
  // Tried even when shmdt failed. Removal takes effect once the last process has detached, so
  // others that are still attached keep their mapping.
  if (shmctl(id, IPC_RMID, nullptr) < 0) {
    std::perror("shmctl");
    result = -1;
  }
  return result;
}

// Without a host root the name is used as it stands; with one, a dot and eight hex digits are
// added.
std::string shmem_posix_name(const char* name) {
  std::string text = name != nullptr ? name : "";
  if (HostRoot().empty()) return text;
  unsigned char head[4] = {};
  std::memcpy(head, text.data(), text.size() < sizeof head ? text.size() : sizeof head);
  char tag[16];
  // The low bit is forced on because HostIpcKey returns key 0 unchanged, which would give an empty
  // name the same tag under every root. Names that differ only in that bit stay distinct, since
  // the tag follows the full name.
  std::snprintf(tag, sizeof tag, ".%08x",
                static_cast<unsigned>(HostIpcKey(static_cast<key_t>(GetBE32(head) | 1u))));
  return text + tag;
}

void* shmem_posix_attach_shmem(const char* name, std::size_t size, int flags) {
  const std::string host_name = shmem_posix_name(name);
  name = host_name.c_str();
  int fd = shm_open(name, flags, 0644);
  if (fd < 0) {
    std::perror("shm_open");
    return nullptr;
  }
  // A new object has length 0, so a caller that creates one must pass O_TRUNC as well to have it
  // sized.
  if ((flags & O_TRUNC) != 0 && ftruncate(fd, static_cast<off_t>(size)) < 0) {
    std::perror("ftruncate");
    close(fd);
    shm_unlink(name);
    return nullptr;
  }
  int prot = ReadOnly(flags) ? PROT_READ : PROT_READ | PROT_WRITE;
  void* record = mmap(nullptr, size, prot, MAP_SHARED, fd, 0);
  if (record == MAP_FAILED) {
    std::perror("mmap");
    close(fd);
    shm_unlink(name);
    return nullptr;
  }
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  return record;
}

int shmem_posix_detach_shmem(void* record, const char* name, std::size_t size) {
  if (record != nullptr) munmap(record, size);
  // Only the name goes away; processes that have the object mapped keep it. The result is that of
  // the unlink alone, which is done for a null record too.
  return shm_unlink(shmem_posix_name(name).c_str());
}

int shmem_init() {
  shm_odetic_stats = nullptr;
  if (sizeof(shmem_stats) > kShmemSegmentSize) {
    std::printf("Error: shared memory too small\n");
    std::exit(0);
  }
  bool created = false;
  // An existing segment is tried first. When there is none, as on a first start, the attach prints
  // a shmget error before the create below is tried.
  void* record = shmem_ipc_attach_shmem(kShmemName, kShmemSegmentSize, O_RDWR);
  if (record == nullptr) {
    record = shmem_ipc_attach_shmem(kShmemName, kShmemSegmentSize, O_RDWR | O_CREAT | O_TRUNC);
    created = true;
  }
  if (record == nullptr) {
    std::printf("shmem failed to create\n");
    return -1;
  }
  shm_odetic_stats = static_cast<shmem_stats*>(record);
  // The first four bytes are skipped because the attach has just stored the identifier there, and
  // shmem_destroy depends on it. Counters and texts left in a reopened segment are reset.
  std::memset(reinterpret_cast<char*>(record) + sizeof(std::int32_t), 0,
              sizeof(shmem_stats) - sizeof(std::int32_t));
  std::printf(created ? "shmem created @%p\n" : "shmem opened @%p\n", record);
  return 0;
}

void shmem_destroy() {
  std::printf("shmem_destroy\n");
  if (shm_odetic_stats != nullptr) {
    shmem_ipc_detach_shmem(shm_odetic_stats, kShmemName, kShmemSegmentSize);
    // Setters called after this do nothing, and a second shmem_destroy only prints its line.
    shm_odetic_stats = nullptr;
  }
}

void shmem_set_software_version(const char* text) { SetText(&shmem_stats::software_version, text); }
void shmem_set_firmware_version(const char* text) { SetText(&shmem_stats::firmware_version, text); }
void shmem_set_copyright(const char* text) { SetText(&shmem_stats::copyright, text); }
void shmem_set_product_name(const char* text) { SetText(&shmem_stats::product_name, text); }
void shmem_set_ident_serial_number(const char* text) { SetText(&shmem_stats::serial_number, text); }
void shmem_set_ltcin_tc(const char* text) { SetText(&shmem_stats::ltcin_tc, text); }

void shmem_set_uuid(const std::uint8_t* bytes, std::size_t length) {
  if (shm_odetic_stats == nullptr || bytes == nullptr) return;
  // At most 16 bytes are taken. A shorter value leaves the remaining bytes as they were, unlike
  // the text setters, which clear the rest.
  std::size_t n = length < sizeof shm_odetic_stats->uuid ? length : sizeof shm_odetic_stats->uuid;
  std::memcpy(shm_odetic_stats->uuid, bytes, n);
}

// The setters from here on store the value given and add nothing, so the caller keeps the running
// totals.
void shmem_set_video_skipped_count(int value) { SetInt(&shmem_stats::video_skipped, value); }
void shmem_set_video_repeat_count(int value) { SetInt(&shmem_stats::video_repeat, value); }
void shmem_set_video_skhead_count(int value) { SetInt(&shmem_stats::video_skhead, value); }
void shmem_set_video_overflow_count(int value) { SetInt(&shmem_stats::video_overflow, value); }
void shmem_set_video_underflow_count(int value) { SetInt(&shmem_stats::video_underflow, value); }
void shmem_set_audio_skipped_count(int value) { SetInt(&shmem_stats::audio_skipped, value); }
void shmem_set_audio_repeat_count(int value) { SetInt(&shmem_stats::audio_repeat, value); }
void shmem_set_audio_error_count(int value) { SetInt(&shmem_stats::audio_errors, value); }
void shmem_set_audio_overflow_count(int value) { SetInt(&shmem_stats::audio_overflow, value); }
void shmem_set_audio_underflow_count(int value) { SetInt(&shmem_stats::audio_underflow, value); }
void shmem_set_video_buffer_fullness(int value) { SetInt(&shmem_stats::video_buffer_fullness, value); }
void shmem_set_video_buffer_caching(int value) { SetInt(&shmem_stats::video_buffer_caching, value); }
void shmem_set_audio_buffer_fullness(int value) { SetInt(&shmem_stats::audio_buffer_fullness, value); }
void shmem_set_audio_buffer_caching(int value) { SetInt(&shmem_stats::audio_buffer_caching, value); }
void shmem_set_ltcin_status(int value) { SetInt(&shmem_stats::ltcin_status, value); }
void shmem_set_ltcin_phase(int value) { SetInt(&shmem_stats::ltcin_phase, value); }

// The date and the counter of a sync event are separate calls; neither updates the other.
void shmem_set_last_sync_lost_date() { SetNow(&shmem_stats::last_sync_lost_date); }
void shmem_set_last_sync_gain_date() { SetNow(&shmem_stats::last_sync_gain_date); }
void shmem_inc_sync_lost_counter() { Increment(&shmem_stats::sync_lost); }
void shmem_inc_sync_gain_counter() { Increment(&shmem_stats::sync_gain); }

// The dump functions read through the pointer without a test, so it must not be null. The uuid is
// not printed here.
void shmem_dump_ident(const shmem_stats* r) {
  std::printf("--ident--\n");
  std::printf("\tsoftware_version:\t%.*s\n", Width(r->software_version), r->software_version);
  std::printf("\tfirmware_version:\t%.*s\n", Width(r->firmware_version), r->firmware_version);
  std::printf("\tproduct_name:\t\t%.*s\n", Width(r->product_name), r->product_name);
  std::printf("\tserial_number:\t\t%.*s\n", Width(r->serial_number), r->serial_number);
  std::printf("\tcopyright:\t\t%.*s\n", Width(r->copyright), r->copyright);
}

void shmem_dump_video(const shmem_stats* r) {
  std::printf("--video--\n");
  std::printf("\tvideo_skip:\t%d\n", r->video_skipped);
  std::printf("\tvideo_repeat:\t%d\n", r->video_repeat);
  std::printf("\tvideo_overflow:\t%d\n", r->video_overflow);
  std::printf("\tvideo_underflow:\t%d\n", r->video_underflow);
  std::printf("\tvideo_skhead:\t%d\n", r->video_skhead);
}

void shmem_dump_audio(const shmem_stats* r) {
  std::printf("--audio--\n");
  std::printf("\taudio_skip:\t%d\n", r->audio_skipped);
  std::printf("\taudio_repeat:\t%d\n", r->audio_repeat);
  std::printf("\taudio_overflow:\t%d\n", r->audio_overflow);
  std::printf("\taudio_underflow:\t%d\n", r->audio_underflow);
  std::printf("\taudio_errors:\t%d\n", r->audio_errors);
}

void shmem_dump_stats(const shmem_stats* r) {
  std::printf("--stats--\n");
  std::printf("\taudio_caching:\t%d\n", r->audio_buffer_caching);
  std::printf("\taudio_fullness:\t%d %%\n", r->audio_buffer_fullness);
  std::printf("\tvideo_caching:\t%d\n", r->video_buffer_caching);
  std::printf("\tvideo_fullness:\t%d %%\n", r->video_buffer_fullness);
}

void shmem_dump_sync(const shmem_stats* r) {
  std::printf("--sync--\n");
  std::printf("\tsync_gain:\t%d\n", r->sync_gain);
  // Empty until a gain has been dated since shmem_init cleared the record.
  std::printf("\tlast_gain:\t%.*s\n", Width(r->last_sync_gain_date), r->last_sync_gain_date);
  std::printf("\tsync_lost:\t%d\n", r->sync_lost);
  std::printf("\tlast_lost:\t%.*s\n", Width(r->last_sync_lost_date), r->last_sync_lost_date);
}

}  // namespace halyard
