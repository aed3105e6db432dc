// ChannelExtension<T>: the mix-in that gives a channel named, typed child links, typed
// access to the channels linked to them, and single values in the scene file.
//
// A channel derives from its host base and from ChannelExtension<T> (T names the
// instantiation, as a rule the channel class itself; declare its spelling for messages with
// CHANNEL_CLASS_NAME) and calls CE_SetSelf(this) in its constructor before declaring links.
// The extension owns neither its channel nor the linked channels.
//
// Two generations: ChannelGeneration::Older (the default) and ChannelGeneration::Later,
// which adds the live-object count _refCount/GetRefCount() and bool values in the scene
// file. A deliverable that other deliverables link against exports its instantiation:
//   in a header both sides include:
//     extern template class PLUGIN_EXPORT ChannelExtension<Daz_FloatChannel, ChannelGeneration::Later>;
//   in one source file of the exporting library:
//     template class ChannelExtension<Daz_FloatChannel, ChannelGeneration::Later>;
// so that one _refCount counts the objects of both libraries. The extern declaration must
// come before anything derives from or otherwise instantiates that class (the compiler
// ignores the visibility of a class already instantiated).
//
// Value access: CE_GetValue(out, link) takes a non-const float, int or bool variable as its
// first argument and gives true when it was set; CE_GetValue(link, fallback) returns the
// value or the fallback; CE_GetValue(link) returns the value as an int, or -1 (a channel that
// wants 0 on failure calls CE_GetValue(link, 0)). A float or bool variable is always the
// out-form; so is an int variable with an unsigned or enumerator link. An int variable with a
// signed integer second argument, CE_GetValue(intVar, -1), could mean either form ("the value
// into intVar from link -1" or "the value of link intVar, else -1"), so it does not compile:
// write the link unsigned (1u, an unsigned enumerator) for the out-form, or pass the link of
// the fallback form as an unsigned value (CE_GetValue(static_cast<unsigned>(link), -1)).
#pragma once
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "Defines/FloatToInt.h"
#include "Defines/UsefulDefines.h"
#include "Shared.Zurad.h"
#include "VaraRavu.h"
#include "d3dx9math.h"

enum class ChannelGeneration { Older, Later };

template <class T, ChannelGeneration G = ChannelGeneration::Older>
class ChannelExtension {
 public:
  ChannelExtension();
  ChannelExtension(const ChannelExtension& other);
  ChannelExtension& operator=(const ChannelExtension& other);
  virtual ~ChannelExtension();

  virtual void CE_ExecuteTrigger(unsigned trigger, void* data);

 protected:
  virtual void CreateLink(GUID type, const char* TypeName, const char* Name, int argument, bool noCreateIndex);

 public:
  virtual void SetChildLinkName(unsigned index, const char* name);
  virtual const char* GetChildLinkName(unsigned index);

  // Identity.
  void CE_SetSelf(R3o_Channel* self);
  const char* CE_GetOwnName() const;
  const char* CE_GetOwnCGRName() const;

  // Reaching linked channels.
  bool CE_IsChildLinked(unsigned index);
  bool CE_CallChild(unsigned index);
  const char* CE_GetLinkedChildName(unsigned index);

  template <class V, class I,
            std::enable_if_t<(std::is_same<V, float>::value || std::is_same<V, int>::value ||
                              std::is_same<V, bool>::value) &&
                                 (std::is_integral<I>::value || std::is_enum<I>::value),
                             int> = 0>
  bool CE_GetValue(V& value, I index) {
    Daz_FloatChannel* child = ValueChild(static_cast<unsigned>(index));
    if (!child) return false;
    value = FromFloat<V>(child->GetFloat());
    return true;
  }
  // The one ambiguous call, refused; the compiler shows the line below.
  template <class I, std::enable_if_t<std::is_integral<I>::value && std::is_signed<I>::value, int> = 0>
  bool CE_GetValue(int& value, I index) = delete;  // ambiguous: write the link unsigned (1u, an unsigned enumerator) or call the fallback form with an unsigned link
  [[nodiscard]] float CE_GetValue(unsigned index, float fallback);
  [[nodiscard]] int CE_GetValue(unsigned index, int fallback);
  // -1 when the link does not verify or is empty.
  [[nodiscard]] int CE_GetValue(unsigned index) { return CE_GetValue(index, -1); }

  template <class V>
  bool CE_SetValue(V value, unsigned index) {
    static_assert(std::is_arithmetic<V>::value, "CE_SetValue takes a number");
    Daz_FloatChannel* child = ValueChild(index);
    if (!child) return false;
    child->SetFloat(static_cast<float>(value));
    return true;
  }

  bool CE_GetVector(D3DXVECTOR3& vector, unsigned index);
  [[nodiscard]] D3DXVECTOR3 CE_GetVector(unsigned index, const D3DXVECTOR3& fallback);
  bool CE_GetVectorXZ(PelmMathLib::Vec2& xz, unsigned index);
  [[nodiscard]] PelmMathLib::Vec2 CE_GetVectorXZ(unsigned index, const PelmMathLib::Vec2& fallback);
  bool CE_SetVector(D3DXVECTOR3& vector, unsigned index);
  bool CE_SetVector(const D3DXVECTOR3& vector, unsigned index);
  bool CE_SetVector(PelmMathLib::Vec3& vector, unsigned index);
  bool CE_SetVector(const PelmMathLib::Vec3& vector, unsigned index);

  // The pointer form sets the pointer to null when the link is empty.
  bool CE_GetStringPointer(char** text, unsigned index) { return TextPointer(text, index); }
  char* CE_GetStringPointer(unsigned index, char* fallback) { return TextPointerOr(index, fallback); }
  // Copies at most size - 1 characters and always terminates.
  bool CE_CopyString(char* buffer, unsigned size, unsigned index) { return CopyText(buffer, size, index); }
  // Appends; a null text gives false, or true and nothing appended when allowNull is set.
  bool CE_CopyString(std::string& text, unsigned index, bool allowNull = false) {
    return AppendText(text, index, allowNull);
  }
  bool CE_SetString(const char* text, unsigned index) { return SetText(text, index); }
  bool CE_SetString(const std::string& text, unsigned index) { return SetText(text.c_str(), index); }
  bool CE_GetStringPointer(wchar_t** text, unsigned index) { return TextPointer(text, index); }
  wchar_t* CE_GetWStringPointer(unsigned index, wchar_t* fallback) { return TextPointerOr(index, fallback); }
  bool CE_CopyString(wchar_t* buffer, unsigned size, unsigned index) { return CopyText(buffer, size, index); }
  bool CE_CopyString(std::wstring& text, unsigned index) { return AppendText(text, index, false); }
  bool CE_SetString(const wchar_t* text, unsigned index) { return SetText(text, index); }
  bool CE_SetString(const std::wstring& text, unsigned index) { return SetText(text.c_str(), index); }

  bool CE_GetMatrix(D3DXMATRIX& matrix, unsigned index);
  [[nodiscard]] D3DXMATRIX CE_GetMatrix(unsigned index, const D3DXMATRIX& fallback);
  bool CE_SetMatrix(const D3DXMATRIX& matrix, unsigned index);

  template <ChannelGeneration G2 = G, std::enable_if_t<G2 == ChannelGeneration::Later, int> = 0>
  static unsigned GetRefCount() {
    return _refCount;
  }

 protected:
  // Declaring links: each appends one link after those already declared.
  void CreateGenericLink(const char* name, int argument = 1, bool noCreateIndex = false);
  void CreateValueLink(const char* name, int argument = 1, bool noCreateIndex = false);
  void CreateVectorLink(const char* name, int argument = 1, bool noCreateIndex = false);
  void CreateStringLink(const char* name, int argument = 1, bool noCreateIndex = false);
  void CreateMatrixLink(const char* name, int argument = 1, bool noCreateIndex = false);

  std::string GetChildLinkErrorText(unsigned index);
  std::string GetChildLinkInvalidText(unsigned index);

  // A default link record with the accepted type, the texts as plain characters and the
  // argument; both link-declaring forms start from it and report null texts under `head`.
  static ChildCreation LinkRecord(const std::string& head, GUID type, const char* TypeName, const char* Name,
                                  int argument);

  // Single values in the scene file: tag, 4-byte block size, little-endian bytes.
  bool SaveChannelValue(R3oFileSaver& saver, const char* tag, unsigned long value) {
    return SaveU32(saver, tag, static_cast<uint32_t>(value));
  }
  bool SaveChannelValue(R3oFileSaver& saver, const char* tag, unsigned int value) {
    return SaveU32(saver, tag, static_cast<uint32_t>(value));
  }
  bool SaveChannelValue(R3oFileSaver& saver, const char* tag, long value) {
    return SaveU32(saver, tag, static_cast<uint32_t>(static_cast<int32_t>(value)));
  }
  bool SaveChannelValue(R3oFileSaver& saver, const char* tag, int value) {
    return SaveU32(saver, tag, static_cast<uint32_t>(value));
  }
  bool SaveChannelValue(R3oFileSaver& saver, const char* tag, const std::string& text);
  template <class B, std::enable_if_t<std::is_same<B, bool>::value && G == ChannelGeneration::Later, int> = 0>
  bool SaveChannelValue(R3oFileSaver& saver, const char* tag, B value) {
    return SaveU32(saver, tag, value ? 1u : 0u);
  }

  // A block of another size than 4 is skipped and the value left as it was.
  bool ReadChannelValue(R3oFileLoader& loader, const char* tag, unsigned long& value) {
    return ReadInteger(loader, tag, value);
  }
  bool ReadChannelValue(R3oFileLoader& loader, const char* tag, unsigned int& value) {
    return ReadInteger(loader, tag, value);
  }
  bool ReadChannelValue(R3oFileLoader& loader, const char* tag, long& value) { return ReadInteger(loader, tag, value); }
  bool ReadChannelValue(R3oFileLoader& loader, const char* tag, int& value) { return ReadInteger(loader, tag, value); }
  bool ReadChannelValue(R3oFileLoader& loader, const char* tag, std::string& text);
  template <ChannelGeneration G2 = G, std::enable_if_t<G2 == ChannelGeneration::Later, int> = 0>
  bool ReadChannelValue(R3oFileLoader& loader, const char* tag, bool& value) {
    return ReadInteger(loader, tag, value);
  }

  static std::string Head(const char* method) { return TemplateHead<T>("ChannelExtension", method); }

  R3o_Channel* _self;
  R3o_Channel* _callChild;
  R3o_Channel* _valueChild;
  R3o_Channel* _vectorChild;
  R3o_Channel* _textChild;
  R3o_Channel* _matrixChild;
  std::vector<std::string> _linkNames;
  std::string _groupName;

  static unsigned _refCount;  // live objects; counted by the later generation only

  // Index test alone: "InvalidlLinkIndex.Link[%d]" for an index past the link count.
  // Channels that check a link's type themselves call these too.
  bool VerifyLink(unsigned index);
  // Index test, a linked channel, and its base-type GUID.
  bool VerifyLink(unsigned index, const GUID& type);

 private:
  enum class LinkState { Refused, Empty, Linked };
  // Index test, a linked channel and its base-type GUID; the child comes back in child.
  LinkState CheckTyped(unsigned index, const GUID& type, R3o_Channel*& child);
  // The check of a typed access; the child (null when the link is empty) goes to cache.
  template <class C>
  LinkState TypedLink(unsigned index, const GUID& type, R3o_Channel*& cache, C*& typed);
  template <class C>
  C* TypedChild(unsigned index, const GUID& type, R3o_Channel*& cache) {
    C* typed = nullptr;
    TypedLink(index, type, cache, typed);
    return typed;
  }

  template <class Char>
  static Char* TextOf(Daz_StringChannel* child) {
    if constexpr (std::is_same<Char, char>::value)
      return child->GetString();
    else
      return child->GetWString();
  }
  template <class Char>
  bool TextPointer(Char** text, unsigned index);
  template <class Char>
  Char* TextPointerOr(unsigned index, Char* fallback);
  template <class Char>
  bool CopyText(Char* buffer, unsigned size, unsigned index);
  template <class Char>
  bool AppendText(std::basic_string<Char>& text, unsigned index, bool allowNull);
  template <class Char>
  bool SetText(const Char* text, unsigned index);

  Daz_FloatChannel* ValueChild(unsigned index) {
    return TypedChild<Daz_FloatChannel>(index, HostTypes::Value, _valueChild);
  }
  Daz_VectorChannel* VectorChild(unsigned index) {
    return TypedChild<Daz_VectorChannel>(index, HostTypes::ValueVector, _vectorChild);
  }
  Daz_StringChannel* TextChild(unsigned index) {
    return TypedChild<Daz_StringChannel>(index, HostTypes::Text, _textChild);
  }
  Daz_MatrixChannel* MatrixChild(unsigned index) {
    return TypedChild<Daz_MatrixChannel>(index, HostTypes::Matrix, _matrixChild);
  }

  // Float to int as the x86 truncating conversion: toward zero; NaN and values out of range
  // give the integer indefinite INT_MIN.
  template <class V>
  static V FromFloat(float f) {
    if constexpr (std::is_same<V, bool>::value) {
      return f > 0.0f;
    } else if constexpr (std::is_same<V, int>::value) {
      return CoreFramework::FloatToInt(f);
    } else {
      return f;
    }
  }

  static bool SaveU32(R3oFileSaver& saver, const char* tag, uint32_t value);
  static bool ReadU32(R3oFileLoader& loader, const char* tag, uint32_t& value);
  // Signed values are sign-extended from 32 bits; a bool is true for any non-zero value.
  template <class V>
  static bool ReadInteger(R3oFileLoader& loader, const char* tag, V& value) {
    uint32_t raw = 0;
    if (!ReadU32(loader, tag, raw)) return false;
    if constexpr (std::is_same<V, bool>::value)
      value = raw != 0;
    else if constexpr (std::is_signed<V>::value)
      value = static_cast<int32_t>(raw);
    else
      value = raw;
    return true;
  }
};

template <class T, ChannelGeneration G>
unsigned ChannelExtension<T, G>::_refCount = 0;

// Construction, copies, destruction.

template <class T, ChannelGeneration G>
ChannelExtension<T, G>::ChannelExtension()
    : _self(nullptr),
      _callChild(nullptr),
      _valueChild(nullptr),
      _vectorChild(nullptr),
      _textChild(nullptr),
      _matrixChild(nullptr) {
  if constexpr (G == ChannelGeneration::Later) ++_refCount;
}

// A copy is one more live object.
template <class T, ChannelGeneration G>
ChannelExtension<T, G>::ChannelExtension(const ChannelExtension& other)
    : _self(other._self),
      _callChild(other._callChild),
      _valueChild(other._valueChild),
      _vectorChild(other._vectorChild),
      _textChild(other._textChild),
      _matrixChild(other._matrixChild),
      _linkNames(other._linkNames),
      _groupName(other._groupName) {
  if constexpr (G == ChannelGeneration::Later) ++_refCount;
}

template <class T, ChannelGeneration G>
ChannelExtension<T, G>& ChannelExtension<T, G>::operator=(const ChannelExtension& other) {
  if (this != &other) {
    _self = other._self;
    _callChild = other._callChild;
    _valueChild = other._valueChild;
    _vectorChild = other._vectorChild;
    _textChild = other._textChild;
    _matrixChild = other._matrixChild;
    _linkNames = other._linkNames;
    _groupName = other._groupName;
  }
  return *this;
}

template <class T, ChannelGeneration G>
ChannelExtension<T, G>::~ChannelExtension() {
  _self = _callChild = _valueChild = _vectorChild = _textChild = _matrixChild = nullptr;
  _linkNames.clear();
  if constexpr (G == ChannelGeneration::Later) --_refCount;
}

template <class T, ChannelGeneration G>
void ChannelExtension<T, G>::CE_ExecuteTrigger(unsigned, void*) {}

// Identity.

template <class T, ChannelGeneration G>
void ChannelExtension<T, G>::CE_SetSelf(R3o_Channel* self) {
  CF_ASSERT(Head("CE_SetSelf"), self);
  _self = self;
  const char* group = self ? GetChannelGroupName(self) : nullptr;
  _groupName = group ? group : "[unknown]";
}

template <class T, ChannelGeneration G>
const char* ChannelExtension<T, G>::CE_GetOwnName() const {
  const char* name = _self ? _self->GetChannelName() : nullptr;
  return name ? name : "[no-name]";
}

template <class T, ChannelGeneration G>
const char* ChannelExtension<T, G>::CE_GetOwnCGRName() const {
  return _groupName.empty() ? "[no-name]" : _groupName.c_str();
}

// Declaring links.

template <class T, ChannelGeneration G>
void ChannelExtension<T, G>::CreateLink(GUID type, const char* TypeName, const char* Name, int argument,
                                        bool noCreateIndex) {
  ChildCreation record = LinkRecord(Head("CreateLink"), type, TypeName, Name, argument);
  if (!_self) {
    CF_ASSERT(Head("CreateLink"), _self);
    return;
  }
  int n = _self->GetChildCount();
  SetChildLinkName(static_cast<unsigned>(n), Name ? Name : "");
  record.createIndex = noCreateIndex ? -1 : n;
  _self->SetChildCreateType(record, n);
}

template <class T, ChannelGeneration G>
ChildCreation ChannelExtension<T, G>::LinkRecord(const std::string& head, GUID type, const char* TypeName,
                                                 const char* Name, int argument) {
  CF_ASSERT(head, TypeName);
  CF_ASSERT(head, Name);
  ChildCreation record;
  InitChildCreation(&record);
  record.acceptedType.typeGuid = type;
  CopyPlainText(record.acceptedType.name, sizeof(record.acceptedType.name), TypeName);
  CopyPlainText(record.linkName, sizeof(record.linkName), Name);
  record.argument = argument;
  return record;
}

template <class T, ChannelGeneration G>
void ChannelExtension<T, G>::CreateGenericLink(const char* name, int argument, bool noCreateIndex) {
  CreateLink(HostTypes::AnyType, "all types are accepted", name, argument, noCreateIndex);
}
template <class T, ChannelGeneration G>
void ChannelExtension<T, G>::CreateValueLink(const char* name, int argument, bool noCreateIndex) {
  CreateLink(HostTypes::Value, "Value", name, argument, noCreateIndex);
}
template <class T, ChannelGeneration G>
void ChannelExtension<T, G>::CreateVectorLink(const char* name, int argument, bool noCreateIndex) {
  CreateLink(HostTypes::ValueVector, "Value Vector", name, argument, noCreateIndex);
}
template <class T, ChannelGeneration G>
void ChannelExtension<T, G>::CreateStringLink(const char* name, int argument, bool noCreateIndex) {
  CreateLink(HostTypes::Text, "Text", name, argument, noCreateIndex);
}
template <class T, ChannelGeneration G>
void ChannelExtension<T, G>::CreateMatrixLink(const char* name, int argument, bool noCreateIndex) {
  CreateLink(HostTypes::Matrix, "Matrix", name, argument, noCreateIndex);
}

template <class T, ChannelGeneration G>
void ChannelExtension<T, G>::SetChildLinkName(unsigned index, const char* name) {
  CF_ASSERT(Head("SetChildLinkName"), name);
  while (_linkNames.size() < static_cast<size_t>(index) + 1) _linkNames.emplace_back("[none]");
  _linkNames[index] = name ? name : "";
}

template <class T, ChannelGeneration G>
const char* ChannelExtension<T, G>::GetChildLinkName(unsigned index) {
  if (_linkNames.size() < static_cast<size_t>(index) + 1) SetChildLinkName(index, "");
  return index < _linkNames.size() ? _linkNames[index].c_str() : "";
}

template <class T, ChannelGeneration G>
std::string ChannelExtension<T, G>::GetChildLinkErrorText(unsigned index) {
  return std::string("ChildLinkError[") + GetChildLinkName(index) + "]";
}

template <class T, ChannelGeneration G>
std::string ChannelExtension<T, G>::GetChildLinkInvalidText(unsigned index) {
  return std::string("ChildLinkInvalid[") + GetChildLinkName(index) + "]";
}

// Checking links.

template <class T, ChannelGeneration G>
bool ChannelExtension<T, G>::VerifyLink(unsigned index) {
  int count = _self ? _self->GetChildCount() : 0;
  if (count <= 0 || index >= static_cast<unsigned>(count)) {
    ShowDebugMessage(FormatString("InvalidlLinkIndex.Link[%d]", static_cast<int>(index)), 1);
    return false;
  }
  return true;
}

template <class T, ChannelGeneration G>
bool ChannelExtension<T, G>::VerifyLink(unsigned index, const GUID& type) {
  R3o_Channel* child = nullptr;
  return CheckTyped(index, type, child) == LinkState::Linked;
}

template <class T, ChannelGeneration G>
typename ChannelExtension<T, G>::LinkState ChannelExtension<T, G>::CheckTyped(unsigned index, const GUID& type,
                                                                              R3o_Channel*& child) {
  child = nullptr;
  if (!VerifyLink(index)) return LinkState::Refused;
  child = _self->GetChild(static_cast<int>(index));
  if (!child) return LinkState::Empty;
  if (!ChannelBaseGuidMatch(child, type)) {
    CF_ASSERT_MSG(Head("VerifyLink"), "ChannelBaseGuidMatch().Failed.Link[%d]", static_cast<int>(index));
    return LinkState::Refused;
  }
  return LinkState::Linked;
}

// A channel whose type claims a base it does not derive from is refused like a wrong type
// rather than used through the wrong class.
template <class T, ChannelGeneration G>
template <class C>
typename ChannelExtension<T, G>::LinkState ChannelExtension<T, G>::TypedLink(unsigned index, const GUID& type,
                                                                             R3o_Channel*& cache, C*& typed) {
  typed = nullptr;
  R3o_Channel* child = nullptr;
  LinkState state = CheckTyped(index, type, child);
  if (state == LinkState::Refused) return state;
  if (state == LinkState::Linked) {
    typed = dynamic_cast<C*>(child);
    if (!typed) {
      CF_ASSERT_MSG(Head("VerifyLink"), "ChannelBaseGuidMatch().Failed.Link[%d]", static_cast<int>(index));
      return LinkState::Refused;
    }
  }
  cache = child;
  return state;
}

// Reaching linked channels.

template <class T, ChannelGeneration G>
bool ChannelExtension<T, G>::CE_IsChildLinked(unsigned index) {
  if (!VerifyLink(index)) return false;
  return _self->GetChild(static_cast<int>(index)) != nullptr;
}

template <class T, ChannelGeneration G>
bool ChannelExtension<T, G>::CE_CallChild(unsigned index) {
  if (!VerifyLink(index)) return false;
  _callChild = _self->GetChild(static_cast<int>(index));
  if (!_callChild) return false;
  _callChild->CallChannel();
  return true;
}

template <class T, ChannelGeneration G>
const char* ChannelExtension<T, G>::CE_GetLinkedChildName(unsigned index) {
  if (!VerifyLink(index)) return nullptr;
  _callChild = _self->GetChild(static_cast<int>(index));
  return _callChild ? _callChild->GetChannelName() : nullptr;
}

template <class T, ChannelGeneration G>
float ChannelExtension<T, G>::CE_GetValue(unsigned index, float fallback) {
  float value = fallback;
  CE_GetValue(value, index);
  return value;
}

template <class T, ChannelGeneration G>
int ChannelExtension<T, G>::CE_GetValue(unsigned index, int fallback) {
  int value = fallback;
  CE_GetValue(value, index);
  return value;
}

template <class T, ChannelGeneration G>
bool ChannelExtension<T, G>::CE_GetVector(D3DXVECTOR3& vector, unsigned index) {
  Daz_VectorChannel* child = VectorChild(index);
  if (!child) return false;
  vector = child->GetVector();
  return true;
}

template <class T, ChannelGeneration G>
D3DXVECTOR3 ChannelExtension<T, G>::CE_GetVector(unsigned index, const D3DXVECTOR3& fallback) {
  D3DXVECTOR3 vector = fallback;
  CE_GetVector(vector, index);
  return vector;
}

template <class T, ChannelGeneration G>
bool ChannelExtension<T, G>::CE_GetVectorXZ(PelmMathLib::Vec2& xz, unsigned index) {
  Daz_VectorChannel* child = VectorChild(index);
  if (!child) return false;
  D3DXVECTOR3 v = child->GetVector();
  xz = PelmMathLib::Vec2(v.x, v.z);
  return true;
}

template <class T, ChannelGeneration G>
PelmMathLib::Vec2 ChannelExtension<T, G>::CE_GetVectorXZ(unsigned index, const PelmMathLib::Vec2& fallback) {
  PelmMathLib::Vec2 xz = fallback;
  CE_GetVectorXZ(xz, index);
  return xz;
}

template <class T, ChannelGeneration G>
bool ChannelExtension<T, G>::CE_SetVector(const D3DXVECTOR3& vector, unsigned index) {
  Daz_VectorChannel* child = VectorChild(index);
  if (!child) return false;
  child->SetVector(D3DXVECTOR3(vector.x, vector.y, vector.z));
  return true;
}
template <class T, ChannelGeneration G>
bool ChannelExtension<T, G>::CE_SetVector(D3DXVECTOR3& vector, unsigned index) {
  return CE_SetVector(static_cast<const D3DXVECTOR3&>(vector), index);
}
template <class T, ChannelGeneration G>
bool ChannelExtension<T, G>::CE_SetVector(const PelmMathLib::Vec3& vector, unsigned index) {
  return CE_SetVector(D3DXVECTOR3(vector.x, vector.y, vector.z), index);
}
template <class T, ChannelGeneration G>
bool ChannelExtension<T, G>::CE_SetVector(PelmMathLib::Vec3& vector, unsigned index) {
  return CE_SetVector(static_cast<const PelmMathLib::Vec3&>(vector), index);
}

// Texts: narrow and wide forms share one body each.

template <class T, ChannelGeneration G>
template <class Char>
bool ChannelExtension<T, G>::TextPointer(Char** text, unsigned index) {
  if (!text) return false;
  Daz_StringChannel* child = nullptr;
  LinkState state = TypedLink(index, HostTypes::Text, _textChild, child);
  if (state == LinkState::Empty) *text = nullptr;
  if (state != LinkState::Linked) return false;
  *text = TextOf<Char>(child);
  return true;
}

template <class T, ChannelGeneration G>
template <class Char>
Char* ChannelExtension<T, G>::TextPointerOr(unsigned index, Char* fallback) {
  Daz_StringChannel* child = TextChild(index);
  Char* text = child ? TextOf<Char>(child) : nullptr;
  return text ? text : fallback;
}

template <class T, ChannelGeneration G>
template <class Char>
bool ChannelExtension<T, G>::CopyText(Char* buffer, unsigned size, unsigned index) {
  if (!buffer || size == 0) return false;
  Daz_StringChannel* child = TextChild(index);
  const Char* text = child ? TextOf<Char>(child) : nullptr;
  if (!text) return false;
  CopyPlainText(buffer, size, text);
  return true;
}

template <class T, ChannelGeneration G>
template <class Char>
bool ChannelExtension<T, G>::AppendText(std::basic_string<Char>& text, unsigned index, bool allowNull) {
  Daz_StringChannel* child = TextChild(index);
  if (!child) return false;
  const Char* value = TextOf<Char>(child);
  if (!value) return allowNull;
  text += value;
  return true;
}

template <class T, ChannelGeneration G>
template <class Char>
bool ChannelExtension<T, G>::SetText(const Char* text, unsigned index) {
  Daz_StringChannel* child = TextChild(index);
  if (!child) return false;
  if constexpr (std::is_same<Char, char>::value)
    child->SetString(text);
  else
    child->SetWString(text);
  return true;
}

// Matrices.

template <class T, ChannelGeneration G>
bool ChannelExtension<T, G>::CE_GetMatrix(D3DXMATRIX& matrix, unsigned index) {
  Daz_MatrixChannel* child = MatrixChild(index);
  if (!child) return false;
  matrix = child->GetMatrix();
  return true;
}

template <class T, ChannelGeneration G>
D3DXMATRIX ChannelExtension<T, G>::CE_GetMatrix(unsigned index, const D3DXMATRIX& fallback) {
  D3DXMATRIX matrix = fallback;
  CE_GetMatrix(matrix, index);
  return matrix;
}

template <class T, ChannelGeneration G>
bool ChannelExtension<T, G>::CE_SetMatrix(const D3DXMATRIX& matrix, unsigned index) {
  Daz_MatrixChannel* child = MatrixChild(index);
  if (!child) return false;
  child->SetMatrix(matrix);
  return true;
}

// Values in the scene file. Windows long is 32-bit: long and unsigned long take 4 bytes.

template <class T, ChannelGeneration G>
bool ChannelExtension<T, G>::SaveU32(R3oFileSaver& saver, const char* tag, uint32_t value) {
  if (!saver.SaveTag(tag)) return false;
  uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                      static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return saver.SaveBlockSize(4) && saver.SaveDataToFile(bytes, 4);
}

template <class T, ChannelGeneration G>
bool ChannelExtension<T, G>::ReadU32(R3oFileLoader& loader, const char* tag, uint32_t& value) {
  if (!loader.GetInfoIfTag(tag)) return false;
  if (loader.GetSizeDataBlock(false) != 4) {
    loader.SkipCurrentTag();
    return false;
  }
  uint8_t bytes[4];
  if (!loader.CopyTagDataToPointer(bytes)) return false;
  value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
          static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return true;
}

template <class T, ChannelGeneration G>
bool ChannelExtension<T, G>::SaveChannelValue(R3oFileSaver& saver, const char* tag, const std::string& text) {
  if (!saver.SaveTag(tag)) return false;
  unsigned long size = static_cast<unsigned long>(text.size()) + 1;
  return saver.SaveBlockSize(size) && saver.SaveDataToFile(text.c_str(), size);
}

// The block is read whole into a buffer of its own size; the text ends at its first zero
// byte or at the block's end.
template <class T, ChannelGeneration G>
bool ChannelExtension<T, G>::ReadChannelValue(R3oFileLoader& loader, const char* tag, std::string& text) {
  if (!loader.GetInfoIfTag(tag)) return false;
  std::vector<char> block(loader.GetSizeDataBlock(false));
  if (!loader.CopyTagDataToPointer(block.empty() ? nullptr : block.data())) return false;
  text.assign(block.empty() ? "" : block.data(), block.empty() ? 0 : strnlen(block.data(), block.size()));
  return true;
}
