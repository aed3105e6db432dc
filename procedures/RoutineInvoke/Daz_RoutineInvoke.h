// The procedure call channel: calls one procedure of the registry, chosen by owner class and
// name, with one child link per parameter (and "This" for a non-static procedure). It keeps
// the signature its links were made for and saves it, so the links exist again after loading
// before the procedure is defined. Its value is the call's result code.
#pragma once
#include <string>

#include "HostProcedure.h"
#include "MultiModeChannel.h"
#include "ProceduresManager.h"

class Daz_RoutineInvoke;
CHANNEL_CLASS_NAME(Daz_RoutineInvoke);

#define ROUTINE_INVOKE_TYPE "C7653FCA-6B0C-44FA-936F-EA1952B129F0"
// The outside core library's reference channel, offered on "This"; nothing here reads it.
#define CORE_REF_TYPE "34B011DC-643D-4244-A707-71FB7AE9F1AB"

class PLUGIN_EXPORT Daz_RoutineInvoke
    : public MultiModeChannel<Daz_FloatChannel, Daz_RoutineInvoke, ChannelGeneration::Later>,
      public HostProcedureUser {
 public:
  Daz_RoutineInvoke();
  Daz_RoutineInvoke(const Daz_RoutineInvoke&) = delete;
  Daz_RoutineInvoke& operator=(const Daz_RoutineInvoke&) = delete;
  ~Daz_RoutineInvoke() override;

  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;
  float GetFloat() override;
  void InitializeModes() override;
  void OnProcedureUpdate() override;

  const std::string& GetPrcOwnerClass() const { return _ownerClass; }
  const std::string& GetPrcName() const { return _prcName; }
  void SetPrcOwnerClass(const std::string& ownerClass) { _ownerClass = ownerClass; }
  void SetPrcName(const std::string& name) { _prcName = name; }
  // 0 bound, 3 not found.
  int32_t UpdatePrc(const std::string& ownerClass, const std::string& name);
  // The class's mode list becomes the owner class's procedures, for a chooser.
  void PrepareModesList(const std::string& ownerClass);

 private:
  bool ShouldCreateChildLinks();
  void CreateChildLinks();
  void SetChannelNameFromOwnSetup();
  // Through LogMessage, then once more on the engine's level-1 sink.
  void ShowTwice(const char* message);
  unsigned LinkOffset() const { return _static ? 0u : 1u; }

  std::string _ownerClass;
  std::string _prcName;
  uint32_t _version;
  Procedure* _procedure;
  VarList* _signature;
  bool _static;
  // The bound procedure is the current procedure of this user: when a deleted definition
  // detaches its users, the binding is dropped.
  bool _attached;
};
