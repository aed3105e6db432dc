// The toolkit's channel through the stand-in host: its type record, modes and links, what it
// declares it depends on, and the capsule creator crowd behaviours import.
#include <cstring>

#include "CrowdHelpers.h"
#include "ThrongKitFixture.h"

namespace {

// The channel's name depends on its mode: the plain type name before a mode is chosen, then the
// prefix followed by the mode name. The test therefore reads the name before and after the mode
// changes.
TEST_F(ThrongKitScene, RegistersItsTypeAndNamesItselfByMode) {
  PluginLibrary* library = plugins.Find(ThrongKitChan::TypeGuid());
  ASSERT_NE(library, nullptr);
  const ChannelType* type = library->Type();
  EXPECT_STREQ(type->name, "ThrongKit");
  EXPECT_EQ(type->typeGuid, MakeGuid("1DB4D4B8-0451-4065-A09B-A8A439DCAA07"));
  EXPECT_EQ(type->baseGuid, HostTypes::Value);
  EXPECT_EQ(type->type, 7);
  EXPECT_EQ(type->reserved, 0u);

  EXPECT_STREQ(kit->GetChannelName(), "ThrongKit");
  EXPECT_STREQ(kit->GetPrefix(), "ThrongAid");
  // The count leaves out entry 0, yet index 0 can still be read, which is why the loop below runs
  // to 4.
  ASSERT_EQ(kit->CCI_GetModes(), 3u);
  const char* modes[] = {"undef", "DebugRender", "GradientHeightField", "CollideableHeightField"};
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_STREQ(kit->GetModeName(i), modes[i]);
    EXPECT_STREQ(kit->GetModeDesc(i), modes[i]);
  }
  // CCI_SetMode gives 1 for a refused name and 0 for a change that took effect.
  EXPECT_EQ(kit->CCI_SetMode("undef"), 1);  // entry 0 is never chosen
  EXPECT_EQ(kit->CCI_SetMode("GradientHeightField"), 0);
  EXPECT_STREQ(kit->GetChannelName(), "ThrongAidGradientHeightField");
  EXPECT_EQ(kit->CCI_SetMode("DebugRender"), 0);
  EXPECT_STREQ(kit->GetChannelName(), "ThrongAidDebugRender");
}

// The link-free mode sits between the two field modes, so the count has to go 3, 0, 3: old links
// must disappear on a change and come back afterwards.
TEST_F(ThrongKitScene, FieldModesDeclareTextureAndCornersOthersNothing) {
  struct Row {
    const char* mode;
    int links;
  } rows[] = {{"GradientHeightField", 3}, {"DebugRender", 0}, {"CollideableHeightField", 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    ASSERT_EQ(kit->CCI_SetMode(row.mode), 0);
    ASSERT_EQ(kit->GetChildCount(), row.links);
    if (row.links == 0) continue;
    struct Link {
      const char* name;
      GUID type;
      const char* typeName;
    } links[] = {{"Texture", HostTypes::Texture, "Texture"},
                 {"Min Corner", HostTypes::ValueVector, "Value Vector"},
                 {"Max Corner", HostTypes::ValueVector, "Value Vector"}};
    // The create index has to equal the link's position, because the kit's link constants address
    // the children by that number.
    for (int i = 0; i < 3; ++i) {
      const ChildCreation* record = kit->GetChildCreateType(i);
      ASSERT_NE(record, nullptr);
      EXPECT_STREQ(record->linkName, links[i].name);
      EXPECT_EQ(record->acceptedType.typeGuid, links[i].type);
      EXPECT_STREQ(record->acceptedType.name, links[i].typeName);
      EXPECT_EQ(record->createIndex, i);
      EXPECT_EQ(record->flag2, 1);
    }
  }
  // A vector does not go on the texture link.
  ASSERT_EQ(kit->CCI_SetMode("GradientHeightField"), 0);
  EXPECT_FALSE(kit->AcceptsChild(ThrongKitChan::TextureLink, Vector(0, 0, 0)));
}

TEST_F(ThrongKitScene, DependsOnTheCrowdEngineNotOnTheValueType) {
  R3o_List list;
  kit->DoDependencyInit(&list);
  // Whole lists are compared, so an extra library or type dependency fails the test as well as a
  // missing one.
  EXPECT_EQ(list.libraryDependencies, std::vector<std::string>{"Crowd.dll"});
  ASSERT_EQ(list.typeDependencies.size(), 1u);
  EXPECT_EQ(list.typeDependencies[0], MakeGuid("87F4E1C8-A848-4EB9-B0F8-AD1B60A140AE"));
}

// The size of 20 bytes covers five floats, and the block holds six so that a write past the end
// would show. Creation must zero the first two and leave 7, 8, 9 and 10 as they were.
TEST(ThingsCapsule, SetsSlopeAndInterceptOnlyAndDestroysNothing) {
  float block[6] = {5, 6, 7, 8, 9, 10};
  Crowd::InstanceCreationFunctor& creator = Things::Capsule2D;
  EXPECT_EQ(creator.GetInstanceSize(), 20);
  creator.CreateInstance(block, nullptr);
  const float afterCreate[6] = {0, 0, 7, 8, 9, 10};
  EXPECT_EQ(std::memcmp(block, afterCreate, sizeof(block)), 0);
  // A marker: if destruction wrote to the block, this value would be lost.
  block[0] = 1;
  creator.DestroyInstance(block, nullptr);
  EXPECT_EQ(block[0], 1.0f);
  creator.CreateInstance(nullptr, nullptr);  // no address: nothing
}

}  // namespace
