// An object-data channel without geometry of its own: called, it calls the object-data
// channel of one surface of a core mesh object, chosen by index or by channel name within the
// mesh of a chosen mesh type. Its own object-data operations change nothing.
#pragma once
#include "BuiltinChannels.h"
#include "MultiModeChannel.h"
#include "PluginExport.h"

class Daz_GeomCasing;
CHANNEL_CLASS_NAME(Daz_GeomCasing);

// The template base brings the modes and their links, and Daz_DX8_ObjectDataChannel lets the
// casing stand where object data is expected. Of the object-data operations, CallChannel is the
// one that reaches the chosen surface; the geometry operations end in the stubs below.
class PLUGIN_EXPORT Daz_GeomCasing : public MultiModeChannel<Daz_DX8_ObjectDataChannel, Daz_GeomCasing> {
 public:
  // These numbers are what a saved channel carries in its MODE block, so renumbering them would
  // change the meaning of existing scenes.
  enum Mode { MeshObjectObjectDataByIndex = 0, MeshObjectObjectDataByName = 1 };
  // Both modes share these positions. SurfaceLink holds a value in the index mode and a text in
  // the name mode, and the order must match the links created in InitializeModes.
  enum Link { ResourceMeshObjectRefLink = 0, MeshTypeLink = 1, SurfaceLink = 2 };

  // 141EFF09-2B1A-495A-97EB-536DCCBB0B8E
  static GUID TypeGuid() { return {0x141EFF09, 0x2B1A, 0x495A, {0x97, 0xEB, 0x53, 0x6D, 0xCC, 0xBB, 0x0B, 0x8E}}; }

  Daz_GeomCasing();

  void CallChannel() override;
  void DoDependencyInit(R3o_List* list) override;
  void InitializeModes() override;
  // Nothing is kept per mode: ChooseSurface asks for the current mode at each call, so a switch
  // needs no work here.
  void ModeIsSet() override {}

  // The class has no fields for buffers or for the chosen surface, so there is nothing to free,
  // update or stream. Work meant for the surface has to be done on that surface's own channel.
  void Release() override {}
  void ReleaseVertexData() override {}
  void UpdateData() override {}
  void InvalidateDeviceObjects() override {}
  void StreamVertexData() override {}
  void StreamTextureMatrices() override {}
  void SetVertexCount(int) override {}
  void SetIndexCount(int) override {}
  // False tells the caller that the write was not taken.
  bool SetIndex(DWORD, int) override { return false; }
  bool SetVertexPosition(D3DXVECTOR3, int) override { return false; }
  void SetPolygonType(int) override {}
  void MapTexture(int) override {}
  void MakeSphereTexture() override {}
  void MakeCylinderTexture() override {}
  void CubicTexture() override {}
  void PlanarTexture() override {}
  void MakeObjectSizeBoundrys() override {}
  void NormalizeTexture() override {}
  void RemapTexture() override {}
  void CalculateTextureCoords() override {}
  void SetTUVOffSet(VertTUVOffset) override {}
  void CalculateBoundingBox() override {}
  void DoCustomPreRenderStates() override {}
  void SetWorldMatrix(D3DXMATRIX) override {}
  void RenderForShader() override {}
  void SetDisableObjectClipping(bool) override {}
  bool CreateVertexBuffer() override { return false; }
  bool SetVertexNormal(D3DXVECTOR3, int) override { return false; }
  bool SetVertexTUCoord(int, D3DXVECTOR2, int) override { return false; }
  bool SetVertexColor(DWORD, int) override { return false; }
  bool GetVertexPositionUse() override { return false; }
  bool GetVertexNormalUse() override { return false; }
  bool GetVertexTUUse(int) override { return false; }
  bool GetVertexColorUse() override { return false; }
  // Not forwarded: the answer is false even when the chosen surface would be visible.
  bool GetIfObjectIsVisible() override { return false; }
  bool SetDataToStream() override { return false; }
  int GetVertexCount() override { return 0; }
  int GetIndexCount() override { return 0; }
  DWORD GetIndexes(DWORD) override { return 0; }
  DWORD GetVertexColor(DWORD) override { return 0; }
  int GetPolygonType() override { return 0; }
  int GetTextureMapping() override { return 0; }
  DWORD GetFVFlags() override { return 0; }
  int GetVertexSize() override { return 0; }
  // The default is not all zeros: its offsets are 0 but its two scales are 1, which leaves texture
  // coordinates as they are.
  VertTUVOffset GetTUVOffSet() override { return VertTUVOffset(); }
  // Zero values: the shell has no geometry to report.
  D3DXVECTOR3 GetVertexPosition(DWORD) override { return D3DXVECTOR3(0, 0, 0); }
  D3DXVECTOR3 GetVertexNormals(DWORD) override { return D3DXVECTOR3(0, 0, 0); }
  D3DXVECTOR2 GetVertexTUV(int, DWORD) override { return D3DXVECTOR2(0, 0); }
  // Both corners lie at the origin, so the box has no size and says nothing about the extent of
  // the chosen surface.
  D3DXVECTOR3 GetBoundingBoxMin() override { return D3DXVECTOR3(0, 0, 0); }
  D3DXVECTOR3 GetBoundingBoxMax() override { return D3DXVECTOR3(0, 0, 0); }
  D3DXMATRIX GetWorldMatrix() override;

  // An added channel is dropped, and the count below stays 0 afterwards.
  virtual void AddCustomDataChannel(R3o_Channel*) {}
  virtual int GetCustomDataChannelCount() { return 0; }

 private:
  // The chosen surface's object-data channel, or null.
  Daz_DX8_ObjectDataChannel* ChooseSurface();
};
