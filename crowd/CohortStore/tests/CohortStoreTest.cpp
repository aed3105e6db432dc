// The member pool channel through the stand-in host, with the outside crowd channels: links,
// construction from linked property and behaviour channels, identifiers kept and redrawn on
// load, and a walking ring saved and loaded.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

#include "Behaviour.h"
#include "BuiltinChannels.h"
#include "CohortStore.h"
#include "FileIO.h"
#include "PluginLoader.h"
#include "ProseAttr.h"
#include "ScalarAttr.h"
#include "Scene.h"
#include "ScratchFolder.h"
#include "TripletAttr.h"
#include "crt.h"

namespace {

// Sets up a scene with the crowd plugins loaded. The registry is declared before the scene, so the
// scene is destroyed first, while the registry it points to still exists.
struct Host {
  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
  Host() {
    std::string dir = std::getenv("CHANNELS_PLUGIN_DIR");
    for (const char* name : {"CohortPick", "ScalarAttr", "TripletAttr", "ProseAttr", "Behaviour", "CohortStore"}) {
      std::string error;
      EXPECT_TRUE(plugins.Load(dir + "/" + name + ".so", error)) << error;
    }
    // The engine's behaviours, registered for the whole run.
    static void* behaviours = dlopen((dir + "/ConductSet.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    // The handle is static, so only the first Host opens the library; later ones just check the
    // stored handle.
    EXPECT_NE(behaviours, nullptr) << dlerror();
    std::string error;
    EXPECT_TRUE(plugins.Load(std::string(std::getenv("CHANNELS_TEST_PLUGIN_DIR")) + "/CallCountValue.so", error))
        << error;
    scene = std::make_unique<R3oScene>(&plugins);
  }
  // Reports a failure without stopping the test, as gtest's fatal assertions need a function
  // returning void. The result is null both when creation fails and when the channel is not a C.
  template <class C>
  C* Create(const char* type, const char* name = nullptr) {
    std::string error;
    R3o_Channel* channel = scene->CreateChannel(type, &error);
    EXPECT_NE(channel, nullptr) << error;
    if (channel && name) channel->SetChannelName(name);
    return dynamic_cast<C*>(channel);
  }
  // A behaviour channel finds its engine behaviour by name, and the name is read from a Text
  // channel on LINK_NAME. The argument must therefore be a name under which a loaded library has
  // registered a behaviour, such as "WalkToGoal".
  Daz_Behaviour* Behaviour(const char* registered) {
    auto* b = Create<Daz_Behaviour>("Behaviour");
    auto* text = Create<Daz_StringChannel>("Text");
    text->SetString(registered);
    EXPECT_TRUE(b->SetChild(text, Daz_Behaviour::LINK_NAME, 0));
    return b;
  }
};

TEST(CohortStore, TypeLinksAndDependencies) {
  Host host;
  ChannelType* type = host.plugins.FindByName("CohortStore")->Type();
  EXPECT_EQ(type->typeGuid, MakeGuid("042C6894-8B21-4723-AE83-B17DFEEB1413"));
  EXPECT_EQ(type->baseGuid, MakeGuid("87F4E1C8-A848-4EB9-B0F8-AD1B60A140AE"));
  EXPECT_EQ(type->type, 7);
  auto* store = host.Create<Daz_CohortStore>("CohortStore");
  ASSERT_NE(store, nullptr);
  EXPECT_STREQ(store->GetChannelName(), "CohortStore");
  // The rows follow the order of the Links enum, so row i describes link i; row 4, for example, is
  // LINK_MEMBER_CREATION.
  struct Row {
    const char* typeName;
    const char* linkName;
    int createIndex;
  } rows[] = {{"Behaviours", "active Behaviours", -1},          {"Behaviours", "passive Behaviours", -1},
              {"Member Properties", "Member Properties", -1},   {"Pool Properties", "Pool Properties", -1},
              {"On Member Creation", "On Member Creation", 4}, {"On Pool Creation", "On Pool Creation", 5}};
  for (int i = 0; i < 6; ++i) {
    const ChildCreation* link = store->GetChildCreateType(i);
    ASSERT_NE(link, nullptr) << i;
    EXPECT_STREQ(link->acceptedType.name, rows[i].typeName) << i;
    EXPECT_STREQ(link->linkName, rows[i].linkName) << i;
    EXPECT_EQ(link->createIndex, rows[i].createIndex) << i;
    EXPECT_EQ(link->acceptedType.typeGuid, HostTypes::AnyType) << i;
    EXPECT_EQ(link->acceptedType.baseGuid, HostTypes::AnyType) << i;
  }
  R3o_List list;
  store->DoDependencyInit(&list);
  // Comparing whole vectors checks the order of the entries as well, so reordering
  // DoDependencyInit fails here.
  EXPECT_EQ(list.libraryDependencies, (std::vector<std::string>{"Crowd.dll", "ConductSet.dll"}));
  EXPECT_EQ(list.typeDependencies,
            (std::vector<GUID>{Daz_CohortPick::TypeGuid(), ScalarAttr::TypeGuid(), TripletAttr::TypeGuid()}));
  EXPECT_EQ(Daz_CohortStore::MAX_CONSOLESIZE, 32768);
}

TEST(CohortStore, TheSelectionDataIsThePoolAndTheRootIsItsID) {
  Host host;
  auto* store = host.Create<Daz_CohortStore>("CohortStore");
  host.scene->Frame();  // OneTimeInitialize, then one update
  Crowd::CohortStore* pool = store->GetCohortStore();
  EXPECT_EQ(store->GetCohortPick(false), pool);
  // The property's data is the address of a CohortPick pointer, so one dereference gives the pool.
  // It is set in OneTimeInitialize, which is why a frame has to run first.
  EXPECT_EQ(*static_cast<Crowd::CohortPick**>(store->GetProperty()->GetData()), pool);
  EXPECT_EQ(store->GetPathToProperty().GetRootCohortStoreID(), pool->GetCohortStoreID());
  store->SetChannelName("Herd");
  // The new name reaches the pool only through Update, so a frame is needed between the rename and
  // the check.
  host.scene->Frame();
  EXPECT_STREQ(pool->GetName().GetText(), "Herd");
}

TEST(CohortStore, ConstructMakesPropertiesOfTheLinkedPropertyChannels) {
  Host host;
  auto* store = host.Create<Daz_CohortStore>("CohortStore");
  auto* label = host.Create<ProseAttr>("ProseAttr", "Label");
  label->SetString("walker");
  auto* heading = host.Create<TripletAttr>("TripletAttr", "Heading");
  auto* matrix = host.Create<Daz_MatrixChannel>("Matrix", "Pose");
  auto* speed = host.Create<ScalarAttr>("ScalarAttr", "Speed");
  speed->SetFloat(2.5f);
  ASSERT_TRUE(store->SetChild(label, Daz_CohortStore::LINK_MEMBER_PROPERTIES, 0));
  // A Matrix has no matching property type. Placed between two channels that do, it shows that
  // CreateProperties skips it and goes on to position 2.
  ASSERT_TRUE(store->SetChild(matrix, Daz_CohortStore::LINK_MEMBER_PROPERTIES, 1));
  ASSERT_TRUE(store->SetChild(heading, Daz_CohortStore::LINK_MEMBER_PROPERTIES, 2));
  ASSERT_TRUE(store->SetChild(speed, Daz_CohortStore::LINK_POOL_PROPERTIES, 0));
  Crowd::CohortStore* pool = store->GetCohortStore();

  // The construction event of another pool builds nothing here.
  Crowd::CohortStore other(Crowd::ContextManager::GetMainContext());
  // Processing this pool raises its own construction event, which the store's listener hears too.
  // HandleEvents must reject it, so the store's pool still has no properties.
  other.ProcessCohortStore();
  EXPECT_TRUE(pool->GetAllProperties().empty());

  // The message list is global, so it is emptied to make sure that the "Construction Finished"
  // found at the end was written by the construction below.
  Crowd::GlobalMessageManager::ClearMessages();
  host.scene->Frame();
  // Label and Heading as member properties plus Speed as a pool property make three; Pose is left
  // out.
  ASSERT_EQ(pool->GetAllProperties().size(), 3u);
  Util::RefCountPtr<Crowd::Property> text = pool->GetPropertyByName("Label");
  ASSERT_FALSE(text.IsNull());
  EXPECT_TRUE(text->IsMemberProperty());
  // The pool's property is a separate object that carries the channel property's identifier.
  EXPECT_EQ(text->GetPropertyID(), label->GetProperty()->GetPropertyID());
  EXPECT_FALSE(pool->GetPropertyByName("Heading").IsNull());
  EXPECT_TRUE(pool->GetPropertyByName("Pose").IsNull());
  Util::RefCountPtr<Crowd::Property> pooled = pool->GetPropertyByName("Speed");
  ASSERT_FALSE(pooled.IsNull());
  EXPECT_FALSE(pooled->IsMemberProperty());
  EXPECT_EQ(*static_cast<float*>(pooled->GetData()), 2.5f);
  EXPECT_EQ(label->GetOwnerPool(), pool);
  EXPECT_EQ(speed->GetPathToProperty().GetRootCohortStoreID(), pool->GetCohortStoreID());
  // A value channel on a pool property reads and writes the pool's value.
  float doubled = 5.0f;
  pooled->SetData(&doubled);
  EXPECT_EQ(speed->GetFloat(), 5.0f);
  speed->SetFloat(1.0f);
  EXPECT_EQ(*static_cast<float*>(pooled->GetData()), 1.0f);

  // Created after construction, so member 0 starts with the text the Label channel held when the
  // property was made from it.
  pool->CreateMember();
  EXPECT_STREQ(static_cast<Util::String*>(text->GetDataFromCohortPick(pool, 0))->GetText(), "walker");
  EXPECT_NE(std::strstr(store->GetConsoleText(), "Construction Finished"), nullptr);
}

TEST(CohortStore, OtherChannelsRunAsLiveBehavioursAndOnlyPositionZeroOfTheCreationLinksCounts) {
  Host host;
  auto* store = host.Create<Daz_CohortStore>("CohortStore");
  auto* active0 = host.Create<Daz_FloatChannel>("CallCountValue");
  auto* active1 = host.Create<Daz_FloatChannel>("CallCountValue");
  auto* passive = host.Create<Daz_FloatChannel>("CallCountValue");
  auto* onMember = host.Create<Daz_FloatChannel>("CallCountValue");
  auto* onPool = host.Create<Daz_FloatChannel>("CallCountValue");
  ASSERT_TRUE(store->SetChild(active0, Daz_CohortStore::LINK_ACTIVE, 0));
  ASSERT_TRUE(store->SetChild(active1, Daz_CohortStore::LINK_ACTIVE, 1));
  ASSERT_TRUE(store->SetChild(passive, Daz_CohortStore::LINK_PASSIVE, 0));
  ASSERT_TRUE(store->SetChild(onMember, Daz_CohortStore::LINK_MEMBER_CREATION, 0));
  ASSERT_TRUE(store->SetChild(onPool, Daz_CohortStore::LINK_POOL_CREATION, 0));
  // The creation links take one child each: position 0 is filled above and position 1 is refused.
  EXPECT_FALSE(store->SetChild(active0, Daz_CohortStore::LINK_MEMBER_CREATION, 1));
  EXPECT_FALSE(store->SetChild(active0, Daz_CohortStore::LINK_POOL_CREATION, 1));
  // With exactly one member, the member creation channel is expected to run once.
  store->GetCohortStore()->CreateMember();

  // Called directly, in order: the host would call the counters as roots too.
  store->OneTimeInitialize();
  // The first call both constructs the pool and runs the active behaviours, so three calls give
  // the active counters 3, not 2. The creation counters stay at 1 because construction happens
  // once.
  for (int i = 0; i < 3; ++i) store->CallChannel();
  EXPECT_EQ(active0->GetFloat(), 3.0f);
  EXPECT_EQ(active1->GetFloat(), 3.0f);
  EXPECT_EQ(passive->GetFloat(), 0.0f);  // passive behaviours run when triggered
  EXPECT_EQ(onMember->GetFloat(), 1.0f);
  EXPECT_EQ(onPool->GetFloat(), 1.0f);

  // The wrapper calls whatever channel is now at its position; nothing when it is empty.
  auto* swapped = host.Create<Daz_FloatChannel>("CallCountValue");
  // Construct does not run again after this swap. The wrapper made for position 1 looks up its
  // child on each call, so the next update leaves active1 at 3 and brings swapped to 1.
  ASSERT_TRUE(store->SetChild(swapped, Daz_CohortStore::LINK_ACTIVE, 1));
  store->CallChannel();
  EXPECT_EQ(active1->GetFloat(), 3.0f);
  EXPECT_EQ(swapped->GetFloat(), 1.0f);
  // Emptying position 0 does not move the child at position 1. The next update therefore leaves
  // active0 at the 4 it had reached and raises swapped to 2.
  ASSERT_TRUE(store->SetChild(nullptr, Daz_CohortStore::LINK_ACTIVE, 0));
  store->CallChannel();
  EXPECT_EQ(active0->GetFloat(), 4.0f);
  EXPECT_EQ(swapped->GetFloat(), 2.0f);
}

TEST(CohortStore, ALoadedIdentifierInUseIsDrawnAgainUntilItIsFree) {
  std::string file = channelstest::ScratchPath("pool.scene");
  Host first;
  auto* store = first.Create<Daz_CohortStore>("CohortStore", "Herd");
  // The first host stays alive to the end of the test, so its pool still holds this identifier in
  // the shared main context when the file is loaded.
  Util::ShortID stored = store->GetCohortStore()->GetCohortStoreID();
  std::string error;
  ASSERT_TRUE(first.scene->Save(file, error)) << error;

  // The library's generator is seeded on its first draw: with the clock set, this copy draws
  // the same sequence. A pool holding the first draw makes the load draw again.
  crt::SetTestTime(1700000000);
  MersenneTwister::Seed();
  // Declarators are evaluated from left to right, so firstDraw really is the first number of the
  // sequence.
  Util::ShortID firstDraw = MersenneTwister::Next(), secondDraw = MersenneTwister::Next();
  Crowd::CohortStore blocker(Crowd::ContextManager::GetMainContext());
  blocker.SetNewCohortStoreID(firstDraw);

  Host second;
  ASSERT_TRUE(second.scene->Load(file, error)) << error;
  crt::SetTestTime(-1);
  auto* loaded = dynamic_cast<Daz_CohortStore*>(second.scene->FindByName("Herd"));
  ASSERT_NE(loaded, nullptr);
  Crowd::CohortStore* pool = loaded->GetCohortStore();
  // The load goes through three candidates: the stored identifier belongs to the first host's
  // pool, firstDraw belongs to blocker, and secondDraw is free.
  EXPECT_EQ(pool->GetCohortStoreID(), secondDraw);
  EXPECT_EQ(loaded->GetPathToProperty().GetRootCohortStoreID(), secondDraw);
  // The earlier owner is still found under the stored identifier, so the load has not taken it
  // over.
  EXPECT_EQ(Crowd::ContextManager::GetMainContext().GetCohortStoreFromID(stored), store->GetCohortStore());
  EXPECT_STREQ(pool->GetName().GetText(), "Herd");
}

TEST(CohortStore, AFileWithoutThePoolBlockKeepsTheIdentifier) {
  std::string file = channelstest::ScratchPath("plain.scene");
  {
    Host host;
    // A plain Value channel writes no "MPSB" block, yet its name is saved in the common channel
    // data that a pool channel can also read.
    host.Create<Daz_FloatChannel>("Value", "Herd");
    std::string error;
    ASSERT_TRUE(host.scene->Save(file, error)) << error;
  }
  // The same channel data read by a pool channel: no block of its own.
  R3oFileLoader raw;
  std::string error;
  ASSERT_TRUE(raw.ReadFile(file, error)) << error;
  raw.SetCurrentChannel(0);
  Host host;
  auto* store = host.Create<Daz_CohortStore>("CohortStore");
  Util::ShortID id = store->GetCohortStore()->GetCohortStoreID();
  // Loading succeeds without the block: the name goes to the pool through Update, while pool and
  // path keep the identifier given at construction.
  ASSERT_TRUE(store->LoadChannel(raw, nullptr));
  EXPECT_STREQ(store->GetCohortStore()->GetName().GetText(), "Herd");
  EXPECT_EQ(store->GetCohortStore()->GetCohortStoreID(), id);
  EXPECT_EQ(store->GetPathToProperty().GetRootCohortStoreID(), id);
}

TEST(CohortStore, NoEventReachesADestroyedChannel) {
  Host host;
  auto* store = host.Create<Daz_CohortStore>("CohortStore");
  auto* label = host.Create<ProseAttr>("ProseAttr", "Label");
  ASSERT_TRUE(store->SetChild(label, Daz_CohortStore::LINK_MEMBER_PROPERTIES, 0));
  // Label stays in the scene; only the pool channel and its listener go.
  host.scene->DeleteChannel(store);
  Crowd::CohortStore other(Crowd::ContextManager::GetMainContext());
  other.ProcessCohortStore();  // raises a construction event to the listeners left
  EXPECT_TRUE(other.GetAllProperties().empty());
}

TEST(CohortStore, AWalkingRingSavedAndLoadedKeepsItsPoolAndPropertyPaths) {
  std::string file = channelstest::ScratchPath("ring.scene");
  Util::ShortID poolID = 0;
  std::string speedPath;
  {
    Host host;
    auto* store = host.Create<Daz_CohortStore>("CohortStore", "Ring");
    Daz_Behaviour* ring = host.Behaviour("RingFormation");
    Daz_Behaviour* walk = host.Behaviour("WalkToGoal");
    auto* speed = host.Create<ScalarAttr>("ScalarAttr", "Speed");
    speed->SetFloat(3.0f);
    ASSERT_TRUE(walk->SetChild(speed, Daz_Behaviour::LINK_PARAMETERS, 0));
    // The same Speed channel serves as a parameter of the walk and as a property of the pool, so
    // the walk's speed is tied to a pool value whose path must survive saving.
    ASSERT_TRUE(store->SetChild(speed, Daz_CohortStore::LINK_POOL_PROPERTIES, 0));
    ASSERT_TRUE(store->SetChild(ring, Daz_CohortStore::LINK_POOL_CREATION, 0));
    ASSERT_TRUE(store->SetChild(walk, Daz_CohortStore::LINK_ACTIVE, 0));
    Crowd::CohortStore* pool = store->GetCohortStore();
    // Enough frames for the members to arrive; one still walking would miss the tolerance of 0.001
    // below.
    for (int i = 0; i < 420; ++i) host.scene->Frame({store});
    // The test creates no members itself: all 24 come from the ring behaviour on the pool creation
    // link.
    ASSERT_EQ(pool->GetNumMembers(), 24);
    // Neither property has a channel in this test. They come with the behaviours, so both are
    // checked for null before use.
    Util::RefCountPtr<Crowd::Property> position = pool->GetPropertyByName("Position");
    Util::RefCountPtr<Crowd::Property> goal = pool->GetPropertyByName("Goal");
    ASSERT_FALSE(position.IsNull());
    ASSERT_FALSE(goal.IsNull());
    for (int m = 0; m < 24; ++m) {
      const float* p = static_cast<const float*>(position->GetDataFromCohortPick(pool, m));
      const float* g = static_cast<const float*>(goal->GetDataFromCohortPick(pool, m));
      // Only x and z are compared; the height at index 1 is left out.
      EXPECT_NEAR(p[0], g[0], 1e-3f) << m;
      EXPECT_NEAR(p[2], g[2], 1e-3f) << m;
    }
    poolID = pool->GetCohortStoreID();
    speedPath = speed->GetPathToProperty().GetPathName().GetText();
    // Without this check, two empty paths would compare equal after the load and prove nothing.
    EXPECT_FALSE(speedPath.empty());
    std::string error;
    // The first host ends with this scope, and its pool with it. The identifier is then free, so
    // the load below keeps it, unlike in the test where the owner is still alive.
    ASSERT_TRUE(host.scene->Save(file, error)) << error;
  }
  Host host;
  std::string error;
  ASSERT_TRUE(host.scene->Load(file, error)) << error;
  auto* store = dynamic_cast<Daz_CohortStore*>(host.scene->FindByName("Ring"));
  auto* speed = dynamic_cast<ScalarAttr*>(host.scene->FindByName("Speed"));
  ASSERT_NE(store, nullptr);
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(store->GetCohortStore()->GetCohortStoreID(), poolID);
  // Checked before any frame has run, so the root comes from the file and not from Construct
  // setting the owner again.
  EXPECT_EQ(speed->GetPathToProperty().GetRootCohortStoreID(), poolID);
  EXPECT_EQ(speed->GetPathToProperty().GetPathName().GetText(), speedPath);
  // Built again from the loaded links: the ring forms once more and walks.
  for (int i = 0; i < 2; ++i) host.scene->Frame({store});
  // Still 24 after two frames: the ring forms during construction and is not formed again by the
  // second update.
  EXPECT_EQ(store->GetCohortStore()->GetNumMembers(), 24);
}

}  // namespace
