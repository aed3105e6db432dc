// Scenes over the two procedure plug-ins, loaded as the host loads them: definition channels,
// parameter proxies, call channels and the host's value, vector and list channels.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Daz_RoutineInvoke.h"
#include "Scene.h"
#include "ScratchFolder.h"
#include "VaraRavu.h"

// The definition channel's id is written out here, while the call channel's comes from the
// plug-in's own header, so a new id for the first has to be changed here by hand.
const GUID kRoutineHub = MakeGuid("D276F41E-7917-429D-B26F-219F8390A3A2");
const GUID kRoutineInvoke = MakeGuid(ROUTINE_INVOKE_TYPE);

// Runs a given step when called (an implementation written in the test).
class StepChannel : public R3o_Channel {
 public:
  // May be empty: CallChannel then just counts, which is enough for definitions whose
  // implementation is not meant to compute anything.
  std::function<void()> step;
  int calls = 0;
  void CallChannel() override {
    ++calls;
    if (step) step();
  }
};

// Fixture shared by the call and definition tests. A test builds channels with the helpers, runs
// them with Pass, then reads held values, link tables, the registry and the engine's messages.
// Linking alone defines and binds nothing; that happens when a pass evaluates the channels, so the
// order given to Pass matters.
class ProcedureScene : public ::testing::Test {
 public:
  void SetUp() override {
    // The engine's message list is shared by the tests in the process, and Count needs it to start
    // empty.
    globalEngine->ClearDebugMessages();
    const char* dir = std::getenv("CHANNELS_PLUGIN_DIR");
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on both
    // plug-ins being loaded.
    ASSERT_NE(dir, nullptr);
    std::string error;
    ASSERT_TRUE(plugins.Load(std::string(dir) + "/RoutineHub.so", error)) << error;
    ASSERT_TRUE(plugins.Load(std::string(dir) + "/RoutineInvoke.so", error)) << error;
    scene = std::make_unique<R3oScene>(&plugins);
  }
  void TearDown() override { scene.reset(); }

  // Stores the number as four bytes, lowest first: 10 becomes 0A 00 00 00.
  static R3oScene::Setting Int(const char* tag, uint32_t v) {
    R3oScene::Setting s{tag, {}};
    for (int i = 0; i < 4; ++i) s.data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return s;
  }
  // The closing zero is part of the data, so "x" takes two bytes.
  static R3oScene::Setting Text(const char* tag, const std::string& text) {
    R3oScene::Setting s{tag, std::vector<uint8_t>(text.begin(), text.end())};
    s.data.push_back(0);
    return s;
  }
  // The blocks are handed over in the given order and a tag may occur more than once, as the
  // parameter blocks of a call do.
  void Settings(R3o_Channel* c, const std::vector<R3oScene::Setting>& settings) {
    std::string error;
    ASSERT_TRUE(scene->Reconfigure(c, settings, error)) << error;
  }

  R3o_Channel* Make(const GUID& type, const char* name = nullptr) {
    std::string error;
    R3o_Channel* c = scene->CreateChannel(type, &error);
    EXPECT_NE(c, nullptr) << error;
    if (c && name) c->SetChannelName(name);
    return c;
  }
  Daz_FloatChannel* Value(float v, const char* name = nullptr) {
    auto* c = static_cast<Daz_FloatChannel*>(Make(HostTypes::Value, name));
    c->SetFloat(v);
    return c;
  }
  Daz_VectorChannel* Vector(float x, float y, float z, const char* name = nullptr) {
    auto* c = static_cast<Daz_VectorChannel*>(Make(HostTypes::ValueVector, name));
    c->SetVector(D3DXVECTOR3(x, y, z));
    return c;
  }
  // The index becomes the position on link 0, so the order here is the order of parameters, locals
  // or calls. A null entry leaves its position empty.
  R3o_Channel* List(const std::vector<R3o_Channel*>& children) {
    R3o_Channel* list = Make(HostTypes::ChannelList);
    for (size_t i = 0; i < children.size(); ++i) EXPECT_TRUE(list->SetChild(children[i], 0, static_cast<int>(i)));
    return list;
  }
  // This channel type has no id to create it by, so it is made with new and handed to the scene.
  StepChannel* Step(std::function<void()> step) {
    auto* c = static_cast<StepChannel*>(scene->Adopt(new StepChannel));
    c->step = std::move(step);
    return c;
  }
  // A definition channel in mode 0 with its implementation and parameters.
  R3o_Channel* Definition(const char* name, R3o_Channel* implementation = nullptr, R3o_Channel* parameters = nullptr) {
    R3o_Channel* d = Make(kRoutineHub, name);
    // The mode comes first because it decides the links: mode 0 has five, among them link 4, while
    // mode 10 has four.
    Settings(d, {Int("MODE", 0)});
    if (implementation) {
      EXPECT_TRUE(d->SetChild(implementation, 3));
    }
    if (parameters) {
      EXPECT_TRUE(d->SetChild(parameters, 4));
    }
    return d;
  }
  // A parameter proxy: its variable's channel, and a type (mode) channel unless none.
  R3o_Channel* Proxy(R3o_Channel* variable, R3o_Channel* type = nullptr) {
    R3o_Channel* p = Make(kRoutineHub);
    Settings(p, {Int("MODE", 10)});
    EXPECT_TRUE(p->SetChild(variable, 0));
    if (type) {
      EXPECT_TRUE(p->SetChild(type, 1));
    }
    return p;
  }
  R3o_Channel* Call(const std::string& ownerClass, const std::string& name) {
    R3o_Channel* c = Make(kRoutineInvoke);
    // Gives the call its target as saved settings. Nothing is looked up yet, so the channel has no
    // links until a pass binds it.
    Settings(c, {Int("MODE", 0), Text("OWNC", ownerClass), Text("PRCN", name)});
    return c;
  }
  // One render pass calling the channels in order.
  void Pass(const std::vector<R3o_Channel*>& order) { scene->Frame(order); }
  // The value a channel holds, without evaluating it again.
  static float Held(R3o_Channel* c) { return dynamic_cast<Daz_FloatChannel*>(c)->Daz_FloatChannel::GetFloat(); }

  static std::string LinkName(R3o_Channel* c, int link) {
    const ChildCreation* r = c->GetChildCreateType(link);
    // The length is bounded by the array, so a name that fills it without a closing zero is still
    // read within its limits.
    return r ? std::string(r->linkName, strnlen(r->linkName, sizeof(r->linkName))) : "<no link>";
  }
  static int LinkArgument(R3o_Channel* c, int link) {
    const ChildCreation* r = c->GetChildCreateType(link);
    // A value no test expects from a real link, where the arguments seen are 0, 1 and 2.
    return r ? r->argument : -100;
  }
  static std::vector<std::string> Names(R3o_Channel* c) {
    std::vector<std::string> names;
    for (int i = 0; i < c->GetChildCount(); ++i) names.push_back(LinkName(c, i));
    return names;
  }

  // Fetched anew by each check, because the registry goes away with its last user and Instance
  // then makes another one.
  static ProceduresManager* Registry() { return ProceduresManager::Instance(); }
  static std::vector<std::string> Messages(int level) { return globalEngine->GetDebugMessages(level); }
  static int Count(int level, const std::string& text) {
    int n = 0;
    // Compares whole messages, so the expected text must include the channel prefix; each match
    // adds one.
    for (const std::string& m : Messages(level)) n += m == text;
    return n;
  }

  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;  // goes before the plug-ins
};
