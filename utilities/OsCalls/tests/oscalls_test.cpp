// The process command through the stand-in host, with real children: `sleep` and the argument
// probe. Every test ends with the process manager reset, so no child outlives it.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BuiltinChannels.h"
#include "CoreEngine.h"
#include "CoreProcess.h"
#include "CoreRef.h"
#include "Daz_OsCalls.h"
#include "Engine.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "SceneChannels.h"
#include "ScratchFolder.h"
#include "windows.h"

namespace {

using channelstest::MakeChannel;
using channelstest::MakeValue;

// An object a reference can hold that is no process, so the cast in ProcessOf gives null for it.
class Other : public Core::RefSupport {};

// The host only ever makes a declared mode current; this reaches the branch for any other.
class ForcedMode : public Daz_OsCalls {
 public:
  // Writes the number alone: the name and the links stay those of the mode that was current
  // before.
  void Force(unsigned mode) { _currentMode = mode; }
};

// Signal 0 sends nothing and only asks whether the id exists. A child that has ended but was not
// reaped still exists, so ESRCH proves the reaping too. The errno is read only after kill has
// failed.
bool Gone(DWORD pid) { return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// Null both for an empty reference and for an object that is no process.
Core::HandleProcess* ProcessOf(Daz_CoreRef* ref) { return dynamic_cast<Core::HandleProcess*>(ref->GetRef()); }

// Asks the one manager of the process, which the tests share; a process left by one test would be
// counted in the next.
unsigned HeldProcesses() { return Core::CoreEngine::Instance().AtWinAPIManager()->GetProcessCount(); }

// Gives each test a scene that knows both plugins, and an empty core log. The helpers build
// commands with their children linked; Run makes them act.
class OsCallsScene : public ::testing::Test {
 protected:
  // The ASSERT macros return from the function and cannot be used in a constructor, so a failed
  // load is recorded by EXPECT and the test goes on.
  OsCallsScene() {
    std::string error;
    EXPECT_TRUE(plugins.Load(DefaultPluginFolder() + "/OsCalls.so", error)) << error;
    EXPECT_TRUE(plugins.Load(DefaultPluginFolder() + "/CoreRef.so", error)) << error;
    scene = std::make_unique<R3oScene>(&plugins);
    Core::ClearErrorLog();
  }
  // The scene goes first, with its channels and their references; the manager then ends whatever
  // is still held, even when a test stopped halfway at an ASSERT.
  ~OsCallsScene() override {
    scene.reset();
    Core::CoreEngine::Instance().AtWinAPIManager()->Reset();
    Core::ClearErrorLog();
  }

  // The mode travels as four bytes, lowest first. Only the first is filled, which is enough for
  // numbers up to 255: 101 becomes 101, 0, 0, 0.
  Daz_FloatChannel* Calls(unsigned mode) {
    auto* calls = MakeChannel<Daz_FloatChannel>(*scene, "OsCalls");
    std::string error;
    EXPECT_TRUE(scene->Reconfigure(calls, {{"MODE", {static_cast<uint8_t>(mode), 0, 0, 0}}}, error)) << error;
    return calls;
  }
  Daz_StringChannel* Text(const std::string& text) {
    auto* c = MakeChannel<Daz_StringChannel>(*scene, "Text");
    c->SetString(text.c_str());
    return c;
  }
  Daz_CoreRef* Ref() { return MakeChannel<Daz_CoreRef>(*scene, "CoreRef"); }

  // A "CreateProcess" channel of the command line, its reference on link 4 unless told not to.
  Daz_FloatChannel* Starter(const std::string& commandLine, Daz_CoreRef* ref, const char* folder = nullptr) {
    Daz_FloatChannel* calls = Calls(0);
    calls->SetChild(Text(commandLine), 0);
    if (folder) calls->SetChild(Text(folder), 1);
    if (ref) calls->SetChild(ref, 4);
    return calls;
  }
  // A null child leaves link 0 open, which the refusal test uses.
  Daz_FloatChannel* Terminator(R3o_Channel* child) {
    Daz_FloatChannel* calls = Calls(1);
    if (child) calls->SetChild(child, 0);
    return calls;
  }
  // The first read of a new render pass.
  float Run(Daz_FloatChannel* calls) {
    // Without a new frame, a channel already read in this pass would answer 0 and do nothing.
    scene->Frame({});
    return calls->GetFloat();
  }

  // Declared before the scene, so it is destroyed after it: the scene was given its address.
  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
};

// One channel is taken through the modes in turn, so each step also shows that the links of the
// mode before are gone: five in mode 0, then one in mode 1.
TEST_F(OsCallsScene, ModesNamesAndLinks) {
  auto* calls = MakeChannel<Daz_FloatChannel>(*scene, "OsCalls");
  // The first mode declared is "ManagerDestroy", but the current mode starts as the number 0.
  EXPECT_STREQ(calls->GetChannelName(), "OsCalls_CreateProcess");
  struct Link {
    const char* name;
    GUID type;
    // In the table below this is 1 for the inputs and 0 for the out-link.
    int argument;
  };
  struct Case {
    unsigned mode;
    const char* name;
    std::vector<Link> links;
  } cases[] = {
      {100, "OsCalls_ManagerDestroy", {}},
      {101, "OsCalls_ManagerReset", {}},
      {0,
       "OsCalls_CreateProcess",
       {{"Program [in]", HostTypes::Text, 1},
        {"Working Dir [in]", HostTypes::Text, 1},
        {"BackgroundProcess [0=no, 1=yes]", HostTypes::Value, 1},
        {"PriorityClass [0=nrm--, 1=nrm, 2=nrm++, 3=high]", HostTypes::Value, 1},
        {"ProcessHandleRef [out]", Daz_CoreRef::TypeGuid(), 0}}},
      {1, "OsCalls_TerminateProcess", {{"ProcessHandleRef [in]", Daz_CoreRef::TypeGuid(), 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    ASSERT_TRUE(scene->Reconfigure(calls, {{"MODE", {static_cast<uint8_t>(c.mode), 0, 0, 0}}}, error)) << error;
    EXPECT_STREQ(calls->GetChannelName(), c.name);
    // An ASSERT, because the loop below asks for a link at each index of the expected list.
    ASSERT_EQ(calls->GetChildCount(), static_cast<int>(c.links.size()));
    for (size_t i = 0; i < c.links.size(); ++i) {
      const ChildCreation* link = calls->GetChildCreateType(static_cast<int>(i));
      EXPECT_STREQ(link->linkName, c.links[i].name);
      EXPECT_EQ(link->acceptedType.typeGuid, c.links[i].type);
      EXPECT_EQ(link->argument, c.links[i].argument);
      EXPECT_EQ(link->createIndex, static_cast<int>(i));
    }
  }
  R3o_List list;
  calls->DoDependencyInit(&list);
  // Only the Value type is expected here, although the links also accept Text and the reference
  // type.
  EXPECT_EQ(list.typeDependencies, std::vector<GUID>{HostTypes::Value});
  EXPECT_EQ(list.libraryDependencies, std::vector<std::string>{"Core.dll"});
}

// Start, then end: the recorded class and show flag, the reference, and the child reaped.
TEST_F(OsCallsScene, CreateThenTerminateProcess) {
  // Fractions are cut toward zero: priority 3.9 counts as 3 and gives the high class, backgrounds
  // 0.5 and -0.5 count as 0 and show the window. Priority 7 is outside 0 to 3 and gives the normal
  // class, while a missing child counts as 0 and gives below normal.
  struct Case {
    float priority, background;  // NaN: no child on the link
    DWORD priorityClass;
    WORD show;
  } cases[] = {
      {0, 0, BELOW_NORMAL_PRIORITY_CLASS, SW_SHOW},   {1, 0.5f, NORMAL_PRIORITY_CLASS, SW_SHOW},
      {2, 1, ABOVE_NORMAL_PRIORITY_CLASS, SW_HIDE},   {3, 0, HIGH_PRIORITY_CLASS, SW_SHOW},
      {7, 1, NORMAL_PRIORITY_CLASS, SW_HIDE},         {3.9f, -0.5f, HIGH_PRIORITY_CLASS, SW_SHOW},
      {NAN, NAN, BELOW_NORMAL_PRIORITY_CLASS, SW_SHOW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "priority " << c.priority << ", background " << c.background);
    Daz_CoreRef* ref = Ref();
    Daz_FloatChannel* start = Starter("sleep 30", ref);
    // NaN is unequal even to itself, so the marker is tested with isnan and not by comparison.
    if (!std::isnan(c.background)) start->SetChild(MakeValue(*scene, c.background), 2);
    if (!std::isnan(c.priority)) start->SetChild(MakeValue(*scene, c.priority), 3);
    ASSERT_EQ(Run(start), 0.0f);
    Core::HandleProcess* process = ProcessOf(ref);
    ASSERT_NE(process, nullptr);
    // The host records what the start was given, so class and show flag can be checked without a
    // window.
    Win32ProcessStart recorded{};
    ASSERT_TRUE(Win32GetProcessStart(process->GetHandle(), &recorded));
    EXPECT_EQ(recorded.startupSize, sizeof(STARTUPINFOA));
    EXPECT_EQ(recorded.startupFlags, STARTF_USESHOWWINDOW);
    EXPECT_EQ(recorded.showWindow, c.show);
    EXPECT_EQ(recorded.priorityClass, c.priorityClass);
    // Taken now, because the stop empties the reference and the process object must not be used
    // after that.
    const DWORD pid = GetProcessId(process->GetHandle());
    EXPECT_FALSE(Gone(pid));

    // The same reference channel is the out-link of the start and the input of the stop; this is
    // how the process gets from one command to the other.
    Daz_FloatChannel* stop = Terminator(ref);
    EXPECT_EQ(Run(stop), 0.0f);
    EXPECT_TRUE(Gone(pid)) << "ended and reaped";
    EXPECT_EQ(ref->GetRef(), nullptr);
    EXPECT_EQ(HeldProcesses(), 0u);
    EXPECT_EQ(Run(stop), 106.0f) << "the reference is empty now";
    EXPECT_EQ(Core::ErrorLogLines(),
              std::vector<std::string>{
                  "OsCalls_TerminateProcess.CGR[].Channel[OsCalls_TerminateProcess].ChildLinkInvalid[ProcessHandleRef [in]]"});
    // The log keeps growing, and each case expects exactly one line in it.
    Core::ClearErrorLog();
  }
}

TEST_F(OsCallsScene, ProgramThatCannotStartEmptiesTheReference) {
  Other other;
  // Three ways to fail: a name that is not found, an empty command line, and a folder in place of
  // a program.
  for (const char* line : {"no-such-program-anywhere 1", "", "/"}) {
    SCOPED_TRACE(line);
    Daz_CoreRef* ref = Ref();
    // The reference is filled beforehand so that the emptying shows; a fresh one would prove
    // nothing.
    ref->SetRef(&other);
    EXPECT_EQ(Run(Starter(line, ref)), -1.0f);
    EXPECT_EQ(ref->GetRef(), nullptr);
  }
  EXPECT_TRUE(Core::ErrorLogLines().empty()) << "a failed start is told by the result only";
  EXPECT_EQ(HeldProcesses(), 0u);
}

// A missing child on link 0 and a text channel holding null are refused alike, with 106 and the
// same log line, and nothing is started.
TEST_F(OsCallsScene, MissingProgramText) {
  Daz_CoreRef* ref = Ref();
  Daz_FloatChannel* unlinked = Calls(0);
  unlinked->SetChild(ref, 4);
  Daz_FloatChannel* nullText = Starter("sleep 30", ref);
  // Replaces the command line that Starter has just set, leaving the channel linked but without
  // text.
  dynamic_cast<Daz_StringChannel*>(nullText->GetChild(0))->SetString(nullptr);
  const std::string logged = "OsCalls_CreateProcess.CGR[].Channel[OsCalls_CreateProcess].ChildLinkInvalid[Program [in]]";
  EXPECT_EQ(Run(unlinked), 106.0f);
  EXPECT_EQ(Run(nullText), 106.0f);
  EXPECT_EQ(Core::ErrorLogLines(), (std::vector<std::string>{logged, logged}));
  EXPECT_EQ(HeldProcesses(), 0u);
}

// Without a reference to hand it to, the process runs on, held by the manager alone.
TEST_F(OsCallsScene, NoOutLinkLeavesTheProcessWithTheManager) {
  Daz_FloatChannel* unlinked = Starter("sleep 30", nullptr);
  Daz_FloatChannel* otherKind = Starter("sleep 30", nullptr);
  // A child of the wrong kind on link 4 must count the same as no child.
  otherKind->SetChild(MakeValue(*scene, 1), 4);
  const std::string logged =
      "OsCalls_CreateProcess.CGR[].Channel[OsCalls_CreateProcess].ChildLinkError[ProcessHandleRef [out]]";
  // The out-link is looked at after the start, so a program that cannot start gives 105 too.
  Daz_FloatChannel* failing = Starter("no-such-program-anywhere", nullptr);
  EXPECT_EQ(Run(unlinked), 105.0f);
  EXPECT_EQ(Run(otherKind), 105.0f);
  EXPECT_EQ(Run(failing), 105.0f);
  EXPECT_EQ(Core::ErrorLogLines(), (std::vector<std::string>{logged, logged, logged}));
  // The first two programs run although their result was 105; the third never started, so it is
  // not counted.
  ASSERT_EQ(HeldProcesses(), 2u);

  // No reference leads to these two processes, so they are ended through the manager.
  Daz_FloatChannel* reset = Calls(101);
  EXPECT_EQ(Run(reset), 0.0f);
  EXPECT_EQ(HeldProcesses(), 0u);
}

TEST_F(OsCallsScene, ArgumentsAndWorkingFolderReachTheProgram) {
  const std::string folder = channelstest::ScratchFolder();
  Daz_CoreRef* ref = Ref();
  // The quotes keep "two words" together as one argument and make the last pair an empty one.
  Daz_FloatChannel* start =
      Starter(std::string("\"") + ARGS_PROBE + "\" \"two words\" plain \"\"", ref, folder.c_str());
  ASSERT_EQ(Run(start), 0.0f);
  Core::HandleProcess* process = ProcessOf(ref);
  ASSERT_NE(process, nullptr);
  // The probe must have ended before its report is read, or the file could be incomplete. The wait
  // gives up after 10 seconds.
  ASSERT_EQ(WaitForSingleObject(process->GetHandle(), 10000), WAIT_OBJECT_0);
  std::istringstream lines(channelstest::FileText(folder + "/args.txt"));
  std::vector<std::string> report;
  for (std::string line; std::getline(lines, line);) report.push_back(line);
  // The working folder comes first, then the arguments without the program's own name. The last
  // entry is the empty argument, which has a line of its own.
  EXPECT_EQ(report, (std::vector<std::string>{folder, "two words", "plain", ""}));
  // An ended process is still held until its wrapper goes.
  EXPECT_EQ(HeldProcesses(), 1u);
  // Ending a process that has already ended by itself still counts as success and lets go of it.
  EXPECT_EQ(Run(Terminator(ref)), 0.0f);
  EXPECT_EQ(HeldProcesses(), 0u);
}

TEST_F(OsCallsScene, SecondReadInAPassDoesNothing) {
  Daz_CoreRef* ref = Ref();
  Daz_FloatChannel* start = Starter("sleep 30", ref);
  EXPECT_EQ(Run(start), 0.0f);
  Core::HandleProcess* first = ProcessOf(ref);
  // Read directly and not through Run, so this is the same pass. The same process pointer and a
  // count of 1 show that nothing was started again.
  EXPECT_EQ(start->GetFloat(), 0.0f);
  EXPECT_EQ(ProcessOf(ref), first);
  EXPECT_EQ(HeldProcesses(), 1u);

  Daz_FloatChannel* stop = Terminator(ref);
  EXPECT_EQ(Run(stop), 0.0f);
  Daz_FloatChannel* failing = Starter("no-such-program-anywhere", ref);
  // No new pass is begun here, yet the channel acts: the limit is kept for each channel, and this
  // one has not been read before.
  EXPECT_EQ(failing->GetFloat(), -1.0f);
  // The second read gives 0, not the failure once more.
  EXPECT_EQ(failing->GetFloat(), 0.0f);
}

// Both manager modes must end processes that references still point to, and clear those
// references, although the reference channels are not linked to the command.
TEST_F(OsCallsScene, ManagerResetAndDestroyEndEveryProcessHeld) {
  for (unsigned mode : {101u, 100u}) {
    SCOPED_TRACE(mode);
    std::vector<Daz_CoreRef*> refs;
    std::vector<DWORD> pids;
    for (int i = 0; i < 2; ++i) {
      refs.push_back(Ref());
      ASSERT_EQ(Run(Starter("sleep 30", refs.back())), 0.0f);
      // Kept as numbers, since the process objects are gone after the reset.
      pids.push_back(GetProcessId(ProcessOf(refs.back())->GetHandle()));
    }
    // A third process without a reference; the manager is the only one to hold it, and the count
    // below includes it.
    ASSERT_EQ(Run(Starter("sleep 30", nullptr)), 105.0f);
    EXPECT_EQ(HeldProcesses(), 3u);
    EXPECT_EQ(Run(Calls(mode)), 0.0f);
    for (size_t i = 0; i < refs.size(); ++i) {
      EXPECT_EQ(refs[i]->GetRef(), nullptr);
      EXPECT_TRUE(Gone(pids[i]));
    }
    EXPECT_EQ(HeldProcesses(), 0u);
  }
}

TEST_F(OsCallsScene, TerminateRefusesWhatIsNoProcess) {
  Other other;
  Daz_CoreRef* otherRef = Ref();
  otherRef->SetRef(&other);
  // The result tells the refusals apart: 105 when nothing is linked, 106 when a child is there but
  // yields no process.
  struct Case {
    const char* what;
    R3o_Channel* child;
    float result;
    const char* log;
  } cases[] = {
      {"another kind of object", otherRef, 106, "ChildLinkInvalid[ProcessHandleRef [in]]"},
      {"an empty reference", Ref(), 106, "ChildLinkInvalid[ProcessHandleRef [in]]"},
      {"another kind of channel", MakeValue(*scene, 1), 106, "ChildLinkInvalid[ProcessHandleRef [in]]"},
      {"no child", nullptr, 105, "ChildLinkError[ProcessHandleRef [in]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Daz_FloatChannel* stop = Terminator(c.child);
    // Cleared after the channels are built, so that only what the run itself reports is compared.
    Core::ClearErrorLog();
    globalEngine->ClearDebugMessages();
    EXPECT_EQ(Run(stop), c.result);
    EXPECT_EQ(Core::ErrorLogLines(), std::vector<std::string>{
                                         std::string("OsCalls_TerminateProcess.CGR[].Channel[OsCalls_TerminateProcess].") +
                                         c.log});
    EXPECT_TRUE(globalEngine->GetDebugMessages(1).empty()) << "messages go to the core log only";
  }
  EXPECT_EQ(otherRef->GetRef(), &other) << "nothing deleted";
}

TEST_F(OsCallsScene, UnknownModeIsReportedWithThePrefixTwice) {
  auto* forced = new ForcedMode;
  scene->Adopt(forced);
  forced->Force(7);
  Daz_CoreRef* ref = Ref();
  // With a command line and a reference the channel has what a start needs, so it is the mode
  // number alone that prevents one.
  forced->SetChild(Text("sleep 30"), 0);
  forced->SetChild(ref, 4);
  EXPECT_EQ(Run(forced), 1.0f);
  const std::string prefix = "CGR[].Channel[OsCalls_CreateProcess].";
  // The name in the prefix is still that of mode 0, because Force changed only the number.
  EXPECT_EQ(Core::ErrorLogLines(), std::vector<std::string>{prefix + prefix + "ModeNotRecognized[7]"});
  EXPECT_EQ(ref->GetRef(), nullptr) << "nothing started";
  EXPECT_EQ(HeldProcesses(), 0u);
  EXPECT_EQ(forced->GetFloat(), 0.0f) << "once a pass";
}

}  // namespace
