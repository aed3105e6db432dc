// The bit stream: byte layout, growth past the inline buffer, views, copies and failed reads.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BitStream.h"
#include "GetTime.h"
#include "RakNetTypes.h"

using RakNet::BitStream;

namespace {
// Includes a last byte that is only partly filled, since the used size is rounded up to whole
// bytes.
std::vector<unsigned char> Bytes(const BitStream& s) {
  return std::vector<unsigned char>(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed());
}
}  // namespace

TEST(BitStream, WritesLittleEndianBytesAndReadsThemBack) {
  BitStream s;
  EXPECT_EQ(s.GetNumberOfBitsAllocated(), 2048u);
  s.Write(static_cast<unsigned char>(0x67));
  s.Write(2.0f);
  s.Write(static_cast<uint16_t>(0x1234));
  s.Write(static_cast<uint32_t>(0xA1B2C3D4u));
  // 2.0f is 0x40000000, hence three zero bytes before 0x40.
  EXPECT_EQ(Bytes(s), (std::vector<unsigned char>{0x67, 0, 0, 0, 0x40, 0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1}));
  unsigned char id = 0;
  float f = 0;
  uint16_t w = 0;
  uint32_t d = 0;
  ASSERT_TRUE(s.Read(id) && s.Read(f) && s.Read(w) && s.Read(d));
  EXPECT_EQ(id, 0x67);
  EXPECT_EQ(f, 2.0f);
  EXPECT_EQ(w, 0x1234);
  EXPECT_EQ(d, 0xA1B2C3D4u);
  // 8 + 32 + 16 + 32 bits: the offset counts bits, not bytes.
  EXPECT_EQ(s.GetReadOffset(), 88u);
}

TEST(BitStream, PacksBitsMostSignificantFirst) {
  BitStream s;
  const unsigned char three[1] = {0xA0};  // bits 1 0 1
  s.WriteBits(three, 3);
  s.Write(static_cast<unsigned char>(0xFF));
  EXPECT_EQ(s.GetNumberOfBitsUsed(), 11u);
  EXPECT_EQ(s.GetNumberOfBytesUsed(), 2u);
  // 101 followed by eight ones is 10111111 111, which gives 0xBF and then 0xE0 with five unused
  // zero bits.
  EXPECT_EQ(Bytes(s), (std::vector<unsigned char>{0xBF, 0xE0}));
  unsigned char head = 0, byte = 0;
  ASSERT_TRUE(s.ReadBits(&head, 3));
  // Bits come back aligned to the top of the byte, so 101 reads as 0xA0 and not as 5.
  EXPECT_EQ(head, 0xA0);
  ASSERT_TRUE(s.Read(byte));
  EXPECT_EQ(byte, 0xFF);
}

TEST(BitStream, FailedReadMovesNothingAndLeavesTheTarget) {
  BitStream s;
  s.Write(static_cast<uint16_t>(7));
  uint32_t d = 99;
  // Only 16 of the 32 bits are there; the read must fail as a whole and not hand out half a value.
  EXPECT_FALSE(s.Read(d));
  EXPECT_EQ(d, 99u);
  EXPECT_EQ(s.GetReadOffset(), 0u);
  char text[4] = {'x', 'x', 'x', 'x'};
  EXPECT_FALSE(s.Read(text, 3));
  EXPECT_EQ(text[0], 'x');
  s.SetReadOffset(1000);
  // An offset past the end is held at the 16 bits written.
  EXPECT_EQ(s.GetReadOffset(), 16u);
}

TEST(BitStream, GrowsToTheHeapAndCopiesOwnTheirBuffer) {
  BitStream s;
  for (uint32_t i = 0; i < 100; ++i) s.Write(i);  // 400 bytes
  EXPECT_FALSE(s.IsInline());
  BitStream copy(s);
  BitStream assigned;
  assigned = s;
  EXPECT_NE(copy.GetData(), s.GetData());
  EXPECT_NE(assigned.GetData(), s.GetData());
  // Overwriting the original exposes a shared buffer: the copies would then start with 0xFFFFFFFF
  // instead of 0.
  s.Reset();
  s.Write(static_cast<uint32_t>(0xFFFFFFFFu));
  for (BitStream* c : {&copy, &assigned}) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < 100; ++i) {
      ASSERT_TRUE(c->Read(v));
      ASSERT_EQ(v, i);
    }
  }
}

TEST(BitStream, ViewShowsTheBytesUntilItTakesItsOwnCopy) {
  unsigned char bytes[3] = {0x10, 0x02, 0x03};
  BitStream s;
  // 320 bytes, more than the 256 a new stream holds.
  for (int i = 0; i < 80; ++i) s.Write(1.0f);  // an owned heap buffer, released by the view
  s.SetView(bytes, 24);
  EXPECT_EQ(s.GetData(), bytes);
  EXPECT_FALSE(s.IsOwningData());
  EXPECT_EQ(s.GetNumberOfBitsUsed(), 24u);
  s.SetReadOffset(8);
  s.TakeOwnCopy();
  // Wiping the source shows that the stream no longer reads from it, while the read offset has
  // survived the copy.
  std::memset(bytes, 0, sizeof(bytes));
  EXPECT_TRUE(s.IsOwningData());
  EXPECT_EQ(s.GetReadOffset(), 8u);
  EXPECT_EQ(Bytes(s), (std::vector<unsigned char>{0x10, 0x02, 0x03}));

  unsigned char more[2] = {1, 2};
  BitStream view(more, 2, false);
  view.Write(static_cast<unsigned char>(3));  // a write to a view copies first
  EXPECT_EQ(more[1], 2);
  EXPECT_EQ(Bytes(view), (std::vector<unsigned char>{1, 2, 3}));
}

TEST(RakNetTypes, UnassignedAddressHasEveryBitSet) {
  PlayerID p = {0xFFFFFFFFu, 0xFFFF};
  EXPECT_TRUE(p == UNASSIGNED_PLAYER_ID);
  p.port = 1;
  EXPECT_TRUE(p != UNASSIGNED_PLAYER_ID);
}

TEST(RakNetTime, TestShiftMovesTheClock) {
  RakNet::SetTimeShiftForTest(0);
  const uint32_t before = RakNet::GetTime();
  RakNet::SetTimeShiftForTest(1000000);
  const uint32_t after = RakNet::GetTime();
  RakNet::SetTimeShiftForTest(0);
  // Unsigned subtraction stays right even if the counter wraps between the two reads. The upper
  // bound leaves 100000 for time that really passes.
  EXPECT_GE(after - before, 1000000u);
  EXPECT_LT(after - before, 1100000u);
}
