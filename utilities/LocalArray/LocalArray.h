// A scene-local, growable array of elements (floats or vectors) that the array command
// channels fill and read. The array channel itself does nothing when called and has no
// links; its elements live only at run time and are never saved.
#pragma once
#include <cstddef>
#include <new>
#include <stdexcept>
#include <vector>

#include "ChannelExtension.h"
#include "PluginExport.h"
#include "d3dx9math.h"

template <class T>
class LocalArray;
template <>
struct ChannelClassName<LocalArray<float>> {
  static constexpr const char* value = "class LocalArray<float>";
};
template <>
struct ChannelClassName<LocalArray<D3DXVECTOR3>> {
  static constexpr const char* value = "class LocalArray<struct D3DXVECTOR3>";
};

// What each instantiation registers as; type GUID and base GUID are equal.
template <class T>
struct LocalArrayType;
template <>
struct LocalArrayType<float> {
  static constexpr const char* name = "ScalarRow";
  // 01CBA0FF-0691-4626-A250-027A05E67B19
  static GUID Guid() { return {0x01CBA0FF, 0x0691, 0x4626, {0xA2, 0x50, 0x02, 0x7A, 0x05, 0xE6, 0x7B, 0x19}}; }
};
template <>
struct LocalArrayType<D3DXVECTOR3> {
  static constexpr const char* name = "TripletRow";
  // AE0BD0A0-CBA0-11DF-BD3B-0800200C9A66
  static GUID Guid() { return {0xAE0BD0A0, 0xCBA0, 0x11DF, {0xBD, 0x3B, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66}}; }
};

template <class T>
class LocalArray : public ChannelExtension<LocalArray<T>>, public R3o_Channel {
 public:
  LocalArray() {
    SetChannelName(LocalArrayType<T>::name);
    this->CE_SetSelf(this);
  }
  ~LocalArray() override = default;

  void CallChannel() override {}
  void DoDependencyInit(R3o_List* list) override {
    AddDLLDepend("MSVCR80.DLL", list);
    AddDLLDepend("MSVCP80.DLL", list);
    AddDLLDepend("MSVCM80.DLL", list);
    AddDLLDepend("Microsoft.VC80.CRT.manifest", list);
  }
  // SaveChannel and LoadChannel are the host's: the elements are neither written nor read.

  // The array a command finds on its link: null unless the channel's base type is this
  // array's, so a channel of another kind (a loaded scene attaches its saved children
  // without the link's type check) is never taken for one.
  static LocalArray* FromChannel(R3o_Channel* channel) {
    if (!channel || !ChannelBaseGuidMatch(channel, LocalArrayType<T>::Guid())) return nullptr;
    // R3o_Channel is the second base: the cast moves the pointer to the whole object.
    return static_cast<LocalArray*>(channel);
  }

  // Element access. Indices are checked by the callers; the growing operations give false
  // and leave the array as it was when memory cannot be had.
  size_t Size() const { return _elements.size(); }
  const T& At(size_t i) const { return _elements[i]; }
  T& At(size_t i) { return _elements[i]; }
  bool PushBack(const T& value) {
    return Guarded([&] { _elements.push_back(value); });
  }
  // The last element; the array must not be empty.
  T PopBack() {
    T last = _elements.back();
    _elements.pop_back();
    return last;
  }
  bool InsertBefore(size_t i, const T& value) {
    return Guarded([&] { _elements.insert(_elements.begin() + static_cast<std::ptrdiff_t>(i), value); });
  }
  void EraseAt(size_t i) { _elements.erase(_elements.begin() + static_cast<std::ptrdiff_t>(i)); }
  bool Reserve(size_t n) {
    return Guarded([&] { _elements.reserve(n); });
  }
  void Clear() { _elements.clear(); }

  // A value written into a command channel: set at, push back or insert before index (a
  // negative index names no element). False when the command keeps no value; else kept is
  // what it keeps: the value, noMemory when the array could not grow, or badIndex for an
  // insert at no element.
  enum class WriteKind { Set, Push, Insert };
  bool Write(WriteKind kind, int index, const T& value, const T& noMemory, const T& badIndex, T& kept) {
    const bool good = index >= 0 && static_cast<size_t>(index) < Size();
    bool grown = true;
    switch (kind) {
      case WriteKind::Set:
        if (!good) return false;
        At(static_cast<size_t>(index)) = value;
        break;
      case WriteKind::Push:
        grown = PushBack(value);
        break;
      default:
        if (!good) {
          kept = badIndex;
          return true;
        }
        grown = InsertBefore(static_cast<size_t>(index), value);
        break;
    }
    kept = grown ? value : noMemory;
    return true;
  }

 private:
  template <class F>
  static bool Guarded(F&& grow) {
    try {
      grow();
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    } catch (const std::length_error&) {
      return false;
    }
  }

  std::vector<T> _elements;
};
