// The procedure definition channel and its parameter proxies, through the stand-in host.
#include "ProcedureScene.h"

namespace {

using DefinitionTest = ProcedureScene;

// Takes one definition through its owner-class and static links. Each change takes effect in the
// next pass, when the procedure is rebuilt, its version goes up and it is filed under its current
// owner class.
TEST_F(DefinitionTest, ANamedDefinitionRegistersAStaticGlobalProcedure) {
  StepChannel* impl = Step(nullptr);
  R3o_Channel* d = Definition("Launch", impl);
  EXPECT_EQ(Names(d), (std::vector<std::string>{"OwnerClass [optional=global]", "Static? [optional=true]",
                                                "LocalVars [optional=none]", "Implementation",
                                                "Parameters [optional=none]"}));
  EXPECT_EQ(LinkArgument(d, 3), 0);
  EXPECT_EQ(LinkArgument(d, 4), 1);
  Pass({d});
  EXPECT_EQ(Held(d), 0.0f);
  Procedure* p = Registry()->GetProcedure("GLOBAL", "Launch");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->OwnerClass(), "GLOBAL");
  EXPECT_TRUE(p->IsStatic());
  EXPECT_EQ(p->DefParams().VarCount(), 0u);
  EXPECT_EQ(p->Version(), 1u);
  EXPECT_EQ(impl->calls, 0);  // defining does not run it
  // The complete level-2 log of one rebuild, in order, so an added or moved message fails here.
  EXPECT_EQ(Messages(2), (std::vector<std::string>{"UpdateProcedureDefinition.>>",
                                                   "Version[1].OwnerClass[GLOBAL].Name[Launch].Static[true]",
                                                   "LocalsVariables[0]", "Parameters[0]",
                                                   "UpdateProcedureDefinition.OK"}));
  EXPECT_TRUE(Messages(1).empty());

  // An owner class from a text channel; any channel on link 1 makes it non-static.
  auto* owner = static_cast<Daz_StringChannel*>(Make(HostTypes::Text));
  owner->SetString("Ship");
  d->SetChild(owner, 0);
  // Holds 0 on purpose: what counts is that the link is occupied, not the value.
  d->SetChild(Value(0), 1);
  Pass({d});
  // The procedure was moved, not copied: the GLOBAL entry is gone, and version 2 shows it is the
  // second build.
  EXPECT_EQ(Registry()->GetProcedure("GLOBAL", "Launch"), nullptr);
  p = Registry()->GetProcedure("Ship", "Launch");
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->IsStatic());
  EXPECT_EQ(p->Version(), 2u);

  // Another kind of channel on the owner-class link counts as none.
  d->SetChild(Value(3), 0);
  Pass({d});
  EXPECT_NE(Registry()->GetProcedure("GLOBAL", "Launch"), nullptr);
  EXPECT_TRUE(Messages(1).empty());

  // A second evaluation in the pass sets and returns 0 and rebuilds nothing.
  uint32_t version = Registry()->GetProcedure("GLOBAL", "Launch")->Version();
  EXPECT_EQ(dynamic_cast<Daz_FloatChannel*>(d)->GetFloat(), 0.0f);
  EXPECT_EQ(Registry()->GetProcedure("GLOBAL", "Launch")->Version(), version);
}

TEST_F(DefinitionTest, ANamelessDefinitionFailsWithThree) {
  R3o_Channel* d = Definition("");
  // Replaces the empty name by none at all, which the message prints as "null".
  d->SetChannelName(nullptr);
  Pass({d});
  EXPECT_EQ(Held(d), 3.0f);
  EXPECT_EQ(Messages(1), std::vector<std::string>{"RoutineHub_PrcImpl.CGR[].Channel[null].InvalidProcedureName!"});
}

// A gap ends the list: the third position is empty, so "unlisted" in the fourth is not a parameter
// and the count is 2.
TEST_F(DefinitionTest, LocalsAndParametersComeInOrderUpToTheFirstEmptyPosition) {
  Daz_FloatChannel* f = Value(2, "f");
  Daz_VectorChannel* v = Vector(1, 2, 3, "v");
  Daz_FloatChannel* unlisted = Value(9, "unlisted");
  R3o_Channel* locals = List({Value(0, "tmp")});
  R3o_Channel* params = List({f, Proxy(v, Value(3)), nullptr, unlisted});
  R3o_Channel* d = Definition("Scale", Step(nullptr), params);
  d->SetChild(locals, 2);
  Pass({d});
  ASSERT_EQ(Held(d), 0.0f);
  // The links and channels kept by the procedure are reached through HostProcedure, not through
  // the base type the registry returns.
  auto* p = dynamic_cast<HostProcedure*>(Registry()->GetProcedure("GLOBAL", "Scale"));
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->DefParams().VarCount(), 2u);
  EXPECT_STREQ(p->DefParams().AtVariable(0)->Name(), "f");
  // A plain value channel becomes an input with mode 1, and its variable keeps the channel as user
  // data, which ties the two together for copying.
  EXPECT_EQ(p->DefParams().AtVariable(0)->Mode(), 1);
  EXPECT_EQ(p->DefParams().AtVariable(0)->UserData(), f);
  EXPECT_EQ(p->DefParams().AtVariable(1)->Type(), VarType_Vec3);
  EXPECT_EQ(p->DefParams().AtVariable(1)->Mode(), 3);
  ASSERT_EQ(p->DefLocals().VarCount(), 1u);
  // Locals get mode 3, in and out, without needing a proxy.
  EXPECT_EQ(p->DefLocals().AtVariable(0)->Mode(), 3);
  // The implementation's link number on the definition channel.
  EXPECT_EQ(p->ImplChCallOffset(), 3u);
  EXPECT_EQ(p->ParamsCh(), params);
  // The log numbers variables from 00, so the vector in second place is 01.
  EXPECT_EQ(Count(2, "[01].Type[1].Mode[3].Name[v]"), 1);
  EXPECT_EQ(Count(2, "[00].Type[0].Mode[3].Name[tmp]"), 1);
}

// One bad entry makes the whole definition fail with 1 and register nothing, even when good
// entries come before it.
TEST_F(DefinitionTest, AnUnusableParameterOrLocalStopsTheRebuildWithOne) {
  auto* text = Make(HostTypes::Text, "label");
  // Each case arranges one fault and names the message it must give. Link numbers in the messages
  // count from 1, so a channel at index 2 is reported as Link[3].
  struct Case {
    const char* what;
    std::function<void(R3o_Channel* d)> arrange;
    const char* message;
  } cases[] = {
      {"a text channel third among the parameters",
       [&](R3o_Channel* d) { d->SetChild(List({Value(1), Proxy(Vector(0, 0, 0), Value(2)), text}), 4); },
       "InvalidConfigOrParamVariable.Link[3]"},
      {"a definition not in proxy mode among the parameters",
       [&](R3o_Channel* d) { d->SetChild(List({Definition("Inner")}), 4); },
       "InvalidConfigOrParamVariable.Link[1]"},
      {"a proxy without its variable", [&](R3o_Channel* d) { d->SetChild(List({Value(1), Proxy(nullptr)}), 4); },
       "NoVariableBelowProxy!.Skipping..."},
      {"a text channel second among the locals", [&](R3o_Channel* d) { d->SetChild(List({Value(1), text}), 2); },
       "InvalidLocalVariable.Link[2]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    globalEngine->ClearDebugMessages();
    // Built without an implementation, so the failure comes from the parameters or locals.
    R3o_Channel* d = Definition("Broken");
    c.arrange(d);
    Pass({d});
    EXPECT_EQ(Held(d), 1.0f);
    EXPECT_EQ(Count(1, std::string("RoutineHub_PrcImpl.CGR[].Channel[Broken].") + c.message), 1);
    EXPECT_EQ(Registry()->GetProcedure("GLOBAL", "Broken"), nullptr);
    // The next case uses the same name, so this definition has to go first.
    scene->DeleteChannel(d);
  }
}

// Bad settings on a proxy do not stop the rebuild: the mode falls back to 1 with a message, and an
// unusable bound falls back to its default.
TEST_F(DefinitionTest, AProxyGivesItsParameterAModeAndARange) {
  auto* text = Make(HostTypes::Text);
  // A maximum of 2 below the minimum of 5: the minimum is kept and the maximum becomes the
  // default.
  auto* min5 = Value(5), *max2 = Value(2);
  R3o_Channel* zeroType = Proxy(Value(0, "zero"), Value(0));
  R3o_Channel* textType = Proxy(Value(0, "wrongKind"));
  textType->SetChild(text, 1);  // past the host's type check
  R3o_Channel* ranged = Proxy(Value(0, "ranged"));
  ranged->SetChild(min5, 2);
  ranged->SetChild(max2, 3);
  // 65535 is taken over as the mode unchanged, unlike 0, which is refused.
  R3o_Channel* vectorRange = Proxy(Vector(0, 0, 0, "vec"), Value(65535));
  vectorRange->SetChild(Vector(-1, -1, -1), 2);
  vectorRange->SetChild(Value(4), 3);  // a value for a vector bound counts as none
  R3o_Channel* d = Definition("Ranges", Step(nullptr), List({zeroType, textType, ranged, vectorRange}));
  Pass({d});
  ASSERT_EQ(Held(d), 0.0f);
  const VarList& params = Registry()->GetProcedure("GLOBAL", "Ranges")->DefParams();
  ASSERT_EQ(params.VarCount(), 4u);
  EXPECT_EQ(params.AtVariable(0)->Mode(), 1);
  EXPECT_EQ(params.AtVariable(1)->Mode(), 1);
  // Once for the type value 0 and once for the text channel. The proxy with no type channel adds
  // no message.
  EXPECT_EQ(Count(1, "RoutineHub_PrcImpl.CGR[].Channel[Ranges].Invalid.Mode[1].UsingDefault..."), 2);
  auto* r = static_cast<const VarFloat*>(params.AtVariable(2));
  EXPECT_EQ(r->Minimum(), 5.0f);
  EXPECT_EQ(r->Maximum(), kVarDefaultMaximum);
  auto* v = static_cast<const VarVec3*>(params.AtVariable(3));
  EXPECT_EQ(v->Mode(), 65535);
  EXPECT_EQ(v->Minimum().y, -1.0f);
  EXPECT_EQ(v->Maximum().y, kVarDefaultMaximum);
}

// Changing the mode away from 0 unregisters at once, but changing it back needs a pass before the
// procedure exists again.
TEST_F(DefinitionTest, LeavingModeZeroRemovesTheProcedureAndComingBackDefinesItAgain) {
  R3o_Channel* d = Definition("Cycle", Step(nullptr));
  Pass({d});
  ASSERT_NE(Registry()->GetProcedure("GLOBAL", "Cycle"), nullptr);
  Settings(d, {Int("MODE", 10)});
  EXPECT_EQ(Registry()->GetProcedure("GLOBAL", "Cycle"), nullptr);
  // Mode 10 has the proxy's links: variable, type, minimum and maximum.
  EXPECT_EQ(d->GetChildCount(), 4);
  Pass({d});
  EXPECT_EQ(Held(d), 0.0f);
  // A proxy is read by its definition; evaluated directly in a pass, it gives this message and
  // holds 0.
  EXPECT_EQ(Count(1, "RoutineHub.ModeNotRecognized"), 1);
  Settings(d, {Int("MODE", 0)});
  // Setting the mode alone registers nothing.
  EXPECT_EQ(Registry()->GetProcedure("GLOBAL", "Cycle"), nullptr);
  Pass({d});
  Procedure* p = Registry()->GetProcedure("GLOBAL", "Cycle");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Version(), 1u);  // a new procedure
}

// Two live definitions with one name and owner class compete for a single registry entry. Which
// one holds it changes from pass to pass, so a caller of "Twin" cannot count on either.
TEST_F(DefinitionTest, TwoDefinitionsOfOneNameTakeTurnsHoldingTheEntry) {
  R3o_Channel* first = Definition("Twin", Step(nullptr));
  R3o_Channel* second = Definition("Twin", Step(nullptr));
  Pass({first, second});
  EXPECT_EQ(Count(1, "ProceduresManager::Register().Procedure[Twin].OwnerClass[GLOBAL].AlreadyExists!"), 1);
  // Kept to compare identity: each procedure stays alive with its definition, so a different
  // pointer means the other one holds the entry.
  Procedure* held = Registry()->GetProcedure("GLOBAL", "Twin");
  Pass({first, second});
  Procedure* lastSecond = Registry()->GetProcedure("GLOBAL", "Twin");
  EXPECT_NE(lastSecond, held);
  Pass({second, first});
  EXPECT_EQ(Registry()->GetProcedure("GLOBAL", "Twin"), held);
  // Still one: the clash was reported in the first pass, and the later changes of holder add no
  // message.
  EXPECT_EQ(Count(1, "ProceduresManager::Register().Procedure[Twin].OwnerClass[GLOBAL].AlreadyExists!"), 1);
}

}  // namespace
