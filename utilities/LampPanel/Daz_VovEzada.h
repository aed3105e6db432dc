// The LED board command: counts the boards, reads a board's identification, switches and
// reads single LEDs, through the scene-wide LED service.
#pragma once
#include "MultiModeChannel.h"
#include "PluginExport.h"

class Daz_LampStatus;
class Daz_VovEzada;
CHANNEL_CLASS_NAME(Daz_VovEzada);

class PLUGIN_EXPORT Daz_VovEzada : public MultiModeChannel<Daz_FloatChannel, Daz_VovEzada> {
 public:
  enum Mode { GetDeviceCount = 0, GetDeviceData = 1, SetLedState = 2, GetLedState = 3 };

  // F066EB0B-E635-498D-A19E-916296D1A46B
  static GUID TypeGuid() { return {0xF066EB0B, 0xE635, 0x498D, {0xA1, 0x9E, 0x91, 0x62, 0x96, 0xD1, 0xA4, 0x6B}}; }

  Daz_VovEzada();

  void InitializeModes() override;
  void ModeIsSet() override {}
  void DoDependencyInit(R3o_List* list) override;
  float GetFloat() override;

 private:
  // The scene's service now: one made after this channel is found, one deleted is not used.
  Daz_LampStatus* Service();
  float ReadDeviceData(Daz_LampStatus& service);
  // 105 after showing the prefixed text.
  float Fail(const char* text);
};
