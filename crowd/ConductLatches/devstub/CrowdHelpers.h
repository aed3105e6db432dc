/*
 * Gives access to a shared Capsule2D type object through a class whose private constructor keeps
 * outside code from creating instances.
 */
#pragma once
#include "Crowd.h"
#include "CrowdGeometry.h"
#include "PluginExport.h"
class PLUGIN_EXPORT Things {
 public:
  static Crowd::Thing<Math::Capsule2D> Capsule2D;
 private:
  Things();
};
