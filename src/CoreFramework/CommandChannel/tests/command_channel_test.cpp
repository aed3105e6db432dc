/*
 * Checks how a command channel stores its commands, switches between them, saves and reloads them,
 * and offers them in a combo box. The list tests work on a channel built on the spot, while the
 * fixture tests load the probe plug-in into a scene and create channels through the host. A
 * command has to be chosen by its description before its links exist, and children can be set only
 * after that. Tests that load a scene look the probe up again and work on the channel found there.
 */
#include <gtest/gtest.h>

#include <string>

#include "CommandProbe.h"
#include "PluginScene.h"

namespace {

std::string ScenePath(const std::string& name) { return PluginScene::FilePath("command_" + name); }

// A command channel built in the test itself, for the lists a plug-in never has.
class BareCommand : public CommandChannelInterface<BareCommand> {
 public:
  // Declares no links and only counts the calls, so a test can tell that a refused command never
  // got as far as declaring links.
  void CCI_CreateChildLinks() override { ++declarations; }
  int declarations = 0;
};

// Gives each test its own host with the plug-in loaded and reset. The scene pointer is taken after
// the reset and is only borrowed from the host, so tests must not delete it.
class CommandChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(_host.LoadPlugin("CommandProbe.so", error)) << error;
    _host.Reset();
    _scene = _host.scene.get();
  }

  // The cast is unchecked; it holds because the type asked for is the probe's own.
  Daz_CommandProbe* NewProbe() { return static_cast<Daz_CommandProbe*>(_host.New(Daz_CommandProbe::kType)); }
  Daz_FloatChannel* NewValue(float v) { return _host.NewValue(v); }
  // Gives null when the scene has no probe, which is why tests assert on the result after a load.
  Daz_CommandProbe* OnlyProbe() { return static_cast<Daz_CommandProbe*>(_host.Find(Daz_CommandProbe::kType)); }
  void SaveAndLoad(const std::string& name) { _host.SaveAndLoad("command_" + name); }

  PluginScene _host;
  R3oScene* _scene = nullptr;
};

// The placeholder is stored but not counted as a command, so the list stays at 0 before and after
// it is added. Choosing it, or passing null, gives 1 just like an unknown text, and the links are
// not declared.
TEST(CommandChannelLists, NoCommandsOrOnlyThePlaceholderGiveOne) {
  BareCommand bare;
  EXPECT_EQ(bare.CCI_GetModes(), 0u);
  EXPECT_EQ(bare.CCI_SetMode("undef"), 1);
  EXPECT_EQ(bare.CCI_AddMode("undef", "undef"), 0);
  EXPECT_EQ(bare.CCI_GetModes(), 0u);
  EXPECT_EQ(bare.CCI_SetMode("undef"), 1);
  EXPECT_EQ(bare.CCI_SetMode(nullptr), 1);
  EXPECT_EQ(bare.declarations, 0);
  EXPECT_STREQ(bare.GetCurrModeName(), "");
  EXPECT_STREQ(bare.GetPrefix(), "NO_PREFIX_");
}

// A null name or description is refused with 1 and adds nothing. Empty and overlong texts are
// accepted with 0, but a fixed text is stored instead. The lengths 127 and 128 sit on either side
// of the limit: the first is kept whole, the second replaced.
TEST(CommandChannelLists, AddModeReplacesMissingAndOverlongTexts) {
  BareCommand bare;
  const std::string t127(127, 'n'), t128(128, 'n');
  struct Case {
    const char* name;
    const char* desc;
    int result;
    std::string storedName, storedDesc;
  } cases[] = {
      {nullptr, "d", 1, "", ""},
      {"n", nullptr, 1, "", ""},
      {"", "", 0, "MODE_NAME_UNDEFINED", "MODE_DESC_UNDEFINED"},
      {t128.c_str(), t128.c_str(), 0, "MODE_NAME_TOO_LONG", "MODE_DESC_TOO_LONG"},
      {t127.c_str(), t127.c_str(), 0, t127, t127},
  };
  // Counts accepted rows only, so it is also the index of the next stored entry; refused rows must
  // not advance it.
  unsigned entries = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(bare.CCI_AddMode(c.name, c.desc), c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(bare.GetModeName(entries), c.storedName);
    EXPECT_EQ(bare.GetModeDesc(entries), c.storedDesc);
    ++entries;
  }
  // Three rows are accepted, and the first entry stands in the placeholder's position whatever its
  // text, so two commands are reported.
  EXPECT_EQ(bare.CCI_GetModes(), entries - 1);
  // Here the index is 3, one past the last entry; reading beyond the list gives an empty text
  // instead of failing.
  EXPECT_STREQ(bare.GetModeName(entries), "");
  EXPECT_STREQ(bare.GetModeDesc(1000), "");
}

// The rows run on one object and their order matters: the null row expects the prefix that the row
// before it stored. As with command texts, 127 characters fit and 128 are replaced by a fixed
// text.
TEST(CommandChannelLists, PrefixRules) {
  const std::string p127(127, 'p'), p128(128, 'p');
  struct Case {
    const char* prefix;
    int result;
    std::string stored;
  } cases[] = {
      {p127.c_str(), 0, p127},
      {p128.c_str(), 0, "TOO_LONG_PREFIX_"},
      {"", 0, "ZERO_LENGTH_PREFIX_"},
      {"PX_", 0, "PX_"},
      {nullptr, 1, "PX_"},  // a null text leaves the prefix as it was
  };
  BareCommand bare;
  for (const Case& c : cases) {
    EXPECT_EQ(bare.CCI_SetPrefix(c.prefix), c.result);
    EXPECT_EQ(bare.GetPrefix(), c.stored);
  }
}

// The prefix takes 120 of the 127 characters, which leaves seven for the command:
// "LongCommandName" has 15 and shows up as "LongCom". Only the joined channel name is cut; the
// command name itself stays whole.
TEST(CommandChannelLists, ChannelNameOfPrefixAndCommandStopsAt127) {
  BareCommand bare;
  bare.CCI_SetPrefix(std::string(120, 'p').c_str());
  // The first entry is not counted as a command, so the placeholder goes in ahead of the real one.
  bare.CCI_AddMode("undef", "undef");
  bare.CCI_AddMode("LongCommandName", "long");
  EXPECT_EQ(bare.CCI_SetMode("long"), 0);
  EXPECT_EQ(std::string(bare.GetChannelName()), std::string(120, 'p') + "LongCom");
  EXPECT_STREQ(bare.GetCurrModeName(), "LongCommandName");
}

// Six entries were added, and the placeholder is left out of the five reported. Lookup goes by
// description and stops at the first match, so "Second" cannot be reached through the text it
// shares with "First". Name and description comparisons both respect case.
TEST_F(CommandChannelTest, CommandIsChosenByDescriptionAndTheFirstOfTwoWins) {
  Daz_CommandProbe* probe = NewProbe();
  EXPECT_STREQ(probe->GetPrefix(), "CP_");
  EXPECT_EQ(probe->CCI_GetModes(), 5u);
  EXPECT_EQ(probe->CCI_SetMode("undef"), 1);
  EXPECT_EQ(probe->CCI_SetMode("add two values"), 1);  // case-sensitive
  EXPECT_EQ(probe->linkDeclarations, 0);

  EXPECT_EQ(probe->CCI_SetMode("Shared description"), 0);
  EXPECT_STREQ(probe->GetCurrModeName(), "First");
  EXPECT_STREQ(probe->GetChannelName(), "CP_First");
  EXPECT_EQ(probe->IsCurrMode("First"), 1);
  EXPECT_EQ(probe->IsCurrMode("first"), 0);
  EXPECT_EQ(probe->IsCurrMode("Second"), 0);
}

// CCI_SetMode answers 0 when it switches, 1 when nothing matches and 2 when the command is already
// current. The answer 2 must leave everything alone: the return value 5, the child on link 0 and
// the declaration count of 1 all survive the repeated call.
TEST_F(CommandChannelTest, TheCurrentCommandGivesTwoAndKeepsValueAndLinks) {
  Daz_CommandProbe* probe = NewProbe();
  ASSERT_EQ(probe->CCI_SetMode("Add two values"), 0);
  EXPECT_EQ(probe->GetChildCount(), 3);
  EXPECT_EQ(probe->linkDeclarations, 1);
  EXPECT_STREQ(probe->GetChildCreateType(2)->linkName, "Sum");
  EXPECT_EQ(probe->GetChildCreateType(2)->flag2, 1);
  // "Sum" is declared third, so its create index is 2; the generic link further down reports -1
  // instead.
  EXPECT_EQ(probe->GetChildCreateType(2)->createIndex, 2);

  Daz_FloatChannel* a = NewValue(2);
  ASSERT_TRUE(probe->SetChild(a, 0));
  probe->CCI_SetReturnValue(5);
  EXPECT_EQ(probe->CCI_SetMode("Add two values"), 2);
  EXPECT_EQ(probe->CCI_GetReturnValue(), 5.0f);
  EXPECT_EQ(probe->linkDeclarations, 1);
  EXPECT_EQ(probe->GetChild(0), a);

  // Another command resets the value and declares its own links.
  EXPECT_EQ(probe->CCI_SetMode("Any number of channels"), 0);
  EXPECT_EQ(probe->GetFloat(), 0.0f);
  EXPECT_EQ(probe->GetChildCount(), 1);
  EXPECT_EQ(probe->GetChildCreateType(0)->createIndex, -1);
  EXPECT_STREQ(probe->GetChildCreateType(0)->acceptedType.name, "all types are accepted");
}

// The return value and the float value of the channel are one and the same, whether read through
// the current getter, the old one or the base class.
TEST_F(CommandChannelTest, ResultIsTheChannelValue) {
  Daz_CommandProbe* probe = NewProbe();
  // A float has 24 significant bits, so 4294967295 rounds up to 4294967296. Had it been taken as
  // signed, the result would be -1.
  probe->CCI_SetReturnValue(4294967295u);
  EXPECT_EQ(probe->GetFloat(), 4294967296.0f);  // unsigned converts as unsigned
  probe->CCI_SetReturnValue(-2);
  EXPECT_EQ(probe->GetFloat(), -2.0f);
  EXPECT_EQ(probe->GetOldFloat(), -2.0f);
  EXPECT_EQ(probe->Daz_FloatChannel::GetFloat(), -2.0f);

  ASSERT_EQ(probe->CCI_SetMode("Add two values"), 0);
  Daz_FloatChannel* sum = NewValue(0);
  probe->SetChild(NewValue(1.5f), 0);
  probe->SetChild(sum, 2);
  probe->CallChannel();
  // Link 1 is still empty at this point, so the call reports 105. Once 2 is linked there, 1.5 + 2
  // gives 3.5 in the third child and the report goes back to 0.
  EXPECT_EQ(probe->GetFloat(), 105.0f);
  probe->SetChild(NewValue(2), 1);
  probe->CallChannel();
  EXPECT_EQ(probe->GetFloat(), 0.0f);
  EXPECT_EQ(sum->GetFloat(), 3.5f);

  R3o_List deps;
  probe->DoDependencyInit(&deps);
  ASSERT_EQ(deps.typeDependencies.size(), 1u);
  EXPECT_EQ(deps.typeDependencies[0], HostTypes::Value);
}

// With no command chosen, the tag is still written, with a block of length zero. Loading that
// block must succeed and leave the channel without a command, and the 9 set before saving does not
// come back.
TEST_F(CommandChannelTest, SceneBeforeAnyCommandHoldsAnEmptyModeBlock) {
  Daz_CommandProbe* probe = NewProbe();
  probe->CCI_SetReturnValue(9);
  std::string error;
  ASSERT_TRUE(_scene->Save(ScenePath("empty"), error)) << error;

  R3oFileLoader file;
  ASSERT_TRUE(file.ReadFile(ScenePath("empty"), error)) << error;
  file.SetCurrentChannel(0);
  ASSERT_TRUE(file.GetInfoIfTag("MODE"));
  EXPECT_EQ(file.GetSizeDataBlock(), 0u);

  ASSERT_TRUE(_scene->Load(ScenePath("empty"), error)) << error;
  Daz_CommandProbe* loaded = OnlyProbe();
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->GetCurrModeName(), "");
  EXPECT_EQ(loaded->GetFloat(), 0.0f);
  EXPECT_EQ(loaded->GetChildCount(), 0);
  // Loading declares the links once even without a command; for the probe that yields none.
  EXPECT_EQ(loaded->linkDeclarations, 1);
}

// The command is stored by its name, not its description or index, so renaming a command changes
// which saved scenes still find it. Its links and their children return with it, while the return
// value 7 does not.
TEST_F(CommandChannelTest, LoadRestoresCommandAndLinksWithValueZero) {
  Daz_CommandProbe* probe = NewProbe();
  ASSERT_EQ(probe->CCI_SetMode("Add two values"), 0);
  probe->SetChild(NewValue(1), 0);
  probe->SetChild(NewValue(2), 1);
  probe->SetChild(NewValue(0), 2);
  probe->CCI_SetReturnValue(7);
  std::string error;
  ASSERT_TRUE(_scene->Save(ScenePath("add"), error)) << error;

  R3oFileLoader file;
  ASSERT_TRUE(file.ReadFile(ScenePath("add"), error)) << error;
  // The probe is channel 0 in this file, although its three value channels are saved too.
  file.SetCurrentChannel(0);
  ASSERT_TRUE(file.GetInfoIfTag("MODE"));
  ASSERT_EQ(file.GetSizeDataBlock(), 3u);  // no terminating zero
  char bytes[3];
  ASSERT_TRUE(file.CopyTagDataToPointer(bytes));
  EXPECT_EQ(std::string(bytes, 3), "Add");

  ASSERT_TRUE(_scene->Load(ScenePath("add"), error)) << error;
  Daz_CommandProbe* loaded = OnlyProbe();
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->GetCurrModeName(), "Add");
  EXPECT_STREQ(loaded->GetChannelName(), "CP_Add");
  EXPECT_EQ(loaded->GetFloat(), 0.0f);
  ASSERT_EQ(loaded->GetChildCount(), 3);
  for (int i = 0; i < 3; ++i) ASSERT_NE(loaded->GetChild(i), nullptr) << i;
  EXPECT_STREQ(loaded->GetChildCreateType(1)->linkName, "B");
  // The sum was saved as 0 and never computed before, so 1 + 2 = 3 here proves that all three
  // children came back on the right links.
  loaded->CallChannel();
  EXPECT_EQ(loaded->GetFloat(), 0.0f);
  EXPECT_EQ(static_cast<Daz_FloatChannel*>(loaded->GetChild(2))->GetFloat(), 3.0f);
}

// Each child's value equals its link index, so a child that comes back on the wrong link is
// noticed.
TEST_F(CommandChannelTest, ExistingLinksAreKeptOnlyBelowSixtyFour) {
  Daz_CommandProbe* probe = NewProbe();
  ASSERT_EQ(probe->CCI_SetMode("Sixty-six links"), 0);
  ASSERT_EQ(probe->GetChildCount(), int(Daz_CommandProbe::kWideLinks));
  // The indexes lie on both sides of the limit: 62 and 63 are the last two links whose children
  // are kept, 64 and 65 the first two beyond it.
  const int linked[] = {0, 62, 63, 64, 65};
  for (int i : linked) ASSERT_TRUE(probe->SetChild(NewValue(float(i)), i));
  SaveAndLoad("wide");

  Daz_CommandProbe* loaded = OnlyProbe();
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->GetChildCount(), int(Daz_CommandProbe::kWideLinks));
  // Empty links are checked as well, so a child that slipped to a neighbour fails the test.
  for (int i = 0; i < 64; ++i) {
    bool expectChild = i == 0 || i == 62 || i == 63;
    R3o_Channel* child = loaded->GetChild(i);
    ASSERT_EQ(child != nullptr, expectChild) << i;
    if (child) {
      EXPECT_EQ(static_cast<Daz_FloatChannel*>(child)->GetFloat(), float(i));
    }
  }
  // The information taken at load is handed back at later declarations: after switching
  // away and back, links below 64 get their children again; 64 and 65 get none, and none
  // left over from link 63.
  ASSERT_EQ(loaded->CCI_SetMode("Any number of channels"), 0);
  ASSERT_EQ(loaded->CCI_SetMode("Sixty-six links"), 0);
  for (int i : {0, 62, 63}) {
    R3o_Channel* child = loaded->GetChild(i);
    ASSERT_NE(child, nullptr) << i;
    EXPECT_EQ(static_cast<Daz_FloatChannel*>(child)->GetFloat(), float(i));
  }
  EXPECT_EQ(loaded->GetChild(64), nullptr);
  EXPECT_EQ(loaded->GetChild(65), nullptr);
}

// A single link holds three children, told apart by position. The values 1, 2 and 3 follow the
// positions, so a changed order shows as a wrong value.
TEST_F(CommandChannelTest, ListLinkKeepsEveryPositionAcrossLoad) {
  Daz_CommandProbe* probe = NewProbe();
  ASSERT_EQ(probe->CCI_SetMode("Any number of channels"), 0);
  for (int p = 0; p < 3; ++p) ASSERT_TRUE(probe->SetChild(NewValue(float(p + 1)), 0, p));
  SaveAndLoad("list");
  Daz_CommandProbe* loaded = OnlyProbe();
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->GetChildLinkPositionCount(0), 3);
  for (int p = 0; p < 3; ++p)
    EXPECT_EQ(static_cast<Daz_FloatChannel*>(loaded->GetChildFromLinkPosition(0, p))->GetFloat(), float(p + 1));
}

// Writes a scene of one probe whose "MODE" block holds the given bytes.
void WriteProbeScene(const std::string& path, const std::string& mode) {
  std::map<const R3o_Channel*, int32_t> ids;
  R3oFileSaver saver;
  saver.BeginChannel(Daz_CommandProbe::kType, &ids);
  PutU32(saver.HostData(), 0xFFFFFFFFu);  // no name
  PutU32(saver.HostData(), 0);            // no links
  // The block is written as tag, size, then bytes, and the size has to match the bytes that
  // follow. A failed ASSERT_ leaves only this helper; the calling test goes on to its own load
  // check.
  ASSERT_TRUE(saver.SaveTag("MODE"));
  ASSERT_TRUE(saver.SaveBlockSize(static_cast<unsigned long>(mode.size())));
  if (!mode.empty()) {
    ASSERT_TRUE(saver.SaveDataToFile(mode.data(), static_cast<unsigned long>(mode.size())));
  }
  ASSERT_TRUE(saver.EndChannel());
  std::string error;
  ASSERT_TRUE(saver.WriteFile(path, error)) << error;
}

// The block holds 303 bytes, of which 127 are kept: "Add" and 124 times "x". That is no longer the
// name "Add", so no links are declared, yet the channel still accepts a real command afterwards.
TEST_F(CommandChannelTest, OverlongModeBlockIsCutToTheName) {
  std::string mode = "Add" + std::string(300, 'x');
  WriteProbeScene(ScenePath("long"), mode);
  std::string error;
  ASSERT_TRUE(_scene->Load(ScenePath("long"), error)) << error;
  Daz_CommandProbe* loaded = OnlyProbe();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(std::string(loaded->GetCurrModeName()), mode.substr(0, 127));
  // A name no command has gives the links the plug-in gives it: none.
  EXPECT_EQ(loaded->GetChildCount(), 0);
  EXPECT_EQ(loaded->CCI_SetMode("Add two values"), 0);
  EXPECT_EQ(loaded->GetChildCount(), 3);
}

// At 127 characters the name fills the limit exactly and must come through whole, which guards
// against a cut one character too early.
TEST_F(CommandChannelTest, ModeBlockOfExactlyTheNameSizeLoads) {
  WriteProbeScene(ScenePath("exact"), std::string(127, 'q'));
  std::string error;
  ASSERT_TRUE(_scene->Load(ScenePath("exact"), error)) << error;
  ASSERT_NE(OnlyProbe(), nullptr);
  EXPECT_EQ(std::string(OnlyProbe()->GetCurrModeName()), std::string(127, 'q'));
}

}  // namespace

namespace {

// The mode chooser is the in-memory combo box of the window stand-in.
class ModeChooser {
 public:
  // The window lives as long as this object. Handle lends it out by reference, so a callee must
  // not put another window in its place, or the destructor would destroy that one.
  ModeChooser() : _combo(Win32CreateTestWindow("ComboBox")) {}
  ~ModeChooser() { DestroyWindow(_combo); }
  HWND& Handle() { return _combo; }
  LRESULT Selection() { return SendMessage(_combo, CB_GETCURSEL, 0, 0); }
  // Selecting by message sends no selection-change notice, so the tests call SetNewMode
  // themselves.
  void Select(int item) { SendMessage(_combo, CB_SETCURSEL, static_cast<WPARAM>(item), 0); }
  std::vector<std::string> Items() { return Win32ComboItems(_combo); }

 private:
  HWND _combo;
};

// The list shows descriptions and skips the placeholder, so item numbers are one lower than entry
// numbers: "Sixty-six links" is entry 3 but item 2. A channel that has only the placeholder leaves
// the box empty.
TEST_F(CommandChannelTest, ChooserListsTheCommandsAndSelectsTheCurrentOne) {
  Daz_CommandProbe* probe = NewProbe();
  ModeChooser chooser;
  probe->FillModesList(chooser.Handle());
  const std::vector<std::string> expected = {"Add two values", "Any number of channels", "Sixty-six links",
                                             "Shared description", "Shared description"};
  EXPECT_EQ(chooser.Items(), expected);
  EXPECT_EQ(chooser.Selection(), CB_ERR);  // no command chosen yet

  ASSERT_EQ(probe->CCI_SetMode("Sixty-six links"), 0);
  ModeChooser second;
  probe->FillModesList(second.Handle());
  EXPECT_EQ(second.Selection(), 2);

  BareCommand placeholderOnly;
  placeholderOnly.CCI_AddMode("undef", "undef");
  ModeChooser empty;
  placeholderOnly.FillModesList(empty.Handle());
  EXPECT_TRUE(empty.Items().empty());
}

// SetNewMode passes on the answers of CCI_SetMode: 1 for no match, 0 for a switch, 2 for the
// command already current.
TEST_F(CommandChannelTest, ChooserSelectionSetsTheCommand) {
  Daz_CommandProbe* probe = NewProbe();
  ModeChooser chooser;
  probe->FillModesList(chooser.Handle());

  // Nothing selected: nothing is read and the command stays as it was.
  EXPECT_EQ(probe->SetNewMode(chooser.Handle()), 1);
  EXPECT_STREQ(probe->GetCurrModeName(), "");
  EXPECT_EQ(probe->linkDeclarations, 0);

  chooser.Select(0);
  EXPECT_EQ(probe->SetNewMode(chooser.Handle()), 0);
  EXPECT_STREQ(probe->GetCurrModeName(), "Add");
  EXPECT_EQ(probe->SetNewMode(chooser.Handle()), 2);

  // The second of two shared descriptions still picks the first command.
  chooser.Select(4);
  EXPECT_EQ(probe->SetNewMode(chooser.Handle()), 0);
  EXPECT_STREQ(probe->GetCurrModeName(), "First");

  // A text longer than any description matches nothing and is not read into the name buffer.
  SendMessage(chooser.Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::string(300, 'd').c_str()));
  // The box listed five commands as items 0 to 4, so the added text is item 5.
  chooser.Select(5);
  EXPECT_EQ(probe->SetNewMode(chooser.Handle()), 1);
  EXPECT_STREQ(probe->GetCurrModeName(), "First");
}

}  // namespace
