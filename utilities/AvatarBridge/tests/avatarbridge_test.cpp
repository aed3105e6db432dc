// The virtual-human command channel through the stand-in host, with the core error log.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BuiltinChannels.h"
#include "CoreEngine.h"
#include "CoreRef.h"
#include "Daz_AvatarBridge.h"
#include "Engine.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "SceneChannels.h"
#include "ScenePictures.h"
#include "VirtualHuman.h"

using channelstest::MakeChannel;
using channelstest::MakeValue;
using PersonaEngine::Entities::VirtualHuman;

namespace {

// Writes the mode number straight into _currentMode, so that a test can reach the default branch
// of GetFloat with a number outside the enum.
class ForcedMode : public Daz_AvatarBridge {
 public:
  void Force(unsigned mode) { _currentMode = mode; }
};

std::vector<std::string> Log() { return Core::ErrorLogLines(); }

// Loads both plugins because the tests make AvatarBridge and CoreRef channels by name. The error
// log is shared by the whole process, so it is cleared on both sides of a test.
class AvatarScene : public ::testing::Test {
 protected:
  AvatarScene() {
    std::string error;
    EXPECT_TRUE(plugins.Load(DefaultPluginFolder() + "/AvatarBridge.so", error)) << error;
    EXPECT_TRUE(plugins.Load(DefaultPluginFolder() + "/CoreRef.so", error)) << error;
    scene = std::make_unique<R3oScene>(&plugins);
    Core::ClearErrorLog();
  }
  ~AvatarScene() override {
    // The scene goes before the log is cleared, so lines logged while its channels are torn down
    // do not reach the next test.
    scene.reset();
    Core::ClearErrorLog();
  }

  // Sets the mode through a four-byte MODE block with the number in its first byte, low byte
  // first, which is enough for modes below 256.
  Daz_FloatChannel* Bridge(unsigned mode) {
    auto* bridge = MakeChannel<Daz_FloatChannel>(*scene, "AvatarBridge");
    std::string error;
    EXPECT_TRUE(scene->Reconfigure(bridge, {{"MODE", {static_cast<uint8_t>(mode), 0, 0, 0}}}, error)) << error;
    return bridge;
  }
  Daz_CoreRef* Ref(Core::RefSupport* object) {
    auto* ref = MakeChannel<Daz_CoreRef>(*scene, "CoreRef");
    ref->SetRef(object);
    return ref;
  }
  // One call in a new render pass.
  static float Read(Daz_FloatChannel* channel) {
    // Without a new pass, a second read would skip the command and give 0 whatever the links hold.
    globalEngine->BeginRenderPass();
    return channel->GetFloat();
  }

  // Declared before the scene, so it is destroyed after it and outlives the channels made from its
  // plugins.
  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
};

// Both expected lines name the mode's channel name and link 0. They differ only in ChildLinkError
// for a missing child and ChildLinkInvalid for a child that yields no head.
const char kLinkError[] =
    "AvatarBridge_GetHeadEntity.CGR[].Channel[AvatarBridge_GetHeadEntity].ChildLinkError[VirtualHumanRef]";
const char kLinkInvalid[] =
    "AvatarBridge_GetHeadEntity.CGR[].Channel[AvatarBridge_GetHeadEntity].ChildLinkInvalid[VirtualHumanRef]";

TEST_F(AvatarScene, ModesNamesLinksAndDependencies) {
  auto* bridge = MakeChannel<Daz_FloatChannel>(*scene, "AvatarBridge");
  ASSERT_NE(bridge, nullptr);
  EXPECT_EQ(bridge->GetChannelType()->baseGuid, HostTypes::Value);
  struct Case {
    unsigned mode;
    const char* name;
    const char* out;
  } cases[] = {{0, "AvatarBridge_GetHeadEntity", "[out] WorldEntity"},
               {1, "AvatarBridge_GetOvisAgent", "[out] OvisAgentRef"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    bridge = Bridge(c.mode);
    EXPECT_STREQ(bridge->GetChannelName(), c.name);
    ASSERT_EQ(bridge->GetChildCount(), 2);
    const char* names[] = {"VirtualHumanRef", c.out};
    for (int i = 0; i < 2; ++i) {
      const ChildCreation* link = bridge->GetChildCreateType(i);
      EXPECT_STREQ(link->linkName, names[i]);
      EXPECT_STREQ(link->acceptedType.name, "CoreRef");
      EXPECT_EQ(link->acceptedType.typeGuid, Daz_CoreRef::TypeGuid());
      EXPECT_EQ(link->argument, 1);
      EXPECT_EQ(link->createIndex, i);
    }
  }
  R3o_List list;
  bridge->DoDependencyInit(&list);
  EXPECT_EQ(list.typeDependencies, std::vector<GUID>{HostTypes::Value});
  // Core.dll comes last because the channel adds its own two libraries before it calls the core
  // engine's DoDependencyInit.
  EXPECT_EQ(list.libraryDependencies, (std::vector<std::string>{"PersonaEngine.dll", "Ovis.dll", "Core.dll"}));
}

// What link 0 refers to, with and without a reference on link 1: the result, the log and
// what link 1 then refers to.
TEST_F(AvatarScene, GetHeadEntityChecksInOrder) {
  // Each input is tried with each output, 18 runs in all, to show that the state of link 1 changes
  // neither the result nor the log.
  enum Input { NoChild, EmptyRef, WorldEntity, Headless, WithHead, NotARef };
  enum Output { Unlinked, Linked, LinkedNotARef };
  struct Case {
    const char* what;
    Input input;
    float result;
    const char* log;  // the one line logged, or null
  } cases[] = {
      {"no child", NoChild, 105, kLinkError},
      {"an empty reference", EmptyRef, 106, kLinkInvalid},
      {"a world entity", WorldEntity, 106, kLinkInvalid},
      {"a human without a head", Headless, 106, kLinkInvalid},
      {"a human with a head", WithHead, 0, nullptr},
      {"a value channel in place of the reference", NotARef, 106, kLinkInvalid},
  };
  for (const Case& c : cases)
    for (Output output : {Unlinked, Linked, LinkedNotARef}) {
      SCOPED_TRACE(std::string(c.what) + ", output " + std::to_string(output));
      Core::ClearErrorLog();
      Daz_FloatChannel* bridge = Bridge(0);
      // These objects live for one run only, while the channels pointing at them stay in the
      // scene.
      Core::WorldEntity entity;
      VirtualHuman headless(false), human(true);
      switch (c.input) {
        case NoChild: break;
        case EmptyRef: bridge->SetChild(Ref(nullptr), 0); break;
        case WorldEntity: bridge->SetChild(Ref(&entity), 0); break;
        case Headless: bridge->SetChild(Ref(&headless), 0); break;
        case WithHead: bridge->SetChild(Ref(&human), 0); break;
        case NotARef: bridge->SetChild(MakeValue(*scene, 1), 0); break;
      }
      // A known object on link 1, so that a failed read can be seen to leave the old reference in
      // place instead of emptying it.
      Core::RefSupport before;
      Daz_CoreRef* out = nullptr;
      if (output == Linked) bridge->SetChild(out = Ref(&before), 1);
      if (output == LinkedNotARef) bridge->SetChild(MakeValue(*scene, 2), 1);

      EXPECT_EQ(Read(bridge), c.result);
      // The qualified call skips the override and returns the stored float without running the
      // command again.
      EXPECT_EQ(bridge->Daz_FloatChannel::GetFloat(), c.result);
      EXPECT_EQ(Log(), c.log ? std::vector<std::string>{c.log} : std::vector<std::string>{});
      if (out) {
        // Only a result of 0 replaces the reference; 105 and 106 return before the output link is
        // looked at.
        EXPECT_EQ(out->GetRef(), c.result == 0 ? human.GetHeadEntity() : &before);
      }
    }
}

TEST_F(AvatarScene, WorksOncePerRenderPassAndTheReferenceFollowsTheHead) {
  Daz_FloatChannel* bridge = Bridge(0);
  VirtualHuman human(true);
  Daz_CoreRef* out = Ref(nullptr);
  bridge->SetChild(Ref(&human), 0);
  bridge->SetChild(out, 1);
  EXPECT_EQ(Read(bridge), 0.0f);
  ASSERT_EQ(out->GetRef(), human.GetHeadEntity());
  // The head goes: the reference is empty, and the next pass finds no head.
  human.SetHasHead(false);
  // No read of the bridge happens in between: the reference empties by itself when its head goes.
  EXPECT_EQ(out->GetRef(), nullptr);
  EXPECT_EQ(Read(bridge), 106.0f);
  // Later calls in the same pass do nothing and give 0.
  EXPECT_EQ(bridge->GetFloat(), 0.0f);
  // The second read has stored 0 over the 106 of the first, so the error value lasts only until
  // the next read in its pass.
  EXPECT_EQ(bridge->Daz_FloatChannel::GetFloat(), 0.0f);
  // One line for two reads, since the second did not reach the link checks.
  EXPECT_EQ(Log(), std::vector<std::string>{kLinkInvalid});
  human.SetHasHead(true);
  // The head is back, but this pass has had its one run, so link 1 stays empty until the next
  // pass.
  EXPECT_EQ(bridge->GetFloat(), 0.0f);
  EXPECT_EQ(out->GetRef(), nullptr);
  EXPECT_EQ(Read(bridge), 0.0f);
  EXPECT_EQ(out->GetRef(), human.GetHeadEntity());
}

TEST_F(AvatarScene, OvisAgentModeAndUnknownModesDoNothing) {
  VirtualHuman human(true);
  Core::RefSupport before;
  Daz_FloatChannel* ovis = Bridge(1);
  Daz_CoreRef* out = Ref(&before);
  // The links are valid on purpose: in mode 0 this human would replace the reference, so an
  // unchanged one shows that mode 1 leaves it alone.
  ovis->SetChild(Ref(&human), 0);
  ovis->SetChild(out, 1);
  EXPECT_EQ(Read(ovis), 0.0f);
  EXPECT_EQ(out->GetRef(), &before);
  EXPECT_TRUE(Log().empty());

  auto* forced = new ForcedMode;
  // The channel is made with new instead of by plugin name, and the test leaves its deletion to
  // the scene.
  scene->Adopt(forced);
  forced->Force(7);
  forced->SetChild(Ref(&human), 0);
  forced->SetChild(out, 1);
  EXPECT_EQ(Read(forced), 0.0f);
  EXPECT_EQ(out->GetRef(), &before);
  // This message is logged as plain text, without the mode name and link that the link errors
  // carry.
  EXPECT_EQ(Log(), std::vector<std::string>{"AvatarBridge.ModeNotRecognized"});
}

}  // namespace

// Plays a whole scene through the host program. The play has to come first, because the load
// afterwards expects switches.r3o in the scratch folder.
TEST(AvatarSceneFile, HandsOutTheHeadAndSavesTheSwitches) {
  const std::string shown = channelstest::PlayScene(SCENEHOST_PATH, "avatar/scene.txt");
  EXPECT_EQ(shown,
            "bridge float 0\n"
            "human float 1\n"
            "headlessBridge float 106\n"
            "headless float 0\n"
            "archive float 1\n");
  // No plugin registry is passed: the two saved channels load without one.
  R3oScene saved;
  std::string error;
  ASSERT_TRUE(saved.Load(channelstest::ScratchPath("switches.r3o"), error)) << error;
  ASSERT_EQ(saved.Channels().size(), 2u);
  EXPECT_STREQ(saved.Channels()[0]->GetChannelName(), "hasHead");
  EXPECT_STREQ(saved.Channels()[1]->GetChannelName(), "noHead");
}
