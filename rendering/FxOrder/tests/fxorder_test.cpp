// The effect command through the stand-in host: its links per command, its result codes and
// messages, and the values, technique and texture it gives the holder's effect.
#include <cstring>

#include "DeviceChannels.h"
#include "Daz_FxOrder.h"
#include "FxScene.h"

using fxtest::FxScene;

namespace {

// Adds a command channel to the store, scene and device of FxScene. The tests link its children
// themselves, because each mode has its own set of links.
struct Order : FxScene {
  Daz_FxOrder* order = nullptr;

  void SetUp() override {
    FxScene::SetUp();
    // The store needs a device provider to create an effect; without one Ext_CreateEffect returns
    // 100.
    AddDevice();
    order = channelstest::MakeChannel<Daz_FxOrder>(*scene, "FxOrder");
    ASSERT_NE(order, nullptr);
  }
  // Takes the description, not the mode name. Choosing a mode rebuilds the child links, so tests
  // link everything again after it.
  void Mode(const char* desc) { ASSERT_EQ(order->CCI_SetMode(desc), 0); }
  Daz_StringChannel* Text(const char* text) {
    auto* c = channelstest::MakeChannel<Daz_StringChannel>(*scene, "Text");
    c->SetString(text);
    return c;
  }
  // The number returned is whatever the channel holds after the call. A successful setting writes
  // none, so it can come from an earlier call.
  float Call() {
    order->CallChannel();
    return order->GetFloat();
  }
  float Get(const char* name) {
    // Starts at -1 so that a read which fails is not taken for a parameter that is 0.
    float value = -1;
    EXPECT_EQ(store->AtEffect()->GetFloat(name, &value), D3D_OK);
    return value;
  }
};

}  // namespace

TEST_F(Order, CommandsAndTheirLinks) {
  EXPECT_STREQ(order->GetChannelName(), "FxOrder");
  EXPECT_STREQ(order->GetPrefix(), "FO_");
  EXPECT_EQ(order->GetChildCount(), 0);  // "Undefined"
  struct Row {
    const char* desc;
    const char* mode;
    std::vector<std::pair<const char*, GUID>> links;
  };
  const GUID fx = Daz_FxStore::TypeGuid();
  const Row rows[] = {
      {"effect :: create", "Create", {{"fx store", fx}, {"effect file [*.fx]", HostTypes::Text}}},
      {"constants :: set float", "SetFloat", {{"fx store", fx}, {"name", HostTypes::Text}, {"float", HostTypes::Value}}},
      {"constants :: set vector",
       "SetVector",
       {{"fx store", fx},
        {"name", HostTypes::Text},
        {"vector [xyz/rgb]", HostTypes::ValueVector},
        {"float [w/a]", HostTypes::Value}}},
      {"constants :: set matrix",
       "SetMatrix",
       {{"fx store", fx}, {"name", HostTypes::Text}, {"matrix", HostTypes::Matrix}}},
      {"constants :: set texture",
       "SetTexture",
       {{"fx store", fx}, {"name", HostTypes::Text}, {"texture", HostTypes::Texture}}},
      {"set technique [by name]", "SetTechnique", {{"fx store", fx}, {"name", HostTypes::Text}}},
  };
  // The same command goes through all the modes, so the link count also shows that old links are
  // dropped: four for SetVector, then three for SetMatrix.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    ASSERT_EQ(order->CCI_SetMode(row.desc), 0);
    EXPECT_EQ(std::string(order->GetChannelName()), std::string("FO_") + row.mode);
    ASSERT_EQ(order->GetChildCount(), static_cast<int>(row.links.size()));
    for (size_t i = 0; i < row.links.size(); ++i) {
      const ChildCreation* record = order->GetChildCreateType(static_cast<int>(i));
      EXPECT_STREQ(record->linkName, row.links[i].first);
      EXPECT_EQ(record->acceptedType.typeGuid, row.links[i].second);
      EXPECT_EQ(record->createIndex, static_cast<int>(i));
      EXPECT_EQ(record->flag2, 1);
    }
  }
  // A refused description gives 1, where an accepted one gives 0.
  EXPECT_EQ(order->CCI_SetMode("no such command"), 1);
  EXPECT_EQ(order->CCI_SetMode("Undefined"), 1);  // the placeholder is no command to choose
  R3o_List list;
  order->DoDependencyInit(&list);
  EXPECT_TRUE(list.typeDependencies.empty());
  EXPECT_EQ(order->GetChannelType()->baseGuid, HostTypes::Value);
}

// Each case starts from a fresh command; the holder has an effect unless said otherwise.
TEST_F(Order, ResultCodesAndMessages) {
  // NoHolder leaves link 0 empty, NoEffect links a store whose effect is null, and WithEffect
  // links one with a loaded effect.
  enum Holder { NoHolder, NoEffect, WithEffect };
  struct Case {
    const char* what;
    const char* desc;
    Holder holder;
    const char* name;   // null: the name link stays empty
    bool valueLinked;   // link 2 (and 3) linked
    float result;
    const char* message;  // the one message expected, or null for none
  };
  // The expected codes follow the order of checks in CallChannel: store, effect, name, value. A
  // successful setting is listed as 0 because a fresh command holds 0 and success leaves it alone.
  const Case cases[] = {
      {"undefined, with links to nothing", "Undefined", WithEffect, nullptr, false, 105, nullptr},
      {"set float without a holder", "constants :: set float", NoHolder, "Strength", true, 105, nullptr},
      {"holder without an effect, before any link", "constants :: set float", NoEffect, nullptr, false, 1, nullptr},
      {"set float without a name", "constants :: set float", WithEffect, nullptr, true, 105, "Name"},
      {"set float without a float", "constants :: set float", WithEffect, "Strength", false, 105, "Value"},
      {"set float done", "constants :: set float", WithEffect, "Strength", true, 0, nullptr},
      {"an unknown parameter is the effect's business", "constants :: set float", WithEffect, "Nope", true, 0, nullptr},
      {"set vector without a name", "constants :: set vector", WithEffect, nullptr, true, 105, "Name"},
      {"set vector without its values", "constants :: set vector", WithEffect, "Tint", false, 105, nullptr},
      {"set matrix without a name", "constants :: set matrix", WithEffect, nullptr, true, 105, "Name"},
      {"set matrix without a matrix", "constants :: set matrix", WithEffect, "World", false, 105, nullptr},
      {"set texture without a name", "constants :: set texture", WithEffect, nullptr, true, 105, "Name"},
      {"set texture without a texture", "constants :: set texture", WithEffect, "Picture", false, 105, nullptr},
      {"set technique without a name", "set technique [by name]", WithEffect, nullptr, false, 105, nullptr},
      {"set technique of no name", "set technique [by name]", NoEffect, nullptr, false, 1, nullptr},
      {"create without a file link", "effect :: create", NoEffect, nullptr, false, 105, nullptr},
      {"create from an empty text", "effect :: create", WithEffect, "", false, 3, nullptr},
      {"create from no file", "effect :: create", WithEffect, "no-such.fx", false, 1, nullptr},
  };
  const std::string effectFile = WriteEffect("effect.fx", fxtest::kTwoPasses);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new command has no links and no value left from the case before.
    order = channelstest::MakeChannel<Daz_FxOrder>(*scene, "FxOrder");
    if (c.holder == WithEffect) {
      // Ext_CreateEffect takes a char pointer that is not const, so it gets a writable copy.
      std::string path = effectFile;
      ASSERT_EQ(store->Ext_CreateEffect(&path[0]), 0);
    } else {
      // A path that fails to load is used to empty the store, since the old effect is released
      // before loading. An empty path would not do: it returns 3 early and keeps the effect.
      std::string missing = channelstest::ScratchPath("missing.fx");
      store->Ext_CreateEffect(&missing[0]);
      ASSERT_EQ(store->AtEffect(), nullptr);
    }
    // CCI_SetMode refuses "Undefined", and a fresh command is in that mode already.
    if (std::strcmp(c.desc, "Undefined") != 0) Mode(c.desc);
    const int links = order->GetChildCount();
    if (c.holder != NoHolder && links > 0) {
      ASSERT_TRUE(order->SetChild(store, 0));
    }
    // Tests for null rather than for empty text, so the "" case still gets a text channel linked
    // and reaches the store, which answers 3.
    if (c.name && links > 1) {
      ASSERT_TRUE(order->SetChild(Text(c.name), 1));
    }
    if (c.valueLinked && links > 2) {
      // The type that link 2 accepts decides which channel is made: a vector, a number, or for
      // matrix and texture a plain channel of that type.
      const GUID type = order->GetChildCreateType(2)->acceptedType.typeGuid;
      R3o_Channel* value = type == HostTypes::ValueVector ? static_cast<R3o_Channel*>(channelstest::MakeVector(*scene, 1, 0, 0))
                           : type == HostTypes::Value     ? static_cast<R3o_Channel*>(Value(0.5f))
                                                          : scene->CreateChannel(type);
      ASSERT_NE(value, nullptr);
      ASSERT_TRUE(order->SetChild(value, 2));
      // Only the vector mode has link 3, for its w.
      if (links > 3) {
        ASSERT_TRUE(order->SetChild(Value(0.5f), 3));
      }
    }
    // Messages from making and linking the channels must not count towards the one expected from
    // the call.
    globalEngine->ClearDebugMessages();
    EXPECT_EQ(Call(), c.result);
    std::vector<std::string> messages = Messages();
    if (c.message) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], c.message);
    } else {
      EXPECT_TRUE(messages.empty()) << messages[0];
    }
  }
}

TEST_F(Order, ValuesReachTheEffectAndASuccessLeavesTheValue) {
  std::string file = WriteEffect("effect.fx", fxtest::kTwoPasses);
  Mode("effect :: create");
  order->SetChild(store, 0);
  order->SetChild(Text(file.c_str()), 1);
  ASSERT_EQ(Call(), 0);
  ASSERT_NE(store->AtEffect(), nullptr);

  Mode("constants :: set float");
  order->SetChild(store, 0);
  order->SetChild(Text("Strength"), 1);
  order->SetChild(Value(0.75f), 2);
  // 42 is none of the result codes, so finding it after the call shows that success did not write
  // the value.
  order->SetFloat(42);
  EXPECT_EQ(Call(), 42);
  EXPECT_EQ(Get("Strength"), 0.75f);

  Mode("constants :: set vector");
  order->SetChild(store, 0);
  order->SetChild(Text("Tint"), 1);
  order->SetChild(channelstest::MakeVector(*scene, 1, 0, 0), 2);
  order->SetChild(Value(0.5f), 3);
  // The 42 is gone although a successful setting writes nothing, so the value is expected to be 0
  // again once a mode has been chosen.
  EXPECT_EQ(Call(), 0);
  // The nines cannot be mistaken for the expected (1, 0, 0, 0.5), whose last part comes from the
  // separate w link.
  D3DXVECTOR4 tint(9, 9, 9, 9);
  ASSERT_EQ(store->AtEffect()->GetVector("Tint", &tint), D3D_OK);
  EXPECT_EQ(tint, D3DXVECTOR4(1, 0, 0, 0.5f));

  // A matrix set after a failure: the value still shows the failure.
  Mode("constants :: set matrix");
  order->SetChild(store, 0);
  order->SetChild(Text("World"), 1);
  // No matrix is linked yet, so this call fails and leaves 105 behind.
  EXPECT_EQ(Call(), 105);
  auto* matrix = channelstest::MakeChannel<Daz_MatrixChannel>(*scene, "Matrix");
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, 1, 2, 3);
  matrix->SetMatrix(m);
  order->SetChild(matrix, 2);
  // This call succeeds, as the matrix read back below shows, yet 105 remains. A caller that wants
  // to tell success from an older failure has to reset the value first.
  EXPECT_EQ(Call(), 105);
  D3DXMATRIX back;
  ASSERT_EQ(store->AtEffect()->GetMatrix("World", &back), D3D_OK);
  EXPECT_EQ(back, m);
}

TEST_F(Order, WrongLinkTypesAreReported) {
  std::string file = WriteEffect("effect.fx", fxtest::kTwoPasses);
  ASSERT_EQ(store->Ext_CreateEffect(&file[0]), 0);
  Mode("constants :: set float");
  order->SetChild(store, 0);
  order->SetChild(Value(1), 1);  // a value where the name should be
  order->SetChild(Value(0.25f), 2);
  EXPECT_EQ(Call(), 105);
  std::vector<std::string> messages = Messages();
  // The link check reports the wrong type, then SetParameter adds its own "Name".
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("ChannelBaseGuidMatch().Failed.Link[1]"), std::string::npos) << messages[0];
  EXPECT_EQ(messages[1], "Name");
  // The valid float on link 2 was not applied, because the name is checked before it.
  EXPECT_EQ(Get("Strength"), 0.0f);

  // A text where the holder should be.
  globalEngine->ClearDebugMessages();
  order->SetChild(Text("Strength"), 0);
  order->SetChild(Text("Strength"), 1);
  EXPECT_EQ(Call(), 105);
  messages = Messages();
  // CallChannel stops at the store link, so the other links are not read and add no message.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("ChannelBaseGuidMatch().Failed.Link[0]"), std::string::npos) << messages[0];
}

// The holder asks for a technique this effect lacks, so the current one stays what the
// command chose; the passes its Begin gives are the passes the holder runs.
TEST_F(Order, SetTechniqueSwitchesThePassesTheHolderRuns) {
  std::string file = WriteEffect("techniques.fx",
                                 "technique One { pass A { } }\n"
                                 "technique Three { pass A { } pass B { } pass C { } }\n");
  ASSERT_EQ(store->Ext_CreateEffect(&file[0]), 0);
  auto* drawn = MakeCounter();
  // The store draws once for each pass of each repeat, so with 2 repeats the draw count is twice
  // the number of passes.
  store->SetChild(Value(2), Daz_FxStore::RepeatsLink);
  store->SetChild(drawn, Daz_FxStore::DrawLink);
  // A new store has restoreNeeded set, so its first call only restores and returns without
  // drawing. Without this call the first step would count 0 draws.
  store->CallChannel();  // the reset
  Mode("set technique [by name]");
  order->SetChild(store, 0);
  auto* name = Text("Three");
  order->SetChild(name, 1);

  struct Step {
    const char* technique;  // null: no command
    int draws;
  };
  // Technique One has one pass and gives 2 draws; Three has three and gives 6. "Nope" does not
  // exist, so Three stays current and the count remains 6.
  const Step steps[] = {{nullptr, 2}, {"Three", 6}, {"Nope", 6}, {"One", 2}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.technique ? step.technique : "(first)");
    if (step.technique) {
      // Only the text changes; the channel stays linked, so the command reads the new name on its
      // next call.
      name->SetString(step.technique);
      // The effect's own answer is not passed on, so the unknown "Nope" gives 0 as well.
      EXPECT_EQ(Call(), 0);
    }
    drawn->calls = 0;
    store->CallChannel();
    EXPECT_EQ(drawn->calls, step.draws);
  }
}

TEST_F(Order, SetTextureHandsTheLinkedTextureToTheEffect) {
  std::string file = WriteEffect("effect.fx", fxtest::kTwoPasses);
  ASSERT_EQ(store->Ext_CreateEffect(&file[0]), 0);
  auto* textureChannel = channelstest::MakeChannel<Daz_DX8_Texture>(*scene, "Texture");
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  textureChannel->SetTexture(texture);
  Mode("constants :: set texture");
  order->SetChild(store, 0);
  order->SetChild(Text("Picture"), 1);
  order->SetChild(textureChannel, 2);
  EXPECT_EQ(Call(), 0);
  IDirect3DBaseTexture9* held = nullptr;
  ASSERT_EQ(store->AtEffect()->GetTexture("Picture", &held), D3D_OK);
  EXPECT_EQ(held, texture);
  // GetTexture hands out a counted reference, which the test has to give back.
  if (held) held->Release();

  // A texture channel holding none clears the parameter.
  textureChannel->SetTexture(nullptr);
  EXPECT_EQ(Call(), 0);
  ASSERT_EQ(store->AtEffect()->GetTexture("Picture", &held), D3D_OK);
  EXPECT_EQ(held, nullptr);
  // Gives up the reference that CreateTexture returned to the test.
  texture->Release();
}

TEST_F(Order, SavedCommandComesBackWithItsLinks) {
  Mode("constants :: set vector");
  // The names are what FindByName looks for in the loaded scene.
  order->SetChannelName("order");
  store->SetChannelName("store");
  order->SetChild(store, 0);
  order->SetChild(Text("Tint"), 1);
  R3oScene loaded(&plugins);
  ASSERT_NO_FATAL_FAILURE(SaveAndLoad(loaded));
  auto* again = dynamic_cast<Daz_FxOrder*>(loaded.FindByName("order"));
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(again->GetCurrModeName(), "SetVector");
  ASSERT_EQ(again->GetChildCount(), 4);
  // The link must lead to the loaded scene's own store, not to the one it was saved from.
  EXPECT_EQ(again->GetChild(0), loaded.FindByName("store"));
  EXPECT_NE(again->GetChild(1), nullptr);
  // "Undefined" and a mode of no command load with no links.
  for (std::string mode : {"Bogus", "Undefined"}) {
    SCOPED_TRACE(mode);
    // The setting holds the bytes of the mode name without a closing zero.
    std::vector<R3oScene::Setting> settings{{"MODE", std::vector<uint8_t>(mode.begin(), mode.end())}};
    std::string error;
    ASSERT_TRUE(loaded.Reconfigure(again, settings, error)) << error;
    EXPECT_STREQ(again->GetCurrModeName(), mode.c_str());
    // Neither name has a row in CCI_CreateChildLinks, so it returns before making a link. The
    // store link is then empty, and the call below gives 105.
    EXPECT_EQ(again->GetChildCount(), 0);
    again->CallChannel();
    EXPECT_EQ(again->GetFloat(), 105);
  }
}
