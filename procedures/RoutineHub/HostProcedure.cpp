/*
 * Runs procedures whose body is a child of a definition channel, and keeps the two-way link
 * between a procedure and its users. Variables carry a host channel as user data: a call writes
 * its inputs into those channels, calls the child, then reads the outputs back. Nested calls share
 * the channels, so the outer call's values are saved before the inner body runs and written back
 * afterwards. The factorial works on its argument list alone.
 */
#include "HostProcedure.h"

#include <algorithm>

#include "BuiltinChannels.h"
#include "Defines/FloatToInt.h"
#include "ProcedureMessages.h"

// Users.

HostProcedureUser::HostProcedureUser() : _currentProcedure(nullptr) {}

// Detaching comes first, so setting the same procedure again leaves one entry, moved to the end of
// its user list.
void HostProcedureUser::SetCurrentProcedure(HostProcedure* procedure) {
  if (_currentProcedure) _currentProcedure->RemoveUser(this);
  _currentProcedure = procedure;
  if (_currentProcedure) _currentProcedure->AddUser(this);
}

// Channel-defined procedures.

HostProcedure::HostProcedure(ProcedureChannelExtension* definition)
    : _implCh(definition), _implChCallOffset(0), _localsCh(nullptr), _paramsCh(nullptr) {
  // A null definition is reported but the object is still built; ExecuteImpl then skips the child
  // call.
  if (!_implCh) AssertReport("HostProcedure::HostProcedure", "_implCh", __FILE__, __LINE__);
}

// Users are dropped from the list without being told and keep their own pointer here, so
// DetachUsers must run first.
HostProcedure::~HostProcedure() {
  for (VarList* list : _localsStack) delete list;
  _localsStack.clear();
  _users.clear();
}

VarBase* HostProcedure::AddVarFromChannel(VarList& list, uint16_t mode, R3o_Channel* channel) {
  if (!channel) {
    AssertReport("HostProcedure::AddVarFromChannel", "ch", __FILE__, __LINE__);
    return nullptr;
  }
  const char* name = channel->GetChannelName();
  if (!name) name = "NO_NAME";
  if (auto* value = dynamic_cast<Daz_FloatChannel*>(channel)) {
    list.AddVar(VarFloat(mode, name, value->GetFloat(), kVarDefaultMinimum, kVarDefaultMaximum));
  } else if (auto* vector = dynamic_cast<Daz_VectorChannel*>(channel)) {
    D3DXVECTOR3 v = vector->GetVector();
    const VarVector lo{kVarDefaultMinimum, kVarDefaultMinimum, kVarDefaultMinimum};
    const VarVector hi{kVarDefaultMaximum, kVarDefaultMaximum, kVarDefaultMaximum};
    list.AddVar(VarVec3(mode, name, VarVector{v.x, v.y, v.z}, lo, hi));
  } else {
    return nullptr;
  }
  // Variables are separate heap objects, so this pointer stays valid while the list grows, until
  // ClearVars.
  return list.List().back();
}

VarBase* HostProcedure::AddBoundVar(VarList& list, uint16_t mode, R3o_Channel* channel, const char* head) {
  VarBase* v = AddVarFromChannel(list, mode, channel);
  if (!v) {
    AssertReport(head, "!v", __FILE__, __LINE__);
    return nullptr;
  }
  // The channel becomes the user data that the backups, the restores and ExecuteImpl later read
  // and write through.
  v->SetUserData(channel);
  return v;
}

VarBase* HostProcedure::AddDefParamFromChannel(uint16_t mode, R3o_Channel* channel) {
  return AddBoundVar(_defParams, mode, channel, "HostProcedure::AddDefParamFromChannel");
}

VarBase* HostProcedure::AddDefLocalFromChannel(uint16_t mode, R3o_Channel* channel) {
  return AddBoundVar(_defLocals, mode, channel, "HostProcedure::AddDefLocalFromChannel");
}

// The four backups and restores: the list takes its channels' values, or gives them back.
void HostProcedure::Save(VarList* varList, const char* head) {
  if (!varList) AssertReport(head, "varList", __FILE__, __LINE__);
  else FromUserDataToVar(varList, VarMode_Any);
}

void HostProcedure::Restore(VarList* varList, const char* head) {
  if (!varList) AssertReport(head, "varList", __FILE__, __LINE__);
  else FromVarToUserData(varList, VarMode_Any);
}

void HostProcedure::BackupParams(VarList* varList) { Save(varList, "HostProcedure::BackupParams"); }
void HostProcedure::BackupLocals(VarList* varList) { Save(varList, "HostProcedure::BackupLocals"); }
void HostProcedure::RestoreParams(VarList* varList) { Restore(varList, "HostProcedure::RestoreParams"); }
void HostProcedure::RestoreLocals(VarList* varList) { Restore(varList, "HostProcedure::RestoreLocals"); }

int32_t HostProcedure::ExecuteImpl(VarList& args) {
  // The channels still hold the outer call's locals; without this save the inner body would
  // overwrite them.
  if (!_localsStack.empty()) BackupLocals(_localsStack.back());
  // The copies keep the user data of the default locals, so each nesting level can save to and
  // restore from the same channels.
  _localsStack.push_back(new VarList(_defLocals));
  FromVarToUserData(&args, VarMode_In);
  if (_implCh) _implCh->CE_CallChild(_implChCallOffset);
  delete _localsStack.back();
  _localsStack.pop_back();
  if (!_localsStack.empty()) RestoreLocals(_localsStack.back());
  // This must happen before Execute restores the outer parameters, which may be bound to the same
  // channels.
  FromUserDataToVar(&args, VarMode_Out);
  return 0;
}

void HostProcedure::AddUser(HostProcedureUser* user) {
  if (!user) AssertReport("HostProcedure::AddUser", "user", __FILE__, __LINE__);
  else _users.push_back(user);
}

void HostProcedure::RemoveUser(HostProcedureUser* user) {
  if (!user) AssertReport("HostProcedure::RemoveUser", "user", __FILE__, __LINE__);
  else _users.erase(std::remove(_users.begin(), _users.end(), user), _users.end());
}

void HostProcedure::ForceUpdateUsers() {
  // A user detached during the loop is still told, and one attached during it is not.
  std::vector<HostProcedureUser*> users(_users);
  for (HostProcedureUser* user : users) user->OnProcedureUpdate();
}

void HostProcedure::DetachUsers() {
  // SetCurrentProcedure erases from _users through RemoveUser, so the loop needs a copy.
  std::vector<HostProcedureUser*> users(_users);
  for (HostProcedureUser* user : users)
    if (user->CurrentProcedure() == this) user->SetCurrentProcedure(nullptr);
  _users.clear();
}

// The factorial.

PrcFactorial::PrcFactorial() : ProcedureForHost("", "Factorial", true) {
  _defParams.AddVar(VarFloat(VarMode_In, "n", 0.0f, 0.0f, kVarDefaultMaximum));
  _defParams.AddVar(VarFloat(VarMode_Out, "result", 0.0f, kVarDefaultMinimum, kVarDefaultMaximum));
}

PrcFactorial::~PrcFactorial() {}

// n becomes an unsigned 32-bit count as the 32-bit conversion does it (the low half of a
// 64-bit truncation); the product wraps modulo 2^32 and is 0 from 34! on.
int32_t PrcFactorial::ExecuteImpl(VarList& args) {
  // Arguments are found by position, in the order the constructor adds them, not by name.
  VarBase* n = args.AtVariable(0);
  VarBase* result = args.AtVariable(1);
  if (!n || !result || n->Type() != VarType_Float || result->Type() != VarType_Float) return 0;
  uint32_t u = CoreFramework::FloatToDword(static_cast<VarFloat*>(n)->Value());
  uint32_t p = 1;
  // For n = 5 the product runs 2, 6, 24, 120; for 0 or 1 the loop is skipped and gives 1. 13!
  // already wraps, to 1932053504. Stopping at zero also bounds the loop for a huge n.
  for (uint32_t k = 2; k <= u && p != 0; ++k) p *= k;
  static_cast<VarFloat*>(result)->SetClampedValue(static_cast<float>(p));
  return 0;
}
