// References and entities of the core library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CoreRef.h"
#include "Engine.h"
#include "Entity.h"
#include "PluginLoader.h"
#include "Scene.h"

// Declared ahead of its definition so that the name is known before Entity<Thing>::Destroy needs
// it for its report.
class Thing;
CHANNEL_CLASS_NAME(Thing);

namespace {
// Records the calls in order. Other tests delete a Thing too, so a test that checks the list
// clears it first.
std::vector<std::string> g_calls;
}

class Thing : public Core::Entity<Thing> {
 public:
  ~Thing() override { g_calls.push_back("~Thing"); }
  void UnregisterSelf() override { g_calls.push_back("UnregisterSelf"); }
};

class Other : public Core::RefSupport {};

TEST(CoreRef, SetResetAndResetByTheObjectsDestruction) {
  Daz_CoreRef a, b;
  EXPECT_EQ(a.GetRef(), nullptr);
  auto* thing = new Thing;
  a.SetRef(thing);
  b.SetRef(thing);
  EXPECT_EQ(a.GetRef(), thing);
  EXPECT_EQ(thing->GetRefCount(), 2u);
  a.ResetRef();
  EXPECT_EQ(a.GetRef(), nullptr);
  EXPECT_EQ(thing->GetRefCount(), 1u);

  // A copied reference refers to the same object and is reset with the others.
  Daz_CoreRef c(b);
  EXPECT_EQ(c.GetRef(), thing);
  // Declared after the references, so it is destroyed before them at the end of the test; its
  // destructor resets a, whose own destructor then finds nothing to unlink.
  Other other;
  a.SetRef(&other);
  delete thing;
  EXPECT_EQ(b.GetRef(), nullptr);
  EXPECT_EQ(c.GetRef(), nullptr);
  EXPECT_EQ(a.GetRef(), &other);

  // A reference that goes first leaves nothing behind in its object.
  {
    Daz_CoreRef d;
    d.SetRef(&other);
    EXPECT_EQ(other.GetRefCount(), 2u);
  }
  EXPECT_EQ(other.GetRefCount(), 1u);
  // The reference hands out the base type, so a reader casts to the class it expects; an Other is
  // no Thing and gives null.
  EXPECT_EQ(dynamic_cast<Thing*>(a.GetRef()), nullptr);
}

// The null target yields one message and no calls. The real one is unregistered, then destroyed,
// which also empties the reference, and the message count staying at 1 shows that nothing more was
// reported.
TEST(CoreEntity, DestroyUnregistersThenDeletesAndReportsANullTarget) {
  R3oScene scene;  // the host's sinks
  globalEngine->ClearDebugMessages();
  g_calls.clear();
  Core::Entity<Thing>::Destroy(nullptr);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(globalEngine->GetDebugMessages(1), std::vector<std::string>{"Core::Entity<class Thing>::Destroy().target"});

  Daz_CoreRef ref;
  auto* thing = new Thing;
  ref.SetRef(thing);
  Core::Entity<Thing>::Destroy(thing);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"UnregisterSelf", "~Thing"}));
  EXPECT_EQ(ref.GetRef(), nullptr);
  EXPECT_EQ(globalEngine->GetDebugMessages(1).size(), 1u);
}

TEST(CoreRef, ThePluginRegistersTheReferenceChannel) {
  // Declared before the scene, so it is destroyed after the scene and its channels.
  PluginRegistry plugins;
  std::string error;
  ASSERT_TRUE(plugins.Load(DefaultPluginFolder() + "/CoreRef.so", error)) << error;
  R3oScene scene(&plugins);
  R3o_Channel* channel = scene.CreateChannel("CoreRef", &error);
  ASSERT_NE(channel, nullptr) << error;
  EXPECT_EQ(channel->GetChannelType()->typeGuid, Daz_CoreRef::TypeGuid());
  EXPECT_EQ(channel->GetChannelType()->baseGuid, Daz_CoreRef::TypeGuid());
  // The cast crosses from the plug-in to the test, so it depends on both seeing the same type
  // information for Daz_CoreRef.
  auto* ref = dynamic_cast<Daz_CoreRef*>(channel);
  ASSERT_NE(ref, nullptr);
  Other other;
  ref->SetRef(&other);
  EXPECT_EQ(ref->GetRef(), &other);
  ref->ResetRef();
}
