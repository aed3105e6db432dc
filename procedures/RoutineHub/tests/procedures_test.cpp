// Procedures, their execution, the converters, channel-defined procedures, their users and
// the built-in factorial.
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "HostProcedure.h"
#include "ProcedureTestSupport.h"
#include "ProceduresManager.h"

namespace {

// Records the order of backup, call and restore; calls itself once more from the outer call.
class RecordingProcedure : public Procedure {
 public:
  // The log is compared whole and in order, so a hook called once too often fails a test just as a
  // missing one does.
  std::vector<std::string> events;
  // Address of the outermost call's argument list. The hooks compare addresses, not contents, so
  // being handed the wrong list shows up in the log as "?" or "inner".
  VarList* outer = nullptr;
  // While false, ExecuteImpl returns without calling back into Execute, which gives the
  // single-call case.
  bool nest = false;

  // The two hooks only log, so this class shows when Execute calls them and with which list, not
  // what a real backup has to save.
  void BackupParams(VarList* list) override { events.push_back(list == outer ? "backup outer" : "backup ?"); }
  void RestoreParams(VarList* list) override { events.push_back(list == outer ? "restore outer" : "restore ?"); }
  // The nested call passes a different list, so the address test fails there and the recursion
  // ends after one level. The value 5 is returned at both depths to show that Execute hands the
  // implementation's result through.
  int32_t ExecuteImpl(VarList& args) override {
    events.push_back(&args == outer ? "call outer" : "call inner");
    if (&args == outer && nest) {
      VarList inner;
      EXPECT_EQ(Execute(inner), 5);
    }
    return 5;
  }
};

// Execute calls the backup hook only when another call of the same procedure is already running.
// The list passed to the hooks is that of the interrupted call, not that of the new one.
TEST(ProcedureExecute, ANestedCallBacksUpAndRestoresTheOuterArguments) {
  RecordingProcedure p;
  VarList args;
  p.outer = &args;
  EXPECT_EQ(p.Execute(args), 5);
  EXPECT_EQ(p.events, std::vector<std::string>{"call outer"});

  p.events.clear();
  p.nest = true;
  EXPECT_EQ(p.Execute(args), 5);
  // "call outer" precedes the backup because it is the nested Execute, started from inside the
  // outer implementation, that saves the outer arguments. The restore follows once the inner
  // implementation has returned.
  EXPECT_EQ(p.events, (std::vector<std::string>{"call outer", "backup outer", "call inner", "restore outer"}));
  // The stack is empty again: a further call backs nothing up.
  p.events.clear();
  p.nest = false;
  p.Execute(args);
  EXPECT_EQ(p.events, std::vector<std::string>{"call outer"});
}

// A procedure without its own ExecuteImpl succeeds with 0 and leaves a trace at level 2. Level 1,
// which the other tests read for errors, stays empty.
TEST_F(MessagesTest, APlainProcedureTracesItsEmptyImplementation) {
  Procedure p("Ship", "Dock", false);
  EXPECT_EQ(p.OwnerClass(), "Ship");
  EXPECT_FALSE(p.IsStatic());
  EXPECT_EQ(p.Version(), 0u);
  VarList args;
  EXPECT_EQ(p.Execute(args), 0);
  EXPECT_EQ(Messages(2), std::vector<std::string>{"Procedure::ExecuteImpl().EpmtyImplementationExecuted..."});
  EXPECT_TRUE(Messages(1).empty());
}

// Converters.

class ConverterTest : public MessagesTest {
 protected:
  // One float variable per mode, read from value channels on links 0.. of the data channel.
  void FillModes(const std::vector<uint16_t>& modes) {
    // Called once per case, so everything is rebuilt: the list, the links and the channels must
    // have the same count and order, because variable i is matched with link i.
    channels.clear();
    list.ClearVars();
    data = std::make_unique<LinkedChannel>(static_cast<int>(modes.size()));
    for (size_t i = 0; i < modes.size(); ++i) {
      // The starting value -1 marks a variable that was not read. The channels hold 1, 2, 3 and so
      // on, so a read variable i holds i + 1 and the two cannot be confused.
      list.AddVar(VarFloat(modes[i], ("v" + std::to_string(i)).c_str(), -1, -100, 100));
      channels.push_back(std::make_unique<Daz_FloatChannel>());
      channels.back()->SetFloat(static_cast<float>(i + 1));
      data->Link(static_cast<int>(i), channels.back().get());
    }
  }
  // The cast is unchecked, so the index must be that of a float variable. Tests that append a
  // vector to the list must not ask for its value here.
  float ValueOf(unsigned i) { return static_cast<VarFloat*>(list.AtVariable(i))->Value(); }

  VarList list;
  // Links refer to the channels by raw pointer; the channels themselves are owned by the vector
  // below.
  std::unique_ptr<LinkedChannel> data;
  std::vector<std::unique_ptr<Daz_FloatChannel>> channels;
};

// A variable is selected when its mode and the filter have a bit in common. Mode 3 is therefore
// picked by filter 1 and by filter 2, and mode 0 is not picked even by 65535.
TEST_F(ConverterTest, FiltersSelectTheVariablesWhoseModeShareABit) {
  const std::vector<uint16_t> modes = {1, 2, 3, 65535, 0};
  struct Case {
    uint16_t filter;
    std::vector<bool> read;
  } cases[] = {
      {1, {true, false, true, true, false}},
      {2, {false, true, true, true, false}},
      {65535, {true, true, true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    FillModes(modes);
    EXPECT_EQ(ProcedureForHost::FromDataChannelToVar(data.get(), &list, c.filter), 0);
    // With filter 2 the modes 1, 2, 3, 65535, 0 give the values -1, 2, 3, 4, -1.
    for (unsigned i = 0; i < modes.size(); ++i) EXPECT_EQ(ValueOf(i), c.read[i] ? float(i + 1) : -1.0f) << i;

    // Written back the same way: only the selected variables reach their channels.
    for (auto& ch : channels) ch->SetFloat(50);
    // Each channel was set to 50 beforehand, a value no variable holds, so a channel that still
    // reads 50 was not written.
    ProcedureForHost::FromVarToDataChannel(&list, data.get(), c.filter);
    for (unsigned i = 0; i < modes.size(); ++i)
      EXPECT_EQ(channels[i]->GetFloat(), c.read[i] ? float(i + 1) : 50.0f) << i;
  }
}

// Variables are read in list order and the first one out of range ends the reading. What was read
// before it stays, the offending one is set to the bound it crossed, and later ones are not
// touched.
TEST_F(ConverterTest, AValueAboveItsMaximumStopsTheReadingWithThree) {
  FillModes({1, 1, 1});
  channels[1]->SetFloat(250);
  EXPECT_EQ(ProcedureForHost::FromDataChannelToVar(data.get(), &list, 1), 3);
  EXPECT_EQ(ValueOf(0), 1.0f);
  // 250 lies above the maximum of 100, so the variable holds 100 although the call returned 3.
  EXPECT_EQ(ValueOf(1), 100.0f);
  // Still the starting value: the third variable has a valid channel value of 3, but the reading
  // had already stopped.
  EXPECT_EQ(ValueOf(2), -1.0f);
  ASSERT_EQ(Messages(1).size(), 1u);
  // The text between the first pair of brackets is not spelled out here; the parts before and
  // after it are. The message quotes the rejected input, 250, not the clamped value.
  EXPECT_TRUE(MatchesAroundPointer(Messages(1)[0], "ProcedureForHost::FromDataChannelToVar().DataChannel[",
                                   "]->Var[v1].InvalidInput[250].Expected[-100::100]"))
      << Messages(1)[0];
}

TEST_F(MessagesTest, AVectorOutOfRangeIsReportedWithItsThreeComponents) {
  LinkedChannel data(1);
  Daz_VectorChannel child;
  child.SetVector(D3DXVECTOR3(1, -2, 3));
  data.Link(0, &child);
  VarList list;
  // The name holds printf specifiers on purpose. It has to appear in the message unchanged, which
  // shows that it is not used as a format string.
  list.AddVar(VarVec3(VarMode_In, "%s%n", VarVector{0, 0, 0}, VarVector{0, 0, 0}, VarVector{5, 5, 5}));
  EXPECT_EQ(ProcedureForHost::FromDataChannelToVar(&data, &list, 1), 3);
  // Only y = -2 is below its minimum of 0, yet the whole minimum vector is taken. The message
  // still shows all three components as they came in.
  EXPECT_EQ(static_cast<VarVec3*>(list.AtVariable(0))->Value().y, 0.0f);
  ASSERT_EQ(Messages(1).size(), 1u);
  EXPECT_TRUE(MatchesAroundPointer(Messages(1)[0], "ProcedureForHost::FromDataChannelToVar().DataChannel[",
                                   "]->Var[%s%n].InvalidInput[(1,-2,3)].Expected[(0,0,0)::(5,5,5)]"))
      << Messages(1)[0];
}

// A variable that has no usable channel is passed over without an error: the call returns 0 and
// carries on with the next variable.
TEST_F(ConverterTest, EmptyLinksAndChildrenOfAnotherClassLeaveTheVariableAlone) {
  FillModes({1, 1, 3});
  Daz_StringChannel text;
  // Link 0 exists but is empty, link 1 holds a string channel where a float is wanted, and link 2
  // stays valid to show that the reading gets past the first two.
  data->SetChild(nullptr, 0);
  data->Link(1, &text);
  // The fourth variable has index 3 while the data channel has only links 0 to 2.
  list.AddVar(VarVec3(VarMode_In, "vec", VarVector{7, 7, 7}, VarVector{0, 0, 0}, VarVector{9, 9, 9}));
  EXPECT_EQ(ProcedureForHost::FromDataChannelToVar(data.get(), &list, 1), 0);  // no link 3 at all
  EXPECT_EQ(ValueOf(0), -1.0f);
  EXPECT_EQ(ValueOf(1), -1.0f);
  EXPECT_EQ(ValueOf(2), 3.0f);
  ProcedureForHost::FromVarToDataChannel(&list, data.get(), 65535);
  // The string is still null after a write with a filter that selects every variable here, so a
  // child of another class is not written either.
  EXPECT_EQ(text.GetString(), nullptr);
  EXPECT_TRUE(Messages(1).empty());
}

// These converters use the channel bound to each variable as user data instead of the links of a
// data channel. Out of range values are clamped here too, but no message is left at level 1.
TEST_F(MessagesTest, UserDataConvertersClampSilentlyAndSkipUnboundVariables) {
  Daz_FloatChannel value;
  Daz_VectorChannel vector;
  value.SetFloat(12);
  vector.SetVector(D3DXVECTOR3(1, 2, 30));
  VarList list;
  VarFloat f(VarMode_Out, "f", 0, 0, 10);
  // Bound before AddVar, because the list keeps its own copy and a later change to f would not
  // reach it.
  f.SetUserData(&value);
  list.AddVar(f);
  VarVec3 v(VarMode_Out, "v", VarVector{0, 0, 0}, VarVector{0, 0, 0}, VarVector{10, 10, 10});
  v.SetUserData(&vector);
  list.AddVar(v);
  list.AddVar(VarFloat(VarMode_Out, "unbound", 4, 0, 10));

  ProcedureForHost::FromUserDataToVar(&list, 2);
  EXPECT_EQ(static_cast<VarFloat*>(list.AtVariable(0))->Value(), 10.0f);
  // z = 30 exceeds 10, so the whole maximum replaces the vector and x becomes 10 although its
  // input of 1 was in range.
  EXPECT_EQ(static_cast<VarVec3*>(list.AtVariable(1))->Value().x, 10.0f);
  // Without user data there is nothing to read, so the initial 4 remains.
  EXPECT_EQ(static_cast<VarFloat*>(list.AtVariable(2))->Value(), 4.0f);
  EXPECT_TRUE(Messages(1).empty());

  // A value that differs from the variable's 10 makes visible whether the next two calls write to
  // the channel.
  value.SetFloat(-5);
  ProcedureForHost::FromVarToUserData(&list, 1);  // filter 1: nothing selected
  EXPECT_EQ(value.GetFloat(), -5.0f);
  ProcedureForHost::FromVarToUserData(&list, 65535);
  EXPECT_EQ(value.GetFloat(), 10.0f);
  EXPECT_EQ(vector.GetVector().z, 10.0f);

  // A null list or data channel is reported under the name of the parameter and the call returns
  // without using it.
  ProcedureForHost::FromVarToUserData(nullptr, 1);
  ProcedureForHost::FromDataChannelToVar(nullptr, &list, 1);
  EXPECT_EQ(Messages(1), (std::vector<std::string>{"ProcedureForHost::FromVarToUserData().varList",
                                                   "ProcedureForHost::FromDataChannelToVar().dataChannel"}));
}

// Channel-defined procedures.

TEST_F(MessagesTest, VariablesAreMadeFromValueAndVectorChannelsOnly) {
  VarList list;
  Daz_FloatChannel unnamed;
  unnamed.SetFloat(4.5f);
  VarBase* f = HostProcedure::AddVarFromChannel(list, 1, &unnamed);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f, list.AtVariable(0));
  // A channel without a name gets this fixed name, so the variable's name can be compared as a
  // string.
  EXPECT_STREQ(f->Name(), "NO_NAME");
  EXPECT_EQ(f->Type(), VarType_Float);
  EXPECT_EQ(static_cast<VarFloat*>(f)->Value(), 4.5f);
  EXPECT_EQ(static_cast<VarFloat*>(f)->Minimum(), kVarDefaultMinimum);
  // This function does not bind the variable to the channel. AddDefParamFromChannel does, as the
  // test of default parameters shows.
  EXPECT_EQ(f->UserData(), nullptr);

  Daz_VectorChannel heading;
  heading.SetChannelName("heading");
  heading.SetVector(D3DXVECTOR3(0, 1, 2));
  VarBase* v = HostProcedure::AddVarFromChannel(list, 2, &heading);
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->Name(), "heading");
  EXPECT_EQ(static_cast<VarVec3*>(v)->Value().z, 2.0f);
  EXPECT_EQ(static_cast<VarVec3*>(v)->Maximum().y, kVarDefaultMaximum);

  Daz_StringChannel text;
  // A refused channel adds nothing, so the count stays at 2, and it is not reported at this level.
  EXPECT_EQ(HostProcedure::AddVarFromChannel(list, 1, &text), nullptr);
  EXPECT_EQ(list.VarCount(), 2u);
  EXPECT_TRUE(Messages(1).empty());
}

// A definition channel on the exported extension: link 3 holds the implementation.
class DefinitionChannel : public Daz_FloatChannel, public ProcedureChannelExtension {
 public:
  // The order of the names fixes the link numbers: Implementation is the fourth and so gets link
  // 3. The nested call test relies on that number twice, in SetImplChCallOffset and in SetChild.
  DefinitionChannel() {
    CE_SetSelf(this);
    for (const char* name : {"OwnerClass", "Static", "Locals", "Implementation", "Parameters"})
      CreateGenericLink(name);
  }
};

// Runs a given step when called.
class StepChannel : public R3o_Channel {
 public:
  // May be left empty, in which case calling the channel does nothing.
  std::function<void()> step;
  void CallChannel() override {
    if (step) step();
  }
};

// Parameters and locals are tied to their channels through the user data, which is how a call can
// move values between the two. An unsupported channel yields null, adds nothing and is reported.
TEST_F(MessagesTest, DefaultParametersAndLocalsAreBoundToTheirChannels) {
  DefinitionChannel definition;
  HostProcedure p(&definition);
  Daz_FloatChannel param;
  Daz_StringChannel text;
  VarBase* v = p.AddDefParamFromChannel(1, &param);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->UserData(), &param);
  EXPECT_EQ(p.AddDefLocalFromChannel(3, &text), nullptr);
  EXPECT_EQ(p.DefLocals().VarCount(), 0u);
  EXPECT_EQ(Messages(1), std::vector<std::string>{"HostProcedure::AddDefLocalFromChannel().!v"});
  // A null definition is reported by the constructor, which still completes.
  HostProcedure orphan(nullptr);
  EXPECT_EQ(Messages(1).back(), "HostProcedure::HostProcedure()._implCh");
}

// Both calls work through the same three channels, so the inner call overwrites what the outer one
// is using. Execute has to put the outer values back before the outer implementation continues.
TEST_F(MessagesTest, ANestedCallLeavesTheOuterParametersAndLocalsAsItFoundThem) {
  DefinitionChannel definition;
  HostProcedure p(&definition);
  Daz_FloatChannel input, output, local;
  input.SetChannelName("input");
  output.SetChannelName("output");
  local.SetChannelName("local");
  p.AddDefParamFromChannel(1, &input);
  p.AddDefParamFromChannel(2, &output);
  p.AddDefLocalFromChannel(3, &local);
  // Names the link of the definition whose channel is called as the implementation; impl is placed
  // on that same link below.
  p.SetImplChCallOffset(3);

  StepChannel impl;
  std::vector<float> seen;
  impl.step = [&] {
    seen.push_back(input.GetFloat());
    // The input tells the two calls apart: the outer one gets 5 and the inner one 9, so the
    // nesting goes one level deep.
    if (input.GetFloat() == 5) {
      local.SetFloat(7);
      // A copy of the default parameters keeps their channel bindings, so the inner call uses the
      // same input and output channels as the outer.
      VarList inner(p.DefParams());
      static_cast<VarFloat*>(inner.AtVariable(0))->SetClampedValue(9);
      p.Execute(inner);
      // The inner call computed 9 * 10 = 90, and its output came back in its own list.
      EXPECT_EQ(static_cast<VarFloat*>(inner.AtVariable(1))->Value(), 90.0f);
      seen.push_back(local.GetFloat());
      seen.push_back(input.GetFloat());
      // Uses the restored input, 5 * 100 = 500. If the inner 9 were still in the channel the
      // result would be 900.
      output.SetFloat(input.GetFloat() * 100);
    } else {
      // Overwrites the outer call's 7. Without the restore, the outer implementation would read 3
      // here after the nested call.
      local.SetFloat(3);
      output.SetFloat(input.GetFloat() * 10);
    }
  };
  definition.SetChild(&impl, 3);

  VarList args(p.DefParams());
  static_cast<VarFloat*>(args.AtVariable(0))->SetClampedValue(5);
  EXPECT_EQ(p.Execute(args), 0);
  // 5 is the outer input, 9 the inner input, then 7 and 5 are the local and the input as the outer
  // call finds them after the nested one.
  EXPECT_EQ(seen, (std::vector<float>{5, 9, 7, 5}));
  EXPECT_EQ(static_cast<VarFloat*>(args.AtVariable(1))->Value(), 500.0f);
  EXPECT_TRUE(Messages(1).empty());
}

class CountingUser : public HostProcedureUser {
 public:
  int told = 0;
  // Makes the user leave from inside the callback, which changes the procedure's user list while
  // that list is being told.
  bool detachWhenTold = false;
  void OnProcedureUpdate() override {
    ++told;
    if (detachWhenTold) SetCurrentProcedure(nullptr);
  }
};

// The list may hold a user more than once and each occurrence is told. A user that leaves during
// the round must not make the one after it be skipped.
TEST_F(MessagesTest, UsersAreToldOncePerOccurrenceAndMayDetachWhileTold) {
  DefinitionChannel definition;
  HostProcedure p(&definition);
  CountingUser twice, leaver, last;
  p.AddUser(&twice);
  p.AddUser(&twice);
  leaver.detachWhenTold = true;
  leaver.SetCurrentProcedure(&p);
  last.SetCurrentProcedure(&p);
  p.ForceUpdateUsers();
  EXPECT_EQ(twice.told, 2);
  EXPECT_EQ(leaver.told, 1);
  EXPECT_EQ(last.told, 1);
  EXPECT_EQ(leaver.CurrentProcedure(), nullptr);
  // Two entries for twice and one for last remain; leaver removed itself.
  EXPECT_EQ(p.Users().size(), 3u);

  // One call removes both occurrences.
  p.RemoveUser(&twice);
  EXPECT_EQ(p.Users(), std::vector<HostProcedureUser*>{&last});
  p.AddUser(nullptr);
  EXPECT_EQ(Messages(1), std::vector<std::string>{"HostProcedure::AddUser().user"});
}

// Run under the sanitizer build too: the users never reach the deleted procedure again.
TEST_F(MessagesTest, DetachingTheUsersBeforeADeletionLeavesNoneHoldingIt) {
  DefinitionChannel definition;
  // Allocated by hand so that it can be deleted while its users are still alive.
  auto* p = new HostProcedure(&definition);
  HostProcedure other(&definition);
  CountingUser a, b;
  a.SetCurrentProcedure(p);
  b.SetCurrentProcedure(p);
  p->AddUser(&a);  // a second occurrence
  // Has to come before the deletion, since users keep a plain pointer to their procedure. It also
  // clears a user that is listed twice.
  p->DetachUsers();
  EXPECT_TRUE(p->Users().empty());
  delete p;
  EXPECT_EQ(a.CurrentProcedure(), nullptr);
  EXPECT_EQ(b.CurrentProcedure(), nullptr);
  // Taking another procedure makes a user leave its present one first, so a pointer left over from
  // p would be followed here.
  a.SetCurrentProcedure(&other);
  a.SetCurrentProcedure(nullptr);
  EXPECT_TRUE(other.Users().empty());
}

// The factorial.

TEST(Factorial, WrapsModulo2To32AndConvertsAsThe32BitConversionDoes) {
  Procedure* factorial = ProceduresManager::Instance()->GetProcedure("GLOBAL", "Factorial");
  ASSERT_NE(factorial, nullptr);
  // The procedure carries an empty owner class although it is looked up under "GLOBAL".
  EXPECT_EQ(factorial->OwnerClass(), "");
  EXPECT_TRUE(factorial->IsStatic());
  ASSERT_EQ(factorial->DefParams().VarCount(), 2u);
  EXPECT_STREQ(factorial->DefParams().AtVariable(0)->Name(), "n");
  EXPECT_EQ(factorial->DefParams().AtVariable(0)->Mode(), 1);
  EXPECT_STREQ(factorial->DefParams().AtVariable(1)->Name(), "result");
  EXPECT_EQ(factorial->DefParams().AtVariable(1)->Mode(), 2);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float n;
    // The expected results are whole numbers that a float holds exactly, or the minimum itself, so
    // they can be compared for equality.
    float result;
  } cases[] = {{5, 120},
               {2.7f, 2},
               {0, 1},
               {12, 479001600.0f},
               {13, 1932053504.0f},
               {20, 2192834560.0f},
               {33, 2147483648.0f},
               {34, kVarDefaultMinimum},
               {4294967040.0f, kVarDefaultMinimum},
               {4294967296.0f, 1},
               {nan, 1},
               {1e30f, 1},
               {-1, kVarDefaultMinimum}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    VarList args;
    // The argument bypasses the range here: the converters are what check it.
    args.AddVar(VarFloat(1, "n", c.n, -1e38f, 1e38f));
    args.AddVar(VarFloat(2, "result", 0, kVarDefaultMinimum, kVarDefaultMaximum));
    EXPECT_EQ(factorial->Execute(args), 0);
    EXPECT_EQ(static_cast<VarFloat*>(args.AtVariable(1))->Value(), c.result);
  }
}

}  // namespace
