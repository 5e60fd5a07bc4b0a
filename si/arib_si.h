// ARIB service information: monitors and getters of the twelve tables,
// the section and table parsers and printers, and the free operations.
//
// Every parsed record lives in a memory chain of its own, the chain's handle
// in the pointer-sized word just before the record; the record's arrays and
// descriptor copies are further allocations of the same chain, so one free
// operation releases all of it. Descriptor loops are kept as raw bytes with
// their length and descriptor count.
#pragma once

#include <cstdint>

#include "arib_descriptor.h"
#include "psi_library.h"
#include "qv_errors.h"

extern "C" {

// User bytes of one record's chain, per table.
#define ARIB_SECTION_LIMIT 16384u  // CAT, ECM, EMM, TOT, DIT
// A limit has to cover the record, its arrays and its descriptor copies together, because they are
// all allocations of one chain. Adding a field to an entry type therefore uses up more of it for
// each entry parsed.
#define ARIB_PAT_LIMIT 16384u
#define ARIB_PMT_LIMIT 16384u
#define ARIB_NIT_LIMIT 16384u
#define ARIB_SDT_LIMIT 8192u
#define ARIB_BIT_LIMIT 2048u
#define ARIB_SIT_LIMIT 16384u
#define ARIB_EIT_LIMIT 16384u
// One frame carries this value to both the section parser and the table assembler, so it has to
// suffice for either kind of record.
#define ARIB_SDTT_LIMIT 16384u

// --- PAT and PMT ------------------------------------------------------------

struct AribPatProgram {
  // Tells which of the two PIDs below applies. An entry with program_number 0 and PID 0x10 has
  // network_PID 0x10 and program_map_PID 0; test this number, not the PIDs, to tell the cases
  // apart.
  std::uint16_t program_number;
  std::uint16_t network_PID;      // when program_number is 0, else 0
  std::uint16_t program_map_PID;  // when program_number is not 0, else 0
};

// The PAT is offered one section at a time; there is no assembled form in this header. A caller
// that needs all programs of a PAT with several sections has to collect them using section_number
// and last_section_number.
struct AribPatSection {
  std::uint8_t table_id;
  std::uint16_t transport_stream_id;
  std::uint8_t version_number;
  std::uint8_t current_next_indicator;
  std::uint8_t section_number;
  std::uint8_t last_section_number;
  std::uint16_t numPrograms;
  AribPatProgram* programs;
};

// The two descriptor numbers measure different things. Descriptors with payloads of 3 and 1 bytes
// occupy 5 + 3 bytes, so descriptor_length is 8 and numDescriptors is 2. To walk the loop, step by
// 2 plus the descriptor's second byte and stop at descriptor_length.
struct AribPmtStream {
  std::uint8_t stream_type;
  std::uint16_t elementary_PID;
  std::uint16_t numDescriptors;
  std::uint16_t descriptor_length;
  std::uint8_t* descriptors;
};

#define ARIB_PMT_MAX_STREAMS 32

// Has two levels of descriptors: those here apply to the whole program, those in a stream entry to
// that stream.
struct AribPmtSection {
  std::uint8_t table_id;
  std::uint16_t program_number;
  std::uint8_t version_number;
  std::uint8_t current_next_indicator;
  std::uint8_t section_number;
  std::uint8_t last_section_number;
  std::uint16_t pcr_PID;
  std::uint16_t numDescriptors;
  std::uint16_t descriptor_length;
  std::uint8_t* descriptors;
  std::uint16_t numStreams;
  AribPmtStream* streams;
};

// Like the other assembled types below, this one drops table_id, current_next_indicator and the
// section numbers. Code that needs them has to work from the section record.
struct AribPmt {
  // A PMT section does not carry its own PID, which is why AribPmtSection has no such field.
  std::uint16_t pid;
  std::uint16_t program_number;
  std::uint8_t version_number;
  std::uint16_t pcr_PID;
  std::uint16_t numDescriptors;
  std::uint16_t descriptor_length;
  std::uint8_t* descriptors;  // null when numDescriptors is 0
  std::uint16_t numStreams;
  AribPmtStream* streams;
};

// --- CAT, ECM, EMM ---------------------------------------------------------

struct AribCatSection {
  std::uint8_t table_id;
  std::uint8_t version_number;
  std::uint8_t current_next_indicator;
  std::uint8_t section_number;
  std::uint8_t last_section_number;
  std::uint16_t numDescriptors;
  std::uint16_t descriptor_length;  // every byte between the header and the CRC
  std::uint8_t* descriptors;
};

// The body is kept as bytes and not interpreted. It is binary data, so use body_length for its
// extent and do not look for a terminator.
struct AribEcmSection {
  std::uint8_t table_id;
  std::uint8_t version_number;
  std::uint8_t current_next_indicator;
  std::uint8_t section_number;
  std::uint8_t last_section_number;
  std::uint16_t body_length;
  std::uint8_t* body;
};

// Differs from the ECM record in keeping table_id_extension. The body is again raw bytes measured
// by body_length.
struct AribEmmSection {
  std::uint8_t table_id;  // 0x84 or 0x85
  std::uint16_t table_id_extension;
  std::uint8_t version_number;
  std::uint8_t current_next_indicator;
  std::uint8_t section_number;
  std::uint8_t last_section_number;
  std::uint16_t body_length;
  std::uint8_t* body;
};

// --- TOT, DIT ---------------------------------------------------------------

struct AribTotSection {
  std::uint8_t table_id;
  // Wider than the 16 transmitted bits to make room for the added bit: 49220 is stored as 114756,
  // 49221 as itself. Converting back to 16 bits loses that distinction.
  std::uint32_t JST_date;  // MJD; read values up to 49220 have bit 16 set
  // Room for six digits and the terminator. There are no separators, so the minutes begin at index
  // 2 and the seconds at index 4.
  char JST_time[7];        // "hhmmss"
  std::uint16_t numDescriptors;
  std::uint16_t descriptor_length;
  std::uint8_t* descriptors;
};

// The whole payload is one flag, so this record has no arrays.
struct AribDitSection {
  std::uint8_t table_id;
  std::uint8_t transition_flag;
};

// --- NIT --------------------------------------------------------------------

struct AribNitTransportStream {
  std::uint16_t transport_stream_id;
  std::uint16_t original_network_id;
  std::uint16_t numDescriptors;
  std::uint16_t descriptor_length;
  std::uint8_t* descriptors;
};

// The network descriptors apply to the network as a whole; each transport stream entry has a loop
// of its own with a separate count and length.
struct AribNitSection {
  std::uint8_t table_id;
  std::uint16_t network_id;
  std::uint8_t version_number;
  std::uint8_t current_next_indicator;
  std::uint8_t section_number;
  std::uint8_t last_section_number;
  std::uint16_t numDescriptors;
  std::uint16_t descriptor_length;
  std::uint8_t* descriptors;
  std::uint16_t numTransportStreams;
  AribNitTransportStream* transportStreams;
};

// The pointers lead into this record's own chain, so they become invalid together when the table
// is freed.
struct AribNit {
  std::uint16_t network_id;
  std::uint8_t version_number;
  std::uint16_t numDescriptors;
  std::uint16_t descriptor_length;
  std::uint8_t* descriptors;  // section 0's network descriptors
  std::uint16_t numTransportStreams;
  AribNitTransportStream* transportStreams;
};

// --- SDT --------------------------------------------------------------------

struct AribSdtService {
  // Unique within a transport stream, so keep it together with the transport_stream_id and
  // original_network_id of the enclosing record when services from several streams are stored.
  std::uint16_t service_id;
  std::uint8_t EIT_schedule_flag;
  std::uint8_t EIT_present_following_flag;
  // Do not use this to decide whether a service is on air; the value carries no information here.
  std::uint8_t running_status;  // always 0
  std::uint8_t free_CA_mode;
  std::uint16_t numDescriptors;
  std::uint16_t descriptor_length;
  std::uint8_t* descriptors;
};

// The two table ids separate the stream being received (0x42) from other streams (0x46). Check
// table_id before taking transport_stream_id for the current one.
struct AribSdtSection {
  std::uint8_t table_id;  // 0x42 or 0x46
  std::uint16_t transport_stream_id;
  std::uint8_t version_number;
  std::uint8_t current_next_indicator;
  std::uint8_t section_number;
  std::uint8_t last_section_number;
  std::uint16_t original_network_id;
  std::uint16_t numServices;
  AribSdtService* services;
};

// Without table_id, the record no longer says whether it came from 0x42 or 0x46. The caller has to
// remember which one it asked GetAribSdt for.
struct AribSdt {
  std::uint16_t transport_stream_id;
  std::uint8_t version_number;
  std::uint16_t original_network_id;
  std::uint16_t numServices;
  AribSdtService* services;
};

// --- BIT --------------------------------------------------------------------

struct AribBitBroadcaster {
  std::uint8_t broadcaster_id;
  std::uint16_t numDescriptors;
  std::uint16_t descriptor_length;
  std::uint8_t* descriptors;
};

// Holds two levels: a first loop for the whole network, then one loop for each broadcaster.
struct AribBitSection {
  std::uint8_t table_id;
  std::uint16_t network_id;
  std::uint8_t version_number;
  std::uint8_t current_next_indicator;
  std::uint8_t section_number;
  std::uint8_t last_section_number;
  std::uint16_t numDescriptors;
  std::uint16_t descriptor_length;
  std::uint8_t* descriptors;  // null for an empty first loop
  std::uint16_t numBroadcasters;
  AribBitBroadcaster* broadcasters;
};

// The pointer rule differs from the section record's. Code written for this type may go without a
// null test on descriptors, but that code can't be reused on AribBitSection as it stands.
struct AribBit {
  std::uint16_t network_id;
  std::uint8_t version_number;
  std::uint16_t numDescriptors;
  std::uint16_t descriptor_length;
  std::uint8_t* descriptors;  // section 0's first loop, never null
  std::uint16_t numBroadcasters;
  AribBitBroadcaster* broadcasters;
};

// --- SIT --------------------------------------------------------------------

struct AribSitService {
  std::uint16_t service_id;
  std::uint8_t running_status;
  std::uint16_t numDescriptors;
  std::uint16_t descriptor_length;
  std::uint8_t* descriptors;
};

// There is no network or stream id in this record; version and section numbers are all that tell
// one SIT section from another.
struct AribSitSection {
  std::uint8_t table_id;
  std::uint8_t version_number;
  std::uint8_t current_next_indicator;
  std::uint8_t section_number;
  std::uint8_t last_section_number;
  std::uint16_t numDescriptors;
  std::uint16_t descriptor_length;
  std::uint8_t* descriptors;  // null for an empty loop
  std::uint16_t numServices;
  AribSitService* services;
};

// As with the BIT, descriptors can be null in the section record but not here, so an empty loop is
// recognised by its count or length.
struct AribSit {
  std::uint8_t version_number;
  std::uint16_t numDescriptors;
  std::uint16_t descriptor_length;
  std::uint8_t* descriptors;  // never null
  std::uint16_t numServices;
  AribSitService* services;
};

// --- EIT --------------------------------------------------------------------

struct AribEitEvent {
  std::uint16_t event_id;
  std::uint32_t start_date;  // MJD; read values up to 49220 have bit 16 set
  // Test the first char before converting: an undefined time is an empty string, not "000000",
  // which is midnight.
  char start_time[7];        // "hhmmss", empty when undefined
  // Independent of start_time; either may be empty while the other holds digits. A length of one
  // and a half hours reads "013000".
  char duration[7];          // "hhmmss", empty when undefined
  std::uint8_t running_status;
  std::uint8_t free_CA_mode;
  std::uint16_t numDescriptors;
  std::uint16_t descriptor_length;
  std::uint8_t* descriptors;
};

// The last two header fields, segment_last_section_number and last_table_id, describe how a
// schedule is spread over sections and table ids. They exist in this record and not in AribEit.
struct AribEitSection {
  std::uint8_t table_id;  // 0x4E to 0x6F
  std::uint16_t service_id;
  std::uint8_t version_number;
  std::uint8_t current_next_indicator;
  std::uint8_t section_number;
  std::uint8_t last_section_number;
  std::uint16_t transport_stream_id;
  std::uint16_t original_network_id;
  std::uint8_t segment_last_section_number;
  std::uint8_t last_table_id;
  std::uint16_t numEvents;
  AribEitEvent* events;
};

// Events of one service. The table_id is not kept, so present/following and schedule tables look
// alike once assembled, and the caller has to know which it requested.
struct AribEit {
  std::uint16_t service_id;
  std::uint8_t version_number;
  std::uint16_t transport_stream_id;
  std::uint16_t original_network_id;
  std::uint16_t numEvents;
  AribEitEvent* events;
};

// --- SDTT -------------------------------------------------------------------

struct AribSdttSchedule {
  std::uint32_t start_date;  // MJD, windowed as the EIT's
  char start_time[7];
  char duration[7];
};

// Owns two variable parts, schedules and descriptors. A copy into another record has to duplicate
// both, as a plain struct copy would still point into the source's chain.
struct AribSdttContent {
  std::uint16_t group_id;
  std::uint16_t target_version;
  std::uint16_t new_version;
  std::uint8_t download_level;
  std::uint8_t version_indicator;
  std::uint16_t numSchedules;
  AribSdttSchedule* schedules;
  std::uint16_t numDescriptors;
  // The bytes left for descriptors after the schedules, not the content length as transmitted.
  std::uint16_t descriptor_length;
  std::uint8_t* descriptors;
};

// A record returned by the parser has current_next_indicator 1, because sections with 0 are
// refused.
struct AribSdttSection {
  std::uint8_t table_id;
  std::uint8_t maker_id;
  std::uint8_t model_id;
  std::uint8_t version_number;
  std::uint8_t current_next_indicator;
  std::uint8_t section_number;
  std::uint8_t last_section_number;
  std::uint16_t transport_stream_id;
  std::uint16_t original_network_id;
  std::uint16_t service_id;
  std::uint16_t numContents;
  AribSdttContent* contents;
};

// Header values are copied one by one in ParseAribSdtt, so a field added here stays unfilled until
// it is also added there.
struct AribSdtt {
  std::uint8_t maker_id;
  std::uint8_t model_id;
  std::uint8_t version_number;
  std::uint16_t transport_stream_id;
  std::uint16_t original_network_id;
  std::uint16_t service_id;
  std::uint16_t numContents;
  AribSdttContent* contents;
};

// --- monitors ---------------------------------------------------------------

ErrCode MonitorAribPat(std::uint32_t tsd, std::uint32_t mode, std::uint32_t option, PSIEventProc eventProc,
                       std::uintptr_t userParam, usrPSIControl** monitor);
// Needs both values: sections for several programs may share one PID, and the program number picks
// out the wanted one.
ErrCode MonitorAribPmt(std::uint32_t tsd, std::uint16_t pid, std::uint16_t program_number, std::uint32_t mode,
                       std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam,
                       usrPSIControl** monitor);
ErrCode MonitorAribCat(std::uint32_t tsd, std::uint32_t mode, std::uint32_t option, PSIEventProc eventProc,
                       std::uintptr_t userParam, usrPSIControl** monitor);
// Takes the PID from the caller, since an ECM has no fixed one; it is announced by a descriptor in
// the PMT.
ErrCode MonitorAribEcm(std::uint32_t tsd, std::uint16_t pid, std::uint32_t mode, std::uint32_t option,
                       PSIEventProc eventProc, std::uintptr_t userParam, usrPSIControl** monitor);
ErrCode MonitorAribNit(std::uint32_t tsd, std::uint16_t network_id, std::uint32_t mode, std::uint32_t option,
                       PSIEventProc eventProc, std::uintptr_t userParam, usrPSIControl** monitor);
ErrCode MonitorAribSdt(std::uint32_t tsd, std::uint8_t table_id, std::uint16_t transport_stream_id,
                       std::uint32_t mode, std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam,
                       usrPSIControl** monitor);
ErrCode MonitorAribEit(std::uint32_t tsd, std::uint8_t table_id, std::uint16_t service_id, std::uint32_t mode,
                       std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam,
                       usrPSIControl** monitor);
// Has no mode parameter, and neither has the DIT monitor. These two tables are single short
// sections without a version number.
ErrCode MonitorAribTot(std::uint32_t tsd, std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam,
                       usrPSIControl** monitor);
ErrCode MonitorAribDit(std::uint32_t tsd, std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam,
                       usrPSIControl** monitor);
ErrCode MonitorAribSit(std::uint32_t tsd, std::uint32_t mode, std::uint32_t option, PSIEventProc eventProc,
                       std::uintptr_t userParam, usrPSIControl** monitor);
// Selects by maker and model, the two bytes that begin the SDTT header after the section length.
ErrCode MonitorAribSdtt(std::uint32_t tsd, std::uint8_t maker_id, std::uint8_t model_id, std::uint32_t mode,
                        std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam,
                        usrPSIControl** monitor);
ErrCode MonitorAribBit(std::uint32_t tsd, std::uint16_t network_id, std::uint32_t mode, std::uint32_t option,
                       PSIEventProc eventProc, std::uintptr_t userParam, usrPSIControl** monitor);

// --- free operations --------------------------------------------------------

ErrCode FreeAribSection(void* record);
// The argument is untyped, so the compiler can't catch a wrong pointer. It must be the record
// itself: the chain handle is found in the word before it, and an inner array such as contents has
// no such handle.
ErrCode FreeAribTable(void* record);

// --- parsers and printers ---------------------------------------------------

ErrCode ParseAribPatSection(const std::uint8_t* section, AribPatSection** record);
ErrCode ParseAribPmtSection(const std::uint8_t* section, AribPmtSection** record);
// Takes a delivery in a PSIDataArray, where the section parsers take the raw bytes of one section.
// The two inputs are not interchangeable.
ErrCode ParseAribPmt(const PSIDataArray* psiData, AribPmt** table);
// The printers take the address of the record pointer, so the variable passed to a parser as
// &record is passed here in the same way.
void PrintAribPatSection(AribPatSection* const* record);
void PrintAribPmtSection(AribPmtSection* const* record);
void PrintAribPmt(AribPmt* const* table);

ErrCode ParseAribCatSection(const std::uint8_t* section, AribCatSection** record);
ErrCode ParseAribEcmSection(const std::uint8_t* section, AribEcmSection** record);
// EMM sections have a parser and a printer but no monitor or getter among these declarations, so
// the caller supplies the bytes.
ErrCode ParseAribEmmSection(const std::uint8_t* section, AribEmmSection** record);
void PrintAribCatSection(AribCatSection* const* record);
void PrintAribEcmSection(AribEcmSection* const* record);
void PrintAribEmmSection(AribEmmSection* const* record);

ErrCode ParseAribTotSection(const std::uint8_t* section, AribTotSection** record);
ErrCode ParseAribDitSection(const std::uint8_t* section, AribDitSection** record);
void PrintAribTotSection(AribTotSection* const* record);
void PrintAribDitSection(AribDitSection* const* record);

ErrCode ParseAribNitSection(const std::uint8_t* section, AribNitSection** record);
ErrCode ParseAribNit(const PSIDataArray* psiData, AribNit** table);
void PrintAribNitSection(AribNitSection* const* record);
void PrintAribNit(AribNit* const* table);

ErrCode ParseAribSdtSection(const std::uint8_t* section, AribSdtSection** record);
ErrCode ParseAribSdt(const PSIDataArray* psiData, AribSdt** table);
void PrintAribSdtSection(AribSdtSection* const* record);
void PrintAribSdt(AribSdt* const* table);

ErrCode ParseAribEitSection(const std::uint8_t* section, AribEitSection** record);
ErrCode ParseAribEit(const PSIDataArray* psiData, AribEit** table);
void PrintAribEitSection(AribEitSection* const* record);
void PrintAribEit(AribEit* const* table);

ErrCode ParseAribBitSection(const std::uint8_t* section, AribBitSection** record);
ErrCode ParseAribBit(const PSIDataArray* psiData, AribBit** table);
void PrintAribBitSection(AribBitSection* const* record);
void PrintAribBit(AribBit* const* table);

ErrCode ParseAribSitSection(const std::uint8_t* section, AribSitSection** record);
ErrCode ParseAribSit(const PSIDataArray* psiData, AribSit** table);
void PrintAribSitSection(AribSitSection* const* record);
void PrintAribSit(AribSit* const* table);

ErrCode ParseAribSdttSection(const std::uint8_t* section, AribSdttSection** record);
ErrCode ParseAribSdtt(const PSIDataArray* psiData, AribSdtt** table);
void PrintAribSdttSection(AribSdttSection* const* record);
void PrintAribSdtt(AribSdtt* const* table);

// --- getters ----------------------------------------------------------------

// The waiter of one getter call.
struct AribSyncRecord {
  // Null after the wait has ended means there is nothing to parse, which is how a timeout differs
  // from a delivery.
  PSIDataArray* data;  // the delivery parsed; null until one came
  std::uint32_t result;
  OS_SEMAPHORE_ID semaphore;
};

void AribSyncEventProc(std::uint32_t event, usrPSIControl* monitor, std::uintptr_t userParam);

// Each waits for one delivery (`timeout` in ticks, 0 without limit) and
// parses it; the out-parameter is written only by the parser.
ErrCode GetAribPatSection(std::uint32_t tsd, AribPatSection** record, std::uint32_t timeout);
// If the wait ends without a delivery, *table keeps the value it had before the call. Check the
// returned code before using or freeing it, or initialise the pointer to null first.
ErrCode GetAribPmt(std::uint32_t tsd, std::uint16_t pid, std::uint16_t program_number, AribPmt** table,
                   std::uint32_t timeout);
ErrCode GetAribCatSection(std::uint32_t tsd, AribCatSection** record, std::uint32_t timeout);
// Gives a section record, as do the PAT, CAT, TOT and DIT getters; these have no assembled form.
// The other getters give tables.
ErrCode GetAribEcmSection(std::uint32_t tsd, std::uint16_t pid, AribEcmSection** record, std::uint32_t timeout);
ErrCode GetAribNit(std::uint32_t tsd, std::uint16_t network_id, AribNit** table, std::uint32_t timeout);
ErrCode GetAribSdt(std::uint32_t tsd, std::uint8_t table_id, std::uint16_t transport_stream_id, AribSdt** table,
                   std::uint32_t timeout);
ErrCode GetAribBit(std::uint32_t tsd, std::uint16_t network_id, AribBit** table, std::uint32_t timeout);
ErrCode GetAribSit(std::uint32_t tsd, AribSit** table, std::uint32_t timeout);
// Fetches one table_id for each call, so a schedule spread over several ids needs several calls.
ErrCode GetAribEit(std::uint32_t tsd, std::uint8_t table_id, std::uint16_t service_id, AribEit** table,
                   std::uint32_t timeout);
ErrCode GetAribSdtt(std::uint32_t tsd, std::uint8_t maker_id, std::uint8_t model_id, AribSdtt** table,
                    std::uint32_t timeout);
ErrCode GetAribTotSection(std::uint32_t tsd, AribTotSection** record, std::uint32_t timeout);
ErrCode GetAribDitSection(std::uint32_t tsd, AribDitSection** record, std::uint32_t timeout);

}  // extern "C"
