// The demodulator's host interface against the board's model: message
// framing, register reads, the DSP image download and the DSP start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "IicComm.h"
#include "OrenAdsp.h"
#include "Routines.h"
#include "tuner_module_fixture.h"

namespace {

using namespace tuner_testing;

// An image of n bytes that tells every position apart.
std::vector<unsigned char> Image(std::size_t n) {
  // The factor 7 alone would repeat every 256 bytes. The i / 251 term shifts each repeat: position
  // 0 holds 3, position 256 holds 4.
  std::vector<unsigned char> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 7 + i / 251 + 3);
  return v;
}

// The image as it must arrive: each word of `width` bytes reversed.
std::vector<std::uint8_t> OnTheWire(const std::vector<unsigned char>& image, std::size_t width) {
  std::vector<std::uint8_t> out(image.begin(), image.end());
  // A trailing part shorter than a word is left as it is: with width 4, the bytes 1 to 6 become 4,
  // 3, 2, 1, 5, 6. The width must not be 0, or the loop would never advance.
  for (std::size_t i = 0; i + width <= out.size(); i += width)
    std::reverse(out.begin() + static_cast<long>(i), out.begin() + static_cast<long>(i + width));
  return out;
}

using HostInterfaceTest = TunerModuleTest;

TEST_F(HostInterfaceTest, ImagesArriveByteForByteInOneWriteEach) {
  std::vector<unsigned char> data(dataOrenAdsp, dataOrenAdsp + dataOrenAdspSize);
  std::vector<unsigned char> code(codeOrenAdsp, codeOrenAdsp + codeOrenAdspSize);
  // The sizes are in bytes and must be whole words, 2 bytes each for data and 4 for code, or the
  // sender refuses the image.
  ASSERT_EQ(data.size(), 1770u);  // 885 16-bit words
  ASSERT_EQ(code.size(), 15752u);  // 3,938 32-bit words
  // Kind 0 is the data image, sent in 16-bit words to sub-address 0x7D; kind 1 is the code image,
  // sent in 32-bit words to 0x7E.
  ASSERT_EQ(SendCascadeCodeOrData(dataOrenAdsp, 0, dataOrenAdspSize), 0);
  ASSERT_EQ(SendCascadeCodeOrData(codeOrenAdsp, 1, codeOrenAdspSize), 0);
  tm::Demodulator d = Demod();
  EXPECT_EQ(d.data.bytes, OnTheWire(data, 2));
  EXPECT_EQ(d.code.bytes, OnTheWire(code, 4));
  EXPECT_EQ(d.data.downloads, 1u);
  EXPECT_EQ(d.code.downloads, 1u);
  // One handshake for each image. The second download does not rely on the first one's.
  EXPECT_EQ(d.prepares, 2u);
  EXPECT_EQ(d.loader, tm::kDataLoaded | tm::kCodeLoaded);
  // Both images are in place, yet the DSP stands still until the run flag is sent.
  EXPECT_FALSE(d.running);

  std::vector<Message> t = Traffic();
  ASSERT_EQ(t.size(), 6u);
  // Each image takes three messages, so the handshakes start at 0 and 3: host control is written
  // as 0x01 and then 0x00, and the image follows at 2 and 5.
  for (int i : {0, 3}) {
    EXPECT_EQ(DemodWrite(t[i]), (Bytes{0x00, 0x01}));
    EXPECT_EQ(DemodWrite(t[i + 1]), (Bytes{0x00, 0x00}));
  }
  EXPECT_EQ(t[2].address, 0x42A);
  EXPECT_EQ(t[2].mode, 1);
  EXPECT_EQ(t[2].subaddress, 0x7D);
  // The count leaves out the sub-address, which the log keeps apart: 1770 bytes and not 1771.
  EXPECT_EQ(t[2].count, 1770u);
  EXPECT_EQ(t[5].subaddress, 0x7E);
  EXPECT_EQ(t[5].count, 15752u);
}

TEST_F(HostInterfaceTest, TheLoaderRefusesDamagedImages) {
  struct Case {
    const char* name;
    unsigned kind;
    std::function<void(std::vector<unsigned char>&)> damage;
  };
  // Each kind of damage keeps the length a multiple of the word width, so the sender's own length
  // check passes and the image reaches the loader. One word short means 1768 bytes of data or
  // 15748 of code.
  const Case cases[] = {
      {"data: one payload bit", 0, [](std::vector<unsigned char>& v) { v[100] ^= 0x01; }},
      {"data: checksum word", 0, [](std::vector<unsigned char>& v) { v[v.size() - 1] ^= 0x80; }},
      {"data: magic", 0, [](std::vector<unsigned char>& v) { v[0] ^= 0xFF; v[2] ^= 0xFF; }},
      {"data: one word short", 0, [](std::vector<unsigned char>& v) { v.pop_back(), v.pop_back(); }},
      {"code: one payload bit", 1, [](std::vector<unsigned char>& v) { v[5000] ^= 0x10; }},
      {"code: one word short", 1, [](std::vector<unsigned char>& v) { v.erase(v.end() - 4, v.end()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> image =
        c.kind == 0 ? std::vector<unsigned char>(dataOrenAdsp, dataOrenAdsp + dataOrenAdspSize)
                    : std::vector<unsigned char>(codeOrenAdsp, codeOrenAdsp + codeOrenAdspSize);
    c.damage(image);
    // The sender also answers 26 for an image it refuses without sending. The loader's flag,
    // checked below, shows that this refusal came from the device.
    EXPECT_EQ(SendCascadeCodeOrData(image.data(), c.kind, static_cast<unsigned>(image.size())), 26);
    tm::Demodulator d = Demod();
    EXPECT_EQ(d.loader & tm::kImageRefused, tm::kImageRefused);
    // A refused image leaves nothing loaded, so the run flag has nothing to start and fails with
    // 20.
    EXPECT_EQ(d.loader & (tm::kDataLoaded | tm::kCodeLoaded), 0);
    EXPECT_EQ(SendCascadeRunFlag(), 20);
  }
  // A good image after a refused one is taken.
  EXPECT_EQ(SendCascadeCodeOrData(dataOrenAdsp, 0, dataOrenAdspSize), 0);
  // An exact comparison: the good image has to clear the refused flag as well as set its own.
  EXPECT_EQ(Demod().loader, tm::kDataLoaded);
}

TEST_F(HostInterfaceTest, AnImageWithoutTheHandshakeIsRefused) {
  // The image alone, without host control 0x01, 0x00 ahead of it.
  std::vector<unsigned char> wire = OnTheWire(
      std::vector<unsigned char>(dataOrenAdsp, dataOrenAdsp + dataOrenAdspSize), 2);
  // The first byte of a message to the demodulator is the sub-address, here that of the data
  // image.
  std::vector<unsigned char> message{0x7D};
  message.insert(message.end(), wire.begin(), wire.end());
  EXPECT_EQ(IicTransmit(0x2A, message.data(), static_cast<unsigned>(message.size())), 1);
  EXPECT_EQ(Demod().loader, tm::kImageRefused);
  // With the handshake the same bytes go.
  EXPECT_EQ(SendCascadeCodeOrData(dataOrenAdsp, 0, dataOrenAdspSize), 0);
  EXPECT_EQ(Demod().loader, tm::kDataLoaded);
}

TEST_F(HostInterfaceTest, WordsAreByteReversedByWidth) {
  struct Case {
    const char* name;
    Bytes image;
    unsigned width;
    Bytes wire;
  };
  const Case cases[] = {
      {"16-bit word", {0xAB, 0xCD}, 2, {0xCD, 0xAB}},
      {"32-bit word", {0x01, 0x02, 0x03, 0x04}, 4, {0x04, 0x03, 0x02, 0x01}},
      {"two 32-bit words", {1, 2, 3, 4, 5, 6, 7, 8}, 4, {4, 3, 2, 1, 8, 7, 6, 5}},
      {"bytes", {0x11, 0x22, 0x33}, 1, {0x11, 0x22, 0x33}},
      {"empty bytes: the sub-address alone", {}, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is emptied for each case so that the image is always message 2, after the two
    // handshake writes that SendCodeOrData sends itself.
    i2c::ClearLog();
    std::vector<unsigned char> image(c.image.begin(), c.image.end());
    // An empty vector may give a null pointer, which would be refused with 31 before the length
    // mattered. The dummy byte keeps the pointer valid for a length of 0.
    unsigned char dummy = 0;
    // A target the loader does not check, so every image is acknowledged.
    ASSERT_EQ(SendCodeOrData(0x60, image.empty() ? &dummy : image.data(),
                             static_cast<unsigned>(image.size()), c.width),
              0);
    std::vector<Message> t = Traffic();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[2].subaddress, 0x60);
    // An empty image with width 1 is still sent, as a write with a count of 0. Empty images of the
    // wider words are refused, as the next test shows.
    EXPECT_EQ(t[2].count, c.wire.size());
    EXPECT_EQ(t[2].data, c.wire);
  }
}

TEST_F(HostInterfaceTest, BadImagesAreRefusedBeforeAnythingIsSent) {
  std::vector<unsigned char> image = Image(15752);
  // The cases hold this pointer, not a copy, so the image must stay alive and unchanged until the
  // loop is done.
  const unsigned char* p = image.data();
  struct Case {
    const char* name;
    std::function<int()> call;
    int result;
  };
  // SendCodeOrData tests the width and whole words first (30), then the pointer (31), and an empty
  // image gives 8 or 10 by its width. The width 3 case has 6 bytes, an exact multiple, so it is
  // the width itself that is refused. SendCascadeCodeOrData tests the pointer (21), then the kind
  // (22), and turns the inner failures into 26: 15750 bytes of code give 30 directly but 26
  // through it.
  const Case cases[] = {
      {"data image of odd length", [&] { return SendCodeOrData(0x7D, p, 1769, 2); }, 30},
      {"code image short of a word", [&] { return SendCodeOrData(0x7E, p, 15750, 4); }, 30},
      {"width 3", [&] { return SendCodeOrData(0x7D, p, 6, 3); }, 30},
      {"width tested before the image", [&] { return SendCodeOrData(0x7D, nullptr, 6, 0); }, 30},
      {"no image", [&] { return SendCodeOrData(0x7D, nullptr, 6, 2); }, 31},
      {"empty code image", [&] { return SendCodeOrData(0x7E, p, 0, 4); }, 8},
      {"empty data image", [&] { return SendCodeOrData(0x7D, p, 0, 2); }, 10},
      {"cascade: no image", [&] { return SendCascadeCodeOrData(nullptr, 0, 1770); }, 21},
      {"cascade: image tested before the kind", [&] { return SendCascadeCodeOrData(nullptr, 7, 2); }, 21},
      {"cascade: no such kind", [&] { return SendCascadeCodeOrData(p, 2, 1770); }, 22},
      {"cascade: truncated data image", [&] { return SendCascadeCodeOrData(p, 0, 1769); }, 26},
      {"cascade: truncated code image", [&] { return SendCascadeCodeOrData(p, 1, 15750); }, 26},
      {"cascade: empty code image", [&] { return SendCascadeCodeOrData(p, 1, 0); }, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), c.result);
    // Not even the handshake may go out, since that would already prepare the loader for an image
    // that never comes.
    EXPECT_TRUE(Traffic().empty());
  }
  tm::Demodulator d = Demod();
  EXPECT_EQ(d.data.downloads + d.code.downloads, 0u);
}

TEST_F(HostInterfaceTest, StartupLoadsBothImagesAndStartsTheDsp) {
  int rc = -1;
  std::string out = Printed([&] { rc = InitTuner(); });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "");
  tm::Demodulator d = Demod();
  EXPECT_TRUE(d.running);
  EXPECT_EQ(d.data.bytes.size(), 1770u);
  EXPECT_EQ(d.code.bytes.size(), 15752u);
  std::vector<Bytes> w = DemodWrites();
  // Four writes for each image, the two handshake writes, the image and a register request, plus
  // one for the run flag: 4 + 4 + 1.
  ASSERT_EQ(w.size(), 9u);
  // The image writes are compared with themselves, so this list fixes only their places; their
  // sub-addresses are checked below and their sizes above. 0xB0 asks for host register 3, being
  // 0x80 with the register number in the next bits: 0x80 + 3 * 0x10.
  const std::vector<Bytes> expected = {{0x00, 0x01}, {0x00, 0x00}, w[2], {0x00, 0xB0},
                                       {0x00, 0x01}, {0x00, 0x00}, w[6], {0x00, 0xB0},
                                       {0x7F, 0x01}};
  EXPECT_EQ(w, expected);
  EXPECT_EQ(w[2][0], 0x7D);
  EXPECT_EQ(w[6][0], 0x7E);
  // Host register 3 is the loader's handshake word.
  std::uint32_t status = 99;
  EXPECT_EQ(ReadHostRegisterValue(3, &status), 0x0103u);
  EXPECT_EQ(status, 0u);
}

TEST_F(HostInterfaceTest, StartupStopsAtTheFirstFailureWithItsMessage) {
  struct Case {
    const char* name;
    bool present;
    tm::Fault fault;
    int result;
    std::string message;
    bool running;
  };
  // Both images fail with 26, so only the message tells which one stopped the start. In the code
  // case the data image has already been taken.
  const Case cases[] = {
      {"no demodulator", false, tm::Fault::kNone, 26, "Can not Load DSP Data \n", false},
      {"bus time-out", true, tm::Fault::kBusTimeout, 26, "Can not Load DSP Data \n", false},
      {"code image refused", true, tm::Fault::kCodeRefused, 26, "Can not Load DSP Code Data \n", false},
      {"run flag refused", true, tm::Fault::kRunRefused, 20, "Can not Start the DSP \n", false},
      // The handshake reads are not examined: the start goes on.
      {"short reads", true, tm::Fault::kShortRead, 0, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(tm::SetDemodulatorPresent(c.present), 0);
    ASSERT_EQ(tm::SetDemodulatorFault(c.fault), 0);
    int rc = -1;
    std::string out = Printed([&] { rc = InitTuner(); });
    EXPECT_EQ(rc, c.result);
    EXPECT_EQ(out, c.message);
    // Presence and fault are put back before the state is read, and so that the next case starts
    // from a working device.
    ASSERT_EQ(tm::SetDemodulatorPresent(true), 0);
    ASSERT_EQ(tm::SetDemodulatorFault(tm::Fault::kNone), 0);
    // The one case that leaves the DSP running comes last, so it cannot affect the cases that
    // expect it stopped.
    EXPECT_EQ(Demod().running, c.running);
  }
}

TEST_F(HostInterfaceTest, RunFlagNeedsBothImagesAndTheDemodulator) {
  EXPECT_EQ(SendCascadeRunFlag(), 20);  // nothing loaded
  ASSERT_EQ(SendCascadeCodeOrData(dataOrenAdsp, 0, dataOrenAdspSize), 0);
  EXPECT_EQ(SendCascadeRunFlag(), 20);  // no code yet
  ASSERT_EQ(SendCascadeCodeOrData(codeOrenAdsp, 1, codeOrenAdspSize), 0);
  ASSERT_EQ(tm::SetDemodulatorPresent(false), 0);
  // Both images are loaded by now, so the missing device alone is the reason. The inner
  // SendRunFlag reports the same failure as 1, which the cascade call turns into 20.
  EXPECT_EQ(SendCascadeRunFlag(), 20);
  EXPECT_EQ(SendRunFlag(), 1);
  ASSERT_EQ(tm::SetDemodulatorPresent(true), 0);
  // The images outlast the device's absence: the flag is accepted without loading them again.
  EXPECT_EQ(SendCascadeRunFlag(), 0);
  EXPECT_TRUE(Demod().running);
}

TEST_F(HostInterfaceTest, TransmitRegisterIsAskedForThenReadLowByteFirst) {
  ASSERT_EQ(tm::SetTransmitRegister(5, 0x1234), 0);
  std::uint32_t status = 99;
  EXPECT_EQ(ReceiveTransmitRegisterValue(5, &status), 0x1234u);
  EXPECT_EQ(status, 0u);
  std::vector<Message> t = Traffic();
  ASSERT_EQ(t.size(), 3u);
  // The register number goes to sub-address 0x04, then host control 0x80 asks for the value. The
  // order matters, because the request has to find the number already written.
  EXPECT_EQ(DemodWrite(t[0]), (Bytes{0x04, 0x05}));
  EXPECT_EQ(DemodWrite(t[1]), (Bytes{0x00, 0x80}));
  EXPECT_TRUE(t[2].read);
  // The read uses the write address 0x2A with its lowest bit set.
  EXPECT_EQ(t[2].address, 0x2B);
  EXPECT_EQ(t[2].data, (Bytes{0x34, 0x12}));

  // 31 is the highest register accepted, and 0xFFFF shows that a value with all bits set is not
  // taken for an error; only the status tells failure.
  ASSERT_EQ(tm::SetTransmitRegister(31, 0xFFFF), 0);
  EXPECT_EQ(ReceiveTransmitRegisterValue(31, &status), 0xFFFFu);
  EXPECT_EQ(status, 0u);
}

TEST_F(HostInterfaceTest, HostRegisterUsesTheLowByteOfItsNumber) {
  ASSERT_EQ(tm::SetHostRegister(1, 0xBEEF), 0);
  ASSERT_EQ(tm::SetHostRegister(7, 0x0102), 0);
  std::uint32_t status = 99;
  // 0x101 keeps only its low byte, 1, so the request is 0x80 + 0x10 = 0x90, the same as for
  // register 1. Register 7 gives 0xF0.
  EXPECT_EQ(ReadHostRegisterValue(0x101, &status), 0xBEEFu);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(ReadHostRegisterValue(7, &status), 0x0102u);
  EXPECT_EQ(status, 0u);
  std::vector<Bytes> w = DemodWrites();
  EXPECT_EQ(w, (std::vector<Bytes>{{0x00, 0x90}, {0x00, 0xF0}}));
}

TEST_F(HostInterfaceTest, RegistersOutOfRangeGiveTheirStatusWithoutTraffic) {
  struct Case {
    const char* name;
    std::function<unsigned(std::uint32_t*)> read;
    std::uint32_t status;
  };
  // Transmit registers end at 31 and host registers run from 1 to 7. 0x100 is refused because its
  // low byte is 0, although the full number is not.
  const Case cases[] = {
      {"transmit 32", [](std::uint32_t* s) { return ReceiveTransmitRegisterValue(32, s); }, 1},
      {"host 0", [](std::uint32_t* s) { return ReadHostRegisterValue(0, s); }, 4},
      {"host 8", [](std::uint32_t* s) { return ReadHostRegisterValue(8, s); }, 4},
      {"host 0x100", [](std::uint32_t* s) { return ReadHostRegisterValue(0x100, s); }, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t status = 0;
    // Zero is also a value a register may hold, so a caller has to look at the status to tell the
    // two apart.
    EXPECT_EQ(c.read(&status), 0u);
    EXPECT_EQ(status, c.status);
  }
  EXPECT_TRUE(Traffic().empty());
}

TEST_F(HostInterfaceTest, AnAbsentDemodulatorFailsEveryTransfer) {
  // The registers get non-zero values first, so the zeros read below cannot be their contents.
  ASSERT_EQ(tm::SetTransmitRegister(0, 0x0042), 0);
  ASSERT_EQ(tm::SetHostRegister(2, 0x0042), 0);
  EXPECT_EQ(tm::SetHostRegister(3, 0x0042), -1);  // the loader's own
  ASSERT_EQ(tm::SetDemodulatorPresent(false), 0);
  const unsigned char message[] = {0x02, 0x80};
  EXPECT_EQ(IicTransmit(0x2A, message, 2), 1);
  // SendToAddress takes the sub-address as its own argument, so only the payload byte is passed;
  // it makes the same message as the line above.
  EXPECT_EQ(SendToAddress(0x02, message + 1, 1), 1);
  EXPECT_EQ(SendHostControl(0x80, 0), 1);
  std::uint32_t status = 0;
  EXPECT_EQ(ReceiveWordOfData(&status), 0u);
  EXPECT_EQ(status, 1u);
  EXPECT_EQ(ReceiveTransmitRegisterValue(0, &status), 0u);
  // The status tells which step failed: 2 when the request for a transmit register does not get
  // through, 3 when its answer cannot be read. A host register read gives 3 in either case.
  EXPECT_EQ(status, 2u);
  EXPECT_EQ(ReadHostRegisterValue(3, &status), 0u);
  EXPECT_EQ(status, 3u);
  // Failed transfers are logged too, so the log shows what was attempted as well as what arrived.
  for (const Message& m : Traffic()) EXPECT_TRUE(m.failed);
}

TEST_F(HostInterfaceTest, FaultyAnswersGiveTheirStatusAtOnce) {
  ASSERT_EQ(tm::SetTransmitRegister(4, 0x1234), 0);
  struct Case {
    const char* name;
    tm::Fault fault;
    std::uint32_t transmitStatus, hostStatus;
  };
  // With a short read the request still gets through and the answer fails, giving 3. With a
  // time-out the request itself fails, giving 2. The host register read does not make this
  // distinction.
  const Case cases[] = {
      {"short read", tm::Fault::kShortRead, 3, 3},
      {"bus time-out: the request already fails", tm::Fault::kBusTimeout, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(tm::SetDemodulatorFault(c.fault), 0);
    std::uint32_t status = 0;
    long long start = halyard::testing::NowMs();
    EXPECT_EQ(ReceiveTransmitRegisterValue(4, &status), 0u);
    EXPECT_EQ(status, c.transmitStatus);
    EXPECT_EQ(ReadHostRegisterValue(1, &status), 0u);
    EXPECT_EQ(status, c.hostStatus);
    EXPECT_EQ(IsLocked(&status), -1);
    EXPECT_EQ(status, 2u);
    // The limit is wide, so a slow machine does not fail the test, but a read that kept waiting
    // for an answer would.
    EXPECT_LT(halyard::testing::NowMs() - start, 30000);  // no waiting on the device
  }
  ASSERT_EQ(tm::SetDemodulatorFault(tm::Fault::kNone), 0);
  std::uint32_t status = 99;
  EXPECT_EQ(ReceiveTransmitRegisterValue(4, &status), 0x1234u);
  EXPECT_EQ(status, 0u);
}

TEST_F(HostInterfaceTest, MessagesAreFramedPerDevice) {
  const unsigned char message[] = {0x16, 0xAA, 0xBB};
  // An unknown address is reported as sent but puts nothing on the bus, which is why two messages
  // are logged for three calls.
  EXPECT_EQ(IicTransmit(0x50, message, 3), 0);  // nobody we talk to
  EXPECT_EQ(IicTransmit(0x2A, message, 3), 0);
  EXPECT_EQ(IicTransmit(0xC2, message, 3), 0);
  std::vector<Message> t = Traffic();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].address, 0x42A);
  EXPECT_EQ(t[0].mode, 1);
  EXPECT_EQ(t[0].subaddress, 0x16);
  // For the demodulator the first byte becomes the sub-address and leaves the data. For the tuner,
  // in mode 0, it shows as the sub-address and stays in the data too, so all three bytes arrive.
  EXPECT_EQ(t[0].data, (Bytes{0xAA, 0xBB}));
  EXPECT_EQ(t[1].address, 0xC2);
  EXPECT_EQ(t[1].mode, 0);
  EXPECT_EQ(t[1].subaddress, 0x16);
  EXPECT_EQ(t[1].data, (Bytes{0x16, 0xAA, 0xBB}));
  // Receive register n sits at sub-address 0x10 + 2 * n, so 0x16 is register 3. Its low byte comes
  // first: 0xAA, 0xBB makes 0xBBAA.
  EXPECT_EQ(Demod().receive[3], 0xBBAA);
  EXPECT_EQ(TunerWrites(), (std::vector<Bytes>{{0x16, 0xAA, 0xBB}}));
}

TEST_F(HostInterfaceTest, ReceiveRegistersAreCheckedThenWritten) {
  const unsigned char bytes[] = {0x01, 0x06};
  // Register 9 is out of range as well, so the 3 shows that the pointer is tested before the
  // number.
  EXPECT_EQ(SendToReceive(9, nullptr, 2), 3);
  EXPECT_EQ(SendToReceive(8, bytes, 2), 1);
  EXPECT_TRUE(Traffic().empty());
  EXPECT_EQ(SendToReceive(0, bytes, 2), 0);
  EXPECT_EQ(SendToReceive(7, bytes, 2), 0);
  // The ends of the range: register 0 at 0x10 and register 7 at 0x10 + 14 = 0x1E.
  EXPECT_EQ(DemodWrites(), (std::vector<Bytes>{{0x10, 0x01, 0x06}, {0x1E, 0x01, 0x06}}));
  tm::Demodulator d = Demod();
  EXPECT_EQ(d.receive[0], 0x0601);
  EXPECT_EQ(d.receive_writes[7], 1u);
  EXPECT_EQ(d.unknown_writes, 0u);
}

}  // namespace
