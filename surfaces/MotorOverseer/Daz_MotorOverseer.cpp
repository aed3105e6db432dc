/*
 * Holds one matrix that a setter replaces and a getter returns by value. A reader gets whatever
 * was set last, so SetCurrentMatrix() has to run before the read that should see it.
 */
#include "Daz_MotorOverseer.h"

namespace {
const GUID kMotorOverseerType = {0xC211CCEF, 0x3F29, 0x4EDC, {0x91, 0x91, 0x65, 0x4C, 0xE0, 0x90, 0x8F, 0xED}};
}

const GUID& Daz_MotorOverseer::TypeGuid() { return kMotorOverseerType; }

Daz_MotorOverseer::Daz_MotorOverseer() { D3DXMatrixIdentity(&_matrix); }

void Daz_MotorOverseer::SetCurrentMatrix(D3DXMATRIX matrix) { _matrix = matrix; }
D3DXMATRIX Daz_MotorOverseer::GetCurrentMatrix() { return _matrix; }

// Found by type GUID, one per scene: flag word 1.
CHANNEL_PLUGIN_ENTRY_EX(Daz_MotorOverseer, "MotorOverseer", Daz_MotorOverseer::TypeGuid(), Daz_MotorOverseer::TypeGuid(),
                        7, 1)
