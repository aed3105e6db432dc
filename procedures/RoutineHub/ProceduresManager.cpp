/*
 * Files procedures in a two-level map, first by owner class key and then by name. Registering and
 * unregistering derive the key from the procedure itself, while lookups take the key as given. The
 * inner maps belong to the registry; the procedures do not, so each must stay alive while it is
 * filed.
 */
#include "ProceduresManager.h"

#include "HostProcedure.h"
#include "ProcedureMessages.h"

namespace {
// Constructed when the library loads, before any registry exists; nothing here may create
// the registry, which would file an unconstructed object.
PrcFactorial s_factorial;
}  // namespace

// The factorial has an empty owner class, so it is filed under "GLOBAL" and a fresh registry
// counts one procedure.
ProceduresManager::ProceduresManager() { Register(&s_factorial); }

ProceduresManager::~ProceduresManager() {
  // Only the inner maps are deleted.
  for (auto& entry : _procedures) delete entry.second;
  _procedures.clear();
}

// Reports what is still filed and removes nothing. It reads each procedure's names, so a procedure
// must be unregistered before it is deleted.
void ProceduresManager::ReleaseInst() {
  for (auto& entry : _procedures)
    for (auto& named : *entry.second)
      LogHeadMessage(1, "ProceduresManager::ReleaseInst", "%s/%s.Exists!", named.second->OwnerClass().c_str(),
                     named.second->Name().c_str());
}

int32_t ProceduresManager::Register(Procedure* procedure) {
  if (!procedure) {
    AssertReport("ProceduresManager::Register", "procedure", __FILE__, __LINE__);
    return 3;
  }
  std::string key = KeyOf(procedure->OwnerClass());
  // The reference is to the slot itself: a new key starts as null and gets its map on the next
  // line.
  ProcedureMap*& map = _procedures[key];
  if (!map) map = new ProcedureMap;
  if (map->count(procedure->Name())) {
    LogHeadMessage(1, "ProceduresManager::Register", "Procedure[%s].OwnerClass[%s].AlreadyExists!",
                   procedure->Name().c_str(), procedure->OwnerClass().c_str());
    return 3;
  }
  (*map)[procedure->Name()] = procedure;
  return 0;
}

// The key comes from the current owner class and name, so neither may change while the procedure
// is filed.
void ProceduresManager::Unregister(Procedure* procedure) {
  if (!procedure) {
    AssertReport("ProceduresManager::Unregister", "procedure", __FILE__, __LINE__);
    return;
  }
  // The inner map stays even when it becomes empty, so GetOwnerClassesList still names that class.
  if (ProcedureMap* map = FindPrcMap(KeyOf(procedure->OwnerClass()))) map->erase(procedure->Name());
}

Procedure* ProceduresManager::GetProcedure(const std::string& ownerClass, const std::string& name) {
  ProcedureMap* map = FindPrcMap(ownerClass);
  return map ? FindProcedure(map, name) : nullptr;
}

// Names are appended in sorted order; what the vector already holds is kept.
void ProceduresManager::GetProceduresList(const std::string& ownerClass, std::vector<std::string>& names) {
  if (ProcedureMap* map = FindPrcMap(ownerClass))
    for (auto& named : *map) names.push_back(named.first);
}

void ProceduresManager::GetOwnerClassesList(std::vector<std::string>& ownerClasses) {
  for (auto& entry : _procedures) ownerClasses.push_back(entry.first);
}

uint32_t ProceduresManager::ProceduresCount() const {
  size_t count = 0;
  for (auto& entry : _procedures) count += entry.second->size();
  return static_cast<uint32_t>(count);
}

void ProceduresManager::SafeDestroy() {
  ProceduresManager* instance = Instance();
  if (instance && instance->ProceduresCount() == 0) instance->Destroy();
}

ProceduresManager::ProcedureMap* ProceduresManager::FindPrcMap(const std::string& ownerClass) {
  // Indexing with [] would insert a null map for an unknown class, which the loops above
  // dereference.
  auto found = _procedures.find(ownerClass);
  return found == _procedures.end() ? nullptr : found->second;
}

Procedure* ProceduresManager::FindProcedure(ProcedureMap* map, const std::string& name) {
  if (!map) {
    AssertReport("ProceduresManager::FindProcedure", "map", __FILE__, __LINE__);
    return nullptr;
  }
  auto found = map->find(name);
  return found == map->end() ? nullptr : found->second;
}
