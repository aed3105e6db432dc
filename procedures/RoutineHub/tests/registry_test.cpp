// The procedure registry.
#include <memory>
#include <string>
#include <vector>

#include "ProcedureTestSupport.h"
#include "ProceduresManager.h"

namespace {

// Every test starts from a fresh registry, which holds the built-in factorial.
class RegistryTest : public MessagesTest {
 protected:
  // An earlier registry is destroyed first, so that Instance() at the end creates a new one
  // instead of returning the old one with its entries.
  void SetUp() override {
    if (ProceduresManager::IsInitialized()) ProceduresManager::Instance()->Destroy();
    MessagesTest::SetUp();
    registry = ProceduresManager::Instance();
  }
  // Runs before the fixture's members are destroyed, so the procedures in made still exist. The
  // check is needed because a test may already have destroyed the registry.
  void TearDown() override {
    if (ProceduresManager::IsInitialized()) ProceduresManager::Instance()->Destroy();
  }
  // Outlives the registry's release at the end of the test, which names what is filed.
  Procedure& Make(const char* ownerClass, const char* name, bool isStatic = true) {
    // Each procedure is allocated on its own, so references returned earlier stay valid when the
    // vector grows.
    made.push_back(std::make_unique<Procedure>(ownerClass, name, isStatic));
    return *made.back();
  }
  // Not owned, and stale once a test has destroyed the registry; such a test has to call
  // Instance() again.
  ProceduresManager* registry = nullptr;
  std::vector<std::unique_ptr<Procedure>> made;
};

TEST_F(RegistryTest, AFreshRegistryHoldsTheFactorialUnderGlobal) {
  EXPECT_EQ(registry->ProceduresCount(), 1u);
  EXPECT_NE(registry->GetProcedure("GLOBAL", "Factorial"), nullptr);
  EXPECT_EQ(registry->GetProcedure("", "Factorial"), nullptr);
  EXPECT_EQ(ProceduresManager::Instance(), registry);
  // Has no effect while anything is filed, and the built-in factorial counts.
  ProceduresManager::SafeDestroy();
  EXPECT_TRUE(ProceduresManager::IsInitialized());
  EXPECT_EQ(ProceduresManager::Instance(), registry);
  EXPECT_TRUE(Messages(1).empty());
}

// Registering turns an empty owner class into the key "GLOBAL", but looking up does not, so the
// empty string finds nothing.
TEST_F(RegistryTest, AGlobalProcedureIsFoundWithGlobalNotWithTheEmptyOwner) {
  Procedure& p = Make("", "Launch");
  EXPECT_EQ(registry->Register(&p), 0);
  EXPECT_EQ(registry->GetProcedure("GLOBAL", "Launch"), &p);
  EXPECT_EQ(registry->GetProcedure("", "Launch"), nullptr);
  EXPECT_EQ(registry->ProceduresCount(), 2u);
}

// Owner class and name together form the key. Being static or not is no part of it, so the second
// procedure collides with the first and is refused with 3.
TEST_F(RegistryTest, ADuplicateIsRefusedAndUnregisteringByKeyRemovesTheFirst) {
  Procedure& first = Make("Ship", "Dock");
  Procedure& second = Make("Ship", "Dock", false);
  EXPECT_EQ(registry->Register(&first), 0);
  EXPECT_EQ(registry->Register(&second), 3);
  EXPECT_EQ(Messages(1),
            std::vector<std::string>{"ProceduresManager::Register().Procedure[Dock].OwnerClass[Ship].AlreadyExists!"});
  EXPECT_EQ(registry->GetProcedure("Ship", "Dock"), &first);

  // The second was never filed. Removal goes by key and not by address, so it is the first that
  // disappears.
  registry->Unregister(&second);
  EXPECT_EQ(registry->GetProcedure("Ship", "Dock"), nullptr);
  EXPECT_EQ(registry->Register(&second), 0);
  EXPECT_EQ(registry->GetProcedure("Ship", "Dock"), &second);

  // The global key: a name taken by the factorial, messages carry the names as written.
  Procedure& global = Make("", "Factorial");
  // Printf specifiers in a name have to reach the message as plain text.
  Procedure& odd = Make("", "%s%n");
  Procedure& oddAgain = Make("", "%s%n");
  EXPECT_EQ(registry->Register(&global), 3);
  EXPECT_EQ(Messages(1).back(), "ProceduresManager::Register().Procedure[Factorial].OwnerClass[].AlreadyExists!");
  registry->Register(&odd);
  registry->Register(&oddAgain);
  EXPECT_EQ(Messages(1).back(), "ProceduresManager::Register().Procedure[%s%n].OwnerClass[].AlreadyExists!");
}

// Uppercase sorts before lowercase because bytes are compared: "A" is 65 and "a" is 97. The names
// are appended, so the caller's vector is not cleared, and an unknown owner class adds nothing.
TEST_F(RegistryTest, NamesAreListedInByteOrderAndEmptiedOwnerClassesStay) {
  Procedure& b = Make("Crane", "b");
  Procedure& upper = Make("Crane", "A");
  Procedure& a = Make("Crane", "a");
  for (Procedure* p : {&b, &upper, &a}) EXPECT_EQ(registry->Register(p), 0);
  std::vector<std::string> names{"kept"};
  registry->GetProceduresList("Crane", names);
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "A", "a", "b"}));
  registry->GetProceduresList("Nobody", names);
  EXPECT_EQ(names.size(), 4u);

  for (Procedure* p : {&b, &upper, &a}) registry->Unregister(p);
  std::vector<std::string> owners;
  registry->GetOwnerClassesList(owners);
  // Crane is still listed although its last procedure is gone; the count of 1 is the factorial.
  EXPECT_EQ(owners, (std::vector<std::string>{"Crane", "GLOBAL"}));
  EXPECT_EQ(registry->ProceduresCount(), 1u);
  registry->Unregister(nullptr);
  EXPECT_EQ(Messages(1), std::vector<std::string>{"ProceduresManager::Unregister().procedure"});
}

TEST_F(RegistryTest, ReleaseNamesWhatIsStillFiledAndAnEmptyRegistryIsDestroyed) {
  Procedure& dock = Make("Ship", "Dock");
  registry->Register(&dock);
  // Only reports what is filed and removes nothing, so the count is still 2 afterwards. The
  // factorial's line starts with a slash because its owner class is empty.
  registry->ReleaseInst();
  EXPECT_EQ(Messages(1), (std::vector<std::string>{"ProceduresManager::ReleaseInst()./Factorial.Exists!",
                                                   "ProceduresManager::ReleaseInst().Ship/Dock.Exists!"}));
  EXPECT_EQ(registry->ProceduresCount(), 2u);

  // Drops the two reports so that the final check sees only messages from the steps below.
  globalEngine->ClearDebugMessages();
  registry->Unregister(&dock);
  registry->Unregister(registry->GetProcedure("GLOBAL", "Factorial"));
  // With both entries removed the registry is empty, and now the same call that had no effect on a
  // fresh registry destroys it.
  ProceduresManager::SafeDestroy();
  EXPECT_FALSE(ProceduresManager::IsInitialized());
  EXPECT_TRUE(Messages(1).empty());
  // The next registry files the factorial again.
  EXPECT_EQ(ProceduresManager::Instance()->ProceduresCount(), 1u);
}

}  // namespace
