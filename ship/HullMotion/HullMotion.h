// Ship motion commands: the wetted surface and wave forces or the buoyancy of a buoyant box,
// the pull of an anchor chain or an elastic rope, and one step of a controllable-pitch
// propeller. Each call computes the current command and writes its output links.
#pragma once
#include "ChannelExtension.h"
#include "CommandChannel/CommandChannelInterface.h"
#include "PluginExport.h"

class HullMotion;
CHANNEL_CLASS_NAME(HullMotion);

class PLUGIN_EXPORT HullMotion : public CommandChannelInterface<HullMotion>, public ChannelExtension<HullMotion> {
 public:
  // 5D25AB0A-41F3-4EEB-93E6-BEC4E212113C, its own base.
  static GUID TypeGuid() { return {0x5D25AB0A, 0x41F3, 0x4EEB, {0x93, 0xE6, 0xBE, 0xC4, 0xE2, 0x12, 0x11, 0x3C}}; }

  HullMotion();
  ~HullMotion() override = default;

  void CallChannel() override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List*) override {}
  void CCI_CreateChildLinks() override;

  // The rate limiter: v moved by rate x dt, held at the target when it crosses it, and kept
  // at least idle in size; the rate it made comes back in actualRate.
  static float RateLimit(float v, float target, float idle, float rate, float dt, float* actualRate = nullptr);

 private:
  void WettedSurface();
  void Buoyancy();
  void AnchorForce();
  void ElasticRope();
  void Propulsion();
  ChildCreation _record;
};
