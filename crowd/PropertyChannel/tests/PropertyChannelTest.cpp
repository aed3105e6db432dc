// The property channel template: construction and destruction against the main context, the
// four blocks saved and read back through the host's file form, damaged path blocks, indices.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "PropertyChannel.h"
#include "Shared.Zurad.h"

namespace {

// Counts path notifications, which lets a test tell a load that applied a path from one that
// refused it. The base version of the method does nothing.
class ProbeLive : public LiveProperty<R3o_Channel, Crowd::DataReferenceProperty> {
 public:
  void NotifyPathChanged(Crowd::Path&) override { ++notified; }
  int notified = 0;
};

// The smallest channel that can use the template: saving and loading only forward to the common
// methods, so the blocks written are the template's own. The using declarations make its protected
// members reachable from the tests.
class ProbeChannel : public PropertyChannel<R3o_Channel, ProbeLive> {
 public:
  // The 0 given to the base is the link FillPathIndices reads, and the creation record below is
  // set for link 0 too; the two must agree.
  ProbeChannel() : PropertyChannel(0) {
    SetChildCreationCount(0);
    SetChildCreateType(LinkRecordFor("Indices", "Value", HostTypes::Value, -1), 0);
  }
  bool SaveChannel(R3oFileSaver& saver) override { return CommonSaveChannel(saver); }
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override {
    return CommonLoadChannel(loader, group);
  }
  using PropertyChannel::liveProperty;
  using PropertyChannel::path;
  using PropertyChannel::property;
};

const GUID kProbeType = MakeGuid("6D3F2C11-0A44-4E1B-9C55-3B2A1D0E9F01");

std::vector<uint8_t> Save(R3o_Channel& channel) {
  R3oFileSaver saver;
  // The saver receives only a pointer to this map, so it lives until the bytes have been taken.
  std::map<const R3o_Channel*, int32_t> ids{{&channel, 0}};
  saver.BeginChannel(kProbeType, &ids);
  EXPECT_TRUE(channel.SaveChannel(saver));
  EXPECT_TRUE(saver.EndChannel());
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(saver.ToBytes(bytes, error)) << error;
  return bytes;
}

// Returns what LoadChannel returned. A failed parse is recorded separately and does not stop the
// function. Channel 0 is selected because the files built here hold a single channel.
bool Load(R3o_Channel& channel, const std::vector<uint8_t>& bytes, R3oFileLoader& loader) {
  std::string error;
  EXPECT_TRUE(loader.Parse(bytes, error)) << error;
  loader.SetCurrentChannel(0);
  return channel.LoadChannel(loader, nullptr);
}

// A file whose channel holds the host's data and one "MSPT" block of these bytes.
std::vector<uint8_t> WithPathBlock(const std::vector<uint8_t>& block) {
  // A plain host channel writes none of the property blocks. On loading, the checks for "MSEI",
  // "MSEC" and "MPID" find no match and pass on to "MSPT", so the channel keeps the ID it was
  // built with.
  R3o_Channel plain;
  R3oFileSaver saver;
  saver.BeginChannel(kProbeType, nullptr);
  plain.SaveChannel(saver);
  saver.SaveTag("MSPT");
  // The announced size is the block's true size; any damage lies in the length stored inside the
  // block, which is what LoadPath has to check.
  saver.SaveBlockSize(static_cast<unsigned long>(block.size()));
  if (!block.empty()) saver.SaveDataToFile(block.data(), static_cast<unsigned long>(block.size()));
  EXPECT_TRUE(saver.EndChannel());
  std::vector<uint8_t> bytes;
  std::string error;
  saver.ToBytes(bytes, error);
  return bytes;
}

// Lays out the length and then the text, as LoadPath reads them. The length is deliberately
// independent of the text, so a caller can state one that does not match, such as -1.
std::vector<uint8_t> PathBlock(int32_t length, const std::string& text) {
  std::vector<uint8_t> block(4 + text.size());
  std::memcpy(block.data(), &length, 4);
  if (!text.empty()) std::memcpy(block.data() + 4, text.data(), text.size());
  return block;
}

TEST(PropertyChannel, ConstructionRegistersTheLivePropertyAndDestructionTheCurrentID) {
  Crowd::Context& context = Crowd::ContextManager::GetMainContext();
  // Declared outside the block so that the ID can still be looked up after the channel is
  // destroyed.
  Util::ShortID constructed;
  {
    ProbeChannel channel;
    constructed = channel.liveProperty->GetPropertyID();
    EXPECT_TRUE(context.IsPropertyIDUsed(constructed));
    EXPECT_EQ(channel.liveProperty->GetOwner(), 2);
    EXPECT_EQ(channel.liveProperty->channel, &channel);
    // With no owner, Update returns at once and leaves the channel pointer as it was set.
    EXPECT_EQ(channel.liveProperty->owner, nullptr);
    // The reference and the channel share one object, so an ID set through the reference is also
    // the live property's ID.
    EXPECT_EQ(channel.GetProperty().Get(), channel.liveProperty.Get());
    EXPECT_EQ(channel.liveProperty.GetCount(), 2);  // the channel's and the reference's
  }
  EXPECT_FALSE(context.IsPropertyIDUsed(constructed));
}

TEST(PropertyChannel, FourBlocksSavedAndReadBackWithAnIDInUseReplaced) {
  Crowd::Context& context = Crowd::ContextManager::GetMainContext();
  // Declared before the channels whose paths lead to it, so it outlives them.
  Crowd::CohortStore pool(context);
  pool.SetName("Walkers");
  // Held on the heap so that its life can end in mid-test, which releases its ID for the last
  // part.
  auto saved = std::make_unique<ProbeChannel>();
  saved->SetChannelName("Speed");
  // Copies the channel's name to the property, so the channel has to be named first.
  saved->SetPropertyNameToChannelName();
  // The member property is made with the channel property's own ID before SetOwnerPoolID builds
  // the path to it. The path read back below is expected to end at that ID.
  pool.CreateMemberPropertyFromParameter(*saved->GetProperty(), saved->GetProperty()->GetPropertyID());
  saved->SetOwnerPoolID(pool.GetCohortStoreID());
  EXPECT_EQ(saved->GetOwnerPool(), &pool);
  EXPECT_STREQ(saved->GetOwnerPoolName().GetText(), "Walkers");
  // The single notification comes from SetOwnerPoolID; setting the name sends none.
  EXPECT_EQ(saved->liveProperty->notified, 1);
  std::vector<uint8_t> bytes = Save(*saved);

  R3oFileLoader check;
  std::string error;
  ASSERT_TRUE(check.Parse(bytes, error));
  const auto& blocks = check.ChannelAt(0).blocks;
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[0].tag, "MSEI");
  EXPECT_EQ(blocks[1].tag, "MSEC");
  EXPECT_EQ(blocks[2].tag, "MPID");
  EXPECT_EQ(blocks[3].tag, "MSPT");
  uint32_t owner, id;
  std::memcpy(&owner, blocks[0].data.data(), 4);
  std::memcpy(&id, blocks[2].data.data(), 4);
  EXPECT_EQ(owner, pool.GetCohortStoreID());
  // The name block includes the terminating zero: "Speed" has 5 characters and takes 6 bytes.
  EXPECT_EQ(blocks[1].data, (std::vector<uint8_t>{'S', 'p', 'e', 'e', 'd', 0}));
  EXPECT_EQ(id, saved->GetProperty()->GetPropertyID());
  std::ostringstream pathText;
  saved->path.SaveToStream(pathText);
  int32_t length;
  std::memcpy(&length, blocks[3].data.data(), 4);
  // The stored length counts the text alone, without a terminator and without its own 4 bytes, so
  // the block is 4 bytes longer than the text.
  ASSERT_EQ(static_cast<size_t>(length), pathText.str().size());
  EXPECT_EQ(blocks[3].data.size(), 4 + pathText.str().size());
  EXPECT_EQ(std::string(blocks[3].data.begin() + 4, blocks[3].data.end()), pathText.str());

  // The saving channel still holds the ID: the loaded one draws a new one and registers it;
  // the ID it was built with stays registered.
  ProbeChannel loaded;
  Util::ShortID constructed = loaded.GetProperty()->GetPropertyID();
  R3oFileLoader loader;
  ASSERT_TRUE(Load(loaded, bytes, loader));
  Util::ShortID drawn = loaded.GetProperty()->GetPropertyID();
  // New IDs are drawn at random until one is neither 0 nor in use, so only the difference can be
  // checked, not a value.
  EXPECT_NE(drawn, id);
  EXPECT_TRUE(context.IsPropertyIDUsed(drawn));
  EXPECT_TRUE(context.IsPropertyIDUsed(constructed));
  EXPECT_EQ(loaded.path.GetRootCohortStore(), &pool);
  // The path text carries its own destination ID, that of the pool's member property. Replacing
  // the channel's ID on loading does not change where the path leads.
  EXPECT_EQ(loaded.path.GetDestinationPropertyID(), id);
  EXPECT_EQ(loaded.liveProperty->notified, 1);
  EXPECT_STREQ(loaded.GetChannelName(), "Speed");
  EXPECT_TRUE(loaded.GetPropertyName().IsEmpty());  // the name block is read past

  // Once it is free the stored ID is kept.
  saved.reset();
  // Destroying the channel frees the ID even though the pool still has a member property made with
  // it.
  EXPECT_FALSE(context.IsPropertyIDUsed(id));
  ProbeChannel again;
  R3oFileLoader second;
  ASSERT_TRUE(Load(again, bytes, second));
  EXPECT_EQ(again.GetProperty()->GetPropertyID(), id);
  EXPECT_TRUE(context.IsPropertyIDUsed(id));
}

TEST(PropertyChannel, DamagedPathBlocksLeaveThePathAndTheLoadGoesOn) {
  Crowd::Context& context = Crowd::ContextManager::GetMainContext();
  Crowd::CohortStore pool(context);
  std::ostringstream good;
  Crowd::Path path;
  path.SetRootCohortStore(&pool);
  path.SaveToStream(good);
  const std::string text = good.str();
  // Each case meets a different condition in LoadPath. For a text of n bytes, -1 is negative, n +
  // 1 exceeds the n bytes after the length field, and 2048 is over the limit although the block
  // holds that many. The 2-byte block is too short to hold a length at all.
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
  } cases[] = {
      {"negative length", PathBlock(-1, text)},
      {"longer than the block", PathBlock(static_cast<int32_t>(text.size()) + 1, text)},
      {"above 2047", PathBlock(2048, text + std::string(2048, 'x'))},
      {"no length", std::vector<uint8_t>{1, 0}},
  };
  for (const Case& c : cases) {
    ProbeChannel channel;
    // Set directly on the path, which sends no notification, so the count stays 0 and the path has
    // a root that a wrongly applied block would replace.
    channel.path.SetRootCohortStore(&pool);
    // Cleared for each case, so the message found below cannot come from the one before.
    globalEngine->ClearDebugMessages();
    R3oFileLoader loader;
    EXPECT_TRUE(Load(channel, WithPathBlock(c.block), loader)) << c.what;
    EXPECT_EQ(channel.path.GetRootCohortStore(), &pool) << c.what;
    EXPECT_EQ(channel.liveProperty->notified, 0) << c.what;
    EXPECT_NE(globalEngine->LastDebugMessage(1).find("\"MSPT\""), std::string::npos) << c.what;
  }
  // An empty path (length 0) loads empty and still notifies.
  ProbeChannel channel;
  channel.path.SetRootCohortStore(&pool);
  R3oFileLoader loader;
  // Length 0 passes each check: the block is exactly 4 bytes, and 0 does not exceed the 0 bytes
  // left. The root set above shows that the empty text really replaces the path.
  EXPECT_TRUE(Load(channel, WithPathBlock(PathBlock(0, "")), loader));
  EXPECT_EQ(channel.path.GetRootCohortStore(), nullptr);
  EXPECT_EQ(channel.liveProperty->notified, 1);
  // The longest text taken, and a good one.
  for (const std::string& t : {text, text + std::string(2047 - text.size(), ' ')}) {
    ProbeChannel full;
    R3oFileLoader l;
    // The second text is padded with spaces to exactly 2047 bytes, the largest length accepted;
    // its terminator takes the last place of the 2048-byte buffer. The trailing spaces do not
    // change the root that is read.
    EXPECT_TRUE(Load(full, WithPathBlock(PathBlock(static_cast<int32_t>(t.size()), t)), l));
    EXPECT_EQ(full.path.GetRootCohortStore(), &pool);
  }
}

TEST(PropertyChannel, PathIndicesFromTheIndicesLink) {
  Crowd::Context& context = Crowd::ContextManager::GetMainContext();
  Crowd::CohortStore pool(context);
  ProbeChannel channel;
  Util::RefCountPtr<Crowd::CohortPickProperty> a(new Crowd::CohortPickProperty(Util::String("a")));
  Util::RefCountPtr<Crowd::CohortPickProperty> b(new Crowd::CohortPickProperty(Util::String("b")));
  channel.path.SetRootCohortStore(&pool);
  channel.path.AddRootingCohortPickBack(a);
  channel.path.AddRootingCohortPickBack(b);
  // Two picks give three indices. The count is fixed here because the link below gets one child
  // only, which leaves two positions without a value.
  ASSERT_EQ(channel.path.GetIndices().size(), 3u);
  struct Case {
    // Values are cut towards zero: 2.9 gives 2 where rounding would give 3, and -0.5 gives 0 where
    // rounding down would give -1, a huge number once unsigned.
    float value;
    uint32_t index;
  } cases[] = {{2.9f, 2}, {-0.5f, 0}, {7.0f, 7}};
  for (const Case& c : cases) {
    Daz_FloatChannel value;
    value.SetFloat(c.value);
    channel.SetChild(&value, 0, 0);
    // Filled with 9 so that the zeros expected in the last two positions must have been written by
    // FillPathIndices and not merely left there.
    channel.path.GetIndicesForManipulation() = {9, 9, 9};
    channel.FillPathIndices();
    EXPECT_EQ(channel.path.GetIndices(), (std::vector<uint32_t>{c.index, 0, 0})) << c.value;
    // The value channel ends with this loop pass, so it is taken off the link first; otherwise the
    // link would still refer to it.
    channel.SetChild(nullptr, 0, 0);
  }
}

}  // namespace
