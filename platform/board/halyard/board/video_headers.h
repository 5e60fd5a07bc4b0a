// The MPEG header records the video driver copies from a context's stream,
// shared by the library and the simulated driver. Fields in order with
// natural alignment; each starts with the driver's generation number.
#pragma once

#include <cstdint>

extern "C" {

// No member is a pointer, so the layout is the same on a 64-bit host and the 32-bit board, and the
// size checks here need no pointer-width condition.
struct SequenceHeader {
  std::uint32_t generationNumber;
  std::uint16_t horizontal_size, vertical_size;
  std::uint32_t aspect_ratio_information;
  std::uint32_t frame_rate_code;
  float frame_rate;
  std::uint32_t bit_rate, vbv_buffer_size;
  bool constrained_parameter_flag, MPEG2;
  std::uint8_t profile_and_level_indication;
  bool progressive_sequence;
  std::uint32_t chroma_format;
  // Sits at offset 36 with three bytes of tail padding: another bool after it would leave the size
  // at 40, so the assertion alone does not catch every layout change.
  bool low_delay;
};
static_assert(sizeof(SequenceHeader) == 40, "SequenceHeader is 40 bytes");

struct SequenceDisplayExtension {
  std::uint32_t generationNumber;
  bool valid;
  std::uint32_t video_format;
  bool color_description;
  std::uint32_t color_primaries, transfer_characteristics, matrix_coefficients;
  // Two 16-bit sizes fill bytes 28 to 31, so this record ends without tail padding.
  std::uint16_t display_horizontal_size, display_vertical_size;
};
static_assert(sizeof(SequenceDisplayExtension) == 32, "SequenceDisplayExtension is 32 bytes");

struct GopHeader {
  std::uint32_t generationNumber;
  std::uint32_t time_code;
  // Three flags at offsets 8 to 10, then one padding byte that puts decodeCount at 12.
  bool closed_gop, broken_link, valid;
  std::uint32_t decodeCount;
};
static_assert(sizeof(GopHeader) == 16, "GopHeader is 16 bytes");

struct PictureHeader {
  std::uint32_t generationNumber;
  std::uint16_t temporal_reference;
  std::uint32_t picture_coding_type;
  std::uint16_t vbv_delay;
  bool full_pel_forward_vector, full_pel_backward_vector, extra_bit_picture;
  std::uint8_t extra_information_picture;
  // In MPEG-2 the first index is forward or backward, the second horizontal or vertical.
  std::uint8_t f_code[2][2];
  std::uint8_t intra_dc_precision;
  std::uint32_t picture_structure;
  // Eleven one-byte flags at offsets 28 to 38; swapping two keeps the size at 44 but silently
  // changes their meaning for the other side.
  bool top_field_first, frame_pred_frame_dct, concealment_motion_vectors, q_scale_type, intra_vlc_format,
      alternate_scan, repeat_first_field, chroma_420_type, progressive_frame, composite_display_flag, v_axis;
  std::uint8_t field_sequence;
  bool sub_carrier;
  std::uint8_t burst_amplitude, sub_carrier_phase;
};
static_assert(sizeof(PictureHeader) == 44, "PictureHeader is 44 bytes");

struct PictureDisplayExtension {
  std::uint32_t generationNumber;
  bool valid;
  // MPEG-2 allows at most three offsets per picture, hence the array lengths below.
  std::uint8_t number_of_frame_centre_offsets;
  std::int16_t frame_centre_horizontal_offset[3];
  std::int16_t frame_centre_vertical_offset[3];
};
static_assert(sizeof(PictureDisplayExtension) == 20, "PictureDisplayExtension is 20 bytes");

struct CopyrightExtension {
  std::uint32_t generationNumber;
  bool valid, copyright_flag;
  std::uint8_t copyright_identifier;
  bool original_or_copy;
  // In MPEG-2 these are the 20, 22 and 22-bit parts, high part first, of one 64-bit number.
  std::uint32_t copyright_number1, copyright_number2, copyright_number3;
};
static_assert(sizeof(CopyrightExtension) == 20, "CopyrightExtension is 20 bytes");

}  // extern "C"
