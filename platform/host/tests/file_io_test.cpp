// The tagged scene file: blocks read back by tag in order, tags of any length, sizes that
// differ from what a reader expects, and truncated or corrupt files.
#include <gtest/gtest.h>

#include <cstring>

#include "BuiltinChannels.h"
#include "Engine.h"
#include "FileIO.h"
#include "Scene.h"
#include "TestFiles.h"

using hosttest::ReadBytes;
using channelstest::ScratchPath;
using hosttest::WriteBytes;

namespace {

// Writes one block in the order tag, size, data and stops at the first step the saver refuses.
// With size 0 the data step is left out, so data may then be null.
bool SaveBlock(R3oFileSaver& saver, const char* tag, const void* data, unsigned long size) {
  return saver.SaveTag(tag) && saver.SaveBlockSize(size) && (size == 0 || saver.SaveDataToFile(data, size));
}

// Finds the next unread block with this tag, checks that it has 4 bytes and copies it. The copy
// consumes the block, so a second call with the same tag gets the following one. The checks are
// EXPECT because ASSERT needs a function returning void. The start value is one that no caller
// expects, so a failed copy also shows in the comparison.
uint32_t ReadU32(R3oFileLoader& loader, const char* tag) {
  uint32_t v = 0xDEADBEEF;
  EXPECT_TRUE(loader.GetInfoIfTag(tag)) << tag;
  EXPECT_EQ(loader.GetSizeDataBlock(false), 4u) << tag;
  EXPECT_TRUE(loader.CopyTagDataToPointer(&v)) << tag;
  return v;
}

// Two channels of plain host data with blocks of their own.
std::string WriteTwoChannelFile() {
  std::string path = ScratchPath("two.r3o");
  R3o_Channel host;
  R3oFileSaver saver;
  std::map<const R3o_Channel*, int32_t> ids;

  saver.BeginChannel(HostTypes::Value, &ids);
  // The host data goes in before the channel's own blocks, the same order in which the file stores
  // them.
  EXPECT_TRUE(host.SaveChannel(saver));
  uint32_t one = 1, two = 2, three = 3, abc = 0xABC, abcd = 0xABCD, nine = 9;
  // The three "REPT" blocks are spread between other tags, so reading them as 1, 2, 3 shows that a
  // lookup passes over foreign blocks. "ABC" and "ABCD" share a beginning, "DETAILSON" is longer
  // than four characters, and "EMPT" has no data.
  EXPECT_TRUE(SaveBlock(saver, "REPT", &one, 4));
  EXPECT_TRUE(SaveBlock(saver, "ABC", &abc, 4));
  EXPECT_TRUE(SaveBlock(saver, "REPT", &two, 4));
  EXPECT_TRUE(SaveBlock(saver, "ABCD", &abcd, 4));
  EXPECT_TRUE(SaveBlock(saver, "DETAILSON", &nine, 4));
  EXPECT_TRUE(SaveBlock(saver, "REPT", &three, 4));
  EXPECT_TRUE(SaveBlock(saver, "EMPT", nullptr, 0));
  EXPECT_TRUE(saver.EndChannel());

  // A second channel with a tag of its own, used to check that lookups stay inside the current
  // channel.
  saver.BeginChannel(HostTypes::Value, &ids);
  EXPECT_TRUE(host.SaveChannel(saver));
  uint32_t other = 77;
  EXPECT_TRUE(SaveBlock(saver, "OTHR", &other, 4));
  EXPECT_TRUE(saver.EndChannel());

  std::string error;
  EXPECT_TRUE(saver.WriteFile(path, error)) << error;
  return path;
}

}  // namespace

TEST(SceneFile, RepeatedAndVariousLengthTagsReadBackInOrder) {
  std::string path = WriteTwoChannelFile();
  R3oFileLoader loader;
  std::string error;
  ASSERT_TRUE(loader.ReadFile(path, error)) << error;
  ASSERT_EQ(loader.ChannelCount(), 2u);
  // Lookups work on the current channel, so it has to be chosen before the first one.
  loader.SetCurrentChannel(0);

  // A three-character tag is not found by its four-character neighbour, nor the reverse.
  EXPECT_EQ(ReadU32(loader, "ABCD"), 0xABCDu);
  // "ABC" is stored before "ABCD" but read after it: reading a later block does not lose an
  // earlier one with another tag.
  EXPECT_EQ(ReadU32(loader, "ABC"), 0xABCu);
  // "AB" begins two stored tags and still is not found, so a tag has to match in full.
  EXPECT_FALSE(loader.GetInfoIfTag("AB"));
  EXPECT_EQ(ReadU32(loader, "DETAILSON"), 9u);
  EXPECT_FALSE(loader.GetInfoIfTag("DETAILSON"));  // read already

  // Repeated tags come back in file order, each once.
  EXPECT_EQ(ReadU32(loader, "REPT"), 1u);
  EXPECT_EQ(ReadU32(loader, "REPT"), 2u);
  EXPECT_EQ(ReadU32(loader, "REPT"), 3u);
  EXPECT_FALSE(loader.GetInfoIfTag("REPT"));

  // A block of size 0 is present and copies nothing.
  ASSERT_TRUE(loader.GetInfoIfTag("EMPT"));
  EXPECT_EQ(loader.GetSizeDataBlock(false), 0u);
  // A null destination is fine here because there are 0 bytes to copy.
  EXPECT_TRUE(loader.CopyTagDataToPointer(nullptr));

  // A channel finds only its own blocks.
  EXPECT_FALSE(loader.GetInfoIfTag("OTHR"));
  loader.SetCurrentChannel(1);
  // The "REPT" blocks of channel 0 are out of reach once channel 1 is current.
  EXPECT_FALSE(loader.GetInfoIfTag("REPT"));
  EXPECT_EQ(ReadU32(loader, "OTHR"), 77u);
}

TEST(SceneFile, FindingATagWithoutReadingItKeepsItForTheNextLookup) {
  std::string path = WriteTwoChannelFile();
  R3oFileLoader loader;
  std::string error;
  ASSERT_TRUE(loader.ReadFile(path, error)) << error;
  loader.SetCurrentChannel(0);
  // A lookup only makes the block current; copying or skipping is what uses it up. So the read
  // below looks up "REPT" again and still gets 1. The next lookup stands on 2, which is skipped,
  // and the read after that gives 3.
  ASSERT_TRUE(loader.GetInfoIfTag("REPT"));
  EXPECT_EQ(ReadU32(loader, "REPT"), 1u);
  // Skipping consumes the block without copying.
  ASSERT_TRUE(loader.GetInfoIfTag("REPT"));
  loader.SkipCurrentTag();
  EXPECT_EQ(ReadU32(loader, "REPT"), 3u);
  // Nothing current after a skip: sizes are 0 and copies fail.
  EXPECT_EQ(loader.GetSizeDataBlock(false), 0u);
  // The 5 is there to prove that a failed copy leaves the destination as it was.
  uint32_t v = 5;
  EXPECT_FALSE(loader.CopyTagDataToPointer(&v));
  EXPECT_EQ(v, 5u);
}

TEST(SceneFile, SaverRefusesBlocksThatDoNotMatchTheirSize) {
  struct Case {
    const char* what;
    bool (*write)(R3oFileSaver&);
  };
  // Static, so that the lambdas in the table can use it without a capture and still convert to the
  // plain function pointer in Case.
  static const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const Case cases[] = {
      {"data before any tag", [](R3oFileSaver& s) { return s.SaveDataToFile(bytes, 4); }},
      {"size before any tag", [](R3oFileSaver& s) { return s.SaveBlockSize(4); }},
      {"more data than the size",
       [](R3oFileSaver& s) { return s.SaveTag("MORE") && s.SaveBlockSize(4) && s.SaveDataToFile(bytes, 8); }},
      {"a tag after a short block",
       [](R3oFileSaver& s) {
         // Declares 8 bytes but delivers 4. The refusal comes with the next tag, which may not
         // start while the block before it is unfinished. The check after the loop shows that the
         // three steps before it are accepted.
         return s.SaveTag("SHRT") && s.SaveBlockSize(8) && s.SaveDataToFile(bytes, 4) && s.SaveTag("NEXT");
       }},
      {"an empty tag", [](R3oFileSaver& s) { return s.SaveTag(""); }},
      {"a null tag", [](R3oFileSaver& s) { return s.SaveTag(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    R3oFileSaver saver;
    saver.BeginChannel(HostTypes::Value, nullptr);
    EXPECT_FALSE(c.write(saver));
    EXPECT_FALSE(saver.Error().empty());
    // The result is not checked because the saver has already refused a step. What matters is that
    // the error stays: WriteFile must still fail after the channel has ended.
    saver.EndChannel();
    std::string error;
    EXPECT_FALSE(saver.WriteFile(ScratchPath("refused.r3o"), error));
    EXPECT_FALSE(error.empty());
  }

  // A block left short at the end of the channel is caught when the channel ends.
  R3oFileSaver saver;
  saver.BeginChannel(HostTypes::Value, nullptr);
  EXPECT_TRUE(saver.SaveTag("SHRT") && saver.SaveBlockSize(8) && saver.SaveDataToFile(bytes, 4));
  // No further tag follows the 4 of 8 bytes, so ending the channel is the point at which the gap
  // has to be noticed.
  EXPECT_FALSE(saver.EndChannel());
  EXPECT_FALSE(saver.Error().empty());
}

TEST(SceneFile, BuiltinReadsOnlyTheSizeItExpectsAndKeepsItsDefaultOtherwise) {
  // A value channel whose "$VAL" block holds 8 bytes, followed by a vector of the right size.
  std::string path = ScratchPath("oversize.r3o");
  {
    R3o_Channel host;
    R3oFileSaver saver;
    saver.BeginChannel(HostTypes::Value, nullptr);
    ASSERT_TRUE(host.SaveChannel(saver));
    // A double takes 8 bytes while a float channel holds 4, so copying the block as it stands
    // would write past the value.
    double wide = 12.5;
    ASSERT_TRUE(SaveBlock(saver, "$VAL", &wide, 8));
    ASSERT_TRUE(saver.EndChannel());
    saver.BeginChannel(HostTypes::ValueVector, nullptr);
    ASSERT_TRUE(host.SaveChannel(saver));
    float v[3] = {1, 2, 3};
    ASSERT_TRUE(SaveBlock(saver, "$VEC", v, 12));
    ASSERT_TRUE(saver.EndChannel());
    std::string error;
    ASSERT_TRUE(saver.WriteFile(path, error)) << error;
  }
  R3oScene scene;
  std::string error;
  ASSERT_TRUE(scene.Load(path, error)) << error;
  ASSERT_EQ(scene.Channels().size(), 2u);
  // The block of the wrong size is passed over and the value keeps its default of 0, not 12.5 or a
  // part of its bytes. The load as a whole still succeeds, and the vector channel after it reads
  // its 12 bytes correctly.
  EXPECT_EQ(static_cast<Daz_FloatChannel*>(scene.Channels()[0])->GetFloat(), 0.0f);
  D3DXVECTOR3 v = static_cast<Daz_VectorChannel*>(scene.Channels()[1])->GetVector();
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.y, 2.0f);
  EXPECT_EQ(v.z, 3.0f);
}

namespace {

// A small scene with names, a list link, a single link and values.
std::vector<uint8_t> SmallSceneBytes(const std::string& path) {
  R3oScene scene;
  auto* sum = static_cast<Daz_FloatChannel*>(scene.CreateChannel(HostTypes::Value));
  auto* text = static_cast<Daz_StringChannel*>(scene.CreateChannel(HostTypes::Text));
  auto* vec = static_cast<Daz_VectorChannel*>(scene.CreateChannel(HostTypes::ValueVector));
  sum->SetChannelName("sum");
  sum->SetFloat(4.5f);
  text->SetString("hi");
  vec->SetVector(D3DXVECTOR3(1, 2, 3));
  ChildCreation list;
  // A createIndex of -1 declares a list, so text and vec can both sit under link 0, at positions 0
  // and 1.
  list.createIndex = -1;
  sum->SetChildCreateType(list, 0);
  sum->SetChild(text, 0, 0);
  sum->SetChild(vec, 0, 1);
  std::string error;
  EXPECT_TRUE(scene.Save(path, error)) << error;
  return ReadBytes(path);
}

// Stores the number with its lowest byte first, whatever the machine's own order: 4 becomes 04 00
// 00 00 and 0x7FFFFFFF becomes FF FF FF 7F. The caller must leave four bytes from at onwards.
void SetU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
typedef void (*SetU32Fn)(std::vector<uint8_t>&, size_t, uint32_t);

}  // namespace

TEST(SceneFile, EveryTruncationFailsWithAMessage) {
  std::string full = ScratchPath("full.r3o");
  std::vector<uint8_t> bytes = SmallSceneBytes(full);
  // Guards against a nearly empty file, for which the loop over all lengths would prove little.
  ASSERT_GT(bytes.size(), 40u);
  {
    // The whole file must load first, so that the failures below can only come from the cut.
    R3oScene scene;
    std::string error;
    ASSERT_TRUE(scene.Load(full, error)) << error;
    EXPECT_EQ(scene.Channels().size(), 3u);
  }
  std::string cut = ScratchPath("cut.r3o");
  // Runs from 0 to one less than the full size, so it covers the empty file and each shorter
  // beginning of the data, but not the complete file.
  for (size_t length = 0; length < bytes.size(); ++length) {
    SCOPED_TRACE("length " + std::to_string(length));
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(length));
    R3oFileLoader loader;
    std::string error;
    EXPECT_FALSE(loader.Parse(part, error));
    EXPECT_FALSE(error.empty());

    WriteBytes(cut, part);
    R3oScene scene;
    // Cleared because Parse has just filled it. Without this, a Load that failed silently would
    // pass on the old message.
    error.clear();
    EXPECT_FALSE(scene.Load(cut, error));
    EXPECT_FALSE(error.empty());
    // A failed load must not leave behind the channels it had read before reaching the cut.
    EXPECT_TRUE(scene.Channels().empty());
  }
}

TEST(SceneFile, CorruptFilesFailWithAMessage) {
  std::string full = ScratchPath("full.r3o");
  const std::vector<uint8_t> bytes = SmallSceneBytes(full);
  // Layout: magic (8), count (4), then per channel: type (16), host size (4), host data,
  // blocks size (4), blocks. Channel 0's host data begins with its name length.
  constexpr size_t count = 8, type0 = 12, hostSize0 = 28, name0 = 32;
  struct Case {
    const char* what;
    void (*corrupt)(std::vector<uint8_t>&, SetU32Fn);
  };
  // The offsets add up from the layout: 8 + 4 = 12 for the type, 12 + 16 = 28 for the host size,
  // 28 + 4 = 32 for the name length. The file holds three channels, so a count of 4 is one too
  // many. The stored name "sum" has length 3, and 1000 reaches far beyond the host data.
  const Case cases[] = {
      {"bad magic", [](std::vector<uint8_t>& b, SetU32Fn) { b[0] = 'X'; }},
      {"huge channel count", [](std::vector<uint8_t>& b, SetU32Fn s) { s(b, count, 0xFFFFFFF0u); }},
      {"one channel more than stored", [](std::vector<uint8_t>& b, SetU32Fn s) { s(b, count, 4); }},
      {"unknown type", [](std::vector<uint8_t>& b, SetU32Fn) { b[type0] ^= 0x5A; }},
      {"host size past the end", [](std::vector<uint8_t>& b, SetU32Fn s) { s(b, hostSize0, 0x7FFFFFFFu); }},
      {"name length past the host data", [](std::vector<uint8_t>& b, SetU32Fn s) { s(b, name0, 1000); }},
      {"trailing byte", [](std::vector<uint8_t>& b, SetU32Fn) { b.push_back(0); }},
  };
  std::string path = ScratchPath("corrupt.r3o");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy, so exactly one thing is wrong with the file at a time.
    std::vector<uint8_t> bad = bytes;
    c.corrupt(bad, SetU32);
    WriteBytes(path, bad);
    R3oScene scene;
    std::string error;
    EXPECT_FALSE(scene.Load(path, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(scene.Channels().empty());
  }
}

TEST(SceneFile, AnySingleCorruptByteLoadsOrFailsCleanly) {
  std::string full = ScratchPath("full.r3o");
  const std::vector<uint8_t> bytes = SmallSceneBytes(full);
  std::string path = ScratchPath("flipped.r3o");
  // The three masks flip all bits, the top bit and the lowest bit, so a byte 0x04 becomes 0xFB,
  // 0x84 and 0x05. Since no mask is 0, the byte changes each time.
  for (size_t at = 0; at < bytes.size(); ++at)
    for (uint8_t mask : {uint8_t(0xFF), uint8_t(0x80), uint8_t(0x01)}) {
      SCOPED_TRACE("byte " + std::to_string(at) + " mask " + std::to_string(mask));
      std::vector<uint8_t> bad = bytes;
      bad[at] ^= mask;
      WriteBytes(path, bad);
      R3oScene scene;
      std::string error;
      // Either outcome is accepted, as a changed byte inside a stored value can still give a
      // well-formed file. Only a failure has conditions: it must carry a message and leave the
      // scene empty. A scene that did load is destroyed at the end of the round, so its teardown
      // is exercised too.
      if (!scene.Load(path, error)) {
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(scene.Channels().empty());
      }
    }
}

TEST(SceneFile, MissingFileFailsWithAMessage) {
  R3oScene scene;
  std::string error;
  EXPECT_FALSE(scene.Load(ScratchPath("does-not-exist.r3o"), error));
  // Looks for a part of the message only and prints the whole text if that part is missing.
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}
