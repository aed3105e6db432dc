// The crowd engine's value types: its string, identifiers, shared pointer and events.
// The string's helpers are inline, so each library that includes this compiles its own copy.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace Crowd {
class CohortStore;
}

namespace Util {

typedef uint32_t ShortID;

class String {
 public:
  String() {}
  // A channel may have no name: null gives an empty string.
  String(const char* text) {
    if (text) _text = text;
  }
  String(const String& other) : _text(other._text) {}
  String(const std::string& text) : _text(text) {}
  String& operator=(const String& other) {
    _text = other._text;
    return *this;
  }

  static String FromInt(int value) {
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%d", value);
    return String(buffer);
  }
  // 21 bytes hold every 64-bit long with its sign and terminator.
  static String FromLong(long value) {
    char buffer[21];
    std::snprintf(buffer, sizeof(buffer), "%ld", value);
    return String(buffer);
  }

  int GetLength() const { return static_cast<int>(_text.size()); }
  bool StartsWith(const String& other) const { return _text.find(other._text) == 0; }
  String Tail(int start) const {
    if (start < 0 || static_cast<size_t>(start) >= _text.size()) return String();
    return String(_text.substr(static_cast<size_t>(start)));
  }
  void Append(const String& other) { _text += other._text; }

  const char* GetText() const { return _text.c_str(); }
  const std::string& GetString() const { return _text; }
  bool IsEmpty() const { return _text.empty(); }

  bool operator==(const String& other) const { return _text == other._text; }
  bool operator!=(const String& other) const { return _text != other._text; }
  // Byte-wise: std::string compares through char_traits<char>, which compares as unsigned char.
  bool operator<(const String& other) const { return _text < other._text; }

 private:
  std::string _text;
};

// An object and a use count shared by every copy: the last release deletes both.
// GCC cannot see that a count another copy still holds is above 0, and takes each later use
// of the count for a use after the delete in Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
template <class T>
class RefCountPtr {
 public:
  static const RefCountPtr NIL;

  RefCountPtr() {}
  explicit RefCountPtr(T* object) : _object(object), _count(object ? new long(1) : nullptr) {}
  RefCountPtr(const RefCountPtr& other) : _object(other._object), _count(other._count) { AddRef(); }
  template <class U>
  RefCountPtr(const RefCountPtr<U>& other) : _object(other._object), _count(other._count) {
    AddRef();
  }
  ~RefCountPtr() { Release(); }

  RefCountPtr& operator=(const RefCountPtr& other) {
    if (_count != other._count || _object != other._object) {
      RefCountPtr copy(other);
      Swap(copy);
    }
    return *this;
  }

  // The same object seen as a derived class; a copy of NIL when it is not one.
  template <class U>
  RefCountPtr<U> DynamicCast() const {
    RefCountPtr<U> result;
    if (U* object = dynamic_cast<U*>(_object)) {
      result._object = object;
      result._count = _count;
      result.AddRef();
    }
    return result;
  }

  void Release() {
    if (_count && --*_count == 0) {
      delete _object;
      delete _count;
    }
    _object = nullptr;
    _count = nullptr;
  }

  T* Get() const { return _object; }
  T* operator->() const { return _object; }
  T& operator*() const { return *_object; }
  bool IsNull() const { return _object == nullptr; }
  long GetCount() const { return _count ? *_count : 0; }
  bool operator==(const RefCountPtr& other) const { return _object == other._object; }
  bool operator!=(const RefCountPtr& other) const { return _object != other._object; }

 private:
  template <class U>
  friend class RefCountPtr;

  void AddRef() {
    if (_count) ++*_count;
  }
  void Swap(RefCountPtr& other) {
    std::swap(_object, other._object);
    std::swap(_count, other._count);
  }

  T* _object = nullptr;
  long* _count = nullptr;
};

template <class T>
const RefCountPtr<T> RefCountPtr<T>::NIL;
#pragma GCC diagnostic pop

// An event of a type, concerning one pool (or none).
class Event {
 public:
  Event(int type, Crowd::CohortStore* pool) : _type(type), _pool(pool) {}
  int GetType() const { return _type; }
  Crowd::CohortStore* GetCohortStore() const { return _pool; }

 private:
  int _type;
  Crowd::CohortStore* _pool;
};

// Receives the events of the types it is registered for; it leaves the event manager when it
// is destroyed, so no event reaches a destroyed listener.
class EventListener {
 public:
  explicit EventListener(const String& name) : _name(name) {}
  virtual ~EventListener();
  virtual void EventCallback(const Event& event) = 0;
  const String& GetListenerName() const { return _name; }

 private:
  EventListener(const EventListener&) = delete;
  EventListener& operator=(const EventListener&) = delete;
  String _name;
};

}  // namespace Util
