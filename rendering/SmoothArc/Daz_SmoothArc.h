// "Smooth Arc": an object-data channel whose mesh is the corner-cut (quadratic B-spline) curve
// through control points read from its links, drawn as a line strip, with a query interface
// that other deliverables call on a linked curve.
#pragma once
#include <vector>

#include "BuiltinChannels.h"
#include "PluginExport.h"

class PLUGIN_EXPORT Daz_SmoothArc : public Daz_DX8_ObjectDataChannel {
 public:
  enum Links { AmountLink = 0, CurrentPointLink = 1, PointVectorLink = 2, RefinementLink = 3, ClosedLink = 4 };
  // Generation stops before a curve would exceed this many vertices, and a larger control-point
  // count empties the curve: each point costs a link write and read per pass.
  static constexpr unsigned kMaxVertices = 1u << 20;

  static const GUID& TypeGuid();

  Daz_SmoothArc();
  ~Daz_SmoothArc() override;

  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;
  void InvalidateDeviceObjects() override;
  void Release() override;
  void StreamVertexData() override;
  // The geometry is the curve's own: these are refused with a message.
  void SetVertexCount(int count) override;
  void SetIndexCount(int count) override;
  bool SetIndex(DWORD vertex, int position) override;
  bool SetVertexPosition(D3DXVECTOR3 position, int index) override;
  void SetPolygonType(int type) override;

  // The query interface, in this order after the host's operations.
  virtual float GetLength();
  virtual D3DXVECTOR3 GetPositionAt(float d, D3DXVECTOR3* direction);
  virtual unsigned GetControlPointCount();
  virtual D3DXVECTOR3 GetControlPointPosition(unsigned i);
  virtual void SetChecksForUpdates(bool checks);
  virtual bool GetChecksForUpdates();

 protected:
  virtual void generateCurve();

 private:
  bool ReadLinks();

  int32_t _refinement = 0;
  std::vector<D3DXVECTOR3> _controlPoints;
  float _length = 0.0f;
  bool _closed = false;
  bool _lengthStale = false;
  bool _checksForUpdates = true;
  bool _vertexBufferWanted = true;
};
