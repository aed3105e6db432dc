/*
 * Keeps a current's vector as two curves over step, one for each horizontal axis, and passes
 * registration and moves on to the manager. Points are added and removed in both curves together,
 * so an index found in _x is also valid in _z; changing one curve alone would break that.
 */
#include "Current.h"

#include "CurrentsManager.h"
#include "Defines/FloatToInt.h"

using PelmMathLib::Vec2;

Current* Current::Spawn(const Vec2& position) {
  Current* current = new Current(position);
  current->RegisterSelf();
  return current;
}

void Current::RegisterSelf() { CurrentsManager::Instance()->Register(this); }

void Current::UnregisterSelf() { CurrentsManager::Instance()->Unregister(this); }

void Current::SetPos(Vec2& position) {
  CurrentsManager* manager = CurrentsManager::Instance();
  manager->UpdateCurrentPos(this, position);
  manager->ClearTriangulation();
  manager->TriangulateFromCurrents();
}

Vec2 Current::GetValue(float step) const { return Vec2(_x.Evaluate(step), _z.Evaluate(step)); }

int Current::GetIndexByStep(int step) const {
  for (unsigned i = 0; i < _x.PointCount(); ++i)
    if (CoreFramework::FloatToInt(_x.GetPoint(i).step) == step) return static_cast<int>(i);
  return -1;
}

void Current::AddPoint(int step, const Vec2& value) {
  // Steps are matched as integers, so adding at step 5 twice overwrites the first value instead of
  // leaving two points at 5.
  const int i = GetIndexByStep(step);
  if (i >= 0) {
    _x.SetY(static_cast<unsigned>(i), value.x);
    _z.SetY(static_cast<unsigned>(i), value.y);
    return;
  }
  _x.AddPoint({static_cast<float>(step), value.x});
  _z.AddPoint({static_cast<float>(step), value.y});
}

void Current::RemovePoint(int step) {
  const int i = GetIndexByStep(step);
  if (i < 0) return;
  _x.RemovePoint(static_cast<unsigned>(i));
  _z.RemovePoint(static_cast<unsigned>(i));
}

void Current::RemoveAllPoints() {
  while (_x.PointCount() > 0) _x.RemovePoint(0);
  while (_z.PointCount() > 0) _z.RemovePoint(0);
}
