/*
 * Passes on the matrix held by the scene's Daz_MotorOverseer. The manager is no child link: it is
 * found through the engine by type GUID, so the constructor creates no links and only the
 * dependency names the type.
 */
#include "Daz_MotorTransform.h"

#include "Daz_MotorOverseer.h"
#include "Engine.h"

namespace {
const GUID kMotorTransformType = {0xB18806D5, 0x322F, 0x4968, {0x89, 0x94, 0xAA, 0x4E, 0x5E, 0xAD, 0x5A, 0x23}};
}

const GUID& Daz_MotorTransform::TypeGuid() { return kMotorTransformType; }

Daz_MotorTransform::Daz_MotorTransform() { _manager = Manager(); }

void Daz_MotorTransform::DoDependencyInit(R3o_List* list) { AddChannelGuidDepend(Daz_MotorOverseer::TypeGuid(), list); }

// Null when there is no engine, no such channel in the scene, or one of another class.
Daz_MotorOverseer* Daz_MotorTransform::Manager() {
  return GetEngine() ? dynamic_cast<Daz_MotorOverseer*>(GetEngine()->FindSceneChannel(Daz_MotorOverseer::TypeGuid()))
                     : nullptr;
}

D3DXMATRIX Daz_MotorTransform::GetMatrix() {
  // The scene-wide manager may come and go: the one found stays while the scene holds it.
  if (!_manager || _manager != Manager()) _manager = Manager();
  D3DXMATRIX m;
  if (!_manager) return *D3DXMatrixIdentity(&m);
  return _manager->GetCurrentMatrix();
}

CHANNEL_PLUGIN_ENTRY(Daz_MotorTransform, "Motor Transform", Daz_MotorTransform::TypeGuid(), HostTypes::Matrix)
