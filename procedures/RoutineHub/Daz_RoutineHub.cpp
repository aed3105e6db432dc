/*
 * Builds a HostProcedure from the channels linked below this one and keeps it in step with the
 * procedure registry. Setting the mode creates or drops the procedure; evaluating the channel in
 * definition mode rebuilds it. A rebuild takes the procedure out of the registry, refills owner,
 * name, locals and parameters, registers it again and then updates its users. The same class in
 * proxy mode holds no procedure: the definition above it reads its links while adding a parameter.
 * A rebuild that stops early returns a non-zero code without registering again, so the procedure
 * stays out until a later one succeeds.
 */
#include "Daz_RoutineHub.h"

#include <new>
#include <vector>

#include "ProcedureMessages.h"

namespace {

// A container's children: its links in order and, within a list link, its positions, up to
// the first empty one.
std::vector<R3o_Channel*> ContainerChildren(R3o_Channel* container) {
  std::vector<R3o_Channel*> children;
  for (int link = 0; link < container->GetChildCount(); ++link) {
    int positions = container->GetChildLinkPositionCount(link);
    // An empty link ends the whole walk, not just this link: with 2, 0 and 1 positions on three
    // links, only the first two children are returned.
    if (positions == 0) return children;
    for (int p = 0; p < positions; ++p) {
      R3o_Channel* child = container->GetChildFromLinkPosition(link, p);
      if (!child) return children;
      children.push_back(child);
    }
  }
  return children;
}

// A channel of the kind the type claims and the class it must be, or none: another kind on a
// link that accepts every type counts as absent.
template <class C>
C* ChildOfKind(R3o_Channel* channel, const GUID& type) {
  if (!channel || !ChannelBaseGuidMatch(channel, type)) return nullptr;
  return dynamic_cast<C*>(channel);
}

// A proxy's bound on link 2 (minimum) or 3 (maximum); a refused bound is dropped.
void ReadBound(R3o_Channel* channel, VarBase* var, bool minimum) {
  // The variable's type decides which channel kind can be a bound, and it is also what makes the
  // static_casts below valid. Variables of other types take no bound, and the channel is ignored.
  if (var->Type() == VarType_Float) {
    auto* value = ChildOfKind<Daz_FloatChannel>(channel, HostTypes::Value);
    if (!value) return;
    auto* f = static_cast<VarFloat*>(var);
    minimum ? f->SetMinimum(value->GetFloat()) : f->SetMaximum(value->GetFloat());
  } else if (var->Type() == VarType_Vec3) {
    auto* vector = ChildOfKind<Daz_VectorChannel>(channel, HostTypes::ValueVector);
    if (!vector) return;
    D3DXVECTOR3 v = vector->GetVector();
    auto* v3 = static_cast<VarVec3*>(var);
    minimum ? v3->SetMinimum(VarVector{v.x, v.y, v.z}) : v3->SetMaximum(VarVector{v.x, v.y, v.z});
  }
}

}  // namespace

Daz_RoutineHub::Daz_RoutineHub() : _procedure(nullptr) {
  SetChannelName("RoutineHub");
  _namePrefix = "RoutineHub_";
  _useAutoChannelName = false;  // the channel's name is the procedure's
  _applySameMode = false;
}

Daz_RoutineHub::~Daz_RoutineHub() {
  if (_procedure) DropProcedure();
  // Call channels count too: the registry goes only with the library's last such object.
  if (GetRefCount() == 1) ProceduresManager::SafeDestroy();
}

void Daz_RoutineHub::DropProcedure() {
  // The order matters: first the registry stops offering the procedure, then its users let go of
  // it, and only then is it deleted, so that no pointer to freed memory stays behind. The registry
  // may not exist, in which case that step is skipped.
  if (ProceduresManager* registry = ProceduresManager::Instance()) registry->Unregister(_procedure);
  _procedure->DetachUsers();
  delete _procedure;
  _procedure = nullptr;
}

void Daz_RoutineHub::OneTimeInitialize() {}

bool Daz_RoutineHub::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  return MultiModeChannel::LoadChannel(loader, group);
}

void Daz_RoutineHub::DoDependencyInit(R3o_List* list) { AddChannelGuidDepend(HostTypes::Value, list); }

float Daz_RoutineHub::GetFloat() {
  int32_t result = 0;
  // Limits rebuilding to evaluations that pass the render-count check, so several readers of the
  // channel do not each cause a rebuild.
  if (CheckRenderCount()) {
    if (_currentMode != ModeDefinition)
      LogMessage("RoutineHub.ModeNotRecognized", 1);
    else
      result = UpdatePrcDef();
  }
  SetFloat(static_cast<float>(result));
  return Daz_FloatChannel::GetFloat();
}

// Links get their index from the order in which they are created within a mode. That order must
// match the Link constants in the header, because the rebuild fetches children by those numbers.
void Daz_RoutineHub::InitializeModes() {
  InitMode(ModeDefinition);
  CreateGenericLink("OwnerClass [optional=global]");
  CreateGenericLink("Static? [optional=true]");
  CreateGenericLink("LocalVars [optional=none]");
  CreateGenericLink("Implementation", 0);
  CreateGenericLink("Parameters [optional=none]");
  AddMode(ModeDefinition, "PrcImpl", "procedure :: implementation");

  InitMode(ModeParamProxy);
  CreateGenericLink("Param");
  // Gives "Type [1=in=default, 2=out, 65535=any]", the numbers that AddParameter stores as the
  // parameter's mode.
  std::string typeLink = FormatString("Type [%u=in=default, %u=out, %u=any]", 1u, 2u, 65535u);
  CreateValueLink(typeLink.c_str());
  CreateGenericLink("MinValue [optional]");
  CreateGenericLink("MaxValue [optional]");
  AddMode(ModeParamProxy, "PrcParamProxy", "procedure :: param proxy");
}

void Daz_RoutineHub::OnClickedOK() { GetFloat(); }

void Daz_RoutineHub::ModeIsSet() {
  if (_currentMode == ModeDefinition) {
    // Setting definition mode again keeps the existing procedure, and with it the version count
    // and the attached users.
    if (!_procedure) {
      // The nothrow form returns null when memory runs out. That is reported here, and
      // UpdatePrcDef checks the pointer again before using it.
      _procedure = new (std::nothrow) HostProcedure(this);
      if (!_procedure) AssertReport("Daz_RoutineHub::ModeIsSet", "_procedure", __FILE__, __LINE__);
    }
  } else if (_procedure) {
    DropProcedure();
  }
}

void Daz_RoutineHub::Message(const std::string& text) { LogMessage(GetPrefixedMessage(text).c_str(), 1); }

void Daz_RoutineHub::TraceVariables(const char* title, const VarList& list) {
  // The title is itself a format string and must contain one %u for the count.
  LogMessage(FormatString(title, list.VarCount()), 2);
  for (unsigned i = 0; i < list.VarCount(); ++i) {
    const VarBase* v = list.AtVariable(i);
    LogMessage(FormatString("[%02u].Type[%u].Mode[%u].Name[%s]", i, static_cast<unsigned>(v->Type()),
                            static_cast<unsigned>(v->Mode()), v->Name()),
               2);
  }
}

int32_t Daz_RoutineHub::UpdatePrcDef() {
  if (!_procedure) {
    AssertReport("Daz_RoutineHub::UpdatePrcDef", "_procedure", __FILE__, __LINE__);
    return 1;
  }
  LogMessage("UpdateProcedureDefinition.>>", 2);
  ProceduresManager* registry = ProceduresManager::Instance();
  // Done before any field changes, so that nobody finds a half-built procedure through the
  // registry.
  if (registry) registry->Unregister(_procedure);
  // Raised on each attempt, including those that fail further down.
  _procedure->SetVersion(_procedure->Version() + 1);
  _procedure->ClearDefLocals();
  _procedure->ClearDefParams();

  std::string ownerClass;
  // A missing child, one of another kind and a null string all leave ownerClass empty; none of
  // them is an error.
  if (auto* text = ChildOfKind<Daz_StringChannel>(GetChild(LinkOwnerClass), HostTypes::Text))
    if (const char* owner = text->GetString()) ownerClass = owner;
  ownerClass = ProceduresManager::KeyOf(ownerClass);
  _procedure->SetOwnerClass(ownerClass);

  const char* name = GetChannelName();
  if (!name || !*name) {
    Message("InvalidProcedureName!");
    return 3;
  }
  _procedure->SetName(name);

  bool isStatic = true;
  if (GetChildCount() > 1)
    isStatic = GetChild(LinkStatic) == nullptr;
  else
    LogMessage(FormatString("InvalidlLinkIndex.Link[%d]", 1), 1);
  _procedure->SetStatic(isStatic);
  LogMessage(FormatString("Version[%u].OwnerClass[%s].Name[%s].Static[%s]", _procedure->Version(),
                          ownerClass.c_str(), name, isStatic ? "true" : "false"),
             2);

  R3o_Channel* locals = GetChild(LinkLocals);
  if (locals) {
    std::vector<R3o_Channel*> children = ContainerChildren(locals);
    for (unsigned k = 0; k < children.size(); ++k)
      if (!_procedure->AddDefLocalFromChannel(VarMode_Local, children[k])) {
        // Messages count from 1, so a bad third child (k = 2) is reported as Link[3]. The first
        // bad local ends the rebuild.
        Message(FormatString("InvalidLocalVariable.Link[%u]", k + 1));
        return 1;
      }
  }
  // Also called with null when the link is empty, so a channel from an earlier rebuild is not
  // kept.
  _procedure->SetLocalsCh(locals);
  TraceVariables("LocalsVariables[%u]", _procedure->DefLocals());
  // Only the link's index is handed over; the implementation channel itself is not fetched during
  // the rebuild.
  _procedure->SetImplChCallOffset(LinkImplementation);

  R3o_Channel* params = GetChild(LinkParameters);
  if (params) {
    std::vector<R3o_Channel*> children = ContainerChildren(params);
    for (unsigned k = 0; k < children.size(); ++k)
      if (AddParameter(children[k], k) != 0) return 1;
  }
  _procedure->SetParamsCh(params);
  TraceVariables("Parameters[%u]", _procedure->DefParams());

  // Reached only when all locals and parameters were accepted. Users are updated after this, when
  // the new definition can be found again.
  if (registry) registry->Register(_procedure);
  LogMessage("UpdateProcedureDefinition.OK", 2);
  _procedure->ForceUpdateUsers();
  return 0;
}

// Handles three kinds of child. A channel of another class is the variable itself, a proxy is
// replaced by the variable on its first link, and a hub in definition mode is no variable, so var
// stays null and the call fails.
int32_t Daz_RoutineHub::AddParameter(R3o_Channel* child, unsigned k) {
  R3o_Channel* varChannel = child;
  Daz_RoutineHub* proxy = dynamic_cast<Daz_RoutineHub*>(child);
  VarBase* var = nullptr;
  if (proxy && proxy->GetCurrentMode() == ModeParamProxy) {
    varChannel = proxy->GetChild(LinkParam);
    if (!varChannel) {
      Message("NoVariableBelowProxy!.Skipping...");
      return 1;
    }
  }
  if (!proxy || proxy->GetCurrentMode() == ModeParamProxy) var = _procedure->AddDefParamFromChannel(VarMode_In, varChannel);
  if (!var) {
    Message(FormatString("InvalidConfigOrParamVariable.Link[%u]", k + 1));
    return 1;
  }
  // A variable linked without a proxy keeps the input mode and gets no bounds from here.
  if (!proxy) return 0;
  if (proxy->GetChild(LinkParamType)) {
    int mode = 0;
    // Only the low 16 bits are kept: 2 stays 2, and -1 becomes 65535. Zero or an unreadable value
    // leaves the input mode in place with a message and does not fail the parameter.
    if (proxy->CE_GetValue(mode, static_cast<unsigned>(LinkParamType)) && mode != 0)
      var->SetMode(static_cast<uint16_t>(static_cast<uint32_t>(mode) & 0xFFFFu));
    else
      Message(FormatString("Invalid.Mode[%u].UsingDefault...", static_cast<unsigned>(var->Mode())));
  }
  // Bounds are read last because ReadBound needs the finished variable's type. An unsuitable bound
  // does not change the result.
  if (R3o_Channel* minimum = proxy->GetChild(LinkParamMin)) ReadBound(minimum, var, true);
  if (R3o_Channel* maximum = proxy->GetChild(LinkParamMax)) ReadBound(maximum, var, false);
  return 0;
}

CHANNEL_PLUGIN_ENTRY(Daz_RoutineHub, "RoutineHub", MakeGuid(ROUTINE_HUB_TYPE), HostTypes::Value)
