// The local arrays and their command channels through the stand-in host, all four plug-ins
// loaded.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "BuiltinChannels.h"
#include "Engine.h"
#include "LocalArray.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "ScratchFolder.h"
#include "crt.h"

namespace {

// NaN cannot clash with a real index or value in the tables. It compares unequal even to itself,
// so the tests look for it with std::isnan and never with ==.
const float kUnlinked = std::numeric_limits<float>::quiet_NaN();  // marks a link left empty

typedef LocalArray<float> Scalars;
typedef LocalArray<D3DXVECTOR3> Triplets;

// A channel on a "Call channels" list: records the value (or vector) its Value channel holds
// when it is called, then runs its action.
class Recorder : public R3o_Channel {
 public:
  // The log is held by reference, so the vector must outlive each call of the recorder. The
  // watched channel is not owned.
  Recorder(std::vector<std::string>& log, const char* name, R3o_Channel* watched)
      : _log(log), _name(name), _watched(watched) {}
  void CallChannel() override {
    std::string entry = _name;
    // Numbers are cut to whole ones for short log entries such as "a:1", so the tests use whole
    // element values.
    if (auto* f = dynamic_cast<Daz_FloatChannel*>(_watched)) entry += ":" + std::to_string(static_cast<int>(f->GetFloat()));
    if (auto* v = dynamic_cast<Daz_VectorChannel*>(_watched)) {
      D3DXVECTOR3 x = v->GetVector();
      entry += ":" + std::to_string(static_cast<int>(x.x)) + "," + std::to_string(static_cast<int>(x.y)) + "," +
               std::to_string(static_cast<int>(x.z));
    }
    _log.push_back(entry);
    // Runs after the entry is logged, so the log shows the value as it was before the action
    // changes anything.
    if (action) action();
  }
  std::function<void()> action;

 private:
  std::vector<std::string>& _log;
  std::string _name;
  R3o_Channel* _watched;
};

// Exact comparison is fine here because the vectors are copied and not computed. A NaN component
// makes the result false.
bool Same(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Reads the array directly and not through a command, so a check neither uses up a render pass nor
// changes the contents. A channel that is not a float array gives an empty list.
std::vector<float> Elements(R3o_Channel* array) {
  std::vector<float> out;
  Scalars* a = Scalars::FromChannel(array);
  for (size_t i = 0; a && i < a->Size(); ++i) out.push_back(a->At(i));
  return out;
}

// Gives each test a scene with the array and command plug-ins loaded, and helpers that build
// arrays, linked values and commands in a chosen mode. The helpers fill arrays directly, so that a
// command under test is the only one acting on them.
class ArrayScene : public ::testing::Test {
 protected:
  ArrayScene() {
    for (const char* name : {"ScalarRow", "TripletRow", "ScalarRowCmd", "TripletRowCmd"}) {
      std::string error;
      EXPECT_TRUE(plugins.Load(DefaultPluginFolder() + "/" + name + ".so", error)) << error;
    }
    scene = std::make_unique<R3oScene>(&plugins);
    // Debug messages and assert reports are kept outside the scene, so they are cleared for each
    // test; otherwise one test's message would show up in the next one's check.
    globalEngine->ClearDebugMessages();
    crt::ClearAssertReports();
  }
  ~ArrayScene() override {
    if (expectNoReports) {
      EXPECT_TRUE(crt::AssertReports().empty()) << crt::AssertReports().front().expression;
    }
    // The scene is destroyed before the clearing, so that anything raised while its channels go
    // away is removed as well.
    scene.reset();
    globalEngine->ClearDebugMessages();
    crt::ClearAssertReports();
  }

  R3o_Channel* ScalarRow(const std::vector<float>& values) {
    R3o_Channel* array = scene->CreateChannel("ScalarRow");
    Scalars* a = Scalars::FromChannel(array);
    EXPECT_NE(a, nullptr);
    for (float v : values) a->PushBack(v);
    return array;
  }
  R3o_Channel* TripletRow(const std::vector<D3DXVECTOR3>& values) {
    R3o_Channel* array = scene->CreateChannel("TripletRow");
    Triplets* a = Triplets::FromChannel(array);
    EXPECT_NE(a, nullptr);
    for (const D3DXVECTOR3& v : values) a->PushBack(v);
    return array;
  }
  // The mode is set the way a saved scene sets it, as four bytes with the lowest first. Mode 1003
  // is 0x3EB and becomes EB 03 00 00. Two bytes are enough for the modes used here, the highest
  // being 1004.
  template <class C>
  C* Command(const char* type, unsigned mode) {
    auto* cmd = dynamic_cast<C*>(scene->CreateChannel(type));
    EXPECT_NE(cmd, nullptr);
    std::string error;
    EXPECT_TRUE(scene->Reconfigure(
        cmd, {{"MODE", {static_cast<uint8_t>(mode), static_cast<uint8_t>(mode >> 8), 0, 0}}}, error))
        << error;
    return cmd;
  }
  Daz_FloatChannel* Value(float v) {
    auto* value = dynamic_cast<Daz_FloatChannel*>(scene->CreateChannel("Value"));
    value->SetFloat(v);
    return value;
  }
  Daz_VectorChannel* Vector(const D3DXVECTOR3& v) {
    auto* vector = dynamic_cast<Daz_VectorChannel*>(scene->CreateChannel("Value Vector"));
    vector->SetVector(v);
    return vector;
  }
  // One read in a fresh render pass.
  float Read(Daz_FloatChannel* cmd) {
    // The new frame matters: commands work once per pass, so without it a second read would return
    // the "nothing done" value.
    scene->Frame({});
    return cmd->GetFloat();
  }
  D3DXVECTOR3 Read(Daz_VectorChannel* cmd) {
    scene->Frame({});
    return cmd->GetVector();
  }
  std::vector<std::string> Messages() { return globalEngine->GetDebugMessages(1); }

  // Declared before the scene, so it is destroyed after it: the scene holds a pointer to the
  // registry.
  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
  bool expectNoReports = true;
};

TEST_F(ArrayScene, RegistrationNamesAndDependencies) {
  struct Case {
    const char* type;
    const char* name;
    std::vector<std::string> files;
  } cases[] = {
      {"ScalarRow", "ScalarRow", {"MSVCR80.DLL", "MSVCP80.DLL", "MSVCM80.DLL", "Microsoft.VC80.CRT.manifest"}},
      {"TripletRow", "TripletRow", {"MSVCR80.DLL", "MSVCP80.DLL", "MSVCM80.DLL", "Microsoft.VC80.CRT.manifest"}},
      {"ScalarRowCmd", "SCALROW_Get", {}},
      {"TripletRowCmd", "TRIPROW_Get", {}},
  };
  for (const Case& c : cases) {
    R3o_Channel* ch = scene->CreateChannel(c.type);
    ASSERT_NE(ch, nullptr) << c.type;
    EXPECT_STREQ(ch->GetChannelName(), c.name);
    R3o_List list;
    ch->DoDependencyInit(&list);
    // The array channels list the run-time library files they need, while the commands list none.
    EXPECT_EQ(list.libraryDependencies, c.files) << c.type;
    EXPECT_TRUE(list.typeDependencies.empty()) << c.type;
  }
  R3o_Channel* array = scene->CreateChannel("ScalarRow");
  EXPECT_EQ(array->GetChildCount(), 0);
  // An array channel is its own base type, so it cannot stand in for a value. The commands below
  // are based on the host's value types and can be linked wherever a value or vector is accepted.
  EXPECT_EQ(array->GetChannelType()->baseGuid, array->GetChannelType()->typeGuid);
  EXPECT_EQ(scene->CreateChannel("ScalarRowCmd")->GetChannelType()->baseGuid, HostTypes::Value);
  EXPECT_EQ(scene->CreateChannel("TripletRowCmd")->GetChannelType()->baseGuid, HostTypes::ValueVector);
}

TEST_F(ArrayScene, LinksByMode) {
  // The type ids come from live channels, so the link checks compare against what the plug-ins
  // actually registered.
  const GUID scalars = Scalars::FromChannel(scene->CreateChannel("ScalarRow"))->GetChannelType()->typeGuid;
  const GUID triplets = Triplets::FromChannel(scene->CreateChannel("TripletRow"))->GetChannelType()->typeGuid;
  // One row per mode. vectorArray tells which array type link 0 accepts and vectorValue which type
  // a "Value" link has. They differ for ScalarRowCmd from 1000 up: only mode 1004 has a "Value"
  // link there, and it takes a vector.
  struct Case {
    const char* type;
    unsigned mode;
    const char* name;
    std::vector<std::string> links;  // after "Array"
    bool vectorArray, vectorValue;
  } cases[] = {
      {"ScalarRowCmd", 0, "SCALROW_Get", {"Index"}, false, false},
      {"ScalarRowCmd", 1, "SCALROW_Set", {"Index", "Value"}, false, false},
      {"ScalarRowCmd", 2, "SCALROW_Push", {"Value"}, false, false},
      {"ScalarRowCmd", 3, "SCALROW_Reserve", {"Count"}, false, false},
      {"ScalarRowCmd", 4, "SCALROW_Pop", {}, false, false},
      {"ScalarRowCmd", 5, "SCALROW_Clear", {}, false, false},
      {"ScalarRowCmd", 6, "SCALROW_Remove", {"Index"}, false, false},
      {"ScalarRowCmd", 7, "SCALROW_Insert", {"Index", "Value"}, false, false},
      {"ScalarRowCmd", 8, "SCALROW_Count", {"Count"}, false, false},
      {"ScalarRowCmd", 9, "SCALROW_Read/Write", {"Index"}, false, false},
      {"ScalarRowCmd", 10, "SCALROW_For each", {"Value", "Call channels"}, false, false},
      {"ScalarRowCmd", 1000, "SCALROW_Reserve", {"Count"}, true, false},
      {"ScalarRowCmd", 1001, "SCALROW_Clear", {}, true, false},
      {"ScalarRowCmd", 1002, "SCALROW_Remove", {"Index"}, true, false},
      {"ScalarRowCmd", 1003, "SCALROW_Count", {"Count"}, true, false},
      {"ScalarRowCmd", 1004, "SCALROW_For each", {"Value", "Call channels"}, true, true},
      {"TripletRowCmd", 0, "TRIPROW_Get", {"Index"}, true, true},
      {"TripletRowCmd", 1, "TRIPROW_Set", {"Index", "Value"}, true, true},
      {"TripletRowCmd", 2, "TRIPROW_Push", {"Value"}, true, true},
      {"TripletRowCmd", 3, "TRIPROW_Pop", {}, true, true},
      {"TripletRowCmd", 4, "TRIPROW_Insert", {"Index", "Value"}, true, true},
      {"TripletRowCmd", 5, "TRIPROW_Read/Write", {"Index"}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    R3o_Channel* cmd = Command<R3o_Channel>(c.type, c.mode);
    EXPECT_STREQ(cmd->GetChannelName(), c.name);
    // One more than the listed names, for the "Array" link that comes first in each mode. This is
    // an ASSERT because the loop below indexes the links by that count.
    ASSERT_EQ(cmd->GetChildCount(), static_cast<int>(c.links.size()) + 1);
    const ChildCreation* array = cmd->GetChildCreateType(0);
    EXPECT_STREQ(array->linkName, "Array");
    EXPECT_STREQ(array->acceptedType.name, c.vectorArray ? "TripletRow" : "ScalarRow");
    EXPECT_EQ(array->acceptedType.typeGuid, c.vectorArray ? triplets : scalars);
    for (size_t i = 0; i < c.links.size(); ++i) {
      const ChildCreation* link = cmd->GetChildCreateType(static_cast<int>(i + 1));
      EXPECT_EQ(link->linkName, c.links[i]);
      if (c.links[i] == "Call channels") {
        EXPECT_EQ(link->acceptedType.typeGuid, HostTypes::AnyType);
        // The call list takes channels of any type and has no default channel to create, which the
        // index -1 expresses.
        EXPECT_EQ(link->createIndex, -1);
      } else if (c.links[i] == "Value" && c.vectorValue) {
        EXPECT_EQ(link->acceptedType.typeGuid, HostTypes::ValueVector);
      } else {
        EXPECT_EQ(link->acceptedType.typeGuid, HostTypes::Value);
      }
    }
  }
}

// Each float mode's result and its effect on the array, one read each.
TEST_F(ArrayScene, ScalarModesAsTable) {
  // Larger than the greatest 32-bit int, 2147483647, so it has no int equivalent; the expected
  // answer is the bad-index code -2.
  const float big = 3e9f;
  // Each row runs on a fresh array and a fresh command, so rows don't influence one another.
  // Results follow the command's codes: -2 for a bad index, -1 for nothing done, 0 for done,
  // otherwise the element or count.
  struct Case {
    const char* what;
    unsigned mode;
    float index;  // "Index" or "Count"; kUnlinked for none
    float value;  // "Value"; kUnlinked for none
    std::vector<float> before;
    float result;
    std::vector<float> after;
  } cases[] = {
      {"get 2.9", 0, 2.9f, kUnlinked, {1, 2, 3}, 3, {1, 2, 3}},
      {"get 3", 0, 3, kUnlinked, {1, 2, 3}, -2, {1, 2, 3}},
      {"get -0.5 truncates to 0", 0, -0.5f, kUnlinked, {1, 2, 3}, 1, {1, 2, 3}},
      {"get unlinked", 0, kUnlinked, kUnlinked, {1, 2, 3}, -2, {1, 2, 3}},
      {"get beyond int range", 0, big, kUnlinked, {1, 2, 3}, -2, {1, 2, 3}},
      {"read/write 1", 9, 1, kUnlinked, {1, 2, 3}, 2, {1, 2, 3}},
      {"set", 1, 1, 9, {1, 2, 3}, 0, {1, 9, 3}},
      {"set bad index", 1, 3, 9, {1, 2, 3}, -2, {1, 2, 3}},
      {"set no value", 1, 1, kUnlinked, {1, 2, 3}, -1, {1, 2, 3}},
      {"set bad index and no value", 1, -1, kUnlinked, {1, 2, 3}, -2, {1, 2, 3}},
      {"push", 2, kUnlinked, 5, {1}, 5, {1, 5}},
      {"push unlinked", 2, kUnlinked, kUnlinked, {1}, -1, {1}},
      {"reserve -1", 3, -1, kUnlinked, {}, -1, {}},
      {"reserve unlinked", 3, kUnlinked, kUnlinked, {}, -1, {}},
      {"reserve 100", 3, 100, kUnlinked, {}, 0, {}},
      {"pop empty", 4, kUnlinked, kUnlinked, {}, -1, {}},
      {"pop", 4, kUnlinked, kUnlinked, {4, 7}, 7, {4}},
      {"clear", 5, kUnlinked, kUnlinked, {4, 7}, 0, {}},
      {"remove 0", 6, 0, kUnlinked, {4, 7, 8}, 0, {7, 8}},
      {"remove at size", 6, 3, kUnlinked, {4, 7, 8}, -2, {4, 7, 8}},
      {"insert at 1", 7, 1, 6, {4, 7}, 6, {4, 6, 7}},
      {"insert at 0", 7, 0, 6, {4, 7}, 6, {6, 4, 7}},
      {"insert at size", 7, 2, 6, {4, 7}, -2, {4, 7}},
      {"insert no value", 7, 0, kUnlinked, {4, 7}, -1, {4, 7}},
      {"count, link not read", 8, kUnlinked, kUnlinked, {4, 7, 8}, 3, {4, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    R3o_Channel* array = ScalarRow(c.before);
    auto* cmd = Command<Daz_FloatChannel>("ScalarRowCmd", c.mode);
    cmd->SetChild(array, 0);
    // "Value" sits at link 1 for Push but at link 2 for Set and Insert, so the link is found by
    // its name and not by the mode number.
    const ChildCreation* l1 = cmd->GetChildCount() > 1 ? cmd->GetChildCreateType(1) : nullptr;
    const ChildCreation* l2 = cmd->GetChildCount() > 2 ? cmd->GetChildCreateType(2) : nullptr;
    if (!std::isnan(c.index)) cmd->SetChild(Value(c.index), 1);
    if (!std::isnan(c.value)) {
      if (l2 && std::string(l2->linkName) == "Value") cmd->SetChild(Value(c.value), 2);
      if (l1 && std::string(l1->linkName) == "Value") cmd->SetChild(Value(c.value), 1);
    }
    EXPECT_EQ(Read(cmd), c.result);
    // The old value is the one before the last store. The read stores -1 and then its result, so
    // -1 is left here even after a successful operation.
    EXPECT_EQ(cmd->Daz_FloatChannel::GetOldFloat(), -1.0f);  // a read first stores -1
    EXPECT_EQ(Elements(array), c.after);
  }
  // Bad indexes, missing values and empty arrays are reported through the result only, never by a
  // debug message.
  EXPECT_TRUE(Messages().empty());
}

TEST_F(ArrayScene, SecondReadInOnePassAndNoArray) {
  auto* cmd = Command<Daz_FloatChannel>("ScalarRowCmd", 8);
  cmd->SetChild(ScalarRow({1, 2}), 0);
  EXPECT_EQ(Read(cmd), 2);
  // Same pass, so the array isn't touched and -1 comes back, although the count of 2 was read just
  // before. The next frame makes it available again.
  EXPECT_EQ(cmd->GetFloat(), -1);
  EXPECT_EQ(Read(cmd), 2);

  auto* lone = Command<Daz_FloatChannel>("ScalarRowCmd", 8);
  // No array is linked at all, which gives the same -1 as a repeated read.
  EXPECT_EQ(Read(lone), -1);
  auto* vec = Command<Daz_VectorChannel>("TripletRowCmd", 0);
  vec->SetChild(TripletRow({{1, 2, 3}}), 0);
  vec->SetChild(Value(0), 1);
  EXPECT_TRUE(Same(Read(vec), D3DXVECTOR3(1, 2, 3)));
  // The vector command repeats its code in all three components.
  EXPECT_TRUE(Same(vec->GetVector(), D3DXVECTOR3(-1, -1, -1)));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(ArrayScene, TripletModesAsTable) {
  const D3DXVECTOR3 a(1, 2, 3), b(4, 5, 6), v(7, 8, 9);
  // Marks an unlinked vector. Only x is NaN, and the test below looks only at x.
  const D3DXVECTOR3 none(kUnlinked, 0, 0);
  struct Case {
    const char* what;
    unsigned mode;
    float index;
    D3DXVECTOR3 value;  // none for unlinked
    std::vector<D3DXVECTOR3> before;
    D3DXVECTOR3 result;
    std::vector<D3DXVECTOR3> after;
  } cases[] = {
      {"get 1.9", 0, 1.9f, none, {a, b}, b, {a, b}},
      {"get 2", 0, 2, none, {a, b}, {-2, -2, -2}, {a, b}},
      {"get unlinked", 0, kUnlinked, none, {a, b}, {-2, -2, -2}, {a, b}},
      {"read/write 0", 5, 0, none, {a, b}, a, {a, b}},
      {"set", 1, 0, v, {a, b}, {0, 0, 0}, {v, b}},
      {"set bad index", 1, 2, v, {a, b}, {-2, -2, -2}, {a, b}},
      {"set no value", 1, 0, none, {a, b}, {-1, -1, -1}, {a, b}},
      {"push", 2, kUnlinked, v, {a}, v, {a, v}},
      {"push unlinked", 2, kUnlinked, none, {a}, {-1, -1, -1}, {a}},
      {"pop", 3, kUnlinked, none, {a, b}, b, {a}},
      {"pop empty", 3, kUnlinked, none, {}, {-1, -1, -1}, {}},
      {"insert at 1", 4, 1, v, {a, b}, v, {a, v, b}},
      {"insert at size", 4, 2, v, {a, b}, {-2, -2, -2}, {a, b}},
      {"insert no value", 4, 1, none, {a, b}, {-1, -1, -1}, {a, b}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    R3o_Channel* array = TripletRow(c.before);
    auto* cmd = Command<Daz_VectorChannel>("TripletRowCmd", c.mode);
    cmd->SetChild(array, 0);
    if (!std::isnan(c.index)) cmd->SetChild(Value(c.index), 1);
    // Push has no index, so its "Value" is link 1; Set and Insert have it at link 2.
    if (!std::isnan(c.value.x)) cmd->SetChild(Vector(c.value), c.mode == 2 ? 1 : 2);
    EXPECT_TRUE(Same(Read(cmd), c.result));
    Triplets* t = Triplets::FromChannel(array);
    // Stops the test on a size mismatch, since the loop would otherwise index past the end of the
    // shorter array.
    ASSERT_EQ(t->Size(), c.after.size());
    for (size_t i = 0; i < c.after.size(); ++i) EXPECT_TRUE(Same(t->At(i), c.after[i])) << i;
  }
  EXPECT_TRUE(Messages().empty());
}

// Writing into the command: array and stored value per mode; the message in the others.
TEST_F(ArrayScene, ScalarWritesByMode) {
  // The value 0.5 is put into the channel beforehand, so a stored 0.5 means the write left it
  // alone. A bad index differs by mode: Set and Read/Write keep 0.5, while Insert stores -2. Modes
  // that take no written value keep 0.5 and raise the message.
  struct Case {
    unsigned mode;
    float index;
    std::vector<float> after;  // from [1, 2, 3], writing 5
    float stored;              // the channel's value after the write
    bool message;
  } cases[] = {
      {0, 1, {1, 2, 3}, 0.5f, true},   {1, 1, {1, 5, 3}, 5, false},    {1, 3, {1, 2, 3}, 0.5f, false},
      {2, kUnlinked, {1, 2, 3, 5}, 5, false}, {3, 1, {1, 2, 3}, 0.5f, true}, {4, kUnlinked, {1, 2, 3}, 0.5f, true},
      {5, kUnlinked, {1, 2, 3}, 0.5f, true},  {6, 1, {1, 2, 3}, 0.5f, true}, {7, 1, {1, 5, 2, 3}, 5, false},
      {7, 3, {1, 2, 3}, -2, false},     {8, 1, {1, 2, 3}, 0.5f, true},  {9, 2, {1, 2, 5}, 5, false},
      {9, -1, {1, 2, 3}, 0.5f, false},  {10, kUnlinked, {1, 2, 3}, 0.5f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    globalEngine->ClearDebugMessages();
    R3o_Channel* array = ScalarRow({1, 2, 3});
    auto* cmd = Command<Daz_FloatChannel>("ScalarRowCmd", c.mode);
    // The qualified call goes straight to the base class. A plain SetFloat would run the command's
    // override, and the starting value would be treated as a write into the array.
    cmd->Daz_FloatChannel::SetFloat(0.5f);
    cmd->SetChild(array, 0);
    if (!std::isnan(c.index) && c.mode != 2) cmd->SetChild(Value(c.index), 1);
    // No frame is started before this: writes are not bound to the render pass.
    cmd->SetFloat(5);
    EXPECT_EQ(Elements(array), c.after);
    // Also read through the base class, because the command's own GetFloat would store -1 and
    // could run the operation.
    EXPECT_EQ(cmd->Daz_FloatChannel::GetFloat(), c.stored);
    EXPECT_EQ(Messages(), c.message ? std::vector<std::string>{"ScalarRowCmd.ModeNotRecognized"}
                                    : std::vector<std::string>{});
  }
  // No array: nothing at all; a vector mode on a TripletRow is no write mode.
  globalEngine->ClearDebugMessages();
  auto* lone = Command<Daz_FloatChannel>("ScalarRowCmd", 0);
  lone->SetFloat(5);
  EXPECT_TRUE(Messages().empty());
  // Mode 1001 clears the array when read. A write must not do so, hence the size of 1 checked at
  // the end.
  auto* vector = Command<Daz_FloatChannel>("ScalarRowCmd", 1001);
  vector->SetChild(TripletRow({{1, 1, 1}}), 0);
  vector->SetFloat(5);
  EXPECT_EQ(Messages(), std::vector<std::string>{"ScalarRowCmd.ModeNotRecognized"});
  EXPECT_EQ(Triplets::FromChannel(vector->GetChild(0))->Size(), 1u);
}

TEST_F(ArrayScene, TripletWritesByMode) {
  const D3DXVECTOR3 a(1, 2, 3), b(4, 5, 6), v(7, 8, 9), old(0.5f, 0.5f, 0.5f);
  // The same scheme as for the float command: old marks an untouched channel, Set with a bad index
  // keeps it, and Insert with a bad index stores -2 in each component.
  struct Case {
    unsigned mode;
    float index;
    std::vector<D3DXVECTOR3> after;  // from [a, b], writing v
    D3DXVECTOR3 stored;
    bool message;
  } cases[] = {
      {0, 0, {a, b}, old, true},          {1, 1, {a, v}, v, false},   {1, 2, {a, b}, old, false},
      {2, kUnlinked, {a, b, v}, v, false}, {3, kUnlinked, {a, b}, old, true}, {4, 0, {v, a, b}, v, false},
      {4, 2, {a, b}, {-2, -2, -2}, false}, {5, 0, {v, b}, v, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    globalEngine->ClearDebugMessages();
    R3o_Channel* array = TripletRow({a, b});
    auto* cmd = Command<Daz_VectorChannel>("TripletRowCmd", c.mode);
    // Sets the starting value through the base class, so that it isn't written into the array.
    cmd->Daz_VectorChannel::SetVector(old);
    cmd->SetChild(array, 0);
    if (!std::isnan(c.index) && c.mode != 2) cmd->SetChild(Value(c.index), 1);
    cmd->SetVector(v);
    Triplets* t = Triplets::FromChannel(array);
    ASSERT_EQ(t->Size(), c.after.size());
    for (size_t i = 0; i < c.after.size(); ++i) EXPECT_TRUE(Same(t->At(i), c.after[i])) << i;
    EXPECT_TRUE(Same(cmd->Daz_VectorChannel::GetVector(), c.stored));
    EXPECT_EQ(Messages(), c.message ? std::vector<std::string>{"TripletRowCmd.ModeNotRecognized"}
                                    : std::vector<std::string>{});
  }
}

TEST_F(ArrayScene, ForEachWritesThenCallsInOrder) {
  std::vector<std::string> log;
  R3o_Channel* array = ScalarRow({1, 2, 3});
  auto* cmd = Command<Daz_FloatChannel>("ScalarRowCmd", 10);
  Daz_FloatChannel* value = Value(0);
  cmd->SetChild(array, 0);
  cmd->SetChild(value, 1);
  // The third argument is the position within the call list. Position 0 is called before position
  // 1, for each element, after the element has been written to the value channel.
  cmd->SetChild(scene->Adopt(new Recorder(log, "a", value)), 2, 0);
  cmd->SetChild(scene->Adopt(new Recorder(log, "b", value)), 2, 1);
  // An iteration has no result of its own, so it returns -1 even though each element was visited.
  EXPECT_EQ(Read(cmd), -1);
  EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1", "a:2", "b:2", "a:3", "b:3"}));
  EXPECT_EQ(Elements(array), (std::vector<float>{1, 2, 3}));
  EXPECT_TRUE(Messages().empty());

  // A call channel that pops: the loop ends at the array's current end.
  log.clear();
  auto* popper = new Recorder(log, "pop", value);
  // The array shrinks while it is being walked: 3 elements, then 2 after the first round and 1
  // after the second. The third round would need index 2 and doesn't start, so elements 1 and 2
  // are seen and [1] remains.
  popper->action = [array] { Scalars::FromChannel(array)->PopBack(); };
  // Takes the place of recorder "b" at position 1, which is why "b" is absent from the log below.
  cmd->SetChild(scene->Adopt(popper), 2, 1);
  EXPECT_EQ(Read(cmd), -1);
  EXPECT_EQ(log, (std::vector<std::string>{"a:1", "pop:1", "a:2", "pop:2"}));
  EXPECT_EQ(Elements(array), std::vector<float>{1});

  // A Push command on a second array as the Value channel copies the array.
  R3o_Channel* copy = ScalarRow({});
  auto* push = Command<Daz_FloatChannel>("ScalarRowCmd", 2);
  push->SetChild(copy, 0);
  auto* source = ScalarRow({4, 5, 6});
  auto* loop = Command<Daz_FloatChannel>("ScalarRowCmd", 10);
  loop->SetChild(source, 0);
  // The loop writes each element into its "Value" link, which here runs the Push command's
  // SetFloat and appends to the copy. All three writes fall into one pass, so this works only
  // because writes have no pass test.
  loop->SetChild(push, 1);
  EXPECT_EQ(Read(loop), -1);
  EXPECT_EQ(Elements(copy), (std::vector<float>{4, 5, 6}));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(ArrayScene, VectorModesOfTheScalarCommand) {
  const D3DXVECTOR3 a(1, 2, 3), b(4, 5, 6), c(7, 8, 9);
  // The count field feeds link 1, which is "Count" for mode 1000 and "Index" for mode 1002. Thus
  // 1002 with 1 removes the middle vector and leaves 2, while 1002 with 3 is past the end and
  // returns -2. Reserve changes only capacity, so the size stays 3.
  struct Case {
    unsigned mode;
    float count;
    float result;
    size_t size;
  } cases[] = {{1000, 10, 0, 3}, {1000, -1, -1, 3}, {1001, kUnlinked, 0, 0}, {1002, 1, 0, 2},
               {1002, 3, -2, 3}, {1003, kUnlinked, 3, 3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    R3o_Channel* array = TripletRow({a, b, c});
    auto* cmd = Command<Daz_FloatChannel>("ScalarRowCmd", k.mode);
    cmd->SetChild(array, 0);
    // Mode 1001 has no second link, and mode 1003 has one that is not read, so both rows leave it
    // empty.
    if (!std::isnan(k.count)) cmd->SetChild(Value(k.count), 1);
    EXPECT_EQ(Read(cmd), k.result);
    EXPECT_EQ(Triplets::FromChannel(array)->Size(), k.size);
  }
  std::vector<std::string> log;
  auto* each = Command<Daz_FloatChannel>("ScalarRowCmd", 1004);
  Daz_VectorChannel* value = Vector({0, 0, 0});
  each->SetChild(TripletRow({a, b}), 0);
  each->SetChild(value, 1);
  each->SetChild(scene->Adopt(new Recorder(log, "r", value)), 2, 0);
  EXPECT_EQ(Read(each), -1);
  // The value channel holds the current vector at each call, and the vectors arrive in array
  // order.
  EXPECT_EQ(log, (std::vector<std::string>{"r:1,2,3", "r:4,5,6"}));
  // A float array is no array for a vector mode.
  auto* wrong = Command<Daz_FloatChannel>("ScalarRowCmd", 1003);
  wrong->SetChild(ScalarRow({1}), 0);
  // Mode 1003 expects vectors, so the linked float array counts as no array: -1 and not its size
  // of 1.
  EXPECT_EQ(Read(wrong), -1);
  EXPECT_TRUE(Messages().empty());
}

// A loaded scene attaches saved children without the link's type test: a ScalarRow under a
// command in a vector mode, and a TripletRow under a TripletRowCmd's float-typed peer, are
// no arrays.
TEST_F(ArrayScene, SavedChildOfTheWrongKindIsNoArray) {
  R3o_Channel* floats = ScalarRow({1, 2});
  floats->SetChannelName("floats");
  auto* cmd = Command<Daz_FloatChannel>("ScalarRowCmd", 8);
  cmd->SetChild(floats, 0);
  std::string error;
  // The mode changes as a scene file would give it; the saved child comes back unchecked.
  ASSERT_TRUE(scene->Reconfigure(cmd, {{"MODE", {0xE8, 0x03, 0, 0}}}, error)) << error;
  // The float array stays linked although the command is now in mode 1000, whose link 0 is
  // declared for vector arrays. This is the mismatch the rest of the test needs.
  ASSERT_EQ(cmd->GetChild(0), floats);
  const std::string file = channelstest::ScratchPath("wrong.scn");
  ASSERT_TRUE(scene->Save(file, error)) << error;
  ASSERT_TRUE(scene->Load(file, error)) << error;
  // The channels are looked up by name after loading and not through the earlier pointers. The
  // name carries the short mode name, so finding it also shows that the mode was restored.
  auto* loaded = dynamic_cast<Daz_FloatChannel*>(scene->FindByName("SCALROW_Reserve"));
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loaded->GetChild(0), nullptr);
  EXPECT_STREQ(loaded->GetChild(0)->GetChannelName(), "floats");
  // A valid count is linked, so the -1 below can come only from the array being of the wrong kind.
  loaded->SetChild(Value(1000), 1);
  EXPECT_EQ(Read(loaded), -1);
  loaded->SetFloat(3);
  // The write returned before storing anything: the -1 is still the one left by the read above,
  // and 3 was not kept.
  EXPECT_EQ(loaded->Daz_FloatChannel::GetFloat(), -1);

  auto* vec = Command<Daz_VectorChannel>("TripletRowCmd", 2);
  vec->SetChild(ScalarRow({1}), 0);  // SetChild does not test the type either
  vec->SetChild(Vector({1, 1, 1}), 1);
  EXPECT_TRUE(Same(Read(vec), D3DXVECTOR3(-1, -1, -1)));
  vec->SetVector(D3DXVECTOR3(5, 5, 5));
  // The same for vectors: the read left -1 in each component and the refused write did not replace
  // it.
  EXPECT_TRUE(Same(vec->Daz_VectorChannel::GetVector(), D3DXVECTOR3(-1, -1, -1)));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(ArrayScene, PushTakesOnlyAValueChannelClass) {
  R3o_Channel* floats = ScalarRow({1});
  auto* push = Command<Daz_FloatChannel>("ScalarRowCmd", 2);
  push->SetChild(floats, 0);
  R3o_Channel* text = scene->CreateChannel("Text");
  // The link's declared type is not checked when a child is set, so the command itself has to sort
  // out a channel that carries no value.
  push->SetChild(text, 1);
  EXPECT_EQ(Read(push), -1);
  EXPECT_EQ(Elements(floats), std::vector<float>{1});
  // Another plug-in's value channel passes.
  auto* counter = Command<Daz_FloatChannel>("ScalarRowCmd", 8);
  counter->SetChild(ScalarRow({1, 2, 3, 4}), 0);
  push->SetChild(counter, 1);
  // Reading the push reads the counter in the same pass, which returns its four elements as 4, and
  // that number is appended.
  EXPECT_EQ(Read(push), 4);
  EXPECT_EQ(Elements(floats), (std::vector<float>{1, 4}));

  R3o_Channel* vectors = TripletRow({});
  auto* vpush = Command<Daz_VectorChannel>("TripletRowCmd", 2);
  vpush->SetChild(vectors, 0);
  vpush->SetChild(scene->CreateChannel("Text"), 1);
  EXPECT_TRUE(Same(Read(vpush), D3DXVECTOR3(-1, -1, -1)));
  // The size is checked as well as the result, since -1 in each component could also be a pushed
  // vector.
  EXPECT_EQ(Triplets::FromChannel(vectors)->Size(), 0u);
}

TEST_F(ArrayScene, SaveAndLoadKeepModesNotElements) {
  R3o_Channel* floats = ScalarRow({1, 2, 3});
  floats->SetChannelName("floats");
  R3o_Channel* vectors = TripletRow({{1, 2, 3}});
  vectors->SetChannelName("vectors");
  // The two commands are saved in modes other than their initial one, Count and Pop, so that a
  // lost mode would show after loading.
  auto* cmd = Command<Daz_FloatChannel>("ScalarRowCmd", 8);
  cmd->SetChild(floats, 0);
  auto* vcmd = Command<Daz_VectorChannel>("TripletRowCmd", 3);
  vcmd->SetChild(vectors, 0);
  std::string error;
  const std::string file = channelstest::ScratchPath("arrays.scn");
  ASSERT_TRUE(scene->Save(file, error)) << error;
  ASSERT_TRUE(scene->Load(file, error)) << error;
  R3o_Channel* f = scene->FindByName("floats");
  R3o_Channel* v = scene->FindByName("vectors");
  ASSERT_NE(Scalars::FromChannel(f), nullptr);
  ASSERT_NE(Triplets::FromChannel(v), nullptr);
  // The contents of an array live only as long as the scene: the channels come back empty, though
  // three floats and one vector were there when it was saved.
  EXPECT_EQ(Scalars::FromChannel(f)->Size(), 0u);
  EXPECT_EQ(Triplets::FromChannel(v)->Size(), 0u);
  auto* count = dynamic_cast<Daz_FloatChannel*>(scene->FindByName("SCALROW_Count"));
  ASSERT_NE(count, nullptr);
  // The link is restored to the loaded array itself, so the count of 0 below is that of an empty
  // array and not the -1 of a missing one.
  EXPECT_EQ(count->GetChild(0), f);
  EXPECT_EQ(Read(count), 0);
  auto* pop = dynamic_cast<Daz_VectorChannel*>(scene->FindByName("TRIPROW_Pop"));
  ASSERT_NE(pop, nullptr);
  // Pop has the "Array" link alone; a command back in its initial mode would have two links.
  EXPECT_EQ(pop->GetChildCount(), 1);
  EXPECT_TRUE(Same(Read(pop), D3DXVECTOR3(-1, -1, -1)));
  // Calling an array changes nothing.
  Scalars::FromChannel(f)->PushBack(8);
  // The array is data only; its element must survive being called like any other channel.
  f->CallChannel();
  EXPECT_EQ(Elements(f), std::vector<float>{8});
}

}  // namespace
