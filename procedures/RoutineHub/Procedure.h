// Procedure variables, their lists and procedures. Both procedure libraries read these
// layouts directly, so this one header declares them for both.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "RoutineHubExport.h"

class R3o_Channel;

enum VarType : int32_t { VarType_Float = 0, VarType_Vec3 = 1, VarType_MAX = 2 };

// Direction masks of a variable's mode.
enum : uint16_t { VarMode_In = 1, VarMode_Out = 2, VarMode_Local = 3, VarMode_Any = 65535 };

struct VarVector {
  float x, y, z;
};

// The default range of variables made from channels or read from a scene file: the
// smallest positive normalised float to the largest finite one.
constexpr float kVarDefaultMinimum = 1.17549435e-38f;
constexpr float kVarDefaultMaximum = 3.40282347e+38f;

// No virtual function: the call library reads type, mode and name in place.
class PLUGIN_EXPORT VarBase {
 public:
  static constexpr size_t kNameSize = 256;

  // A name longer than 255 characters is cut to 255.
  VarBase(int32_t type, uint16_t mode, const char* name);

  int32_t Type() const { return _type; }
  uint16_t Mode() const { return _mode; }
  void SetMode(uint16_t mode) { _mode = mode; }
  const char* Name() const { return _name; }
  R3o_Channel* UserData() const { return _userData; }
  void SetUserData(R3o_Channel* channel) { _userData = channel; }

 private:
  int32_t _type;
  uint16_t _mode;
  char _name[kNameSize];
  R3o_Channel* _userData;
};

class PLUGIN_EXPORT VarFloat : public VarBase {
 public:
  VarFloat(uint16_t mode, const char* name, float value, float minimum, float maximum)
      : VarBase(VarType_Float, mode, name), _value(value), _minimum(minimum), _maximum(maximum) {}

  float Value() const { return _value; }
  float Minimum() const { return _minimum; }
  float Maximum() const { return _maximum; }

  // 3 when v lies above the maximum (the bound is kept), else 0.
  int32_t SetMinimum(float v) {
    if (v > _maximum) return 3;
    _minimum = v;
    return 0;
  }
  // 3 when v lies below the minimum, else 0.
  int32_t SetMaximum(float v) {
    if (v < _minimum) return 3;
    _maximum = v;
    return 0;
  }
  // True when a bound was stored in place of v. NaN is neither above nor below: kept.
  bool SetClampedValue(float v) {
    _value = v;
    if (v > _maximum) {
      _value = _maximum;
      return true;
    }
    if (v < _minimum) {
      _value = _minimum;
      return true;
    }
    return false;
  }

 private:
  float _value;
  float _minimum;
  float _maximum;
};

// A vector lies above a bound when any of its components does, and below it likewise; a
// bound that replaces a value replaces it whole.
class PLUGIN_EXPORT VarVec3 : public VarBase {
 public:
  VarVec3(uint16_t mode, const char* name, const VarVector& value, const VarVector& minimum,
          const VarVector& maximum)
      : VarBase(VarType_Vec3, mode, name), _value(value), _minimum(minimum), _maximum(maximum) {}

  const VarVector& Value() const { return _value; }
  const VarVector& Minimum() const { return _minimum; }
  const VarVector& Maximum() const { return _maximum; }

  static bool Above(const VarVector& v, const VarVector& bound) {
    return v.x > bound.x || v.y > bound.y || v.z > bound.z;
  }
  static bool Below(const VarVector& v, const VarVector& bound) {
    return v.x < bound.x || v.y < bound.y || v.z < bound.z;
  }

  int32_t SetMinimum(const VarVector& v) {
    if (Above(v, _maximum)) return 3;
    _minimum = v;
    return 0;
  }
  int32_t SetMaximum(const VarVector& v) {
    if (Below(v, _minimum)) return 3;
    _maximum = v;
    return 0;
  }
  bool SetClampedValue(const VarVector& v) {
    _value = v;
    if (Above(v, _maximum)) {
      _value = _maximum;
      return true;
    }
    if (Below(v, _minimum)) {
      _value = _minimum;
      return true;
    }
    return false;
  }

 private:
  VarVector _value;
  VarVector _minimum;
  VarVector _maximum;
};

// int32 type, uint16 mode, the name, padding to the pointer's alignment, the user data.
static_assert(sizeof(VarBase) == 264 + sizeof(void*), "VarBase layout");
static_assert(sizeof(VarFloat) == sizeof(VarBase) + 3 * sizeof(float) + 4, "VarFloat layout");
static_assert(sizeof(VarVec3) == sizeof(VarBase) + 9 * sizeof(float) + 4, "VarVec3 layout");

// Owns its variables; a copy copies every variable.
class PLUGIN_EXPORT VarList {
 public:
  VarList();
  VarList(const VarList& other);
  VarList& operator=(const VarList&) = delete;
  virtual ~VarList();

  void AddVar(const VarFloat& var);
  void AddVar(const VarVec3& var);
  // Copies of the other list's variables, in order; a variable of an unknown type is
  // reported and skipped.
  void AddVars(const VarList& other);
  void ClearVars();
  // None after the report for an index past the end.
  VarBase* AtVariable(unsigned index) const;
  unsigned VarCount() const { return static_cast<unsigned>(_vars.size()); }
  const std::vector<VarBase*>& List() const { return _vars; }

 private:
  std::vector<VarBase*> _vars;
};

class PLUGIN_EXPORT Procedure {
 public:
  Procedure();
  Procedure(const std::string& ownerClass, const std::string& name, bool isStatic);
  Procedure(const Procedure&) = delete;
  Procedure& operator=(const Procedure&) = delete;
  virtual ~Procedure();

  const VarList& DefParams() const { return _defParams; }
  uint32_t Version() const { return _version; }
  void SetVersion(uint32_t version) { _version = version; }
  const std::string& OwnerClass() const { return _ownerClass; }
  void SetOwnerClass(const std::string& ownerClass) { _ownerClass = ownerClass; }
  const std::string& Name() const { return _name; }
  void SetName(const std::string& name) { _name = name; }
  bool IsStatic() const { return _static; }
  void SetStatic(bool isStatic) { _static = isStatic; }

  // One call: the enclosing call's values are backed up before and restored after.
  int32_t Execute(VarList& args);
  static void LogEvent(const char*) {}

  virtual void BackupParams(VarList* list);
  virtual int32_t ExecuteImpl(VarList& args);
  virtual void RestoreParams(VarList* list);

 protected:
  VarList _defParams;
  std::deque<VarList*> _callStack;
  uint32_t _version;
  std::string _ownerClass;
  std::string _name;
  bool _static;
};

// The base of procedures whose variables live in host channels, with the converters that
// move values between a list and channels. A variable takes part when its mode AND the
// filter is non-zero.
class PLUGIN_EXPORT ProcedureForHost : public Procedure {
 public:
  using Procedure::Procedure;

  // Into each variable's bound channel; no range check.
  static void FromVarToUserData(VarList* varList, uint16_t filter);
  // From each variable's bound channel, limited to its range silently.
  static void FromUserDataToVar(VarList* varList, uint16_t filter);
  // Variable i from the child on link i + linkOffset of the data channel; 3 at the first
  // value out of its range (reported), else 0.
  static int32_t FromDataChannelToVar(R3o_Channel* dataChannel, VarList* varList, uint16_t filter);
  static int32_t FromDataChannelToVar(R3o_Channel* dataChannel, VarList* varList, uint16_t filter,
                                      unsigned linkOffset);
  // Variable i into the child on link i + linkOffset; no range check.
  static void FromVarToDataChannel(VarList* varList, R3o_Channel* dataChannel, uint16_t filter);
  static void FromVarToDataChannel(VarList* varList, R3o_Channel* dataChannel, uint16_t filter,
                                   unsigned linkOffset);
};
