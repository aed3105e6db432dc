// Child processes over posix_spawn, each reaped by a watcher thread of its own.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "kernel_objects.h"
#include "windows.h"

extern char** environ;

using win32_detail::Kernel;
using win32_detail::Kind;
using win32_detail::Process;
using win32_detail::kernel;

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The program name ends at the first blank, or at the closing quote when it starts with one;
// backslashes are plain characters in it.
const char* SplitProgram(const char* p, std::string& name) {
  while (Blank(*p)) ++p;
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') name += *p++;
    if (*p == '"') ++p;
  } else {
    while (*p && !Blank(*p)) name += *p++;
  }
  return p;
}

// The arguments after the program name, by the C run-time's rules: blanks separate outside
// quotes; 2n backslashes before a quote give n and the quote opens or closes, 2n + 1 give n
// and a literal quote; other backslashes stay as they are; "" inside quotes is one quote.
void SplitArguments(const char* p, std::vector<std::string>& args) {
  for (;;) {
    while (Blank(*p)) ++p;
    if (!*p) return;
    std::string arg;
    bool quoted = false;
    while (*p && (quoted || !Blank(*p))) {
      if (*p == '\\') {
        size_t n = 0;
        while (*p == '\\') ++n, ++p;
        if (*p == '"') {
          arg.append(n / 2, '\\');
          if (n % 2) arg += *p++;
        } else {
          arg.append(n, '\\');
        }
      } else if (*p == '"') {
        if (quoted && p[1] == '"') {
          arg += '"';
          p += 2;
        } else {
          quoted = !quoted;
          ++p;
        }
      } else {
        arg += *p++;
      }
    }
    args.push_back(arg);
  }
}

std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return ".";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::string Absolute(const std::string& path) { return path[0] == '/' ? path : CurrentFolder() + "/" + path; }

// ERROR_SUCCESS for an executable file.
DWORD CheckProgram(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return ERROR_FILE_NOT_FOUND;
  if (!S_ISREG(info.st_mode) || access(path.c_str(), X_OK) != 0) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

// A name with a '/' is a path from the caller's folder; a bare name is looked up on PATH only.
DWORD ResolveProgram(const std::string& name, std::string& path) {
  if (name.empty()) return ERROR_FILE_NOT_FOUND;
  if (name.find('/') != std::string::npos) {
    path = Absolute(name);
    return CheckProgram(path);
  }
  const char* env = std::getenv("PATH");
  std::string list = env ? env : "/usr/local/bin:/usr/bin:/bin";
  DWORD result = ERROR_FILE_NOT_FOUND;
  size_t start = 0;
  for (;;) {
    size_t end = list.find(':', start);
    std::string folder = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string candidate = Absolute((folder.empty() ? std::string(".") : folder) + "/" + name);
    DWORD found = CheckProgram(candidate);
    if (found == ERROR_SUCCESS) {
      path = candidate;
      return ERROR_SUCCESS;
    }
    if (found == ERROR_ACCESS_DENIED) result = found;
    if (end == std::string::npos) return result;
    start = end + 1;
  }
}

DWORD ErrorOf(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_FILE_NOT_FOUND;
    case ENOMEM:
    case EAGAIN:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

// 0 when more than one class is asked for.
DWORD PriorityClass(DWORD flags) {
  const DWORD classes[] = {NORMAL_PRIORITY_CLASS, IDLE_PRIORITY_CLASS, HIGH_PRIORITY_CLASS,
                           REALTIME_PRIORITY_CLASS, BELOW_NORMAL_PRIORITY_CLASS, ABOVE_NORMAL_PRIORITY_CLASS};
  DWORD found = 0;
  for (DWORD c : classes) {
    if (!(flags & c)) continue;
    if (found) return 0;
    found = c;
  }
  return found ? found : NORMAL_PRIORITY_CLASS;
}

// Best effort, as for threads: an unprivileged process can only raise a nice value.
void ApplyClass(pid_t pid, DWORD priorityClass) {
  int nice;
  if (priorityClass == IDLE_PRIORITY_CLASS)
    nice = 19;
  else if (priorityClass == BELOW_NORMAL_PRIORITY_CLASS)
    nice = win32_detail::ProcessNice() + 2;
  else
    return;
  if (nice > 19) nice = 19;
  int saved = errno;
  setpriority(PRIO_PROCESS, static_cast<id_t>(pid), nice);
  errno = saved;
}

DWORD ExitCodeOf(const Process& p, pid_t reaped, int status) {
  if (reaped == p.pid && WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
  if (p.terminated) return p.terminateCode;
  if (reaped == p.pid && WIFSIGNALED(status)) return 128u + static_cast<DWORD>(WTERMSIG(status));
  return 1;
}

// Waits for the child's end without reaping it, then reaps it and signals the handle in one
// step under the lock: while the handle is unsignalled, the pid is still this child's, so
// TerminateProcess cannot reach another process that got the number.
void Watch(std::shared_ptr<Process> p) {
  siginfo_t info;
  while (waitid(P_PID, static_cast<id_t>(p->pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  Kernel& k = kernel();
  std::lock_guard<std::mutex> guard(k.lock);
  int status = 0;
  pid_t reaped;
  do {
    reaped = waitpid(p->pid, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  p->exitCode = ExitCodeOf(*p, reaped, status);
  p->ended = true;
  k.changed.notify_all();
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

struct SpawnSetup {
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

template <class T>
std::shared_ptr<T> FindAs(Kernel& k, HANDLE handle, Kind kind) {
  return win32_detail::As<T>(win32_detail::Find(k, handle), kind);
}

}  // namespace

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory,
                    LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation) {
  if ((!applicationName && !commandLine) || environment || !startupInfo || !processInformation)
    return Fail(ERROR_INVALID_PARAMETER);
  const DWORD priorityClass = PriorityClass(creationFlags);
  if (!priorityClass) return Fail(ERROR_INVALID_PARAMETER);

  std::vector<std::string> args(1);
  const char* rest = SplitProgram(commandLine ? commandLine : applicationName, args[0]);
  if (commandLine) SplitArguments(rest, args);
  std::string program;
  // An application name is taken as it is, from the caller's folder; only the command line's
  // first word is looked up.
  DWORD error = applicationName ? (*applicationName ? CheckProgram(program = Absolute(applicationName))
                                                    : ERROR_FILE_NOT_FOUND)
                                : ResolveProgram(args[0], program);
  if (error) return Fail(error);
  if (currentDirectory) {
    struct stat info;
    if (stat(currentDirectory, &info) != 0 || !S_ISDIR(info.st_mode)) return Fail(ERROR_DIRECTORY);
  }

  SpawnSetup setup;
  if (currentDirectory) posix_spawn_file_actions_addchdir_np(&setup.actions, currentDirectory);
  if (!inheritHandles) posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  // The child starts with no blocked signals and every signal at its default action.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &all);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  if (rc != 0) return Fail(ErrorOf(rc));
  ApplyClass(pid, priorityClass);

  auto process = std::make_shared<Process>();
  process->pid = pid;
  process->start.startupSize = startupInfo->cb;
  process->start.startupFlags = startupInfo->dwFlags;
  process->start.showWindow = startupInfo->wShowWindow;
  process->start.priorityClass = priorityClass;
  process->start.creationFlags = creationFlags;
  try {
    std::thread(Watch, process).detach();
  } catch (const std::system_error&) {
    // Nobody would reap it: end it here.
    kill(pid, SIGKILL);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  Kernel& k = kernel();
  std::lock_guard<std::mutex> guard(k.lock);
  processInformation->hProcess = win32_detail::Register(k, process);
  processInformation->hThread = win32_detail::Register(k, std::make_shared<win32_detail::ProcessThread>());
  processInformation->dwProcessId = static_cast<DWORD>(pid);
  processInformation->dwThreadId = static_cast<DWORD>(pid);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  if (process == GetCurrentProcess() && exitCode) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  Kernel& k = kernel();
  std::lock_guard<std::mutex> guard(k.lock);
  auto p = FindAs<Process>(k, process, Kind::Process);
  if (!p || !exitCode) return Fail(p ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
  *exitCode = p->ended ? p->exitCode : STILL_ACTIVE;
  return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  Kernel& k = kernel();
  std::lock_guard<std::mutex> guard(k.lock);
  auto p = FindAs<Process>(k, process, Kind::Process);
  if (!p) return Fail(ERROR_INVALID_HANDLE);
  if (p->ended) return Fail(ERROR_ACCESS_DENIED);
  if (!p->terminated) {
    p->terminated = true;
    p->terminateCode = exitCode;
  }
  kill(p->pid, SIGKILL);
  return TRUE;
}

DWORD GetProcessId(HANDLE process) {
  if (process == GetCurrentProcess()) return static_cast<DWORD>(getpid());
  Kernel& k = kernel();
  std::lock_guard<std::mutex> guard(k.lock);
  auto p = FindAs<Process>(k, process, Kind::Process);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(p->pid);
}

BOOL Win32GetProcessStart(HANDLE process, Win32ProcessStart* start) {
  Kernel& k = kernel();
  std::lock_guard<std::mutex> guard(k.lock);
  auto p = FindAs<Process>(k, process, Kind::Process);
  if (!p || !start) return Fail(p ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
  *start = p->start;
  return TRUE;
}
