// The process manager and its process wrappers, with `sleep` children.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <string>

#include "CoreEngine.h"
#include "CoreProcess.h"
#include "CoreRef.h"

namespace {

// Signal 0 sends nothing and only checks that the process exists. An ended child that nobody has
// waited for still exists, so true means it was reaped as well.
bool Gone(DWORD pid) { return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// Starts `sleep 30`; the test's manager reset ends it whatever happens.
class Processes : public ::testing::Test {
 protected:
  ~Processes() override { Core::CoreEngine::Instance().DestroyWinAPIManager(); }

  // The wrapper takes over the process handle, so only the thread handle is closed here. It also
  // registers itself with the manager, which deletes it later unless a test does so first.
  Core::HandleProcess* Start(DWORD& pid) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // CreateProcessA takes a writable command line, hence an array and not a literal.
    char line[] = "sleep 30";
    EXPECT_TRUE(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    CloseHandle(info.hThread);
    pid = info.dwProcessId;
    return new Core::HandleProcess(info.hProcess);
  }
};

TEST_F(Processes, DeletingTheWrapperEndsItsProcessAndEmptiesItsReferences) {
  Core::WinAPIManager* manager = Core::CoreEngine::Instance().AtWinAPIManager();
  EXPECT_EQ(Core::CoreEngine::Instance().AtWinAPIManager(), manager);
  DWORD pid = 0;
  Core::HandleProcess* process = Start(pid);
  // Copied out while the wrapper lives, to check after the deletion that the handle no longer
  // works.
  HANDLE handle = process->GetHandle();
  EXPECT_TRUE(manager->Holds(process));
  EXPECT_FALSE(Gone(pid));
  Daz_CoreRef ref;
  ref.SetRef(process);
  delete process;
  EXPECT_TRUE(Gone(pid)) << "ended and reaped";
  EXPECT_EQ(ref.GetRef(), nullptr);
  EXPECT_EQ(manager->GetProcessCount(), 0u);
  DWORD code = 0;
  EXPECT_FALSE(GetExitCodeProcess(handle, &code)) << "the handle is closed";
}

// Release only lowers the claim count and stops at 0, so the second call returns 0 again instead
// of wrapping round. The wrapper and its process live on until the manager's Reset deletes them.
TEST_F(Processes, ReleasedWrapperStaysWithTheManagerUntilReset) {
  Core::CoreEngine& engine = Core::CoreEngine::Instance();
  DWORD first = 0, second = 0;
  Core::HandleProcess* released = Start(first);
  Start(second);
  EXPECT_EQ(released->Release(), 0u);
  EXPECT_EQ(released->Release(), 0u);
  Core::WinAPIManager* manager = engine.AtWinAPIManager();
  EXPECT_TRUE(manager->Holds(released));
  EXPECT_FALSE(Gone(first));
  manager->Reset();
  EXPECT_EQ(manager->GetProcessCount(), 0u);
  EXPECT_TRUE(Gone(first));
  EXPECT_TRUE(Gone(second));
  EXPECT_EQ(engine.AtWinAPIManager(), manager) << "a reset keeps the manager";

  // Destroying the manager ends what it holds; the next wrapper gets a new one.
  DWORD third = 0;
  Start(third);
  engine.DestroyWinAPIManager();
  EXPECT_TRUE(Gone(third));
  // With no manager left, a second destruction does nothing.
  engine.DestroyWinAPIManager();
  // This process is left running on purpose; the fixture's destructor ends it through the new
  // manager.
  Core::HandleProcess* later = Start(third);
  EXPECT_TRUE(engine.AtWinAPIManager()->Holds(later));
}

// Of three calls, the first adds the entry, the second finds it present, and the one with a null
// channel is skipped.
TEST(CoreDependencies, TheCoreLibraryIsDeclaredOnce) {
  Daz_CoreRef channel;
  R3o_List list;
  Core::CoreEngine::DoDependencyInit(&channel, &list);
  Core::CoreEngine::DoDependencyInit(&channel, &list);
  Core::CoreEngine::DoDependencyInit(nullptr, &list);
  EXPECT_EQ(list.libraryDependencies, std::vector<std::string>{"Core.dll"});
}

}  // namespace
