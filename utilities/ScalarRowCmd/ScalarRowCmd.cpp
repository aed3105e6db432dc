/*
 * Performs one array operation per render pass when the channel's value is read, and hands a
 * written value on to the linked array. GetFloat picks the float or the vector branch from the
 * mode number, and the number it returns is also stored as the channel's value. InitializeModes
 * fixes the link order that the run functions depend on: the array at 0, then the index, count or
 * value at 1, and a second argument at 2. Writing takes a separate path through the array's own
 * Write, which decides what value the channel keeps.
 */
#include "ScalarRowCmd.h"

#include "PluginExport.h"

namespace {
// The result codes travel in the same float as real values, so a Get on an element that holds -1
// returns the same number as a read that did nothing.
constexpr float kNothingDone = -1.0f;
constexpr float kBadIndex = -2.0f;
constexpr float kDone = 0.0f;
const char* const kModeNotRecognized = "ScalarRowCmd.ModeNotRecognized";

// The modes for vector arrays are numbered from 1000 up, so one comparison separates them; a new
// float mode has to stay below that.
bool IsVectorMode(unsigned mode) { return mode >= ScalarRowCmd::ReserveVector; }
}  // namespace

ScalarRowCmd::ScalarRowCmd() {
  SetNamePrefix("SCALROW_");
  SetCurrentMode(Get);
}

void ScalarRowCmd::InitializeModes() {
  const GUID scalars = LocalArrayType<float>::Guid();
  const GUID vectors = LocalArrayType<D3DXVECTOR3>::Guid();
  struct Entry {
    unsigned mode;
    const char* shortName;
    const char* name;
    const char* links;  // after "Array": I Index, C Count, V Value, L Call channels
  } const table[] = {
      {Get, "Get", "Get value", "I"},
      {Set, "Set", "Set value", "IV"},
      {Push, "Push", "Push back", "V"},
      {Reserve, "Reserve", "Reserve (Value)", "C"},
      {Pop, "Pop", "Pop back", ""},
      {Clear, "Clear", "Clear all (Value)", ""},
      {Remove, "Remove", "Remove (Value)", "I"},
      {Insert, "Insert", "Insert at", "IV"},
      {Count, "Count", "Element count (Value)", "C"},
      {ReadWrite, "Read/Write", "Read/Write", "I"},
      {ForEach, "For each", "For each (Value)", "VL"},
      {ReserveVector, "Reserve", "Reserve (Vector)", "C"},
      {ClearVector, "Clear", "Clear all (Vector)", ""},
      {RemoveVector, "Remove", "Remove (Vector)", "I"},
      {CountVector, "Count", "Element count (Vector)", "C"},
      {ForEachVector, "For each", "For each (Vector)", "VL"},
  };
  // Each letter adds one link after "Array", so the string's order sets the link numbers: "IV" for
  // Insert puts Index at 1 and Value at 2, while "V" for Push puts Value at 1. The run functions
  // use these numbers directly, so both must change together.
  for (const Entry& e : table) {
    const bool vector = IsVectorMode(e.mode);
    InitMode(e.mode);
    CreateLink(vector ? vectors : scalars, vector ? LocalArrayType<D3DXVECTOR3>::name : LocalArrayType<float>::name,
               "Array", 1, false);
    for (const char* l = e.links; *l; ++l) {
      switch (*l) {
        case 'I': CreateValueLink("Index", 1, false); break;
        case 'C': CreateValueLink("Count", 1, false); break;
        case 'V':
          if (vector)
            CreateVectorLink("Value", 1, false);
          else
            CreateValueLink("Value", 1, false);
          break;
        default: CreateGenericLink("Call channels", 1, true); break;
      }
    }
    AddMode(e.mode, e.shortName, e.name);
  }
}

// The value is cut to an int before the test: with three elements 2.9 gives 2 and is accepted,
// -0.5 gives 0, and 3 gives -1.
template <class A>
int ScalarRowCmd::GoodIndex(const A& array) {
  int index = CE_GetValue(1u);
  return index >= 0 && static_cast<size_t>(index) < array.Size() ? index : -1;
}

template <class A, class Write>
void ScalarRowCmd::ForEachElement(A& array, Write write) {
  // The count is taken once, so elements appended by a called channel are not visited and a loop
  // that pushes into its own array still ends.
  const size_t count = array.Size();
  // The called channels may shorten the array: each element is read when its turn comes.
  for (size_t i = 0; i < count && i < array.Size(); ++i) {
    write(array.At(i));
    for (int p = 0; p < GetChildLinkPositionCount(2); ++p)
      if (R3o_Channel* call = GetChildFromLinkPosition(2, p)) call->CallChannel();
  }
}

float ScalarRowCmd::GetFloat() {
  // Stored before any test, so a second read in the same pass, or one without an array, leaves -1
  // in the channel and not the earlier result. Store calls the base class's SetFloat, since this
  // class's own override would write into the array.
  Store(kNothingDone);
  if (!CheckRenderCount()) return kNothingDone;
  const unsigned mode = GetCurrentMode();
  R3o_Channel* child = GetChildCount() > 0 ? GetChild(0) : nullptr;
  if (IsVectorMode(mode)) {
    // FromChannel yields null for an array of the other element type, and the read then ends with
    // -1.
    LocalArray<D3DXVECTOR3>* array = LocalArray<D3DXVECTOR3>::FromChannel(child);
    return array ? Store(RunVectorMode(*array)) : kNothingDone;
  }
  LocalArray<float>* array = LocalArray<float>::FromChannel(child);
  return array ? Store(RunFloatMode(*array)) : kNothingDone;
}

float ScalarRowCmd::RunFloatMode(LocalArray<float>& array) {
  float value = 0.0f;
  int index = -1;
  switch (GetCurrentMode()) {
    case Get:
    case ReadWrite:
      index = GoodIndex(array);
      return index < 0 ? kBadIndex : array.At(static_cast<size_t>(index));
    case Set:
      index = GoodIndex(array);
      if (index < 0) return kBadIndex;
      // The index is tested first, so a bad index together with an unlinked value reports -2 and
      // not -1.
      if (!CE_GetValue(value, 2u)) return kNothingDone;
      array.At(static_cast<size_t>(index)) = value;
      return kDone;
    case Push: {
      // Any value channel class, plug-ins' included; another kind counts as no value.
      auto* source = dynamic_cast<Daz_FloatChannel*>(GetChildCount() > 1 ? GetChild(1) : nullptr);
      if (!source) return kNothingDone;
      // Reading the source may itself run an operation, as when it is another command channel, so
      // it is read once and the result reused.
      value = source->GetFloat();
      return array.PushBack(value) ? value : kNothingDone;
    }
    case Reserve: {
      int count = CE_GetValue(1u);
      // Must precede the cast: -1 as a size_t would be the largest possible size.
      if (count < 0) return kNothingDone;
      return array.Reserve(static_cast<size_t>(count)) ? kDone : kNothingDone;
    }
    case Pop:
      return array.Size() == 0 ? kNothingDone : array.PopBack();
    case Clear:
      array.Clear();
      return kDone;
    case Remove:
      index = GoodIndex(array);
      if (index < 0) return kBadIndex;
      array.EraseAt(static_cast<size_t>(index));
      return kDone;
    case Insert:
      index = GoodIndex(array);
      // Insertion takes place before an existing element, so an index equal to the size is
      // refused; appending is left to Push.
      if (index < 0) return kBadIndex;
      if (!CE_GetValue(value, 2u)) return kNothingDone;
      return array.InsertBefore(static_cast<size_t>(index), value) ? value : kNothingDone;
    case Count:
      // The "Count" link is not read in this mode.
      return static_cast<float>(array.Size());
    case ForEach:
      ForEachElement(array, [this](float element) { CE_SetValue(element, 1); });
      return kNothingDone;
    default:
      ShowDebugMessage(kModeNotRecognized, 1);
      return kNothingDone;
  }
}

float ScalarRowCmd::RunVectorMode(LocalArray<D3DXVECTOR3>& array) {
  int index = -1;
  switch (GetCurrentMode()) {
    case ReserveVector: {
      int count = CE_GetValue(1u);
      if (count < 0) return kNothingDone;
      return array.Reserve(static_cast<size_t>(count)) ? kDone : kNothingDone;
    }
    case ClearVector:
      array.Clear();
      return kDone;
    case RemoveVector:
      index = GoodIndex(array);
      if (index < 0) return kBadIndex;
      array.EraseAt(static_cast<size_t>(index));
      return kDone;
    case CountVector:
      return static_cast<float>(array.Size());
    case ForEachVector:
      ForEachElement(array, [this](const D3DXVECTOR3& element) { CE_SetVector(element, 1); });
      return kNothingDone;
    default:
      ShowDebugMessage(kModeNotRecognized, 1);
      return kNothingDone;
  }
}

// Every write, with no render-pass test; outside the modes below the value is not kept.
void ScalarRowCmd::SetFloat(float value) {
  const unsigned mode = GetCurrentMode();
  if (IsVectorMode(mode)) {
    // The message appears only when a vector array is linked; without one the write is dropped
    // silently.
    if (!LocalArray<D3DXVECTOR3>::FromChannel(GetChildCount() > 0 ? GetChild(0) : nullptr)) return;
    ShowDebugMessage(kModeNotRecognized, 1);
    return;
  }
  LocalArray<float>* array = LocalArray<float>::FromChannel(GetChildCount() > 0 ? GetChild(0) : nullptr);
  if (!array) return;
  typedef LocalArray<float>::WriteKind Kind;
  Kind kind = Kind::Set;
  switch (mode) {
    case Set:
    case ReadWrite: kind = Kind::Set; break;
    case Push: kind = Kind::Push; break;
    case Insert: kind = Kind::Insert; break;
    default: ShowDebugMessage(kModeNotRecognized, 1); return;
  }
  float kept;
  // Push has no index link, its link 1 being the value, so 0 is passed instead. The variable kept
  // is read only when Write returns true.
  if (array->Write(kind, kind == Kind::Push ? 0 : CE_GetValue(1u), value, kNothingDone, kBadIndex, kept)) Store(kept);
}

CHANNEL_PLUGIN_ENTRY(ScalarRowCmd, "ScalarRowCmd", ScalarRowCmd::TypeGuid(), HostTypes::Value)
