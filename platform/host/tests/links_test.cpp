// Links: list links by position, single links, the type check, saved links attached after
// every channel has loaded, and channels that declare their links again while loading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "BuiltinChannels.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "TestFiles.h"
#include "plugins/HostTestRelink.h"

using channelstest::ScratchPath;
using hosttest::TestPlugin;

namespace {

// Builds a link declaration. In these tests a createIndex of -1 makes a list and 0 or 1 makes a
// single link. The copy stops one character short of the field, so a long name cannot run past its
// end, and strncpy fills up a shorter one with zeros.
ChildCreation LinkOf(const GUID& type, const char* name, int createIndex) {
  ChildCreation c;
  c.acceptedType.typeGuid = type;
  std::strncpy(c.linkName, name, sizeof(c.linkName) - 1);
  c.createIndex = createIndex;
  return c;
}

}  // namespace

TEST(Links, ListLinkHoldsChannelsByPosition) {
  R3oScene scene;
  R3o_Channel* parent = scene.CreateChannel(HostTypes::Value);
  R3o_Channel* a = scene.CreateChannel(HostTypes::Value);
  R3o_Channel* b = scene.CreateChannel(HostTypes::Text);
  R3o_Channel* c = scene.CreateChannel(HostTypes::Matrix);
  parent->SetChildCreateType(LinkOf(HostTypes::AnyType, "List", -1), 0);
  // A second list that never gets a child, so that an empty list can be told apart from a link
  // that was not declared.
  parent->SetChildCreateType(LinkOf(HostTypes::AnyType, "Empty", -1), 1);
  ASSERT_EQ(parent->GetChildCount(), 2);

  EXPECT_TRUE(parent->SetChild(a, 0, 0));
  EXPECT_TRUE(parent->SetChild(b, 0, 1));
  EXPECT_TRUE(parent->SetChild(c, 0, 2));
  EXPECT_EQ(parent->GetChildLinkPositionCount(0), 3);
  EXPECT_EQ(parent->GetChildFromLinkPosition(0, 0), a);
  EXPECT_EQ(parent->GetChildFromLinkPosition(0, 1), b);
  EXPECT_EQ(parent->GetChildFromLinkPosition(0, 2), c);
  // Positions just past the end and below zero answer null instead of failing.
  EXPECT_EQ(parent->GetChildFromLinkPosition(0, 3), nullptr);
  EXPECT_EQ(parent->GetChildFromLinkPosition(0, -1), nullptr);
  // GetChild on a list gives the channel at position 0.
  EXPECT_EQ(parent->GetChild(0), a);

  // Emptying the middle keeps the others where they are; emptying the end shortens the list.
  EXPECT_TRUE(parent->SetChild(nullptr, 0, 1));
  // The list is now a, empty, c. It still counts 3, because closing the gap would move c from
  // position 2 to 1.
  EXPECT_EQ(parent->GetChildLinkPositionCount(0), 3);
  EXPECT_EQ(parent->GetChildFromLinkPosition(0, 1), nullptr);
  EXPECT_EQ(parent->GetChildFromLinkPosition(0, 2), c);
  EXPECT_TRUE(parent->SetChild(nullptr, 0, 2));
  // Removing c also drops the empty position in front of it, since a list does not end in empty
  // positions. The count therefore goes from 3 to 1 and not to 2.
  EXPECT_EQ(parent->GetChildLinkPositionCount(0), 1);

  // The empty list.
  EXPECT_EQ(parent->GetChildLinkPositionCount(1), 0);
  EXPECT_EQ(parent->GetChild(1), nullptr);
  EXPECT_EQ(parent->GetChildFromLinkPosition(1, 0), nullptr);

  // Links that were never declared.
  EXPECT_FALSE(parent->SetChild(a, 2, 1));
  // The call above was refused because it asked for position 1. At position 0 an index without a
  // declaration does take a child, as the test on undeclared links shows, so the position matters
  // here.
  EXPECT_EQ(parent->GetChild(2), nullptr);
  EXPECT_EQ(parent->GetChild(-1), nullptr);
  EXPECT_EQ(parent->GetChildInfo(2), nullptr);
  // The count for an unknown link is 0, so a loop over its positions simply does nothing.
  EXPECT_EQ(parent->GetChildLinkPositionCount(7), 0);
}

TEST(Links, SingleLinkHasOnePosition) {
  R3oScene scene;
  R3o_Channel* parent = scene.CreateChannel(HostTypes::Value);
  R3o_Channel* a = scene.CreateChannel(HostTypes::Value);
  parent->SetChildCreateType(LinkOf(HostTypes::Value, "One", 0), 0);
  // An empty single link counts 0 positions and a filled one counts 1, so the count tells whether
  // there is a child.
  EXPECT_EQ(parent->GetChildLinkPositionCount(0), 0);
  // Tried while the link is still empty, which shows that position 1 is refused for being out of
  // range and not because the link is taken.
  EXPECT_FALSE(parent->SetChild(a, 0, 1));
  EXPECT_TRUE(parent->SetChild(a, 0, 0));
  EXPECT_EQ(parent->GetChildLinkPositionCount(0), 1);
  EXPECT_EQ(parent->GetChild(0), a);
  EXPECT_STREQ(parent->GetChildCreateType(0)->linkName, "One");

  // Dropping the links and declaring again empties them.
  parent->SetChildCreationCount(0);
  EXPECT_EQ(parent->GetChildCount(), 0);
  parent->SetChildCreateType(LinkOf(HostTypes::Value, "One", 0), 0);
  // Declaring the same link again brings back the declaration but not the child. Keeping children
  // takes existingInfo, which a later test covers.
  EXPECT_EQ(parent->GetChild(0), nullptr);
}

TEST(Links, TypeCheckUsesTheChildsTypeAndBaseGuid) {
  // Declared before the scene so that it is destroyed after it: the scene may hold channels whose
  // code comes from a loaded plugin.
  PluginRegistry plugins;
  std::string error;
  ASSERT_TRUE(plugins.Load(TestPlugin("HostTestGood"), error)) << error;
  R3oScene scene(&plugins);
  R3o_Channel* parent = scene.CreateChannel(HostTypes::Value);
  R3o_Channel* value = scene.CreateChannel(HostTypes::Value);
  R3o_Channel* text = scene.CreateChannel(HostTypes::Text);
  R3o_Channel* derived = scene.CreateChannel("Host Test Doubler", &error);  // base: the value type
  R3o_Channel* matrix = scene.CreateChannel(HostTypes::Matrix);
  ASSERT_NE(derived, nullptr) << error;
  // One link for the base type, one for any type and one for the derived type, so that the check
  // can be tried in both directions.
  parent->SetChildCreateType(LinkOf(HostTypes::Value, "Value", 0), 0);
  parent->SetChildCreateType(LinkOf(HostTypes::AnyType, "Any", -1), 1);
  parent->SetChildCreateType(LinkOf(derived->GetChannelType()->typeGuid, "Doubler", 0), 2);

  EXPECT_TRUE(parent->AcceptsChild(0, value));
  // The doubler's own type is not the value type, but its base type is, and that is enough.
  EXPECT_TRUE(parent->AcceptsChild(0, derived));
  EXPECT_FALSE(parent->AcceptsChild(0, text));
  EXPECT_FALSE(parent->AcceptsChild(0, matrix));
  for (R3o_Channel* c : {value, text, derived, matrix}) EXPECT_TRUE(parent->AcceptsChild(1, c));
  EXPECT_TRUE(parent->AcceptsChild(2, derived));
  // The reverse does not hold: a plain value channel is not accepted where the derived type is
  // asked for.
  EXPECT_FALSE(parent->AcceptsChild(2, value));
  // Index 3 was never declared and holds nothing, so it accepts no channel. This differs from an
  // undeclared index that has been given a child.
  EXPECT_FALSE(parent->AcceptsChild(3, value));
  EXPECT_FALSE(parent->AcceptsChild(0, nullptr));
}

TEST(Links, ListLinksSurviveSaveAndLoadWithEmptyPositions) {
  std::string path = ScratchPath("list.r3o");
  {
    R3oScene scene;
    R3o_Channel* parent = scene.CreateChannel(HostTypes::Value);
    parent->SetChannelName("parent");
    parent->SetChildCreateType(LinkOf(HostTypes::AnyType, "List", -1), 0);
    parent->SetChildCreateType(LinkOf(HostTypes::AnyType, "Empty", -1), 1);
    parent->SetChildCreateType(LinkOf(HostTypes::Value, "One", 0), 2);
    const char* names[] = {"c0", "c1", "c2", "c3"};
    for (int i = 0; i < 4; ++i) {
      R3o_Channel* c = scene.CreateChannel(HostTypes::Value);
      c->SetChannelName(names[i]);
      // Leaves position 1 out, so setting c2 at position 2 makes the list grow over a gap. The
      // list ends up as c0, empty, c2, c3, and c1 goes to the single link instead.
      if (i != 1) parent->SetChild(c, 0, i);
    }
    parent->SetChild(scene.FindByName("c1"), 2, 0);
    std::string error;
    ASSERT_TRUE(scene.Save(path, error)) << error;
  }
  R3oScene scene;
  std::string error;
  ASSERT_TRUE(scene.Load(path, error)) << error;
  R3o_Channel* parent = scene.FindByName("parent");
  ASSERT_NE(parent, nullptr);
  ASSERT_EQ(parent->GetChildCount(), 3);
  // Four positions for three channels: the gap is part of what is saved. If it were dropped, c2
  // and c3 would come back one position too early.
  ASSERT_EQ(parent->GetChildLinkPositionCount(0), 4);
  // Expected channels are looked up by name, because the pointers from the first scene are no
  // longer valid after its block has ended.
  EXPECT_EQ(parent->GetChildFromLinkPosition(0, 0), scene.FindByName("c0"));
  EXPECT_EQ(parent->GetChildFromLinkPosition(0, 1), nullptr);
  EXPECT_EQ(parent->GetChildFromLinkPosition(0, 2), scene.FindByName("c2"));
  EXPECT_EQ(parent->GetChildFromLinkPosition(0, 3), scene.FindByName("c3"));
  // The empty list also comes back as a link. Otherwise the single link after it would move from
  // index 2 to 1.
  EXPECT_EQ(parent->GetChildLinkPositionCount(1), 0);
  EXPECT_EQ(parent->GetChild(2), scene.FindByName("c1"));
}

// A child at an index the channel never declared: one of any type, counted with the links,
// saved and loaded with them, gone again when emptied or when the index is declared.
TEST(Links, UndeclaredLinkHoldsOneChildOfAnyTypeThroughSaveAndLoad) {
  std::string path = ScratchPath("undeclared.r3o");
  {
    R3oScene scene;
    R3o_Channel* parent = scene.CreateChannel(HostTypes::Value);
    R3o_Channel* text = scene.CreateChannel(HostTypes::Text);
    R3o_Channel* matrix = scene.CreateChannel(HostTypes::Matrix);
    parent->SetChannelName("parent");
    text->SetChannelName("text");
    parent->SetChildCreateType(LinkOf(HostTypes::Value, "One", 0), 0);
    parent->SetChildCreateType(LinkOf(HostTypes::Value, "Two", 0), 1);

    EXPECT_FALSE(parent->SetChild(text, 3, 1));  // one child only
    // The limit itself is already refused, so the highest usable index is one below it.
    EXPECT_FALSE(parent->SetChild(text, R3o_Channel::kUndeclaredLinkLimit, 0));
    // Emptying an index that holds nothing counts as success and creates nothing, so the count
    // remains at the two declared links.
    EXPECT_TRUE(parent->SetChild(nullptr, 5, 0));  // nothing to empty
    EXPECT_EQ(parent->GetChildCount(), 2);

    ASSERT_TRUE(parent->SetChild(matrix, 3, 0));
    // The count is the highest index in use plus one: a child at 3 makes it 4. Index 2 is counted
    // as well but has no child.
    EXPECT_EQ(parent->GetChildCount(), 4);
    EXPECT_EQ(parent->GetChild(2), nullptr);
    EXPECT_EQ(parent->GetChild(3), matrix);
    // Asked for a text while a matrix sits in the link: the first child does not fix the type for
    // later ones.
    EXPECT_TRUE(parent->AcceptsChild(3, text));
    // The link gets a declaration of its own, whose createIndex is the index at which the child
    // was set.
    EXPECT_EQ(parent->GetChildCreateType(3)->createIndex, 3);
    ASSERT_TRUE(parent->SetChild(text, 3, 0));  // replaces the matrix
    EXPECT_EQ(parent->GetChild(3), text);
    EXPECT_EQ(parent->GetChildLinkPositionCount(3), 1);
    // The scene no longer calls it by itself.
    auto roots = scene.Roots();
    EXPECT_EQ(std::count(roots.begin(), roots.end(), text), 0);
    std::string error;
    // Saved while the text is still at index 3. The changes below affect this scene only, not the
    // file loaded later.
    ASSERT_TRUE(scene.Save(path, error)) << error;

    ASSERT_TRUE(parent->SetChild(nullptr, 3, 0));
    // Emptying it removes the link and with it the unused index 2, so the count falls from 4 back
    // to 2.
    EXPECT_EQ(parent->GetChildCount(), 2);
    ASSERT_TRUE(parent->SetChild(text, 3, 0));
    parent->SetChildCreateType(LinkOf(HostTypes::Value, "Three", 0), 3);
    // A declaration takes over the index and starts empty. Keeping the text would put it under a
    // link that accepts only values, as the next check shows.
    EXPECT_EQ(parent->GetChild(3), nullptr);
    EXPECT_FALSE(parent->AcceptsChild(3, text));
  }
  R3oScene scene;
  std::string error;
  ASSERT_TRUE(scene.Load(path, error)) << error;
  R3o_Channel* parent = scene.FindByName("parent");
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->GetChildCount(), 4);
  EXPECT_EQ(parent->GetChild(3), scene.FindByName("text"));
  EXPECT_EQ(parent->GetChildLinkPositionCount(3), 1);
  // The link is still an undeclared one after loading, so it holds one child only and position 1
  // is refused as before.
  EXPECT_FALSE(parent->SetChild(scene.FindByName("text"), 3, 1));
}

TEST(Links, DeletingAChildEmptiesEveryLinkToIt) {
  R3oScene scene;
  R3o_Channel* parent = scene.CreateChannel(HostTypes::Value);
  R3o_Channel* child = scene.CreateChannel(HostTypes::Value);
  parent->SetChildCreateType(LinkOf(HostTypes::AnyType, "List", -1), 0);
  parent->SetChild(child, 0, 0);
  // The information is fetched before the child is deleted and used afterwards, to check that
  // deletion also reaches a pointer to it held elsewhere.
  ChildInfo* info = parent->GetChildInfo(0);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->slots.size(), 1u);
  scene.DeleteChannel(child);
  EXPECT_EQ(parent->GetChildFromLinkPosition(0, 0), nullptr);
  // The slot itself stays in place; only its channel is cleared. Code going through the slots must
  // therefore expect null entries.
  EXPECT_EQ(info->slots[0].channel, nullptr);
  // A declaration with the information now keeps nothing that was deleted.
  ChildCreation again = LinkOf(HostTypes::AnyType, "List", -1);
  // Hands over slots whose only channel was deleted. The new link must come out empty instead of
  // pointing at the old channel.
  again.existingInfo = info;
  parent->SetChildCreateType(again, 0);
  EXPECT_EQ(parent->GetChild(0), nullptr);
}

TEST(Links, ExistingLinkInformationKeepsChildrenWhenDeclaredAgain) {
  R3oScene scene;
  R3o_Channel* parent = scene.CreateChannel(HostTypes::Value);
  R3o_Channel* a = scene.CreateChannel(HostTypes::Value);
  R3o_Channel* b = scene.CreateChannel(HostTypes::Value);
  parent->SetChildCreateType(LinkOf(HostTypes::AnyType, "List", -1), 0);
  // The createIndex of 1 makes this a single link, just as 0 does.
  parent->SetChildCreateType(LinkOf(HostTypes::Value, "One", 1), 1);
  parent->SetChild(a, 0, 0);
  parent->SetChild(b, 0, 1);
  parent->SetChild(a, 1, 0);

  // Both pointers are taken before the links are dropped and used after it, so the information has
  // to outlive SetChildCreationCount(0). The test depends on this.
  ChildInfo* list = parent->GetChildInfo(0);
  ChildInfo* one = parent->GetChildInfo(1);
  parent->SetChildCreationCount(0);
  ChildCreation l = LinkOf(HostTypes::AnyType, "List", -1);
  l.existingInfo = list;
  l.hasExistingInfo = 1;
  ChildCreation o = LinkOf(HostTypes::Value, "One", 1);
  o.existingInfo = one;
  o.hasExistingInfo = 1;
  parent->SetChildCreateType(l, 0);
  parent->SetChildCreateType(o, 1);
  // Without the handed-over information both links would be empty here. Instead the list has a and
  // b at their old positions, and the single link has a again.
  EXPECT_EQ(parent->GetChildLinkPositionCount(0), 2);
  EXPECT_EQ(parent->GetChildFromLinkPosition(0, 1), b);
  EXPECT_EQ(parent->GetChild(1), a);

  // A list handed to a single link keeps its first channel only.
  ChildCreation single = LinkOf(HostTypes::Value, "Single", 0);
  // Only the pointer is set this time and hasExistingInfo is left alone; the children are carried
  // over all the same.
  single.existingInfo = list;
  parent->SetChildCreateType(single, 0);
  // The list held a and b. A single link has one position, so a stays and b is dropped.
  EXPECT_EQ(parent->GetChildLinkPositionCount(0), 1);
  EXPECT_EQ(parent->GetChild(0), a);
}

// The parameter says whether the channel passes its existing link information when it declares its
// links again. Both ways must end with the same children.
class RelinkTest : public ::testing::TestWithParam<bool> {};

// The channel re-declaring its links is stored first, so every child it names comes later
// in the file; with or without the existing-link information, it keeps them.
TEST_P(RelinkTest, ChannelDeclaringItsLinksWhileLoadingKeepsItsChildren) {
  const bool useInfo = GetParam();
  PluginRegistry plugins;
  std::string error;
  ASSERT_TRUE(plugins.Load(TestPlugin("HostTestRelink"), error)) << error;
  std::string path = ScratchPath("relink.r3o");
  {
    R3oScene scene(&plugins);
    auto* relink = static_cast<Daz_HostTestRelink*>(scene.CreateChannel("Host Test Relink", &error));
    ASSERT_NE(relink, nullptr) << error;
    // Set before saving because the choice travels in the file: after loading, UsesExistingInfo
    // has to give it back.
    relink->SetUseExistingInfo(useInfo);
    relink->SetChannelName("relink");
    // Five children over three links: one in the first, three in the second and one in the third.
    // A mix-up between links or between positions would show.
    const char* names[] = {"first", "m0", "m1", "m2", "third"};
    for (const char* n : names) scene.CreateChannel(HostTypes::Value)->SetChannelName(n);
    relink->SetChild(scene.FindByName("first"), 0, 0);
    relink->SetChild(scene.FindByName("m0"), 1, 0);
    relink->SetChild(scene.FindByName("m1"), 1, 1);
    relink->SetChild(scene.FindByName("m2"), 1, 2);
    relink->SetChild(scene.FindByName("third"), 2, 0);
    ASSERT_TRUE(scene.Save(path, error)) << error;
  }
  // The first round loads the file written above. The second loads what the first saved, which
  // shows that a scene read from a file can be written again without losing links.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    R3oScene scene(&plugins);
    ASSERT_TRUE(scene.Load(path, error)) << error;
    auto* relink = static_cast<Daz_HostTestRelink*>(scene.FindByName("relink"));
    ASSERT_NE(relink, nullptr);
    EXPECT_EQ(relink->UsesExistingInfo(), useInfo);
    ASSERT_EQ(relink->GetChildCount(), 3);
    EXPECT_STREQ(relink->GetChildCreateType(1)->linkName, "Many");
    EXPECT_EQ(relink->GetChild(0), scene.FindByName("first"));
    // Checked with ASSERT before the positions are compared one by one: with a wrong count those
    // comparisons would say little.
    ASSERT_EQ(relink->GetChildLinkPositionCount(1), 3);
    EXPECT_EQ(relink->GetChildFromLinkPosition(1, 0), scene.FindByName("m0"));
    EXPECT_EQ(relink->GetChildFromLinkPosition(1, 1), scene.FindByName("m1"));
    EXPECT_EQ(relink->GetChildFromLinkPosition(1, 2), scene.FindByName("m2"));
    EXPECT_EQ(relink->GetChild(2), scene.FindByName("third"));
    // The information taken while loading names the loaded channels, not file positions.
    if (useInfo) {
      ChildInfo* info = relink->GetChildInfo(1);
      ASSERT_EQ(info->slots.size(), 3u);
      for (const LinkSlot& slot : info->slots) {
        EXPECT_NE(slot.channel, nullptr);
        // A pendingId of -1 means that no file id is waiting in the slot any more. Together with
        // the channel being set, it shows that the saved id was turned into a real pointer.
        EXPECT_EQ(slot.pendingId, -1);
      }
    }
    ASSERT_TRUE(scene.Save(path, error)) << error;  // the second round loads this save
  }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutInfo, RelinkTest, ::testing::Values(true, false));

TEST(Links, SavingALinkToAChannelOutsideTheSceneFails) {
  R3oScene scene;
  R3o_Channel* parent = scene.CreateChannel(HostTypes::Value);
  // Lives on the stack and is never adopted by the scene. Setting it as a child works; saving is
  // what fails, since the file would have no channel for the link to name.
  Daz_FloatChannel outside;
  parent->SetChildCreateType(LinkOf(HostTypes::Value, "One", 0), 0);
  parent->SetChild(&outside, 0, 0);
  std::string error;
  EXPECT_FALSE(scene.Save(ScratchPath("outside.r3o"), error));
  EXPECT_NE(error.find("not saved with the scene"), std::string::npos) << error;
  // The channel was declared after the scene and is destroyed before it, so the link is emptied
  // while both still exist.
  parent->SetChild(nullptr, 0, 0);
}

TEST(Links, LinkToAChannelMissingFromTheFileFailsTheLoad) {
  std::string path = ScratchPath("dangling.r3o");
  {
    R3oScene scene;
    R3o_Channel* parent = scene.CreateChannel(HostTypes::Value);
    R3o_Channel* child = scene.CreateChannel(HostTypes::Value);
    parent->SetChildCreateType(LinkOf(HostTypes::Value, "One", 0), 0);
    parent->SetChild(child, 0, 0);
    std::string error;
    ASSERT_TRUE(scene.Save(path, error)) << error;
  }
  // The parent's one link position names channel 1; make it name channel 5.
  std::vector<uint8_t> bytes = hosttest::ReadBytes(path);
  // Three numbers of four bytes each, lowest byte first. The child was created second, after the
  // parent with id 0, so its id is 1.
  std::vector<uint8_t> id1 = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // 1 link, 1 position, id 1
  auto at = std::search(bytes.begin(), bytes.end(), id1.begin(), id1.end());
  // Stops here if the pattern is missing, because the next step writes through the iterator.
  ASSERT_NE(at, bytes.end());
  // Byte 8 is the lowest byte of the third number, so the id changes from 1 to 5 and the two
  // counts stay as they were. The file holds only channels 0 and 1, so the link has nothing to
  // attach to.
  at[8] = 5;
  hosttest::WriteBytes(path, bytes);
  R3oScene scene;
  std::string error;
  EXPECT_FALSE(scene.Load(path, error));
  EXPECT_NE(error.find("not in the file"), std::string::npos) << error;
  // Links are attached after the channels have been loaded, so both channels had been read when
  // the failure came. They must be gone again.
  EXPECT_TRUE(scene.Channels().empty());
}
