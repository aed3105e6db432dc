// The outside traffic simulation, "Traffic": each call advances one frame. Vehicles of the
// linked kinds enter the first road at its tail, drive at their top speed keeping their radii
// apart, wait at a road's stop point while its first signal is red, go on to the adjoining
// roads in turn at a curve's end, or leave where none adjoins. It reads roads and vehicles
// only through their operations, places each vehicle through the manager's matrix and calls
// the kind's drawing, and can trace every vehicle in every frame to a text file.
#pragma once
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BuiltinChannels.h"
#include "PluginExport.h"

class Daz_MotorLane;
class Daz_MotorUnit;

class PLUGIN_EXPORT Daz_Traffic : public R3o_Channel {
 public:
  enum Links { ManagerLink, RoadsLink, VehiclesLink, FrameTimeLink, SeedLink, SignalCycleLink, SignalsLink, TraceLink };
  static const GUID& TypeGuid();

  Daz_Traffic();
  void CallChannel() override;

  virtual unsigned GetVehicleCount();  // on the roads now
  virtual unsigned GetWaitingCount();  // held back this frame
  // The vehicles now on that road.
  virtual unsigned GetRoadVehicleCount(R3o_Channel* road);

  long Frame() const { return _frame; }

 private:
  struct Vehicle {
    unsigned id;
    Daz_MotorUnit* kind;
    Daz_MotorLane* road;
    float distance;
    bool waiting;
  };
  float Value(int link, float fallback);
  bool Room(Daz_MotorLane* road, float distance, float radius, const Vehicle* self) const;
  void Advance(Vehicle& v, float dt);
  int RoadIndex(Daz_MotorLane* road);

  std::mt19937 _random;
  bool _started = false;
  long _frame = 0;
  double _time = 0;
  unsigned _nextId = 1;
  std::vector<Vehicle> _vehicles;
  std::vector<unsigned> _pending;  // per kind, waiting to enter
  std::vector<std::pair<Daz_MotorLane*, unsigned>> _turns;  // the next adjoining road per road
  std::ofstream _trace;
};
