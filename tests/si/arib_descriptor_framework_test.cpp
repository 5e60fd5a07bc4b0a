// The ARIB descriptor framework: counting and dumping loops, dispatch by
// tag with unknown descriptors kept raw, and loop copies that hold every
// counted descriptor whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "arib_builder.h"
#include "arib_descriptor_parse.h"
#include "arib_parse.h"
#include "arib_si.h"

namespace {

using aribt::Bytes;
using aribt::Desc;

std::string Captured(const std::function<void()>& run) {
  testing::internal::CaptureStdout();
  run();
  return testing::internal::GetCapturedStdout();
}

TEST(AribDescriptorLoop, Counting) {
  struct Case {
    const char* name;
    Bytes loop;
    std::uint16_t length;
    std::uint8_t count;
  } cases[] = {
      {"empty", {}, 0, 0},
      {"one byte", {0x48}, 1, 0},
      {"one empty descriptor", {0x42, 0x00}, 2, 1},
      {"two", tsb::Cat({Desc(0x40, "a"), Desc(0x41, Bytes{1, 2, 3})}), 8, 2},
      {"last body past the end", {0x40, 0x00, 0x48, 0x10}, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CountAribDescriptors(c.length, c.loop.data()), c.count);
  }
  // The 8-bit count wraps.
  Bytes many(2 * 300, 0);
  for (std::size_t i = 0; i < many.size(); i += 2) many[i] = 0x42;
  EXPECT_EQ(CountAribDescriptors(static_cast<std::uint16_t>(many.size()), many.data()), 300 % 256);
}

TEST(AribDescriptorLoop, NamedDump) {
  Bytes loop = tsb::Cat({Desc(0x48, Bytes{0x01, 0x00}), Desc(0x0A, Bytes{0xAB}), Bytes{0x00, 0x01, 0x99},
                         Desc(0x40, "x")});
  std::uint8_t n = CountAribDescriptors(static_cast<std::uint16_t>(loop.size()), loop.data());
  EXPECT_EQ(n, 4);
  std::string out = Captured([&] { PrintAribDescriptors(loop.data(), n); });
  EXPECT_EQ(out,
            " < Service Descriptor(0x48) > \n  Length = 0x02\n  Data = 01 00\n"
            " << UnKnown Descriptor(0x0A)>> \n  Length = 0x01\n  Data = ab\n");
  EXPECT_EQ(Captured([&] { PrintAribDescriptors(loop.data(), 0); }), "");
}

TEST(AribDescriptorLoop, TablePrintersDumpUpToTheLoopsEnd) {
  // The last body claims 5 bytes of which the loop holds 1: counted, and
  // dumped up to the end of the caller's bytes (an exact heap copy).
  Bytes loop = tsb::Cat({Desc(0x48, Bytes{0x01, 0x00}), Bytes{0x40, 0x05, 'a'}});
  auto copy = std::make_unique<std::uint8_t[]>(loop.size());
  std::copy(loop.begin(), loop.end(), copy.get());
  const auto length = static_cast<std::uint16_t>(loop.size());
  std::uint8_t n = CountAribDescriptors(length, copy.get());
  ASSERT_EQ(n, 2);
  EXPECT_EQ(Captured([&] { arib::PrintDescriptorsWithin(copy.get(), n, length); }),
            " < Service Descriptor(0x48) > \n  Length = 0x02\n  Data = 01 00\n"
            " < Network Name Descriptor(0x40) > \n  Length = 0x05\n  Data = 61\n");
  // A count larger than the loop holds stops at the loop's end as well.
  EXPECT_EQ(Captured([&] { arib::PrintDescriptorsWithin(copy.get(), 9, 4); }),
            " < Service Descriptor(0x48) > \n  Length = 0x02\n  Data = 01 00\n");
}

TEST(AribDescriptorLoop, UnknownTagsAreKeptRaw) {
  Bytes loop = tsb::Cat({Desc(0x0A, Bytes{1, 2, 3}), Desc(0x42, Bytes{}), Desc(0x99, Bytes{4})});
  void* record = nullptr;
  const arib::DescriptorKind* kind = nullptr;
  ASSERT_EQ(arib::ParseDescriptor(loop.data(), static_cast<std::uint32_t>(loop.size()), &record, &kind), noError);
  EXPECT_EQ(kind, nullptr);
  auto* raw = static_cast<AribUnknownDescriptor*>(record);
  EXPECT_EQ(raw->descriptor_tag, 0x0A);
  ASSERT_EQ(raw->descriptor_length, 3);
  EXPECT_EQ(raw->data[2], 3);
  EXPECT_EQ(FreeAribDescriptor(record), noError);

  const std::uint8_t* found = arib::FindDescriptor(loop.data(), static_cast<std::uint32_t>(loop.size()), 0x99);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found[2], 4);
  EXPECT_EQ(arib::FindDescriptor(loop.data(), static_cast<std::uint32_t>(loop.size()), 0x48), nullptr);
  // A body past what may be read is refused before any parser sees it.
  EXPECT_EQ(arib::ParseDescriptor(loop.data(), 4, &record, &kind), badFormatError);
  EXPECT_EQ(record, nullptr);
}

TEST(AribDescriptorLoop, EveryRegisteredTagHasANameAndOneKind) {
  for (const arib::DescriptorKind* k = arib::kDescriptorKinds; k->parse != nullptr; ++k) {
    SCOPED_TRACE(k->parser);
    EXPECT_NE(arib::DescriptorName(k->tag), nullptr);
    EXPECT_EQ(arib::FindDescriptorKind(k->tag), k);
    EXPECT_NE(k->print, nullptr);
  }
  EXPECT_EQ(arib::FindDescriptorKind(0x42), nullptr);
}

TEST(AribDescriptorLoop, TableCopiesHoldEveryCountedDescriptorWhole) {
  // The last descriptor's body runs 30 bytes past the stream's loop: the
  // record's copy is long enough (zero-filled) for a parser to read it.
  Bytes loop = {0x0A, 0x00, 0x0B, 0x20, 0x01};
  Bytes s = aribt::Nit(1, {}, {{1, 1, loop}});
  AribNitSection* n = nullptr;
  ASSERT_EQ(ParseAribNitSection(s.data(), &n), noError);
  const AribNitTransportStream& t = n->transportStreams[0];
  ASSERT_EQ(t.numDescriptors, 2);
  void* record = nullptr;
  ASSERT_EQ(arib::ParseDescriptor(t.descriptors + 2, 2 + 0x20, &record, nullptr), noError);
  auto* raw = static_cast<AribUnknownDescriptor*>(record);
  EXPECT_EQ(raw->data[0], 0x01);
  EXPECT_EQ(raw->data[31], 0x00);
  FreeAribDescriptor(record);
  // The table's printer stays inside the loop.
  std::string out = Captured([&] { PrintAribNitSection(&n); });
  EXPECT_NE(out.find("  Length = 0x20\n  Data = 01\n"), std::string::npos) << out;
  // Given the copy and its count, the loop printers walk by the count
  // alone and see the last body whole (the rest of it zeros).
  std::string zeros;
  for (int i = 1; i < 0x20; ++i) zeros += " 00";
  const std::string first = " << UnKnown Descriptor(0x0A)>> \n  Length = 0x00\n  Data =\n";
  const std::string last = " << UnKnown Descriptor(0x0B)>> \n  Length = 0x20\n  Data = 01" + zeros + "\n";
  EXPECT_EQ(Captured([&] { PrintAribDescriptors(t.descriptors, t.numDescriptors); }), first + last);
  EXPECT_EQ(Captured([&] { PrintAribParsedDescriptors(t.descriptors, t.numDescriptors); }),
            first + "\n" + last + "\n");
  FreeAribSection(n);
}

}  // namespace
