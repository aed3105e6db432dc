// The warping calibration command: the eye frustum that covers every projector's image
// (CalcCameraParameters), a projector placed in cylinder terms (ConvertParameters), and the
// projector parameters that reproduce a set of manual point shifts (AutoConfigParameters).
#pragma once
#include <vector>

#include "CommandChannel/CommandChannelInterface.h"
#include "PluginExport.h"
#include "d3dx9math.h"

class WarpGridOrder;
CHANNEL_CLASS_NAME(WarpGridOrder);

class PLUGIN_EXPORT WarpGridOrder : public CommandChannelInterface<WarpGridOrder> {
 public:
  // 26547F2A-6E47-47DF-8DE9-2C6697FED046, type and base.
  static GUID TypeGuid() { return {0x26547F2A, 0x6E47, 0x47DF, {0x8D, 0xE9, 0x2C, 0x66, 0x97, 0xFE, 0xD0, 0x46}}; }

  WarpGridOrder();
  ~WarpGridOrder() override;

  void CallChannel() override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;
  void CCI_CreateChildLinks() override;

  // Angle helpers (radians).
  static float Wrap(float x);
  static D3DXVECTOR3 DirectionFromYawPitch(float yaw, float pitch);
  // Azimuth in [0, 2 pi) and elevation of a point seen from a position.
  static D3DXVECTOR2 PointToAngles(const D3DXVECTOR3& point, const D3DXVECTOR3& from);
  static void GetAngularBounds(const std::vector<D3DXVECTOR2>& angles, D3DXVECTOR2& lo, D3DXVECTOR2& hi);

 private:
  void CalcCameraParameters();
  void ConvertParameters();
  void AutoConfigParameters();
  bool AllLinked(int count);
  float Value(int link);
  D3DXVECTOR3 Vector(int link);
  void SetValue(int link, float value);
  void SetVector(int link, D3DXVECTOR3 value);

  ChildCreation _record;
};
