// The packet channel: the wire layout of every field, round trips, read-only packets, reads
// past the end, hostile text lengths and the text-read log.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <vector>

#include "Daz_Datagram.h"
#include "Daz_WireClock.h"
#include "GetTime.h"
#include "NetTestScene.h"

namespace {

using Bytes = std::vector<unsigned char>;
using nettest::Content;

// The clock shift is shared by the whole process, so TearDown puts it back to 0 for the tests that
// follow. The scene is declared first because the packet and the clock are created from it.
struct Fixture : ::testing::Test {
  nettest::NetScene s;
  Daz_Datagram* packet = s.Make<Daz_Datagram>(Daz_Datagram::TypeGuid());
  Daz_WireClock* clock = s.Make<Daz_WireClock>(Daz_WireClock::TypeGuid());
  void TearDown() override { RakNet::SetTimeShiftForTest(0); }
};

using DatagramTest = Fixture;

// 100 is added and the low 8 bits are kept: 155 gives 255, the highest id, and 156 gives 256,
// which comes round to 0. 2.7 becomes 102.7 and loses its fraction, leaving 0x66. NaN and 1e30 fit
// no int and give 0.
TEST_F(DatagramTest, FirstValueIsTheMessageIdByte) {
  const struct {
    float value;
    unsigned char id;
  } cases[] = {{0, 0x64}, {-100, 0x00}, {155, 0xFF}, {156, 0x00}, {2.7f, 0x66},
               {std::numeric_limits<float>::quiet_NaN(), 0x00}, {1e30f, 0x00}};
  for (const auto& c : cases) {
    // An empty packet makes the next value a first value again; without this, the second case
    // would be stored as a float.
    packet->Reset();
    EXPECT_EQ(packet->Write(s.Value(c.value)), 0);
    EXPECT_EQ(Content(packet), Bytes{c.id}) << c.value;
  }
}

TEST_F(DatagramTest, ValuesAndTextGiveTheDocumentedBytes) {
  EXPECT_EQ(packet->Write(s.Value(3)), 0);
  EXPECT_EQ(packet->Write(s.Value(2.0f)), 0);
  EXPECT_EQ(packet->Write(s.Text("hi")), 0);
  // 0x67 is 3 + 100, then come 2.0f and 3.0f, the latter being the text's length with its NUL, and
  // the three text bytes.
  EXPECT_EQ(Content(packet), (Bytes{0x67, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40, 0x68, 0x69, 0x00}));
  packet->Reset();
  packet->Write(s.Value(0));
  EXPECT_EQ(packet->Write(s.Text("")), 0);
  // An empty text still has its NUL, so its length field is 1.0f and the field takes 5 bytes. It
  // differs from a channel without a string, which is refused with 3 below.
  EXPECT_EQ(Content(packet), (Bytes{0x64, 0x00, 0x00, 0x80, 0x3F, 0x00}));
  EXPECT_EQ(packet->Write(static_cast<Daz_StringChannel*>(s.Make(HostTypes::Text))), 3);  // no text
  EXPECT_EQ(packet->Write(static_cast<Daz_FloatChannel*>(nullptr)), 1);
}

TEST_F(DatagramTest, TimeStampHeaderCarriesTheLibraryClock) {
  // The shift is the wanted time minus the present one, so the clock runs on from about
  // 0x11223344, a value whose four bytes all differ.
  RakNet::SetTimeShiftForTest(0x11223344 - int64_t(RakNet::GetTime()));
  EXPECT_EQ(packet->Write(clock), 0);
  const uint32_t t = RakNet::GetTime();
  packet->Write(s.Value(5));
  packet->Write(s.Value(6));
  Bytes b = Content(packet);
  ASSERT_EQ(b.size(), 10u);
  EXPECT_EQ(b[0], 0x1A);
  uint32_t stamp;
  std::memcpy(&stamp, &b[1], 4);
  // The stamp was taken before t, and unsigned subtraction gives the time between them; a second
  // is allowed for a slow machine.
  EXPECT_LE(t - stamp, 1000u);
  EXPECT_EQ(b[5], 0x69);  // 5 + 100, the id behind the header
  float six;
  std::memcpy(&six, &b[6], 4);
  EXPECT_EQ(six, 6.0f);

  // A header after other fields stands where it is written and makes no id byte.
  packet->Reset();
  packet->Write(s.Value(1));
  packet->Write(clock);
  packet->Write(s.Value(7));
  b = Content(packet);
  // 1 for the id, 5 for the clock and 4 for the float. The 7 is written at byte 6, not 5, so the
  // clock flag has no effect on it.
  ASSERT_EQ(b.size(), 10u);
  EXPECT_EQ(b[0], 101);
  EXPECT_EQ(b[1], 0x1A);
  float seven;
  std::memcpy(&seven, &b[6], 4);
  EXPECT_EQ(seven, 7.0f);
}

TEST_F(DatagramTest, EveryKindComesBackAndAStampedPacketReadsFromItsStart) {
  auto* vector = s.Make<Daz_VectorChannel>(HostTypes::ValueVector);
  vector->SetVector(D3DXVECTOR3(1.5f, -2, 3));
  auto* matrix = s.Make<Daz_MatrixChannel>(HostTypes::Matrix);
  D3DXMATRIX m;
  for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = float(i) + 0.25f;
  matrix->SetMatrix(m);
  packet->Write(clock);
  packet->Write(s.Value(42));
  packet->Write(s.Value(-0.5f));
  packet->Write(s.Text("a text"));
  packet->Write(vector);
  packet->Write(matrix);
  // Clock, id, value, text (4 for the length and 7 for the letters with the NUL), vector and
  // matrix: 97 bytes together.
  EXPECT_EQ(Content(packet).size(), 5u + 1 + 4 + 11 + 12 + 64);

  auto* id = s.Value(0);
  auto* value = s.Value(0);
  auto* text = s.Text("");
  auto* vectorBack = s.Make<Daz_VectorChannel>(HostTypes::ValueVector);
  auto* matrixBack = s.Make<Daz_MatrixChannel>(HostTypes::Matrix);
  // Reading a text appends to a log in the current folder, so the test moves into its scratch
  // folder first.
  nettest::ScratchFolder scratch;
  // The clock has to be read first: it marks the byte behind it as the id. Without that mark the
  // next read would take four bytes as a float and shift each later field.
  EXPECT_EQ(packet->Read(clock), 0);
  EXPECT_EQ(packet->Read(id), 0);
  EXPECT_EQ(packet->Read(value), 0);
  EXPECT_EQ(packet->Read(text), 0);
  EXPECT_EQ(packet->Read(vectorBack), 0);
  EXPECT_EQ(packet->Read(matrixBack), 0);
  EXPECT_EQ(id->GetFloat(), 42);
  EXPECT_EQ(value->GetFloat(), -0.5f);
  EXPECT_STREQ(text->GetString(), "a text");
  EXPECT_EQ(vectorBack->GetVector().x, 1.5f);
  EXPECT_EQ(vectorBack->GetVector().z, 3.0f);
  const D3DXMATRIX back = matrixBack->GetMatrix();
  // The entries are whole numbers plus 0.25, which floats hold exactly, so comparing the raw bytes
  // is fair.
  EXPECT_EQ(std::memcmp(&back, &m, sizeof(m)), 0);
  // The reads took just as many bits as the writes had put in.
  EXPECT_EQ(packet->BitStream().GetReadOffset(), packet->BitStream().GetNumberOfBitsUsed());
}

TEST_F(DatagramTest, ReadOnlyPacketRefusesWritesKeepsItsNameAndStillReads) {
  unsigned char bytes[] = {0x67, 0x00, 0x00, 0x00, 0x40};
  // Null is refused before anything changes, so the packet is still writable here and the next
  // call is the one that turns it read-only.
  EXPECT_EQ(packet->SetData(nullptr, 8), 1);
  EXPECT_EQ(packet->SetData(bytes, 40), 0);
  EXPECT_EQ(packet->IsReadOnly(), 1);
  EXPECT_STREQ(packet->GetChannelName(), "Datagram [read-only]");
  EXPECT_EQ(packet->BitStream().GetData(), bytes);  // wrapped, not copied
  EXPECT_EQ(packet->Write(s.Value(1)), 1);
  EXPECT_EQ(packet->Write(s.Text("x")), 1);
  EXPECT_EQ(packet->Write(clock), 1);
  auto* a = s.Value(0);
  auto* b = s.Value(0);
  // 0x67 is 103 and gives 3; the four bytes behind it are 2.0f.
  packet->Read(a);
  packet->Read(b);
  EXPECT_EQ(a->GetFloat(), 3);
  EXPECT_EQ(b->GetFloat(), 2);
  packet->SetData(bytes, 8);
  EXPECT_STREQ(packet->GetChannelName(), "Datagram [read-only]");
  // The view is dropped, yet the packet does not become writable again.
  packet->Reset();
  EXPECT_EQ(packet->BitStream().GetNumberOfBitsUsed(), 0u);
  EXPECT_EQ(packet->IsReadOnly(), 1);
}

TEST_F(DatagramTest, CopiesOwnTheirBytes) {
  packet->Write(s.Value(9));
  packet->Write(clock);
  Daz_Datagram copy(*packet);
  EXPECT_NE(copy.BitStream().GetData(), packet->BitStream().GetData());
  EXPECT_EQ(Content(&copy), Content(packet));
  packet->Reset();
  // One id byte and the 5-byte clock header are still in the copy after the first packet was
  // emptied.
  EXPECT_EQ(Content(&copy).size(), 6u);
}

TEST_F(DatagramTest, ReadsPastTheEndGiveZeroesSilently) {
  nettest::ScratchFolder scratch;
  auto* id = s.Value(7);
  auto* value = s.Value(7);
  auto* text = s.Text("old");
  auto* vector = s.Make<Daz_VectorChannel>(HostTypes::ValueVector);
  vector->SetVector(D3DXVECTOR3(7, 7, 7));
  // The id stays at its initial 0 when there is no byte to read, and taking off the 100 gives
  // -100.
  EXPECT_EQ(packet->Read(id), 0);
  EXPECT_EQ(packet->Read(value), 0);
  EXPECT_EQ(packet->Read(text), 0);
  EXPECT_EQ(packet->Read(vector), 0);
  EXPECT_EQ(id->GetFloat(), -100);
  EXPECT_EQ(value->GetFloat(), -100);  // the failed read moved nothing: still the id position
  EXPECT_STREQ(text->GetString(), "");
  EXPECT_EQ(vector->GetVector().y, 0);
  // Two floats of a vector present, the third missing.
  packet->Reset();
  packet->Write(s.Value(0));
  packet->Write(s.Value(1));
  packet->Write(s.Value(2));
  packet->Read(id);
  packet->Read(vector);
  EXPECT_EQ(vector->GetVector().x, 1);
  EXPECT_EQ(vector->GetVector().y, 2);
  EXPECT_EQ(vector->GetVector().z, 0);
}

TEST_F(DatagramTest, HostileTextLengthsAllocateNothingAndConsumeTheRest) {
  nettest::ScratchFolder scratch;
  // One length for each way to fail: 2147483647.0f is really 2^31 and fits no int, -5 is negative,
  // and 6 is one more than the five bytes left.
  for (float length : {2147483647.0f, -5.0f, 6.0f}) {
    // A 10-byte packet: id, the length, 5 more bytes.
    unsigned char bytes[10] = {0x64};
    std::memcpy(bytes + 1, &length, 4);
    std::memcpy(bytes + 5, "abcde", 5);
    packet->SetData(bytes, 80);
    // Skips the id byte, so the text read starts at the length field.
    packet->BitStream().SetReadOffset(8);
    auto* text = s.Text("old");
    EXPECT_EQ(packet->Read(text), 0) << length;
    EXPECT_STREQ(text->GetString(), "") << length;
    EXPECT_EQ(packet->BitStream().GetReadOffset(), 80u) << length;
  }
  std::ifstream log(Daz_Datagram::kLogFile);
  std::stringstream all;
  all << log.rdbuf();
  EXPECT_NE(all.str().find("BitStream().Read(fLength) = -2147483648"), std::string::npos);  // 2^31 - 1 rounds up
  EXPECT_NE(all.str().find("BitStream().Read(fLength) = -5"), std::string::npos);
}

TEST_F(DatagramTest, TextTooLongForItsFloatLengthIsRefused) {
  std::string big(Daz_Datagram::kMaxTextField, 'x');  // length + 1 = 2^24 + 1
  EXPECT_EQ(packet->Write(s.Text(big.c_str())), 2);
  // The length is checked before the first byte is written, so a refused text leaves no half field
  // behind.
  EXPECT_EQ(packet->BitStream().GetNumberOfBitsUsed(), 0u);
  big.pop_back();
  EXPECT_EQ(packet->Write(s.Text(big.c_str())), 0);
  // The longest accepted text has 2^24 - 1 characters; with its NUL it fills 2^24 bytes behind the
  // 4 of the length.
  EXPECT_EQ(packet->BitStream().GetNumberOfBytesUsed(), 4u + (1u << 24));
}

TEST_F(DatagramTest, TextReadIsLoggedEntryByEntry) {
  nettest::ScratchFolder scratch;
  packet->Write(s.Value(0));
  packet->Write(s.Text("hi"));
  auto* id = s.Value(0);
  packet->Read(id);
  auto* back = s.Text("");
  EXPECT_EQ(packet->Read(back), 0);
  std::ifstream log(scratch.Path() / Daz_Datagram::kLogFile);
  ASSERT_TRUE(log.good());
  std::vector<std::string> entries;
  std::string line;
  while (std::getline(log, line)) entries.push_back(line);
  // Each entry is "yy/mm/dd hh:mm:ss > " and its text; a byte's entry has no line end of its
  // own, the entry after it holds one.
  const std::string P = R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d > )";
  char first[64];
  std::snprintf(first, sizeof(first), "[packet:%p][ReadString]", static_cast<void*>(packet));
  // The field holds 3 bytes, each logged as two entries, the byte and a line end. With the two
  // entries before them and the closing one, that makes nine entries on six lines.
  const std::vector<std::string> expected = {
      P + std::regex_replace(first, std::regex(R"([\[\]])"), R"(\$&)"),
      P + R"(BitStream\(\)\.Read\(fLength\) = 3)",
      P + "h" + P,
      P + "i" + P,
      P + P,  // the NUL byte: the empty text
      P + R"(pSC->SetString\(\) OK\.)"};
  // Stops the test on a different count, since the loop below uses one index for both lists.
  ASSERT_EQ(entries.size(), expected.size());
  for (size_t i = 0; i < entries.size(); ++i)
    EXPECT_TRUE(std::regex_match(entries[i], std::regex(expected[i]))) << i << ": " << entries[i];
  EXPECT_STREQ(back->GetString(), "hi");
}

}  // namespace
