/*
 * Integrates the motion of one floating box over one time step. CallChannel reads the pose, speeds
 * and measured forces from the links, sums force and torque about the box's centre, and advances
 * the speeds and then the pose. The body's state lives in the Motion and velocity links, not in
 * this class, so each step starts from what the previous one wrote or the scene changed.
 */
#include "FloatBody.h"

#include <cmath>

CHANNEL_PLUGIN_ENTRY(Daz_FloatBody, Daz_FloatBody::kTypeName, Daz_FloatBody::kType, HostTypes::Value)

namespace {

// Rows 0 to 2 are the box's axes and row 3 its centre; the fourth column is left out, so Finite
// does not test it.
D3DXVECTOR3 Row(const D3DXMATRIX& m, int r) { return D3DXVECTOR3(m.m[r][0], m.m[r][1], m.m[r][2]); }

bool Finite(const D3DXVECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool Finite(const D3DXMATRIX& m) {
  for (int r = 0; r < 4; ++r)
    if (!Finite(Row(m, r))) return false;
  return true;
}

// The torque of a vertical force f at p about c.
D3DXVECTOR3 VerticalTorque(const D3DXVECTOR3& p, const D3DXVECTOR3& c, float f) {
  // This is the cross product (p - c) x (0, f, 0). A force of 10 acting 2 m along +x from the
  // centre gives a torque of 20 about z; the height of p has no effect.
  return D3DXVECTOR3(-(p.z - c.z) * f, 0.0f, (p.x - c.x) * f);
}

}  // namespace

Daz_FloatBody::Daz_FloatBody() {
  SetChannelName("Float Body");
  CE_SetSelf(this);
  SetChildCreationCount(0);
  // Links are numbered in the order of creation, which must stay that of the Link enum.
  CreateMatrixLink("Motion");
  CreateVectorLink("Velocity (m/sec)");
  CreateVectorLink("Angular Velocity (rad/sec)");
  CreateValueLink("Displaced Volume");
  CreateVectorLink("Center of Buoyancy");
  CreateValueLink("WaveForceUp");
  CreateVectorLink("Center of WaveForceUp");
  CreateValueLink("WaveForceDown");
  CreateVectorLink("Center of WaveForceDown");
  CreateValueLink("Gravity (m/s^2)");
  CreateValueLink("Density Fluid (kg/m^3)");
  CreateValueLink("Mass (kg)");
  CreateValueLink("Damping (1/s)");
  CreateValueLink("Time Elapsed (sec)");
}

void Daz_FloatBody::CallChannel() {
  D3DXMATRIX m;
  D3DXVECTOR3 v, w, buoyancyCentre;
  float volume = 0, gravity = 0, density = 0, mass = 0, dt = 0;
  if (!CE_GetMatrix(m, kMotion) || !CE_GetVector(v, kVelocity) || !CE_GetVector(w, kAngularVelocity) ||
      !CE_GetValue(volume, kVolume) || !CE_GetVector(buoyancyCentre, kBuoyancyCentre) ||
      !CE_GetValue(gravity, kGravity) || !CE_GetValue(density, kDensity) || !CE_GetValue(mass, kMass) ||
      !CE_GetValue(dt, kTimeStep)) {
    SetFloat(105);
    return;
  }
  // The wave terms start at zero, so without them the box moves under buoyancy and weight alone.
  float up = 0, down = 0, damping = 0;
  D3DXVECTOR3 upCentre(0, 0, 0), downCentre(0, 0, 0);
  CE_GetValue(up, kUpForce);
  CE_GetVector(upCentre, kUpCentre);
  CE_GetValue(down, kDownForce);
  CE_GetVector(downCentre, kDownCentre);
  CE_GetValue(damping, kDamping);

  const D3DXVECTOR3 c = Row(m, 3);
  const D3DXVECTOR3 ax = Row(m, 0), ay = Row(m, 1), az = Row(m, 2);
  const float sx = D3DXVec3Length(&ax), sy = D3DXVec3Length(&ay), sz = D3DXVec3Length(&az);
  // Written as negated comparisons so that NaN fails as well as zero and negative numbers. A
  // zero-length axis is refused because the inertias below are divided by.
  if (!(mass > 0) || !(dt > 0) || !std::isfinite(mass) || !std::isfinite(dt) || !Finite(m) || !(sx > 0) ||
      !(sy > 0) || !(sz > 0)) {
    SetFloat(106);
    return;
  }

  // Vertical forces only: buoyancy at its centre, the weight at the box's centre, and the wave
  // terms (relative vertical water speed times wetted area) made forces by density x damping.
  const float lift = density * gravity * volume;
  const float waveUp = density * damping * up, waveDown = density * damping * down;
  // With density 1000, gravity 9.8 and 0.5 m^3 displaced, the lift is 4900 N, which just balances
  // a mass of 500 kg when there are no waves.
  const float force = lift + waveUp - waveDown - mass * gravity;
  D3DXVECTOR3 torque = VerticalTorque(buoyancyCentre, c, lift);
  torque += VerticalTorque(upCentre, c, waveUp);
  torque += VerticalTorque(downCentre, c, -waveDown);
  // A solid box's moments of inertia about its pitch (X) and roll (Z) axes.
  const float pitchInertia = mass * (sy * sy + sz * sz) / 12.0f;
  // The row lengths are the side lengths: a 12 kg box with sides 2, 1 and 4 gets a pitch inertia
  // of 17 and a roll inertia of 5.
  const float rollInertia = mass * (sx * sx + sy * sy) / 12.0f;

  // Semi-implicit Euler: the speeds first, then the pose moved by the new speeds.
  v.y += force / mass * dt;
  w.x += torque.x / pitchInertia * dt;
  w.z += torque.z / rollInertia * dt;
  D3DXMATRIX rotation, moved;
  // The function takes yaw, pitch, roll, hence the order y, x, z. Yaw speed gets no torque here
  // but still turns the box.
  D3DXMatrixRotationYawPitchRoll(&rotation, w.y * dt, w.x * dt, w.z * dt);
  D3DXMatrixMultiply(&moved, &m, &rotation);
  // The product also swung the centre row about the world origin, so the translation is replaced
  // with the old centre plus this step's travel.
  moved.m[3][0] = c.x + v.x * dt;
  moved.m[3][1] = c.y + v.y * dt;
  moved.m[3][2] = c.z + v.z * dt;
  // Tested before the first write, so that a failed step leaves all three links as they were.
  if (!Finite(moved) || !Finite(v) || !Finite(w)) {
    SetFloat(106);
    return;
  }
  CE_SetMatrix(moved, kMotion);
  CE_SetVector(v, kVelocity);
  CE_SetVector(w, kAngularVelocity);
  SetFloat(0);
}
