// The item store command through the stand-in host.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Daz_StockHeapChannel.h"
#include "Daz_StockHeapOrder.h"
#include "PluginLoader.h"
#include "ScratchFolder.h"
#include "Scene.h"

namespace {

using Command = Daz_StockHeapOrder::Command;

// Gives each test a scene with one store in it. The helpers create their channels in that scene,
// so the tests hold plain pointers and delete nothing.
class OrderScene : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"StockHeap", "StockHeapOrder"}) {
      std::string error;
      // A failed load ends SetUp with scene still null; gtest then skips the test body but still
      // runs TearDown, where resetting a null pointer does nothing.
      ASSERT_TRUE(plugins.Load(DefaultPluginFolder() + "/" + name + ".so", error)) << error;
    }
    scene = std::make_unique<R3oScene>(&plugins);
    store = static_cast<Daz_StockHeapChannel*>(scene->CreateChannel(Daz_StockHeapChannel::TypeGuid()));
  }
  // The scene was built with a pointer to plugins, so it goes while the registry is still there.
  void TearDown() override { scene.reset(); }

  Daz_FloatChannel* Value(float v) {
    auto* f = static_cast<Daz_FloatChannel*>(scene->CreateChannel(HostTypes::Value));
    f->SetFloat(v);
    return f;
  }
  Daz_VectorChannel* Vector(float x, float y, float z) {
    auto* c = static_cast<Daz_VectorChannel*>(scene->CreateChannel(HostTypes::ValueVector));
    c->SetVector(D3DXVECTOR3(x, y, z));
    return c;
  }
  // Links the store as child 0 and puts the list at positions 0, 1, 2 and so on of child 1, in the
  // order given. The command goes through SetDataSelection and is clamped there.
  Daz_StockHeapOrder* Order(int command, const std::vector<R3o_Channel*>& list) {
    auto* o = static_cast<Daz_StockHeapOrder*>(scene->CreateChannel(Daz_StockHeapOrder::TypeGuid()));
    o->SetDataSelection(command);
    o->SetChild(store, 0);
    for (size_t i = 0; i < list.size(); ++i) o->SetChild(list[i], 1, static_cast<int>(i));
    return o;
  }
  void Place(float index, float x, float y, float z) { Order(Command::SetPosition, {Value(index), Vector(x, y, z)})->CallChannel(); }

  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
  Daz_StockHeapChannel* store = nullptr;
};

// These values repeat the links set in the order's constructor, so a change there has to be made
// here too.
TEST_F(OrderScene, LinksAsDeclared) {
  Daz_StockHeapOrder* o = Order(0, {});
  ASSERT_EQ(o->GetChildCount(), 2);
  EXPECT_STREQ(o->GetChildCreateType(0)->linkName, "StockHeap");
  EXPECT_EQ(o->GetChildCreateType(0)->createIndex, 0);
  EXPECT_EQ(o->GetChildCreateType(0)->argument, 2);
  EXPECT_STREQ(o->GetChildCreateType(1)->linkName, "command specific");
  EXPECT_STREQ(o->GetChildCreateType(1)->acceptedType.name, "command specific");
  EXPECT_EQ(o->GetChildCreateType(1)->acceptedType.typeGuid, HostTypes::AnyType);
  EXPECT_EQ(o->GetChildCreateType(1)->createIndex, -1);
}

TEST_F(OrderScene, IndicesAreTruncatedAndNegativesIgnored) {
  // 3.9 truncates to slot 3 and -0.5 to slot 0, while -1 stays negative and places nothing. The
  // store's value of 4 is one past the highest slot, not the number of items placed.
  Place(3.9f, 1, 0, 0);
  Place(-0.5f, 2, 0, 0);
  Place(-1, 3, 0, 0);
  EXPECT_EQ(store->GetFloat(), 4.0f);
  ASSERT_NE(store->Slot(3), nullptr);
  ASSERT_NE(store->Slot(0), nullptr);
  EXPECT_EQ(store->Slot(0)->position, D3DXVECTOR3(2, 0, 0));
  // 3.2 truncates to 3 as well, so this removes the item that 3.9 placed.
  Order(Command::Remove, {Value(3.2f)})->CallChannel();
  EXPECT_EQ(store->Slot(3), nullptr);
}

TEST_F(OrderScene, QueryThenReadTheResult) {
  // Items 0 and 1 share a point and item 2 lies 40 away from it, so radius 0 finds two items and
  // radius 45 finds all three.
  Place(0, 10, 0, 0);
  Place(1, 10, 0, 0);
  Place(2, 50, 0, 0);
  // -7 can be neither a count nor the -1 of a read past the end, so a channel that was left
  // unwritten shows.
  Daz_FloatChannel* count = Value(-7);
  Daz_FloatChannel* radius = Value(0);
  Daz_StockHeapOrder* query = Order(Command::Query, {Vector(10, 0, 0), radius, count});
  query->CallChannel();
  EXPECT_EQ(count->GetFloat(), 2.0f);  // both at the very same point
  radius->SetFloat(45);
  query->CallChannel();  // twice in one pass: the second replaces the first
  EXPECT_EQ(count->GetFloat(), 3.0f);
  // Position 2 is the last of the three results and holds item 2; position 3 is one too far and
  // gives -1.
  Daz_FloatChannel* at = Value(2);
  Daz_FloatChannel* item = Value(-7);
  Daz_StockHeapOrder* read = Order(Command::ReadResult, {at, item});
  read->CallChannel();
  EXPECT_EQ(item->GetFloat(), 2.0f);
  at->SetFloat(3);  // the count
  read->CallChannel();
  EXPECT_EQ(item->GetFloat(), -1.0f);
  EXPECT_EQ(query->GetFloat(), 0.0f);  // its own value is not changed
}

TEST_F(OrderScene, WrongKindsAndEmptyPositionsSkipSilently) {
  Daz_FloatChannel* count = Value(-7);
  // A value where the centre goes, an empty position, a missing store, a store of another type.
  Order(Command::Query, {Value(0), Value(1), count})->CallChannel();
  // Fills positions 0 and 2 only. The centre and the count are fine, so it is the empty radius
  // position alone that must stop the query.
  Daz_StockHeapOrder* gap = Order(Command::Query, {Vector(0, 0, 0)});
  gap->SetChild(count, 1, 2);
  gap->CallChannel();
  EXPECT_EQ(count->GetFloat(), -7.0f);
  Daz_StockHeapOrder* unlinked = Order(Command::SetPosition, {Value(0), Vector(1, 1, 1)});
  // Order has linked the store already, so it is unlinked again here.
  unlinked->SetChild(nullptr, 0);
  unlinked->CallChannel();
  Daz_StockHeapOrder* other = Order(Command::SetPosition, {Value(0), Vector(1, 1, 1)});
  // This channel has a type, but not the store's, so CallChannel must return before it casts.
  other->SetChild(Value(5), 0);
  other->CallChannel();
  EXPECT_EQ(store->GetFloat(), 0.0f);
}

TEST_F(OrderScene, DataSelectionClampedWhenSetAndTakenAsSavedWhenLoaded) {
  Daz_StockHeapOrder* o = Order(0, {});
  // Each pair is the value set and the value expected back. Values above 3 become 2, the query,
  // and not the nearest command, 3.
  const std::pair<int, int> selections[] = {{7, 2}, {-3, 0}, {3, 3}, {4, 2}, {1, 1}};
  for (const auto& s : selections) {
    o->SetDataSelection(s.first);
    EXPECT_EQ(o->GetDataSelection(), s.second) << s.first;
  }
  o->SetDataSelection(3);
  const std::string path = channelstest::ScratchPath("order.r3o");
  std::string error;
  ASSERT_TRUE(scene->Save(path, error)) << error;
  ASSERT_TRUE(scene->Load(path, error)) << error;
  Daz_StockHeapOrder* loaded = nullptr;
  // The order and the store are looked up by type in the loaded scene instead of through the
  // pointers taken before the load.
  for (R3o_Channel* c : scene->Channels())
    if (c->GetChannelType()->typeGuid == Daz_StockHeapOrder::TypeGuid()) loaded = static_cast<Daz_StockHeapOrder*>(c);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetDataSelection(), 3);
  // The bytes are read lowest first, giving 9. Loading does not go through SetDataSelection, which
  // would have made it 2.
  ASSERT_TRUE(scene->Reconfigure(loaded, {{"CIVS", {9, 0, 0, 0}}}, error)) << error;
  EXPECT_EQ(loaded->GetDataSelection(), 9);
  // Selection 9 does nothing.
  for (R3o_Channel* c : scene->Channels())
    if (c->GetChannelType()->typeGuid == Daz_StockHeapChannel::TypeGuid()) store = static_cast<Daz_StockHeapChannel*>(c);
  // An index and a vector are just what SetPosition takes, so a store value still at 0 shows that
  // selection 9 did not fall back to that command.
  loaded->SetChild(store, 0);
  loaded->SetChild(Value(0), 1, 0);
  loaded->SetChild(Vector(1, 1, 1), 1, 1);
  loaded->CallChannel();
  EXPECT_EQ(store->GetFloat(), 0.0f);
}

}  // namespace
