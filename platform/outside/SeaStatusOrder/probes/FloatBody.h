// "Float Body", a scene probe: a rigid box that heaves, pitches and rolls under the buoyancy
// and wave forces a scene measured for it this frame. Each call integrates one time step and
// writes the box's matrix, velocity and angular velocity back to their links for the next
// frame. Its value: 0 after a step, 105 when a required link is missing, 106 when the mass,
// the time step or a result is not usable (nothing is written then).
#pragma once
#include "BuiltinChannels.h"
#include "ChannelExtension.h"
#include "PluginExport.h"

class Daz_FloatBody;
CHANNEL_CLASS_NAME(Daz_FloatBody);

class PLUGIN_EXPORT Daz_FloatBody : public ChannelExtension<Daz_FloatBody>, public Daz_FloatChannel {
 public:
  static constexpr const char* kTypeName = "Float Body";
  static constexpr GUID kType = {0x8D41F2A7, 0x5C3E, 0x4B08, {0xA1, 0x9E, 0x62, 0x7F, 0x0C, 0xD5, 0x3B, 0x84}};
  enum Link : unsigned {
    kMotion,           // the box's matrix: axis rows scaled by the sides, centre row
    kVelocity,         // m/s
    kAngularVelocity,  // rad/s about the world axes
    kVolume,           // displaced volume, m^3
    kBuoyancyCentre,
    kUpForce,  // optional: the wetted surface's upward and downward wave terms (m^3/s)
    kUpCentre,
    kDownForce,
    kDownCentre,
    kGravity,  // m/s^2
    kDensity,  // kg/m^3
    kMass,     // kg
    kDamping,  // optional: 1/s, scales the wave terms into forces
    kTimeStep, // s
  };

  Daz_FloatBody();
  void CallChannel() override;
};
