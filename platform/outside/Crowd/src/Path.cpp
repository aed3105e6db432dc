// Paths from a root pool through member selections to a property, and their text form.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <istream>
#include <limits>
#include <ostream>
#include <string>

#include "Crowd.h"

namespace Crowd {

namespace {

constexpr const char* kHeader = "CrowdPath";
// LoadFromStream accepts exactly this number, so raising it makes texts saved before unreadable
// unless the check changes too.
constexpr int kVersion = 1;
// Bounds of the text form: more would be damage, not a path.
constexpr unsigned long kMaxLevels = 256;
// Checked before the name is allocated, so a damaged length cannot ask for a huge string.
constexpr unsigned long kMaxNameLength = 4096;

// Leading blanks and line breaks are skipped alike, so the line structure of the text form is not
// enforced. Words over 32 characters are refused.
bool ReadWord(std::istream& in, std::string& word) {
  word.clear();
  if (!(in >> word)) return false;
  return word.size() <= 32;
}

// Leaves value untouched on failure. The digit test comes first because strtoull would accept a
// sign and turn "-1" into a huge number.
bool ReadNumber(std::istream& in, unsigned long maximum, unsigned long& value) {
  std::string word;
  if (!ReadWord(in, word) || word.empty()) return false;
  for (char c : word)
    if (c < '0' || c > '9') return false;
  // strtoull reports overflow through errno but does not reset it on success, so an old error
  // would look like a new one.
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(word.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v > maximum) return false;
  value = static_cast<unsigned long>(v);
  return true;
}

bool Expect(std::istream& in, const char* keyword) {
  std::string word;
  return ReadWord(in, word) && word == keyword;
}

// A name: its length, one blank, then exactly that many bytes.
bool ReadName(std::istream& in, Util::String& name) {
  unsigned long length;
  if (!ReadNumber(in, kMaxNameLength, length)) return false;
  // Takes exactly one character, since skipping blanks in general would eat those that begin the
  // name.
  if (in.get() != ' ') return false;
  std::string text(length, '\0');
  // Reads by count, so a name may contain blanks or line breaks. A stream that ends early makes
  // the load fail.
  if (length && !in.read(&text[0], static_cast<std::streamsize>(length))) return false;
  name = Util::String(text);
  return true;
}

// Counterpart of ReadName: the length goes first, since the name itself is written unquoted and
// unescaped.
void WriteName(std::ostream& out, const Util::String& name) {
  out << name.GetLength() << ' ';
  out.write(name.GetText(), name.GetLength());
}

}  // namespace

void Path::Clear() {
  _rootID = 0;
  _hasRoot = false;
  _picks.clear();
  _destination = Step();
  _hasDestination = false;
  _indices.clear();
}

// Keeps one index for the root and one for each pick: a root with two picks has three. New entries
// start at 0, and existing ones keep their position.
void Path::ResizeIndices() { _indices.resize((_hasRoot ? 1 : 0) + _picks.size(), 0); }

void Path::SetRootCohortStore(CohortStore* pool) {
  if (!pool) {
    _hasRoot = false;
    _rootID = 0;
  } else {
    // The path remembers the ID and not the pointer, so it does not dangle when the pool is
    // destroyed.
    SetRootCohortStoreID(pool->GetCohortStoreID());
  }
  ResizeIndices();
}

void Path::SetRootCohortStoreID(Util::ShortID id) {
  _rootID = id;
  _hasRoot = true;
  ResizeIndices();
}

// Null also when a root is set but no live pool has its ID.
CohortStore* Path::GetRootCohortStore() const {
  return _hasRoot ? ContextManager::GetMainContext().GetCohortStoreFromID(_rootID) : nullptr;
}

void Path::AddRootingCohortPick(const Util::RefCountPtr<CohortPickProperty>& selection, bool front) {
  if (selection.IsNull()) return;
  Step step;
  step.id = selection->GetPropertyID();
  step.name = selection->GetName();
  // The reference keeps the selection alive and serves Resolve as the last resort when no pool
  // lookup finds it.
  step.direct = selection;
  _picks.insert(front ? _picks.begin() : _picks.end(), step);
  ResizeIndices();
}

void Path::AddRootingCohortPickFront(const Util::RefCountPtr<CohortPickProperty>& selection) {
  AddRootingCohortPick(selection, true);
}

void Path::AddRootingCohortPickBack(const Util::RefCountPtr<CohortPickProperty>& selection) {
  AddRootingCohortPick(selection, false);
}

void Path::SetDestinationProperty(const Util::RefCountPtr<Property>& property) {
  // Starts from an empty step, so a null property leaves nothing of the previous destination
  // behind.
  _destination = Step();
  _hasDestination = !property.IsNull();
  if (!_hasDestination) return;
  _destination.id = property->GetPropertyID();
  _destination.name = property->GetName();
  _destination.direct = property;
}

// The ID goes first, then the name, which still finds a property whose ID differs from the stored
// one. An empty name is not tried, as it would match any unnamed property. The direct pointer
// comes last and is null for steps read from a stream.
Util::RefCountPtr<Property> Path::Resolve(const Step& step, const CohortStore* pool) const {
  if (pool) {
    Util::RefCountPtr<Property> found = pool->GetPropertyByID(step.id);
    if (found.IsNull() && !step.name.IsEmpty()) found = pool->GetPropertyByName(step.name);
    if (!found.IsNull()) return found;
  }
  return step.direct;
}

Util::RefCountPtr<Property> Path::GetDestinationProperty() const {
  if (!_hasDestination) return Property::NIL;
  // Without selections the root pool holds it; further down it depends on the members chosen.
  return Resolve(_destination, _picks.empty() ? GetRootCohortStore() : nullptr);
}

Util::RefCountPtr<Property> Path::GetDestinationPropertyIncludingCohortPicks() const {
  if (!_hasDestination) return Property::NIL;
  const CohortStore* pool = GetRootCohortStore();
  for (const Step& step : _picks) {
    // A step that does not lead to a selection leaves no pool for the next one, which then depends
    // on its direct pointer.
    Util::RefCountPtr<CohortPickProperty> pick = Resolve(step, pool).DynamicCast<CohortPickProperty>();
    pool = pick.IsNull() ? nullptr : pick->GetBasePool();
  }
  return Resolve(_destination, pool);
}

void* Path::ValueFor(Property& property, const Member& member) const {
  if (!property.IsMemberProperty()) return property.GetData();
  // Only the block of a member of the pool that holds the property has room for it.
  CohortStore* pool = property.GetPool();
  // A serial of 0 means the member does not belong to the pool that holds the property, and the
  // offset would point into a foreign block.
  if (!pool || member.IsNull() || property.GetDataOffset() < 0 || pool->SerialOf(member) == 0) return nullptr;
  return static_cast<unsigned char*>(member.GetData()) + property.GetDataOffset();
}

// Walks from member to member: the first index chooses in the root pool, that member's pick is
// read, the next index chooses in the pick, and so on. With one pick and indices 2 and 0, it takes
// the root's third member, then the first member of its pick, and returns that member's value. The
// first step that fails gives null.
void* Path::GetDestinationPropertyDataUsingIndices() const {
  if (!_hasDestination) return nullptr;
  const CohortStore* pool = GetRootCohortStore();
  if (!pool || _indices.size() != 1 + _picks.size()) return nullptr;
  auto memberAt = [](const CohortPick& pick, uint32_t index) {
    // A larger index does not fit an int and counts as out of range.
    if (index > static_cast<uint32_t>(INT_MAX)) return Member();
    return pick.GetMemberByIndex(static_cast<int>(index));
  };
  Member member = memberAt(*pool, _indices[0]);
  if (member.IsNull()) return nullptr;
  for (size_t level = 0; level < _picks.size(); ++level) {
    Util::RefCountPtr<Property> selection = Resolve(_picks[level], pool);
    if (selection.IsNull() || selection->GetPropertyType() != TYPE_COHORTPICK) return nullptr;
    void* slot = ValueFor(*selection, member);
    if (!slot) return nullptr;
    // The slot holds a pointer to the pick, not the pick itself.
    CohortPick* pick = *static_cast<CohortPick**>(slot);
    if (!pick || !pick->GetBasePool()) return nullptr;
    member = memberAt(*pick, _indices[level + 1]);
    if (member.IsNull()) return nullptr;
    // The next step is looked up in the pool that the chosen member comes from.
    pool = pick->GetBasePool();
  }
  Util::RefCountPtr<Property> destination = Resolve(_destination, pool);
  if (destination.IsNull()) return nullptr;
  // Resolve may have fallen back on the direct pointer, whose pool can be another one with a
  // different block layout.
  if (destination->IsMemberProperty() && destination->GetPool() != pool) return nullptr;
  return ValueFor(*destination, member);
}

// Works for values that are not per member; a member property gives null, as nothing here says
// which member is meant.
void* Path::GetDestinationPropertyDataNoIndices() const {
  Util::RefCountPtr<Property> destination = GetDestinationProperty();
  if (destination.IsNull() || destination->IsMemberProperty()) return nullptr;
  return destination->GetData();
}

void Path::MakeShortestPossiblePathToProperty(const Util::RefCountPtr<Property>& property) {
  _picks.clear();
  if (property.IsNull()) {
    Clear();
    return;
  }
  for (CohortStore* pool : ContextManager::GetMainContext().GetAllCohortStores()) {
    // The first pool in the context's list with a property of this ID becomes the root, and no
    // picks are needed.
    if (pool->GetPropertyByID(property->GetPropertyID()).IsNull()) continue;
    SetRootCohortStore(pool);
    break;
  }
  SetDestinationProperty(property);
  ResizeIndices();
}

Util::String Path::GetPathName() const {
  Util::String name;
  if (_hasRoot) {
    CohortStore* root = GetRootCohortStore();
    // A root whose pool no longer exists shows as a question mark. With root A, pick B and
    // destination C the result is "A/B/C".
    name.Append(root ? root->GetName() : Util::String("?"));
  }
  for (const Step& step : _picks) {
    if (!name.IsEmpty()) name.Append("/");
    name.Append(step.name);
  }
  if (_hasDestination) {
    if (!name.IsEmpty()) name.Append("/");
    name.Append(_destination.name);
  }
  return name;
}

// The text form, one item a line:
//   CrowdPath 1
//   root 0|1 ID
//   picks N, then N lines "pick ID LENGTH NAME"
//   dest 0|1 ID LENGTH NAME
//   indices N I...
bool Path::SaveToStream(std::ostream& out) const {
  out << kHeader << ' ' << kVersion << '\n';
  out << "root " << (_hasRoot ? 1 : 0) << ' ' << _rootID << '\n';
  out << "picks " << _picks.size() << '\n';
  for (const Step& step : _picks) {
    out << "pick " << step.id << ' ';
    WriteName(out, step.name);
    out << '\n';
  }
  // Written even without a destination, with flag 0, because LoadFromStream expects these fields
  // in any case.
  out << "dest " << (_hasDestination ? 1 : 0) << ' ' << _destination.id << ' ';
  WriteName(out, _destination.name);
  out << '\n';
  out << "indices " << _indices.size();
  for (uint32_t index : _indices) out << ' ' << index;
  out << '\n';
  // False if any write failed, or if the stream was already in a failed state.
  return static_cast<bool>(out);
}

// Reads into a separate path and takes it over at the end, so a half-read state does not show. A
// failed load still clears this path, and its former content is lost.
bool Path::LoadFromStream(std::istream& in) {
  Path read;
  unsigned long version, flag, id, count, value;
  // The chain stops at the first mismatch, and ok carries the failure past all later reads.
  bool ok = Expect(in, kHeader) && ReadNumber(in, INT_MAX, version) && version == kVersion;
  ok = ok && Expect(in, "root") && ReadNumber(in, 1, flag) && ReadNumber(in, UINT32_MAX, id);
  if (ok) {
    read._hasRoot = flag == 1;
    read._rootID = static_cast<Util::ShortID>(id);
  }
  ok = ok && Expect(in, "picks") && ReadNumber(in, kMaxLevels, count);
  for (unsigned long i = 0; ok && i < count; ++i) {
    // A step from the stream has no direct pointer, so it can be resolved just through a pool.
    Step step;
    ok = Expect(in, "pick") && ReadNumber(in, UINT32_MAX, id) && ReadName(in, step.name);
    step.id = static_cast<Util::ShortID>(id);
    if (ok) read._picks.push_back(step);
  }
  ok = ok && Expect(in, "dest") && ReadNumber(in, 1, flag) && ReadNumber(in, UINT32_MAX, id) &&
       ReadName(in, read._destination.name);
  if (ok) {
    read._hasDestination = flag == 1;
    read._destination.id = static_cast<Util::ShortID>(id);
  }
  // The count must match the root and picks read above, as GetDestinationPropertyDataUsingIndices
  // demands: a root with two picks needs exactly three. The limit has one more than kMaxLevels for
  // the root.
  ok = ok && Expect(in, "indices") && ReadNumber(in, kMaxLevels + 1, count) &&
       count == (read._hasRoot ? 1 : 0) + read._picks.size();
  for (unsigned long i = 0; ok && i < count; ++i) {
    ok = ReadNumber(in, UINT32_MAX, value);
    if (ok) read._indices.push_back(static_cast<uint32_t>(value));
  }
  if (!ok) {
    Clear();
    return false;
  }
  *this = read;
  return true;
}

}  // namespace Crowd
