// The crowd engine stand-in: shared pointers, identifiers, member blocks, selections, events,
// messages and the main context seen from another library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "Crowd.h"

using namespace Crowd;

namespace {

// Exercises the engine's building blocks one by one, from shared pointers up to pools, events and
// messages. Small helper types record what the engine does to them: destructor runs, instances
// built and destroyed by address, or events received. Helpers that report through a reference need
// their counter or log to outlive them, so those are declared first. The main context and the
// message list are common to the whole process, so tests compare pool counts with a count taken
// beforehand and clear messages around their checks.
struct Counted {
  explicit Counted(int& deaths) : deaths(deaths) {}
  // Virtual so that deleting through a pointer to the base is well defined, and so that the type
  // is polymorphic, as a dynamic cast down from it requires.
  virtual ~Counted() { ++deaths; }
  int& deaths;
};
struct DerivedCounted : Counted {
  using Counted::Counted;
};

TEST(CrowdRefCountPtr, CopiesShareOneCountAndTheLastReleaseDeletesOnce) {
  int deaths = 0;
  {
    Util::RefCountPtr<DerivedCounted> a(new DerivedCounted(deaths));
    EXPECT_EQ(a.GetCount(), 1);
    Util::RefCountPtr<Counted> b(a);  // to the base: same count
    EXPECT_EQ(a.GetCount(), 2);
    {
      Util::RefCountPtr<Counted> c;
      // Assigning to an empty pointer only adds an owner: a, b and c make three.
      c = b;
      EXPECT_EQ(a.GetCount(), 3);
      c = c;  // self-assignment keeps the count
      EXPECT_EQ(a.GetCount(), 3);
      // The cast result joins the same count as a fourth owner and points at the same object.
      Util::RefCountPtr<DerivedCounted> d = c.DynamicCast<DerivedCounted>();
      EXPECT_EQ(d.Get(), a.Get());
      EXPECT_EQ(a.GetCount(), 4);
    }
    // c and d went out of scope with the inner block, so the count falls from 4 to 2 and nothing
    // is deleted.
    EXPECT_EQ(a.GetCount(), 2);
    // Gives up only this pointer's share. The object lives on because b still owns it, now alone.
    a.Release();
    EXPECT_TRUE(a.IsNull());
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(b.GetCount(), 1);
    // Assigning the empty pointer drops the last owner, so the object dies here. Leaving the block
    // afterwards must not delete it a second time.
    b = Util::RefCountPtr<Counted>::NIL;
    EXPECT_EQ(deaths, 1);
  }
  EXPECT_EQ(deaths, 1);
  Util::RefCountPtr<Counted> empty(nullptr);
  EXPECT_EQ(empty.GetCount(), 0);
}

TEST(CrowdString, NullTextIsEmptyAndHelpersHoldAtTheEdges) {
  EXPECT_EQ(Util::String(static_cast<const char*>(nullptr)).GetLength(), 0);
  // The lowest values are the edge case because their positive counterparts do not fit the type,
  // so negating before conversion would overflow. The text expected here is that of a 64-bit long.
  EXPECT_STREQ(Util::String::FromLong(LONG_MIN).GetText(), "-9223372036854775808");
  EXPECT_STREQ(Util::String::FromInt(INT_MIN).GetText(), "-2147483648");
  Util::String abc("abc");
  // Tail takes a start position: 3 is the length of "abc" and leaves nothing, 1 skips the "a".
  EXPECT_TRUE(abc.Tail(3).IsEmpty());
  EXPECT_STREQ(abc.Tail(1).GetText(), "bc");
  EXPECT_TRUE(abc.StartsWith(""));
  EXPECT_FALSE(abc.StartsWith("bc"));
  // As signed chars 0x80 would be -128 and sort before 0x7f, which is 127.
  EXPECT_TRUE(Util::String("\x7f") < Util::String("\x80"));  // byte-wise, not signed char
}

TEST(CrowdContext, IdentifiersAreNeverZeroAndNeverRepeat) {
  Context& context = ContextManager::GetMainContext();
  std::set<Util::ShortID> poolIDs;
  for (int i = 0; i < 50; ++i) {
    // The pool is destroyed at the end of each turn, so 50 different identifiers also show that a
    // freed one is not handed out again.
    CohortStore pool(context);
    EXPECT_NE(pool.GetCohortStoreID(), 0u);
    EXPECT_EQ(context.GetCohortStoreFromID(pool.GetCohortStoreID()), &pool);
    poolIDs.insert(pool.GetCohortStoreID());
  }
  EXPECT_EQ(poolIDs.size(), 50u);

  // A registered identifier is never drawn for a new property.
  Util::ShortID next = context.DrawPropertyID() + 1;
  context.RegisterPropertyID(next);
  context.RegisterPropertyID(next);  // twice is harmless
  std::set<Util::ShortID> propertyIDs;
  for (int i = 0; i < 200; ++i) {
    Property p(OWNER_BOUND, TYPE_FLOAT, "p", SCOPE_0, nullptr);
    EXPECT_NE(p.GetPropertyID(), 0u);
    EXPECT_NE(p.GetPropertyID(), next);
    propertyIDs.insert(p.GetPropertyID());
  }
  EXPECT_EQ(propertyIDs.size(), 200u);
  EXPECT_TRUE(context.IsPropertyIDUsed(next));
  // One call frees the identifier although it was registered twice, so registrations are not
  // counted.
  context.UnregisterPropertyID(next);
  EXPECT_FALSE(context.IsPropertyIDUsed(next));
}

TEST(CrowdContext, PoolsInCreationOrderAndForgottenWhenDestroyed) {
  Context& context = ContextManager::GetMainContext();
  // Other pools may already be registered in the shared context, so positions and sizes below are
  // relative to this count.
  size_t before = context.GetAllCohortStores().size();
  auto a = std::make_unique<CohortStore>(context);
  auto b = std::make_unique<CohortStore>(context);
  ASSERT_EQ(context.GetAllCohortStores().size(), before + 2);
  EXPECT_EQ(context.GetAllCohortStores()[before], a.get());
  EXPECT_EQ(context.GetAllCohortStores()[before + 1], b.get());
  // Copied while the pool exists, as it is needed for the lookup after the pool is destroyed.
  Util::ShortID id = a->GetCohortStoreID();
  a.reset();
  EXPECT_EQ(context.GetCohortStoreFromID(id), nullptr);
  EXPECT_EQ(context.GetAllCohortStores().size(), before + 1);
  Util::RefCountPtr<Property> time = context.GetGlobalProperty("TimeElapsed");
  ASSERT_FALSE(time.IsNull());
  EXPECT_EQ(time->GetPropertyType(), TYPE_FLOAT);
  EXPECT_TRUE(context.GetGlobalProperty("NoSuchValue").IsNull());
}

TEST(CrowdCohortStore, PropertiesAddedLaterLayTheBlocksOutAgainKeepingValues) {
  CohortStore pool(ContextManager::GetMainContext());
  float speedDefault = 1.5f;
  Util::RefCountPtr<Property> speed =
      pool.CreateMemberPropertyFromParameter(Parameter(OWNER_MEMBER, TYPE_FLOAT, "Speed", SCOPE_1, &speedDefault), 0);
  std::vector<Member> members;
  for (int i = 0; i < 3; ++i) members.push_back(pool.CreateMember());
  for (int i = 0; i < 3; ++i) {
    // Each member starts with the default 1.5 and is then given 10, 11 or 12, so a value lost in a
    // later move would show.
    float* value = static_cast<float*>(speed->GetDataFromCohortPick(&pool, i));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, 1.5f);
    *value = 10.0f + i;
  }
  CohortPick pick(&pool);
  // Deliberately not in pool order, so that keeping the selection's own order can be told from
  // following the pool's.
  pick.SetMembers({members[2], members[0]});

  float position[3] = {1, 2, 3};
  // The identifier 77 is asked for and must be kept. Adding this property while members exist
  // makes their blocks grow.
  Util::RefCountPtr<Property> pos =
      pool.CreateMemberPropertyFromParameter(Parameter(OWNER_MEMBER, TYPE_VECTOR, "Position", SCOPE_1, position), 77);
  Util::RefCountPtr<Property> label =
      pool.CreateMemberPropertyFromParameter(Parameter(OWNER_MEMBER, TYPE_TEXT, "Label", SCOPE_1, (void*)"none"), 0);
  EXPECT_EQ(pos->GetPropertyID(), 77u);
  // "Speed" takes only four bytes, so where pointers are eight bytes long the offsets that follow
  // must be rounded up.
  EXPECT_EQ(pos->GetDataOffset() % sizeof(void*), 0u);
  EXPECT_EQ(label->GetDataOffset() % sizeof(void*), 0u);
  // A text property stores a whole string object in each member, so the block must reach at least
  // to that object's end.
  EXPECT_GE(pool.GetMemberBlockSize(), label->GetDataOffset() + static_cast<int>(sizeof(Util::String)));

  // The same name keeps its property.
  float other = 9.0f;
  // The default of 9 passed here has no effect on existing members, whose values are checked just
  // below.
  EXPECT_EQ(pool.CreateMemberPropertyFromParameter(Parameter(OWNER_MEMBER, TYPE_FLOAT, "Speed", SCOPE_1, &other), 0),
            speed);

  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(*static_cast<float*>(speed->GetDataFromCohortPick(&pool, i)), 10.0f + i);
    const float* p = static_cast<const float*>(pos->GetDataFromCohortPick(&pool, i));
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(p[2], 3.0f);
    EXPECT_STREQ(static_cast<Util::String*>(label->GetDataFromCohortPick(&pool, i))->GetText(), "none");
  }
  // The selection follows its members to their new blocks, in its own order.
  ASSERT_EQ(pick.GetNumMembers(), 2);
  // The selection was set to members 2 and 0, hence 12 before 10.
  EXPECT_EQ(*static_cast<float*>(speed->GetDataFromCohortPick(&pick, 0)), 12.0f);
  EXPECT_EQ(*static_cast<float*>(speed->GetDataFromCohortPick(&pick, 1)), 10.0f);
  EXPECT_TRUE(pick.GetMemberByIndex(2).IsNull());
  EXPECT_TRUE(pick.GetMemberByIndex(-1).IsNull());
  EXPECT_EQ(speed->GetDataFromCohortPick(&pick, 2), nullptr);

  // Removing a member from the pool takes it out of the selections too: the pick keeps only its
  // other member.
  pool.RemoveMember(pool.GetMemberByIndex(2));
  EXPECT_EQ(pick.GetNumMembers(), 1);
  EXPECT_EQ(pool.GetNumMembers(), 2);

  auto selections = pool.GetAllPropertiesOfCertainType(TYPE_VECTOR);
  ASSERT_EQ(selections.size(), 1u);
  EXPECT_EQ(selections[0], pos);
  auto all = pool.GetAllProperties();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], speed);
  EXPECT_EQ(all[2], label);
}

// Counts what it builds and destroys, by address.
class CountingCreator : public ThingCreatorFunctor {
 public:
  // The fill pattern lets the test recognise these bytes after the block holding them has moved.
  void CreateInstance(void* address, void*) override {
    ++built;
    live.insert(address);
    std::memset(address, 0x5A, 24);
  }
  void DestroyInstance(void* address, void*) override {
    ++destroyed;
    // Erasing returns 1 only for an address recorded as built and not yet destroyed, so a double
    // or stray destruction fails the test.
    EXPECT_EQ(live.erase(address), 1u) << "destroyed something never built here";
  }
  int GetInstanceSize() override { return 24; }
  int built = 0, destroyed = 0;
  std::set<void*> live;
};

TEST(CrowdCohortStore, DataReferenceInstancesAreBuiltAndDestroyedOnceEach) {
  // Declared outside the block because destroying the pool still calls DestroyInstance on it.
  CountingCreator creator;
  {
    CohortStore pool(ContextManager::GetMainContext());
    pool.CreateMember();
    // For this type the parameter's data pointer is the creator itself. One member already exists,
    // so its instance is built as the property is added.
    Util::RefCountPtr<Property> capsule = pool.CreateMemberPropertyFromParameter(
        Parameter(OWNER_MEMBER, TYPE_DATAREFERENCE, "Capsule", SCOPE_1, &creator), 0);
    EXPECT_EQ(capsule->GetInstanceDataSize(), 24);
    EXPECT_EQ(creator.built, 1);
    pool.CreateMember();
    pool.CreateMember();
    EXPECT_EQ(creator.built, 3);
    // Moving the blocks neither rebuilds nor destroys the instances; it moves their bytes.
    float zero = 0;
    pool.CreateMemberPropertyFromParameter(Parameter(OWNER_MEMBER, TYPE_FLOAT, "After", SCOPE_1, &zero), 0);
    EXPECT_EQ(creator.built, 3);
    EXPECT_EQ(creator.destroyed, 0);
    // The last byte of the third member's instance, which shows that the full 24 bytes were
    // carried over.
    unsigned char* bytes = static_cast<unsigned char*>(capsule->GetDataFromCohortPick(&pool, 2));
    EXPECT_EQ(bytes[23], 0x5A);
    creator.live.clear();  // the blocks moved: the addresses are the new ones from here on
    for (const Member& m : pool.GetAllMembers())
      creator.live.insert(static_cast<unsigned char*>(m.GetData()) + capsule->GetDataOffset());
    // One instance goes with its member and the other two with the pool, which makes three
    // destroyed for three built.
    pool.RemoveMember(pool.GetMemberByIndex(0));
    EXPECT_EQ(creator.destroyed, 1);
  }
  EXPECT_EQ(creator.built, 3);
  EXPECT_EQ(creator.destroyed, 3);
  EXPECT_TRUE(creator.live.empty());

  // Without a creation object a member holds one untyped pointer.
  CohortStore pool(ContextManager::GetMainContext());
  Util::RefCountPtr<Property> user =
      pool.CreateMemberPropertyFromParameter(Parameter(OWNER_MEMBER, TYPE_DATAREFERENCE, "User", SCOPE_1, nullptr), 0);
  pool.CreateMember();
  EXPECT_EQ(user->GetInstanceDataSize(), static_cast<int>(sizeof(void*)));
  EXPECT_EQ(*static_cast<void**>(user->GetDataFromCohortPick(&pool, 0)), nullptr);
}

class RecordingListener : public Util::EventListener {
 public:
  RecordingListener(const char* name, std::vector<std::string>& log) : Util::EventListener(name), log(log) {}
  // Writes the listener's name and the event type, for example "first:1", so one log shows both
  // who was called and for what.
  void EventCallback(const Util::Event& event) override {
    log.push_back(std::string(GetListenerName().GetText()) + ":" + std::to_string(event.GetType()));
  }
  std::vector<std::string>& log;
};

TEST(CrowdEvents, ListenersInRegistrationOrderAndNoneAfterDestruction) {
  std::vector<std::string> log;
  // Held by pointer so that it can be destroyed in the middle of the test while the other listener
  // stays.
  auto first = std::make_unique<RecordingListener>("first", log);
  RecordingListener second("second", log);
  // Registered ahead of first although constructed after it, so the expected log follows
  // registration and not construction.
  GlobalEventManager::RegisterListener(&second, CohortStore::EVENT_CONSTRUCT);
  GlobalEventManager::RegisterListener(first.get(), CohortStore::EVENT_CONSTRUCT);
  GlobalEventManager::RegisterListener(first.get(), 99);
  GlobalEventManager::RaiseEvent(Util::Event(CohortStore::EVENT_CONSTRUCT, nullptr));
  EXPECT_EQ(log, (std::vector<std::string>{"second:1", "first:1"}));
  log.clear();
  // Destruction must end both of its registrations. Raising 99 afterwards then finds no listener
  // and adds nothing to the log.
  first.reset();
  GlobalEventManager::RaiseEvent(Util::Event(CohortStore::EVENT_CONSTRUCT, nullptr));
  GlobalEventManager::RaiseEvent(Util::Event(99, nullptr));
  EXPECT_EQ(log, (std::vector<std::string>{"second:1"}));
}

TEST(CrowdMessages, AllMessagesCutToTheBufferAndTerminated) {
  GlobalMessageManager::ClearMessages();
  GlobalMessageManager::OutputMessage("Construction Finished");
  GlobalMessageManager::OutputMessage("second");
  char big[64];
  GlobalMessageManager::GetAllMessages(big, sizeof(big));
  EXPECT_STREQ(big, "Construction Finished\nsecond");
  char small[6];
  // Filled with a visible character so that a missing terminator would show. Six bytes hold five
  // characters and the closing zero, giving "Const".
  std::memset(small, 'x', sizeof(small));
  GlobalMessageManager::GetAllMessages(small, sizeof(small));
  EXPECT_STREQ(small, "Const");
  char one[1] = {'x'};
  // A buffer of one byte has room for the terminator alone.
  GlobalMessageManager::GetAllMessages(one, 1);
  EXPECT_EQ(one[0], '\0');
  GlobalMessageManager::ClearMessages();
}

TEST(CrowdContext, ReachedFromAnotherLibrarysStaticInitialiser) {
  Context& context = ContextManager::GetMainContext();
  size_t before = context.GetAllCohortStores().size();
  void* library = dlopen(CROWD_PROBE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto probeContext = reinterpret_cast<void* (*)()>(dlsym(library, "ProbeContext"));
  auto probePool = reinterpret_cast<void* (*)()>(dlsym(library, "ProbePool"));
  ASSERT_TRUE(probeContext && probePool);
  // The library must see the same context object, not a copy of its own, or its pool would be
  // missing from the list checked next.
  EXPECT_EQ(probeContext(), &context);
  ASSERT_EQ(context.GetAllCohortStores().size(), before + 1);
  EXPECT_EQ(context.GetAllCohortStores().back(), probePool());
  EXPECT_STREQ(context.GetAllCohortStores().back()->GetName().GetText(), "made while loading");
  // Unloading runs the destructor of the library's static object, which deletes its pool, so the
  // count returns to where it began. The two function pointers are not usable after this.
  dlclose(library);
  EXPECT_EQ(context.GetAllCohortStores().size(), before);
}

}  // namespace
