/*
 * Stores typed variables in owning lists, runs procedure calls, and moves values between lists and
 * host channels. The variable classes have no virtual functions, so the type tag decides each
 * downcast, copy and delete. Execute keeps a stack of the argument lists in progress and wraps a
 * nested call in a backup and a restore that derived classes supply. The converters pair a
 * variable with a channel either through its user data or through its position among a data
 * channel's children.
 */
#include "Procedure.h"

#include <cstring>

#include "BuiltinChannels.h"
#include "ProcedureMessages.h"

// Variables.

VarBase::VarBase(int32_t type, uint16_t mode, const char* name) : _type(type), _mode(mode), _userData(nullptr) {
  // A type of VarType_MAX or more is reported and still stored; ClearVars then deletes such an
  // object as a plain VarBase.
  if (!(type < VarType_MAX)) AssertReport("VarBase::VarBase", "type<VarType_MAX", __FILE__, __LINE__);
  CopyPlainText(_name, sizeof(_name), name);
}

VarList::VarList() {}

// The new variables are separate objects but keep the user data pointers, so both lists are bound
// to the same channels.
VarList::VarList(const VarList& other) { AddVars(other); }

VarList::~VarList() { ClearVars(); }

void VarList::AddVar(const VarFloat& var) { _vars.push_back(new VarFloat(var)); }

void VarList::AddVar(const VarVec3& var) { _vars.push_back(new VarVec3(var)); }

// The other list must not be this one, since adding would grow the vector while the loop walks it.
void VarList::AddVars(const VarList& other) {
  for (const VarBase* var : other._vars) {
    if (var->Type() == VarType_Float)
      AddVar(*static_cast<const VarFloat*>(var));
    else if (var->Type() == VarType_Vec3)
      AddVar(*static_cast<const VarVec3*>(var));
    else
      AssertReport("VarList::AddVars", "var->Type()", __FILE__, __LINE__);
  }
}

// Each element is deleted as the class its type names, which is the class it was made as.
void VarList::ClearVars() {
  for (VarBase* var : _vars) {
    if (var->Type() == VarType_Vec3)
      delete static_cast<VarVec3*>(var);
    else if (var->Type() == VarType_Float)
      delete static_cast<VarFloat*>(var);
    else
      delete var;
  }
  // Dropping the dead pointers lets the list be filled again, and lets the destructor run after an
  // explicit clear without deleting twice.
  _vars.clear();
}

// The list keeps ownership of the result. With two variables, index 2 is already past the end.
VarBase* VarList::AtVariable(unsigned index) const {
  if (!(index < VarCount())) {
    AssertReport("VarList::AtVariable", "index<VarCount()", __FILE__, __LINE__);
    return nullptr;
  }
  return _vars[index];
}

// Procedures.

Procedure::Procedure() : _version(0), _static(true) {}

Procedure::Procedure(const std::string& ownerClass, const std::string& name, bool isStatic)
    : _version(0), _ownerClass(ownerClass), _name(name), _static(isStatic) {}

Procedure::~Procedure() {}

// If a call with list A starts a nested call with list B, A is backed up, B is pushed, run and
// popped, then A is restored. The outermost call finds the stack empty and does neither. The stack
// only borrows the lists, so args must outlive the call.
int32_t Procedure::Execute(VarList& args) {
  if (!_callStack.empty()) BackupParams(_callStack.back());
  // Pushed before the body runs, so that a nested call on this procedure finds these arguments to
  // back up.
  _callStack.push_back(&args);
  int32_t result = ExecuteImpl(args);
  _callStack.pop_back();
  if (!_callStack.empty()) RestoreParams(_callStack.back());
  return result;
}

// Nothing to save by default: a procedure that works only on its argument list, such as the
// factorial, has no shared storage that a nested call could overwrite.
void Procedure::BackupParams(VarList*) {}
void Procedure::RestoreParams(VarList*) {}

// The default body leaves the arguments as they are, and its 0 looks the same to the caller as a
// normal return.
int32_t Procedure::ExecuteImpl(VarList&) {
  LogHeadMessage(2, "Procedure::ExecuteImpl", "%s", "EpmtyImplementationExecuted...");
  return 0;
}

// Converters. A channel whose run-time class is not the host's value (vector) class counts
// as no channel, so nothing is read through another class's table.

namespace {

// The modes are bits: VarMode_Local (3) passes both the In (1) and Out (2) filters, while In
// against Out gives 0. Mode 0 passes no filter, not even VarMode_Any.
bool Selected(const VarBase* var, uint16_t filter) { return (var->Mode() & filter) != 0; }

VarVector FromD3D(const D3DXVECTOR3& v) { return VarVector{v.x, v.y, v.z}; }
D3DXVECTOR3 ToD3D(const VarVector& v) { return D3DXVECTOR3(v.x, v.y, v.z); }

// A channel of the wrong kind is left unchanged without a report, for example a vector channel
// given a float variable.
void WriteInto(const VarBase* var, R3o_Channel* channel) {
  if (var->Type() == VarType_Float) {
    if (auto* value = dynamic_cast<Daz_FloatChannel*>(channel))
      value->SetFloat(static_cast<const VarFloat*>(var)->Value());
  } else if (var->Type() == VarType_Vec3) {
    if (auto* vector = dynamic_cast<Daz_VectorChannel*>(channel))
      vector->SetVector(ToD3D(static_cast<const VarVec3*>(var)->Value()));
  }
}

}  // namespace

void ProcedureForHost::FromVarToUserData(VarList* varList, uint16_t filter) {
  if (!varList) {
    AssertReport("ProcedureForHost::FromVarToUserData", "varList", __FILE__, __LINE__);
    return;
  }
  for (VarBase* var : varList->List())
    if (Selected(var, filter) && var->UserData()) WriteInto(var, var->UserData());
}

void ProcedureForHost::FromUserDataToVar(VarList* varList, uint16_t filter) {
  if (!varList) {
    AssertReport("ProcedureForHost::FromUserDataToVar", "varList", __FILE__, __LINE__);
    return;
  }
  for (VarBase* var : varList->List()) {
    // Unbound variables keep their value, so a list may mix bound and unbound ones.
    if (!Selected(var, filter) || !var->UserData()) continue;
    if (var->Type() == VarType_Float) {
      auto* channel = dynamic_cast<Daz_FloatChannel*>(var->UserData());
      if (channel) static_cast<VarFloat*>(var)->SetClampedValue(channel->GetFloat());
    } else if (var->Type() == VarType_Vec3) {
      auto* channel = dynamic_cast<Daz_VectorChannel*>(var->UserData());
      if (channel) static_cast<VarVec3*>(var)->SetClampedValue(FromD3D(channel->GetVector()));
    }
  }
}

int32_t ProcedureForHost::FromDataChannelToVar(R3o_Channel* dataChannel, VarList* varList, uint16_t filter) {
  return FromDataChannelToVar(dataChannel, varList, filter, 0);
}

// The position counts every variable, including those the filter skips: with linkOffset 1,
// variable 2 reads child 3 whatever the modes of variables 0 and 1. On a return of 3, earlier
// variables already hold their new values, the failing one holds its bound, and later ones are
// untouched.
int32_t ProcedureForHost::FromDataChannelToVar(R3o_Channel* dataChannel, VarList* varList, uint16_t filter,
                                               unsigned linkOffset) {
  const char* head = "ProcedureForHost::FromDataChannelToVar";
  // Checked separately so that both missing arguments are reported before the return.
  if (!dataChannel) AssertReport(head, "dataChannel", __FILE__, __LINE__);
  if (!varList) AssertReport(head, "varList", __FILE__, __LINE__);
  if (!dataChannel || !varList) return 0;
  const std::vector<VarBase*>& vars = varList->List();
  for (size_t i = 0; i < vars.size(); ++i) {
    VarBase* var = vars[i];
    if (!Selected(var, filter)) continue;
    R3o_Channel* child = dataChannel->GetChild(static_cast<int>(i + linkOffset));
    // An empty link is no error; the variable keeps the value it had.
    if (!child) continue;
    if (var->Type() == VarType_Float) {
      auto* channel = dynamic_cast<Daz_FloatChannel*>(child);
      if (!channel) continue;
      auto* f = static_cast<VarFloat*>(var);
      // The value is kept apart because the clamp replaces it in the variable and the message
      // needs the original. With a range of 0 to 10, reading 12 stores 10, logs 12 and returns 3.
      float read = channel->GetFloat();
      if (f->SetClampedValue(read)) {
        LogHeadMessage(1, head, "DataChannel[%p]->Var[%s].InvalidInput[%g].Expected[%g::%g]",
                       static_cast<void*>(dataChannel), f->Name(), read, f->Minimum(), f->Maximum());
        return 3;
      }
    } else if (var->Type() == VarType_Vec3) {
      auto* channel = dynamic_cast<Daz_VectorChannel*>(child);
      if (!channel) continue;
      auto* v = static_cast<VarVec3*>(var);
      VarVector read = FromD3D(channel->GetVector());
      // One component is enough to fail: with bounds (0,0,0) and (1,1,1), reading (0.5,2,0.5)
      // stores (1,1,1).
      if (v->SetClampedValue(read)) {
        const VarVector& lo = v->Minimum();
        const VarVector& hi = v->Maximum();
        LogHeadMessage(1, head,
                       "DataChannel[%p]->Var[%s].InvalidInput[(%g,%g,%g)].Expected[(%g,%g,%g)::(%g,%g,%g)]",
                       static_cast<void*>(dataChannel), v->Name(), read.x, read.y, read.z, lo.x, lo.y, lo.z, hi.x,
                       hi.y, hi.z);
        return 3;
      }
    }
  }
  return 0;
}

void ProcedureForHost::FromVarToDataChannel(VarList* varList, R3o_Channel* dataChannel, uint16_t filter) {
  FromVarToDataChannel(varList, dataChannel, filter, 0);
}

// Uses the same position rule as FromDataChannelToVar, so equal offsets address the same children
// in both directions. Empty links are skipped.
void ProcedureForHost::FromVarToDataChannel(VarList* varList, R3o_Channel* dataChannel, uint16_t filter,
                                            unsigned linkOffset) {
  const char* head = "ProcedureForHost::FromVarToDataChannel";
  if (!varList) AssertReport(head, "varList", __FILE__, __LINE__);
  if (!dataChannel) AssertReport(head, "dataChannel", __FILE__, __LINE__);
  if (!dataChannel || !varList) return;
  const std::vector<VarBase*>& vars = varList->List();
  for (size_t i = 0; i < vars.size(); ++i)
    if (Selected(vars[i], filter))
      if (R3o_Channel* child = dataChannel->GetChild(static_cast<int>(i + linkOffset))) WriteInto(vars[i], child);
}
