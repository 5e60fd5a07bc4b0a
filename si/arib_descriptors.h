// ARIB descriptor records, their parsers and printers (the framework they
// share is arib_descriptor.h).
//
// Each parser takes a pointer to the descriptor's tag byte; the descriptor's
// own descriptor_length bounds every read, and a field beyond a short body
// reads as 0. FreeAribDescriptor releases a record with all its arrays. Strings are the descriptor's own
// character codes, copied unconverted into fixed fields and ended with a NUL
// (where a field has room for one).
#pragma once

#include <cstdint>

#include "arib_descriptor.h"
#include "memchain.h"
#include "qv_errors.h"

extern "C" {

// --- conditional access, networks and services ----------------------------

struct AribConditionalAccessDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint8_t contained_PMT_flag;      // always 1
  std::uint8_t use_parental_rate_flag;  // always 0
  std::uint16_t CA_System_ID;
  std::uint16_t CA_PID;
  std::uint16_t numPrivate_data_bytes;
  std::uint8_t* private_data_byte;
};

struct AribNetworkNameDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  char text_char[21];
};

struct AribServiceListEntry {
  std::uint16_t service_id;
  std::uint8_t service_type;
};

struct AribServiceListDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint8_t contained_NIT_flag;  // always 1
  std::uint16_t numServices;
  AribServiceListEntry* services;
};

struct AribSatelliteDeliverySystemDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  float frequency_GHz;
  float orbital_position;
  std::uint8_t west_east_flag;  // 1 west, 0 east
  std::uint8_t polarization;
  std::uint8_t modulation;
  float symbol_rate;
  std::uint8_t FEC_inner;
};

struct AribServiceDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint8_t service_type;
  char service_provider_name[21];
  char service_name[21];
};

// --- event and time -------------------------------------------------------

struct AribShortEventDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  char ISO_639_language_code[4];
  char event_name[81];
  char text_char[161];
};

struct AribExtendedEventItem {
  std::uint8_t item_description_length;  // at most 16
  char item_description_char[17];
  std::uint8_t item_length;              // at most 200
  std::uint8_t item_char[200];           // item_length bytes, no NUL
};

struct AribExtendedEventDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint8_t descriptor_number;
  std::uint8_t last_descriptor_number;
  char ISO_639_language_code[4];
  std::uint8_t num_of_items;
  AribExtendedEventItem* items;
};

struct AribContentEntry {
  std::uint8_t content_nibble_level_1;
  std::uint8_t content_nibble_level_2;
  std::uint8_t user_nibble;  // both user nibbles
};

struct AribContentDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;  // at most 14 in a record
  std::uint8_t numContents;
  AribContentEntry* contents;
};

struct AribParentalRatingDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  char country_code[4];
  std::uint8_t rating;
};

struct AribLocalTimeOffsetDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  char country_code[4];
  std::uint8_t country_region_id;
  std::uint8_t local_time_offset_polarity;
  char local_time_offset[5];
  std::uint32_t time_of_change_date;  // MJD, 65536 added up to 49220
  char time_of_change_time[7];
  char next_time_offset[5];
};

// --- hyperlink ------------------------------------------------------------

struct LinkServiceInfo {
  std::uint16_t original_network_id;
  std::uint16_t transport_stream_id;
  std::uint16_t service_id;
};

struct LinkEventInfo {
  std::uint16_t original_network_id;
  std::uint16_t transport_stream_id;
  std::uint16_t service_id;
  std::uint16_t event_id;
};

struct LinkModuleInfo {
  std::uint16_t original_network_id;
  std::uint16_t transport_stream_id;
  std::uint16_t service_id;
  std::uint16_t event_id;
  std::uint8_t component_tag;
  std::uint16_t moduleId;
};

struct LinkContentInfo {
  std::uint16_t original_network_id;
  std::uint16_t transport_stream_id;
  std::uint16_t service_id;
  std::uint32_t content_id;
};

struct LinkContentModuleInfo {
  std::uint16_t original_network_id;
  std::uint16_t transport_stream_id;
  std::uint16_t service_id;
  std::uint32_t content_id;
  std::uint8_t component_tag;
  std::uint16_t moduleId;
};

struct LinkErtNodeInfo {
  std::uint16_t information_provider_id;
  std::uint16_t event_relation_id;
  std::uint16_t node_id;
};

struct AribHyperLinkDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint8_t hyper_linkage_type;
  std::uint8_t link_destination_type;  // 1 to 6; the pointer of that type is set
  LinkServiceInfo* link_service_info;
  LinkEventInfo* link_event_info;
  LinkModuleInfo* link_module_info;
  LinkContentInfo* link_content_info;
  LinkContentModuleInfo* link_content_module_info;
  LinkErtNodeInfo* link_ert_node_info;
};

// --- data broadcasting and caption -----------------------------------------

struct AribTargetAreaDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint8_t region_spec_type;
  std::uint8_t* bs_prefecture_spec;  // 7 bytes when region_spec_type is 1, else null
};

struct AribCaptionLanguage {
  std::uint8_t language_tag;
  std::uint8_t DMF;
  char ISO__lang_code[4];
};

struct AribCaptionInfo {
  std::uint8_t num_languages;
  AribCaptionLanguage* languages;
};

struct AribCarousel {
  std::uint8_t component_tag;
  std::uint8_t event_sect_flag;
  std::uint8_t comp_size_flag;
  std::uint8_t def_tran_flag;
  std::uint8_t def_DII_flag;
  std::uint8_t def_leak_flag;
  std::uint32_t comp_size;
  std::uint32_t trans_id;
  std::uint32_t timeout_DII;
  std::uint32_t leak_rate;
};

struct AribCarouselInfo {
  std::uint8_t num_of_carousels;
  AribCarousel* carousels;
};

struct AribBxmlInfo {
  std::uint8_t transmission_format;
  std::uint8_t auto_start_flag;
  std::uint8_t document_resolution;
  std::uint8_t use_xml;
  std::uint8_t def_version_flag;
  std::uint8_t independent_flag;
  std::uint8_t content_id_flag;
  std::uint8_t assoc_conts_flag;
  std::uint8_t style_for_tv_flag;
  std::uint8_t update_flag;
  char ISO_639_lang_code[4];
  std::uint32_t content_id;
  std::uint16_t content_version;
  std::uint16_t bml_major_version;
  std::uint16_t bml_minor_version;
  std::uint16_t bxml_major_version;
  std::uint16_t bxml_minor_version;
  AribCarouselInfo* carousel_Info;  // null unless transmission_format is 0
  std::uint8_t ondem_flag;
  std::uint8_t file_storable_flag;
};

struct AribDataContentsDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint16_t data_component_id;  // 7 or 8
  std::uint8_t entry_component;
  std::uint8_t num_caption_info;
  AribCaptionInfo* caption_info;
  std::uint8_t num_bxml_info;
  AribBxmlInfo* bxml_info;
  std::uint8_t num_of_component_ref;
  std::uint8_t* component_ref;
  char ISO_639_language_code[4];
  std::uint8_t text_length;
  char* text_char;  // text_length bytes and a NUL
};

struct AribVideoDecodeControlDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint8_t still_picture_flag;
  std::uint8_t sequence_end_code_flag;
  std::uint8_t video_encode_format;
};

struct AribAdditionalCaptionInfo {
  std::uint8_t DMF;
  std::uint8_t timing;
};

struct AribAdditionalCarouselInfo {
  std::uint8_t data_event_id;
  std::uint8_t event_section_flag;
};

struct AribAdditionalBxmlInfo {
  std::uint8_t transmission_format;
  std::uint8_t entry_point_flag;
  std::uint8_t auto_start_flag;
  std::uint8_t document_resolution;
  std::uint8_t use_xml;
  std::uint8_t default_version_flag;
  std::uint8_t independent_flag;
  std::uint8_t style_for_tv_flag;
  std::uint16_t bml_major_version;
  std::uint16_t bml_minor_version;
  std::uint16_t bxml_major_version;
  std::uint16_t bxml_minor_version;
  AribAdditionalCarouselInfo* carousel_info;  // null unless transmission_format is 0
  std::uint8_t ondemand_retrieval_flag;
  std::uint8_t file_storable_flag;
};

struct AribDataComponentDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint8_t data_component_id;  // low 8 bits of the descriptor's
  std::uint8_t num_additional_caption;
  AribAdditionalCaptionInfo* additional_caption;
  std::uint8_t num_additional_bxml_info;
  AribAdditionalBxmlInfo* additional_bxml_info;
};

struct AribPartialTransportStreamDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint32_t peak_rate;
  std::uint32_t Minimum_overall_smoothing_rate;
  std::uint16_t Maximum_overall_smoothing_buffer;
};

// --- conditional access and emergency --------------------------------------

struct AribCaEmmTsDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint16_t CA_system_id;  // always 5
  std::uint16_t transport_stream_id;
  std::uint16_t original_network_id;
  std::uint8_t power_supply_period;  // never 0
};

struct AribCaContractInfoDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint16_t CA_system_id;  // always 5
  std::uint8_t CA_unit_id;     // never 0
  std::uint8_t num_of_component;  // 1 to 12
  std::uint8_t* component_tag;
  std::uint8_t contract_verification_info_length;  // 0 to 172
  std::uint8_t* contract_verification_info;
  char fee_name[21];
};

struct AribCaServiceDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;  // at least 6
  std::uint16_t CA_System_id;      // always 5
  std::uint8_t CA_broadcaster_group_id;
  std::uint8_t message_control;
  std::uint16_t numServices;
  std::uint16_t* service;
};

struct AribEmergencyInformationDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint16_t service_id;  // the first service only
  std::uint8_t start_end_flag;
  std::uint8_t signal_level;
  std::uint16_t numArea_codes;
  std::uint16_t* area_code;
};

// --- download content --------------------------------------------------------

struct AribDownloadSubDescriptor {
  std::uint8_t sub_descriptor_type;
  std::uint8_t sub_descriptor_length;
  std::uint8_t* additionalInformation;
};

struct AribDownloadCompatibility {
  std::uint8_t descriptor_type;
  std::uint8_t specifier_type;
  char specifier_data[4];
  std::uint8_t maker_id;
  std::uint8_t model_id;
  std::uint8_t group_id;
  std::uint16_t version_id;
  std::uint16_t num_of_sub_descriptor;
  AribDownloadSubDescriptor* sub_descriptors;
};

struct AribDownloadModule {
  std::uint16_t module_id;
  std::uint32_t module_size;
  std::uint8_t module_info_length;
  std::uint8_t* module_info_byte;
};

struct AribDownloadContentDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint8_t reboot;
  std::uint8_t add_on;
  std::uint8_t compatibility_flag;
  std::uint8_t module_info_flag;
  std::uint8_t text_info_flag;
  std::uint32_t component_size;
  std::uint32_t download_id;
  std::uint32_t time_out_value_DII;
  std::uint32_t leak_rate;
  std::uint32_t component_tag;
  std::uint16_t num_of_compatibility;
  AribDownloadCompatibility* compatibility;
  std::uint16_t num_of_modules;
  AribDownloadModule* modules;
  std::uint8_t private_data_length;
  std::uint8_t* private_data;
  char ISO_639_language_code[4];  // "jpn" with a text, else empty
  std::uint8_t text_length;
  std::uint8_t* text_char;  // text_length bytes, no NUL
};

// --- system, network and broadcaster ---------------------------------------

struct AribSystemManagementDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint8_t broadcasting_flag;        // masked with 0xC0, in place; always 0
  std::uint8_t broadcasting_identifier;  // always 2
};

struct AribSiScheduleParameter {
  std::uint8_t media_type;
  std::uint8_t pattern;
  std::uint8_t schedule_range;
  std::uint16_t base_cycle;
  std::uint8_t cycle_group_count;  // 0 to 3
  std::uint8_t num_of_segment[3];
  std::uint8_t cycle[3];
};

struct AribSiTableParameter {
  std::uint8_t table_id;
  std::uint16_t table_cycle;
  std::uint16_t numFields;
  AribSiScheduleParameter* schedule;  // schedule tables only
};

struct AribSiParameterDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint8_t parameter_version;
  std::uint16_t update_time;
  std::uint16_t numTables;
  AribSiTableParameter* tables;
};

struct AribBroadcasterNameDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  char Broadcaster_name[21];
};

struct AribNetworkIdentificationDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  char country_code[4];  // always "JPN"
  char media_type[3];
  std::uint16_t network_id;
  std::uint16_t numPrivate_data;
  std::uint8_t* private_data;
};

// --- component and transmission ---------------------------------------------

struct AribComponentDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint8_t stream_content;
  std::uint8_t component_type;
  std::uint8_t component_tag;
  char ISO_639_language_code[4];
  char text_char[17];  // a text of 17 bytes has no NUL
};

struct AribStreamIdentifierDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint8_t component_tag;
};

struct AribHierarchicalTransmissionDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint8_t quality_level;
  std::uint16_t reference_PID;
};

struct AribDigitalCopyControlComponent {
  std::uint8_t component_tag;
  std::uint8_t digital_recording_control_data;
  std::uint8_t maximum_bit_rate_flag;
  std::uint8_t copy_control_type;
  std::uint8_t APS_control_data;
  std::uint8_t maximum_bit_rate;
};

struct AribDigitalCopyControlDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint8_t digital_recording_control_data;
  std::uint8_t maximum_bit_rate_flag;
  std::uint8_t component_control_flag;
  std::uint8_t copy_control_type;
  std::uint8_t APS_control_data;
  std::uint8_t maximum_bit_rate;
  std::uint16_t numComponents;
  AribDigitalCopyControlComponent* components;
};

struct AribAudioComponentDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint8_t stream_content;  // 2
  std::uint8_t component_type;
  std::uint8_t component_tag;
  std::uint8_t stream_type;  // 0x0F
  std::uint8_t simulcast_group_tag;
  std::uint8_t ES_multi_lingual_flag;
  std::uint8_t main_component_flag;
  std::uint8_t quality_indicator;
  std::uint8_t sampling_rate;
  char ISO_639_language_code[4];
  char ISO_639_language_code_2[4];
  char text_char[34];
};

// --- event grouping and partial TS time -------------------------------------

struct AribEventGroupEvent {
  std::uint16_t service_id;
  std::uint16_t event_id;
};

struct AribEventGroupDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint8_t group_type;
  std::uint8_t event_count;
  AribEventGroupEvent* events;
};

struct AribComponentGroupCaUnit {
  std::uint8_t CA_unit_id;
  std::uint8_t num_of_component;  // at most 15
  std::uint8_t component_tag[15];
};

struct AribComponentGroup {
  std::uint8_t component_group_id;
  std::uint8_t num_of_CA_unit;
  AribComponentGroupCaUnit* CA_units;
  std::uint8_t total_bit_rate;
  char text_char[17];
};

struct AribComponentGroupDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint8_t component_group_type;
  std::uint8_t total_bit_rate_flag;
  std::uint8_t num_of_group;
  AribComponentGroup* groups;
};

struct AribSeriesDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint16_t series_id;
  std::uint8_t repeat_label;
  std::uint8_t program_pattern;
  std::uint8_t expire_date_valid_flag;
  std::uint16_t expire_date;
  std::uint16_t episode_number;
  std::uint16_t last_episode_number;
  char series_name_char[41];
};

struct AribPartialTsTimeDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint8_t event_version_number;
  std::uint8_t event_start_time_flag;
  std::uint32_t event_start_date;
  char event_start_time[7];
  char duration[7];
  char offset[7];
  std::uint8_t offset_flag;
  std::uint8_t other_descriptor_status;
  std::uint8_t JST_time_flag;
  std::uint32_t JST_date;
  char JST_time[7];
};

// --- parsers and printers ---------------------------------------------------

#define ARIB_DESCRIPTOR_FUNCTIONS(Name)                                          \
  ErrCode ParseArib##Name(const std::uint8_t* descriptor, Arib##Name** record); \
  void PrintArib##Name(const Arib##Name* record);

ARIB_DESCRIPTOR_FUNCTIONS(ConditionalAccessDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(NetworkNameDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(ServiceListDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(SatelliteDeliverySystemDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(ServiceDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(ShortEventDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(ExtendedEventDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(ContentDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(ParentalRatingDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(LocalTimeOffsetDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(HyperLinkDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(TargetAreaDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(DataContentsDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(VideoDecodeControlDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(DataComponentDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(PartialTransportStreamDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(CaEmmTsDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(CaContractInfoDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(CaServiceDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(EmergencyInformationDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(DownloadContentDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(SystemManagementDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(SiParameterDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(BroadcasterNameDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(NetworkIdentificationDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(ComponentDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(StreamIdentifierDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(HierarchicalTransmissionDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(DigitalCopyControlDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(AudioComponentDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(EventGroupDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(ComponentGroupDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(SeriesDescriptor)
ARIB_DESCRIPTOR_FUNCTIONS(PartialTsTimeDescriptor)

#undef ARIB_DESCRIPTOR_FUNCTIONS

// Selector readers of the hyperlink descriptor: `selector` points at the
// selector_length byte; the sub-record is allocated in `chain`.
ErrCode SetLinkServiceInfo(const std::uint8_t* selector, LinkServiceInfo** info, memChain* chain);
ErrCode SetLinkEventInfo(const std::uint8_t* selector, LinkEventInfo** info, memChain* chain);
ErrCode SetLinkModuleInfo(const std::uint8_t* selector, LinkModuleInfo** info, memChain* chain);
ErrCode SetLinkContentInfo(const std::uint8_t* selector, LinkContentInfo** info, memChain* chain);
ErrCode SetLinkContentModuleInfo(const std::uint8_t* selector, LinkContentModuleInfo** info, memChain* chain);
ErrCode SetLinkErtNodeInfo(const std::uint8_t* selector, LinkErtNodeInfo** info, memChain* chain);

// Readers of the data contents selector.
std::uint8_t CountBxmlInfo(const std::uint8_t* selector, std::uint8_t length);
ErrCode ParseAribBxmlInfo(memChain* chain, const std::uint8_t* selector, AribBxmlInfo** entries, std::uint8_t count,
                          std::uint8_t length);
ErrCode ParseAribCaptionInfo(memChain* chain, const std::uint8_t* selector, AribCaptionInfo** entries,
                             std::uint8_t count, std::uint8_t length);

}  // extern "C"
