// Rating region, directed channel change and DCC selection code sections.
#include "atsc_psip.h"
#include "atsc_psip_parse.h"

namespace {

using atsc::Parse;

// Turns one RRT, DCCT or DCCSCT section into a record for the caller. Each extern "C" entry hands
// atsc::ParseSection its Frame and a reader function, which gets a Parse over the section and the
// record to fill. A reader takes the common header first, then walks the nested counts and loops
// strictly in stream order, since each Bits, Skip or Copy starts where the last one stopped.
// Arrays and byte copies come from the same Parse, and a null from it is reported as
// outOfCPUMemoryError.
const atsc::Frame kRrt{"RRT", 0xCA, 1022, "ParseRrtSection():bad parameter", "ParseRrtSection():invalid table_id",
                       false};
const atsc::Frame kDcct{"DCCT", 0xD3, 4094, "ParseDcctSection():bad parameter",
                        "ParseDcctSection():invalid table_id", false};
const atsc::Frame kDccsct{"DCCSCT", 0xD4, 4094, "ParseDccsctSection():bad parameter",
                          "ParseDccscttSection():invalid table_id", false};

// None of the readers below stores the section numbers or current_next_indicator, so asking
// ReadHeader for these warnings is the only use made of them here.
constexpr unsigned kChecks = atsc::kWarnCurrentNext | atsc::kWarnSectionNumbers;

// An 8-bit length and the copy of that many bytes.
template <typename Length>
bool LengthAndText(Parse& p, Length* length, std::uint8_t** text) {
  *length = static_cast<Length>(p.Bits(8));
  // Null stands for failure, so an empty text relies on Copy(0) giving a non-null pointer.
  return (*text = p.Copy(*length)) != nullptr;
}

// 6 reserved bits, a 10-bit length and the copy.
bool Descriptors(Parse& p, std::uint16_t* length, std::uint8_t** bytes) {
  // The two fields fill two bytes: 0xFC 0x05 gives a length of 5, and 10 bits cap it at 1023.
  p.Skip(6);
  *length = static_cast<std::uint16_t>(p.Bits(10));
  return (*bytes = p.Copy(*length)) != nullptr;
}

ErrCode ReadRrt(Parse& p, AtscRatingRegionTable* t) {
  atsc::Header h{};
  ErrCode r = atsc::ReadHeader(p, "RRT", kChecks, &h);
  // Only the low byte of the 16-bit extension is the region, so 0xFF05 gives region 5. It is
  // stored before r is tested, which is fine on failure too because h starts out zeroed.
  t->rating_region = h.extension & 0xFF;
  t->version_number = h.version;
  if (r != noError) return r;
  if (!LengthAndText(p, &t->rating_region_name_length, &t->rating_region_name_text)) return outOfCPUMemoryError;
  t->dimensions_defined = static_cast<std::uint8_t>(p.Bits(8));
  if ((t->dimensions = p.Array<RatingDimension>(t->dimensions_defined)) == nullptr) return outOfCPUMemoryError;
  // The count comes from the stream and can be as high as 255, so the loop also ends as soon as p
  // is no longer ok.
  for (unsigned d = 0; d < t->dimensions_defined && p.ok(); ++d) {
    RatingDimension& dim = t->dimensions[d];
    if (!LengthAndText(p, &dim.dimension_name_length, &dim.dimension_name_text)) return outOfCPUMemoryError;
    p.Skip(3);
    dim.graduated_scale = static_cast<std::uint8_t>(p.Bits(1));
    // Four bits bound the inner loop at 15 values. Together with the 3 skipped bits and the scale
    // flag they fill one byte, so the next text length starts on a byte boundary.
    dim.values_defined = static_cast<std::uint8_t>(p.Bits(4));
    if ((dim.values = p.Array<RatingValue>(dim.values_defined)) == nullptr) return outOfCPUMemoryError;
    for (unsigned v = 0; v < dim.values_defined; ++v) {
      RatingValue& val = dim.values[v];
      if (!LengthAndText(p, &val.abbrev_rating_value_length, &val.abbrev_rating_value_text) ||
          !LengthAndText(p, &val.rating_value_length, &val.rating_value_text))
        return outOfCPUMemoryError;
    }
  }
  return Descriptors(p, &t->descriptors_length, &t->descriptors) ? noError : outOfCPUMemoryError;
}

ErrCode ReadTerm(Parse& p, DccTerm& term) {
  term.dcc_selection_type = static_cast<std::uint8_t>(p.Bits(8));
  // The halves are read in separate statements because the operands of | have no fixed order of
  // evaluation. Holding the first in 64 bits keeps the shift by 32 valid: halves 1 and 2 give
  // 0x0000000100000002.
  std::uint64_t high = p.Bits(32);
  term.dcc_selection_id = (high << 32) | p.Bits(32);
  return Descriptors(p, &term.dcc_term_descriptors_length, &term.dcc_term_descriptors) ? noError
                                                                                         : outOfCPUMemoryError;
}

ErrCode ReadDcct(Parse& p, AtscDccTable* t) {
  atsc::Header h{};
  ErrCode r = atsc::ReadHeader(p, "DCCT", kChecks, &h, [](const atsc::Header& hh) {
    if ((hh.extension >> 8) != 0) std::printf(" DCCT: dcc_subtype was not 0x00");
  });
  // An extension of 0x0105 splits into subtype 1 and dcc_id 5. A nonzero subtype is just reported
  // by the lambda above, which has no way to stop the parse.
  t->dcc_subtype = static_cast<std::uint8_t>(h.extension >> 8);
  t->dcc_id = static_cast<std::uint8_t>(h.extension);
  t->version_number = h.version;
  t->protocol_version = h.protocolVersion;
  if (r != noError) return r;
  t->dcc_test_count = static_cast<std::uint8_t>(p.Bits(8));
  if ((t->tests = p.Array<DccTest>(t->dcc_test_count)) == nullptr) return outOfCPUMemoryError;
  for (unsigned i = 0; i < t->dcc_test_count && p.ok(); ++i) {
    DccTest& test = t->tests[i];
    // The from pair takes 1 + 3 + 10 + 10 bits and the to pair 4 + 10 + 10, three bytes each. A
    // wrong Skip here would shift every field after it.
    test.dcc_context = static_cast<std::uint8_t>(p.Bits(1));
    p.Skip(3);
    test.dcc_from_major_channel_number = static_cast<std::uint16_t>(p.Bits(10));
    test.dcc_from_minor_channel_number = static_cast<std::uint16_t>(p.Bits(10));
    p.Skip(4);
    test.dcc_to_major_channel_number = static_cast<std::uint16_t>(p.Bits(10));
    test.dcc_to_minor_channel_number = static_cast<std::uint16_t>(p.Bits(10));
    test.dcc_start_time = p.Bits(32);
    test.dcc_end_time = p.Bits(32);
    test.dcc_term_count = static_cast<std::uint8_t>(p.Bits(8));
    if ((test.terms = p.Array<DccTerm>(test.dcc_term_count)) == nullptr) return outOfCPUMemoryError;
    for (unsigned k = 0; k < test.dcc_term_count; ++k)
      if ((r = ReadTerm(p, test.terms[k])) != noError) return r;
    if (!Descriptors(p, &test.dcc_test_descriptors_length, &test.dcc_test_descriptors)) return outOfCPUMemoryError;
  }
  return Descriptors(p, &t->dcc_additional_descriptors_length, &t->dcc_additional_descriptors)
             ? noError
             : outOfCPUMemoryError;
}

// The update data of one DCCSCT update after its type and length.
ErrCode ReadUpdateData(Parse& p, DccsctUpdate& u) {
  // A length too small for the fixed fields leaves an empty text.
  auto textOf = [&](unsigned fixed) {
    // Copy takes the bytes that come next, so the fixed fields must be read before this is called.
    // With a length of 10, type 1 has 9 bytes of text and type 3 has 7. The comparison keeps the
    // unsigned subtraction from wrapping.
    return p.Copy(u.update_data_length > fixed ? u.update_data_length - fixed : 0);
  };
  switch (u.update_type) {
    case 1:
      u.genre_category_code = static_cast<std::uint8_t>(p.Bits(8));
      return (u.genre_category_name_text = textOf(1)) ? noError : outOfCPUMemoryError;
    case 2:
      u.dcc_state_location_code = static_cast<std::uint8_t>(p.Bits(8));
      return (u.dcc_state_location_code_text = textOf(1)) ? noError : outOfCPUMemoryError;
    case 3:
      u.state_code = static_cast<std::uint8_t>(p.Bits(8));
      // The state code, these 6 bits and the 10-bit county code make up the 3 fixed bytes given to
      // textOf.
      p.Skip(6);
      u.dcc_county_location_code = static_cast<std::uint16_t>(p.Bits(10));
      return (u.dcc_county_location_code_text = textOf(3)) ? noError : outOfCPUMemoryError;
    case 0:
      std::printf(" DCCSCT : Reserved Update Type \n");
      break;
    default:
      std::printf(" DCCSCT : Unsupported UpdateType");
      break;
  }
  // Type 0 and types above 3 end up here. Their data is passed over so that the update's
  // descriptors are read from the right place, and noError lets the updates after it be parsed.
  // The largest length, 255, makes 2040 bits, which fits the 16-bit cast.
  p.Skip(static_cast<std::uint16_t>(u.update_data_length * 8u));
  return noError;
}

ErrCode ReadDccsct(Parse& p, AtscDccSelectionCodeTable* t) {
  atsc::Header h{};
  ErrCode r = atsc::ReadHeader(p, "DCCSCT", kChecks, &h, [](const atsc::Header& hh) {
    if (hh.extension != 0) std::printf(" DCCSCT: dccsct_type was not 0x0000");
  });
  t->dccsct_type = h.extension;
  t->version_number = h.version;
  t->protocol_version = h.protocolVersion;
  if (r != noError) return r;
  t->updates_defined = static_cast<std::uint8_t>(p.Bits(8));
  if ((t->updates = p.Array<DccsctUpdate>(t->updates_defined)) == nullptr) return outOfCPUMemoryError;
  for (unsigned i = 0; i < t->updates_defined && p.ok(); ++i) {
    DccsctUpdate& u = t->updates[i];
    // ReadUpdateData picks the layout by type and sizes the text by length, so both must be set
    // before the call.
    u.update_type = static_cast<std::uint8_t>(p.Bits(8));
    u.update_data_length = static_cast<std::uint8_t>(p.Bits(8));
    if ((r = ReadUpdateData(p, u)) != noError) return r;
    if (!Descriptors(p, &u.dccsct_descriptors_length, &u.dccsct_descriptors)) return outOfCPUMemoryError;
  }
  return Descriptors(p, &t->dccsct_additional_descriptors_length, &t->dccsct_additional_descriptors)
             ? noError
             : outOfCPUMemoryError;
}

}  // namespace

extern "C" {

ErrCode ParseRrtSection(const std::uint8_t* section, AtscRatingRegionTable** record) {
  return atsc::ParseSection("ParseRrtSection", kRrt, section, record, ReadRrt);
}

ErrCode ParseDcctSection(const std::uint8_t* section, AtscDccTable** record) {
  return atsc::ParseSection("ParseDcctSection", kDcct, section, record, ReadDcct);
}

ErrCode ParseDccsctSection(const std::uint8_t* section, AtscDccSelectionCodeTable** record) {
  return atsc::ParseSection("ParseDccsctSection", kDccsct, section, record, ReadDccsct);
}

}  // extern "C"
