/*
 * Simulates vehicles moving along linked roads, one step a call. Each call sets the signals,
 * advances the vehicles front first, drops those that left the network, lets new ones enter the
 * first road, then places and runs each vehicle and traces it. The vehicle list carries the state
 * between calls, along with a turn counter for each road and a count of vehicles of each kind
 * still waiting to enter. A null road marks a vehicle for removal, and it must be gone before the
 * later steps use its road.
 */
#include "Daz_Traffic.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "Daz_MotorLane.h"
#include "Daz_MotorOverseer.h"
#include "Daz_MotorUnit.h"
#include "Daz_SmoothArc.h"
#include "Defines/FloatToInt.h"
#include "Defines/UsefulDefines.h"
#include "Shared.Zurad.h"

namespace {

const GUID kTrafficType = {0xE68CD94E, 0xECDE, 0x493D, {0xAF, 0xBD, 0x6F, 0x93, 0x64, 0xF7, 0xD2, 0x16}};


constexpr float kDefaultFrameTime = 1.0f / 30.0f;
constexpr float kDefaultSignalCycle = 10.0f;

}  // namespace

const GUID& Daz_Traffic::TypeGuid() { return kTrafficType; }

Daz_Traffic::Daz_Traffic() {
  SetChildCreationCount(0);
  SetChildCreateType(LinkRecordFor("Manager", "MotorOverseer", Daz_MotorOverseer::TypeGuid(), ManagerLink), ManagerLink);
  SetChildCreateType(LinkRecordFor("Roads", "Motor Lane", Daz_MotorLane::TypeGuid(), -1), RoadsLink);
  SetChildCreateType(LinkRecordFor("Vehicles", "Motor Unit", Daz_MotorUnit::TypeGuid(), -1), VehiclesLink);
  SetChildCreateType(LinkRecordFor("Frame time", "Value", HostTypes::Value, FrameTimeLink), FrameTimeLink);
  SetChildCreateType(LinkRecordFor("Seed", "Value", HostTypes::Value, SeedLink), SeedLink);
  SetChildCreateType(LinkRecordFor("Signal cycle", "Value", HostTypes::Value, SignalCycleLink), SignalCycleLink);
  SetChildCreateType(LinkRecordFor("Signals", "Value", HostTypes::Value, -1), SignalsLink);
  SetChildCreateType(LinkRecordFor("Trace", "Text", HostTypes::Text, TraceLink), TraceLink);
}

// The fallback also covers a link that holds another type and a value that is infinite or not a
// number.
float Daz_Traffic::Value(int link, float fallback) {
  auto* value = dynamic_cast<Daz_FloatChannel*>(GetChild(link));
  const float v = value ? value->GetFloat() : fallback;
  return std::isfinite(v) ? v : fallback;
}

int Daz_Traffic::RoadIndex(Daz_MotorLane* road) {
  for (int i = 0; i < GetChildLinkPositionCount(RoadsLink); ++i)
    if (GetChildFromLinkPosition(RoadsLink, i) == road) return i;
  return -1;
}

// Whether a vehicle of that radius fits at that distance on the road, the others' radii kept.
bool Daz_Traffic::Room(Daz_MotorLane* road, float distance, float radius, const Vehicle* self) const {
  // Touching is allowed: with radii 2 and 3, vehicles 5 apart fit and 4.9 apart do not. A null
  // self compares against every vehicle on the road.
  for (const Vehicle& other : _vehicles)
    if (&other != self && other.road == road && std::fabs(other.distance - distance) < radius + other.kind->GetRadius())
      return false;
  return true;
}

// Starts from the distance the vehicle would reach unhindered and lowers it for a red light or a
// leader. What is left past the curve's end carries over to the next road.
void Daz_Traffic::Advance(Vehicle& v, float dt) {
  Daz_SmoothArc* curve = v.road->GetCurve();
  const float length = curve ? curve->GetLength() : 0.0f;
  const float free = v.distance + v.kind->GetMaxVelocity() * dt;
  float target = free;
  // A red light holds whoever has not passed the stop point yet.
  const float stop = v.road->GetStopPoint();
  if (v.road->GetTrafficSignal(0) == 0 && v.distance <= stop) target = std::min(target, stop);
  // Keep the radii apart from the nearest vehicle ahead on the same road.
  for (const Vehicle& other : _vehicles)
    if (&other != &v && other.road == v.road && other.distance > v.distance)
      target = std::min(target, other.distance - (v.kind->GetRadius() + other.kind->GetRadius()));
  // Never backwards: at 10 with a leader at 12 and radii summing to 5, the target would be 7, so
  // the vehicle stays at 10.
  target = std::max(target, v.distance);
  // Any shortening counts as waiting, even when the vehicle still moves a little.
  v.waiting = target < free;
  if (target < length) {
    v.distance = target;
    return;
  }
  // At the curve's end: on to the adjoining roads in turn, or off the network.
  const unsigned count = v.road->GetAdjoiningRoadCount();
  if (count == 0) {
    v.road = nullptr;
    return;
  }
  auto turn = std::find_if(_turns.begin(), _turns.end(), [&](const auto& t) { return t.first == v.road; });
  if (turn == _turns.end()) turn = _turns.insert(_turns.end(), {v.road, 0u});
  // The counter deals vehicles out in rotation: with three adjoining roads they take 0, 1, 2, then
  // 0 again.
  Daz_MotorLane* next = v.road->GetAdjoiningRoad(turn->second % count);
  if (!next) {
    v.road = nullptr;
    return;
  }
  // On a road of length 100, a target of 103 enters a next road whose tail is 2 at distance 5.
  const float entry = next->GetTail() + (target - length);
  if (!Room(next, entry, v.kind->GetRadius(), &v)) {  // the next road is full at its start
    // Held at the very end without advancing the turn counter, so the same road is tried again on
    // the next call.
    v.distance = length;
    v.waiting = true;
    return;
  }
  ++turn->second;
  v.road = next;
  v.distance = entry;
}

void Daz_Traffic::CallChannel() {
  // A zero or negative frame time also falls back, so time always moves forward.
  const float dt = [&] {
    const float t = Value(FrameTimeLink, kDefaultFrameTime);
    return t > 0 ? t : kDefaultFrameTime;
  }();
  if (!_started) {
    // The seed and the trace name are read on the first call alone; changing those links later has
    // no effect.
    _started = true;
    _random.seed(static_cast<uint32_t>(CoreFramework::FloatToInt(Value(SeedLink, 1.0f))));
    if (auto* trace = dynamic_cast<Daz_StringChannel*>(GetChild(TraceLink)))
      if (const char* name = trace->GetString(); name && *name) {
        _trace.open(name, std::ios::out | std::ios::trunc);
        if (_trace) _trace << "# frame vehicle road distance x y z waiting\n";
      }
  }
  ++_frame;

  // Signals: red for one cycle, then green for one, from the start.
  const float cycle = [&] {
    const float c = Value(SignalCycleLink, kDefaultSignalCycle);
    return c > 0 ? c : kDefaultSignalCycle;
  }();
  // With a cycle of 10 s, times 0 to 10 are red and 10 to 20 green; 25 wraps to 5 and is red
  // again.
  const bool red = std::fmod(_time, 2.0 * cycle) < cycle;
  for (int i = 0; i < GetChildLinkPositionCount(SignalsLink); ++i)
    if (auto* signal = dynamic_cast<Daz_FloatChannel*>(GetChildFromLinkPosition(SignalsLink, i)))
      signal->SetFloat(red ? 0.0f : 1.0f);

  // Vehicles move front first, so a follower sees where its leader is now.
  std::sort(_vehicles.begin(), _vehicles.end(), [](const Vehicle& a, const Vehicle& b) {
    // Groups vehicles by road, greatest distance first. std::less gives unrelated pointers a
    // consistent order, which the built-in comparison does not promise.
    return a.road != b.road ? std::less<Daz_MotorLane*>()(a.road, b.road) : a.distance > b.distance;
  });
  for (Vehicle& v : _vehicles) Advance(v, dt);
  _vehicles.erase(std::remove_if(_vehicles.begin(), _vehicles.end(), [](const Vehicle& v) { return !v.road; }),
                  _vehicles.end());

  // New vehicles of each kind, at its occurrence per second, enter the first road at its tail.
  auto* first = dynamic_cast<Daz_MotorLane*>(GetChildFromLinkPosition(RoadsLink, 0));
  const int kinds = GetChildLinkPositionCount(VehiclesLink);
  _pending.resize(static_cast<size_t>(std::max(kinds, 0)), 0);
  std::uniform_real_distribution<float> draw(0.0f, 1.0f);
  for (int k = 0; k < kinds; ++k) {
    auto* kind = dynamic_cast<Daz_MotorUnit*>(GetChildFromLinkPosition(VehiclesLink, k));
    if (!kind) continue;
    // The chance for this step, capped at 1, so a kind gains at most one vehicle a call. It is
    // counted even when the road is full and enters on a later call.
    if (draw(_random) < std::min(1.0f, kind->GetOccurrence() * dt)) ++_pending[static_cast<size_t>(k)];
    // Vehicles added earlier in this loop are already in the list, so two kinds cannot enter on
    // top of each other.
    if (first && _pending[static_cast<size_t>(k)] > 0 && Room(first, first->GetTail(), kind->GetRadius(), nullptr)) {
      --_pending[static_cast<size_t>(k)];
      _vehicles.push_back({_nextId++, kind, first, first->GetTail(), false});
    }
  }

  auto* manager = dynamic_cast<Daz_MotorOverseer*>(GetChild(ManagerLink));
  for (const Vehicle& v : _vehicles) {
    Daz_SmoothArc* curve = v.road->GetCurve();
    D3DXVECTOR3 direction(0, 0, 1), position(0, 0, 0);
    if (curve) position = curve->GetPositionAt(v.distance, &direction);
    if (manager) {
      D3DXMATRIX turn, move, placed;
      // The heading about Y: a direction along +z gives no turn, one along +x a quarter turn.
      D3DXMatrixRotationY(&turn, std::atan2(direction.x, direction.z));
      D3DXMatrixTranslation(&move, position.x, position.y, position.z);
      // Turn first, then move; the other order would swing the vehicle around the world's origin.
      D3DXMatrixMultiply(&placed, &turn, &move);
      manager->SetCurrentMatrix(placed);
    }
    // Vehicles of one kind share this channel, so it runs once for each, after the manager has
    // that vehicle's matrix.
    v.kind->Do();
    if (_trace)
      _trace << _frame << ' ' << v.id << ' ' << RoadIndex(v.road) << ' ' << v.distance << ' ' << position.x << ' '
             << position.y << ' ' << position.z << ' ' << (v.waiting ? 1 : 0) << '\n';
  }
  if (_trace) _trace.flush();
  // Advanced last, so the first call sees time 0 and starts on red.
  _time += dt;
}

unsigned Daz_Traffic::GetVehicleCount() { return static_cast<unsigned>(_vehicles.size()); }

unsigned Daz_Traffic::GetWaitingCount() {
  return static_cast<unsigned>(std::count_if(_vehicles.begin(), _vehicles.end(), [](const Vehicle& v) { return v.waiting; }));
}

unsigned Daz_Traffic::GetRoadVehicleCount(R3o_Channel* road) {
  return static_cast<unsigned>(
      std::count_if(_vehicles.begin(), _vehicles.end(), [&](const Vehicle& v) { return v.road == road; }));
}

CHANNEL_PLUGIN_ENTRY(Daz_Traffic, "Traffic", Daz_Traffic::TypeGuid(), Daz_Traffic::TypeGuid())
