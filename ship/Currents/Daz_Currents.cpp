/*
 * Turns the selected mode into calls on the shared CurrentsManager and on single Current objects.
 * InitializeModes lays out the links of each mode, and GetFloat reads inputs and writes outputs by
 * the position in which those links were created, so the two have to change together. Modes that
 * edit one current first resolve it from link 0, then act. Every way out of GetFloat passes
 * through End, which leaves 0 for done, 105 for a missing link or 106 for a reference without a
 * current. The constructors and the destructor count the channels, and that count decides when the
 * manager is created and deleted.
 */
#include "Daz_Currents.h"

#include <algorithm>
#include <vector>

#include "CoreEngine.h"
#include "CurrentsManager.h"

using PelmMathLib::Vec2;

unsigned Daz_Currents::_refCount = 0;

namespace {
constexpr float kDone = 0.0f;
constexpr float kLinkError = 105.0f;
constexpr float kInvalid = 106.0f;

CurrentsManager* Manager() { return CurrentsManager::Instance(); }

// Currents are flat: the second component of a Vec2 is the scene's z, so (3, 4) becomes (3, 0, 4)
// with height 0.
D3DXVECTOR3 XZ(const Vec2& v) { return D3DXVECTOR3(v.x, 0.0f, v.y); }
}  // namespace

Daz_Currents::Daz_Currents() {
  SetChannelName("Currents");
  SetNamePrefix("Currents_");
  // Checked before the count goes up, so just the first channel can create the manager, and it
  // keeps one that already exists.
  if (_refCount == 0 && !CurrentsManager::IsInitialized()) CurrentsManager::CreateInst();
  ++_refCount;
  SetCurrentMode(ClearAllCurrents);
}

// The source channel is alive and counted, so the manager need not be created here. The copy still
// counts itself because its destructor will lower the count.
Daz_Currents::Daz_Currents(const Daz_Currents& other) : MultiModeChannel(other) { ++_refCount; }

Daz_Currents::~Daz_Currents() {
  // The test for zero keeps the unsigned count from wrapping. When 1 drops to 0, ReleaseInst
  // deletes the currents and the triangulation before the manager itself goes.
  if (_refCount > 0 && --_refCount == 0) {
    CurrentsManager* manager = CurrentsManager::Instance();
    if (manager) {
      manager->ReleaseInst();
      delete manager;
    }
  }
}

// Links are numbered from 0 within each mode, and GetFloat uses these numbers: in GetAverage, Pos
// is 0, Step is 1 and Average is 2. Inserting a link in the middle shifts the numbers after it.
void Daz_Currents::InitializeModes() {
  const GUID ref = Daz_CoreRef::TypeGuid();
  // Links mode by mode in this order; the modes are listed to the user in the order added.
  InitMode(ClearAllCurrents);
  InitMode(LoopCurrents);
  CreateLink(HostTypes::Value, "Value", "Count", 0, false);
  CreateLink(ref, "CoreRef", "CurrentRef", 0, false);
  CreateLink(HostTypes::AnyType, "all types are accepted", "Trigger", 0, false);
  InitMode(GetAverage);
  CreateLink(HostTypes::ValueVector, "Value Vector", "Pos", 1, false);
  CreateLink(HostTypes::Value, "Value", "Step", 1, false);
  CreateLink(HostTypes::ValueVector, "Value Vector", "Average", 0, false);
  InitMode(Setup);
  CreateLink(HostTypes::Value, "Value", "MinimalDistanceBetween2Currents", 1, false);
  CreateLink(HostTypes::ValueVector, "Value Vector", "Environment Corner1", 1, false);
  CreateLink(HostTypes::ValueVector, "Value Vector", "Environment Corner2", 1, false);
  InitMode(GetClosestCurrent);
  CreateLink(HostTypes::ValueVector, "Value Vector", "Position", 1, false);
  CreateLink(ref, "CoreRef", "CurrentRef", 0, false);
  CreateLink(HostTypes::Value, "Value", "Distance [optional]", 0, false);
  InitMode(SpawnCurrent);
  CreateLink(ref, "CoreRef", "CurrentRef", 0, false);
  CreateLink(HostTypes::ValueVector, "Value Vector", "Pos [optional=0,0,0]", 1, false);
  InitMode(DestroyCurrent);
  CreateLink(ref, "CoreRef", "CurrentRef", 1, false);
  InitMode(AddStepValue);
  CreateLink(ref, "CoreRef", "CurrentRef", 1, false);
  CreateLink(HostTypes::Value, "Value", "StepIndex", 1, false);
  CreateLink(HostTypes::ValueVector, "Value Vector", "StepValue", 1, false);
  InitMode(RemoveStepValue);
  CreateLink(ref, "CoreRef", "CurrentRef", 1, false);
  CreateLink(HostTypes::Value, "Value", "StepIndex", 1, false);
  InitMode(ClearAllStepValues);
  CreateLink(ref, "CoreRef", "CurrentRef", 1, false);
  InitMode(Teleport);
  CreateLink(ref, "CoreRef", "CurrentRef", 1, false);
  CreateLink(HostTypes::ValueVector, "Value Vector", "newPosition", 1, false);
  InitMode(GetCurrentParameters);
  CreateLink(ref, "CoreRef", "CurrentRef", 1, false);
  CreateLink(HostTypes::Value, "Value", "Step", 1, false);
  CreateLink(HostTypes::ValueVector, "Value Vector", "Position", 0, false);
  CreateLink(HostTypes::ValueVector, "Value Vector", "Dir [for given Step value]", 0, false);

  AddMode(SpawnCurrent, "SpawnCurrent", "current :: spawn");
  AddMode(DestroyCurrent, "DestroyCurrent", "current :: destroy");
  AddMode(AddStepValue, "AddStepValue", "current :: add step value");
  AddMode(RemoveStepValue, "RemoveStepValue", "current :: remove step value");
  AddMode(ClearAllStepValues, "ClearAllStepValues", "current :: clear all step values");
  AddMode(Teleport, "Teleport", "current :: set position");
  AddMode(GetCurrentParameters, "GetCurrentParameters", "current :: get params");
  AddMode(ClearAllCurrents, "ClearAllCurrents", "global :: clear all currents");
  AddMode(LoopCurrents, "LoopCurrents", "global :: loop through all currents");
  AddMode(GetAverage, "GetAverage", "global :: get average influence");
  AddMode(Setup, "Setup", "global :: set up manager");
  AddMode(GetClosestCurrent, "GetClosestCurrent", "global :: get closest current");
}

void Daz_Currents::DoDependencyInit(R3o_List* list) { AddChannelGuidDepend(HostTypes::Value, list); }

float Daz_Currents::End(float result) {
  SetFloat(result);
  return result;
}

float Daz_Currents::LinkError(unsigned link) {
  ERRLOG(GetPrefixedMessage(GetChildLinkErrorText(link)));
  return End(kLinkError);
}

float Daz_Currents::InvalidCurrent() {
  ERRLOG(GetPrefixedMessage(GetChildLinkInvalidText(0)));
  return End(kInvalid);
}

Daz_CoreRef* Daz_Currents::RefChild(unsigned link) { return dynamic_cast<Daz_CoreRef*>(GetChild(static_cast<int>(link))); }

// Fails in two ways: an empty link 0 gives 105, while a child of another type, an empty reference
// or an entity that is not a Current gives 106. The result is left alone on success.
Current* Daz_Currents::ResolveCurrent(float& result) {
  R3o_Channel* child = GetChild(0);
  if (!child) {
    result = LinkError(0);
    return nullptr;
  }
  Daz_CoreRef* ref = dynamic_cast<Daz_CoreRef*>(child);
  Current* current = ref ? dynamic_cast<Current*>(ref->GetRef()) : nullptr;
  if (!current) result = InvalidCurrent();
  return current;
}

float Daz_Currents::GetFloat() {
  if (!CheckRenderCount()) return End(kDone);
  CurrentsManager* manager = Manager();
  const unsigned mode = GetCurrentMode();
  float result = kDone;
  Current* current = nullptr;
  // The range covers the modes 101 to 106, whose link 0 names the current to work on. SpawnCurrent
  // (100) and GetClosestCurrent (108) stay outside since they write their reference.
  if (mode >= DestroyCurrent && mode <= GetCurrentParameters) {
    current = ResolveCurrent(result);
    if (!current) return result;
  }
  switch (mode) {
    case ClearAllCurrents:
      manager->ClearAllCurrents();
      manager->ClearTriangulation();
      break;
    case LoopCurrents: {
      const unsigned n = manager->GetCurrentsCount();
      CE_SetValue(n, 0);
      // The loop walks a copy because a trigger can change the manager's list while it runs.
      // Currents spawned by a trigger are not visited.
      std::vector<Current*> copy;
      manager->GetCurrents(copy);
      Daz_CoreRef* ref = RefChild(1);
      if (!GetChild(1)) return LinkError(1);
      R3o_Channel* trigger = GetChild(2);
      if (!trigger) return LinkError(2);
      for (unsigned i = 0; i < n && i < copy.size(); ++i) {
        // A trigger may destroy currents of the copy: only those still registered go on.
        std::vector<Current*> now;
        manager->GetCurrents(now);
        if (std::find(now.begin(), now.end(), copy[i]) == now.end()) continue;
        if (ref) ref->SetRef(copy[i]);
        trigger->CallChannel();
      }
      break;
    }
    case GetAverage: {
      PelmMathLib::Vec2 p;
      if (!CE_GetVectorXZ(p, 0)) return LinkError(0);
      float step = 0.0f;
      if (!CE_GetValue(step, 1u)) return LinkError(1);
      if (!CE_SetVector(XZ(manager->GetAverage(p, step)), 2)) return LinkError(2);
      break;
    }
    case Setup: {
      float distance = 0.0f;
      // Both parts are optional. The distance is stored first, so the corners below are checked
      // against the new value, and corners are applied just when both links give a vector.
      if (CE_GetValue(distance, 0u)) {
        if (distance > 0.0f)
          manager->Params().minDistance = distance;
        else
          ERRLOG(GetPrefixedMessage("InvalidValue!"));
      }
      PelmMathLib::Vec2 a, b;
      // Accepted corners delete all currents, even when they equal the corners already set, so
      // currents have to be spawned afterwards.
      if (CE_GetVectorXZ(a, 1) && CE_GetVectorXZ(b, 2) && manager->UpdateCorners(a, b) != 0)
        ERRLOG(GetPrefixedMessage("InvalidCorners!"));
      break;
    }
    case SpawnCurrent: {
      const PelmMathLib::Vec2 p = CE_GetVectorXZ(1, PelmMathLib::Vec2(0.0f, 0.0f));
      Current* c = Current::Spawn(p);
      Daz_CoreRef* ref = RefChild(0);
      if (!c) {
        AssertBufBegin("Daz_Currents::GetFloat");
        ERRLOG(AssertBufAppend("%s", "c"));
        if (ref) ref->ResetRef();
        break;
      }
      if (ref) ref->SetRef(c);
      break;
    }
    case DestroyCurrent:
      Core::Entity<Current>::Destroy(current);
      // Unregister edits just the list of currents, so the vertices are rebuilt here from those
      // that are left; otherwise the average would still use the destroyed current's place.
      manager->TriangulateFromCurrents();
      break;
    case AddStepValue: {
      int step = 0;
      if (!CE_GetValue(step, 1u)) return LinkError(1);
      PelmMathLib::Vec2 v;
      if (!CE_GetVectorXZ(v, 2)) return LinkError(2);
      current->AddPoint(step, v);
      break;
    }
    case RemoveStepValue: {
      int step = 0;
      if (!CE_GetValue(step, 1u)) return LinkError(1);
      current->RemovePoint(step);
      break;
    }
    case ClearAllStepValues:
      current->RemoveAllPoints();
      break;
    case Teleport: {
      PelmMathLib::Vec2 p;
      if (!CE_GetVectorXZ(p, 1)) return LinkError(1);
      current->SetPos(p);
      break;
    }
    case GetCurrentParameters: {
      float step = 0.0f;
      if (!CE_GetValue(step, 1u)) return LinkError(1);
      CE_SetVector(XZ(current->GetPos()), 2);
      CE_SetVector(XZ(current->GetValue(step)), 3);
      break;
    }
    case GetClosestCurrent: {
      PelmMathLib::Vec2 p;
      if (!CE_GetVectorXZ(p, 0)) return LinkError(0);
      // Stays 0 when there are no currents, as the manager then leaves it untouched; the reference
      // is reset in that case.
      float distance = 0.0f;
      Current* c = manager->GetClosestCurrent(p, CE_IsChildLinked(2) ? &distance : nullptr);
      CE_SetValue(distance, 2);
      if (Daz_CoreRef* ref = RefChild(1)) {
        if (c)
          ref->SetRef(c);
        else
          ref->ResetRef();
      }
      break;
    }
    default:
      ERRLOG(FormatString("Currents.ModeNotRecognized"));
      break;
  }
  return End(kDone);
}

CHANNEL_PLUGIN_ENTRY(Daz_Currents, "Currents", Daz_Currents::TypeGuid(), HostTypes::Value)
