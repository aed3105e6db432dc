// The seagull agent command channel through the stand-in host, with the core error log.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AIAgentSeagull.h"
#include "BuiltinChannels.h"
#include "CommandOutput.h"
#include "CoreEngine.h"
#include "CoreRef.h"
#include "Engine.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "ScratchFolder.h"

namespace {

const GUID kGullFlock = {0x6A48AD96, 0x237C, 0x4A51, {0x8E, 0x8D, 0xF3, 0x3B, 0xB7, 0x6F, 0x28, 0x73}};

// An entity a CoreRef can hold that is not a seagull, for the case where the channel's cast gives
// null.
class Other : public Core::RefSupport {};

class GullScene : public ::testing::Test {
 protected:
  GullScene() {
    std::string error;
    EXPECT_TRUE(plugins.Load(DefaultPluginFolder() + "/GullFlock.so", error)) << error;
    EXPECT_TRUE(plugins.Load(DefaultPluginFolder() + "/CoreRef.so", error)) << error;
    scene = std::make_unique<R3oScene>(&plugins);
    Core::ClearErrorLog();
  }
  ~GullScene() override {
    // Runs while agent still exists, since members are destroyed after this body. A test may
    // therefore leave its reference set to agent when it ends, as EveryReadInOnePassDoesTheWork
    // does.
    scene.reset();
    Core::ClearErrorLog();
  }

  // A GullFlock in a mode, its reference linked to a CoreRef, and link 1 to the given child.
  Daz_FloatChannel* Gull(unsigned mode, R3o_Channel* second) {
    auto* gull = dynamic_cast<Daz_FloatChannel*>(scene->CreateChannel("GullFlock"));
    EXPECT_NE(gull, nullptr);
    std::string error;
    // The mode comes before the children, because the links depend on it. The modes here are 0 to
    // 3, so the low byte is enough.
    EXPECT_TRUE(scene->Reconfigure(gull, {{"MODE", {static_cast<uint8_t>(mode), 0, 0, 0}}}, error)) << error;
    // Replaces the reference of any earlier call: ref belongs to the GullFlock made last, and
    // callers point it at an object afterwards.
    ref = dynamic_cast<Daz_CoreRef*>(scene->CreateChannel("CoreRef"));
    EXPECT_NE(ref, nullptr);
    gull->SetChild(ref, 0);
    // A null second leaves link 1 empty, which the unlinked cases need.
    if (second) gull->SetChild(second, 1);
    return gull;
  }

  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
  Daz_CoreRef* ref = nullptr;
  AIAgentSeagull agent;
};

TEST_F(GullScene, ModesNamesAndLinks) {
  auto* gull = scene->CreateChannel("GullFlock");
  ASSERT_NE(gull, nullptr);
  EXPECT_STREQ(gull->GetChannelName(), "GullFlock_GetStateOfSeagull");
  struct Case {
    unsigned mode;
    const char* name;
    const char* link1;
    GUID type1;
  } cases[] = {{0, "GullFlock_GetStateOfSeagull", "State", HostTypes::Value},
               {1, "GullFlock_SetCurrentAnimationDone", "IsCurrentAnimationDone? (0/1)", HostTypes::Value},
               {2, "GullFlock_GetFollowingPoint", "FollowingPoint", HostTypes::ValueVector},
               {3, "GullFlock_IsSelected", "Is Selected?", HostTypes::Value}};
  // One channel goes through the modes in turn, so this also checks that each switch replaces the
  // name and links of the mode before; leftover links would give a count above 2.
  for (const Case& c : cases) {
    std::string error;
    ASSERT_TRUE(scene->Reconfigure(gull, {{"MODE", {static_cast<uint8_t>(c.mode), 0, 0, 0}}}, error)) << error;
    EXPECT_STREQ(gull->GetChannelName(), c.name);
    ASSERT_EQ(gull->GetChildCount(), 2);
    EXPECT_STREQ(gull->GetChildCreateType(0)->linkName, "AgentRef");
    EXPECT_STREQ(gull->GetChildCreateType(0)->acceptedType.name, "CoreRef");
    EXPECT_EQ(gull->GetChildCreateType(0)->acceptedType.typeGuid, Daz_CoreRef::TypeGuid());
    EXPECT_STREQ(gull->GetChildCreateType(1)->linkName, c.link1);
    EXPECT_EQ(gull->GetChildCreateType(1)->acceptedType.typeGuid, c.type1);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(gull->GetChildCreateType(i)->argument, 1);
      EXPECT_EQ(gull->GetChildCreateType(i)->createIndex, i);
    }
  }
}

// Each mode's work and endings, as one table.
TEST_F(GullScene, ModesWorkAndEndings) {
  // NaN counts as off, like 0 and -1, while 0.5 counts as on: the flag is set for values above
  // zero.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    unsigned mode;
    float input;        // value child's value (modes 1, 3)
    bool linkSecond;    // link 1 linked
    int refers;         // 0 the agent, 1 another object, 2 nothing, 3 a destroyed agent, 4 no CoreRef
    float result;
    bool done, selected;  // the agent's flags after the read
    const char* log;      // the one line logged, or null
  } cases[] = {
      {"state written", 0, 0, true, 0, 0, false, false, nullptr},
      {"animation done at 0.5", 1, 0.5f, true, 0, 0, true, false, nullptr},
      {"animation done at 0", 1, 0.0f, true, 0, 0, false, false, nullptr},
      {"animation done at -1", 1, -1.0f, true, 0, 0, false, false, nullptr},
      {"animation done at NaN", 1, nan, true, 0, 0, false, false, nullptr},
      {"point written", 2, 0, true, 0, 0, false, false, nullptr},
      {"selected at 1", 3, 1.0f, true, 0, 0, false, true, nullptr},
      {"selected at 0", 3, 0.0f, true, 0, 0, false, false, nullptr},
      {"point unlinked", 2, 0, false, 0, 105, false, false,
       "GullFlock_GetFollowingPoint.CGR[].Channel[GullFlock_GetFollowingPoint].ChildLinkError[FollowingPoint]"},
      {"state unlinked", 0, 0, false, 0, 105, false, false,
       "GullFlock_GetStateOfSeagull.CGR[].Channel[GullFlock_GetStateOfSeagull].ChildLinkError[State]"},
      {"flag unlinked", 1, 0, false, 0, 105, false, false,
       "GullFlock_SetCurrentAnimationDone.CGR[].Channel[GullFlock_SetCurrentAnimationDone]."
       "ChildLinkError[IsCurrentAnimationDone? (0/1)]"},
      {"another entity", 3, 1.0f, true, 1, 106, false, false,
       "GullFlock_IsSelected.CGR[].Channel[GullFlock_IsSelected].ChildLinkInvalid[AgentRef]"},
      {"nothing referred", 0, 0, true, 2, 106, false, false,
       "GullFlock_GetStateOfSeagull.CGR[].Channel[GullFlock_GetStateOfSeagull].ChildLinkInvalid[AgentRef]"},
      {"destroyed agent", 1, 1.0f, true, 3, 106, false, false,
       "GullFlock_SetCurrentAnimationDone.CGR[].Channel[GullFlock_SetCurrentAnimationDone]."
       "ChildLinkInvalid[AgentRef]"},
      {"no reference channel", 2, 0, true, 4, 105, false, false,
       "GullFlock_GetFollowingPoint.CGR[].Channel[GullFlock_GetFollowingPoint].ChildLinkError[AgentRef]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Core::ClearErrorLog();
    R3o_Channel* second = nullptr;
    if (c.linkSecond) {
      // GetFollowingPoint writes a vector and so needs a vector child; the other modes read or
      // write a plain value.
      if (c.mode == 2) {
        second = scene->CreateChannel("Value Vector");
      } else {
        second = scene->CreateChannel("Value");
        dynamic_cast<Daz_FloatChannel*>(second)->SetFloat(c.input);
      }
    }
    Daz_FloatChannel* gull = Gull(c.mode, second);
    AIAgentSeagull target;
    target.state = 3;
    // Three different coordinates, so that a swapped pair would show in the checks below.
    target.followingPointX = 1.5f, target.followingPointY = -2.0f, target.followingPointZ = 40.0f;
    target.currentAnimationDone = target.selected = false;
    Other other;
    std::unique_ptr<AIAgentSeagull> gone;
    switch (c.refers) {
      case 0: ref->SetRef(&target); break;
      case 1: ref->SetRef(&other); break;
      case 3:
        // The object is destroyed while ref still refers to it. The expected 106 means the
        // reference emptied itself and no freed agent was reached.
        gone = std::make_unique<AIAgentSeagull>();
        ref->SetRef(gone.get());
        gone.reset();
        break;
      // Link 0 is empty here, so the row expects 105, where a linked CoreRef that refers to
      // nothing gives 106. ref itself stays in the scene, so the ResetRef below still has its
      // channel.
      case 4: gull->SetChild(nullptr, 0); break;
      default: break;
    }
    // Cleared after the setup, so that only messages from the read itself count.
    globalEngine->ClearDebugMessages();
    EXPECT_EQ(gull->GetFloat(), c.result);
    EXPECT_EQ(target.currentAnimationDone, c.done);
    EXPECT_EQ(target.selected, c.selected);
    if (c.log) {
      EXPECT_EQ(Core::ErrorLogLines(), std::vector<std::string>{c.log});
    } else {
      EXPECT_TRUE(Core::ErrorLogLines().empty());
    }
    EXPECT_TRUE(globalEngine->GetDebugMessages(1).empty()) << "messages go to the core log only";
    // Rows that end with 0 have link 1 filled, so second is not null here. The 3 is the state
    // given to target above.
    if (c.result == 0 && c.mode == 0) {
      EXPECT_EQ(dynamic_cast<Daz_FloatChannel*>(second)->GetFloat(), 3.0f);
    }
    if (c.result == 0 && c.mode == 2) {
      D3DXVECTOR3 p = dynamic_cast<Daz_VectorChannel*>(second)->GetVector();
      EXPECT_EQ(p.x, 1.5f);
      EXPECT_EQ(p.y, -2.0f);
      EXPECT_EQ(p.z, 40.0f);
    }
    // target and other live for one round only, while the CoreRef channel stays in the scene, so
    // the reference is dropped before they go.
    ref->ResetRef();
  }
}

TEST_F(GullScene, EveryReadInOnePassDoesTheWork) {
  auto* state = dynamic_cast<Daz_FloatChannel*>(scene->CreateChannel("Value"));
  Daz_FloatChannel* gull = Gull(0, state);
  ref->SetRef(&agent);
  agent.state = 3;
  // One frame covers both reads. A channel that worked once per pass would leave the value at 3
  // after the second read instead of 7.
  scene->Frame({});
  EXPECT_EQ(gull->GetFloat(), 0.0f);
  EXPECT_EQ(state->GetFloat(), 3.0f);
  agent.state = 7;
  EXPECT_EQ(gull->GetFloat(), 0.0f);
  EXPECT_EQ(state->GetFloat(), 7.0f);
}

TEST_F(GullScene, ModeAndNamingFlagSavedAndLoaded) {
  auto* flag = dynamic_cast<Daz_FloatChannel*>(scene->CreateChannel("Value"));
  flag->SetChannelName("flag");
  Daz_FloatChannel* gull = Gull(3, flag);
  std::string path = channelstest::ScratchPath("gull.scene"), error;
  ASSERT_TRUE(scene->Save(path, error)) << error;
  ASSERT_TRUE(scene->Load(path, error)) << error;
  gull = dynamic_cast<Daz_FloatChannel*>(scene->FindByName("GullFlock_IsSelected"));
  ASSERT_NE(gull, nullptr);
  ASSERT_EQ(gull->GetChildCount(), 2);
  EXPECT_STREQ(gull->GetChildCreateType(1)->linkName, "Is Selected?");
  ASSERT_NE(gull->GetChild(1), nullptr);
  EXPECT_STREQ(gull->GetChild(1)->GetChannelName(), "flag");
  auto* loadedRef = dynamic_cast<Daz_CoreRef*>(gull->GetChild(0));
  ASSERT_NE(loadedRef, nullptr);
  // The reference was empty when the scene was saved, so it has to be set before the channel can
  // reach an agent. With the loaded flag at 1, selected turning true shows that both links work
  // after loading.
  loadedRef->SetRef(&agent);
  dynamic_cast<Daz_FloatChannel*>(gull->GetChild(1))->SetFloat(1.0f);
  EXPECT_EQ(gull->GetFloat(), 0.0f);
  EXPECT_TRUE(agent.selected);
  loadedRef->ResetRef();
}

// The dynamic symbols of a library, one "TYPE NAME" line each (nm's demangled form).
std::vector<std::string> DynamicSymbols(const std::string& library, bool defined) {
  // Undefined symbols are the ones the library takes from elsewhere at load time; defined ones are
  // those it brings itself.
  std::string command = "nm -DC " + std::string(defined ? "--defined-only " : "--undefined-only ") + library;
  std::vector<std::string> lines;
  std::istringstream out(channelstest::RunCommand(command).text);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  return lines;
}

// Matches any part of a line, so callers can pass a name cut off before its parameters.
bool HasSymbol(const std::vector<std::string>& lines, const std::string& name) {
  for (const std::string& l : lines)
    if (l.find(name) != std::string::npos) return true;
  return false;
}

// Each listed member of the extension template must be undefined in GullFlock and defined in the
// core library. A definition in GullFlock would mean the template was instantiated there too,
// giving the plugin its own copy.
TEST(GullFlockLibrary, TakesTheExtensionMembersFromTheCoreLibrary) {
  const std::vector<std::string> gullUndefined = DynamicSymbols(GULLFLOCK_LIBRARY, false);
  const std::vector<std::string> gullDefined = DynamicSymbols(GULLFLOCK_LIBRARY, true);
  const std::vector<std::string> coreDefined = DynamicSymbols(CORE_LIBRARY, true);
  // An empty list would pass every check that a symbol is absent, so make sure first that nm works
  // at all.
  ASSERT_FALSE(coreDefined.empty()) << "nm gave nothing";
  // This is the demangler's spelling, with the enum argument as a cast number, and has to match it
  // exactly.
  const std::string ext = "ChannelExtension<Daz_FloatChannel, (ChannelGeneration)0>::";
  for (const char* member : {"GetChildLinkErrorText", "GetChildLinkInvalidText", "CE_SetSelf(",
                             "CreateValueLink(", "CE_SetVector(PelmMathLib::Vec3 const&, unsigned int)"}) {
    SCOPED_TRACE(member);
    EXPECT_TRUE(HasSymbol(gullUndefined, ext + member));
    EXPECT_FALSE(HasSymbol(gullDefined, ext + member));
    EXPECT_TRUE(HasSymbol(coreDefined, ext + member));
  }
  // Looks for the bare template name, so extensions for channel types other than the value channel
  // are covered too.
  EXPECT_FALSE(HasSymbol(gullDefined, "ChannelExtension<")) << "nothing of the extension is defined in GullFlock";
}

}  // namespace
