// Child processes and the memory calls, with real children: `sleep` and the argument probe.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "psapi.h"
#include "windows.h"

namespace {

// Longest wait for a child, in milliseconds. It is shorter than the 30 seconds the sleeping
// children run, so a child that was not ended shows up as a failed wait.
constexpr DWORD kBound = 10000;

// A started child, ended and closed when the test ends, a failing one included.
struct Child {
  // The order matters: the process handle is needed to end the child and to wait for it, so it is
  // closed last. Ending a child that has already finished merely fails, and that result is
  // ignored. A test that closes a handle itself must set the field to null, or it would be closed
  // a second time here.
  ~Child() {
    if (info.hProcess) {
      TerminateProcess(info.hProcess, 1);
      WaitForSingleObject(info.hProcess, kBound);
      CloseHandle(info.hProcess);
    }
    if (info.hThread) CloseHandle(info.hThread);
  }
  // Takes the command line by value because CreateProcessA wants a writable buffer; an empty
  // string still gives a valid pointer to its terminator. Use one Child for one start, since a
  // second would overwrite the handles in info.
  BOOL Start(std::string commandLine, const char* folder = nullptr, DWORD flags = 0, WORD show = SW_SHOW,
             const char* application = nullptr) {
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = show;
    BOOL ok = CreateProcessA(application, &commandLine[0], nullptr, nullptr, FALSE, flags, nullptr, folder, &startup,
                             &info);
    // Read straight after the call, before anything else can change it. It has a meaning only when
    // ok is false.
    error = GetLastError();
    return ok;
  }
  // Waits for the child to end and returns its exit code. The handles stay open for further
  // queries and are left to the destructor. A wait that runs out is recorded as a failure but does
  // not stop the test, so the code returned may then be STILL_ACTIVE.
  DWORD Finish() {
    EXPECT_EQ(WaitForSingleObject(info.hProcess, kBound), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    return code;
  }
  PROCESS_INFORMATION info{};
  DWORD error = 0;
};

// Keeps a path with blanks together as one argument. Quotes inside the path are not escaped.
std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The probe's report: its folder, then its arguments.
std::vector<std::string> Report(const std::string& folder) {
  // One line holds one entry, so an empty argument comes back as an empty string, and an argument
  // with a line break in it would be split in two.
  std::istringstream lines(channelstest::FileText(folder + "/args.txt"));
  std::vector<std::string> out;
  for (std::string line; std::getline(lines, line);) out.push_back(line);
  return out;
}

// Signal 0 sends nothing and only asks whether the pid exists. A child that has ended but was not
// waited for still has its pid, so ESRCH shows that it was also collected.
bool Reaped(DWORD pid) { return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

TEST(Processes, CommandLinesSplitByTheWindowsRules) {
  struct Case {
    const char* arguments;
    std::vector<std::string> expected;
  } cases[] = {
      {"a b\t c", {"a", "b", "c"}},
      {"\"with blank\" x", {"with blank", "x"}},
      {"a\\\\b c\\", {"a\\\\b", "c\\"}},
      {"\\\"quoted\\\"", {"\"quoted\""}},
      {"\"end\\\\\" next", {"end\\", "next"}},
      {"\"a\"\"b\" \"\"", {"a\"b", ""}},
      {"semi;colon $(not run) `x` >out", {"semi;colon", "$(not", "run)", "`x`", ">out"}},
      // A quote inside a word, and quotes still open where the line ends.
      {"\"open to the end", {"open to the end"}},
      {"mid\"dle quoted\" x", {"middle quoted", "x"}},
      {"a\\\\\"", {"a\\"}},
      {"\"x\"\"", {"x\""}},
  };
  const std::string folder = channelstest::ScratchFolder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Child child;
    ASSERT_TRUE(child.Start(Quoted(ARGS_PROBE) + " " + c.arguments, folder.c_str())) << child.error;
    // The probe exits with the number of its arguments, its own name not counted.
    EXPECT_EQ(child.Finish(), c.expected.size());
    std::vector<std::string> expected = c.expected;
    // The report opens with the folder the child ran in, so this also checks the working folder
    // handed to Start.
    expected.insert(expected.begin(), folder);
    EXPECT_EQ(Report(folder), expected);
    // The case with >out would have left this file in the child's folder if a shell had read the
    // line.
    EXPECT_FALSE(std::filesystem::exists(folder + "/out")) << "no shell redirects";
  }
}

TEST(Processes, ProgramFoundOnPathOrFromTheCallersFolder) {
  const std::string folder = channelstest::ScratchFolder();
  // Kept apart from the caller's folder, so that the place of args.txt and its first line tell
  // which folder the child ran in.
  const std::string work = folder + "/work";
  std::filesystem::create_directory(work);
  std::filesystem::copy_file(ARGS_PROBE, folder + "/probe-here");
  const std::string before = std::filesystem::current_path();
  // The current folder belongs to the whole process, so it is put back at the end of the test for
  // those that follow.
  ASSERT_EQ(chdir(folder.c_str()), 0);
  {
    // A bare name is not looked for in the current folder.
    Child bare;
    EXPECT_FALSE(bare.Start("probe-here x", work.c_str()));
    EXPECT_EQ(bare.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A relative path is the caller's, though the child runs in its working folder.
    Child relative;
    // The work folder holds no copy of the probe, so this start succeeds only if the path is
    // resolved before the child changes folder.
    ASSERT_TRUE(relative.Start("./probe-here x", work.c_str())) << relative.error;
    EXPECT_EQ(relative.Finish(), 1u);
    EXPECT_EQ(Report(work), (std::vector<std::string>{work, "x"}));
    // An application name is the program itself: not looked up, the command line its arguments.
    Child named;
    // The first word still fills the place of the program name and is dropped, which leaves "a b"
    // as the single argument.
    ASSERT_TRUE(named.Start("any-name \"a b\"", work.c_str(), 0, SW_SHOW, "probe-here")) << named.error;
    EXPECT_EQ(named.Finish(), 1u);
    EXPECT_EQ(Report(work), (std::vector<std::string>{work, "a b"}));
    Child unlisted;
    // The same word is found on the path when it comes from a command line; as an application name
    // it is tried only in the current folder, which has no such file.
    EXPECT_FALSE(unlisted.Start("sleep 30", nullptr, 0, SW_SHOW, "sleep"));
    EXPECT_EQ(unlisted.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Without a working folder the child runs in the caller's.
    Child here;
    ASSERT_TRUE(here.Start("./probe-here")) << here.error;
    EXPECT_EQ(here.Finish(), 0u);
    EXPECT_EQ(Report(folder), std::vector<std::string>{folder});
  }
  ASSERT_EQ(chdir(before.c_str()), 0);
}

TEST(Processes, StartFailuresGiveTheirErrors) {
  const std::string folder = channelstest::ScratchFolder();
  // A newly written text file has no execute permission, so it exists but can't be started; it
  // also serves as a working folder that is not a folder.
  const std::string plain = folder + "/plain.txt";
  { std::ofstream(plain) << "echo hi\n"; }
  struct Case {
    std::string commandLine;
    // Borrowed pointer: the plain string has to outlive the cases that point into it.
    const char* folder;
    DWORD flags;
    DWORD error;
  } cases[] = {
      {"no-such-program-anywhere", nullptr, 0, ERROR_FILE_NOT_FOUND},
      {folder + "/missing", nullptr, 0, ERROR_FILE_NOT_FOUND},
      {"", nullptr, 0, ERROR_FILE_NOT_FOUND},
      {plain, nullptr, 0, ERROR_ACCESS_DENIED},
      {folder, nullptr, 0, ERROR_ACCESS_DENIED},
      {"sleep 30", "/no/such/folder", 0, ERROR_DIRECTORY},
      {"sleep 30", plain.c_str(), 0, ERROR_DIRECTORY},
      {"sleep 30", nullptr, HIGH_PRIORITY_CLASS | IDLE_PRIORITY_CLASS, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine);
    Child child;
    EXPECT_FALSE(child.Start(c.commandLine, c.folder, c.flags));
    EXPECT_EQ(child.error, c.error);
    // A failed start leaves the handle null, so the destructor has nothing to end or close.
    EXPECT_EQ(child.info.hProcess, nullptr);
  }
}

TEST(Processes, TerminatedChildSignalsItsHandleAndIsReaped) {
  Child child;
  ASSERT_TRUE(child.Start("sleep 30", nullptr, 0, SW_HIDE)) << child.error;
  const DWORD pid = child.info.dwProcessId;
  EXPECT_EQ(GetProcessId(child.info.hProcess), pid);
  // A timeout of 0 only polls: the child is still running, so the answer comes at once.
  EXPECT_EQ(WaitForSingleObject(child.info.hProcess, 0), WAIT_TIMEOUT);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(child.info.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  Win32ProcessStart start{};
  // Reads back what was recorded at the start, which shows that the fields filled in by
  // Child::Start arrived unchanged.
  ASSERT_TRUE(Win32GetProcessStart(child.info.hProcess, &start));
  EXPECT_EQ(start.startupSize, sizeof(STARTUPINFOA));
  EXPECT_EQ(start.startupFlags, STARTF_USESHOWWINDOW);
  EXPECT_EQ(start.showWindow, SW_HIDE);
  EXPECT_EQ(start.priorityClass, NORMAL_PRIORITY_CLASS);

  // The first thread's handle only closes.
  EXPECT_EQ(WaitForSingleObject(child.info.hThread, 0), WAIT_FAILED);
  EXPECT_TRUE(CloseHandle(child.info.hThread));
  // Set to null so that the destructor does not close it again.
  child.info.hThread = nullptr;

  ASSERT_TRUE(TerminateProcess(child.info.hProcess, 9));
  EXPECT_EQ(child.Finish(), 9u);
  // The wait inside Finish has collected the child, although its process handle is still open.
  EXPECT_TRUE(Reaped(pid));
  // A process that has ended can't be ended again, and the refused call leaves the exit code at 9,
  // not 3.
  EXPECT_FALSE(TerminateProcess(child.info.hProcess, 3));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(GetExitCodeProcess(child.info.hProcess, &code));
  EXPECT_EQ(code, 9u);

  // A copy of the value, so that the closed handle can still be tried while the field is cleared
  // for the destructor.
  HANDLE process = child.info.hProcess;
  EXPECT_TRUE(CloseHandle(process));
  child.info.hProcess = nullptr;
  EXPECT_FALSE(GetExitCodeProcess(process, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Processes, ChildKilledFromOutsideGivesTheSignal) {
  Child child;
  ASSERT_TRUE(child.Start("sleep 30")) << child.error;
  ASSERT_EQ(kill(static_cast<pid_t>(child.info.dwProcessId), SIGTERM), 0);
  // A child ended by a signal reports 128 plus the signal's number: SIGTERM is 15, so the code is
  // 143.
  EXPECT_EQ(child.Finish(), 128u + SIGTERM);
}

TEST(Processes, PriorityClassesBecomeNiceValues) {
  // getpriority may return -1 as a real nice value, so only errno, cleared beforehand, tells a
  // failure from a result.
  errno = 0;
  const int parent = getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  // Nice values are relative to the parent's and stop at 19: below normal gives 2 for a parent at
  // 0, but 19 for a parent at 18. Idle is 19 whatever the parent has. The classes above normal are
  // recorded yet leave the parent's value, as lowering a nice value usually needs extra rights.
  struct Case {
    DWORD flags;
    DWORD recorded;
    int nice;
  } cases[] = {
      {0, NORMAL_PRIORITY_CLASS, parent},
      {NORMAL_PRIORITY_CLASS, NORMAL_PRIORITY_CLASS, parent},
      {BELOW_NORMAL_PRIORITY_CLASS, BELOW_NORMAL_PRIORITY_CLASS, parent + 2 > 19 ? 19 : parent + 2},
      {IDLE_PRIORITY_CLASS, IDLE_PRIORITY_CLASS, 19},
      {ABOVE_NORMAL_PRIORITY_CLASS, ABOVE_NORMAL_PRIORITY_CLASS, parent},
      {HIGH_PRIORITY_CLASS, HIGH_PRIORITY_CLASS, parent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Child child;
    ASSERT_TRUE(child.Start("sleep 30", nullptr, c.flags)) << child.error;
    Win32ProcessStart start{};
    ASSERT_TRUE(Win32GetProcessStart(child.info.hProcess, &start));
    EXPECT_EQ(start.priorityClass, c.recorded);
    // The flags are kept as passed, so a start with 0 records no class here while priorityClass
    // says normal.
    EXPECT_EQ(start.creationFlags, c.flags);
    errno = 0;
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(child.info.dwProcessId)), c.nice);
  }
}

TEST(Memory, CountersFollowTouchedMemory) {
  PROCESS_MEMORY_COUNTERS_EX before{};
  ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PPROCESS_MEMORY_COUNTERS>(&before),
                                   sizeof before));
  EXPECT_EQ(before.cb, sizeof before);
  EXPECT_GT(before.WorkingSetSize, 0u);
  EXPECT_GE(before.PeakWorkingSetSize, before.WorkingSetSize);
  EXPECT_GT(before.PrivateUsage, 0u);
  EXPECT_EQ(before.PagefileUsage, before.PrivateUsage);

  const size_t block = 64u << 20;
  // Filling with 1 writes to the whole block of 64 MiB, so its pages are really in memory and not
  // merely reserved.
  std::vector<char> memory(block, 1);
  PROCESS_MEMORY_COUNTERS_EX after{};
  ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PPROCESS_MEMORY_COUNTERS>(&after),
                                   sizeof after));
  // Only half the block, 32 MiB, is demanded, which leaves room for other memory being released
  // between the two readings.
  EXPECT_GE(after.PrivateUsage, before.PrivateUsage + block / 2);
  EXPECT_GE(after.WorkingSetSize, before.WorkingSetSize + block / 2);
  EXPECT_GE(after.PeakPagefileUsage, after.PagefileUsage);
  EXPECT_GE(after.PageFaultCount, before.PageFaultCount);
  // Uses the block after the second reading, so it has to be alive while that reading is taken.
  EXPECT_EQ(memory[block - 1], 1);

  // The shorter record leaves what follows it alone.
  PROCESS_MEMORY_COUNTERS_EX shorter{};
  // A marker in the field just past the shorter record; it would change if the call wrote more
  // than the size it was given.
  shorter.PrivateUsage = 77;
  ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PPROCESS_MEMORY_COUNTERS>(&shorter),
                                   sizeof(PROCESS_MEMORY_COUNTERS)));
  EXPECT_EQ(shorter.cb, sizeof(PROCESS_MEMORY_COUNTERS));
  EXPECT_EQ(shorter.PrivateUsage, 77u);
}

TEST(Memory, RefusedCalls) {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  auto* plain = reinterpret_cast<PPROCESS_MEMORY_COUNTERS>(&counters);
  // One byte less than the smallest accepted record.
  EXPECT_FALSE(GetProcessMemoryInfo(GetCurrentProcess(), plain, sizeof(PROCESS_MEMORY_COUNTERS) - 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_FALSE(GetProcessMemoryInfo(GetCurrentProcess(), nullptr, sizeof counters));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  Child child;
  ASSERT_TRUE(child.Start("sleep 30")) << child.error;
  // The handle is valid and its child is running, but these memory calls take only the current
  // process.
  EXPECT_FALSE(GetProcessMemoryInfo(child.info.hProcess, plain, sizeof counters));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(EmptyWorkingSet(child.info.hProcess));

  // The hook fails the next call only.
  Win32FailNextGetProcessMemoryInfo(ERROR_ACCESS_DENIED);
  EXPECT_FALSE(GetProcessMemoryInfo(GetCurrentProcess(), plain, sizeof counters));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The second call succeeds with the same arguments, so the forced error was used up by the
  // first.
  EXPECT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), plain, sizeof counters));
}

TEST(Memory, EmptyWorkingSetTrimsEveryCall) {
  // The count runs on over the life of the process, so only the difference is checked.
  const unsigned before = Win32EmptyWorkingSetCount();
  EXPECT_TRUE(EmptyWorkingSet(GetCurrentProcess()));
  EXPECT_TRUE(EmptyWorkingSet(GetCurrentProcess()));
  EXPECT_EQ(Win32EmptyWorkingSetCount(), before + 2);
  // The current-process handle is a pseudo handle that need not be closed, but closing it is
  // accepted.
  EXPECT_TRUE(CloseHandle(GetCurrentProcess()));
}

}  // namespace
