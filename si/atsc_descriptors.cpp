// The PSIP descriptors, each into a record of its own chain. Texts stay the
// descriptor's bytes (multiple string structures where A/65 has them).
#include "atsc_psip.h"
#include "atsc_psip_parse.h"

namespace {

using atsc::Parse;

// Descriptor tags, as transmitted.
enum Tag : std::uint8_t {
  // The underlying type matches a descriptor's first byte, so a tag can be compared with it
  // directly.
  kAc3AudioStream = 0x81, kCaptionService = 0x86, kContentAdvisory = 0x87, kExtendedChannelName = 0xA0,
  kServiceLocation = 0xA1, kTimeShiftedService = 0xA2, kComponentName = 0xA3, kDccDepartingRequest = 0xA8,
  kDccArrivingRequest = 0xA9, kRedistributionControl = 0xAA,
};

// Reads the payload of `descriptor` (its descriptor_length bytes after the
// tag and length) into a new T with `body`. The caller picks the parser by
// the tag, so a null descriptor or another tag is a programming error.
template <typename T, typename Body>
ErrCode ParseDescriptor(const char* name, const char* badParam, Tag tag, const std::uint8_t* descriptor, T** out,
                        Body body) {
  // The work runs inside a lambda handed to Traced. Its return type is written out because the
  // returns mix ErrCode variables, constants and call results.
  return atsc::Traced(name, descriptor, out, [&]() -> ErrCode {
    // The next line reads descriptor[0], so this check depends on AssertPrint not returning.
    if (descriptor == nullptr || out == nullptr) AssertPrint("Linux/si/ATSC_PSIP", __LINE__, badParam);
    if (descriptor[0] != tag) AssertPrint("Linux/si/ATSC_PSIP", __LINE__, "Bad descriptor tag.\n");
    *out = nullptr;
    // *out is already null at this point, so the error returns below leave no stale pointer with
    // the caller.
    Parse p;
    // The length byte counts the payload alone. For a length of 5 the reader covers bytes 2 to 6,
    // and the caller must provide 7 bytes in all.
    ErrCode r = p.Open(descriptor + 2, descriptor[1]);
    if (r != noError) return r;
    T* record = p.Record<T>();
    if (record == nullptr) return p.Fail(outOfCPUMemoryError);
    // The body also gets the payload length, because some descriptors show which fields are
    // present by their length alone.
    if ((r = body(p, descriptor[1], record)) != noError) return p.Fail(r);
    // Readers that stop early on a short payload still return noError, so this is the last step
    // that can turn the parser's failed state into an error.
    return p.Finish(out);
  });
}

// Stores the pointer before testing it, so *to is null on failure. A null for zero length would
// count as a failure too.
ErrCode Bytes(Parse& p, std::uint32_t length, std::uint8_t** to) {
  return (*to = p.Copy(length)) != nullptr ? noError : outOfCPUMemoryError;
}

// The payload is 3 bytes plus 6 for each element, so two elements take 15 bytes.
ErrCode ReadServiceLocation(Parse& p, std::uint8_t, ServiceLocation* d) {
  p.Skip(3);
  d->PCR_PID = static_cast<std::uint16_t>(p.Bits(13));
  d->number_elements = static_cast<std::uint8_t>(p.Bits(8));
  if ((d->elements = p.Array<ServiceLocationElement>(d->number_elements)) == nullptr) return outOfCPUMemoryError;
  // The count byte can promise more elements than the payload holds. Testing p.ok() ends the loop
  // at the first failed read, while number_elements keeps the transmitted value.
  for (unsigned i = 0; i < d->number_elements && p.ok(); ++i) {
    ServiceLocationElement& e = d->elements[i];
    e.stream_type = static_cast<std::uint8_t>(p.Bits(8));
    p.Skip(3);
    e.elementary_PID = static_cast<std::uint16_t>(p.Bits(13));
    // Three characters packed into one number, the first in the highest byte: "eng" is 0x656E67.
    e.ISO_639_language_code = p.Bits(24);
  }
  return noError;
}

// Three bytes are fixed; each later field exists only if the length reaches it. A length of 5
// gives langcod and the mainid_asvcflags byte in normal modes, but langcod and langcod2 in the 1+1
// mode. The order of the tests must follow the order of the bytes.
ErrCode ReadAc3(Parse& p, std::uint8_t length, Ac3AudioStreamDescriptor* d) {
  d->sample_rate_code = p.Bits(3);
  d->bsid = static_cast<std::uint8_t>(p.Bits(5));
  d->bit_rate_code = p.Bits(6);
  d->surround_mode = p.Bits(2);
  d->bsmod = p.Bits(3);
  d->num_channels = p.Bits(4);
  d->full_svc = static_cast<std::uint8_t>(p.Bits(1));
  // In the 1+1 mode a second language byte moves what follows by one.
  bool dual = d->num_channels == 0;
  unsigned shift = dual ? 1 : 0;
  if (length > 3) {
    // The flag records that the byte was there, since a langcod of 0 could not otherwise be told
    // from an absent one.
    d->langcod_present = 1;
    d->langcod = p.Bits(8);
  }
  if (dual && length > 4) d->langcod2 = p.Bits(8);
  // Byte 5 normally, byte 6 when a second language byte came before it.
  if (length > 4 + shift) {
    d->mainid_asvcflags_present = 1;
    // Values 0 and 1 are main services, which carry a 3-bit id; the others are associated
    // services, which use the full byte as flags. Both branches consume 8 bits, so the text length
    // that follows stays aligned.
    if (d->bsmod < 2) {
      d->mainid_asvcflags = static_cast<std::uint8_t>(p.Bits(3));
      p.Skip(5);
    } else {
      d->mainid_asvcflags = static_cast<std::uint8_t>(p.Bits(8));
    }
  }
  if (length > 5 + shift) {
    // Length and code share a byte: 0x0B means 5 bytes of text with text_code 1.
    d->textlen = static_cast<std::uint8_t>(p.Bits(7));
    d->text_code = p.Bits(1);
    return Bytes(p, d->textlen, &d->text);
  }
  return noError;
}

// A 5-bit count allows at most 31 services of 6 bytes each.
ErrCode ReadCaptionService(Parse& p, std::uint8_t, CaptionServiceDescriptor* d) {
  p.Skip(3);
  d->number_of_services = static_cast<std::uint8_t>(p.Bits(5));
  if ((d->services = p.Array<CaptionService>(d->number_of_services)) == nullptr) return outOfCPUMemoryError;
  for (unsigned i = 0; i < d->number_of_services && p.ok(); ++i) {
    CaptionService& s = d->services[i];
    s.language = p.Bits(24);
    s.digital_cc = p.Bits(1);
    p.Skip(1);
    // Each branch consumes 6 bits and fills one of two fields. Consult digital_cc before reading
    // caption_service_number or line21_field.
    if (s.digital_cc) {
      s.caption_service_number = static_cast<std::uint8_t>(p.Bits(6));
    } else {
      p.Skip(5);
      s.line21_field = p.Bits(1);
    }
    s.easy_reader = static_cast<std::uint8_t>(p.Bits(1));
    s.wide_aspect_ratio = static_cast<std::uint8_t>(p.Bits(1));
    p.Skip(14);
  }
  return noError;
}

// Regions vary in size, so each can be found only by reading the one before it. One with two
// dimensions and 10 bytes of text takes 2 + 4 + 1 + 10 = 17 bytes.
ErrCode ReadContentAdvisory(Parse& p, std::uint8_t, ContentAdvisoryDescriptor* d) {
  p.Skip(2);
  d->rating_region_count = static_cast<std::uint8_t>(p.Bits(6));
  if ((d->regions = p.Array<ContentAdvisoryRegion>(d->rating_region_count)) == nullptr) return outOfCPUMemoryError;
  for (unsigned i = 0; i < d->rating_region_count && p.ok(); ++i) {
    ContentAdvisoryRegion& r = d->regions[i];
    r.rating_region = static_cast<std::uint8_t>(p.Bits(8));
    r.rated_dimensions = static_cast<std::uint8_t>(p.Bits(8));
    // A second array for each region, allocated from the same parser, so it belongs to the record
    // and is released with it.
    if ((r.dimensions = p.Array<RatedDimension>(r.rated_dimensions)) == nullptr) return outOfCPUMemoryError;
    // Has no test of p.ok(), but the 8-bit count limits it to 255 rounds; the outer loop tests
    // before the next region.
    for (unsigned k = 0; k < r.rated_dimensions; ++k) {
      r.dimensions[k].rating_dimension_j = static_cast<std::uint8_t>(p.Bits(8));
      p.Skip(4);
      r.dimensions[k].rating_value = static_cast<std::uint8_t>(p.Bits(4));
    }
    r.rating_description_length = static_cast<std::uint16_t>(p.Bits(8));
    if (Bytes(p, r.rating_description_length, &r.rating_description_text) != noError) return outOfCPUMemoryError;
  }
  return noError;
}

// An entry is 6 + 10 + 4 + 10 + 10 bits, so n services take 1 + 5n payload bytes. Both skips are
// needed to keep the 10-bit fields in place.
ErrCode ReadTimeShifted(Parse& p, std::uint8_t, TimeShiftedServiceDescriptor* d) {
  p.Skip(3);
  d->number_of_services = static_cast<std::uint8_t>(p.Bits(5));
  if ((d->services = p.Array<TimeShiftedService>(d->number_of_services)) == nullptr) return outOfCPUMemoryError;
  for (unsigned i = 0; i < d->number_of_services && p.ok(); ++i) {
    TimeShiftedService& s = d->services[i];
    p.Skip(6);
    s.time_shift = static_cast<std::uint16_t>(p.Bits(10));
    p.Skip(4);
    s.major_channel_number = static_cast<std::uint16_t>(p.Bits(10));
    s.minor_channel_number = static_cast<std::uint16_t>(p.Bits(10));
  }
  return noError;
}

// A type byte, a length byte and that many bytes of text.
ErrCode ReadRequest(Parse& p, std::uint8_t* type, std::uint8_t* length, std::uint8_t** text) {
  *type = static_cast<std::uint8_t>(p.Bits(8));
  *length = static_cast<std::uint8_t>(p.Bits(8));
  // The inner length byte governs the text, not the descriptor's length: a payload of type, 3 and
  // "abc" gives three bytes.
  return Bytes(p, *length, text);
}

}  // namespace

extern "C" {

ErrCode ParseServiceLocationDescriptor(const std::uint8_t* descriptor, ServiceLocation** record) {
  return ParseDescriptor("ParseServiceLocationDescriptor", "ParseServiceLocationDescriptor():bad parameter",
                         kServiceLocation, descriptor, record, ReadServiceLocation);
}

// The fields beyond the third payload byte are optional, so look at the presence flags in the
// record before using them.
ErrCode ParseAc3AudioStreamDescriptor(const std::uint8_t* descriptor, Ac3AudioStreamDescriptor** record) {
  return ParseDescriptor("ParseAc3AudioStreamDescriptor", "ParseAc3AudioStreamDescriptor():bad parameter",
                         kAc3AudioStream, descriptor, record, ReadAc3);
}

ErrCode ParseCaptionServiceDescriptor(const std::uint8_t* descriptor, CaptionServiceDescriptor** record) {
  return ParseDescriptor("ParseCaptionServiceDescriptor", "ParseCaptionServiceDescriptor():bad parameter",
                         kCaptionService, descriptor, record, ReadCaptionService);
}

ErrCode ParseContentAdvisoryDescriptor(const std::uint8_t* descriptor, ContentAdvisoryDescriptor** record) {
  return ParseDescriptor("ParseContentAdvisoryDescriptor", "ParseContentAdvisoryDescriptor():bad parameter",
                         kContentAdvisory, descriptor, record, ReadContentAdvisory);
}

ErrCode ParseExtendedChannelNameDescriptor(const std::uint8_t* descriptor,
                                           ExtendedChannelNameDescriptor** record) {
  return ParseDescriptor("ParseExtendedChannelNameDescriptor", "ParseExtendedChannelNameDescriptor():bad parameter",
                         kExtendedChannelName, descriptor, record,
                         [](Parse& p, std::uint8_t length, ExtendedChannelNameDescriptor* d) {
                           // There is no inner length field: the whole payload is the name, so the
                           // descriptor's length becomes the text's.
                           d->long_channel_name_length = length;
                           return Bytes(p, length, &d->long_channel_name_text);
                         });
}

ErrCode ParseTimeShiftedServiceDescriptor(const std::uint8_t* descriptor, TimeShiftedServiceDescriptor** record) {
  return ParseDescriptor("ParseTimeShiftedServiceDescriptor", "ParseTimeShiftedServiceDescriptor():bad parameter",
                         kTimeShiftedService, descriptor, record, ReadTimeShifted);
}

ErrCode ParseComponentNameDescriptor(const std::uint8_t* descriptor, ComponentNameDescriptor** record) {
  return ParseDescriptor("ParseComponentNameDescriptor", "ParseComponentNameDescriptor():bad parameter",
                         kComponentName, descriptor, record,
                         [](Parse& p, std::uint8_t length, ComponentNameDescriptor* d) {
                           // Again the payload is all text. It remains a multiple string
                           // structure, so it can't be printed as a plain C string.
                           d->component_name_length = length;
                           return Bytes(p, length, &d->component_name_string);
                         });
}

ErrCode ParseDccDepartingRequestDescriptor(const std::uint8_t* descriptor,
                                           DccDepartingRequestDescriptor** record) {
  return ParseDescriptor("ParseDccDepartingRequestDescriptor", "ParseDccDepartingRequestDescriptor():bad parameter",
                         kDccDepartingRequest, descriptor, record,
                         [](Parse& p, std::uint8_t, DccDepartingRequestDescriptor* d) {
                           // Shares ReadRequest with the arriving request: the two layouts are the
                           // same and differ in tag and record type.
                           return ReadRequest(p, &d->dcc_departing_request_type,
                                                                             &d->dcc_departing_request_text_length,
                                                                             &d->dcc_departing_request_text);
                         });
}

ErrCode ParseDccArrivingRequestDescriptor(const std::uint8_t* descriptor, DccArrivingRequestDescriptor** record) {
  return ParseDescriptor("ParseDccArrivingRequestDescriptor", "ParseDccArrivingRequestDescriptor():bad parameter",
                         kDccArrivingRequest, descriptor, record,
                         [](Parse& p, std::uint8_t, DccArrivingRequestDescriptor* d) {
                           return ReadRequest(p, &d->dcc_arriving_request_type,
                                                                            &d->dcc_arriving_request_text_length,
                                                                            &d->dcc_arriving_request_text);
                         });
}

ErrCode ParseRedistributionControlDescriptor(const std::uint8_t* descriptor,
                                             RedistributionControlDescriptor** record) {
  return ParseDescriptor("ParseRedistributionControlDescriptor",
                         "ParseRedistributionControlDescriptor():bad parameter", kRedistributionControl, descriptor,
                         record, [](Parse& p, std::uint8_t length, RedistributionControlDescriptor* d) {
                           // The payload is copied whole and no byte of it is interpreted.
                           return Bytes(p, length, &d->rc_information);
                         });
}

}  // extern "C"
