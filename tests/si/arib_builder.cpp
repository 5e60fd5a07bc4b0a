/*
 * Packs ARIB SI tables into byte vectors for tests. Each table writer lays its fields into a Bits
 * writer in wire order, puts a 12-bit byte length before each descriptor loop, and hands the
 * finished body to tsb::Section or tsb::ShortSection for framing. PsiData then wraps such sections
 * in the record that the table parsers read. Values are not range-checked here, so a test can
 * write fields that a parser should refuse.
 */
#include "arib_builder.h"

#include <cstring>

namespace aribt {

Bytes Desc(std::uint8_t tag, const Bytes& body) {
  // The length is cut to 8 bits while the whole body is still appended: 300 bytes would be
  // announced as 44. Keep bodies to 255 bytes when the descriptor must be well formed.
  Bytes d = {tag, static_cast<std::uint8_t>(body.size())};
  d.insert(d.end(), body.begin(), body.end());
  return d;
}

Bytes Desc(std::uint8_t tag, const std::string& body) { return Desc(tag, Bytes(body.begin(), body.end())); }

Bytes Nit(std::uint16_t network, const Bytes& network_descriptors, const std::vector<Entry>& streams,
          std::uint8_t number, std::uint8_t last, std::uint8_t version, bool current) {
  // The stream loop is built on its own first because its byte length has to be written ahead of
  // it. An entry takes 6 bytes plus its descriptors.
  Bits loop;
  for (const Entry& e : streams)
    loop.Put(e.id, 16).Put(e.other, 16).Reserved(4).Put(e.descriptors.size(), 12).Bytes(e.descriptors);
  Bits b;
  b.Reserved(4).Put(network_descriptors.size(), 12).Bytes(network_descriptors);
  b.Reserved(4).Put(loop.bytes().size(), 12).Bytes(loop.bytes());
  return tsb::Section(0x40, network, version, current, number, last, b.bytes());
}

Bytes Sdt(std::uint8_t tid, std::uint16_t tsid, std::uint16_t onid, const std::vector<SdtService>& services,
          std::uint8_t number, std::uint8_t last, std::uint8_t version) {
  Bits b;
  b.Put(onid, 16).Reserved(8);
  for (const SdtService& s : services)
    b.Put(s.id, 16).Reserved(6).Put(s.schedule, 1).Put(s.present, 1).Put(s.running, 3).Put(s.freeCa, 1)
        .Put(s.descriptors.size(), 12).Bytes(s.descriptors);
  return tsb::Section(tid, tsid, version, true, number, last, b.bytes());
}

namespace {

// Shared body of Bit and Sit. The two differ in the entry head: 16 + 1 + 3 bits with `sit`, 8 + 4
// bits without. Either way 4 bits remain before the 12-bit length, so the descriptors start on a
// byte boundary.
Bytes FirstLoopTable(std::uint8_t tid, std::uint16_t extension, const Bytes& first,
                     const std::vector<Entry>& entries, bool sit, std::uint8_t number, std::uint8_t last,
                     std::uint8_t version) {
  Bits b;
  b.Reserved(4).Put(first.size(), 12).Bytes(first);
  for (const Entry& e : entries) {
    if (sit)
      b.Put(e.id, 16).Reserved(1).Put(e.other, 3);
    else
      b.Put(e.id, 8).Reserved(4);
    b.Put(e.descriptors.size(), 12).Bytes(e.descriptors);
  }
  return tsb::Section(tid, extension, version, true, number, last, b.bytes());
}

}  // namespace

Bytes Bit(std::uint16_t network, const Bytes& first, const std::vector<Entry>& broadcasters, std::uint8_t number,
          std::uint8_t last, std::uint8_t version) {
  return FirstLoopTable(0xC4, network, first, broadcasters, false, number, last, version);
}

Bytes Sit(const Bytes& transmission, const std::vector<Entry>& services, std::uint8_t number, std::uint8_t last,
          std::uint8_t version) {
  return FirstLoopTable(0x7F, 0xFFFF, transmission, services, true, number, last, version);
}

Bytes Eit(std::uint8_t tid, std::uint16_t service, std::uint16_t tsid, std::uint16_t onid,
          const std::vector<EitEvent>& events, std::uint8_t number, std::uint8_t last, std::uint8_t version) {
  Bits b;
  // `last` and `tid` are written a second time here, as the segment's last section and the last
  // table id, so the events read as one segment of one table.
  b.Put(tsid, 16).Put(onid, 16).Put(last, 8).Put(tid, 8);
  for (const EitEvent& e : events)
    b.Put(e.id, 16).Put(e.mjd, 16).Put(e.start, 24).Put(e.duration, 24).Put(e.running, 3).Put(e.freeCa, 1)
        .Put(e.descriptors.size(), 12).Bytes(e.descriptors);
  return tsb::Section(tid, service, version, true, number, last, b.bytes());
}

Bytes Sdtt(std::uint8_t maker, std::uint8_t model, std::uint16_t tsid, std::uint16_t onid, std::uint16_t service,
           const std::vector<Content>& contents, std::uint8_t number, std::uint8_t last) {
  Bits b;
  b.Put(tsid, 16).Put(onid, 16).Put(service, 16).Put(contents.size(), 8);
  for (const Content& c : contents) {
    // A schedule is 16 + 24 + 24 bits, so 8 bytes. A scheduleLength of 0 or more replaces the
    // computed value in the schedule length field alone; the content length before it still counts
    // the bytes really written.
    std::size_t schedule = c.scheduleLength >= 0 ? static_cast<std::size_t>(c.scheduleLength) : 8 * c.schedules.size();
    b.Put(c.group, 4).Put(c.target, 12).Put(c.next, 12).Put(c.level, 2).Put(c.indicator, 2);
    b.Put(8 * c.schedules.size() + c.descriptors.size(), 12).Reserved(4).Put(schedule, 12).Reserved(4);
    for (const Schedule& s : c.schedules) b.Put(s.mjd, 16).Put(s.start, 24).Put(s.duration, 24);
    b.Bytes(c.descriptors);
  }
  return tsb::Section(0xC3, static_cast<std::uint16_t>(maker << 8 | model), 1, true, number, last, b.bytes());
}

Bytes Tot(std::uint16_t mjd, std::uint32_t time, const Bytes& descriptors) {
  Bits b;
  // The 32 zero bits hold the place of the CRC, so the section length covers it before FixCrc
  // fills it in.
  b.Put(mjd, 16).Put(time, 24).Reserved(4).Put(descriptors.size(), 12).Bytes(descriptors).Put(0, 32);
  Bytes s = tsb::ShortSection(0x73, b.bytes());
  tsb::FixCrc(&s);
  return s;
}

Bytes Dit(bool transition) { return tsb::ShortSection(0x7E, {static_cast<std::uint8_t>(transition ? 0xFF : 0x7F)}); }

PsiData::PsiData(const std::vector<Bytes>& sections, std::uint16_t pid) {
  // One slot is kept even without sections, so the record is never sized for zero entries.
  std::size_t n = sections.empty() ? 1 : sections.size();
  record_.assign(halyard::board::transport::PSIDataArrayBytes(n), 0);
  PSIDataArray* d = get();
  d->pid = pid;
  d->maxSections = static_cast<std::int32_t>(n);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    // An empty section leaves its slot at the zero from assign and is not counted: {A, empty, B}
    // gives maxSections 3, numSections 2 and sectPtr[1] 0.
    if (sections[i].empty()) continue;
    // Each copy has its own heap object, so the address stored in sectPtr stays valid when copies_
    // grows.
    copies_.push_back(std::make_unique<Bytes>(sections[i]));
    d->sectPtr[i] = reinterpret_cast<std::uintptr_t>(copies_.back()->data());
    ++d->numSections;
  }
}

std::unique_ptr<std::uint8_t[]> Exact(const Bytes& section, std::size_t* size) {
  *size = section.size();
  // The bytes are copied unchanged; a vector could have spare capacity behind its last byte, this
  // array has none.
  auto out = std::make_unique<std::uint8_t[]>(section.size());
  std::memcpy(out.get(), section.data(), section.size());
  return out;
}

}  // namespace aribt
