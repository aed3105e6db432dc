// Loading the library: the eleven behaviours in order, their factories and classes, and the
// parameter interface of each.
#include <cxxabi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "CommandOutput.h"
#include "CrowdHelpers.h"
#include "LatchTestSupport.h"

namespace {

using latchtest::Library;

// The order matters: entry i of the list the context manager reports is compared with kNames[i].
// Each string also serves as the lookup key, as the behaviour's class name and, with
// "BehaviourFactory" appended, as the factory's class name, so "MovementDamping" must belong to a
// factory of class "MovementDampingBehaviourFactory". A further entry also needs the size check
// and the loop bound of 11 raised.
const char* const kNames[] = {"AvoidCapsuleColl",
                              "CapsuleIntersectionTest",
                              "FindSegmentOfSufficientBreadth",
                              "GetPathNodeOffsetPosition",
                              "MovementDamping",
                              "PathWidthAtPosition",
                              "PosInPathSegment",
                              "RenderCapsule",
                              "RotationalDamping",
                              "UpdateCapsule",
                              "UpdateCapsule2Points"};

std::string ClassName(const std::type_info& type) {
  int status = 0;
  // The demangler returns a buffer from malloc, so the pointer releases it with std::free and not
  // with delete. When demangling fails, status is not zero and the mangled name is returned
  // instead. In both cases the returned string is built before the buffer is released.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 ? name.get() : type.name();
}

// Checks the registrations before, during and after the life of one Library object. It starts from
// an empty list, so no other holder may have the library's behaviours registered when it runs.
TEST(LatchRegistration, LoadingRegistersTheElevenInOrderOnceEachAndUnloadingTakesThemAway) {
  ASSERT_TRUE(Crowd::ContextManager::GetBehaviourNames().empty());
  // Messages left by earlier tests are dropped, so that the empty text expected below speaks for
  // this load alone.
  Crowd::GlobalMessageManager::ClearMessages();
  {
    Library library;
    ASSERT_NE(library.handle, nullptr) << dlerror();
    std::vector<Util::String> names = Crowd::ContextManager::GetBehaviourNames();
    // Fatal on a mismatch, because the loop indexes names up to 10 without a bounds check.
    ASSERT_EQ(names.size(), 11u);
    for (size_t i = 0; i < 11; ++i) {
      EXPECT_STREQ(names[i].GetText(), kNames[i]) << i;
      Crowd::BehaviourFactory* factory = Crowd::ContextManager::GetBehaviourFactory(kNames[i]);
      ASSERT_NE(factory, nullptr);
      EXPECT_TRUE(factory->IsInitialised());
      // typeid of the dereferenced pointer yields the class of the object itself, not the
      // BehaviourFactory the pointer is declared with.
      EXPECT_EQ(ClassName(typeid(*factory)), std::string(kNames[i]) + "BehaviourFactory");
      Util::RefCountPtr<Crowd::Behaviour> made = factory->CreateBehaviour();
      ASSERT_FALSE(made.IsNull());
      // A count of 1 means that the returned pointer is the only holder and the factory keeps no
      // reference to what it made.
      EXPECT_EQ(made.GetCount(), 1);
      EXPECT_EQ(ClassName(typeid(*made)), kNames[i]);
      EXPECT_STREQ(made->GetBehaviourName().GetText(), kNames[i]);
      ASSERT_NE(made->GetFastParams(), nullptr);  // initialised: one fast record per parameter
      // Compares addresses: the first fast record must refer to the very Parameter object in the
      // interface, not to an equal one. Index 0 exists for each behaviour, as none in kTables has
      // an empty list.
      EXPECT_EQ(made->GetFastParams()[0].parameter, made->GetParameterInterface()[0]);
    }
    char messages[256];
    Crowd::GlobalMessageManager::GetAllMessages(messages, sizeof(messages));
    EXPECT_STREQ(messages, "");  // no factory refused
  }
  // By now the behaviours and the name list are gone as well: each "made" ends with its loop pass,
  // and names is declared after library and so destroyed before it.
  EXPECT_TRUE(Crowd::ContextManager::GetBehaviourNames().empty());
}

// What a record should be: owner, type, scope and the default where it has one.
struct Row {
  const char* name;
  // Plain numbers, so the tables state the expected values themselves; the type and scope read
  // from a record are cast to int for the comparison.
  int owner, type, scope;
  std::vector<float> defaults;  // empty: none, the record's value bytes stay zero
};

// Rows stand in interface order, since row i is compared with parameter i and not looked up by
// name.
struct Table {
  const char* behaviour;
  std::vector<Row> rows;
};

// These must stay above kTables, which copies them while it is initialised; objects in one source
// file are initialised in the order they are defined. kOrigin also serves as the expected zeros
// for rows without a default.
const std::vector<float> kOrigin{0, 0, 0}, kFar{9999, 9999, 9999}, kZ{0, 0, 1}, kZero{0};

// A row reads name, owner, type, scope, default: "PrevCapsAvoidPos" expects owner 1, type 2, scope
// 2 and three floats of 9999. A name does not fix the record: "Position" has owner 1 and a default
// in MovementDamping, but owner 2 and none in PosInPathSegment.
const Table kTables[] = {
    {"AvoidCapsuleColl",
     {{"Capsule", 1, 6, 1, {}},
      {"Position", 1, 2, 1, kOrigin},
      {"PrevCapsAvoidPos", 1, 2, 2, kFar},
      {"Members to avoid", 2, 3, 0, {}},
      {"Stop Range", 2, 1, 0, {}},
      {"Influence Range", 2, 1, 0, {}},
      {"Max Approach Speed", 2, 1, 0, {}},
      {"AvoidLine Dist (CONST)", 2, 1, 0, {}},
      {"TimeElapsed", 0, 1, 1, kZero}}},
    {"CapsuleIntersectionTest",
     {{"Pos1", 2, 2, 0, {}},
      {"Dir1", 2, 2, 0, {}},
      {"Length1", 2, 1, 0, {}},
      {"Width1", 2, 1, 0, {}},
      {"Point", 2, 2, 0, {}},
      {"Intersect", 2, 1, 0, {}}}},
    {"FindSegmentOfSufficientBreadth",
     {{"StartOffset", 2, 1, 0, {}},
      {"EndOffset", 2, 1, 0, {}},
      {"ShipLength", 2, 1, 0, {}},
      {"ShipBreadth", 2, 1, 0, {}},
      {"out: Offset", 2, 1, 0, {}},
      {"in: Breadth at Offset", 2, 1, 0, {}},
      {"Calc Breadth at Offset", 2, 4, 0, {}}}},
    {"GetPathNodeOffsetPosition",
     {{"Path", 2, 3, 0, {}}, {"NodeIndex", 2, 1, 0, {}}, {"Offset", 2, 1, 0, {}}, {"out: Pos", 2, 2, 0, {}}}},
    {"MovementDamping",
     {{"Position", 1, 2, 1, kOrigin},
      {"DampPosition", 1, 2, 1, kFar},
      {"DampAmount", 2, 1, 0, {}},
      {"DisableDampDistance (CONST)", 2, 1, 0, {}},
      {"TimeElapsed", 0, 1, 1, kZero}}},
    {"PathWidthAtPosition",
     {{"Position", 1, 2, 1, kOrigin},
      {"NodeIndex", 1, 1, 1, kZero},
      {"Path", 2, 3, 0, {}},
      {"out: Width (Radius)", 2, 1, 0, {}}}},
    {"PosInPathSegment",
     {{"Position", 2, 2, 0, {}},
      {"NodeIndex", 2, 1, 0, {}},
      {"Path", 2, 3, 0, {}},
      {"out: PathWidth (Radius)", 2, 1, 0, {}},
      {"out: Horizontal Offset", 2, 1, 0, {}},
      {"out: Longitudinal Offset", 2, 1, 0, {}}}},
    {"RenderCapsule", {{"Capsule", 1, 6, 1, {}}}},
    {"RotationalDamping",
     {{"Direction", 1, 2, 1, kOrigin},
      {"DampDirection", 1, 2, 1, kZ},
      {"DampAmount", 2, 1, 0, {}},
      {"TimeElapsed", 0, 1, 1, kZero}}},
    {"UpdateCapsule",
     {{"Capsule", 1, 6, 1, {}},
      {"Position", 1, 2, 1, kOrigin},
      {"Direction", 1, 2, 1, kOrigin},
      {"Length", 2, 1, 0, {}},
      {"Width", 2, 1, 0, {}}}},
    {"UpdateCapsule2Points",
     {{"Capsule", 1, 6, 1, {}}, {"PosStart", 2, 2, 0, {}}, {"PosEnd", 2, 2, 0, {}}, {"Radius", 2, 1, 0, {}}}},
};

TEST(LatchRegistration, EveryInterfaceListsItsRecordsInOrderAsDeclared) {
  Library library;
  ASSERT_NE(library.handle, nullptr) << dlerror();
  for (const Table& table : kTables) {
    // Together with the row name traced below, this puts the behaviour and the parameter into each
    // failure message, which the loops alone would not show.
    SCOPED_TRACE(table.behaviour);
    Util::RefCountPtr<Crowd::Behaviour> b = Crowd::ContextManager::CreateBehaviour(table.behaviour);
    ASSERT_FALSE(b.IsNull());
    const std::vector<Crowd::Parameter*>& interface = b->GetParameterInterface();
    // Fatal, because table.rows is indexed with the interface's positions.
    ASSERT_EQ(interface.size(), table.rows.size());
    for (size_t i = 0; i < interface.size(); ++i) {
      const Row& row = table.rows[i];
      const Crowd::Parameter& p = *interface[i];
      SCOPED_TRACE(row.name);
      EXPECT_STREQ(p.GetName().GetText(), row.name);
      EXPECT_EQ(p.GetOwner(), row.owner);
      EXPECT_EQ(static_cast<int>(p.GetPropertyType()), row.type);
      EXPECT_EQ(static_cast<int>(p.GetScope()), row.scope);
      const float* value = static_cast<const float*>(p.GetDefaultData());
      // Without a default three floats are compared with zero, even for a type 1 row such as
      // "Length1". With one, only as many floats as the row lists are read: one for "TimeElapsed",
      // three for "DampPosition".
      const std::vector<float> expected = row.defaults.empty() ? kOrigin : row.defaults;
      for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(value[k], expected[k]) << k;
      if (row.type == Crowd::TYPE_DATAREFERENCE) {
        EXPECT_EQ(p.GetDataSize(), 20);
        // The creator is compared by address, so the loaded library and this program must see the
        // same Things::Capsule2D object.
        EXPECT_EQ(p.GetCreator(), static_cast<Crowd::InstanceCreationFunctor*>(&Things::Capsule2D));
      }
    }
  }
  // Records are shared by every object of a class.
  Util::RefCountPtr<Crowd::Behaviour> a = Crowd::ContextManager::CreateBehaviour("UpdateCapsule");
  Util::RefCountPtr<Crowd::Behaviour> b = Crowd::ContextManager::CreateBehaviour("UpdateCapsule");
  // The vectors hold pointers, so equality means the same Parameter objects in the same order. A
  // change made to a record through one behaviour would therefore show in the other.
  EXPECT_EQ(a->GetParameterInterface(), b->GetParameterInterface());
}

TEST(LatchRegistration, ListedAsALibraryLoadedForItsRegistrations) {
  // The host runs as a separate process, so its listing does not depend on what this program has
  // loaded. Its error output is discarded and cannot mix with the text searched below.
  std::string command = std::string(SCENEHOST_PATH) + " list " + std::getenv("CHANNELS_PLUGIN_DIR") + " 2>/dev/null";
  channelstest::CommandOutput listed = channelstest::RunCommand(command);
  EXPECT_TRUE(listed.succeeded);
  const std::string& out = listed.text;
  size_t line = out.find("ConductLatches.so");
  ASSERT_NE(line, std::string::npos) << out;
  // The search starts at the library's name, so the same phrase printed ahead of it does not
  // count.
  EXPECT_NE(out.find("loaded for its registrations", line), std::string::npos) << out;
}

}  // namespace
