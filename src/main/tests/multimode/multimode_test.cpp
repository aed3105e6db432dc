// The multi-mode template compiled into the test itself: its tables here are the test's own.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "MultiModeChannel.h"
#include "Scene.h"
#include "ScratchFolder.h"

// Small channel classes, each with a mode table shaped to reach a particular case, are driven
// directly and through hand-written or saved channel files. A class's table is shared by its live
// channels: it is filled by the first BuildModesList or SetCurrentMode and emptied with the last
// channel. Setting a mode looks it up there, declares its links, renames the channel if automatic
// naming is on and calls ModeIsSet. Problems are mostly reported as debug messages, which the
// tests compare word for word, while a bad forced rebuild throws.
class Daz_FirstModeThree;
class Daz_UnopenedMode;
class Daz_ThreeModes;
class Daz_TextModes;
class Daz_ShapeModes;
class Daz_Unnamed;
class Daz_VectorModes;
CHANNEL_CLASS_NAME(Daz_FirstModeThree);
CHANNEL_CLASS_NAME(Daz_UnopenedMode);
CHANNEL_CLASS_NAME(Daz_ThreeModes);
CHANNEL_CLASS_NAME(Daz_TextModes);
CHANNEL_CLASS_NAME(Daz_ShapeModes);
CHANNEL_CLASS_NAME(Daz_Unnamed);
CHANNEL_CLASS_NAME(Daz_VectorModes);

namespace {

// The start of the messages from this class's template code. Both template arguments are part of
// the text, so a test of another class has to spell out its own.
const char* const kHead = "MultiModeChannel<class Daz_FloatChannel,class Daz_FirstModeThree>::";

}  // namespace

// Modes 3 and 7 only: the first added mode is not 0.
class Daz_FirstModeThree : public MultiModeChannel<Daz_FloatChannel, Daz_FirstModeThree> {
 public:
  // Shared by the whole test program and not reset between tests, so tests compare it with a value
  // they read first.
  static int builds;
  // Counts accepted mode changes on this one channel; a refused mode leaves it as it was.
  int modeSetCalls = 0;

  // No mode is set here, so a new channel reports mode ~0u and the table stays unbuilt until a
  // test asks for it.
  Daz_FirstModeThree() {
    SetChannelName("Three");
    SetNamePrefix("FMT_");
  }
  void InitializeModes() override {
    ++builds;
    InitMode(3);
    CreateValueLink("Speed", 1, false);
    // The true argument makes this a list link, which shows up as a createIndex of -1; the single
    // link before it gets 0.
    CreateGenericLink("Targets", 1, true);
    AddMode(3, "Three", "Third mode");
    InitMode(7);
    CreateStringLink("Label", 1, false);
    AddMode(7, "Seven", "Seventh mode");
  }
  void ModeIsSet() override { ++modeSetCalls; }
};
int Daz_FirstModeThree::builds = 0;

// Its first AddMode names a mode that InitMode never opened.
class Daz_UnopenedMode : public MultiModeChannel<Daz_FloatChannel, Daz_UnopenedMode> {
 public:
  void InitializeModes() override {
    // The first build accepts this call, but a forced rebuild over the filled table throws
    // std::out_of_range. It has to stay ahead of InitMode(1) for that test to hold.
    AddMode(4, "Four", "No links");
    InitMode(1);
    CreateValueLink("One", 1, false);
    AddMode(1, "One", "One link");
  }
};

class Daz_ThreeModes : public MultiModeChannel<Daz_FloatChannel, Daz_ThreeModes> {
 public:
  // No channel name is set, so the name stays null until automatic naming supplies one. The load
  // test relies on this.
  Daz_ThreeModes() { SetNamePrefix("TM_"); }
  void InitializeModes() override {
    for (unsigned m = 0; m < 3; ++m) {
      InitMode(m);
      // Mode m gets m + 1 links, so the child count alone shows which mode's links were declared:
      // mode 2 has L0, L1 and L2, a count of 3.
      for (unsigned l = 0; l <= m; ++l) CreateValueLink(("L" + std::to_string(l)).c_str(), 1, false);
      AddMode(m, "M" + std::to_string(m), "Mode " + std::to_string(m));
    }
  }
  unsigned LoadedMode() const { return _loadedMode; }
};

class Daz_TextModes : public MultiModeChannel<Daz_StringChannel, Daz_TextModes, ChannelGeneration::Later> {
 public:
  int okClicks = 0;
  Daz_TextModes() { SetNamePrefix("TXT_"); }
  void InitializeModes() override {
    InitMode(0);
    AddMode(0, "Plain", "Plain text");
    InitMode(1);
    CreateStringLink("Source", 1, false);
    AddMode(1, "Upper", "Upper case");
  }
  void OnClickedOK() override { ++okClicks; }
};

class Daz_ShapeModes : public MultiModeChannel<Daz_DX8_ObjectDataChannel, Daz_ShapeModes> {
 public:
  Daz_ShapeModes() { SetNamePrefix("SHP_"); }
  void InitializeModes() override {
    InitMode(0);
    CreateMatrixLink("Frame", 1, false);
    AddMode(0, "Box", "A box");
    // Mode numbers need not be consecutive; this class has no mode 1.
    InitMode(2);
    CreateGenericLink("Parts", 1, true);
    AddMode(2, "Compound", "Parts");
  }
};

class Daz_VectorModes : public MultiModeChannel<Daz_VectorChannel, Daz_VectorModes, ChannelGeneration::Later> {
 public:
  Daz_VectorModes() { SetNamePrefix("VEC_"); }
  void InitializeModes() override {
    InitMode(5);
    CreateVectorLink("Direction", 1, false);
    AddMode(5, "Aim", "Aims along a vector");
  }
};

class Daz_Unnamed : public MultiModeChannel<Daz_FloatChannel, Daz_Unnamed> {
 public:
  // Both names are empty, to trigger both name checks in AddMode.
  void InitializeModes() override { AddMode(9, "", ""); }
};

namespace {

// Returns the messages of output 1, the number the value probe also passes to ShowDebugMessage.
std::vector<std::string> Sink() { return globalEngine->GetDebugMessages(1); }

// Compares whole messages, so a changed prefix or class name fails the search as well.
bool SinkHas(const std::string& text) {
  for (const std::string& m : Sink())
    if (m == text) return true;
  return false;
}

class MultiModeTest : public ::testing::Test {
 protected:
  // The engine is shared by the tests, and messages left from an earlier one would upset the
  // checks that compare the full list.
  void SetUp() override { globalEngine->ClearDebugMessages(); }
};

TEST_F(MultiModeTest, FirstAddedModeThreeLeavesModeZeroWhichIsInvalid) {
  Daz_FirstModeThree ch;
  EXPECT_EQ(ch.GetCurrentMode(), ~0u);
  // Building the table moves the mode from ~0u to 0 without checking that mode 0 exists; here only
  // 3 and 7 do.
  ch.BuildModesList(false);
  EXPECT_EQ(ch.GetModeCount(), 2u);
  EXPECT_EQ(ch.GetCurrentMode(), 0u);
  EXPECT_FALSE(ch.IsModeValid(0));

  ch.SetCurrentMode(0);
  // The text starts directly with the group part: mode 0 has no description, so no mode name can
  // precede it.
  const std::string prefixed =
      std::string("CGR[].Channel[Three].") + kHead + "SetCurrentMode().InvalidMode[0]";
  // The current mode 0 has no entry, so the prefixed message reports that first.
  EXPECT_EQ(Sink(), (std::vector<std::string>{std::string(kHead) + "GetModeDescription().ModeNotRecognized.Mode[0]",
                                               prefixed}));
  EXPECT_EQ(ch.GetCurrentMode(), 0u);
  EXPECT_EQ(ch.GetChildCount(), 0);
  EXPECT_STREQ(ch.GetChannelName(), "Three");
  // A refused mode stops before links, name and ModeIsSet are touched.
  EXPECT_EQ(ch.modeSetCalls, 0);
}

TEST_F(MultiModeTest, SettingAModeDeclaresItsLinksAndNamesTheChannel) {
  Daz_FirstModeThree ch;
  ch.SetCurrentMode(3);
  EXPECT_EQ(ch.GetCurrentMode(), 3u);
  EXPECT_STREQ(ch.GetChannelName(), "FMT_Three");
  EXPECT_EQ(ch.modeSetCalls, 1);
  ASSERT_EQ(ch.GetChildCount(), 2);
  EXPECT_STREQ(ch.GetChildCreateType(0)->acceptedType.name, "Value");
  EXPECT_EQ(ch.GetChildCreateType(0)->acceptedType.typeGuid, HostTypes::Value);
  EXPECT_EQ(ch.GetChildCreateType(0)->createIndex, 0);
  EXPECT_EQ(ch.GetChildCreateType(1)->createIndex, -1);
  EXPECT_STREQ(ch.GetChildCreateType(1)->linkName, "Targets");
  EXPECT_STREQ(ch.GetChildLinkName(1), "Targets");
  // Mode 3 has links 0 and 1, so index 2 is out of range: the caller gets a placeholder text
  // instead of null, and a message is recorded.
  EXPECT_STREQ(ch.GetChildLinkName(2), "[none]");
  EXPECT_TRUE(SinkHas(std::string(kHead) + "GetChildLinkName().link < desc.Children.size()"));

  // A mode that is not in the table keeps the mode and its links.
  Daz_FloatChannel child;
  ASSERT_TRUE(ch.SetChild(&child, 0));
  // Drops the link name message from above, so the comparison below sees only what
  // SetCurrentMode(5) reports.
  globalEngine->ClearDebugMessages();
  ch.SetCurrentMode(5);
  EXPECT_EQ(Sink(), (std::vector<std::string>{std::string("FMT_Three.CGR[].Channel[FMT_Three].") + kHead +
                                               "SetCurrentMode().InvalidMode[5]"}));
  EXPECT_EQ(ch.GetCurrentMode(), 3u);
  EXPECT_EQ(ch.GetChild(0), &child);

  // The current mode again goes through every step: the links are declared anew.
  ch.SetCurrentMode(3);
  EXPECT_EQ(ch.modeSetCalls, 2);
  // Declaring the links anew drops the children, even when the mode is unchanged. A caller that
  // sets the same mode again has to link them again.
  EXPECT_EQ(ch.GetChild(0), nullptr);

  // With automatic naming off, the switch to mode 7 still replaces the links, but the name from
  // mode 3 stays.
  ch.SetUseAutoChannelName(false);
  ch.SetCurrentMode(7);
  EXPECT_STREQ(ch.GetChannelName(), "FMT_Three");
  EXPECT_STREQ(ch.GetChildLinkName(0), "Label");
}

TEST_F(MultiModeTest, PrefixedMessagesCarryModeGroupAndChannel) {
  Daz_FirstModeThree ch;
  ch.SetCurrentMode(7);
  EXPECT_EQ(ch.GetPrefixedMessage("Hello"), "FMT_Seven.CGR[].Channel[FMT_Seven].Hello");
  R3o_ChannelGroup deck("Deck", "deck.r3o");
  ch.SetChannelGroup(&deck);
  // The %s comes back unchanged: the message is copied as text, not used as a format.
  EXPECT_EQ(ch.GetPrefixedMessage(std::string("Hi %s")), "FMT_Seven.CGR[Deck].Channel[FMT_Seven].Hi %s");
  // Clearing the channel name changes only the Channel part. The leading FMT_Seven is made from
  // the name prefix and the mode, so it remains.
  ch.SetChannelName(nullptr);
  EXPECT_EQ(ch.GetPrefixedMessage(""), "FMT_Seven.CGR[Deck].Channel[null].");
  globalEngine->ClearDebugMessages();
  // A null message gives the same result as an empty one, but is also reported.
  EXPECT_EQ(ch.GetPrefixedMessage(static_cast<const char*>(nullptr)), "FMT_Seven.CGR[Deck].Channel[null].");
  EXPECT_TRUE(SinkHas(std::string(kHead) + "GetPrefixedMessage().message"));
}

TEST_F(MultiModeTest, AutomaticNameOfAnUnknownMode) {
  Daz_FirstModeThree ch;
  ch.BuildModesList(false);
  // The build left the channel in mode 0, which this table lacks, so the name is made from the
  // prefix and the mode number.
  ch.SetAutoChannelName();
  EXPECT_STREQ(ch.GetChannelName(), "FMT_UnknownMode[0]");
}

TEST_F(MultiModeTest, ModeOrderAndIndices) {
  Daz_FirstModeThree ch;
  ch.BuildModesList(false);
  // An index is the place in the order of adding, not the mode number: 3 was added first and 7
  // second. Since an unknown mode also yields 0, only IsModeValid tells the two apart.
  EXPECT_EQ(ch.GetIndexFromMode(3), 0u);
  EXPECT_EQ(ch.GetIndexFromMode(7), 1u);
  EXPECT_EQ(ch.GetIndexFromMode(9), 0u);  // the same as the first mode
  EXPECT_EQ(ch.GetModeFromIndex(1), 7u);
  EXPECT_EQ(ch.GetModeFromIndex(2), ~0u);
  EXPECT_TRUE(SinkHas(std::string(kHead) + "GetModeFromIndex().index<_modeOrder.size()"));

  ch.SetCurrentModeFromIndex(1);
  EXPECT_EQ(ch.GetCurrentMode(), 7u);
  // With two modes the valid indices are 0 and 1; index 2 is reported and the channel stays in
  // mode 7.
  ch.SetCurrentModeFromIndex(2);
  EXPECT_EQ(ch.GetCurrentMode(), 7u);
  EXPECT_TRUE(SinkHas(std::string(kHead) + "SetCurrentModeFromIndex().orderIndex < _modeOrder.size()"));

  // The names are appended, so existing entries survive, and they are the long names rather than
  // the short ones.
  std::vector<std::string> names = {"kept"};
  ch.GetModeNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "Third mode", "Seventh mode"}));
  const ModeDescription* seven = ch.GetModeDescription(7);
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(seven->shortName, "Seven");
  EXPECT_EQ(seven->index, 1u);
  ASSERT_EQ(seven->Children.size(), 1u);
  EXPECT_STREQ(seven->Children[0].linkName, "Label");
  EXPECT_EQ(ch.GetModeDescription(), "Mode:");
}

TEST_F(MultiModeTest, ForcedRebuildWithoutClearingRaises) {
  Daz_FirstModeThree ch;
  ch.BuildModesList(false);
  int builds = Daz_FirstModeThree::builds;
  try {
    // Forcing runs InitializeModes again over the filled table, so its first AddMode, for mode 3,
    // meets an existing entry and throws.
    ch.BuildModesList(true);
    FAIL() << "a repeated mode must raise";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), std::string(kHead) + "AddMode().ModeAlreadyExists.Mode[3]");
  }
  // The repeated mode is reported by the exception alone, with no debug message beside it.
  for (const std::string& m : Sink()) EXPECT_EQ(m.find("ModeAlreadyExists"), std::string::npos) << m;
  EXPECT_EQ(ch.GetModeCount(), 2u);

  // Clearing also takes the channel back to ~0u, after which a forced build succeeds and sets mode
  // 0 again.
  ch.ClearModes();
  EXPECT_EQ(ch.GetModeCount(), 0u);
  EXPECT_EQ(ch.GetCurrentMode(), ~0u);
  ch.BuildModesList(true);
  EXPECT_EQ(ch.GetModeCount(), 2u);
  // Two more runs: the one that threw, since the counter rises before AddMode, and the one after
  // ClearModes.
  EXPECT_EQ(Daz_FirstModeThree::builds, builds + 2);
  EXPECT_EQ(ch.GetCurrentMode(), 0u);
}

TEST_F(MultiModeTest, ForcedRebuildOfAModeNeverOpenedIsOutOfRange) {
  Daz_UnopenedMode ch;
  ch.BuildModesList(false);
  // The unopened mode 4 counts as a full entry after the first build.
  EXPECT_EQ(ch.GetModeCount(), 2u);
  try {
    ch.BuildModesList(true);
    FAIL() << "a mode that InitMode did not open must raise";
  } catch (const std::out_of_range& e) {
    // The text is compared in full, so an out_of_range with other wording fails the test.
    EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
  }
}

TEST_F(MultiModeTest, EmptyNamesAreReportedAndTheModeIsAdded) {
  Daz_Unnamed ch;
  ch.BuildModesList(false);
  const std::string head = "MultiModeChannel<class Daz_FloatChannel,class Daz_Unnamed>::AddMode().";
  EXPECT_TRUE(SinkHas(head + "shortName.size()>0"));
  EXPECT_TRUE(SinkHas(head + "name.size()>0"));
  // Empty names are only reported; nothing is thrown and mode 9 can be used.
  EXPECT_TRUE(ch.IsModeValid(9));
}

TEST_F(MultiModeTest, TheLastChannelOfAClassEmptiesTheTable) {
  int builds = Daz_FirstModeThree::builds;
  auto first = std::make_unique<Daz_FirstModeThree>();
  auto second = std::make_unique<Daz_FirstModeThree>();
  first->SetCurrentMode(3);
  second->SetCurrentMode(7);
  // The second channel finds the table already filled by the first, so two channels in different
  // modes cost one build.
  EXPECT_EQ(Daz_FirstModeThree::builds, builds + 1);  // one table for the class
  // Copying must count as creating a channel. Three are then alive, and after two resets one is
  // left to keep the table; without the count it would be emptied under the copy.
  auto copy = std::make_unique<Daz_FirstModeThree>(*second);
  EXPECT_EQ(copy->GetCurrentMode(), 7u);
  first.reset();
  second.reset();
  EXPECT_EQ(copy->GetModeCount(), 2u);  // the copy is a live channel of the class
  copy.reset();

  Daz_FirstModeThree next;
  // The table was emptied with the last copy, and creating a channel doesn't refill it; setting a
  // mode does, which makes the second build.
  EXPECT_EQ(next.GetModeCount(), 0u);
  next.SetCurrentMode(3);
  EXPECT_EQ(next.GetModeCount(), 2u);
  EXPECT_EQ(Daz_FirstModeThree::builds, builds + 2);
}

// A file holding one channel of the host's own data (no name, no links) and these blocks.
std::string WriteChannel(const std::string& name, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& blocks) {
  std::map<const R3o_Channel*, int32_t> ids;
  R3oFileSaver saver;
  saver.BeginChannel(HostTypes::Value, &ids);
  // This value in place of a name length means no name; the zero after it means no links.
  PutU32(saver.HostData(), 0xFFFFFFFFu);
  PutU32(saver.HostData(), 0);
  for (const auto& block : blocks) {
    // Each block is written as its tag, its size and then its bytes. An empty block ends after the
    // size.
    saver.SaveTag(block.first.c_str());
    saver.SaveBlockSize(static_cast<unsigned long>(block.second.size()));
    if (!block.second.empty()) saver.SaveDataToFile(block.second.data(), static_cast<unsigned long>(block.second.size()));
  }
  EXPECT_TRUE(saver.EndChannel());
  std::string path = channelstest::ScratchPath("multimode_" + name + ".r3o");
  std::string error;
  EXPECT_TRUE(saver.WriteFile(path, error)) << error;
  return path;
}

bool LoadInto(R3o_Channel& channel, const std::string& path) {
  R3oFileLoader loader;
  std::string error;
  if (!loader.ReadFile(path, error)) return false;
  // Selects the file's first channel, which must happen before LoadChannel reads from the loader.
  loader.SetCurrentChannel(0);
  return channel.LoadChannel(loader, nullptr);
}

TEST_F(MultiModeTest, ModeAndFlagBlocksOfEverySize) {
  typedef std::vector<uint8_t> Bytes;
  // A mode needs four bytes, low byte first: "longer" takes 1 from the first four and ignores the
  // rest, while the two bytes of "shorter" are too few and give mode 0. The flag is the first
  // byte, where any nonzero value such as 7 means on; an empty or absent block leaves the flag as
  // it was.
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, Bytes>> blocks;
    unsigned mode;
    bool flag;  // the channel starts with automatic naming off
  } cases[] = {
      {"none", {}, 0, false},
      {"mode2", {{"MODE", Bytes{2, 0, 0, 0}}, {"UACN", Bytes{1}}}, 2, true},
      {"longer", {{"MODE", Bytes{1, 0, 0, 0, 2, 2, 2, 2}}, {"UACN", Bytes{0, 1, 1}}}, 1, false},
      {"shorter", {{"MODE", Bytes{2, 0}}, {"UACN", Bytes{}}}, 0, false},
      {"empty", {{"MODE", Bytes{}}, {"UACN", Bytes{7}}}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Daz_ThreeModes ch;
    // Automatic naming is on by default, so it is turned off first; a flag that ends up on must
    // have come from the file.
    ch.SetUseAutoChannelName(false);
    ASSERT_TRUE(LoadInto(ch, WriteChannel(c.label, c.blocks)));
    EXPECT_EQ(ch.LoadedMode(), c.mode);
    EXPECT_EQ(ch.GetCurrentMode(), c.mode);
    EXPECT_EQ(ch.GetChildCount(), int(c.mode) + 1);
    EXPECT_EQ(ch.GetUseAutoChannelName(), c.flag);
    if (c.flag) {
      EXPECT_EQ(std::string(ch.GetChannelName()), "TM_M" + std::to_string(c.mode));
    } else {
      // The file holds no name and automatic naming is off, so nothing has named the channel.
      EXPECT_EQ(ch.GetChannelName(), nullptr);
    }
  }
}

TEST_F(MultiModeTest, SetModeOnLoadOffOnlyReadsTheMode) {
  Daz_ThreeModes ch;
  ch.SetCurrentMode(1);
  // Loading still records the file's mode 2 as the loaded mode, but doesn't apply it, so the
  // channel stays in mode 1.
  ch.SetAutoSetModeOnLoad(false);
  ASSERT_TRUE(LoadInto(ch, WriteChannel("noauto", {{"MODE", {2, 0, 0, 0}}})));
  EXPECT_EQ(ch.LoadedMode(), 2u);
  EXPECT_EQ(ch.GetCurrentMode(), 1u);
}

TEST_F(MultiModeTest, SavesModeAndFlag) {
  auto* ch = new Daz_ThreeModes;
  ch->SetCurrentMode(2);
  ch->SetUseAutoChannelName(false);
  R3oScene scene;
  // From here the scene owns the channel, so the test doesn't delete it.
  scene.Adopt(ch);
  std::string path = channelstest::ScratchPath("multimode_saved.r3o"), error;
  ASSERT_TRUE(scene.Save(path, error)) << error;
  R3oFileLoader loader;
  ASSERT_TRUE(loader.ReadFile(path, error)) << error;
  loader.SetCurrentChannel(0);
  // The flag starts at 9, so the 0 expected below can only come from the file.
  uint8_t mode[4], flag = 9;
  ASSERT_TRUE(loader.GetInfoIfTag("MODE"));
  // The size is checked before the copy because the buffer holds just four bytes.
  ASSERT_EQ(loader.GetSizeDataBlock(), 4u);
  ASSERT_TRUE(loader.CopyTagDataToPointer(mode));
  EXPECT_EQ(std::vector<uint8_t>(mode, mode + 4), (std::vector<uint8_t>{2, 0, 0, 0}));
  ASSERT_TRUE(loader.GetInfoIfTag("UACN"));
  ASSERT_EQ(loader.GetSizeDataBlock(), 1u);
  ASSERT_TRUE(loader.CopyTagDataToPointer(&flag));
  EXPECT_EQ(flag, 0);
}

// The other host bases: text and vector channels of the later generation and an object-data
// channel.
TEST_F(MultiModeTest, OtherHostBasesKeepTheirOwnDataAndMode) {
  auto* text = new Daz_TextModes;
  text->SetCurrentMode(1);
  text->SetString("hello");
  EXPECT_TRUE(text->GetApplySameMode());
  text->SetApplySameMode(false);
  text->OnClickedOK();
  EXPECT_EQ(text->okClicks, 1);
  // The count belongs to this host base and generation; the text channel is the only one on it at
  // this point.
  EXPECT_EQ((ChannelExtension<Daz_StringChannel, ChannelGeneration::Later>::GetRefCount()), 1u);
  auto* shape = new Daz_ShapeModes;
  shape->SetCurrentMode(2);
  auto* aim = new Daz_VectorModes;
  aim->SetCurrentMode(5);
  aim->SetVector(D3DXVECTOR3(1, 2, 3));
  R3oScene scene;
  // The order of adopting sets the channel numbers in the file: text 0, shape 1 and aim 2, as
  // selected below.
  scene.Adopt(text);
  scene.Adopt(shape);
  scene.Adopt(aim);
  std::string path = channelstest::ScratchPath("multimode_bases.r3o"), error;
  ASSERT_TRUE(scene.Save(path, error)) << error;

  R3oFileLoader loader;
  ASSERT_TRUE(loader.ReadFile(path, error)) << error;
  // Each channel is loaded into a fresh object outside the scene, so its data, mode, links and
  // name can only come from the file and the class's table.
  Daz_TextModes text2;
  loader.SetCurrentChannel(0);
  ASSERT_TRUE(text2.LoadChannel(loader, nullptr));
  EXPECT_STREQ(text2.GetString(), "hello");
  EXPECT_EQ(text2.GetCurrentMode(), 1u);
  EXPECT_STREQ(text2.GetChannelName(), "TXT_Upper");
  EXPECT_STREQ(text2.GetChildLinkName(0), "Source");

  Daz_ShapeModes shape2;
  loader.SetCurrentChannel(1);
  ASSERT_TRUE(shape2.LoadChannel(loader, nullptr));
  EXPECT_EQ(shape2.GetCurrentMode(), 2u);
  EXPECT_STREQ(shape2.GetChannelName(), "SHP_Compound");
  ASSERT_EQ(shape2.GetChildCount(), 1);
  EXPECT_EQ(shape2.GetChildCreateType(0)->createIndex, -1);

  Daz_VectorModes aim2;
  loader.SetCurrentChannel(2);
  ASSERT_TRUE(aim2.LoadChannel(loader, nullptr));
  EXPECT_EQ(aim2.GetCurrentMode(), 5u);
  EXPECT_STREQ(aim2.GetChannelName(), "VEC_Aim");
  // The vector saved was (1, 2, 3), so y is 2: the host's own data is loaded beside the mode.
  EXPECT_EQ(aim2.GetVector().y, 2.0f);
  EXPECT_STREQ(aim2.GetChildCreateType(0)->acceptedType.name, "Value Vector");
}

}  // namespace
