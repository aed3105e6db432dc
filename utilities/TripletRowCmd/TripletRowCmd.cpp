/*
 * Runs one of six operations on a linked vector array, chosen by the current mode. Reading the
 * vector goes through GetVector and RunMode, whose result, an element, a vector added or removed,
 * or a result code, becomes the channel's own vector. Writing a vector goes through SetVector
 * straight to the array's Write. Both paths rely on the link order that InitializeModes sets up.
 */
#include "TripletRowCmd.h"

#include "PluginExport.h"

namespace {
// A result code c is the vector (c, c, c).
D3DXVECTOR3 Code(float c) { return D3DXVECTOR3(c, c, c); }
const D3DXVECTOR3 kNothingDone = Code(-1.0f);
const D3DXVECTOR3 kBadIndex = Code(-2.0f);
const D3DXVECTOR3 kDone = Code(0.0f);
const char* const kModeNotRecognized = "TripletRowCmd.ModeNotRecognized";
}  // namespace

TripletRowCmd::TripletRowCmd() {
  SetNamePrefix("TRIPROW_");
  SetCurrentMode(Get);
}

void TripletRowCmd::InitializeModes() {
  struct Entry {
    unsigned mode;
    const char* shortName;
    const char* name;
    const char* links;  // after "Array": I Index, V Value
  } const table[] = {
      {Get, "Get", "Get value", "I"},       {Set, "Set", "Set value", "IV"},
      {Push, "Push", "Push back", "V"},     {Pop, "Pop", "Pop back", ""},
      {Insert, "Insert", "Insert at", "IV"}, {ReadWrite, "Read/Write", "Read/Write", "I"},
  };
  for (const Entry& e : table) {
    InitMode(e.mode);
    CreateLink(LocalArrayType<D3DXVECTOR3>::Guid(), LocalArrayType<D3DXVECTOR3>::name, "Array", 1, false);
    // Link numbers follow from this string. "IV" puts Index at 1 and Value at 2, while Push's "V"
    // puts Value at 1, so Push reads child 1 where Set and Insert read child 2.
    for (const char* l = e.links; *l; ++l) {
      if (*l == 'I')
        CreateValueLink("Index", 1, false);
      else
        CreateVectorLink("Value", 1, false);
    }
    AddMode(e.mode, e.shortName, e.name);
  }
}

int TripletRowCmd::GoodIndex(const LocalArray<D3DXVECTOR3>& array) {
  int index = CE_GetValue(1u);
  // With 3 elements, 0 to 2 pass and 3 gives -1; an empty array has no good index.
  return index >= 0 && static_cast<size_t>(index) < array.Size() ? index : -1;
}

D3DXVECTOR3 TripletRowCmd::GetVector() {
  // Stored first, so a read without an array, or one that CheckRenderCount turns down, gives (-1,
  // -1, -1) and not an old result.
  Store(kNothingDone);
  if (CheckRenderCount())
    if (LocalArray<D3DXVECTOR3>* array = LinkedArray()) Store(RunMode(*array));
  return _vector;
}

D3DXVECTOR3 TripletRowCmd::RunMode(LocalArray<D3DXVECTOR3>& array) {
  D3DXVECTOR3 value(0, 0, 0);
  int index = -1;
  switch (GetCurrentMode()) {
    case Get:
    case ReadWrite:
      index = GoodIndex(array);
      return index < 0 ? kBadIndex : array.At(static_cast<size_t>(index));
    case Set:
      index = GoodIndex(array);
      // The index is tested before the value, so a bad index decides the code when both are
      // unusable.
      if (index < 0) return kBadIndex;
      if (!CE_GetVector(value, 2)) return kNothingDone;
      array.At(static_cast<size_t>(index)) = value;
      return kDone;
    case Push: {
      // Any vector channel class, plug-ins' included; another kind counts as no vector.
      auto* source = dynamic_cast<Daz_VectorChannel*>(GetChildCount() > 1 ? GetChild(1) : nullptr);
      if (!source) return kNothingDone;
      value = source->GetVector();
      return array.PushBack(value) ? value : kNothingDone;
    }
    case Pop:
      return array.Size() == 0 ? kNothingDone : array.PopBack();
    case Insert:
      // The index must name an existing element, so adding at the end or to an empty array takes
      // Push.
      index = GoodIndex(array);
      if (index < 0) return kBadIndex;
      if (!CE_GetVector(value, 2)) return kNothingDone;
      return array.InsertBefore(static_cast<size_t>(index), value) ? value : kNothingDone;
    default:
      ShowDebugMessage(kModeNotRecognized, 1);
      return kNothingDone;
  }
}

// Every write, with no render-pass test; outside the modes below the vector is not kept.
void TripletRowCmd::SetVector(D3DXVECTOR3 v) {
  LocalArray<D3DXVECTOR3>* array = LinkedArray();
  if (!array) return;
  typedef LocalArray<D3DXVECTOR3>::WriteKind Kind;
  Kind kind = Kind::Set;
  switch (GetCurrentMode()) {
    case Set:
    case ReadWrite: kind = Kind::Set; break;
    case Push: kind = Kind::Push; break;
    case Insert: kind = Kind::Insert; break;
    // Get and Pop end here: they take no written vector, and the array stays unchanged.
    default: ShowDebugMessage(kModeNotRecognized, 1); return;
  }
  D3DXVECTOR3 kept;
  // Push has no Index link, since its child 1 is the value, so it passes 0. The channel's vector
  // changes only when Write returns true.
  if (array->Write(kind, kind == Kind::Push ? 0 : CE_GetValue(1u), v, kNothingDone, kBadIndex, kept)) Store(kept);
}

CHANNEL_PLUGIN_ENTRY(TripletRowCmd, "TripletRowCmd", TripletRowCmd::TypeGuid(), HostTypes::ValueVector)
