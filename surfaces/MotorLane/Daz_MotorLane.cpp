/*
 * Describes one road of a network through its links and draws the roads that can be reached from
 * it. Each getter reads its link anew on every call and falls back to a default when the link is
 * empty or its value unusable, so only the device pointer is kept. Drawing goes depth first along
 * the adjoining roads, with one set of visited roads shared by the whole walk.
 */
#include "Daz_MotorLane.h"

#include "Daz_SmoothArc.h"
#include "Defines/UsefulDefines.h"
#include "Shared.Zurad.h"
#include "Engine.h"

namespace {

const GUID kMotorLaneType = {0xA956A256, 0xD051, 0x46DB, {0x98, 0x6E, 0x17, 0x23, 0x6D, 0x1B, 0x34, 0xC2}};


}  // namespace

const GUID& Daz_MotorLane::TypeGuid() { return kMotorLaneType; }

Daz_MotorLane::Daz_MotorLane() {
  SetChildCreationCount(0);
  SetChildCreateType(LinkRecordFor("Curve", "Smooth Arc", Daz_SmoothArc::TypeGuid(), CurveLink), CurveLink);
  SetChildCreateType(LinkRecordFor("Tail", "Value", HostTypes::Value, TailLink), TailLink);
  SetChildCreateType(LinkRecordFor("Head", "Value", HostTypes::Value, HeadLink), HeadLink);
  SetChildCreateType(LinkRecordFor("Adjoining roads", "Motor Lane", kMotorLaneType, -1), AdjoiningLink);
  SetChildCreateType(LinkRecordFor("Traffic signals", "Value", HostTypes::Value, -1), SignalLink);
  _device = GetEngine() ? GetEngine()->GetD3DDevice() : nullptr;
}

void Daz_MotorLane::DoDependencyInit(R3o_List* list) {
  AddChannelGuidDepend(HostTypes::Value, list);
  AddChannelGuidDepend(Daz_SmoothArc::TypeGuid(), list);
}

// The link accepts the curve by its type GUID (its base is plain object data).
Daz_SmoothArc* Daz_MotorLane::GetCurve() { return dynamic_cast<Daz_SmoothArc*>(GetChild(CurveLink)); }

unsigned Daz_MotorLane::GetAdjoiningRoadCount() { return static_cast<unsigned>(GetChildLinkPositionCount(AdjoiningLink)); }

// Null both past the end and for an empty position in between, so callers have to check each road.
Daz_MotorLane* Daz_MotorLane::GetAdjoiningRoad(unsigned i) {
  if (i >= GetAdjoiningRoadCount()) return nullptr;
  return dynamic_cast<Daz_MotorLane*>(GetChildFromLinkPosition(AdjoiningLink, static_cast<int>(i)));
}

// Gives 1 unless a linked value is below 1: 0.5 reads as 0, while a missing signal or an index
// past the end reads as 1.
int Daz_MotorLane::GetTrafficSignal(unsigned i) {
  if (i >= static_cast<unsigned>(GetChildLinkPositionCount(SignalLink))) return 1;
  auto* signal = dynamic_cast<Daz_FloatChannel*>(GetChildFromLinkPosition(SignalLink, static_cast<int>(i)));
  return !signal || signal->GetFloat() >= 1.0f ? 1 : 0;
}

float Daz_MotorLane::LinkedFloat(int link, bool& linked) {
  auto* value = dynamic_cast<Daz_FloatChannel*>(GetChild(link));
  linked = value != nullptr;
  return value ? value->GetFloat() : 0.0f;
}

float Daz_MotorLane::GetTail() {
  if (!GetCurve()) return 0.0f;
  bool linked = false;
  const float tail = LinkedFloat(TailLink, linked);
  // The comparison also fails for a value that is not a number, which therefore gives 0.
  return linked && tail >= 0.0f ? tail : 0.0f;
}

float Daz_MotorLane::GetStopPoint() {
  Daz_SmoothArc* curve = GetCurve();
  if (!curve) return 0.0f;
  const float length = curve->GetLength();
  bool linked = false;
  float head = LinkedFloat(HeadLink, linked);
  if (!linked) head = length;
  if (!(head >= 0.0f)) return 0.0f;  // negative or not a number
  // With a length of 10, a head of 2 stops at 8; a head of 12 reaches past the start and gives the
  // whole 10.
  return length > head ? length - head : length;
}

void Daz_MotorLane::RenderPath() {
  std::set<Daz_MotorLane*> drawn;
  RenderPath(drawn);
}

void Daz_MotorLane::RenderPath(std::set<Daz_MotorLane*>& drawn) {
  // Marked before the walk goes on: two roads that adjoin each other would otherwise call each
  // other without end.
  drawn.insert(this);
  if (Daz_SmoothArc* curve = GetCurve()) {
    curve->StreamVertexData();
    // A road made before the scene's provider takes the device when it first draws.
    if (!_device && GetEngine()) _device = GetEngine()->GetD3DDevice();
    if (_device) {
      D3DXVECTOR3 d(0, 0, 0);
      const D3DXVECTOR3 p = curve->GetPositionAt(curve->GetLength(), &d);
      // Half the direction, given a quarter turn about the y axis: (0, 0, 1) becomes (0.5, 0, 0),
      // so the line reaches half a unit to each side of the end.
      const D3DXVECTOR3 h(0.5f * d.z, 0.5f * d.y, -0.5f * d.x);
      const D3DXVECTOR3 line[2] = {p - h, p + h};
      // The vertices are bare positions, whatever format the curve's drawing left set.
      _device->SetFVF(D3DFVF_XYZ);
      _device->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, 12);
    }
  }
  for (unsigned i = 0; i < GetAdjoiningRoadCount(); ++i) {
    Daz_MotorLane* road = GetAdjoiningRoad(i);
    if (road && !drawn.count(road)) road->RenderPath(drawn);
  }
}

CHANNEL_PLUGIN_ENTRY(Daz_MotorLane, "Motor Lane", Daz_MotorLane::TypeGuid(), Daz_MotorLane::TypeGuid())
