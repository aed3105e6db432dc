// The scene's command interface to the deliverable's water currents: spawn, move, edit and
// destroy currents, loop over them, find the closest and read the average current at a
// position and step. Works when its value is read, once per render pass; every channel of
// the library shares one manager.
#pragma once
#include "CoreRef.h"
#include "MultiModeChannel.h"
#include "PluginExport.h"

class Daz_Currents;
CHANNEL_CLASS_NAME(Daz_Currents);

class Current;

class PLUGIN_EXPORT Daz_Currents : public MultiModeChannel<Daz_FloatChannel, Daz_Currents> {
 public:
  enum Mode : unsigned {
    ClearAllCurrents = 0,
    LoopCurrents = 1,
    GetAverage = 2,
    Setup = 3,
    SpawnCurrent = 100,
    DestroyCurrent = 101,
    AddStepValue = 102,
    RemoveStepValue = 103,
    ClearAllStepValues = 104,
    Teleport = 105,
    GetCurrentParameters = 106,
    GetClosestCurrent = 108
  };

  // 8955D57E-B151-4BCD-BAA2-69E784883B4C
  static GUID TypeGuid() { return {0x8955D57E, 0xB151, 0x4BCD, {0xBA, 0xA2, 0x69, 0xE7, 0x84, 0x88, 0x3B, 0x4C}}; }

  Daz_Currents();
  Daz_Currents(const Daz_Currents& other);
  Daz_Currents& operator=(const Daz_Currents& other) = default;
  ~Daz_Currents() override;

  void DoDependencyInit(R3o_List* list) override;
  float GetFloat() override;
  void InitializeModes() override;
  void ModeIsSet() override {}

  // Live channels of the library.
  static unsigned _refCount;

 private:
  float End(float result);
  float LinkError(unsigned link);
  float InvalidCurrent();
  // The current link 0 refers to; null after the ending was given in result.
  Current* ResolveCurrent(float& result);
  Daz_CoreRef* RefChild(unsigned link);
};
