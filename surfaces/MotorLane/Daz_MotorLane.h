// "Motor Lane": a road of the traffic network: a curve with a tail and a head distance, the
// roads that adjoin it and its traffic signals. The outside traffic simulation and the road
// count channel read it through its operations; it draws itself, a stop line at its end and the
// roads reachable from it.
#pragma once
#include <set>

#include "BuiltinChannels.h"
#include "PluginExport.h"
#include "d3d9.h"

class Daz_SmoothArc;

class PLUGIN_EXPORT Daz_MotorLane : public R3o_Channel {
 public:
  enum Links { CurveLink = 0, TailLink = 1, HeadLink = 2, AdjoiningLink = 3, SignalLink = 4 };
  static const GUID& TypeGuid();

  Daz_MotorLane();
  void DoDependencyInit(R3o_List* list) override;

  virtual Daz_SmoothArc* GetCurve();
  virtual unsigned GetAdjoiningRoadCount();
  virtual Daz_MotorLane* GetAdjoiningRoad(unsigned i);
  virtual int GetTrafficSignal(unsigned i);
  virtual float GetStopPoint();
  virtual float GetTail();
  virtual void RenderPath();

 private:
  void RenderPath(std::set<Daz_MotorLane*>& drawn);
  float LinkedFloat(int link, bool& linked);

  IDirect3DDevice9* _device = nullptr;  // the provider's; no reference held
};
