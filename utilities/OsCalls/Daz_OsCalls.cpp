#include "Daz_OsCalls.h"

#include <cstring>

#include "CoreEngine.h"
#include "CoreProcess.h"
#include "CoreRef.h"
#include "Shared.Zurad.h"

namespace {
constexpr float kDone = 0.0f;
constexpr float kUnknownMode = 1.0f;
constexpr float kLinkError = 105.0f;
constexpr float kLinkInvalid = 106.0f;
constexpr float kNotStarted = -1.0f;

// The reference channel linked there, or null for none or a channel of another kind.
Daz_CoreRef* ReferenceAt(R3o_Channel* self, int link) {
  return LinkedChannelAs<Daz_CoreRef>(self->GetChild(link), Daz_CoreRef::TypeGuid());
}

DWORD PriorityClassOf(int priority) {
  switch (priority) {
    case 0: return BELOW_NORMAL_PRIORITY_CLASS;
    case 2: return ABOVE_NORMAL_PRIORITY_CLASS;
    case 3: return HIGH_PRIORITY_CLASS;
    default: return NORMAL_PRIORITY_CLASS;
  }
}
}  // namespace

Daz_OsCalls::Daz_OsCalls() {
  SetNamePrefix("OsCalls_");
  // The mode the first AddMode makes current: the number 0, not the first mode added.
  SetCurrentMode(RunProcess);
}

// Out of line: the mode table's live count is this library's.
Daz_OsCalls::~Daz_OsCalls() = default;

void Daz_OsCalls::InitializeModes() {
  InitMode(DestroyManager);
  AddMode(DestroyManager, "ManagerDestroy", "manager :: destroy");
  InitMode(ResetManager);
  AddMode(ResetManager, "ManagerReset", "manager :: reset");
  InitMode(RunProcess);
  CreateStringLink("Program [in]");
  CreateStringLink("Working Dir [in]");
  CreateValueLink("BackgroundProcess [0=no, 1=yes]");
  CreateValueLink("PriorityClass [0=nrm--, 1=nrm, 2=nrm++, 3=high]");
  CreateLink(Daz_CoreRef::TypeGuid(), "CoreRef", "ProcessHandleRef [out]", 0, false);
  AddMode(RunProcess, "CreateProcess", "process :: run a process");
  InitMode(EndProcess);
  CreateLink(Daz_CoreRef::TypeGuid(), "CoreRef", "ProcessHandleRef [in]", 1, false);
  AddMode(EndProcess, "TerminateProcess", "process :: terminate existing process");
}

void Daz_OsCalls::DoDependencyInit(R3o_List* list) {
  AddChannelGuidDepend(HostTypes::Value, list);
  Core::CoreEngine::DoDependencyInit(this, list);
}

float Daz_OsCalls::Report(const std::string& text, float result) {
  ERRLOG(GetPrefixedMessage(text));
  return result;
}

float Daz_OsCalls::GetFloat() {
  if (!CheckRenderCount()) return kDone;
  const unsigned mode = GetCurrentMode();
  switch (mode) {
    case RunProcess:
      return StartProcess();
    case EndProcess:
      return StopProcess();
    case DestroyManager:
      Core::CoreEngine::Instance().DestroyWinAPIManager();
      return kDone;
    case ResetManager:
      Core::CoreEngine::Instance().AtWinAPIManager()->Reset();
      return kDone;
    default:
      return Report(GetPrefixedMessage(FormatString("ModeNotRecognized[%u]", mode)), kUnknownMode);
  }
}

float Daz_OsCalls::StartProcess() {
  char* program = nullptr;
  if (!CE_GetStringPointer(&program, 0) || !program) return Report(GetChildLinkInvalidText(0), kLinkInvalid);
  // An empty folder text stands for none: the host's current folder.
  const char* folder = CE_GetStringPointer(1u, nullptr);
  if (folder && !*folder) folder = nullptr;
  const int background = CE_GetValue(2u, 0);
  const int priority = CE_GetValue(3u, 0);

  STARTUPINFOA startup;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = background == 0 ? SW_SHOW : SW_HIDE;
  PROCESS_INFORMATION info;
  std::memset(&info, 0, sizeof info);
  // The call may write into its command line: it gets a copy, not the text channel's own.
  std::string commandLine(program);
  Core::HandleProcess* process = nullptr;
  if (CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, PriorityClassOf(priority), nullptr, folder,
                     &startup, &info)) {
    CloseHandle(info.hThread);
    process = new Core::HandleProcess(info.hProcess);
  }

  Daz_CoreRef* ref = ReferenceAt(this, 4);
  if (!ref) {
    // Already running: the manager keeps it until it is reset or destroyed.
    if (process) process->Release();
    return Report(GetChildLinkErrorText(4), kLinkError);
  }
  if (process)
    ref->SetRef(process);
  else
    ref->ResetRef();
  return process ? kDone : kNotStarted;
}

float Daz_OsCalls::StopProcess() {
  if (!GetChild(0)) return Report(GetChildLinkErrorText(0), kLinkError);
  Daz_CoreRef* ref = ReferenceAt(this, 0);
  auto* process = ref ? dynamic_cast<Core::HandleProcess*>(ref->GetRef()) : nullptr;
  if (!process) return Report(GetChildLinkInvalidText(0), kLinkInvalid);
  // Its destructor ends the process and empties every reference to it.
  delete process;
  return kDone;
}

CHANNEL_PLUGIN_ENTRY(Daz_OsCalls, "OsCalls", Daz_OsCalls::TypeGuid(), HostTypes::Value)
