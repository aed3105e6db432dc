// The user data property channel loaded through the stand-in host: its slot in the three cases,
// and a save that keeps only the host's data.
#include <gtest/gtest.h>

#include "FileIO.h"
#include "PluginLoader.h"
#include "ScratchFolder.h"
#include "Scene.h"
#include "UserFieldAttr.h"

namespace {

// Members are destroyed in reverse order, so the scene goes before the plug-in registry it was
// built on. Swapping the two declarations would turn that round.
struct Host {
  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
  // CHANNELS_PLUGIN_DIR must be set, since a std::string can't be built from a null pointer.
  Host() {
    std::string error;
    EXPECT_TRUE(plugins.Load(std::string(std::getenv("CHANNELS_PLUGIN_DIR")) + "/UserFieldAttr.so", error)) << error;
    scene = std::make_unique<R3oScene>(&plugins);
  }
  // The cast gives null both for a failed creation and for a channel of another class, so callers
  // assert on the result before using it.
  UserFieldAttr* Create() {
    std::string error;
    R3o_Channel* channel = scene->CreateChannel("UserFieldAttr", &error);
    EXPECT_NE(channel, nullptr) << error;
    return dynamic_cast<UserFieldAttr*>(channel);
  }
};

TEST(UserFieldAttr, TypeAndLink) {
  Host host;
  ChannelType* type = host.plugins.FindByName("UserFieldAttr")->Type();
  EXPECT_EQ(type->typeGuid, MakeGuid("243D884A-BB66-4EB1-914C-7134B6327864"));
  // The type is its own base here, so base and type GUID must agree.
  EXPECT_EQ(type->baseGuid, type->typeGuid);
  EXPECT_EQ(type->type, 7);
  UserFieldAttr* channel = host.Create();
  ASSERT_NE(channel, nullptr);
  const ChildCreation* link = channel->GetChildCreateType(0);
  ASSERT_NE(link, nullptr);
  EXPECT_STREQ(link->linkName, "Indices");
  EXPECT_EQ(link->createIndex, -1);
  EXPECT_EQ(link->acceptedType.typeGuid, HostTypes::Value);
}

// Moves one channel from path to path and checks both directions each time: what GetData returns,
// and what the property itself holds when read without the channel.
TEST(UserFieldAttr, TheSlotOfTheSelectedMemberThePoolOrNone) {
  Host host;
  UserFieldAttr* channel = host.Create();
  ASSERT_NE(channel, nullptr);
  int a = 1, b = 2;

  // No index position and a path that leads nowhere: nothing.
  EXPECT_EQ(channel->GetData(), nullptr);
  // The write has nowhere to go. The read after it proves that the channel doesn't keep the
  // pointer somewhere of its own.
  channel->SetData(&a);
  EXPECT_EQ(channel->GetData(), nullptr);

  Crowd::CohortStore pool(Crowd::ContextManager::GetMainContext());
  // A member property has a slot for each pool member, while the pool properties below have a
  // single slot for the whole pool.
  Util::RefCountPtr<Crowd::Property> user = pool.CreateMemberPropertyFromParameter(
      Crowd::Parameter(Crowd::OWNER_MEMBER, Crowd::TYPE_DATAREFERENCE, "User", Crowd::SCOPE_1, nullptr), 0);
  Util::RefCountPtr<Crowd::Property> shared = pool.CreatePoolPropertyFromParameter(
      Crowd::Parameter(Crowd::OWNER_BOUND, Crowd::TYPE_DATAREFERENCE, "Shared", Crowd::SCOPE_0, nullptr), 0);
  // The known start value lets the test see whether a refused write touched the float.
  float zero = 0;
  Util::RefCountPtr<Crowd::Property> narrow = pool.CreatePoolPropertyFromParameter(
      Crowd::Parameter(Crowd::OWNER_BOUND, Crowd::TYPE_FLOAT, "Narrow", Crowd::SCOPE_0, &zero), 0);
  // Two members, so the valid index positions are 0 and 1.
  pool.CreateMember();
  pool.CreateMember();

  // No index position: the pool's own slot.
  Crowd::Path toShared;
  toShared.MakeShortestPossiblePathToProperty(shared);
  channel->SetPathToProperty(toShared);
  channel->SetData(&a);
  EXPECT_EQ(channel->GetData(), &a);
  EXPECT_EQ(*static_cast<void**>(shared->GetData()), &a);

  // A float is no slot for a pointer.
  Crowd::Path toNarrow;
  toNarrow.MakeShortestPossiblePathToProperty(narrow);
  channel->SetPathToProperty(toNarrow);
  // With 8-byte pointers, a write into the float's 4 bytes would run over whatever lies behind it,
  // so the channel has to drop it.
  channel->SetData(&a);
  EXPECT_EQ(channel->GetData(), nullptr);
  EXPECT_EQ(*static_cast<float*>(narrow->GetData()), 0.0f);

  // With an index position: the member it selects.
  Crowd::Path toUser;
  toUser.MakeShortestPossiblePathToProperty(user);
  channel->SetPathToProperty(toUser);
  R3o_Channel* index = host.scene->CreateChannel("Value");
  ASSERT_TRUE(channel->SetChild(index, 0, 0));
  // The index arrives as a float; 1.0 picks the second member, and the first one must stay null.
  static_cast<Daz_FloatChannel*>(index)->SetFloat(1.0f);
  channel->SetData(&b);
  EXPECT_EQ(channel->GetData(), &b);
  EXPECT_EQ(*static_cast<void**>(user->GetDataFromCohortPick(&pool, 1)), &b);
  EXPECT_EQ(*static_cast<void**>(user->GetDataFromCohortPick(&pool, 0)), nullptr);
  static_cast<Daz_FloatChannel*>(index)->SetFloat(5.0f);  // beyond the members
  EXPECT_EQ(channel->GetData(), nullptr);
  // The index is still 5, so this write must vanish. Were the index clamped to the last member,
  // member 1 would now hold &a instead of &b.
  channel->SetData(&a);
  EXPECT_EQ(*static_cast<void**>(user->GetDataFromCohortPick(&pool, 1)), &b);
}

TEST(UserFieldAttr, SavedAndLoadedWithTheHostsDataOnly) {
  std::string file = channelstest::ScratchPath("user.scene");
  // The pool lives through both halves of the test, so a path missing after the load can't be
  // blamed on a pool that is gone.
  Crowd::CohortStore pool(Crowd::ContextManager::GetMainContext());
  Util::RefCountPtr<Crowd::Property> shared = pool.CreatePoolPropertyFromParameter(
      Crowd::Parameter(Crowd::OWNER_BOUND, Crowd::TYPE_DATAREFERENCE, "Shared", Crowd::SCOPE_0, nullptr), 0);
  {
    // This host ends with the block, which makes the load below start from a fresh registry and
    // scene.
    Host host;
    UserFieldAttr* channel = host.Create();
    ASSERT_NE(channel, nullptr);
    Crowd::Path path;
    path.MakeShortestPossiblePathToProperty(shared);
    channel->SetPathToProperty(path);
    // The name belongs to the host's data, so it survives the save and serves to find the channel
    // again.
    channel->SetChannelName("Carried");
    std::string error;
    ASSERT_TRUE(host.scene->Save(file, error)) << error;
  }
  // Reads the file without building channels, to show that the channel wrote no data block of its
  // own.
  R3oFileLoader raw;
  std::string error;
  ASSERT_TRUE(raw.ReadFile(file, error)) << error;
  ASSERT_EQ(raw.ChannelCount(), 1u);
  EXPECT_TRUE(raw.ChannelAt(0).blocks.empty());

  Host host;
  ASSERT_TRUE(host.scene->Load(file, error)) << error;
  UserFieldAttr* loaded = dynamic_cast<UserFieldAttr*>(host.scene->FindByName("Carried"));
  ASSERT_NE(loaded, nullptr);
  // Both ends of the path are checked: neither the pool it started from nor the property it led to
  // comes back.
  EXPECT_EQ(loaded->GetPathToProperty().GetRootCohortStore(), nullptr);
  EXPECT_TRUE(loaded->GetPathToProperty().GetDestinationProperty().IsNull());
  EXPECT_EQ(loaded->GetData(), nullptr);
}

}  // namespace
