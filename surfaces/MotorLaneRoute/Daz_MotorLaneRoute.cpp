/*
 * Draws the network through the linked road's RenderPath() and streams no vertices of its own. The
 * constructor declares the one child link, at index 0, which StreamVertexData() reads back.
 */
#include "Daz_MotorLaneRoute.h"

#include "Daz_MotorLane.h"
#include "Defines/UsefulDefines.h"
#include "Shared.Zurad.h"

namespace {
const GUID kMotorLaneRouteType = {0x4AC04844, 0xDBD7, 0x444B, {0x95, 0x0E, 0x7E, 0x93, 0xE8, 0x51, 0x31, 0xB5}};
}

const GUID& Daz_MotorLaneRoute::TypeGuid() { return kMotorLaneRouteType; }

Daz_MotorLaneRoute::Daz_MotorLaneRoute() {
  const ChildCreation road = LinkRecordFor("Road", "Motor Lane", Daz_MotorLane::TypeGuid(), 0);
  SetChildCreationCount(0);
  SetChildCreateType(road, 0);
}

void Daz_MotorLaneRoute::DoDependencyInit(R3o_List* list) { AddChannelGuidDepend(Daz_MotorLane::TypeGuid(), list); }

void Daz_MotorLaneRoute::StreamVertexData() {
  if (CheckRenderCount()) _road = dynamic_cast<Daz_MotorLane*>(GetChild(0));
  // A missing link or one of another type casts to null, and then nothing is drawn.
  if (_road) _road->RenderPath();
}

CHANNEL_PLUGIN_ENTRY(Daz_MotorLaneRoute, "Motor Lane Route", Daz_MotorLaneRoute::TypeGuid(), HostTypes::ObjectData)
