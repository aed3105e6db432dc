// The procedure call channel, with definitions, the built-in factorial and saved scenes.
#include "ProcedureScene.h"

namespace {

using CallTest = ProcedureScene;

// "Twice": y = 2x on its parameters, x in and y out (through a proxy of mode 2).
struct Twice {
  // x and y are the channels behind the parameters. The implementation works on these, and a call
  // copies between them and the channels on its own links.
  Daz_FloatChannel* x;
  Daz_FloatChannel* y;
  StepChannel* impl;
  R3o_Channel* definition;
};

// Builds the channels without registering anything: the procedure can be found once a pass has
// evaluated the definition.
Twice DefineTwice(ProcedureScene& s, const char* name, bool isStatic = true) {
  Twice t{};
  t.x = s.Value(0, "x");
  t.y = s.Value(0, "y");
  // The step outlives this function's local t, so it captures copies of the two pointers instead
  // of a reference to t.
  Daz_FloatChannel* x = t.x;
  Daz_FloatChannel* y = t.y;
  t.impl = s.Step([x, y] { y->SetFloat(2 * x->GetFloat()); });
  // The list order gives the link order, x then y. A plain value channel is an input; the proxy's
  // type value 2 makes y an output.
  t.definition = s.Definition(name, t.impl, s.List({x, s.Proxy(y, s.Value(2))}));
  // Link 1 counts by being occupied, not by its value: a channel holding 0 there makes the
  // procedure non-static as well.
  if (!isStatic) t.definition->SetChild(s.Value(1), 1);
  return t;
}

// Follows a call from unbound to bound to linked. The first pass that includes it finds the
// procedure and creates the links, and children can be attached after that.
TEST_F(CallTest, AStaticProcedureReadsItsInputAndWritesItsOutputLinks) {
  Twice t = DefineTwice(*this, "Twice");
  R3o_Channel* c = Call("GLOBAL", "Twice");
  EXPECT_EQ(c->GetChildCount(), 0);
  // Registers the procedure before the call looks for it.
  Pass({t.definition});
  Pass({t.definition, c});  // binding makes the links; nothing is linked yet
  EXPECT_EQ(Held(c), 0.0f);
  EXPECT_STREQ(c->GetChannelName(), "GLOBAL :: Twice");
  ASSERT_EQ(Names(c), (std::vector<std::string>{"x", "y"}));
  // The link argument follows from the parameter's mode: in (1) gives 1, out (2) gives 0, and in
  // and out (3) gives 2.
  EXPECT_EQ(LinkArgument(c, 0), 1);
  EXPECT_EQ(LinkArgument(c, 1), 0);
  EXPECT_EQ(c->GetChildCreateType(1)->acceptedType.typeGuid, HostTypes::Value);
  EXPECT_EQ(Count(2, "RoutineInvoke_Call.CGR[].Channel[GLOBAL :: Twice].CreatingNewSetOfChildLinks!"), 1);

  Daz_FloatChannel* in = Value(4);
  Daz_FloatChannel* out = Value(-1);
  c->SetChild(in, 0);
  c->SetChild(out, 1);
  // The input 4 is copied to x, the step sets y to 2 * 4 = 8, and y is copied to the output link.
  // The input channel keeps its 4 because x is not written back.
  Pass({t.definition, c});
  EXPECT_EQ(Held(c), 0.0f);
  EXPECT_EQ(out->GetFloat(), 8.0f);
  EXPECT_EQ(in->GetFloat(), 4.0f);

  // A second evaluation in the pass returns 0 and calls nothing.
  int calls = t.impl->calls;
  // A marker: if the procedure ran again, this would turn back into 8.
  out->SetFloat(-1);
  EXPECT_EQ(dynamic_cast<Daz_FloatChannel*>(c)->GetFloat(), 0.0f);
  EXPECT_EQ(t.impl->calls, calls);
  EXPECT_EQ(out->GetFloat(), -1.0f);
}

// "This" takes link 0 and moves each parameter up by one, so x is link 1 and y is link 2.
TEST_F(CallTest, ANonStaticProcedureHasThisFirstAndItsParametersAfter) {
  Twice t = DefineTwice(*this, "Twice", false);
  R3o_Channel* c = Call("GLOBAL", "Twice");
  Pass({t.definition, c});
  ASSERT_EQ(Names(c), (std::vector<std::string>{"This", "x", "y"}));
  EXPECT_STREQ(c->GetChildCreateType(0)->acceptedType.name, "CoreRef");
  EXPECT_EQ(c->GetChildCreateType(0)->acceptedType.typeGuid, MakeGuid("34B011DC-643D-4244-A707-71FB7AE9F1AB"));
  EXPECT_EQ(LinkArgument(c, 0), 1);
  EXPECT_EQ(LinkArgument(c, 1), 1);
  EXPECT_EQ(LinkArgument(c, 2), 0);
  // Link 0 stays empty; the call still runs and turns 5 into 10.
  Daz_FloatChannel* in = Value(5);
  Daz_FloatChannel* out = Value(0);
  c->SetChild(in, 1);
  c->SetChild(out, 2);
  Pass({t.definition, c});
  EXPECT_EQ(out->GetFloat(), 10.0f);
}

TEST_F(CallTest, StaticToNonStaticMakesTheLinksAgain) {
  Twice t = DefineTwice(*this, "Twice");
  R3o_Channel* c = Call("GLOBAL", "Twice");
  Pass({t.definition, c});
  ASSERT_EQ(c->GetChildCount(), 2);
  // Put on x's link so that its loss can be seen once the links are made again.
  c->SetChild(Value(1), 0);
  // Makes the definition non-static. The call notices in the next pass, after the definition has
  // been evaluated.
  t.definition->SetChild(Value(1), 1);
  Pass({t.definition, c});
  EXPECT_EQ(Names(c), (std::vector<std::string>{"This", "x", "y"}));
  // x is now link 1, and its earlier child was not carried over from link 0.
  EXPECT_EQ(c->GetChild(1), nullptr);  // made anew
  // One set from the first binding and one from the change to non-static.
  EXPECT_EQ(Count(2, "RoutineInvoke_Call.CGR[].Channel[GLOBAL :: Twice].CreatingNewSetOfChildLinks!"), 2);
}

// An empty owner class is not taken as GLOBAL when looking up, even for the built-in procedure.
// The rest checks a good result and an input outside the parameter's range.
TEST_F(CallTest, TheFactorialIsFoundWithGlobalOnly) {
  R3o_Channel* unowned = Call("", "Factorial");
  Pass({unowned});
  EXPECT_EQ(Held(unowned), 1.0f);
  const std::string prefix = "RoutineInvoke_Call.CGR[].Channel[ :: Factorial].";
  EXPECT_EQ(Count(1, prefix + "UpdatingProcedure[/Factorial].NotFound!"), 1);
  // Two, because ShowTwice sends the text through LogMessage and then to the engine's level-1
  // sink. The lookup's own message above comes once.
  EXPECT_EQ(Count(1, prefix + "CannotFindProcedure.Skipping..."), 2);

  R3o_Channel* c = Call("GLOBAL", "Factorial");
  Daz_FloatChannel* n = Value(5);
  Daz_FloatChannel* result = Value(0);
  // No definition is needed in the pass, as the registry brings the factorial itself. This pass
  // makes the links and the next one computes 5! = 120.
  Pass({c});
  ASSERT_EQ(Names(c), (std::vector<std::string>{"n", "result"}));
  c->SetChild(n, 0);
  c->SetChild(result, 1);
  Pass({c});
  EXPECT_EQ(Held(c), 0.0f);
  EXPECT_EQ(result->GetFloat(), 120.0f);

  globalEngine->ClearDebugMessages();
  // n has a minimum of 0, so copying -1 in fails and the call ends with 3 before anything is
  // written out. The 7 in result shows that.
  n->SetFloat(-1);
  result->SetFloat(7);
  Pass({c});
  EXPECT_EQ(Held(c), 3.0f);
  EXPECT_EQ(result->GetFloat(), 7.0f);
  std::vector<std::string> level1 = Messages(1);
  // One message from the variable that refused the value, then the call channel's own message
  // twice.
  ASSERT_EQ(level1.size(), 3u);
  // Checks the start and the end of the message; what stands between the first brackets is left
  // open.
  EXPECT_EQ(level1[0].find("ProcedureForHost::FromDataChannelToVar().DataChannel["), 0u) << level1[0];
  EXPECT_NE(level1[0].find("]->Var[n].InvalidInput[-1].Expected[0::3.40282e+38]"), std::string::npos) << level1[0];
  EXPECT_EQ(level1[1], "RoutineInvoke_Call.CGR[].Channel[GLOBAL :: Factorial].ProcedureForHost::FromDataChannelToVar()");
  EXPECT_EQ(level1[2], level1[1]);
}

// Shows that a parameter of mode 3 goes both ways and that locals are channels the implementation
// can use without their becoming links of the call.
TEST_F(CallTest, AFloatAndAVectorParameterAndALocalAreReadBack) {
  Daz_FloatChannel* f = Value(0, "factor");
  Daz_VectorChannel* v = Vector(0, 0, 0, "point");
  Daz_FloatChannel* local = Value(0, "sum");
  StepChannel* impl = Step([=] {
    D3DXVECTOR3 p = v->GetVector();
    // The sum goes through the local before the vector is overwritten: (1, 2, 3) gives 6, and with
    // factor 10 the vector becomes (10, 20, 6).
    local->SetFloat(p.x + p.y + p.z);
    v->SetVector(D3DXVECTOR3(p.x * f->GetFloat(), p.y * f->GetFloat(), local->GetFloat()));
  });
  R3o_Channel* d = Definition("Scale", impl, List({f, Proxy(v, Value(3))}));
  // Link 2 holds the locals, so "sum" is missing from the call's link names below.
  d->SetChild(List({local}), 2);
  R3o_Channel* c = Call("GLOBAL", "Scale");
  Pass({d, c});
  ASSERT_EQ(Names(c), (std::vector<std::string>{"factor", "point"}));
  EXPECT_EQ(LinkArgument(c, 1), 2);
  EXPECT_EQ(c->GetChildCreateType(1)->acceptedType.typeGuid, HostTypes::ValueVector);
  Daz_VectorChannel* io = Vector(1, 2, 3);
  c->SetChild(Value(10), 0);
  c->SetChild(io, 1);
  Pass({d, c});
  EXPECT_EQ(Held(c), 0.0f);
  D3DXVECTOR3 back = io->GetVector();
  EXPECT_EQ(back.x, 10.0f);
  EXPECT_EQ(back.y, 20.0f);
  EXPECT_EQ(back.z, 6.0f);
  // The local's channel keeps its last value after the call.
  EXPECT_EQ(local->GetFloat(), 6.0f);
}

// "Quad" runs "Twice" twice through two more call channels: calls nest across procedures.
TEST_F(CallTest, ANestedCallThroughSecondCallChannels) {
  Twice t = DefineTwice(*this, "Twice");
  Daz_FloatChannel* a = Value(0, "a");
  Daz_FloatChannel* b = Value(0, "b");
  Daz_FloatChannel* half = Value(0, "half");
  R3o_Channel* inner1 = Call("GLOBAL", "Twice");
  R3o_Channel* inner2 = Call("GLOBAL", "Twice");
  // The implementation is a list, so its two calls run in order; the second depends on what the
  // first leaves in "half".
  R3o_Channel* quad = Definition("Quad", List({inner1, inner2}), List({a, Proxy(b, Value(2))}));
  R3o_Channel* c = Call("GLOBAL", "Quad");
  Pass({t.definition, quad});
  Pass({t.definition, quad, c});  // binds the outer call
  // The inner calls are in no pass list. They were bound when the outer call ran them as the
  // implementation of "Quad".
  for (R3o_Channel* inner : {inner1, inner2}) ASSERT_EQ(inner->GetChildCount(), 2);
  // Chains the calls through "half": a = 3 gives half = 6, and half = 6 gives b = 12. Both calls
  // use the same x and y of "Twice", one after the other.
  inner1->SetChild(a, 0);
  inner1->SetChild(half, 1);
  inner2->SetChild(half, 0);
  inner2->SetChild(b, 1);
  Daz_FloatChannel* out = Value(0);
  c->SetChild(Value(3), 0);
  c->SetChild(out, 1);
  Pass({t.definition, quad, c});
  EXPECT_EQ(Held(c), 0.0f);
  EXPECT_EQ(out->GetFloat(), 12.0f);
}

// The call must let go of a procedure whose definition is deleted, but keep its signature and
// links so that a later definition can take over.
TEST_F(CallTest, ADeletedDefinitionLeavesTheCallUnboundAndFailingWithOne) {
  Twice t = DefineTwice(*this, "Twice");
  R3o_Channel* c = Call("GLOBAL", "Twice");
  Pass({t.definition, c});
  Daz_FloatChannel* out = Value(0);
  c->SetChild(Value(2), 0);
  c->SetChild(out, 1);
  Pass({t.definition, c});
  ASSERT_EQ(out->GetFloat(), 4.0f);
  scene->DeleteChannel(t.definition);
  // Drops the messages of the working passes, so the count below covers the failing one.
  globalEngine->ClearDebugMessages();
  Pass({c});
  EXPECT_EQ(Held(c), 1.0f);
  // One failure, reported twice by ShowTwice.
  EXPECT_EQ(Count(1, "RoutineInvoke_Call.CGR[].Channel[GLOBAL :: Twice].CannotFindProcedure.Skipping..."), 2);
  // Defined again, it is found again with the links as they were.
  Twice again = DefineTwice(*this, "Twice");
  // The new procedure has the same signature as the one the links were made for, so they are not
  // rebuilt and keep their children.
  Pass({again.definition, c});
  EXPECT_EQ(Held(c), 0.0f);
  EXPECT_EQ(c->GetChildCount(), 2);
  EXPECT_EQ(c->GetChild(1), out);
}

// A bound call follows the procedure itself, not the name it was set up with: it takes over the
// new name, and the old one is gone from the registry.
TEST_F(CallTest, ARenamedDefinitionIsFollowedByItsCallers) {
  Twice t = DefineTwice(*this, "Twice");
  R3o_Channel* c = Call("GLOBAL", "Twice");
  Pass({t.definition, c});
  t.definition->SetChannelName("Double");
  // The definition goes first, so the procedure is filed under its new name before the call is
  // evaluated.
  Pass({t.definition, c});
  EXPECT_STREQ(c->GetChannelName(), "GLOBAL :: Double");
  EXPECT_EQ(Held(c), 0.0f);
  EXPECT_EQ(Registry()->GetProcedure("GLOBAL", "Twice"), nullptr);
}

// Looks for a block as it lies in the file: the tag, the data size in four bytes, lowest first,
// then the data. A count of 2 is the tag, 04 00 00 00, 02 00 00 00. A match anywhere in the file
// counts, whichever channel wrote it.
bool HasBlock(const std::string& file, const std::string& tag, const std::vector<uint8_t>& data) {
  std::string needle(tag);
  uint32_t size = static_cast<uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) needle.push_back(static_cast<char>(size >> (8 * i)));
  needle.append(data.begin(), data.end());
  return file.find(needle) != std::string::npos;
}

// The saved signature must be enough to create the links on loading, since the children can be put
// back just on links that exist.
TEST_F(CallTest, ASavedCallHasItsLinksBeforeTheProcedureIsDefinedAndKeepsThem) {
  Twice t = DefineTwice(*this, "Twice");
  R3o_Channel* c = Call("GLOBAL", "Twice");
  Pass({t.definition, c});
  Daz_FloatChannel* in = Value(21, "in");
  Daz_FloatChannel* out = Value(0, "out");
  c->SetChild(in, 0);
  c->SetChild(out, 1);
  scene->DeleteChannel(t.impl);  // the test's own channel type is not saved
  std::string path = channelstest::ScratchPath("call.r3o"), error;
  ASSERT_TRUE(scene->Save(path, error)) << error;
  std::string file = channelstest::FileText(path);
  EXPECT_TRUE(HasBlock(file, "OWNC", {'G', 'L', 'O', 'B', 'A', 'L', 0}));
  EXPECT_TRUE(HasBlock(file, "PRCN", {'T', 'w', 'i', 'c', 'e', 0}));
  // The static flag, then the number of parameters, then one of their names: together with each
  // type and mode this is the signature.
  EXPECT_TRUE(HasBlock(file, "STTC", {1, 0, 0, 0}));
  EXPECT_TRUE(HasBlock(file, "PRMS", {2, 0, 0, 0}));
  EXPECT_TRUE(HasBlock(file, "NAME", {'y', 0}));

  // Only the call is loaded: its links are back with their children, nothing is bound.
  scene->DeleteChannel(t.definition);
  // Saved again without the definition, so the file loaded next has nothing that could register
  // "Twice".
  ASSERT_TRUE(scene->Save(path, error)) << error;
  ASSERT_TRUE(scene->Load(path, error)) << error;
  R3o_Channel* loaded = scene->FindByName("GLOBAL :: Twice");
  ASSERT_NE(loaded, nullptr);
  // No pass has run since loading, so these links come from the file and not from a binding.
  ASSERT_EQ(Names(loaded), (std::vector<std::string>{"x", "y"}));
  Daz_FloatChannel* loadedOut = dynamic_cast<Daz_FloatChannel*>(scene->FindByName("out"));
  EXPECT_EQ(loaded->GetChild(1), loadedOut);

  globalEngine->ClearDebugMessages();
  Twice again = DefineTwice(*this, "Twice");
  // The saved input 21 comes back as 42 in the first pass, as no extra pass is needed to make
  // links.
  Pass({again.definition, loaded});
  EXPECT_EQ(Held(loaded), 0.0f);
  EXPECT_EQ(loaded->GetChild(1), loadedOut);
  EXPECT_EQ(loadedOut->GetFloat(), 42.0f);
  // The signature found equals the loaded one; a rebuild would have dropped the children.
  EXPECT_EQ(Count(2, "RoutineInvoke_Call.CGR[].Channel[GLOBAL :: Twice].CreatingNewSetOfChildLinks!"), 0);
}

// The built-in factorial carries an empty owner class; a call bound to it saves "GLOBAL",
// under which it is found again after loading.
TEST_F(CallTest, ASavedFactorialCallStillWorksAfterLoading) {
  R3o_Channel* c = Call("GLOBAL", "Factorial");
  // Binds the call, which creates the links that the two children below need.
  Pass({c});
  c->SetChild(Value(6, "n"), 0);
  c->SetChild(Value(0, "result"), 1);
  std::string path = channelstest::ScratchPath("factorial.r3o"), error;
  ASSERT_TRUE(scene->Save(path, error)) << error;
  EXPECT_TRUE(HasBlock(channelstest::FileText(path), "OWNC", {'G', 'L', 'O', 'B', 'A', 'L', 0}));
  ASSERT_TRUE(scene->Load(path, error)) << error;
  R3o_Channel* loaded = scene->FindByName("GLOBAL :: Factorial");
  ASSERT_NE(loaded, nullptr);
  Pass({loaded});
  // The lookup under the saved owner class succeeds in the new scene, and 6! = 720.
  EXPECT_EQ(Held(loaded), 0.0f);
  EXPECT_EQ(dynamic_cast<Daz_FloatChannel*>(scene->FindByName("result"))->GetFloat(), 720.0f);
}

// The demo's shape: "Fact" is implemented by a call of the factorial on its parameters; the
// whole scene is saved and loaded, and the loaded definition and calls work again.
TEST_F(CallTest, ADefinitionImplementedByACallWorksAgainAfterLoading) {
  Daz_FloatChannel* n = Value(0, "n");
  Daz_FloatChannel* result = Value(0, "result");
  R3o_Channel* body = Call("GLOBAL", "Factorial");
  R3o_Channel* fact = Definition("Fact", body, List({n, Proxy(result, Value(2))}));
  R3o_Channel* caller = Call("GLOBAL", "Fact");
  // Evaluates all three so that each gets its links: "Fact" is registered first, the body binds to
  // the factorial, and the caller binds to "Fact".
  Pass({fact, body, caller});
  // The body works on the definition's own parameter channels, so 5 goes from the caller to n,
  // through the factorial to result as 120, and on to "answer".
  body->SetChild(n, 0);
  body->SetChild(result, 1);
  caller->SetChild(Value(5), 0);
  Daz_FloatChannel* answer = Value(0, "answer");
  caller->SetChild(answer, 1);
  // The body is left out here because the caller runs it as the implementation.
  Pass({fact, caller});
  ASSERT_EQ(answer->GetFloat(), 120.0f);

  std::string path = channelstest::ScratchPath("fact.r3o"), error;
  ASSERT_TRUE(scene->Save(path, error)) << error;
  ASSERT_TRUE(scene->Load(path, error)) << error;
  R3o_Channel* loadedFact = scene->FindByName("Fact");
  R3o_Channel* loadedCaller = scene->FindByName("GLOBAL :: Fact");
  ASSERT_TRUE(loadedFact && loadedCaller);
  EXPECT_NE(loadedFact->GetChild(3), nullptr);
  auto* loadedAnswer = dynamic_cast<Daz_FloatChannel*>(scene->FindByName("answer"));
  // Clears the saved 120, so the value below must come from a new call.
  loadedAnswer->SetFloat(0);
  Pass({loadedFact, loadedCaller});
  EXPECT_EQ(Held(loadedCaller), 0.0f);
  EXPECT_EQ(loadedAnswer->GetFloat(), 120.0f);
}

// Feeds hand-made blocks to the loader. Each parameter is a TYPE, MODE and NAME group, and PRMS
// says how many groups to read.
TEST_F(CallTest, OneLoadGivesTheSignatureAndADamagedCountStopsAtTheBlocksPresent) {
  R3o_Channel* c = Make(kRoutineInvoke);
  // Three float parameters with modes 1, 2 and 0; the last is not a known mode.
  Settings(c, {Int("MODE", 0), Text("OWNC", "GLOBAL"), Text("PRCN", "Factorial"), Int("STTC", 1), Int("PRMS", 3),
               Int("TYPE", 0), Int("MODE", 1), Text("NAME", "n"), Int("TYPE", 0), Int("MODE", 2),
               Text("NAME", "result"), Int("TYPE", 0), Int("MODE", 0), Text("NAME", "odd")});
  EXPECT_EQ(Names(c), (std::vector<std::string>{"n", "result", "odd"}));
  EXPECT_EQ(LinkArgument(c, 0), 1);
  EXPECT_EQ(LinkArgument(c, 1), 0);
  // A mode that is neither in, out nor both takes the argument of the link before it.
  EXPECT_EQ(LinkArgument(c, 2), 0);
  // Reported for "odd" alone, as the other two modes are known.
  EXPECT_EQ(Count(1, "Daz_RoutineInvoke::CreateChildLinks().var->Mode()"), 1);
  globalEngine->ClearDebugMessages();

  // One block missing keeps the value read before it; then the count runs past the file.
  R3o_Channel* damaged = Make(kRoutineInvoke);
  // The second group has just a NAME, so it keeps type 1 and mode 3 from "a" and becomes a vector
  // link with argument 2. With no STTC block the call is static, hence no "This".
  Settings(damaged, {Int("MODE", 0), Text("OWNC", "GLOBAL"), Text("PRCN", "Factorial"), Int("PRMS", 0xFFFFFFFFu),
                     Int("TYPE", 1), Int("MODE", 3), Text("NAME", "a"), Text("NAME", std::string(150, 'b'))});
  // A name longer than a link name holds is cut.
  EXPECT_EQ(Names(damaged), (std::vector<std::string>{"a", std::string(99, 'b')}));
  EXPECT_EQ(damaged->GetChildCreateType(1)->acceptedType.typeGuid, HostTypes::ValueVector);
  EXPECT_EQ(LinkArgument(damaged, 1), 2);
  // The third group finds no block at all, so reading ends there with one message instead of going
  // on to the huge count.
  EXPECT_EQ(Count(1, "Daz_RoutineInvoke::LoadChannel().TYPE||MODE||NAME"), 1);
  // Bound, the signature differs from the factorial's and the links are made anew.
  Pass({damaged});
  EXPECT_EQ(Names(damaged), (std::vector<std::string>{"n", "result"}));
}

// The chooser's list is separate from the binding: filling it selects a mode, and the next pass
// does the lookup and makes the links.
TEST_F(CallTest, PrepareModesListListsTheOwnersProceduresForAChooser) {
  R3o_Channel* c = Call("GLOBAL", "Nothing");
  auto* call = dynamic_cast<Daz_RoutineInvoke*>(c);
  ASSERT_NE(call, nullptr);
  call->PrepareModesList("Nobody");
  Pass({c});
  // An owner without procedures gives one placeholder mode, whose name shows up in the message
  // prefix.
  EXPECT_EQ(Count(1, "RoutineInvoke_dummy.CGR[].Channel[GLOBAL :: Nothing].CannotFindProcedure.Skipping..."), 2);

  // With procedures: the one the channel names becomes current, without being applied.
  Twice t = DefineTwice(*this, "Twice");
  Pass({t.definition});
  // Changes the stored name alone; the channel's shown name stays "GLOBAL :: Nothing" until the
  // call is bound.
  call->SetPrcName("Twice");
  call->PrepareModesList("GLOBAL");  // Factorial, Twice
  EXPECT_EQ(c->GetChildCount(), 0);
  globalEngine->ClearDebugMessages();
  Pass({t.definition, c});
  // The prefix already has the chosen mode but still the old channel name, so this message is
  // written before the channel is renamed.
  EXPECT_EQ(Count(2, "RoutineInvoke_Twice.CGR[].Channel[GLOBAL :: Nothing].UpdatingProcedure[GLOBAL/Twice].OK!"), 1);
  // Setting mode 0 again does not rebuild the table over the new one.
  Settings(c, {Int("MODE", 0)});
}

// The registry is counted by its users, so it must stay while a call channel or proxy is alive,
// even with no procedure left in it.
TEST_F(CallTest, TheRegistryOutlivesTheDefinitionsWhileACallChannelLives) {
  ProceduresManager* registry = Registry();
  Procedure* factorial = registry->GetProcedure("GLOBAL", "Factorial");
  // Taken as a starting point, so the check below depends on the difference and not on the
  // absolute count.
  unsigned before = ProcedureChannelExtension::GetRefCount();
  R3o_Channel* c = Call("GLOBAL", "Twice");
  Twice t = DefineTwice(*this, "Twice");
  EXPECT_EQ(ProcedureChannelExtension::GetRefCount(), before + 3);  // the call, the definition, its proxy
  Pass({t.definition, c});
  // The factorial belongs to no definition channel and must be removed by hand for the count to
  // reach 0.
  registry->Unregister(factorial);
  scene->DeleteChannel(t.definition);
  EXPECT_TRUE(ProceduresManager::IsInitialized());
  EXPECT_EQ(registry->ProceduresCount(), 0u);
  scene.reset();  // the call channel and the proxy go; the last definition was the proxy
  // The same loaded plug-ins serve a second scene. The registry pointer from above is not used
  // from here on, because its object may be gone.
  scene = std::make_unique<R3oScene>(&plugins);
  R3o_Channel* last = Definition("Alone");
  scene->DeleteChannel(last);
  // Asks without creating a registry, unlike the Registry() call that follows.
  EXPECT_FALSE(ProceduresManager::IsInitialized());
  // A new registry files the factorial again.
  EXPECT_NE(Registry()->GetProcedure("GLOBAL", "Factorial"), nullptr);
}

}  // namespace
