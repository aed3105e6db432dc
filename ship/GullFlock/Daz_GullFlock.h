// The scene's command interface to one seagull agent: reads its state or following point,
// or sets its animation-done or selected flag, on every read of the value.
#pragma once
// The core library's value-channel extension, before anything instantiates it.
#include "CoreExtension.h"
#include "MultiModeChannel.h"

class Daz_GullFlock;
CHANNEL_CLASS_NAME(Daz_GullFlock);

class Daz_GullFlock : public MultiModeChannel<Daz_FloatChannel, Daz_GullFlock> {
 public:
  enum Mode { GetStateOfSeagull = 0, SetCurrentAnimationDone = 1, GetFollowingPoint = 2, IsSelected = 3 };

  // 6A48AD96-237C-4A51-8E8D-F33BB76F2873, its own base.
  static GUID TypeGuid() { return {0x6A48AD96, 0x237C, 0x4A51, {0x8E, 0x8D, 0xF3, 0x3B, 0xB7, 0x6F, 0x28, 0x73}}; }

  Daz_GullFlock();
  ~Daz_GullFlock() override = default;

  void DoDependencyInit(R3o_List* list) override;
  float GetFloat() override;
  void InitializeModes() override;
  void ModeIsSet() override {}

 private:
  float End(float result);
  float LinkError(unsigned link);
};
