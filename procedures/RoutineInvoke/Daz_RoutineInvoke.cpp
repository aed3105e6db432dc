/*
 * Implements a channel that calls a registered procedure, with its child links as the arguments.
 * Evaluation binds the procedure by owner class and name when needed, fills a copy of its default
 * parameters from the links, executes it and writes the outputs back; the channel's own value is
 * the result code. The signature remembers the parameters the links were built from, so rebinding
 * rebuilds them only when they differ. Loading restores names, signature and links but leaves the
 * binding to the first evaluation.
 */
#include "Daz_RoutineInvoke.h"

#include <cstring>

#include "ProcedureMessages.h"

Daz_RoutineInvoke::Daz_RoutineInvoke()
    : _version(0), _procedure(nullptr), _signature(new VarList), _static(true), _attached(false) {
  SetChannelName("RoutineInvoke");
  _namePrefix = "RoutineInvoke_";
  _modeDescription = "Name:";
  SetCurrentMode(0);
}

// Leaving the procedure first keeps its user list from holding a pointer to a destroyed channel.
// The signature is owned by this channel.
Daz_RoutineInvoke::~Daz_RoutineInvoke() {
  SetCurrentProcedure(nullptr);
  delete _signature;
}

void Daz_RoutineInvoke::InitializeModes() { AddMode(0, "Call", "call"); }

void Daz_RoutineInvoke::DoDependencyInit(R3o_List* list) { AddChannelGuidDepend(HostTypes::Value, list); }

// Sends the same prefixed text to the log and to the engine's debug display, both at level 1. The
// display is skipped when there is no engine.
void Daz_RoutineInvoke::ShowTwice(const char* message) {
  std::string text = GetPrefixedMessage(message);
  LogMessage(text.c_str(), 1);
  if (EngineInterface* engine = GetEngine()) engine->ShowDebugMessage(text.c_str(), 1);
}

// The returned code is also stored as the channel's value: 0 for success, 1 when the procedure
// cannot be found or fails, and 3 when an input is out of range. Outputs are written only after a
// successful call.
float Daz_RoutineInvoke::GetFloat() {
  // When the render count check refuses, the channel reports 0 without calling the procedure.
  if (!CheckRenderCount()) {
    SetFloat(0);
    return 0;
  }
  // A definition that went away detached this user; its procedure is not reached again.
  if (_procedure && _attached && !CurrentProcedure()) {
    // Has to be cleared before the version check below, which would otherwise read from the
    // deleted procedure.
    _procedure = nullptr;
    _attached = false;
  }
  // A different version means the definition has changed since it was bound, so it is looked up
  // again and the links are compared with its present parameters.
  if (!_procedure || _procedure->Version() != _version) {
    if (UpdatePrc(_ownerClass, _prcName) != 0) {
      ShowTwice("CannotFindProcedure.Skipping...");
      SetFloat(1);
      return 1;
    }
  }
  // Each call works on its own copy, so the procedure's default values stay as they are for the
  // next one.
  VarList args(_procedure->DefParams());
  // A nonzero result means a value was out of range, and the procedure is then not run with the
  // clamped one. The same link offset is used when writing back, so a variable meets the same link
  // in both directions.
  if (ProcedureForHost::FromDataChannelToVar(this, &args, VarMode_In, LinkOffset()) != 0) {
    ShowTwice("ProcedureForHost::FromDataChannelToVar()");
    SetFloat(3);
    return 3;
  }
  if (_procedure->Execute(args) != 0) {
    ShowTwice("_procedure->Execute()");
    SetFloat(1);
    return 1;
  }
  ProcedureForHost::FromVarToDataChannel(&args, this, VarMode_Out, LinkOffset());
  SetFloat(0);
  return 0;
}

// Binds the channel to a registered procedure; returns 0, or 3 when there is none. GetFloat passes
// the members _ownerClass and _prcName by reference, so the message text and the lookup must use
// them before they are assigned further down.
int32_t Daz_RoutineInvoke::UpdatePrc(const std::string& ownerClass, const std::string& name) {
  std::string binding =
      GetPrefixedMessage(FormatString("UpdatingProcedure[%s/%s].", ownerClass.c_str(), name.c_str()));
  // The old procedure is left before the lookup, so a failed one does not leave this channel among
  // its users.
  SetCurrentProcedure(nullptr);
  _attached = false;
  ProceduresManager* registry = ProceduresManager::Instance();
  _procedure = registry ? registry->GetProcedure(ownerClass, name) : nullptr;
  if (!_procedure) {
    LogMessage((binding + "NotFound!").c_str(), 1);
    return 3;
  }
  // Only a HostProcedure keeps users. For other procedures _attached stays false, so that GetFloat
  // does not take their missing CurrentProcedure() for a deletion.
  if (auto* host = dynamic_cast<HostProcedure*>(_procedure)) {
    SetCurrentProcedure(host);
    _attached = true;
  }
  _version = _procedure->Version();
  // Stored under the key it was found by: the built-in factorial carries an empty owner
  // class, which a saved channel could not find again.
  _ownerClass = ProceduresManager::KeyOf(_procedure->OwnerClass());
  _prcName = _procedure->Name();
  SetChannelNameFromOwnSetup();
  // Compares with the old _static and _signature, so it has to run before either is replaced.
  if (ShouldCreateChildLinks()) {
    LogMessage(GetPrefixedMessage("CreatingNewSetOfChildLinks!").c_str(), 2);
    // CreateChildLinks reads the static flag and the signature, so both are updated first.
    _static = _procedure->IsStatic();
    _signature->ClearVars();
    _signature->AddVars(_procedure->DefParams());
    CreateChildLinks();
  } else {
    _static = _procedure->IsStatic();
  }
  LogMessage((binding + "OK!").c_str(), 2);
  return 0;
}

// Follows a renamed procedure by taking over its key and the channel's label. The stored version
// is left alone, so GetFloat still notices a changed definition and compares the links then.
void Daz_RoutineInvoke::OnProcedureUpdate() {
  HostProcedure* procedure = CurrentProcedure();
  if (!procedure) return;
  _ownerClass = ProceduresManager::KeyOf(procedure->OwnerClass());
  _prcName = procedure->Name();
  SetChannelNameFromOwnSetup();
}

// The table is shared by every call channel; the built flag stays set, since building over
// the new table would add its modes twice.
void Daz_RoutineInvoke::PrepareModesList(const std::string& ownerClass) {
  // Refills the mode table with the procedures of one owner class. A mode's number is its position
  // in the sorted name list, so it can shift when procedures come or go; the current mode is
  // therefore found again by name.
  _modes.clear();
  _modeOrder.clear();
  _tempLinks.clear();
  if (_currentMode == kNoMode) _currentMode = 999;
  std::vector<std::string> names;
  if (ProceduresManager* registry = ProceduresManager::Instance()) registry->GetProceduresList(ownerClass, names);
  for (unsigned i = 0; i < names.size(); ++i) {
    AddMode(i, names[i], names[i]);
    if (names[i] == _prcName) _currentMode = i;
  }
  // Keeps the table from being empty when the owner class has no procedures.
  if (names.empty()) AddMode(0, "dummy", "no procedures found...");
}

// Tells whether the links no longer match the bound procedure. Static flag, count, and each
// parameter's type, mode and name matter; values and ranges do not, so changing those keeps the
// links.
bool Daz_RoutineInvoke::ShouldCreateChildLinks() {
  if (!_procedure) {
    AssertReport("Daz_RoutineInvoke::ShouldCreateChildLinks", "_procedure", __FILE__, __LINE__);
    return false;
  }
  const VarList& params = _procedure->DefParams();
  if (_procedure->IsStatic() != _static || params.VarCount() != _signature->VarCount()) return true;
  // The counts are equal by now, so one index is valid for both lists.
  for (unsigned i = 0; i < params.VarCount(); ++i) {
    const VarBase* a = params.List()[i];
    const VarBase* b = _signature->List()[i];
    if (a->Type() != b->Type() || a->Mode() != b->Mode() || std::strcmp(a->Name(), b->Name()) != 0) return true;
  }
  return false;
}

// Rebuilds the link records from the static flag and the signature, not from the procedure, so it
// also works while loading. A non-static procedure gets "This" at position 0: with two parameters
// the links are This 0, then 1 and 2.
void Daz_RoutineInvoke::CreateChildLinks() {
  SetChildCreationCount(0);
  int position = 0;
  int argument = 1;
  if (!_static) {
    ChildCreation record = LinkRecord("Daz_RoutineInvoke::CreateChildLinks", MakeGuid(CORE_REF_TYPE), "CoreRef",
                                      "This", argument);
    record.createIndex = position;
    SetChildCreateType(record, position++);
  }
  for (const VarBase* var : _signature->List()) {
    // The argument code given to the link follows the mode: 1 for an input, 0 for an output, 2 for
    // the other two.
    switch (var->Mode()) {
      case VarMode_In: argument = 1; break;
      case VarMode_Out: argument = 0; break;
      case VarMode_Local:
      case VarMode_Any: argument = 2; break;
      default: AssertReport("Daz_RoutineInvoke::CreateChildLinks", "var->Mode()", __FILE__, __LINE__);
    }
    bool vector = var->Type() == VarType_Vec3;
    // The name is cut to what a link name holds.
    ChildCreation record =
        LinkRecord("Daz_RoutineInvoke::CreateChildLinks", vector ? HostTypes::ValueVector : HostTypes::Value,
                   vector ? "Value Vector" : "Value", var->Name(), argument);
    record.createIndex = position;
    SetChildCreateType(record, position++);
  }
}

// For the built-in factorial this gives "GLOBAL :: Factorial".
void Daz_RoutineInvoke::SetChannelNameFromOwnSetup() { SetChannelName((_ownerClass + " :: " + _prcName).c_str()); }

// Writes the key, the static flag and the parameter count, then type, mode and name for each
// parameter. LoadChannel reads in the same order, so the two have to be changed together. The
// first failed write ends the saving with false.
bool Daz_RoutineInvoke::SaveChannel(R3oFileSaver& saver) {
  if (!MultiModeChannel::SaveChannel(saver)) return false;
  if (!SaveChannelValue(saver, "OWNC", _ownerClass) || !SaveChannelValue(saver, "PRCN", _prcName) ||
      !SaveChannelValue(saver, "STTC", _static) || !SaveChannelValue(saver, "PRMS", _signature->VarCount()))
    return false;
  for (const VarBase* var : _signature->List())
    if (!SaveChannelValue(saver, "TYPE", static_cast<unsigned>(var->Type())) ||
        !SaveChannelValue(saver, "MODE", static_cast<unsigned>(var->Mode())) ||
        !SaveChannelValue(saver, "NAME", std::string(var->Name())))
      return false;
  return true;
}

bool Daz_RoutineInvoke::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  if (!MultiModeChannel::LoadChannel(loader, group)) return false;
  // Loading leaves the channel unbound: the first evaluation binds.
  SetCurrentProcedure(nullptr);
  _procedure = nullptr;
  _attached = false;
  ReadChannelValue(loader, "OWNC", _ownerClass);
  ReadChannelValue(loader, "PRCN", _prcName);
  unsigned isStatic = 0;
  if (ReadChannelValue(loader, "STTC", isStatic)) _static = isStatic != 0;
  // Parameters are appended below, so those from before the load have to go first.
  _signature->ClearVars();
  unsigned count = 0;
  ReadChannelValue(loader, "PRMS", count);
  unsigned type = 0, mode = 0;
  std::string name;
  // Values and ranges are not saved. The signature gets the widest default range instead, which
  // does no harm because links are compared by type, mode and name only.
  const VarVector lo{kVarDefaultMinimum, kVarDefaultMinimum, kVarDefaultMinimum};
  const VarVector hi{kVarDefaultMaximum, kVarDefaultMaximum, kVarDefaultMaximum};
  for (unsigned i = 0; i < count; ++i) {
    // A file the channel wrote holds all three for every parameter; a count beyond the blocks
    // the file holds is damage, and reading stops there.
    bool typeRead = ReadChannelValue(loader, "TYPE", type);
    bool modeRead = ReadChannelValue(loader, "MODE", mode);
    bool nameRead = ReadChannelValue(loader, "NAME", name);
    if (!typeRead && !modeRead && !nameRead) {
      AssertReport("Daz_RoutineInvoke::LoadChannel", "TYPE||MODE||NAME", __FILE__, __LINE__);
      break;
    }
    // Modes are saved as unsigned but held in 16 bits.
    uint16_t mode16 = static_cast<uint16_t>(mode & 0xFFFFu);
    if (type == VarType_Float)
      _signature->AddVar(VarFloat(mode16, name.c_str(), 0.0f, kVarDefaultMinimum, kVarDefaultMaximum));
    else if (type == VarType_Vec3)
      _signature->AddVar(VarVec3(mode16, name.c_str(), VarVector{0, 0, 0}, lo, hi));
    else
      AssertReport("Daz_RoutineInvoke::LoadChannel", "var->Type()", __FILE__, __LINE__);
  }
  // Built from the loaded signature, without the procedure. If that still has the same parameters
  // when the first evaluation binds it, the links are kept.
  CreateChildLinks();
  SetChannelNameFromOwnSetup();
  return true;
}

CHANNEL_PLUGIN_ENTRY(Daz_RoutineInvoke, "RoutineInvoke", MakeGuid(ROUTINE_INVOKE_TYPE), HostTypes::Value)
