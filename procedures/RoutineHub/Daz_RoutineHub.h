// The procedure definition channel. In mode 0 ("PrcImpl") it defines one procedure named
// after the channel from its five links and rebuilds it on the first evaluation of each
// render pass; in mode 10 ("PrcParamProxy") it stands below a definition's parameters and
// gives one parameter its direction and range. Its value is the last rebuild's result code.
#pragma once
#include "HostProcedure.h"
#include "MultiModeChannel.h"
#include "ProceduresManager.h"

class Daz_RoutineHub;
CHANNEL_CLASS_NAME(Daz_RoutineHub);

// Type record: "RoutineHub", a value channel.
#define ROUTINE_HUB_TYPE "D276F41E-7917-429D-B26F-219F8390A3A2"

class Daz_RoutineHub
    : public MultiModeChannel<Daz_FloatChannel, Daz_RoutineHub, ChannelGeneration::Later> {
 public:
  enum : unsigned { ModeDefinition = 0, ModeParamProxy = 10 };
  // Links of a definition and of a proxy.
  enum : unsigned { LinkOwnerClass = 0, LinkStatic = 1, LinkLocals = 2, LinkImplementation = 3, LinkParameters = 4 };
  enum : unsigned { LinkParam = 0, LinkParamType = 1, LinkParamMin = 2, LinkParamMax = 3 };

  Daz_RoutineHub();
  Daz_RoutineHub(const Daz_RoutineHub&) = delete;
  Daz_RoutineHub& operator=(const Daz_RoutineHub&) = delete;
  ~Daz_RoutineHub() override;

  void OneTimeInitialize() override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;
  float GetFloat() override;

  void InitializeModes() override;
  void OnClickedOK() override;
  void ModeIsSet() override;

  // The procedure this channel defines; none outside mode 0.
  HostProcedure* GetProcedure() const { return _procedure; }

 private:
  int32_t UpdatePrcDef();
  // Adds the parameter made from the child at position k of the parameters channel; 1 on
  // failure, after its message.
  int32_t AddParameter(R3o_Channel* child, unsigned k);
  void Message(const std::string& text);
  void TraceVariables(const char* title, const VarList& list);
  // Unregistered, its users detached, deleted.
  void DropProcedure();

  HostProcedure* _procedure;
};
