// ATSC A/65 PSIP tables: monitors of the ten tables, the section and table
// parsers, the multiple string structure, the PSIP descriptors, the
// synchronous getters and the free operations.
//
// Every parsed record lives in a memory chain of its own (16384 bytes of
// record data at most), the chain's handle in the pointer-sized word just
// before the record; one free operation destroys the chain.
#pragma once

#include <cstdint>

#include "psi_library.h"
#include "qv_errors.h"

extern "C" {

#define ATSC_PSIP_BASE_PID 0x1FFB
#define ATSC_RECORD_LIMIT 16384u

// --- multiple string structure ----------------------------------------------

struct AtscStringSegment {
  std::uint32_t compression_type;
  std::uint32_t mode;
  std::uint8_t number_bytes;
  std::uint8_t* bytes;  // as transmitted, not terminated
};

struct AtscString {
  std::uint32_t ISO_639_language_code;  // three bytes, the first in bits 23..16
  std::uint8_t number_segments;
  AtscStringSegment* segments;
};

struct AtscMultipleString {
  std::uint8_t number_strings;
  AtscString* strings;
};

// --- virtual channel tables --------------------------------------------------

struct AtscVirtualChannel {
  std::uint16_t short_name[7];
  std::uint16_t major_channel_number;
  std::uint16_t minor_channel_number;
  std::uint32_t modulation_mode;
  std::uint32_t carrier_frequency;
  std::uint16_t channel_TSID;
  std::uint16_t program_number;
  std::uint32_t ETM_location;
  std::uint8_t access_controlled;
  std::uint8_t hidden;
  std::uint8_t hide_guide;
  std::uint32_t service_type;
  std::uint16_t source_id;
  std::uint16_t descriptors_length;
  std::uint8_t* descriptors;
};

struct AtscCableVirtualChannel {
  std::uint16_t short_name[7];
  std::uint16_t major_channel_number;
  std::uint16_t minor_channel_number;
  std::uint32_t modulation_mode;
  std::uint32_t carrier_frequency;
  std::uint16_t channel_TSID;
  std::uint16_t program_number;
  std::uint32_t ETM_location;
  std::uint8_t access_controlled;
  std::uint8_t hidden;
  std::uint32_t path_select;
  std::uint8_t out_of_band;
  std::uint8_t hide_guide;
  std::uint32_t service_type;
  std::uint16_t source_id;
  std::uint16_t descriptors_length;
  std::uint8_t* descriptors;
};

// One section of a TVCT (channels are AtscVirtualChannel) or of a CVCT
// (AtscCableVirtualChannel).
struct AtscVctSection {
  std::uint16_t transport_stream_id;
  std::uint8_t version_number;
  std::uint8_t current_next_indicator;
  std::uint8_t section_number;
  std::uint8_t last_section_number;
  std::uint8_t num_channels_in_section;
  void* channels;
  std::uint16_t additional_descriptors_length;
  std::uint8_t* additional_descriptors;
};

struct AtscVirtualChannelTable {
  std::uint16_t transport_stream_id;
  std::uint8_t version_number;
  std::uint8_t num_channels;
  void* channels;  // as in AtscVctSection
  std::uint16_t additional_descriptors_length;
  std::uint8_t* additional_descriptors;
};

// --- system time and master guide tables ------------------------------------

struct AtscSystemTimeTable {
  std::uint32_t system_time;
  std::uint8_t GPS_UTC_offset;
  std::uint8_t DS_status;
  std::uint8_t DS_day_of_month;
  std::uint8_t DS_hour;
  std::uint16_t descriptors_length;
  std::uint8_t* descriptors;
};

struct AtscMasterGuideEntry {
  std::uint32_t table_type;
  std::uint16_t table_type_PID;
  std::uint8_t table_type_version_number;
  std::uint32_t number_bytes;
  std::uint16_t table_type_descriptors_length;
  std::uint8_t* table_type_descriptors;
};

struct AtscMasterGuideTable {
  std::uint8_t version_number;
  std::uint16_t tables_defined;
  AtscMasterGuideEntry* tables;
  std::uint16_t descriptors_length;
  std::uint8_t* descriptors;
};

// --- event and extended text tables -----------------------------------------

struct AtscEvent {
  std::uint16_t event_id;
  std::uint32_t start_time;
  std::uint32_t ETM_location;
  std::uint32_t length_in_seconds;
  std::uint16_t title_length;
  std::uint8_t* title_text;  // a multiple string structure
  std::uint16_t descriptors_length;
  std::uint8_t* descriptors;
};

struct AtscEitSection {
  std::uint16_t source_id;
  std::uint8_t version_number;
  std::uint8_t section_number;
  std::uint8_t last_section_number;
  std::uint8_t num_events_in_section;
  AtscEvent* events;
};

struct AtscEventInformationTable {
  std::uint16_t source_id;
  std::uint8_t version_number;
  std::uint8_t num_events;
  AtscEvent* events;
};

struct AtscEttSection {
  std::uint8_t version_number;
  std::uint32_t ETM_id;
  std::uint16_t extended_text_message_length;
  std::uint8_t* extended_text_message;  // a multiple string structure
};

// --- rating region table -----------------------------------------------------

struct RatingValue {
  std::uint16_t abbrev_rating_value_length;
  std::uint8_t* abbrev_rating_value_text;
  std::uint16_t rating_value_length;
  std::uint8_t* rating_value_text;
};

struct RatingDimension {
  std::uint16_t dimension_name_length;
  std::uint8_t* dimension_name_text;
  std::uint8_t graduated_scale;
  std::uint8_t values_defined;
  RatingValue* values;
};

struct AtscRatingRegionTable {
  std::uint32_t rating_region;
  std::uint8_t version_number;
  std::uint16_t rating_region_name_length;
  std::uint8_t* rating_region_name_text;
  std::uint8_t dimensions_defined;
  RatingDimension* dimensions;
  std::uint16_t descriptors_length;
  std::uint8_t* descriptors;
};

// --- directed channel change tables ------------------------------------------

struct DccTerm {
  std::uint8_t dcc_selection_type;
  std::uint64_t dcc_selection_id;
  std::uint16_t dcc_term_descriptors_length;
  std::uint8_t* dcc_term_descriptors;
};

struct DccTest {
  std::uint8_t dcc_context;
  std::uint16_t dcc_from_major_channel_number;
  std::uint16_t dcc_from_minor_channel_number;
  std::uint16_t dcc_to_major_channel_number;
  std::uint16_t dcc_to_minor_channel_number;
  std::uint32_t dcc_start_time;
  std::uint32_t dcc_end_time;
  std::uint8_t dcc_term_count;
  DccTerm* terms;
  std::uint16_t dcc_test_descriptors_length;
  std::uint8_t* dcc_test_descriptors;
};

struct AtscDccTable {
  std::uint8_t dcc_subtype;
  std::uint8_t dcc_id;
  std::uint8_t version_number;
  std::uint8_t protocol_version;
  std::uint8_t dcc_test_count;
  DccTest* tests;
  std::uint16_t dcc_additional_descriptors_length;
  std::uint8_t* dcc_additional_descriptors;
};

struct DccsctUpdate {
  std::uint8_t update_type;
  std::uint8_t update_data_length;
  std::uint8_t genre_category_code;
  std::uint8_t* genre_category_name_text;
  std::uint8_t dcc_state_location_code;
  std::uint8_t* dcc_state_location_code_text;
  std::uint8_t state_code;
  std::uint16_t dcc_county_location_code;
  std::uint8_t* dcc_county_location_code_text;
  std::uint16_t dccsct_descriptors_length;
  std::uint8_t* dccsct_descriptors;
};

struct AtscDccSelectionCodeTable {
  std::uint16_t dccsct_type;
  std::uint8_t version_number;
  std::uint8_t protocol_version;
  std::uint8_t updates_defined;
  DccsctUpdate* updates;
  std::uint16_t dccsct_additional_descriptors_length;
  std::uint8_t* dccsct_additional_descriptors;
};

// --- emergency alert table ---------------------------------------------------

struct EasLocation {
  std::uint8_t state_code;
  std::uint8_t county_subdivision;
  std::uint16_t county_code;
};

struct EasException {
  std::uint8_t in_band_reference;
  std::uint16_t exception_major_channel_number;
  std::uint16_t exception_minor_channel_number;
  std::uint16_t exception_OOB_source_ID;
};

struct AtscEasSection {
  std::uint8_t sequence_number;
  std::uint16_t EAS_event_ID;
  std::uint32_t EAS_originator_code;
  std::uint8_t EAS_event_code_length;
  std::uint8_t* EAS_event_code;
  std::uint8_t nature_of_activation_text_length;
  std::uint8_t* nature_of_activation_text;
  std::uint8_t alert_message_time_remaining;
  std::uint32_t event_start_time;
  std::uint16_t event_duration;
  std::uint8_t alert_priority;
  std::uint16_t details_OOB_source_ID;
  std::uint16_t details_major_channel_number;
  std::uint16_t details_minor_channel_number;
  std::uint16_t audio_OOB_source_ID;
  std::uint16_t alert_text_length;
  std::uint8_t* alert_text;
  std::uint8_t location_code_count;
  EasLocation* locations;
  std::uint8_t exception_count;
  EasException* exceptions;
  std::uint16_t descriptors_length;
  std::uint8_t* descriptors;
};

// --- descriptors -------------------------------------------------------------

struct ServiceLocationElement {
  std::uint8_t stream_type;
  std::uint16_t elementary_PID;
  std::uint32_t ISO_639_language_code;
};

struct ServiceLocation {
  std::uint16_t PCR_PID;
  std::uint8_t number_elements;
  ServiceLocationElement* elements;
};

struct Ac3AudioStreamDescriptor {
  std::uint32_t sample_rate_code;
  std::uint8_t bsid;
  std::uint32_t bit_rate_code;
  std::uint32_t surround_mode;
  std::uint32_t bsmod;
  std::uint32_t num_channels;
  std::uint8_t full_svc;
  std::uint8_t langcod_present;
  std::uint32_t langcod;
  std::uint32_t langcod2;
  std::uint8_t mainid_asvcflags_present;
  std::uint8_t mainid_asvcflags;
  std::uint8_t textlen;
  std::uint32_t text_code;
  std::uint8_t* text;
};

struct CaptionService {
  std::uint32_t language;
  std::uint32_t digital_cc;
  union {
    std::uint8_t caption_service_number;  // digital_cc 1
    std::uint32_t line21_field;           // digital_cc 0
  };
  std::uint8_t easy_reader;
  std::uint8_t wide_aspect_ratio;
};

struct CaptionServiceDescriptor {
  std::uint8_t number_of_services;
  CaptionService* services;
};

struct RatedDimension {
  std::uint8_t rating_dimension_j;
  std::uint8_t rating_value;
};

struct ContentAdvisoryRegion {
  std::uint8_t rating_region;
  std::uint8_t rated_dimensions;
  RatedDimension* dimensions;
  std::uint16_t rating_description_length;
  std::uint8_t* rating_description_text;
};

struct ContentAdvisoryDescriptor {
  std::uint8_t rating_region_count;
  ContentAdvisoryRegion* regions;
};

struct ExtendedChannelNameDescriptor {
  std::uint16_t long_channel_name_length;
  std::uint8_t* long_channel_name_text;
};

struct TimeShiftedService {
  std::uint16_t time_shift;
  std::uint16_t major_channel_number;
  std::uint16_t minor_channel_number;
};

struct TimeShiftedServiceDescriptor {
  std::uint8_t number_of_services;
  TimeShiftedService* services;
};

struct ComponentNameDescriptor {
  std::uint16_t component_name_length;
  std::uint8_t* component_name_string;
};

struct DccDepartingRequestDescriptor {
  std::uint8_t dcc_departing_request_type;
  std::uint8_t dcc_departing_request_text_length;
  std::uint8_t* dcc_departing_request_text;
};

struct DccArrivingRequestDescriptor {
  std::uint8_t dcc_arriving_request_type;
  std::uint8_t dcc_arriving_request_text_length;
  std::uint8_t* dcc_arriving_request_text;
};

struct RedistributionControlDescriptor {
  std::uint8_t* rc_information;  // descriptor_length bytes
};

// --- acquisition -------------------------------------------------------------

ErrCode MonitorStt(std::uint32_t tsd, std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam,
                   usrPSIControl** monitor);
ErrCode MonitorMgt(std::uint32_t tsd, std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam,
                   usrPSIControl** monitor);
ErrCode MonitorTvct(std::uint32_t tsd, std::uint32_t mode, std::uint32_t option, PSIEventProc eventProc,
                    std::uintptr_t userParam, usrPSIControl** monitor);
ErrCode MonitorCvct(std::uint32_t tsd, std::uint32_t mode, std::uint32_t option, PSIEventProc eventProc,
                    std::uintptr_t userParam, usrPSIControl** monitor);
ErrCode MonitorRrt(std::uint32_t tsd, std::uint8_t rating_region, std::uint32_t option, PSIEventProc eventProc,
                   std::uintptr_t userParam, usrPSIControl** monitor);
ErrCode MonitorDcct(std::uint32_t tsd, std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam,
                    usrPSIControl** monitor);
ErrCode MonitorDccsct(std::uint32_t tsd, std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam,
                      usrPSIControl** monitor);
ErrCode MonitorEit(std::uint32_t tsd, std::uint16_t pid, std::uint16_t source_id, std::uint32_t mode,
                   std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam, usrPSIControl** monitor);
ErrCode MonitorEtt(std::uint32_t tsd, std::uint16_t pid, std::uint32_t ETM_id, std::uint32_t option,
                   PSIEventProc eventProc, std::uintptr_t userParam, usrPSIControl** monitor);
ErrCode MonitorEAS(std::uint32_t tsd, std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam,
                   usrPSIControl** monitor);

void FreeAtscSection(void* record);
void FreeAtscTable(void* table);
void FreeMultipleString(AtscMultipleString* record);

// --- parsers -------------------------------------------------------------------
// `section` points at a section's table_id byte; `sections` is a sectPtr
// array (entry n: the section whose section_number is n).

ErrCode ParseMultipleString(const std::uint8_t* bytes, std::uint16_t length, AtscMultipleString** record);

ErrCode ParseTvctSection(const std::uint8_t* section, AtscVctSection** record);
ErrCode ParseCvctSection(const std::uint8_t* section, AtscVctSection** record);
ErrCode ParseTvct(const std::uintptr_t* sections, AtscVirtualChannelTable** table);
ErrCode ParseCvct(const std::uintptr_t* sections, AtscVirtualChannelTable** table);

ErrCode ParseSttSection(const std::uint8_t* section, AtscSystemTimeTable** record);
ErrCode ParseMgtSection(const std::uint8_t* section, AtscMasterGuideTable** record);

ErrCode ParseEitSection(const std::uint8_t* section, AtscEitSection** record);
ErrCode ParseEit(const std::uintptr_t* sections, AtscEventInformationTable** table);
ErrCode ParseEttSection(const std::uint8_t* section, AtscEttSection** record);

ErrCode ParseRrtSection(const std::uint8_t* section, AtscRatingRegionTable** record);
ErrCode ParseDcctSection(const std::uint8_t* section, AtscDccTable** record);
ErrCode ParseDccsctSection(const std::uint8_t* section, AtscDccSelectionCodeTable** record);

ErrCode ParseEASSection(const std::uint8_t* section, AtscEasSection** record);

ErrCode ParseServiceLocationDescriptor(const std::uint8_t* descriptor, ServiceLocation** record);
ErrCode ParseAc3AudioStreamDescriptor(const std::uint8_t* descriptor, Ac3AudioStreamDescriptor** record);
ErrCode ParseCaptionServiceDescriptor(const std::uint8_t* descriptor, CaptionServiceDescriptor** record);
ErrCode ParseContentAdvisoryDescriptor(const std::uint8_t* descriptor, ContentAdvisoryDescriptor** record);
ErrCode ParseExtendedChannelNameDescriptor(const std::uint8_t* descriptor,
                                           ExtendedChannelNameDescriptor** record);
ErrCode ParseTimeShiftedServiceDescriptor(const std::uint8_t* descriptor, TimeShiftedServiceDescriptor** record);
ErrCode ParseComponentNameDescriptor(const std::uint8_t* descriptor, ComponentNameDescriptor** record);
ErrCode ParseDccDepartingRequestDescriptor(const std::uint8_t* descriptor,
                                           DccDepartingRequestDescriptor** record);
ErrCode ParseDccArrivingRequestDescriptor(const std::uint8_t* descriptor, DccArrivingRequestDescriptor** record);
ErrCode ParseRedistributionControlDescriptor(const std::uint8_t* descriptor,
                                             RedistributionControlDescriptor** record);

// --- synchronous getters -------------------------------------------------------

struct AtscSyncRecord {
  PSIDataArray* data;      // the first delivery; null until one came
  std::uint32_t result;
  OS_SEMAPHORE_ID semaphore;
};

void AtscSyncEventProc(std::uint32_t event, usrPSIControl* monitor, std::uintptr_t userParam);

ErrCode GetSttSection(std::uint32_t tsd, AtscSystemTimeTable** record, std::uint32_t timeout);
ErrCode GetMgtSection(std::uint32_t tsd, AtscMasterGuideTable** record, std::uint32_t timeout);
ErrCode GetTvct(std::uint32_t tsd, AtscVirtualChannelTable** table, std::uint32_t timeout);
ErrCode GetCvct(std::uint32_t tsd, AtscVirtualChannelTable** table, std::uint32_t timeout);
ErrCode GetRrtSection(std::uint32_t tsd, std::uint8_t rating_region, AtscRatingRegionTable** record,
                      std::uint32_t timeout);
ErrCode GetDcctSection(std::uint32_t tsd, AtscDccTable** record, std::uint32_t timeout);
ErrCode GetDccsctSection(std::uint32_t tsd, AtscDccSelectionCodeTable** record, std::uint32_t timeout);
ErrCode GetEit(std::uint32_t tsd, std::uint16_t pid, std::uint16_t source_id, AtscEventInformationTable** table,
               std::uint32_t timeout);
ErrCode GetEttSection(std::uint32_t tsd, std::uint16_t pid, std::uint32_t ETM_id, AtscEttSection** record,
                      std::uint32_t timeout);
ErrCode GetEASSection(std::uint32_t tsd, AtscEasSection** record, std::uint32_t timeout);

}  // extern "C"
