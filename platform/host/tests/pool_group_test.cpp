// Pool groups: found through the engine by name and instance, saved alone as a scene file
// whose links to channels outside the group come back empty.
#include <gtest/gtest.h>

#include "BuiltinChannels.h"
#include "Engine.h"
#include "PoolGroup.h"
#include "Scene.h"
#include "TestFiles.h"

using channelstest::ScratchPath;

namespace {

Daz_FloatChannel* Value(R3oScene& scene, const char* name, float value) {
  auto* c = static_cast<Daz_FloatChannel*>(scene.CreateChannel(HostTypes::Value));
  c->SetChannelName(name);
  c->SetFloat(value);
  return c;
}

}  // namespace

TEST(PoolGroup, EngineFindsTheNthGroupOfAName) {
  R3o_PoolGroup *first = nullptr, *second = nullptr, *other = nullptr;
  {
    R3oScene scene;
    first = scene.AddPoolGroup("pool");
    other = scene.AddPoolGroup("other");
    second = scene.AddPoolGroup("pool");
    struct Case {
      const char* name;
      int instance;
      R3o_PoolGroup* found;
    } cases[] = {{"pool", 0, first},   {"pool", 1, second}, {"pool", 2, nullptr}, {"other", 0, other},
                 {"other", 1, nullptr}, {"pool", -1, nullptr}, {"Pool", 0, nullptr}, {"", 0, nullptr},
                 {nullptr, 0, nullptr}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name ? c.name : "null") + " " + std::to_string(c.instance));
      EXPECT_EQ(globalEngine->FindPoolGroup(c.name, c.instance), c.found);
    }
  }
  // The groups leave the engine with their scene.
  EXPECT_EQ(globalEngine->FindPoolGroup("pool", 0), nullptr);
  EXPECT_EQ(globalEngine->FindPoolGroup("other", 0), nullptr);
}

TEST(PoolGroup, SavesItsOwnChannelsAndEmptiesLinksLeavingIt) {
  const std::string path = ScratchPath("pool.r3o");
  R3o_ChannelGroup sceneGroup("scene", "/somewhere/scene.txt");
  R3oScene scene;
  scene.SetGroup(&sceneGroup);
  R3o_Channel* list = scene.CreateChannel(HostTypes::ChannelList);
  list->SetChannelName("list");
  Daz_FloatChannel* a = Value(scene, "a", 1.5f);
  Daz_FloatChannel* outside = Value(scene, "outside", 9.0f);
  Daz_FloatChannel* b = Value(scene, "b", 2.5f);
  ASSERT_TRUE(list->SetChild(a, 0, 0));
  ASSERT_TRUE(list->SetChild(outside, 0, 1));
  ASSERT_TRUE(list->SetChild(b, 0, 2));
  R3o_PoolGroup* group = scene.AddPoolGroup("pool");
  EXPECT_TRUE(group->AddChannel(list));
  EXPECT_TRUE(group->AddChannel(b));
  EXPECT_TRUE(group->AddChannel(a));
  EXPECT_FALSE(group->AddChannel(a));
  EXPECT_FALSE(group->AddChannel(nullptr));
  // The pool group is a membership beside the channel's group, which names its file.
  EXPECT_EQ(a->GetChannelGroup(), &sceneGroup);

  std::string error;
  // "outside" is not saved: the list's position of it comes back empty.
  ASSERT_TRUE(group->SaveToFile(path.c_str(), error)) << error;
  R3oScene loaded;
  ASSERT_TRUE(loaded.Load(path, error)) << error;
  ASSERT_EQ(loaded.Channels().size(), 3u);
  R3o_Channel* list2 = loaded.Channels()[0];
  EXPECT_STREQ(list2->GetChannelName(), "list");
  EXPECT_STREQ(loaded.Channels()[1]->GetChannelName(), "b");
  EXPECT_STREQ(loaded.Channels()[2]->GetChannelName(), "a");
  ASSERT_EQ(list2->GetChildLinkPositionCount(0), 3);
  EXPECT_EQ(list2->GetChildFromLinkPosition(0, 0), loaded.FindByName("a"));
  EXPECT_EQ(list2->GetChildFromLinkPosition(0, 1), nullptr);
  EXPECT_EQ(list2->GetChildFromLinkPosition(0, 2), loaded.FindByName("b"));
  EXPECT_EQ(static_cast<Daz_FloatChannel*>(loaded.FindByName("a"))->GetFloat(), 1.5f);
  EXPECT_EQ(static_cast<Daz_FloatChannel*>(loaded.FindByName("b"))->GetFloat(), 2.5f);

  // A deleted channel leaves the group; a second save replaces the file.
  scene.DeleteChannel(b);
  ASSERT_EQ(group->Channels().size(), 2u);
  ASSERT_TRUE(group->SaveToFile(path.c_str(), error)) << error;
  ASSERT_TRUE(loaded.Load(path, error)) << error;
  ASSERT_EQ(loaded.Channels().size(), 2u);
  EXPECT_EQ(loaded.FindByName("b"), nullptr);

  // A file that cannot be written, or no name, fails.
  EXPECT_FALSE(group->SaveToFile(ScratchPath("no/such/folder/pool.r3o").c_str(), error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  EXPECT_FALSE(group->SaveToFile("", error));
  EXPECT_FALSE(group->SaveToFile(nullptr, error));
}
