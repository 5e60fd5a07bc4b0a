// Writes the seed corpora of the fuzz targets: sections and descriptors
// laid out as the standards give them (through the test-side builders),
// media, settings, database and configuration files made by the project's
// own writers, and caption data and session messages as the protocols
// carry them. Each seed starts with the byte(s) by which its target picks
// the parser. Run by scripts/make-fuzz-seeds: make_seeds OUTDIR.
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio_stream.h"
#include "arib_builder.h"
#include "atsc_builder.h"
#include "block_sign.h"
#include "bootenv.h"
#include "halyard/ts/pes_assembler.h"
#include "halyard/ts/ts_packet.h"
#include "index_file.h"
#include "media_info.h"
#include "mng_builder.h"
#include "mpeg_si.h"
#include "payload_db.h"
#include "projconf.h"
#include "protocol.h"
#include "record_db.h"
#include "recstoredlib.h"
#include "settings_files.h"
#include "support.h"
#include "ts_builder.h"
#include "video_display.h"

namespace {

using halyard::fuzz::Bytes;
using halyard::fuzz::Root;
namespace fs = std::filesystem;

// The corpus root, taken from the first argument in main. Write builds its paths from it, so it
// has to be set before the first seed is made.
std::string out;

// Joins the parts in order. A braced part such as {0x80, 0} becomes a Bytes of those two values,
// and {4} is one byte of value 4, not four bytes. Where a run of equal bytes is wanted, the
// callers write Bytes(20, 7) with parentheses.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}
// The characters alone, with no NUL after them. Where a format wants a terminator, the caller adds
// a {0} part of its own.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Be16(std::uint16_t v) { return {std::uint8_t(v >> 8), std::uint8_t(v)}; }
// High half first, so Be32(0x00050004) gives 00 05 00 04. Be64 is built on this in the same way.
Bytes Be32(std::uint32_t v) { return Cat({Be16(std::uint16_t(v >> 16)), Be16(std::uint16_t(v))}); }
Bytes Be64(std::uint64_t v) { return Cat({Be32(std::uint32_t(v >> 32)), Be32(std::uint32_t(v))}); }

// A file that can't be opened reads as an empty Bytes, not as an error. A missing fixture or an
// unwritten settings file therefore shows up as a seed that is too short.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The directory is made on demand, and a file of the same name is replaced. Two seeds of one
// target must therefore differ in name, or the later one is all that stays.
void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
  fs::create_directories(out + "/" + target);
  std::ofstream(out + "/" + target + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
void Seed(const std::string& target, const std::string& name, const Bytes& bytes) { Write(target, "seed-" + name, bytes); }
// The input of a fault that was found and mended, kept in the corpus.
void Repro(const std::string& target, const std::string& name, const Bytes& bytes) {
  Write(target, "repro-" + name, bytes);
}

// --- MPEG PSI ----------------------------------------------------------------------

void MpegPsi() {
  // The arguments after the transport stream id are the version, this section's number and the
  // last section's number. Program 0 carries no programme: its PID, 0x10 here, is that of the
  // network table.
  const Bytes pat = tsb::PatSection(0x0001, 3, 0, 0, {{0, 0x0010}, {1, 0x0100}, {2, 0x0200}});
  Seed("mpeg_psi", "pat", Cat({{0x80, 0}, pat}));
  Seed("mpeg_psi", "pat-two-sections",
       Cat({{0x00, 1}, tsb::PatSection(7, 1, 0, 1, {{1, 0x100}, {2, 0x200}}),
            tsb::PatSection(7, 1, 1, 1, {{2, 0x200}, {3, 0x300}})}));
  Seed("mpeg_psi", "pat-section", Cat({{0x01}, pat}));
  const Bytes video = tsb::Descriptor(0x02, Bytes{0x4A, 0x48, 0x5F});
  const Bytes decodeControl = tsb::Descriptor(0xC8, Bytes{0x84});
  // The bytes are 0A 03 'e' 'n' 'g' 00. The length covers the three letters and leaves the audio
  // type byte outside, so a reader that trusts it finds the 00 where the next tag should be.
  const Bytes lang3 = Cat({tsb::Descriptor(0x0A, Text("eng")), Bytes{0x00}});  // the encoder's short length
  const Bytes bssd = tsb::Descriptor(0x05, Text("BSSD"));
  const Bytes ca = tsb::Descriptor(0x09, Bytes{0x0B, 0x00, 0xE1, 0x00});
  // One stream for each kind of payload: MPEG-2 video, AC-3, MPEG audio with the short language
  // descriptor, private data marked BSSD (the SMPTE 302M registration), and AAC with no
  // descriptors. The first stream's PID, 0x100, is also the PCR PID.
  const Bytes pmt = tsb::PmtSection(1, 4, 0x100, ca,
                              {{0x02, 0x100, Cat({video, decodeControl})},
                               {0x81, 0x101, tsb::Descriptor(0x0A, Bytes{'e', 'n', 'g', 0})},
                               {0x03, 0x102, lang3},
                               {0x06, 0x103, bssd},
                               {0x0F, 0x104, {}}});
  Seed("mpeg_psi", "pmt", Cat({{0x82, 0x01, 0x00}, pmt}));
  std::vector<tsb::Stream> many;
  // PIDs 0x200 to 0x223, with no descriptors. At 5 bytes a stream the loop takes 180 bytes, so it
  // fits easily in one section although it has more than 32 entries.
  for (int i = 0; i < 36; ++i) many.push_back({0x02, std::uint16_t(0x200 + i), {}});
  Seed("mpeg_psi", "pmt-36-streams", Cat({{0x02, 0x01, 0x00}, tsb::PmtSection(2, 0, 0x200, {}, many)}));
  Seed("mpeg_psi", "descriptors", Cat({{0x83, 0x0A, 0x00}, video, lang3, bssd, ca, decodeControl}));
  // A mended 3-byte language descriptor that takes the next descriptor's tag:
  // the flattened PMT parsed as a different table.
  const Bytes first = Cat({tsb::Descriptor(0x0A, Text("eng")),
                           tsb::Descriptor(0x52, Bytes{0x03, 'f', 'r', 'a', 1, 2, 3, 4, 5, 6}), Bytes{0x00}});
  // The first stream's descriptors take 5 + 12 + 1 = 18 bytes: the short language descriptor, the
  // 0x52 one with its 10-byte body, and the stray zero at the end. The nine streams after it carry
  // ordinary language descriptors.
  std::vector<tsb::Stream> streams = {{0x03, 0x110, first}};
  for (int i = 1; i < 10; ++i) streams.push_back({0x03, std::uint16_t(0x110 + i), tsb::Descriptor(0x0A, Text("deu"))});
  Bytes mended = tsb::PmtSection(1, 2, 0x110, {}, streams);
  // With no programme descriptors, the stream loop starts at byte 12 of the section: type at 12,
  // PID at 13 and 14, descriptor length at 15 and 16. This lowers the first stream's length from
  // 18 to 17 while its 18 bytes stay in place. If programme descriptors were added above, the
  // index would have to move with them.
  mended[16] -= 1;
  // The section was built with a CRC over the old length byte, so the CRC is made again after the
  // change. Otherwise the seed would test only the CRC check.
  tsb::FixCrc(&mended);
  Repro("mpeg_psi", "flatten-iso639", Cat({{0x02, 0x01, 0x10}, mended}));
  // More than the 32 streams the record declares.
  std::vector<tsb::Stream> forty;
  // The one stream with a descriptor is at index 37, beyond the first 32, so a parser has
  // descriptor work to do for an entry it has no room for.
  for (int i = 0; i < 40; ++i) forty.push_back({0x06, std::uint16_t(0x200 + i), i == 37 ? bssd : Bytes{}});
  Repro("mpeg_psi", "pmt-40-streams", Cat({{0x02, 0x02, 0x00}, tsb::PmtSection(1, 0, 0x200, {}, forty)}));
}

// --- ARIB --------------------------------------------------------------------------

Bytes AribSamples() {
  using aribt::Desc;
  // One descriptor after another with nothing between them, as in a descriptor loop. Arib() cuts
  // this up again by the length bytes, so a body whose length byte was wrong would shift the
  // descriptors after it. Times are a two-byte Modified Julian Date and then BCD digits: C0 79 12
  // 00 00 is noon on day 49273.
  return Cat({Desc(0x40, "Halyard Net"), Desc(0x41, Bytes{0x04, 0x00, 0x01, 0x04, 0x01, 0x02}),
              Desc(0x48, Cat({{0x01, 0x04}, Text("HAL1"), {0x03}, Text("Ch1")})),
              Desc(0x4D, Cat({Text("jpn"), {0x02}, Text("Nw"), {0x03}, Text("abc")})),
              Desc(0x4E, Cat({{0x00}, Text("jpn"), {0x06, 0x01, 'a', 0x02, 'b', 'c', 0x00}})),
              Desc(0x50, Cat({{0xF1, 0xB3, 0x00}, Text("jpn"), Text("HD")})), Desc(0x52, Bytes{0x30}),
              Desc(0x54, Bytes{0x01, 0x02, 0x30, 0x40}), Desc(0x55, Cat({Text("JPN"), {0x05}})),
              Desc(0x58, Cat({Text("JPN"), {0x02, 0x09, 0x00, 0xC0, 0x79, 0x12, 0x00, 0x00, 0x09, 0x00}})),
              Desc(0x09, Bytes{0x00, 0x05, 0xE0, 0x30, 0x01}), Desc(0xC1, Bytes{0x8C, 0x10}),
              Desc(0xC4, Cat({{0xF0, 0x03, 0x10, 0x01, 0x7F, 0x2F}, Text("jpn"), Text("ST")})),
              Desc(0xC5, Bytes{0x01, 0x01, 0x00, 0x04, 0x7F, 0xE1, 0x04, 0x00}),
              Desc(0xC7, Bytes{0x00, 0x0C, 0x3F, 0x00, 0x01, 0x30, 0x00, 'j', 'p', 'n', 0x00}),
              Desc(0xC8, Bytes{0x84}), Desc(0xCA, Bytes{0x00, 0x05, 0x7F, 0xE1, 0x04, 0x00, 0x00, 0x0A}),
              Desc(0xCC, Bytes{0x00, 0x05, 0x01, 0x04, 0x00}), Desc(0xD5, Cat({{0x00, 0x01, 0x10}, Text("Se")})),
              Desc(0xD6, Bytes{0x11, 0x04, 0x00, 0x01}), Desc(0xD8, Text("BC")),
              Desc(0xD9, Bytes{0x10, 0x01, 0x00}), Desc(0xFC, Bytes{0x04, 0x00, 0x40, 0x04, 0x01, 0x23}),
              Desc(0xFD, Bytes{0x00, 0x08, 0x00}), Desc(0xFE, Bytes{0x03, 0x01}), Desc(0x42, Bytes{0xFF, 0xFF}),
              Desc(0xC0, Bytes{0xFE, 0x01, 0x00}), Desc(0xC2, Bytes{'J', 'P', 'N', 0x01, 0x7F, 0xE1}),
              Desc(0xC3, Bytes{0x00, 0x01, 0xC0, 0x79, 0x12, 0x34, 0x56, 0x00, 0x10, 0x00}),
              Desc(0xC6, Bytes{0x01, 0x00, 0x10}), Desc(0xC9, Bytes{0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x01})});
}

void Arib() {
  using aribt::Desc;
  const Bytes samples = AribSamples();
  Seed("arib_descriptors", "samples", samples);
  // A last body that runs past the loop: the dump read past the caller's bytes.
  Repro("arib_descriptors", "body-past-the-loop", Cat({Desc(0x48, Bytes{0x01, 0x00}), Bytes{0x40, 0x05, 'a'}}));
  // Walks the loop by its own lengths to give each descriptor a seed by itself. The step is tag,
  // length and body: the first body, "Halyard Net", has 11 bytes, so one-0 covers bytes 0 to 12
  // and the next descriptor starts at 13. The test at + 2 <= size keeps the read of the length
  // byte inside the samples.
  for (std::size_t at = 0, n = 0; at + 2 <= samples.size(); at += 2u + samples[at + 1], ++n)
    Seed("arib_descriptors", "one-" + std::to_string(n), Bytes(samples.begin() + at, samples.begin() + at + 2 + samples[at + 1]));
  // A service descriptor with a 10-byte body: the service type, then the provider and service
  // names, each behind its length. The SDT and the SIT below share it.
  const Bytes svc = Desc(0x48, Cat({{0x01, 0x04}, Text("HAL1"), {0x03}, Text("Ch1")}));
  // An entry's place in the array equals its selector byte, and the table seeds further down pick
  // sections by that place, such as sections[8] for the SDT. A new entry belongs at the end; one
  // put in the middle would make those seeds carry the wrong table.
  const struct {
    const char* name;
    std::uint8_t which;
    Bytes section;
  } sections[] = {
      {"pat", 0, tsb::PatSection(0x7FE1, 3, 0, 0, {{0, 0x10}, {0x400, 0x1F0}})},
      {"pmt", 1, tsb::PmtSection(0x400, 5, 0x1FF, Desc(0x09, Bytes(4, 1)),
                                 {{0x02, 0x111, Desc(0x52, Bytes{1})}, {0x1B, 0x112, Desc(0x52, Bytes{2})}})},
      {"cat", 2, tsb::Section(0x01, 0xFFFF, 1, true, 0, 0, Desc(0x09, Bytes{0, 5, 0xE0, 0x30}))},
      {"ecm", 3, tsb::Section(0x82, 0x1234, 2, true, 0, 0, Bytes(20, 7))},
      {"emm", 4, tsb::Section(0x85, 0xBEEF, 1, true, 0, 0, Bytes(40, 9))},
      {"tot", 5, aribt::Tot(0xC079, 0x123456, Desc(0x58, Bytes(13, 1)))},
      {"dit", 6, aribt::Dit(true)},
      {"nit", 7, aribt::Nit(1, Desc(0x40, "n"), {{1, 1, Desc(0x41, Bytes{0, 1, 1})}, {2, 1, {}}})},
      {"sdt", 8, aribt::Sdt(0x42, 1, 2, {{0x400, 1, 1, 4, 0, svc}})},
      {"eit", 9, aribt::Eit(0x4E, 1, 2, 3, {{1, 0xC079, 0x120000, 0x003000, 4, 0, Desc(0x4D, Bytes(5, 1))}})},
      {"bit", 10, aribt::Bit(1, Desc(0xD7, Bytes{0x01, 0x00, 0x00}), {{1, 0, Desc(0xD8, "BC")}})},
      {"sit", 11, aribt::Sit(Desc(0x63, Bytes(8, 0)), {{1, 1, svc}})},
      {"sdtt", 12, aribt::Sdtt(1, 2, 3, 4, 5, {{1, 1, 2, 0, 0, {{0xC079, 0x120000, 0x003000}}, Desc(0xC9, Bytes{7})}})},
  };
  for (const auto& s : sections) Seed("arib_tables", s.name, Cat({{s.which}, s.section}));
  // Sections too short for their CRC: read past their data, refused.
  Repro("arib_tables", "pat-length-8", Bytes{0x00, 0x00, 0xB0, 0x08, 0x12, 0x34, 0xC7, 0x00, 0x00, 0x00, 0x00, 0x00});
  // Length 5 covers the five header bytes that follow the length field and leaves nothing for the
  // 4-byte CRC; a section of this form needs at least 9. The PAT above stops one byte short of
  // that, at 8.
  Repro("arib_tables", "cat-length-5", Bytes{0x02, 0x01, 0xB0, 0x05, 0x12, 0x34, 0xC7, 0x00, 0x00});
  // Tables: 0x80 + kind, PID, section count - 1, sections.
  Seed("arib_tables", "table-pmt", Cat({{0x80, 0x01, 0xF0, 0x00}, sections[1].section}));
  // A table of two sections, so the count byte is 1. The last two arguments number them 0 of 1 and
  // 1 of 1, and the network name is only in the first.
  Seed("arib_tables", "table-nit",
       Cat({{0x81, 0x00, 0x10, 0x01}, aribt::Nit(1, Desc(0x40, "n"), {{1, 1, {}}}, 0, 1),
            aribt::Nit(1, {}, {{2, 1, Desc(0x41, Bytes{0, 1, 1})}}, 1, 1)}));
  // This and the seeds after it wrap the single sections from the array. The PIDs are the ones the
  // standards reserve for these tables, such as 0x11 for the SDT and 0x12 for the EIT.
  Seed("arib_tables", "table-sdt", Cat({{0x82, 0x00, 0x11, 0x00}, sections[8].section}));
  Seed("arib_tables", "table-eit", Cat({{0x83, 0x00, 0x12, 0x00}, sections[9].section}));
  Seed("arib_tables", "table-bit", Cat({{0x84, 0x00, 0x24, 0x00}, sections[10].section}));
  Seed("arib_tables", "table-sit", Cat({{0x85, 0x00, 0x1F, 0x00}, sections[11].section}));
  Seed("arib_tables", "table-sdtt", Cat({{0x86, 0x00, 0x23, 0x00}, sections[12].section}));
}

// --- ATSC --------------------------------------------------------------------------

void Atsc() {
  // One multiple string structure serves as channel name, event title, rating text and description
  // below. It doesn't hold its own total length, so the places that need one put mss.size() in
  // front, cast to a byte.
  const Bytes mss = atsct::Mss("eng", {"Halyard"});
  const Bytes sl = atsct::ServiceLocation(0x31, {{0x02, 0x31, ""}, {0x81, 0x34, "eng"}});
  atsct::Channel ch;
  ch.name = u"KHAL";
  ch.major = 4;
  ch.minor = 1;
  ch.modulation = 4;
  ch.tsid = 1;
  ch.program = 3;
  ch.serviceType = 2;
  // The source id ties the tables together: the EIT below is built for source 5, and the ETT's
  // identifier 0x00050004 has 5 in its high half.
  ch.sourceId = 5;
  ch.descriptors = Cat({sl, tsb::Descriptor(0xA0, mss)});
  const Bytes tvct = atsct::Vct(0xC8, 1, {ch});
  Seed("atsc_psip", "tvct", Cat({{0}, tvct}));
  Seed("atsc_psip", "cvct", Cat({{1}, atsct::Vct(0xC9, 1, {ch})}));
  Seed("atsc_psip", "tvct-table", Cat({{2, 0}, tvct}));
  Seed("atsc_psip", "cvct-table", Cat({{3, 0}, atsct::Vct(0xC9, 1, {ch})}));
  // Seven bytes of body: four of system time, one with the GPS to UTC offset (0x0E is 14 seconds),
  // and two for daylight saving.
  Seed("atsc_psip", "stt", Cat({{4}, atsct::Psip(0xCD, 0, Bytes{0x4B, 0x2E, 0x7A, 0x10, 0x0E, 0x60, 0x00})}));
  // One table defined, and its entry: type 0, the PID behind three reserved bits (0xFFFB is PID
  // 0x1FFB), version 1, a size of 200 bytes and an empty descriptor loop. The last F0 00 is the
  // empty loop of the whole table.
  Seed("atsc_psip", "mgt",
       Cat({{5}, atsct::Psip(0xC7, 0, Cat({Be16(1), Be16(0x0000), {0xFF, 0xFB}, {0xE0 | 1}, Be32(200), {0xF0, 0x00},
                                            {0xF0, 0x00}}))}));
  atsct::Event ev;
  ev.id = 1;
  ev.start = 1000;
  ev.length = 1800;
  ev.title = mss;
  ev.descriptors = tsb::Descriptor(0x87, Bytes{0xC1, 0x01, 0x01, 0xF1, 0x00});
  const Bytes eit = atsct::Eit(5, {ev});
  Seed("atsc_psip", "eit", Cat({{6}, eit}));
  Seed("atsc_psip", "eit-table", Cat({{7, 0}, eit}));
  Seed("atsc_psip", "ett", Cat({{8}, atsct::Psip(0xCC, 0, Cat({Be32(0x00050004), mss}))}));
  // A rating table of one region with one dimension of one value. The closing FC 00 is six
  // reserved bits and a 10-bit descriptor length of zero, as in the tables below.
  Seed("atsc_psip", "rrt",
       Cat({{9}, atsct::Psip(0xCA, 0x0001, Cat({{std::uint8_t(mss.size())}, mss, {1, std::uint8_t(mss.size())}, mss,
                                                 {0xF1, 1, std::uint8_t(mss.size())}, mss,
                                                 {std::uint8_t(mss.size())}, mss, {0xFC, 0x00}}))}));
  Seed("atsc_psip", "dcct", Cat({{10}, atsct::Psip(0xD3, 0x0001, Bytes{0x00, 0xFC, 0x00})}));
  Seed("atsc_psip", "dccsct", Cat({{11}, atsct::Psip(0xD4, 0x0001, Bytes{0x00, 0xFC, 0x00})}));
  Seed("atsc_psip", "eas",
       Cat({{12}, atsct::Psip(0xD8, 0x0001, Cat({Be16(1), {3}, Text("EAN"), {0}, Be32(0), Be16(60), {0x05}, Be16(0),
                                                  {0}, {0}, {0}, {0}, Be16(0), {0}, {0xFC, 0x00}}))}));
  // The tag is dropped: the descriptor seeds from here carry the selector, then the length byte
  // and the body. The AC-3 one shows the form: 14 selects, 4 is the length, and four bytes follow.
  // The string seed at the end has no length byte.
  Seed("atsc_psip", "service-location", Cat({{13}, Bytes(sl.begin() + 1, sl.end())}));
  Seed("atsc_psip", "ac3", Cat({{14, 4, 0x08, 0x40, 0x0F, 0x00}}));
  Seed("atsc_psip", "caption-service", Cat({{15, 7, 0xC1, 'e', 'n', 'g', 0xC1, 0x3F, 0xFF}}));
  Seed("atsc_psip", "content-advisory", Cat({{16, 6, 0xC1, 0x01, 0x01, 0x00, 0x01, 0x00}}));
  Seed("atsc_psip", "extended-channel-name", Cat({{17, std::uint8_t(mss.size())}, mss}));
  Seed("atsc_psip", "component-name", Cat({{19, std::uint8_t(mss.size())}, mss}));
  Seed("atsc_psip", "mss", Cat({{23}, mss}));
}

// --- the section engine --------------------------------------------------------------

void SectionEngine() {
  // Packetize gets this counter by address, and it is not reset between the two passes, so the
  // packed stream carries on from the value the plain one leaves behind.
  std::uint8_t cc = 0;
  const Bytes pat = tsb::PatSection(1, 2, 0, 0, {{1, 0x100}, {2, 0x200}});
  // Version 2 in a single section, then version 3 split over two, so an engine that follows
  // versions sees a change and a table that is complete only with its second section.
  std::vector<Bytes> sections = {pat, tsb::PatSection(1, 3, 0, 1, {{1, 0x100}}), tsb::PatSection(1, 3, 1, 1, {{3, 0x300}})};
  for (bool packed : {false, true}) {
    const Bytes ts = tsb::Packetize(0, &cc, sections, packed);
    // The engine's configuration, then each packet without its sync byte and
    // PID low byte (the target makes them).
    for (std::uint8_t setup : {0x01, 0x02, 0x0A}) {
      Bytes seed = {setup, 0x04, 0x00, 0x10, 0x01, 0x00, 0xFF, 0x00};
      // Bytes 0 and 2 of the packet are left out, so a packet takes 1 + 185 = 186 bytes of the
      // seed. The byte kept from in between holds the flags and the PID's high bits. If the
      // target's layout changes, this loop has to change with it.
      for (std::size_t at = 0; at + 188 <= ts.size(); at += 188) {
        seed.push_back(ts[at + 1]);
        seed.insert(seed.end(), ts.begin() + static_cast<long>(at) + 3, ts.begin() + static_cast<long>(at) + 188);
      }
      Seed("section_engine", std::string(packed ? "packed-" : "") + std::to_string(setup), seed);
    }
  }
}

// --- images and fonts ------------------------------------------------------------------

Bytes Progressive420(int w, int h) {
  // Makes a progressive JPEG in memory, with a gradient of red across and green down.
  // jpeg_mem_dest allocates the buffer because mem starts null, and jpeg_destroy_compress does not
  // release it, so the bytes are copied out and mem is freed here.
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The error handler goes in before jpeg_create_compress, which may already need it. The standard
  // handler ends the program on an error, so no failed picture gets into the corpus.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 30, TRUE);
  // Luma at 2x2 against chroma at 1x1 is 4:2:0. This and the progression have to come after
  // jpeg_set_defaults, which would write over both, and before jpeg_start_compress.
  c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 2;
  jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(w));
  while (c.next_scanline < c.image_height) {
    // The values wrap at 256: in a picture 33 wide, column 31 has red 248 and column 32 starts
    // again at 0. Blue stays 0 from the vector's initial fill.
    for (int x = 0; x < w; ++x) row[3 * x] = std::uint8_t(x * 8), row[3 * x + 1] = std::uint8_t(c.next_scanline * 8);
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes b(mem, mem + size);
  std::free(mem);
  return b;
}

// Turns the image fixtures into seeds and adds pictures made here. The directory may be read in
// any order, since the seeds are named after the files and not numbered.
void Images(const std::string& data) {
  for (const auto& e : fs::directory_iterator(data + "/images")) {
    const std::string name = e.path().filename().string();
    const Bytes file = ReadFile(e.path().string());
    if (e.path().extension() == ".png") {
      Seed("png", name, Cat({{0x01}, file}));
      if (name == "pal8_17.png") Seed("png", "heap-" + name, Cat({{0x03}, file}));
      if (name == "rgb8.png") Seed("png", "alpha-" + name, Cat({{0x04}, file}));
      if (name == "pal8_17.png") {
        // A tRNS longer than the palette: libpng dropped all of it.
        Bytes with = file;
        const Bytes trns = halyard::testing::Chunk("tRNS", Bytes(20, 0x80));
        // The chunk goes in ahead of the image data because PNG wants transparency before the
        // first IDAT; later it would be refused for its place and not for its length.
        with.insert(with.begin() + static_cast<long>(halyard::testing::FindChunk(with, "IDAT")), trns.begin(), trns.end());
        Repro("png", "trns-longer-than-the-palette", Cat({{0x01}, with}));
      }
    } else if (e.path().extension() == ".jpg") {
      Seed("jpeg", name, Cat({{0x00}, file}));
    }
  }
  // 33x17 is a multiple of neither 8 nor 16, so edge blocks are partly filled: the chroma planes
  // round up to 17x9, and the picture needs 3x2 units of 16x16.
  const Bytes progressive = Progressive420(33, 17);
  // The JPEG target takes the choice modulo 5 as the output format, so 0, 2, 3 and 4 ask for
  // RGB32, INDEX8, YCbCr and planar YCbCr. With bits 3 and 7 clear, the third argument of GetJPEG
  // is 0 and the alpha-mask loader is not used.
  for (std::uint8_t choice : {0, 2, 3, 4}) Seed("jpeg", "progressive-" + std::to_string(choice), Cat({{choice}, progressive}));
  Seed("jpeg", "planar-grad420.jpg", Cat({{4}, ReadFile(data + "/images/grad420.jpg")}));
  // A progressive 4:2:0 picture asked for as planes: sized by its last scan.
  Repro("jpeg", "planar-progressive-97x61", Cat({{4}, Progressive420(97, 61)}));

  namespace t = halyard::testing;
  const std::vector<t::Rgb> palette = {{0, 0, 0}, {255, 255, 255}, {0, 96, 192}};
  // Eight indexes for 4x2 pixels, none above 2, as the palette has three colours.
  const Bytes frame = t::IndexedImage(4, 2, palette, Bytes{0, 1, 2, 0, 1, 2, 0, 1});
  const Bytes three = t::Cat({t::MngSignature(), t::Mhdr(4, 2, 100, 3), t::Fram(10), frame, frame, frame, t::Mend()});
  Seed("mng", "three-frames", Cat({{0x01}, three}));
  Seed("mng", "three-frames-rgb32", Cat({{0x05}, three}));
  // One loop inside another around a single frame, which is defined as an object and then shown.
  // Each of the two Loop chunks has its own Endl.
  Seed("mng", "loop", Cat({{0x00}, t::Cat({t::MngSignature(), t::Mhdr(4, 2, 100, 0), t::Loop(1), t::Loop(3), t::Defi(1, 0),
                                           frame, t::Show(1, 2), t::Endl(), t::Endl(), t::Mend()})}));
  // Canvas and frame sizes that no display shows: the loader allocated them.
  Repro("mng", "canvas-5367x256000", Cat({{0x01}, t::Cat({t::MngSignature(), t::Mhdr(5367, 256000, 100, 1), t::Mend()})}));
  // At four bytes a pixel this is 117000000 x 2 x 4 = 936000000 bytes. That still fits in 32 bits,
  // so a test for overflow alone would let it through; the size itself has to be refused.
  Repro("mng", "canvas-117Mx2", Cat({{0x05}, t::Cat({t::MngSignature(), t::Mhdr(117000000, 2, 100, 1), t::Mend()})}));
  // Here the canvas is a modest 4x2 and only the frame's own header is huge, so a check of the
  // canvas does not cover it. The five bytes after the sizes are depth 8, colour type 3 (palette),
  // and zero for compression, filter and interlace.
  Repro("mng", "frame-16Mx2",
        Cat({{0x01}, t::Cat({t::MngSignature(), t::Mhdr(4, 2, 100, 1),
                             t::Chunk("IHDR", t::Cat({t::BE32(16000000), t::BE32(2), Bytes{8, 3, 0, 0, 0}})), t::Mend()})}));
  // The header gives 60 where the three-frame file gives 3, but only two frames follow, so a
  // loader can't count on the declared number.
  Seed("mng", "uncounted", Cat({{0x02}, t::Cat({t::MngSignature(), t::Mhdr(4, 2, 100, 60), frame, frame, t::Mend()})}));

  // Three glyphs, each with something to trip over. "A" is plain, 5x7 with one byte a row. "wide"
  // is 33 pixels across, so a row takes 5 bytes or ten hex digits, and its second row has just
  // one; its origin is negative too. "g" comes after a gap in the codes, from 66 to 103.
  const std::string font =
      "STARTFONT 2.1\nFONT -x-test\nFONT_ASCENT 7\nSIZE 10 75 75\nFONTBOUNDINGBOX 9 7 0 0\n"
      "STARTPROPERTIES 1\nANYTHING goes here\nENDPROPERTIES\nCHARS 3\n"
      "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 6 0\nBBX 5 7 0 0\nATTRIBUTES 0\nBITMAP\n"
      "20\n50\n88\nF8\n88\n88\n88\nENDCHAR\n"
      "STARTCHAR wide\nENCODING 66\nDWIDTH 34 1\nBBX 33 2 -1 -2\nBITMAP\nFFFFFFFF80\n8\nENDCHAR\n"
      "STARTCHAR g\nENCODING 103\nDWIDTH 3 0\nBBX 2 2 1 -1\nBITMAP\nC0\n40\nENDCHAR\nENDFONT\n";
  Seed("bdf_font", "three-glyphs", Cat({{4, 12, 0, 0, 0}, Text(font)}));
  Seed("bdf_font", "edge", Cat({{0xFE, 0x02, 0x40, 0, 0}, Text(font)}));
}

// --- captions -----------------------------------------------------------------------------

std::uint8_t Odd(std::uint8_t c) { return __builtin_popcount(c & 0x7F) % 2 == 1 ? (c & 0x7F) : (c | 0x80); }
Bytes Pairs(std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> pairs) {
  Bytes b;
  for (auto [a, c] : pairs) b.insert(b.end(), {Odd(a), Odd(c)});
  return b;
}
// Text goes two characters to a pair. An odd length is filled with a zero, which parity turns into
// 80: "Hello world" has 11 characters and gives 12 bytes, so the pairs after it keep their
// alignment.
Bytes Chars(const std::string& s) {
  Bytes b;
  for (std::size_t i = 0; i < s.size(); i += 2) b.insert(b.end(), {Odd(std::uint8_t(s[i])), Odd(i + 1 < s.size() ? std::uint8_t(s[i + 1]) : 0)});
  return b;
}

void Captions() {
  // Control pairs are sent twice, as broadcasters do, and a decoder must act on them once. The
  // text is loaded unseen, and 14 2F at the end brings it up. The single "S" stands before an
  // extended character (12 21) because such a character replaces the one ahead of it.
  Seed("cc608", "pop-on", Cat({Pairs({{0x14, 0x20}, {0x14, 0x20}, {0x14, 0x70}, {0x14, 0x70}}), Chars("Hello world"),
                               Pairs({{0x11, 0x2E}, {0x11, 0x2E}}), Chars("S"), Pairs({{0x12, 0x21}, {0x12, 0x21}}),
                               Pairs({{0x14, 0x2F}, {0x14, 0x2F}})}));
  Seed("cc608", "roll-up", Cat({Pairs({{0x14, 0x25}, {0x14, 0x25}, {0x14, 0x2D}, {0x14, 0x2D}}), Chars("Line one"),
                                Pairs({{0x14, 0x2D}, {0x14, 0x2D}}), Chars("Line two"), Pairs({{0x14, 0x21}})}));
  Seed("cc608", "paint-on", Cat({Pairs({{0x14, 0x29}, {0x14, 0x29}, {0x10, 0x22}, {0x17, 0x21}, {0x17, 0x2D}}),
                                 Chars("Paint"), Pairs({{0x14, 0x2C}, {0x14, 0x2E}, {0x14, 0x2A}})}));
  // 708: a window defined, pen set, text, shown, text with a G2 character,
  // deleted.
  const Bytes define = {0x98, 0x38, 0x00, 0x00, 0x0E, 0x20, 0x00};
  // Each block starts with its length. Two blocks end inside a command: 89 takes a one-byte window
  // map and has none, and 97 takes four bytes and has one. A parser has to stop at the block's end
  // there. The later block 89 01 0D holds the complete form, followed by a carriage return.
  Seed("cc708", "window", Cat({{std::uint8_t(define.size())}, define, {4, 0x90, 0x05, 0x00, 0x89}, {6, 0x91, 0x2A, 0x00, 0x00, 0x97, 0x00},
                               {5}, Text("Hello"), {3, 0x10, 0x25, 0x03}, {3, 0x89, 0x01, 0x0D}, {2, 0x8C, 0x01}}));
  Seed("cc708", "pen-location", Cat({{std::uint8_t(define.size())}, define, {3, 0x92, 0x02, 0x05}, {4}, Text("text"),
                                     {5, 0x97, 0x15, 0x00, 0x0A, 0x00}, {2, 0x8A, 0xFF}, {1, 0x8F}}));
}

// --- the player's settings, hlytools, recstored, boot environment, projconf --------------

void Settings() {
  // The writers choose the file names themselves, under this directory, and take() reads back what
  // they wrote. A seed is therefore made by writing first and taking second.
  const std::string dir = Root() + "/udma/settings/";
  auto take = [&](const char* name) { return ReadFile(dir + name); };
  WriteRVPInputFile(3);
  Seed("settings", "input", Cat({{0}, take("RVPInput.set")}));
  QVVideoDisplay* d = nullptr;
  if (GetStandardQVVideoDisplay(SMPTE_274M_StandardDisplay, &d) == noError) {
    std::uint32_t table[kInputTableWords] = {1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    WriteRVPDisplayFile(d, d->detailedTimings, 0, 1, 0, 2, table);
    // Both display seeds come from the same file name, so this one has to be read before the
    // second write replaces the file.
    Seed("settings", "display", Cat({{1}, take("RVPDsp40.set")}));
    WriteRVPDisplayFile(d, nullptr, 1, 0, 3, 1, table);
    Seed("settings", "display-no-timing", Cat({{1}, take("RVPDsp40.set")}));
  }
  DOLBYAC3Param* ac3 = nullptr;
  AACParam* aac = nullptr;
  MPEGParam* mpg = nullptr;
  PROLOGICParams* pl = nullptr;
  BASSParams* bass = nullptr;
  ReadRVPAudioSelFile(&ac3, &aac, &mpg, &pl, &bass);  // the defaults, the files being missing
  WriteRVPAudioSelFile(ac3, aac, mpg, pl, bass);
  // Selector 2, then the five files in this fixed order, each behind a 16-bit big-endian length.
  // An absent file adds a length of 0 and leaves the places of the others intact.
  Bytes audio = {2};
  for (const char* f : {"RVPAC3Audio.set", "RVPAACAudio.set", "RVPMPGAudio.set", "RVPPLAudio.set", "RVPBRAudio.set"}) {
    const Bytes b = take(f);
    audio = Cat({audio, Be16(std::uint16_t(b.size())), b});
  }
  Seed("settings", "audio", audio);
  VrnSettings maker{1, 1, 1, 2, 1};
  WriteRVPVarnholt(&maker);
  Seed("settings", "maker", Cat({{3}, take("RVPVarnholt.set")}));
}

void Hlytools() {
  MediaInfo* m = media_alloc();
  m->title = "Halyard";
  m->comment = "a comment";
  m->video_path = "clip.m2v";
  m->video_index_path = "clip.m2v.idx";
  m->audio_path = "clip.aif";
  m->video_width = 1920;
  m->video_height = 1080;
  m->video_frames = 240;
  m->audio_frames = 240;
  // 24000/1001 is about 23.976 frames a second, so the 240 frames last 10.01 seconds. A ratio that
  // isn't whole exercises the rounding in the durations.
  m->frame_rate_num = 24000;
  m->frame_rate_den = 1001;
  // Fixed identifiers: the seed stays the same from one run to the next.
  for (int i = 0; i < 16; ++i) m->uuid[i] = std::uint8_t(i), m->video_uuid[i] = std::uint8_t(0x10 + i);
  m->authoring_date = 1700000000;
  const std::string path = Root() + "/m.hly";
  media_save(path.c_str(), m);
  media_free(m);
  const Bytes media = ReadFile(path);
  Seed("hlytools", "media", Cat({{0}, media}));
  // The target takes its first byte modulo 3, so 2 is the listing case. 12 is the length of the
  // format, with the newline counted; change the text and this number must change too, or the
  // media file starts at the wrong byte.
  Seed("hlytools", "format", Cat({{2, 12}, Text("%t %w %h %f\n"), media}));
  const std::string idx = Root() + "/m.m2v.idx";
  IndexFile f;
  index_initialize(&f);
  index_create(idx.c_str(), &f);
  for (unsigned long n = 0; n < 3; ++n) {
    // Offsets 0, 4096 and 8192 for frames 0 to 2, each of 4096 bytes. Only the first entry has its
    // first flag set.
    IndexEntry e{std::int64_t(n * 4096), std::uint32_t(n), 4096, {std::uint8_t(n == 0 ? 1 : 0), 0, 0, 0}};
    index_save_dp(&f, n, &e);
  }
  index_close(&f);
  Seed("hlytools", "index", Cat({{1}, ReadFile(idx)}));
}

void Recstored() {
  const std::string pdb = Root() + "/p.pdb";
  payload_db* p = payload_db_create(pdb.c_str());
  for (const char* data : {"first payload", "second, longer payload of a record"})
    payload_db_free_chunk(payload_db_create_chunk(p, 1, data, std::uint32_t(std::strlen(data))));
  payload_db_close(p);
  const Bytes payload = ReadFile(pdb);
  Seed("recstored", "payload", Cat({{0x01}, payload}));
  Seed("recstored", "payload-resigned", Cat({{0x03}, payload}));
  const std::string rdb = Root() + "/r.rdb";
  record_db* r = record_db_create(rdb.c_str());
  for (std::uint32_t i = 0; i < 3; ++i) {
    record_entry e{};
    e.time = 1000 + i;
    e.event = i;
    record_db_write_entry(r, &e);
  }
  record_db_close(r);
  const Bytes records = ReadFile(rdb);
  // The nth 256 bytes of the record file: block(0) is bytes 0 to 255, block(1) is 256 to 511. The
  // caller has to keep n within the file; the loop below goes as far as block(4), which ends at
  // byte 1280.
  auto block = [&](std::size_t n) { return Bytes(records.begin() + long(256 * n), records.begin() + long(256 * (n + 1))); };
  for (std::uint8_t ops : {0x0, 0x1, 0x2, 0x4, 0x8}) {
    // The operation bits sit above the two low bits of the first byte, which are 0 here. In the
    // other seeds bit 0 marks the payload file and bit 1 the resigned form.
    Bytes seed = Cat({{std::uint8_t(ops << 2)}, block(0)});
    // Each slot number is followed by the block one further on, since block 0 is already at the
    // front. The seed comes to 1 + 256 + 4 x 258 = 1289 bytes.
    for (std::uint16_t slot = 0; slot < 4; ++slot) seed = Cat({seed, Be16(slot), block(slot + 1)});
    Seed("recstored", "record-" + std::to_string(ops), seed);
  }
  // 3E is all four operation bits (3C) with the resigned bit (02). Slot 1 goes with block(2), the
  // same pairing as in the loop.
  Seed("recstored", "record-resigned", Cat({{0x3E}, block(0), Be16(1), block(2)}));
}

void BootEnv() {
  namespace be = halyard::bootenv;
  std::uint8_t block[be::kBlockSize] = {0x42, 0x45, 0x4E, 0x56, 0x01, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  be::Erecord r = be::Parse(block);
  be::Set(r, "ip", "10.0.0.2");
  be::Set(r, "netmask", "255.255.255.0");
  be::Set(r, "gateway", "10.0.0.1");
  be::Set(r, "serverip", "10.0.0.9");
  be::Set(r, "bootargs", "console=ttyS0 root=/dev/hda2");
  r.remaining = "boot\n";
  std::string detail;
  if (be::Build(r, block, &detail) == be::BuildError::kNone) {
    // Keeps the header, the text and its NUL, and drops the filling after it, so that mutations
    // fall on bytes that matter and not on padding. The search for the end relies on the text
    // being closed by a NUL within the block.
    std::size_t end = be::kHeaderSize + std::strlen(reinterpret_cast<const char*>(block) + be::kHeaderSize) + 1;
    Seed("bootenv", "network", Bytes(block, block + end));
  }
}

void Projconf() {
  namespace pc = halyard::projconf;
  // Zeroed first, so the parts of the name fields behind the copied strings are the same on each
  // run. The strings must fit their fields with the NUL, as strcpy checks nothing.
  pc::projconf_record r{};
  r.address = 0x0A000005;
  r.port = 4352;
  std::strcpy(r.username, "projector");
  std::strcpy(r.password, "secret");
  std::strcpy(r.pcf_filename, "/varnholt/etc/0/projector.pcf");
  const std::string path = Root() + "/projconf.bin";
  pc::projconf_create(path.c_str(), &r);
  Seed("projconf", "record", ReadFile(path));
}

// --- vrnxferd's messages ---------------------------------------------------------------------

Bytes Header(std::uint32_t code, std::uint64_t length) { return Cat({Be32(code), Be32(0), Be64(length)}); }

void Xferd() {
  // The zero fill ends the user name and the secret, which are copied in without a NUL, and it
  // leaves the mode field at 0 for the clear login.
  Bytes login(kLoginBlockSize, 0);
  std::memcpy(login.data() + kLoginUserOffset, "admin", 5);
  std::memcpy(login.data() + kLoginSecretOffset, "password", 8);
  Seed("vrnxferd", "login-clear", Cat({{0}, login}));
  Bytes hash = login;
  // Only the last of the field's four bytes is set, the low one of a big-endian word. The 13
  // characters put in next have the length of a classic crypt result: 2 of salt and 11 of hash.
  hash[kLoginModeOffset + 3] = kLoginHash;
  std::memcpy(hash.data() + kLoginSecretOffset, "adXyZ0123abcd", 13);
  Seed("vrnxferd", "login-hash", Cat({{0}, hash}));
  const Bytes path = Text("upload.bin");
  // The length counts what follows the 16-byte header: two 32-bit words and the path, 8 + 10 = 18
  // here. The path has no NUL, so its end is known from the length alone.
  const Bytes open = Cat({Header(vrnCmdFileOpen, 8 + path.size()), Be32(kOpenCreate | kOpenReadWrite), Be32(0644), path});
  Bytes data(8192, 0x5A);
  // The order makes the session work on one file: create it, write 8192 bytes from offset 0, open
  // it again, take its status and the CRC over the same 8192 bytes, rename it, remove it under the
  // new name, quit. The rename's 16 is 10 for the old name, 1 for the NUL and 5 for the new name.
  Seed("vrnxferd", "session",
       Cat({{1}, Header(vrnCmdVersion, 0), Header(vrnCmdSessionWord, 4), Be32(7), open,
            Header(vrnCmdFilePut, 8 + data.size()), Be64(0), data, open, Header(vrnCmdFileStat, 0),
            Header(vrnCmdFileCrc, 16), Be64(0), Be64(8192), Header(vrnCmdDiskSpace, 0),
            Header(vrnCmdMkdir, 3), Text("dir"), Header(vrnCmdRename, 16), Text("upload.bin"), {0}, Text("moved"),
            Header(vrnCmdRemove, 5), Text("moved"), Header(vrnCmdQuit, 0)}));
  Seed("vrnxferd", "passwords", Cat({{2}, Text("admin:adXyZ0123abcd\nguest:gu0123456789a\n")}));
}

// --- the playout stand-in ------------------------------------------------------------------

void Playout() {
  Seed("playout", "script",
       Cat({{0}, Text("# answers for the malformed shapes\n"
                     "s9p 61 20 = 71 20 00 00 91 cut=12\n"
                     "louth 02 = 02 03 30 81 01 4E count=9 repeat=2\n"
                     "s9p 20 01 = 10 01 11\n")}));
  // 9-pin frames: play, status sense, timecode sense; Louth: play, status.
  Seed("playout", "s9p-frames", Cat({{1}, {3, 0x20, 0x01, 0x21}, {4, 0x61, 0x20, 0x0F, 0xA0}, {4, 0x61, 0x0C, 0x01, 0x6E}}));
  // A frame is 02, the count of bytes, those bytes, and a checksum that brings their sum to zero:
  // 10 + 01 + EF is 100, and 30 + 05 + CB is 100 as well. The 5 in front is the length of the
  // frame within the seed.
  Seed("playout", "louth-frames", Cat({{2}, {5, 0x02, 0x02, 0x10, 0x01, 0xEF}, {5, 0x02, 0x02, 0x30, 0x05, 0xCB}}));
}

}  // namespace

// The first packets of one PID of a transport fixture, behind the byte that
// cuts the units for the parsers.
void ElementaryStreams(const std::string& data) {
  struct Cut {
    const char* name;
    const char* file;
    std::uint16_t pid;
    std::size_t packets;
    std::uint8_t piece;
  };
  // The last column becomes the seed's first byte, and the target feeds its parsers 1 + value % 97
  // bytes at a time: 0 gives single bytes, 5 gives 6, and 96 gives the largest piece, 97. Headers
  // are thus split in many places.
  const Cut cuts[] = {{"mpeg2-video", "sd480i_4x3_mp2_mono", 0x101, 40, 0}, {"size-change", "size_change", 0x101, 40, 5},
                      {"mp2", "sd480i_4x3_mp2_mono", 0x102, 30, 96},         {"ac3", "hd1080i_16x9_ac3_51", 0x102, 30, 3},
                      {"aac", "hd720p24_16x9_aac_stereo", 0x102, 30, 1}};
  for (const Cut& c : cuts) {
    Bytes ts = ReadFile(data + "/transport/" + c.file + ".ts"), seed = {c.piece};
    std::size_t n = 0;
    for (std::size_t at = 0; at + 188 <= ts.size() && n < c.packets; at += 188) {
      // The PID is 13 bits: the low five of the second byte and all of the third. 41 01 is PID
      // 0x101, the 40 being the flag for the start of a unit.
      if (((ts[at + 1] & 0x1F) << 8 | ts[at + 2]) != c.pid) continue;
      // The whole packet is kept, header included, because the target parses packets itself and
      // needs the counters and start flags.
      seed.insert(seed.end(), ts.begin() + static_cast<std::ptrdiff_t>(at), ts.begin() + static_cast<std::ptrdiff_t>(at + 188));
      ++n;
    }
    Seed("elementary_stream", c.name, seed);
  }
}

// --- the board's inputs ------------------------------------------------------------

void ChannelMap() {
  // Shows the forms a plan may take: a channel number or a frequency in hertz, a space or a tab
  // between the fields, an empty line, and a comment on its own or behind an entry.
  Seed("channel_map", "plan",
       Text("# RF channel or centre frequency, then the stream\n30 /udma/broadcast/khal.ts\n"
            "581000000\t/udma/broadcast/kvrn.ts\n\n7 /udma/broadcast/vhf.ts  # a comment\n"));
  // Among the lines are a number with a letter stuck to it, a relative path, channel 30 named
  // again, and a number longer than the 20 digits that 64 bits can hold.
  Seed("channel_map", "refused-lines",
       Text("1 /udma/a.ts\n70x /udma/b.ts\n30 relative.ts\n30 /udma/c.ts\n566000000 /udma/d.ts\n"
            "566400000 /udma/e.ts\n99999999999999999999999 /udma/f.ts\n"));
}

// The elementary-stream bytes of the first `units` PES packets of `pid`.
Bytes Elementary(const Bytes& ts, std::uint16_t pid, std::size_t units) {
  // Runs the packets of one PID through the assembler and copies each unit's bytes inside the
  // callback. The count is tested between packets, and there is no flush, so a unit still open
  // when the file ends is left out.
  halyard::ts::PesAssembler pes;
  Bytes es;
  std::size_t n = 0;
  for (std::size_t at = 0; at + 188 <= ts.size() && n < units; at += 188) {
    halyard::ts::PacketHeader h;
    if (halyard::ts::ParsePacket(ts.data() + at, &h) != halyard::ts::PacketStatus::kOk || h.pid != pid) continue;
    pes.Packet(h, [&](const halyard::ts::PesUnit& u) {
      es.insert(es.end(), u.data, u.data + u.size);
      ++n;
    });
  }
  return es;
}

void BoardStreams(const std::string& data) {
  const Bytes sd = ReadFile(data + "/transport/sd480i_4x3_mp2_mono.ts");
  Seed("board_streams", "mpeg2-video", Cat({{0x00, 0xFF}, Elementary(sd, 0x101, 2)}));
  // The same stream as the seed before; only the two leading bytes differ.
  Seed("board_streams", "mpeg2-video-small-units", Cat({{0x06, 0x07}, Elementary(sd, 0x101, 2)}));
  Seed("board_streams", "mp2", Cat({{0x01, 0x3F}, Elementary(sd, 0x102, 6)}));
  Seed("board_streams", "ac3",
       Cat({{0x01, 0x7F}, Elementary(ReadFile(data + "/transport/hd1080i_16x9_ac3_51.ts"), 0x102, 4)}));
  Seed("board_streams", "aac",
       Cat({{0x01, 0x1F}, Elementary(ReadFile(data + "/transport/hd720p24_16x9_aac_stereo.ts"), 0x102, 6)}));
}

void DiskStreamer(const std::string& data) {
  const Bytes ts = ReadFile(data + "/transport/sd480i_4x3_mp2_mono.ts");
  // At most the first 40 packets, 7520 bytes, and fewer if the fixture is shorter. Being whole
  // packets, they meet the target's stricter rule: everything arrives and no search is needed. The
  // damaged stream below takes ten of them, so the fixture must hold at least that many.
  const Bytes packets(ts.begin(), ts.begin() + std::min<std::ptrdiff_t>(40 * 188, std::ptrdiff_t(ts.size())));
  Seed("disk_streamer", "whole-packets", packets);
  // Five stray bytes, with a sync value among them, push the first real packet to offset 5.
  Bytes junk = Cat({Bytes{1, 2, 3, 0x47, 5}, Bytes(packets.begin(), packets.begin() + 10 * 188)});
  // Offset 947 is 942 bytes into the packets, which is two bytes into the sixth. Five packets are
  // whole before the damage and three after it; the last has 138 of its 188 bytes once the end is
  // cut. The order matters, since the offset counts the five bytes already put in front.
  junk.insert(junk.begin() + 5 * 188 + 7, {0x47, 0x00, 0x47});  // a false sync in the middle
  junk.resize(junk.size() - 50);                                 // a packet cut at the end
  Seed("disk_streamer", "resync", junk);
}

void PartialTables() {
  const Bytes pat = tsb::PatSection(0x0001, 3, 0, 0, {{0, 0x0010}, {1, 0x0100}, {2, 0x0200}, {3, 0x0300}});
  // The rate is 22 bits behind two reserved ones, in units of 50 bytes a second: 0x1234 is 4660,
  // so 233000 bytes a second.
  const Bytes rate = tsb::Descriptor(0x0E, Bytes{0xC0, 0x12, 0x34});  // maximum bitrate
  const Bytes ca = tsb::Descriptor(0x09, Bytes{0x0B, 0x00, 0xE1, 0x00});
  const Bytes pmt = tsb::PmtSection(1, 4, 0x101, Cat({ca, rate}),
                                    {{0x02, 0x101, tsb::Descriptor(0x02, Bytes{0x4A, 0x48, 0x5F})},
                                     {0x81, 0x102, tsb::Descriptor(0x0A, Bytes{'e', 'n', 'g', 0})},
                                     {0x06, 0x103, {}}});
  Seed("partial_tables", "one-program", Cat({{0x01}, pat, pmt, Be16(0x101), Be16(0x102), Be16(0x101), {1}}));
  // 0x1FFF is the PID of null packets and belongs to none of the streams in the PMT, so one of the
  // three choices matches nothing.
  Seed("partial_tables", "three-programs", Cat({{0x03}, pat, pmt, Be16(0x101), Be16(0x103), Be16(0x1FFF), {2, 0, 1}}));
}

void Timecode() {
  const struct {
    const char* name;
    Bytes head;
    const char* a;
    const char* b;
  } seeds[] = {{"pal", {1, 12}, "10:00:00:00", "00:00:30:12"},
               {"drop-frame", {0x82, 0x1C}, "00:09:59;29", "00:00:00;02"},
               {"loose", {2, 0x2C}, "1.2.3", "59:59"},
               {"small-room", {0, 0x05}, "23:59:59:23", "00:00:00:01"}};
  // The two texts are parted by a NUL. The drop-frame pair lies at a tenth minute, where no
  // numbers are skipped, so 00:09:59;29 is followed by 00:10:00;00. 23:59:59:23 is the last frame
  // of a day at 24 frames a second.
  for (const auto& t : seeds) Seed("timecode", t.name, Cat({t.head, Text(t.a), {0}, Text(t.b)}));
}

// --- recstored's queue message and pending-event file ------------------------------

Bytes Native32(std::int32_t v) {
  // Copies the integer in this machine's own byte order, unlike Be32, since the queue message
  // holds plain ints. Seeds made on a machine of the other order would read as different values.
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

void RecstoredQueue() {
  const Bytes text = Text("disk /dev/hda2 is full");
  Seed("recstored_message", "text",
       Cat({Native32(RECORD_EVENT_POWER_UP), Native32(PAYLOAD_DATA_TYPE_TEXT), Native32(std::int32_t(text.size())), text}));
  Seed("recstored_message", "binary",
       Cat({Native32(RECORD_EVENT_START_SUITE), Native32(PAYLOAD_DATA_TYPE_BINARY), Native32(4), {1, 2, 3, 4}}));
  Seed("recstored_message", "no-payload",
       Cat({Native32(RECORD_EVENT_POWER_DOWN), Native32(PAYLOAD_DATA_TYPE_BINARY), Native32(0)}));
  // Claims 100 bytes where 22 follow, so a reader has to hold the length against what it received.
  Seed("recstored_message", "length-past-the-text",
       Cat({Native32(RECORD_EVENT_POWER_UP), Native32(PAYLOAD_DATA_TYPE_TEXT), Native32(100), text}));
  const Bytes message = Cat({Native32(RECORD_EVENT_POWER_UP), Native32(PAYLOAD_DATA_TYPE_TEXT), Native32(2), Text("ok")});
  // The note file: "RPEV", state (1: storing), the record number before the
  // store, the queue's id, the text's length, 4 zero bytes, the taken word
  // (8 bytes), then the message text, padded to its 4096 bytes.
  auto note = [&](std::uint32_t taken) {
    // Growing the copy fills it with zeros. The length in the note still counts only the real
    // message, 12 bytes of header and 2 of text, so the padding can be told from the content.
    Bytes text = message;
    text.resize(RECSTOREDLIB_QUEUE_MSIZE);
    return Cat({Text("RPEV"), Be32(1), Be32(41), Be32(7), Be32(std::uint32_t(message.size())), Be32(0),
                Be32(taken), Be32(0), text});
  };
  const std::uint16_t n = std::uint16_t(message.size());
  // In front stand the record number now, the queue's id now and the message length, to be held
  // against the note's 41 and 7. A number of 42 means the store went through, and 41 that it did
  // not. The next seeds change one thing at a time: the taken word, then a queue id of 8.
  Seed("recstored_pending", "stored", Cat({Be32(42), Be32(7), Be16(n), note(0), message}));
  Seed("recstored_pending", "not-stored", Cat({Be32(41), Be32(7), Be16(n), note(0), message}));
  Seed("recstored_pending", "taken-off", Cat({Be32(42), Be32(7), Be16(n), note(1), message}));
  Seed("recstored_pending", "other-queue", Cat({Be32(42), Be32(8), Be16(n), note(0), message}));
  Seed("recstored_pending", "empty", Cat({Be32(0), Be32(0), Be16(0)}));
}

// The output directory is set and the library brought up before any seed is made, as the settings,
// among others, are written by library code. The second argument is the fixture directory, with
// "images" and "transport" below it.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_seeds OUTDIR TESTDATA\n");
    return 2;
  }
  out = argv[1];
  halyard::fuzz::QuietStdout();
  halyard::fuzz::BringUpLibrary();
  MpegPsi();
  Arib();
  Atsc();
  SectionEngine();
  ElementaryStreams(argv[2]);
  Images(argv[2]);
  Captions();
  Settings();
  Hlytools();
  Recstored();
  BootEnv();
  Projconf();
  Xferd();
  Playout();
  ChannelMap();
  BoardStreams(argv[2]);
  DiskStreamer(argv[2]);
  PartialTables();
  Timecode();
  RecstoredQueue();
  return 0;
}
