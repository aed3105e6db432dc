// A source of horizontal water current: a position and a current vector by step.
#pragma once
#include "Curve.h"
#include "Entity.h"

class Current;
CHANNEL_CLASS_NAME(Current);

class CurrentsManager;

class Current : public Core::Entity<Current> {
 public:
  Current() = default;
  Current(const Current& other) = default;
  ~Current() override = default;  // does not unregister

  // A new current at the position, registered at once.
  static Current* Spawn(const PelmMathLib::Vec2& position);

  bool Update(float) override { return false; }
  void RegisterSelf() override;
  void UnregisterSelf() override;

  const PelmMathLib::Vec2& GetPos() const { return _position; }
  // Clamped and spaced, then the triangulation is rebuilt.
  void SetPos(PelmMathLib::Vec2& position);
  PelmMathLib::Vec2 GetValue(float step) const;
  // Replaces the step's values when it has a point.
  void AddPoint(int step, const PelmMathLib::Vec2& value);
  void RemovePoint(int step);
  void RemoveAllPoints();
  unsigned PointCount() const { return _x.PointCount(); }

 protected:
  explicit Current(const PelmMathLib::Vec2& position) : _position(position) {}
  void SetPosDirect(const PelmMathLib::Vec2& position) { _position = position; }

 private:
  friend class CurrentsManager;
  int GetIndexByStep(int step) const;

  PelmMathLib::Vec2 _position;
  Curve<float, 0> _x;
  Curve<float, 0> _z;
};
