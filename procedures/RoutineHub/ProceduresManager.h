// The one registry of procedures, by owner class and name. It lists procedures; it owns
// none of them.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Procedure.h"

class PLUGIN_EXPORT ProceduresManager : public CoreFramework::Singleton<ProceduresManager> {
 public:
  typedef std::map<std::string, Procedure*> ProcedureMap;

  // Becomes the instance and files the built-in factorial.
  ProceduresManager();
  void ReleaseInst() override;
  ~ProceduresManager() override;

  // 0, or 3 when the owner class already holds the name (the entry there stays).
  int32_t Register(Procedure* procedure);
  // Removes the entry under the procedure's key, whichever procedure it holds.
  void Unregister(Procedure* procedure);
  // The owner class as given: a global procedure is found with "GLOBAL".
  Procedure* GetProcedure(const std::string& ownerClass, const std::string& name);
  void GetProceduresList(const std::string& ownerClass, std::vector<std::string>& names);
  void GetOwnerClassesList(std::vector<std::string>& ownerClasses);
  uint32_t ProceduresCount() const;

  // Destroys the instance when no procedure is filed.
  static void SafeDestroy();

  // The key a procedure is filed under.
  static std::string KeyOf(const std::string& ownerClass) { return ownerClass.empty() ? "GLOBAL" : ownerClass; }

 private:
  ProcedureMap* FindPrcMap(const std::string& ownerClass);
  Procedure* FindProcedure(ProcedureMap* map, const std::string& name);

  std::map<std::string, ProcedureMap*> _procedures;
};
