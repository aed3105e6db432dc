// Procedures defined by a channel, the channels that call them, and the built-in factorial.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "Procedure.h"

class HostProcedure;

// A channel that calls a channel-defined procedure and is told when its definition has been
// rebuilt. Nobody deletes through this class.
class PLUGIN_EXPORT HostProcedureUser {
 public:
  virtual void OnProcedureUpdate() = 0;

  // Leaves the current procedure (if any) and attaches to the new one (if any).
  void SetCurrentProcedure(HostProcedure* procedure);
  HostProcedure* CurrentProcedure() const { return _currentProcedure; }

 protected:
  HostProcedureUser();
  HostProcedureUser(const HostProcedureUser&) = delete;
  HostProcedureUser& operator=(const HostProcedureUser&) = delete;
  ~HostProcedureUser() = default;

 private:
  HostProcedure* _currentProcedure;
};

// Parameters and locals live in the host channels they were made from; the implementation
// is the definition channel's child on the implementation link.
class PLUGIN_EXPORT HostProcedure : public ProcedureForHost {
 public:
  explicit HostProcedure(ProcedureChannelExtension* definition);
  ~HostProcedure() override;

  const VarList& DefLocals() const { return _defLocals; }
  void SetLocalsCh(R3o_Channel* channel) { _localsCh = channel; }
  void SetParamsCh(R3o_Channel* channel) { _paramsCh = channel; }
  void SetImplChCallOffset(uint32_t offset) { _implChCallOffset = offset; }
  R3o_Channel* LocalsCh() const { return _localsCh; }
  R3o_Channel* ParamsCh() const { return _paramsCh; }
  uint32_t ImplChCallOffset() const { return _implChCallOffset; }
  void ClearDefParams() { _defParams.ClearVars(); }
  void ClearDefLocals() { _defLocals.ClearVars(); }

  // A float variable for a value channel, a vector variable for a vector channel, with the
  // default range and the channel's current value; none for another kind of channel.
  static VarBase* AddVarFromChannel(VarList& list, uint16_t mode, R3o_Channel* channel);
  VarBase* AddDefParamFromChannel(uint16_t mode, R3o_Channel* channel);
  VarBase* AddDefLocalFromChannel(uint16_t mode, R3o_Channel* channel);

  void BackupParams(VarList* varList) override;
  void BackupLocals(VarList* varList);
  void RestoreParams(VarList* varList) override;
  void RestoreLocals(VarList* varList);
  int32_t ExecuteImpl(VarList& args) override;

  void AddUser(HostProcedureUser* user);
  // Every occurrence.
  void RemoveUser(HostProcedureUser* user);
  // Tells each user, walking a copy, so a user may attach or detach while being told.
  void ForceUpdateUsers();
  // Before the procedure is deleted: every user still attached to it is set to none.
  void DetachUsers();
  const std::vector<HostProcedureUser*>& Users() const { return _users; }

 private:
  VarBase* AddBoundVar(VarList& list, uint16_t mode, R3o_Channel* channel, const char* head);
  static void Save(VarList* varList, const char* head);
  static void Restore(VarList* varList, const char* head);

  ProcedureChannelExtension* _implCh;
  uint32_t _implChCallOffset;
  R3o_Channel* _localsCh;
  R3o_Channel* _paramsCh;
  VarList _defLocals;
  std::deque<VarList*> _localsStack;
  std::vector<HostProcedureUser*> _users;
};

// The built-in global "Factorial": n in, result out.
class PLUGIN_EXPORT PrcFactorial : public ProcedureForHost {
 public:
  PrcFactorial();
  ~PrcFactorial() override;
  int32_t ExecuteImpl(VarList& args) override;
};
