// "Motor Unit": one kind of vehicle: its radius, top speed, how often one appears, and the
// channel that draws it.
#pragma once
#include "BuiltinChannels.h"
#include "PluginExport.h"

class PLUGIN_EXPORT Daz_MotorUnit : public R3o_Channel {
 public:
  enum Links { RadiusLink = 0, VelocityLink = 1, ObjectLink = 2, OccurrenceLink = 3 };
  static const GUID& TypeGuid();
  Daz_MotorUnit();
  void DoDependencyInit(R3o_List* list) override;

  virtual float GetRadius();
  virtual float GetMaxVelocity();
  virtual float GetOccurrence();  // per second; 1 when unlinked
  virtual void Do();              // calls the vehicle object

 private:
  float Positive(int link);
};
